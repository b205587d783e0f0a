#!/usr/bin/python3
"""Writes the predefined stimulation template file src/stimulation/files/classicProtocols.tdb.

Seven Basic tDCS templates with numeric channel positions (1-based entries of the
eight-channel cap list) and no tRNS filter block. Run from anywhere:
    /usr/bin/python3 tools/make_classic_protocols.py
"""
import os

CAP = ["Fpz", "Fp1", "Fp2", "AF7", "AF8", "F7", "F3", "Fz", "F4", "F8", "T7", "C3", "C1", "Cz", "C2",
       "C4", "T8", "P7", "P3", "Pz", "P4", "P8", "PO7", "PO8", "O1", "Oz", "O2", "EOG1", "EOG2"]

ANODAL, CATHODAL, RETURN, EEG = 2, 3, 4, 1

NO_REFERENCE = "No literature reference is given for this predefined protocol."

# name, stimulation time, ramp, (type, amplitude, position), [(return %, position)], [EEG positions], info
TEMPLATES = [
    ("PA001", 1200, 15, (ANODAL, 2000, "C3"), [(100, "Fp2")], ["Fp1", "C4", "P3", "P4", "O1", "O2"],
     "Anodal tDCS of 2 mA over C3 with the return electrode over Fp2, 20 minutes with 15 s ramps."),
    ("PA002", 1200, 15, (ANODAL, 2000, "C4"), [(100, "Fp1")], ["Fp2", "C3", "P3", "P4", "O1", "O2"],
     "Anodal tDCS of 2 mA over C4 with the return electrode over Fp1, 20 minutes with 15 s ramps."),
    ("PA003", 1200, 15, (ANODAL, 2000, "C3"), [(100, "Fp2")], ["Fp1", "C4", "P3", "P4", "O1", "O2"], None),
    ("PA004", 1200, 15, (ANODAL, 2000, "C4"), [(100, "Fp1")], ["Fp2", "C3", "P3", "P4", "O1", "O2"],
     "Anodal tDCS of 2 mA over C4 with the return electrode over Fp1, 20 minutes with 15 s ramps."),
    ("ST001", 1800, 5, (ANODAL, 1500, "C3"), [(100, "C4")], ["Fp1", "Fp2", "P3", "P4", "O1", "O2"],
     "Anodal tDCS of 1.5 mA over C3 with the return electrode over C4, 30 minutes with 5 s ramps."),
    ("ST002", 1800, 5, (CATHODAL, 1000, "C4"), [(100, "Fp1")], ["Fp2", "C3", "P3", "P4", "O1", "O2"],
     "Cathodal tDCS of 1 mA over C4 with the return electrode over Fp1, 30 minutes with 5 s ramps."),
    ("ST003", 1200, 5, (ANODAL, 1000, "C3"), [(25, "F7"), (25, "F8"), (25, "PO8"), (25, "PO7")],
     ["Cz", "Fpz", "Oz"], None),
]


def channel(lines, index, etype, amp, ret, pos):
    lines += [
        "  <Channel>",
        "   <index>%d</index>" % index,
        "   <electrodeType>%d</electrodeType>" % etype,
        "   <ampValue>%d</ampValue>" % amp,
        "   <offsetValue>0</offsetValue>",
        "   <freqValue>10</freqValue>",
        "   <retValue>%d</retValue>" % ret,
        "   <channelpos>%d</channelpos>" % (CAP.index(pos) + 1),
        "  </Channel>",
    ]


def main():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<ProtocolTemplates>"]
    for name, time, ramp, stim, returns, eegs, info in TEMPLATES:
        lines += [
            " <Template>",
            "  <name>%s</name>" % name,
            "  <isAdvancedConfiguration>0</isAdvancedConfiguration>",
            "  <stimulationTime>%d</stimulationTime>" % time,
            "  <rampUp>%d</rampUp>" % ramp,
            "  <rampDown>%d</rampDown>" % ramp,
            "  <preEEG>0</preEEG>",
            "  <postEEG>0</postEEG>",
            "  <isSham>0</isSham>",
            "  <rampSham>30</rampSham>",
            "  <type>0</type>",
        ]
        index = 1
        channel(lines, index, stim[0], stim[1], 0, stim[2])
        for pct, pos in returns:
            index += 1
            channel(lines, index, RETURN, 100, pct, pos)
        for pos in eegs:
            index += 1
            channel(lines, index, EEG, 100, 0, pos)
        assert index == 8, name
        if info:
            lines += ["  <Info>", "   <displayText>%s</displayText>" % info,
                      "   <displayReference>%s</displayReference>" % NO_REFERENCE, "   <displayLink></displayLink>", "  </Info>"]
        lines.append(" </Template>")
    lines.append("</ProtocolTemplates>")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "stimulation", "files",
                       "classicProtocols.tdb")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

/*
 * Checks the session writers against hand-written golden bytes for each of the four kinds in
 * sessionfixtures: makeInfoFile gives the text .info, makeZvdfHeader the XML header of a ZVDF
 * file. Two tests compare the built bytes directly; two write them to disk with writeInfoFile and
 * writeZvdfHeader, then open them with FileReader and check that channels, rate, start timestamp,
 * labels and markers come back as the facts held them. kinds() ties each facts value to its
 * goldens and expected labels, so every test runs over the same four cases.
 */
#include "filereader.h"
#include "sessionfixtures.h"
#include "sessionwriters.h"
#include "testutil.h"
#include "zvdfheader.h"

#include <QFile>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sessionfixtures;

namespace {

// Joins hand-written lines with CR LF (every ".info" line ends so).
QByteArray crlf(const QByteArray &lines)
{
    // Expects bare LF only, as a CR LF already present would become CR CR LF; every LF is
    // replaced, the ones inside user notes too.
    QByteArray out = lines;
    out.replace("\n", "\r\n");
    return out;
}

// One tab-indented line per channel, numbered from 1, labels in the order of the amplifier's
// electrode labels.
const QByteArray montage8 = "\tChannel 1: Fp1\n\tChannel 2: Fp2\n\tChannel 3: C3\n\tChannel 4: C4\n"
                            "\tChannel 5: P3\n\tChannel 6: P4\n\tChannel 7: O1\n\tChannel 8: O2\n";
// Rows 3 to 8 keep their tab and an empty description, so the codes stay at their positions.
const QByteArray triggerRows = "Trigger information:\n\tCode\tDescription\n\t1\tEyes open\n\t2\tEyes closed\n"
                               "\t3\t\n\t4\t\n\t5\t\n\t6\t\n\t7\t\n\t8\t\n\t9\tEnd\n";

// Expected .info of amplifier(): 12 lost of 5000 is written 12(0.24%), and with no accelerometer,
// SD card or notes the trigger rows follow the montage after one blank line.
const QByteArray amplifierInfo = crlf("StartDate (first EEG timestamp): 1600000000000\n"
                                      "Device class: Kelora8\n"
                                      "Device MAC: 00:11:22:33:44:AB\n"
                                      "Veyra version: v1.4.10\n"
                                      "Operative system: Windows 7\n"
                                      "Firmware version: 12\n"
                                      "Line filter status: 50 Hz\n"
                                      "Additional channel status: OFF\n"
                                      "EOG correction status: OFF\n"
                                      "\n"
                                      "Total number of channels: 8\n"
                                      "Number of EEG channels: 8\n"
                                      "Number of records of EEG: 5000\n"
                                      "Number of packets lost: 12(0.24%)\n"
                                      "EEG sampling rate: 500 Samples/second\n"
                                      "EEG units: nV\n"
                                      "EEG montage:\n"
                                      + montage8 + "\n" + triggerRows);

// Expected .info of stimulatorEEGOnly(): the device class carries the EEG-only mode, the SD-card
// file line comes after the firmware, coefficients have at most six significant digits, two blank
// lines separate the accelerometer block from the trigger rows, and the notes' own LF becomes CR
// LF like every other line.
const QByteArray eegOnlyInfo = crlf("StartDate (first EEG timestamp): 1600000000000\n"
                                    "Device class: Tessarin (EEG only mode)\n"
                                    "Device MAC: 00:11:22:33:44:AB\n"
                                    "Veyra version: v1.4.10\n"
                                    "Operative system: Windows 7\n"
                                    "Firmware version: 12\n"
                                    "SDCard Filename: 20200913123456.sdeeg\n"
                                    "Line filter status: OFF\n"
                                    "Additional channel status: OFF\n"
                                    "EOG correction status: ON\n"
                                    "EOG1 coefficients: 0.5,-0.25,1e-07,12.5,0,0,0,0.333333\n"
                                    "EOG2 coefficients: 1,2,3,4,5,6,7,8\n"
                                    "\n"
                                    "Total number of channels: 8\n"
                                    "Number of EEG channels: 8\n"
                                    "Number of records of EEG: 5000\n"
                                    "Number of packets lost: 12(0.24%)\n"
                                    "Number of packets with overflow: 5(0.10%)\n"
                                    "EEG sampling rate: 500 Samples/second\n"
                                    "EEG units: nV\n"
                                    "EEG montage:\n"
                                    + montage8
                                    + "\n"
                                      "Number of channels of Accelerometer: 3\n"
                                      "Accelerometer sampling rate: 100 Samples/second\n"
                                      "Accelerometer units: mm/s^2\n"
                                      "\n"
                                      "\n"
                                    + triggerRows
                                    + "\n"
                                      "User notes:\n"
                                      "First line\n"
                                      "Second line\n");

// Opening block shared by the standard and advanced goldens: both start dates, the 60 Hz filter, 1
// EEG channel of 8, and 0 lost packets as 0(0.00%); it ends with the blank line before the
// stimulation block.
const QByteArray stimulationHead = "StartDate (first EEG timestamp): 1600000000000\n"
                                   "StartDate (first STIM timestamp): 1600000000500\n"
                                   "Device class: Tessarin\n"
                                   "Device MAC: A0:B1:C2:D3:E4:F5\n"
                                   "Veyra version: v1.4.10\n"
                                   "Operative system: Windows\n"
                                   "Firmware version: 3\n"
                                   "Line filter status: 60 Hz\n"
                                   "Additional channel status: OFF\n"
                                   "EOG correction status: OFF\n"
                                   "\n"
                                   "Total number of channels: 8\n"
                                   "Number of EEG channels: 1\n"
                                   "Number of records of EEG: 1000\n"
                                   "Number of packets lost: 0(0.00%)\n"
                                   "EEG sampling rate: 500 Samples/second\n"
                                   "EEG units: nV\n"
                                   "\n";
// Event codes listed after the nine markers: 201 and 202 are written with descriptions the facts
// do not hold, 7 with none.
const QByteArray eventRows = "\t201\tStart Stimulation\n\t202\tStop Stimulation\n\t7\t\n";

// Standard configuration: channel types 2, 3, 4 and 1 appear as Anodal, Cathodal, Return and EEG
// Recording, channel 2's unset offset is written 0, channel 3's return as 100%, and sham on gives
// its 15 s ramp.
const QByteArray standardInfo = crlf(stimulationHead
                                     + "Number of stimulation channels: 3\n"
                                       "Number of records of Stimulation: 2000\n"
                                       "Protocol selected: Protocol A\n"
                                       "Stimulation sampling rate: 1000 Samples/second\n"
                                       "Stimulation units: uA\n"
                                       "Ramp up duration (s): 30\n"
                                       "Ramp down duration (s): 30\n"
                                       "Sham ramp duration (s): 15\n"
                                       "Stimulation duration (s): 600\n"
                                       "tRNS Filter None\n"
                                       "Type of stimulation: tACS+\n"
                                       "Stimulation parameters:\n"
                                       "\tChannel 1: \n\t\tPosition: F3\n\t\tType: Stimulation Anodal\n"
                                       "\t\tAmplitude (uA): 1000\n\t\tOffset (uA): 50\n\t\tFrequency (Hz): 10.5\n"
                                       "\tChannel 2: \n\t\tPosition: F4\n\t\tType: Stimulation Cathodal\n"
                                       "\t\tAmplitude (uA): 1000\n\t\tOffset (uA): 0\n\t\tFrequency (Hz): 10.5\n"
                                       "\tChannel 3: \n\t\tPosition: Cz\n\t\tType: Return\n\t\tPercentage return: 100%\n"
                                       "\tChannel 4: \n\t\tPosition: Pz\n\t\tType: EEG Recording\n"
                                       "\tChannel 5: \n\t\tPosition: O1\n\t\tType: Not used\n"
                                       "\tChannel 6: \n\t\tPosition: O2\n\t\tType: Not used\n"
                                       "\tChannel 7: \n\t\tPosition: T7\n\t\tType: Not used\n"
                                       "\tChannel 8: \n\t\tPosition: T8\n\t\tType: Not used\n"
                                       "\n"
                                     + triggerRows + eventRows);

// Advanced configuration: types 2, 3 and 1 appear as Stimulation, Return and EEG Recording, sham
// off gives OFF, filter kind 2 gives Band with both cut-offs, and the unset Atrns is written 0.
// The Ptacs unit is given as raw bytes and compared byte for byte.
const QByteArray advancedInfo = crlf(stimulationHead
                                     + "Number of stimulation channels: 1\n"
                                       "Number of records of Stimulation: 2000\n"
                                       "Protocol selected: Protocol A\n"
                                       "Stimulation sampling rate: 1000 Samples/second\n"
                                       "Stimulation units: uA\n"
                                       "Ramp up duration (s): 30\n"
                                       "Ramp down duration (s): 30\n"
                                       "Sham ramp duration (s): OFF\n"
                                       "Stimulation duration (s): 600\n"
                                       "tRNS Filter Band\n"
                                       "Fc1 tRNS Filter (Hz): 10\n"
                                       "Fc2 tRNS Filter (Hz): 100\n"
                                       "Stimulation parameters:\n"
                                       "\tChannel 1: \n\t\tPosition: F3\n\t\tType: Stimulation\n"
                                       "\t\tAtdcs (uA): 500\n\t\tAtacs (uA): 200\n\t\tFtacs (Hz): 10.5\n"
                                       "\t\tPtacs (\xC2\xBA): 90\n\t\tAtrns (uA): 0\n"
                                       "\tChannel 2: \n\t\tPosition: F4\n\t\tType: Return\n"
                                       "\tChannel 3: \n\t\tPosition: Cz\n\t\tType: EEG Recording\n"
                                       "\tChannel 4: \n\t\tPosition: Pz\n\t\tType: Not used\n"
                                       "\tChannel 5: \n\t\tPosition: O1\n\t\tType: Not used\n"
                                       "\tChannel 6: \n\t\tPosition: O2\n\t\tType: Not used\n"
                                       "\tChannel 7: \n\t\tPosition: T7\n\t\tType: Not used\n"
                                       "\tChannel 8: \n\t\tPosition: T8\n\t\tType: Not used\n"
                                       "\n"
                                     + triggerRows + eventRows);

const QByteArray xmlMontage = "  <Channel1>Fp1</Channel1>\n  <Channel2>Fp2</Channel2>\n  <Channel3>C3</Channel3>\n"
                              "  <Channel4>C4</Channel4>\n  <Channel5>P3</Channel5>\n  <Channel6>P4</Channel6>\n"
                              "  <Channel7>O1</Channel7>\n  <Channel8>O2</Channel8>\n";
// An empty marker description is a self-closing element.
const QByteArray xmlMarkers = "  <Trigger1>Eyes open</Trigger1>\n  <Trigger2>Eyes closed</Trigger2>\n  <Trigger3/>\n"
                              "  <Trigger4/>\n  <Trigger5/>\n  <Trigger6/>\n  <Trigger7/>\n  <Trigger8/>\n"
                              "  <Trigger9>End</Trigger9>\n";

// Expected header of amplifier(): the root element is made from the recording file name without
// its folder and extension, the name part first after an underscore; the line filter is the bare
// 50 and lost packets are split into count and percentage.
const QByteArray amplifierHeader = "<_Patient01_20200913123456>\n"
                                   " <ZVDFversion>1.2</ZVDFversion>\n"
                                   " <StartDateEEG>1600000000000</StartDateEEG>\n"
                                   " <DeviceClass>Kelora8</DeviceClass>\n"
                                   " <DeviceMAC>00:11:22:33:44:AB</DeviceMAC>\n"
                                   " <VeyraVersion>v1.4.10</VeyraVersion>\n"
                                   " <OSVersion>Windows 7</OSVersion>\n"
                                   " <FirmwareVersion>12</FirmwareVersion>\n"
                                   " <LineFilterStatus>50</LineFilterStatus>\n"
                                   " <AdditionalChannelStatus>OFF</AdditionalChannelStatus>\n"
                                   " <EOGCorrectionStatus>OFF</EOGCorrectionStatus>\n"
                                   " <TotalNumberOfChannels>8</TotalNumberOfChannels>\n"
                                   " <NumberOfEEGChannels>8</NumberOfEEGChannels>\n"
                                   " <NumberOfRecordsOfEEG>5000</NumberOfRecordsOfEEG>\n"
                                   " <NumberOfPacketsLost>12</NumberOfPacketsLost>\n"
                                   " <PercentageOfPacketsLost>0.24</PercentageOfPacketsLost>\n"
                                   " <EEGSamplingRate>500</EEGSamplingRate>\n"
                                   " <EEGUnits>nV</EEGUnits>\n"
                                   " <EEGMontage>\n"
                                   + xmlMontage
                                   + " </EEGMontage>\n"
                                     " <TriggerInformation>\n"
                                   + xmlMarkers
                                   + " </TriggerInformation>\n"
                                     "</_Patient01_20200913123456>\n";

// Unlike the .info golden, the notes keep their bare LF inside UserNotes, as this header is not
// passed through crlf.
const QByteArray eegOnlyHeader = "<_Patient01_20200913123456>\n"
                                 " <ZVDFversion>1.2</ZVDFversion>\n"
                                 " <StartDateEEG>1600000000000</StartDateEEG>\n"
                                 " <DeviceClass>Tessarin (EEG only mode)</DeviceClass>\n"
                                 " <DeviceMAC>00:11:22:33:44:AB</DeviceMAC>\n"
                                 " <VeyraVersion>v1.4.10</VeyraVersion>\n"
                                 " <OSVersion>Windows 7</OSVersion>\n"
                                 " <FirmwareVersion>12</FirmwareVersion>\n"
                                 " <LineFilterStatus>OFF</LineFilterStatus>\n"
                                 " <AdditionalChannelStatus>OFF</AdditionalChannelStatus>\n"
                                 " <EOGCorrectionStatus>ON</EOGCorrectionStatus>\n"
                                 " <EOG1Coefficients>0.5,-0.25,1e-07,12.5,0,0,0,0.333333</EOG1Coefficients>\n"
                                 " <EOG2Coefficients>1,2,3,4,5,6,7,8</EOG2Coefficients>\n"
                                 " <TotalNumberOfChannels>8</TotalNumberOfChannels>\n"
                                 " <NumberOfEEGChannels>8</NumberOfEEGChannels>\n"
                                 " <NumberOfRecordsOfEEG>5000</NumberOfRecordsOfEEG>\n"
                                 " <NumberOfPacketsLost>12</NumberOfPacketsLost>\n"
                                 " <PercentageOfPacketsLost>0.24</PercentageOfPacketsLost>\n"
                                 " <NumberOfPacketsOverflow>5</NumberOfPacketsOverflow>\n"
                                 " <PercentageOfPacketsOverflow>0.10</PercentageOfPacketsOverflow>\n"
                                 " <EEGSamplingRate>500</EEGSamplingRate>\n"
                                 " <EEGUnits>nV</EEGUnits>\n"
                                 " <EEGMontage>\n"
                                 + xmlMontage
                                 + " </EEGMontage>\n"
                                   " <NumberOfChannelsOfAccelerometer>3</NumberOfChannelsOfAccelerometer>\n"
                                   " <AccelerometerSamplingRate>100</AccelerometerSamplingRate>\n"
                                   " <AccelerometerUnits>mm/s^2</AccelerometerUnits>\n"
                                   " <TriggerInformation>\n"
                                 + xmlMarkers
                                 + " </TriggerInformation>\n"
                                   " <UserNotes>First line\nSecond line</UserNotes>\n"
                                   "</_Patient01_20200913123456>\n";

// Shared start of both stimulating headers; the root element drops the space of "Subject 2" in the
// file name.
const QByteArray xmlStimHead = "<_Subject2_20200913123456>\n"
                               " <ZVDFversion>1.2</ZVDFversion>\n"
                               " <StartDateEEG>1600000000000</StartDateEEG>\n"
                               " <StartDateStimulation>1600000000500</StartDateStimulation>\n"
                               " <DeviceClass>Tessarin</DeviceClass>\n"
                               " <DeviceMAC>A0:B1:C2:D3:E4:F5</DeviceMAC>\n"
                               " <VeyraVersion>v1.4.10</VeyraVersion>\n"
                               " <OSVersion>Windows</OSVersion>\n"
                               " <FirmwareVersion>3</FirmwareVersion>\n"
                               " <LineFilterStatus>60</LineFilterStatus>\n"
                               " <AdditionalChannelStatus>OFF</AdditionalChannelStatus>\n"
                               " <EOGCorrectionStatus>OFF</EOGCorrectionStatus>\n"
                               " <TotalNumberOfChannels>8</TotalNumberOfChannels>\n"
                               " <NumberOfEEGChannels>1</NumberOfEEGChannels>\n"
                               " <NumberOfRecordsOfEEG>1000</NumberOfRecordsOfEEG>\n"
                               " <NumberOfPacketsLost>0</NumberOfPacketsLost>\n"
                               " <PercentageOfPacketsLost>0.00</PercentageOfPacketsLost>\n"
                               " <EEGSamplingRate>500</EEGSamplingRate>\n"
                               " <EEGUnits>nV</EEGUnits>\n"
                               " <NumberOfRecordsOfStimulation>2000</NumberOfRecordsOfStimulation>\n"
                               " <ProtocolSelected>Protocol A</ProtocolSelected>\n"
                               " <StimulationSamplingRate>1000</StimulationSamplingRate>\n"
                               " <StimulationUnits>uA</StimulationUnits>\n"
                               " <RampUpDuration>30</RampUpDuration>\n"
                               " <RampDownDuration>30</RampDownDuration>\n";
// Trigger201 and Trigger202 carry descriptions; Trigger7 is empty.
const QByteArray xmlEvents = "  <Trigger201>Start Stimulation</Trigger201>\n"
                             "  <Trigger202>Stop Stimulation</Trigger202>\n"
                             "  <Trigger7/>\n";

// Channels from to 8 as Not used elements with their fixture positions; from must be 1 to 9, 9
// giving nothing, since positions[c - 1] is read for each.
QByteArray xmlUnused(int from)
{
    const char *positions[] = {"F3", "F4", "Cz", "Pz", "O1", "O2", "T7", "T8"};
    QByteArray out;
    for (int c = from; c <= 8; ++c)
        out += "  <Channel" + QByteArray::number(c) + ">\n   <Position>" + positions[c - 1]
               + "</Position>\n   <Type>Not used</Type>\n  </Channel" + QByteArray::number(c) + ">\n";
    return out;
}

// The standard header writes the tRNS filter as NONE with both cut-offs 0 and keeps
// TypeOfStimulation, which the advanced header leaves out.
const QByteArray standardHeader = xmlStimHead
                                  + " <ShamRampDuration>15</ShamRampDuration>\n"
                                    " <StimulationDuration>600</StimulationDuration>\n"
                                    " <tRNSFilter>NONE</tRNSFilter>\n"
                                    " <Fc1tRNSFiltering>0</Fc1tRNSFiltering>\n"
                                    " <Fc2tRNSFiltering>0</Fc2tRNSFiltering>\n"
                                    " <TypeOfStimulation>tACS+</TypeOfStimulation>\n"
                                    " <StimulationParameters>\n"
                                    "  <Channel1>\n   <Position>F3</Position>\n   <Type>Stimulation Anodal</Type>\n"
                                    "   <Amplitude>1000</Amplitude>\n   <Offset>50</Offset>\n   <Frequency>10.5</Frequency>\n"
                                    "  </Channel1>\n"
                                    "  <Channel2>\n   <Position>F4</Position>\n   <Type>Stimulation Cathodal</Type>\n"
                                    "   <Amplitude>1000</Amplitude>\n   <Offset>0</Offset>\n   <Frequency>10.5</Frequency>\n"
                                    "  </Channel2>\n"
                                    "  <Channel3>\n   <Position>Cz</Position>\n   <Type>Return</Type>\n"
                                    "   <PercentageReturn>100</PercentageReturn>\n  </Channel3>\n"
                                    "  <Channel4>\n   <Position>Pz</Position>\n   <Type>EEG Recording</Type>\n"
                                    "  </Channel4>\n"
                                  + xmlUnused(5)
                                  + " </StimulationParameters>\n"
                                    " <TriggerInformation>\n"
                                  + xmlMarkers + xmlEvents
                                  + " </TriggerInformation>\n"
                                    "</_Subject2_20200913123456>\n";

// Sham off is written OFF and filter kind 2 BANDPASS; channel 1's tA elements include tAtrns 0.
const QByteArray advancedHeader = xmlStimHead
                                  + " <ShamRampDuration>OFF</ShamRampDuration>\n"
                                    " <StimulationDuration>600</StimulationDuration>\n"
                                    " <tRNSFilter>BANDPASS</tRNSFilter>\n"
                                    " <Fc1tRNSFiltering>10</Fc1tRNSFiltering>\n"
                                    " <Fc2tRNSFiltering>100</Fc2tRNSFiltering>\n"
                                    " <StimulationParameters>\n"
                                    "  <Channel1>\n   <Position>F3</Position>\n   <Type>Stimulation</Type>\n"
                                    "   <tAtdcs>500</tAtdcs>\n   <tAtacs>200</tAtacs>\n   <tFtacs>10.5</tFtacs>\n"
                                    "   <tPtacs>90</tPtacs>\n   <tAtrns>0</tAtrns>\n  </Channel1>\n"
                                    "  <Channel2>\n   <Position>F4</Position>\n   <Type>Return</Type>\n  </Channel2>\n"
                                    "  <Channel3>\n   <Position>Cz</Position>\n   <Type>EEG Recording</Type>\n"
                                    "  </Channel3>\n"
                                  + xmlUnused(4)
                                  + " </StimulationParameters>\n"
                                    " <TriggerInformation>\n"
                                  + xmlMarkers + xmlEvents
                                  + " </TriggerInformation>\n"
                                    "</_Subject2_20200913123456>\n";

// One kind of session: its facts, the .info and header they must produce, and the labels a reader
// must report for them.
struct Kind
{
    const char *name;
    SessionFacts facts;
    QByteArray info;
    QByteArray header;
    QStringList labels; // what a reader reports for the channels
};

// The amplifier kinds report their electrode labels; the stimulating kinds, whose facts hold no
// electrode labels, report their channels' positions.
QVector<Kind> kinds()
{
    const QStringList amp{"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
    const QStringList stim{"F3", "F4", "Cz", "Pz", "O1", "O2", "T7", "T8"};
    return {
        {"amplifier", amplifier(), amplifierInfo, amplifierHeader, amp},
        {"eeg-only", stimulatorEEGOnly(), eegOnlyInfo, eegOnlyHeader, amp},
        {"standard", stimulating(SessionFacts::StandardConfiguration), standardInfo, standardHeader, stim},
        {"advanced", stimulating(SessionFacts::AdvancedConfiguration), advancedInfo, advancedHeader, stim},
    };
}

// The nine markers as setMarkers carries them, empty ones included.
QVector<QString> expectedMarkers()
{
    return QVector<QString>{"Eyes open", "Eyes closed", "", "", "", "", "", "", "End"};
}

// Labels by channel from updateElectrodeLabel emissions (the last one of a channel wins).
QStringList labelsOf(const SignalSpy &spy, int channels)
{
    // Starts with an empty label per channel so a channel never reported compares as empty; an
    // index outside 0 to channels - 1 is ignored.
    QStringList labels;
    for (int i = 0; i < channels; ++i)
        labels << QString();
    for (const QList<QVariant> &a : spy) {
        const int c = a.at(0).toInt();
        if (c >= 0 && c < channels)
            labels[c] = a.at(1).toString();
    }
    return labels;
}

} // namespace

TEST(SessionWriters, InfoFilesEqualTheGoldenBytes)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // Built in memory only; no file is written.
        EXPECT_TRUE(testutil::bytesEqual(makeInfoFile(k.facts), k.info));
    }
}

TEST(SessionWriters, ZvdfHeadersEqualTheGoldenBytes)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        const ZvdfHeader h = makeZvdfHeader(k.facts);
        // Every kind gives a header with ok set and no warnings.
        EXPECT_TRUE(h.ok);
        EXPECT_TRUE(h.warnings.isEmpty());
        EXPECT_TRUE(testutil::bytesEqual(h.bytes, k.header));
    }
}

TEST(SessionWriters, UnknownTrnsFilterKindIsAnEmptyElement)
{
    SessionFacts f = stimulating(SessionFacts::AdvancedConfiguration);
    // A filter kind the writer does not name still gives a valid header, with the element left
    // empty rather than dropped.
    f.tRNSFilter = 4;
    const ZvdfHeader h = makeZvdfHeader(f);
    ASSERT_TRUE(h.ok);
    EXPECT_TRUE(h.bytes.contains(" <tRNSFilter/>\n"));
    EXPECT_FALSE(h.bytes.contains("<tRNSFilter>"));
}

TEST(SessionWriters, InfoFilesReadBackThroughTheReader)
{
    QTemporaryDir dir;
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // Each kind has its own base name in the shared folder, so files of different kinds never
        // clash.
        const QString base = dir.path() + "/" + k.name;
        QString error;
        // The writer's error text is printed when writing fails.
        ASSERT_TRUE(writeInfoFile(base + ".info", k.facts, &error)) << error.toStdString();
        QFile f(base + ".info");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(testutil::bytesEqual(f.readAll(), k.info));

        FileReader reader;
        SignalSpy labels(&reader, &FileReader::updateElectrodeLabel);
        SignalSpy markers(&reader, &FileReader::setMarkers);
        SignalSpy units(&reader, &FileReader::EEGUnits);
        reader.startOpening(base + ".info", false, true); // the ".easy" is missing: labels and markers still come
        // The .info alone gives 8 channels, 500 samples per second and the start timestamp, so
        // these hold though the opening's result is not checked.
        EXPECT_EQ(reader.getNumOfChannels(), 8);
        EXPECT_EQ(reader.getSamplingRate(), 500);
        EXPECT_EQ(reader.getFirstTimeStamp(), k.facts.firstEEGTimeStamp);
        EXPECT_EQ(reader.hasAccelerometer(), k.facts.recordAccelerometer);
        EXPECT_EQ(labelsOf(labels, 8), k.labels);
        // Markers and units are each emitted once per opening.
        ASSERT_EQ(markers.count(), 1);
        EXPECT_EQ(markers.at(0).at(0).value<QVector<QString>>(), expectedMarkers());
        ASSERT_EQ(units.count(), 1);
        EXPECT_EQ(units.at(0).at(0).toString(), QStringLiteral("nV"));
    }
}

TEST(SessionWriters, ZvdfHeadersReadBackThroughTheReader)
{
    QTemporaryDir dir;
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        const QString name = dir.path() + "/" + k.name + ".zvdf";
        {
            QFile f(name);
            // The file must exist with its records before the header is written into it: 10240 +
            // 28 x 10 = 10520 zero bytes.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(10240 + 28 * 10, '\0')); // records come after the header area
        }
        QString error;
        // Writes the header into the existing file; the error text is printed on failure.
        ASSERT_TRUE(writeZvdfHeader(name, k.facts, nullptr, &error)) << error.toStdString();
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        EXPECT_EQ(all.size(), 10240 + 280); // not truncated
        EXPECT_TRUE(testutil::bytesEqual(all.left(k.header.size()), k.header));
        // The bytes between the end of the header and byte 10240 are still all zero.
        EXPECT_EQ(all.mid(k.header.size(), 10240 - k.header.size()).count('\0'), 10240 - k.header.size());

        FileReader reader;
        SignalSpy finished(&reader, &FileReader::openingFinished);
        SignalSpy labels(&reader, &FileReader::updateElectrodeLabel);
        SignalSpy markers(&reader, &FileReader::setMarkers);
        ASSERT_TRUE(reader.startOpening(name));
        const QList<QVariant> a = finished.at(0);
        // openingFinished carries channels at 1, records at 2, rate at 3 and the accelerometer
        // flag at 4.
        EXPECT_EQ(a.at(1).toInt(), 8);
        // The record count is the header's (5000 or 1000), not the 10 records actually in the
        // file.
        EXPECT_EQ(a.at(2).toInt(), int(k.facts.eegRecords));
        EXPECT_EQ(a.at(3).toInt(), 500);
        EXPECT_EQ(a.at(4).toBool(), k.facts.recordAccelerometer);
        EXPECT_EQ(reader.getZVDFVersion(), QStringLiteral("1.2"));
        // Binary data start at 10240, the end of the header area, whatever the header's own
        // length.
        EXPECT_EQ(reader.binaryDataStart(), 10240);
        EXPECT_EQ(reader.hasStimulation(), k.facts.isStimulatingSession());
        EXPECT_EQ(reader.getFirstTimeStamp(), k.facts.firstEEGTimeStamp);
        EXPECT_EQ(labelsOf(labels, 8), k.labels);
        ASSERT_EQ(markers.count(), 1);
        EXPECT_EQ(markers.at(0).at(0).value<QVector<QString>>(), expectedMarkers());
        // Only the advanced kind checks the channel parameters read back: types 2, 3 and 1 come
        // back as roles, and the Not used channels still count among the 8 entries.
        if (k.facts.isStimulatingSession() && k.facts.configurationMode == SessionFacts::AdvancedConfiguration) {
            const QVector<StimulationChannelParameters> p = reader.stimulationParameters();
            ASSERT_EQ(p.size(), 8);
            EXPECT_EQ(p[0].role, 2);
            EXPECT_EQ(p[0].tAtdcs, 500);
            // tFtacs is a floating value, so it is compared with EXPECT_DOUBLE_EQ.
            EXPECT_DOUBLE_EQ(p[0].tFtacs, 10.5);
            EXPECT_EQ(p[0].tPtacs, 90);
            EXPECT_EQ(p[1].role, 3);
            EXPECT_EQ(p[2].role, 1);
        }
    }
}

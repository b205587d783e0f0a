/*
 * Builds the SessionFacts of four kinds of recording: an amplifier, a stimulator in EEG-only mode
 * made by changing a copy of the amplifier's facts, and a stimulating session in standard or
 * advanced configuration chosen by the mode passed in. The session-writer tests write each of them
 * and compare the result to golden bytes, so a value changed here changes those goldens too.
 */
#pragma once
// Session facts of the four kinds of recording the session-information tests use.

#include "sessionfacts.h"

namespace sessionfixtures {

// Marker descriptions by position: only the first, second and ninth are named, and the six empty
// ones keep the ninth at its place, as the goldens list rows 1 to 9.
inline QStringList nineMarkers()
{
    return {QStringLiteral("Eyes open"), QStringLiteral("Eyes closed"), QString(), QString(), QString(),
            QString(), QString(), QString(), QStringLiteral("End")};
}

// An 8-channel amplifier: EOG correction off, no accelerometer, no SD card, nine markers.
inline SessionFacts amplifier()
{
    SessionFacts f;
    f.hasDeviceType = true;
    f.deviceType = QStringLiteral("Kelora8 rev B");
    // Written as the colon-separated 00:11:22:33:44:AB in the goldens.
    f.deviceAddress = 0x0011223344ABull;
    f.operatingSystem = QStringLiteral("Windows 7");
    f.firmwareVersion = 12;
    f.lineFilter = SessionFacts::LineFilter50Hz;
    f.recordingFileName = QStringLiteral("/data/20200913123456_Patient01.zvdf");
    f.firstEEGTimeStamp = 1600000000000ull;
    f.numberOfChannels = 8;
    f.eegRecords = 5000;
    // 12 lost of 5000 records gives the 0.24% the goldens show.
    f.packetsLost = 12;
    f.electrodeLabels = QStringList{"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
    f.markerDescriptions = nineMarkers();
    return f;
}

// A stimulator recording EEG only: accelerometer, SD card, EOG correction on, notes.
inline SessionFacts stimulatorEEGOnly()
{
    // Starts from the amplifier's facts, so montage, counts, address and markers are the same;
    // only the fields set below differ.
    SessionFacts f = amplifier();
    f.deviceType = QStringLiteral("Tessarin");
    f.eegOnlyMode = true;
    f.sdCardFileName = QStringLiteral("20200913123456.sdeeg");
    f.lineFilter = SessionFacts::LineFilterOff;
    f.eogCorrection = true;
    // The last coefficient appears as 0.333333 in the goldens, six significant digits.
    f.eog1Coefficients = {0.5, -0.25, 1e-07, 12.5, 0, 0, 0, 0.333333333};
    f.eog2Coefficients = {1, 2, 3, 4, 5, 6, 7, 8};
    f.recordAccelerometer = true;
    // 5 of 5000 records is the 0.10% overflow the goldens show.
    f.packetsOverflow = 5;
    f.notes = QStringLiteral("First line\nSecond line");
    return f;
}

// Facts of a stimulating session: the standard configuration sets amplitudes, offsets, frequencies
// and sham, and any other mode sets the tRNS band and the tA parameters of channel 0. Channels
// left without a type are the ones the goldens list as Not used.
inline SessionFacts stimulating(int mode)
{
    SessionFacts f;
    f.hasDeviceType = true;
    f.deviceType = QStringLiteral("Tessarin");
    f.deviceAddress = 0xA0B1C2D3E4F5ull;
    f.operatingSystem = QStringLiteral("Windows");
    f.firmwareVersion = 3;
    f.lineFilter = SessionFacts::LineFilter60Hz;
    f.recordingFileName = QStringLiteral("20200913123456_Subject 2.zvdf");
    f.firstEEGTimeStamp = 1600000000000ull;
    // 500 ms after the EEG start.
    f.firstStimTimeStamp = 1600000000500ull;
    f.numberOfChannels = 8;
    f.eegRecords = 1000;
    f.packetsLost = 0;
    f.configurationMode = mode;
    f.stimulationRecords = 2000;
    f.protocolName = QStringLiteral("Protocol A");
    f.rampUpDuration = 30;
    f.rampDownDuration = 30;
    f.stimulationDuration = 600;
    f.markerDescriptions = nineMarkers();
    f.eventCodes = {201, 202, 7};
    const char *positions[] = {"F3", "F4", "Cz", "Pz", "O1", "O2", "T7", "T8"};
    f.stimulationChannels.resize(8);
    for (int c = 0; c < 8; ++c)
        f.stimulationChannels[c].position = QLatin1String(positions[c]);
    if (mode == SessionFacts::StandardConfiguration) {
        f.typeOfStimulation = 1; // tACS+
        f.stimulationChannels[0].type = 2;
        f.stimulationChannels[0].amplitude = 1000;
        f.stimulationChannels[0].offset = 50;
        f.stimulationChannels[0].frequency = 10.5;
        f.stimulationChannels[1].type = 3;
        f.stimulationChannels[1].amplitude = 1000;
        f.stimulationChannels[1].frequency = 10.5;
        f.stimulationChannels[2].type = 4;
        f.stimulationChannels[2].percentageReturn = 100;
        f.stimulationChannels[3].type = 1;
        f.sham = true;
        f.shamRampDuration = 15;
    } else {
        // Filter kind 2 appears as Band in the .info golden and BANDPASS in the header golden.
        f.tRNSFilter = 2;
        f.fc1tRNSFiltering = 10;
        f.fc2tRNSFiltering = 100;
        f.stimulationChannels[0].type = 2;
        f.stimulationChannels[0].tAtdcs = 500;
        f.stimulationChannels[0].tAtacs = 200;
        f.stimulationChannels[0].tFtacs = 10.5;
        f.stimulationChannels[0].tPtacs = 90;
        f.stimulationChannels[1].type = 3;
        f.stimulationChannels[2].type = 1;
    }
    return f;
}

} // namespace sessionfixtures

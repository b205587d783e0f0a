#pragma once

#include <QString>

// One stimulator channel of a stimulation protocol. The Basic fields (electrodeTypeBasic
// to retValue) describe the channel of a Basic protocol, the Advanced fields (electrodeTypeAdv
// to Atrns) that of an Advanced one; position names the cap position in both.
// Currents are in microamperes, frequencies in hertz, phases in degrees.
class ProtocolElectrode
{
public:
    // Basic electrode types.
    enum BasicElectrodeType { BasicNotUsed = 0, BasicEEG = 1, BasicAnodal = 2, BasicCathodal = 3, BasicReturn = 4 };
    // Advanced electrode types.
    enum AdvancedElectrodeType { AdvancedNotUsed = 0, AdvancedEEG = 1, AdvancedStimulation = 2, AdvancedReturn = 3 };

    int electrodeTypeBasic = 0;
    int ampValue = 0;
    int offsetValue = 0;
    double freqValue = 0.0;
    int retValue = 0;
    int electrodeTypeAdv = 0;
    int Atdcs = 0;
    int Atacs = 0;
    double Ftacs = 0.0;
    int Ptacs = 0;
    int Atrns = 0;
    QString position;

    // Twelve "label: value" lines joined by "\n", without a final line break.
    QString toString() const;
};

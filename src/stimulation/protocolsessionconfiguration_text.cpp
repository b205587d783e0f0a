/*
 * Builds the two text forms of a configuration: summaryText gives a one-line label (the name, a
 * tab, then either "Advanced configuration" or the Basic type with its currents and positions),
 * and toString writes every field on its own line, followed by each electrode's own text, for the
 * log.
 */
#include "protocolsessionconfiguration.h"

QString ProtocolSessionConfiguration::summaryText() const
{
    QString text = name + QLatin1Char('\t');
    // Advanced configurations get no current details; a protocolType that is neither Basic nor
    // Advanced yields only the name and the tab.
    if (protocolType == Advanced)
        return text + QStringLiteral("Advanced configuration");
    if (protocolType != Basic)
        return text;

    text += QStringLiteral("Stimulation ");
    QString electrodesText;
    // Anodal and cathodal entries are prepended, so a later one lands before an earlier one, with
    // no separator between them; return electrodes are appended as "/position". Example: anodal
    // 1000 uA at F3 on channel 1 and a return at Fp2 on channel 3, tDCS, name P1, give
    // "P1\tStimulation tDCS Anodal 1000uA F3/Fp2".
    for (const ProtocolElectrode &e : electrodes) {
        switch (e.electrodeTypeBasic) {
        case ProtocolElectrode::BasicAnodal:
            electrodesText.prepend(QStringLiteral("Anodal ") + QString::number(e.ampValue) + QStringLiteral("uA ")
                                   + e.position);
            break;
        case ProtocolElectrode::BasicCathodal:
            electrodesText.prepend(QStringLiteral("Cathodal ") + QString::number(e.ampValue)
                                   + QStringLiteral("uA ") + e.position);
            break;
        case ProtocolElectrode::BasicReturn:
            electrodesText += QLatin1Char('/') + e.position;
            break;
        default:
            break;
        }
    }
    // The type word goes before the electrode text; an unknown protocolBasicType adds none.
    switch (protocolBasicType) {
    case tDCS: text += QStringLiteral("tDCS "); break;
    case tACS: text += QStringLiteral("tACS "); break;
    case tRNS: text += QStringLiteral("tRNS "); break;
    default: break;
    }
    return text + electrodesText;
}

QString ProtocolSessionConfiguration::toString() const
{
    QString s;
    s += QStringLiteral("protocolId: ") + QString::number(protocolId) + QStringLiteral(" \n");
    s += QStringLiteral("name: ") + name + QLatin1Char('\n');
    s += QStringLiteral("description: ") + description + QLatin1Char('\n');
    s += QStringLiteral("protocolType: ") + QString::number(protocolType) + QLatin1Char('\n');
    // An errorBehavior outside the three enum values writes no line at all.
    switch (errorBehavior) {
    case SKIP: s += QStringLiteral("errorBehavior: SKIP\n"); break;
    case REPEAT: s += QStringLiteral("errorBehavior: REPEAT\n"); break;
    case CONTINUE: s += QStringLiteral("errorBehavior: CONTINUE\n"); break;
    default: break;
    }
    s += QStringLiteral("percentageSessionRestart: ") + QString::number(percentageSessionRestart)
         + QStringLiteral("\npercentageSessionSkip: ") + QString::number(percentageSessionSkip) + QLatin1Char('\n');
    s += QStringLiteral("protocolBasicType: ") + QString::number(protocolBasicType) + QLatin1Char('\n');
    s += QStringLiteral("stimulationDuration: ") + QString::number(stimulationDuration) + QLatin1Char('\n');
    s += QStringLiteral("rampUpDuration: ") + QString::number(rampUpDuration) + QLatin1Char('\n');
    s += QStringLiteral("rampDownDuration: ") + QString::number(rampDownDuration) + QLatin1Char('\n');
    s += QStringLiteral("preEEG: ") + QString::number(preEEG) + QLatin1Char('\n');
    s += QStringLiteral("postEEG: ") + QString::number(postEEG) + QLatin1Char('\n');
    s += QStringLiteral("isSham: ") + QString::number(isSham ? 1 : 0) + QLatin1Char('\n');
    s += QStringLiteral("rampSham: ") + QString::number(rampSham) + QLatin1Char('\n');
    s += QStringLiteral("trnsFiltering: ") + QString::number(trnsFiltering) + QLatin1Char('\n');
    s += QStringLiteral("fc1tRNS: ") + QString::number(fc1tRNS) + QLatin1Char('\n');
    s += QStringLiteral("fc2tRNS: ") + QString::number(fc2tRNS) + QLatin1Char('\n');
    // Electrodes are numbered from 0 here, one less than their channel number.
    for (int i = 0; i < electrodeCount; ++i) {
        s += QStringLiteral("--> Electrode") + QString::number(i) + QLatin1Char('\n');
        s += electrodes[i].toString() + QLatin1Char('\n');
    }
    // The last line has no trailing newline.
    s += QStringLiteral("isTACSorTRNS: ") + QString::number(isTACSorTRNS ? 1 : 0);
    return s;
}

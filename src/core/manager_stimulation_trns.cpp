// Manager: the stimulator's tRNS filter: design, taps, normalisation and channel mask.
#include "manager.h"

#include "trnsfilter.h"

#include <QDebug>

using namespace StimulationRegisters;

// Applies a tRNS filter request: type None switches the filter off and succeeds; any other type is
// designed from fc1 and fc2 (low-pass logs fc1, high-pass fc2, band-pass both) and, if the design
// succeeds, its integer taps and normalisation go to onEnableTRNSFilter. True reports only that
// the design succeeded; a refusal inside onEnableTRNSFilter shows its own message.
bool Manager::onUpdateTRNSFiltering(int filterType, int fc1, int fc2)
{
    qDebug() << "Update filter with Type " << filterType << " FC1:" << fc1 << " FC2:" << fc2;
    if (filterType == TrnsFilter::None) {
        qDebug() << "Disabling tRNS filtering";
        onDisableTRNSFilter();
        return true;
    }
    switch (filterType) {
    case TrnsFilter::LowPass:
        qDebug().noquote() << QStringLiteral("Generating low pass filter with cut-off Fc1=%1Hz").arg(fc1);
        break;
    case TrnsFilter::BandPass:
        qDebug().noquote() << QStringLiteral("Generating band pass filter with cut-off Fc1=%1Hz and Fc2=%2Hz")
                                  .arg(fc1)
                                  .arg(fc2);
        break;
    case TrnsFilter::HighPass:
        qDebug().noquote() << QStringLiteral("Generating high pass filter with cut-off Fc2=%1Hz").arg(fc2);
        break;
    default:
        break;
    }
    const TrnsFilter::Design design = TrnsFilter::design(filterType, fc1, fc2);
    if (!design.ok) {
        // Nothing is written: the device keeps the filter state it has.
        qDebug().noquote() << "tRNS filter refused:" << design.error;
        emit newMessage(5, QStringLiteral("The tRNS filter was not applied. ") + design.error);
        return false;
    }
    QString kernel, taps;
    // Kernel values are logged with six significant digits; the taps, not the kernel, are what the
    // device receives.
    for (double h : design.kernel)
        kernel += QString::number(h, 'g', 6) + QLatin1Char(' ');
    for (int q : design.taps)
        taps += QString::number(q) + QLatin1Char(' ');
    qDebug() << "Calculated normalization " << design.normalisation;
    qDebug().noquote() << "filterCoeffList -> " << kernel;
    qDebug().noquote() << "filterCoeffIntList -> " << taps;
    qDebug() << "Generated " << design.taps.size() << " coefficients";
    onEnableTRNSFilter(design.taps, design.normalisation);
    return true;
}

// Writes a filter in three steps, taps, normalisation factor, then channel mask, after checking
// that the tap count is the one the device takes and that the factor fits in 16 bits (0 to 65535).
// Example: a factor of 70000 is refused before any register changes.
void Manager::onEnableTRNSFilter(QVector<int> coeffs, int normalization)
{
    // A request that the registers cannot carry is refused before anything is written.
    if (!TrnsFilter::hasDeviceTaps(coeffs) || normalization < 0 || normalization > 0xFFFF) {
        qDebug() << "Manager::onEnableTRNSFilter refused:" << coeffs.size() << "coefficients, normalization"
                 << normalization;
        emit newMessage(5, QStringLiteral("The tRNS filter was not applied: it needs %1 coefficients and a "
                                          "normalization between 0 and 65535.")
                               .arg(TrnsFilter::DeviceTaps));
        return;
    }
    const RegisterBlock taps = TrnsFilter::coefficientBlock(coeffs);
    QString text;
    for (int i = 0; i < taps.size(); ++i)
        text += QString::number(taps.data()[i]) + QLatin1Char(' ');
    qDebug().noquote() << "Coefficients -> " << text;
    _writeStimBlock(taps);

    const RegisterBlock factor = TrnsFilter::normalisationBlock(normalization);
    _writeStimBlock(factor);
    qDebug().noquote() << "Energy Normalization Factor -> " << normalization
                       << QString::asprintf("0x%02X 0x%02X", factor.data()[1], factor.data()[0]);

    // Channels are logged 1-based, so electrode index 0 is channel 1; the mask block is built from
    // the same configuration.
    for (int i = 1; i <= ChannelCount; ++i)
        if (_pSessionConf.electrodes[i - 1].Atrns != 0)
            qDebug() << "Applying filtering to " << i;
    _writeStimBlock(TrnsFilter::maskBlock(_pSessionConf));
}

// Only the off block is written; taps and factor already on the device are not cleared here.
void Manager::onDisableTRNSFilter()
{
    qDebug() << "Disable tRNS filtering";
    _writeStimBlock(TrnsFilter::offBlock());
}

/*
 * Supplies the default offline parameterization and registers the types its queued signals carry.
 */
#include "iofflineprocessing.h"

// Reference channels + 1 selects the average reference, and the EOG positions default to 1 and 2.
IOfflineProcessing::Parameterization::Parameterization(int channels)
    : channels(channels), reference(channels + 1), eogChannels{1, 2}, bands(defaultBands())
{
}

QVector<FrequencyBand> IOfflineProcessing::Parameterization::defaultBands()
{
    // Neighbouring bands share edges, so a bin at 4 Hz counts in both Delta and Theta.
    return {FrequencyBand(QStringLiteral("Delta"), 0.0, 4.0), FrequencyBand(QStringLiteral("Theta"), 4.0, 8.0),
            FrequencyBand(QStringLiteral("Alpha"), 8.0, 13.0), FrequencyBand(QStringLiteral("Beta"), 13.0, 30.0),
            FrequencyBand(QStringLiteral("Gamma"), 30.0, 50.0)};
}

void IOfflineProcessing::registerMetaTypes()
{
    // Registered under the same spelling the signal declarations use.
    qRegisterMetaType<QVector<QVector<double> > >("QVector<QVector<double> >");
    qRegisterMetaType<IOfflineProcessing::Parameterization>("IOfflineProcessing::Parameterization");
    qRegisterMetaType<FrequencyBand>("FrequencyBand");
    qRegisterMetaType<QVector<FrequencyBand> >("QVector<FrequencyBand>");
}

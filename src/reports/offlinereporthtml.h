#pragma once

// Filling of the offline report page: each function finds its target in the loaded page
// by id and sets text, an attribute or a style, or appends a fragment. Texts from
// recordings and parameters go in HTML-escaped; missing targets are skipped silently.

#include "iofflineprocessing.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QWebElement;

namespace offlinereporthtml {

enum QualityLevel { QualityGood = 0, QualityAverage = 1, QualityBad = 2 };

// One trigger table entry: code and description.
struct TriggerEntry
{
    quint8 code = 0;
    QString description;
};

// Replaces the markers %1..%9 of pattern with args in a single pass, so a marker that an
// inserted text happens to contain is never filled again.
QString fillPlaceMarkers(const QString &pattern, const QStringList &args);

// The names of the analysed channels: the first count names; a channel without a name
// gets the layout store's default name ("Ch1", ...). Extra names are ignored.
QStringList matchedChannelNames(const QStringList &names, int count);

// Numbers as the page writes them: general format with six significant digits.
QString numberText(double value);

// Settings texts of the processing table.
QString sequenceDurationText(const IOfflineProcessing::Parameterization &p);
QString referenceText(int reference, const QStringList &channelNames); // not escaped
QString bandPassText(double highPass, double lowPass);          // "1 - 48 Hz"
QString bandPassCaptionText(double highPass, double lowPass);   // "[1 - 48] Hz"
QString rejectThresholdText(double threshold);                  // "75 uV"

int qualityLevel(double artifactPercentage);
QString qualityClassName(int level);
// The shown percentage: truncated toward zero, "-" when it is not a number.
QString artifactText(double artifactPercentage);

// Fragments appended by the block fillers (exposed for tests).
QString electrodeMarker(const QString &name, const QString &kindClass);
QString spectralBlock(int channel, const QString &name);
QString bandPowerBlock(int band, const QString &name);
// A name cut to at most maxLength characters, the last of them an ellipsis.
QString boundedLabel(const QString &name, int maxLength);
// A channel name as a table column shows it: names longer than MaxTableLabelLength
// characters are cut, so eight columns always fit the page; the settings table cuts
// the reference channel's name at MaxSettingLabelLength.
constexpr int MaxTableLabelLength = 8;
constexpr int MaxSettingLabelLength = 24;
QString boundedTableLabel(const QString &name);
// One header cell of the quality table for that channel name.
QString qualityHeaderCell(const QString &name);
QString qualityTables(const QVector<int> &channels, const QStringList &names, const QVector<double> &artifacts,
                      const QVector<int> &levels);

void fillFileNameAndPacketLoss(QWebElement &document, const QString &fileName, const QString &packetLoss);
void fillProcessingSettings(QWebElement &document, const IOfflineProcessing::Parameterization &p,
                            const QStringList &channelNames);
void fillEEGElectrodeMap(QWebElement &document, int channels, const QStringList &channelNames);
void fillTemporalPlots(QWebElement &document, const QString &bandPass);
void removeEOGCorrectedPlot(QWebElement &document);
void fillSpectralPlots(QWebElement &document, const QVector<int> &channels, const QStringList &channelNames);
void fillBandPowerPlots(QWebElement &document, const QStringList &bandNames);
void fillQualityReportTable(QWebElement &document, const QVector<int> &channels, const QStringList &channelNames,
                            const QVector<double> &artifacts, const QVector<int> &levels);
void fillTriggerTable(QWebElement &table, const QVector<TriggerEntry> &entries);
void setElectrodePlacementMargin(QWebElement &document, unsigned int count);
QString electrodePlacementMargin(unsigned int count); // "110px" for 20

} // namespace offlinereporthtml

/*
 * Builds the offline report page. Small formatters turn processing parameters, channel names and
 * artifact percentages into display strings. Fragment builders assemble HTML blocks through
 * fillPlaceMarkers. The fill functions find an element by id in the loaded QWebElement tree, then
 * set its text, an attribute or a style, or append a fragment. Names and descriptions pass through
 * esc on the way in, and a missing target makes a filler return without changing anything. No
 * state is kept: channels are looked up by index into the name list, while artifacts and levels
 * are looked up by position.
 */
#include "offlinereporthtml.h"

#include "reportfiles.h"

#include "recording/channellayoutstore.h"

#include <QWebElement>

#include <cmath>

namespace offlinereporthtml {

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Replaces the element's whole content with the escaped text, so a name such as "<b>" appears
// literally. When no element matches the selector, nothing changes.
void setText(QWebElement &document, const QString &selector, const QString &text)
{
    QWebElement element = document.findFirst(selector);
    if (!element.isNull())
        element.setInnerXml(esc(text));
}

} // namespace

// Scans once from left to right. A '%' followed by a digit d with 1 <= d <= args.size() becomes
// args[d-1], and both characters are consumed. Any other '%' is copied as is: a trailing one,
// "%0", a digit past the list, or "% ". Only one digit is read, so "%12" with two args gives
// args[0] followed by "2".
QString fillPlaceMarkers(const QString &pattern, const QStringList &args)
{
    QString out;
    out.reserve(pattern.size() + 64);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const int digit = pattern.at(i + 1).digitValue();
            if (digit >= 1 && digit <= args.size()) {
                out += args.at(digit - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Returns exactly count names, or none when count <= 0. Positions covered by names take those
// names; later positions ask ChannelLayoutStore, falling back to "Ch" plus the 1-based number when
// it returns an empty name. Example: names {"Fz"} with count 3 gives "Fz", then the store's names
// for 1 and 2, or "Ch2" and "Ch3".
QStringList matchedChannelNames(const QStringList &names, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        if (i < names.size()) {
            out << names.at(i);
            continue;
        }
        QString name = ChannelLayoutStore::getChannelName(i);
        if (name.isEmpty())
            name = QStringLiteral("Ch%1").arg(i + 1);
        out << name;
    }
    return out;
}

QString numberText(double value)
{
    return QStringLiteral("%1").arg(value);
}

QString sequenceDurationText(const IOfflineProcessing::Parameterization &p)
{
    // The end is widened to 64 bits before the subtraction. Start 10 and end 70 give "60 sec".
    return QStringLiteral("%1 sec").arg(qint64(p.endSecond) - p.startSecond);
}

// reference is 1-based into channelNames. 0 means no reference, 1..size picks that name, and
// anything else, negative or past the list, reads as the average reference. Example: with
// {"Fp1","Fp2"}, 2 gives "Fp2" and 3 gives "Average".
QString referenceText(int reference, const QStringList &channelNames)
{
    if (reference == 0)
        return QStringLiteral("None");
    if (reference >= 1 && reference <= channelNames.size())
        return channelNames.at(reference - 1);
    return QStringLiteral("Average");
}

QString bandPassText(double highPass, double lowPass)
{
    return QStringLiteral("%1 - %2 Hz").arg(numberText(highPass), numberText(lowPass));
}

QString bandPassCaptionText(double highPass, double lowPass)
{
    return QStringLiteral("[%1 - %2] Hz").arg(numberText(highPass), numberText(lowPass));
}

QString rejectThresholdText(double threshold)
{
    // The threshold is a microvolt amplitude.
    return QStringLiteral("%1 uV").arg(numberText(threshold));
}

// Below 50 is good, and 50 up to under 80 is average; negative values also count as good. A
// channel without a percentage (NaN) therefore shows as bad. Example: 65 gives QualityAverage.
int qualityLevel(double p)
{
    if (p < 80.0)
        return p >= 50.0 ? QualityAverage : QualityGood;
    return QualityBad; // 80 or more, or not a number
}

// The returned name becomes the cell's CSS class; an unknown level gives an empty class.
QString qualityClassName(int level)
{
    switch (level) {
    case QualityGood:
        return QStringLiteral("qualityGood");
    case QualityAverage:
        return QStringLiteral("qualityAvg");
    case QualityBad:
        return QStringLiteral("qualityBad");
    default:
        return QString();
    }
}

// Infinity as well as NaN shows "-". Truncation makes 79.9 show "79" and -0.4 show "0".
QString artifactText(double p)
{
    if (!std::isfinite(p))
        return QStringLiteral("-");
    return QString::number(qint64(std::trunc(p)));
}

// The escaped name serves as both the id suffix ("Map" + name) and the visible text. kindClass
// goes into the class list unescaped.
QString electrodeMarker(const QString &name, const QString &kindClass)
{
    const QString n = esc(name);
    return QStringLiteral("<div id=\"Map") + n + QStringLiteral("\" class=\"electrodeSize mapElectrode ") + kindClass
           + QStringLiteral("\"><div>") + n + QStringLiteral("</div></div>");
}

// Markers: %1 is the 1-based channel number, %2 the escaped name, and %3 and %4 the FFT and PSD
// files for the 0-based index. Channel 0 named "Fz" gives ids Chan1Plots, FFTChan1 and PSDChan1
// under "Channel 1 Fz". Because filling is a single pass, a "%3" inside a name is not replaced.
QString spectralBlock(int channel, const QString &name)
{
    static const QString pattern = QStringLiteral(
        "\t\t\t\t<div id=\"Chan%1Plots\" style=\"float:left\">\n"
        "\t\t\t\t<h3>Channel %1 %2</h3>\n"
        "\t\t\t\t<div style=\"float:left\"><img id=\"FFTChan%1\" class=\"plot offFreqPlot FFTPlot\" src=\"%3\">\n"
        "\t\t\t\t<p>FFT</p></div>\n"
        "\t\t\t\t<div style=\"float:left\"><img id=\"PSDChan%1\" class=\"plot offFreqPlot PSDPlot\" src=\"%4\">\n"
        "\t\t\t\t<p>PSD</p></div>\n"
        "\t\t\t\t\n"
        "\t\t\t\t</div>\n");
    return fillPlaceMarkers(pattern, {QString::number(channel + 1), esc(name), reportfiles::fft(channel),
                                      reportfiles::psd(channel)});
}

// Here %1 is the escaped band name and %2 the 0-based index, so the outer div is numbered while
// the images are named. Band 0 "Alpha" gives Band0Plots, BPBandAlpha and ScalpBandAlpha, with
// captions "Alpha Power" and "Alpha Scalp Map".
QString bandPowerBlock(int band, const QString &name)
{
    static const QString pattern = QStringLiteral(
        "\t\t\t\t<div id=\"Band%2Plots\" style=\"float:left\">\n"
        "\t\t\t\t<h3>Band %1</h3>\n"
        "\t\t\t\t<div style=\"float:left\"><img id=\"BPBand%1\" src=\"%3\" class=\"plot offFreqPlot BPPlot\">\n"
        "\t\t\t\t<p>%1 Power</p></div>\n"
        "\t\t\t\t<div style=\"float:left\"><img id=\"ScalpBand%1\" class=\"plot offFreqPlot ScalpMap\" src=\"%4\">\n"
        "\t\t\t\t<p>%1 Scalp Map</p></div>\n"
        "\t\t\t\t\n"
        "\t\t\t\t</div>\n");
    return fillPlaceMarkers(pattern, {esc(name), QString::number(band), reportfiles::bandPower(band),
                                      reportfiles::scalp(band)});
}

// When cut, the result is exactly maxLength characters: maxLength - 1 from the name plus one
// ellipsis. "Reference" at 8 becomes "Referen…". A maxLength below 1 leaves the name whole.
QString boundedLabel(const QString &name, int maxLength)
{
    if (name.size() <= maxLength || maxLength < 1)
        return name;
    return name.left(maxLength - 1) + QChar(0x2026);
}

QString boundedTableLabel(const QString &name)
{
    return boundedLabel(name, MaxTableLabelLength);
}

QString qualityHeaderCell(const QString &name)
{
    const QString shown = boundedTableLabel(name);
    // An unchanged text means nothing was cut, so no title attribute is needed.
    if (shown == name)
        return QStringLiteral("<th>") + esc(name) + QStringLiteral("</th>");
    // A name too long for its column is cut; the full name stays in the cell's tooltip.
    return QStringLiteral("<th title=\"") + esc(name) + QStringLiteral("\">") + esc(shown) + QStringLiteral("</th>");
}

// Columns go eight to a table. Each table holds a header row of names and one "Artifacts" row, and
// is closed after every eighth channel and after the last. Ten channels give a table of eight and
// a table of two; no channels give an empty string.
QString qualityTables(const QVector<int> &channels, const QStringList &names, const QVector<double> &artifacts,
                      const QVector<int> &levels)
{
    const QString headerStart = QStringLiteral("\t\t\t\t\t\t<tr><th></th>");
    const QString dataStart = QStringLiteral("<tr><th>Artifacts</th>");
    QString out;
    QString header = headerStart;
    QString data = dataStart;
    const int m = channels.size();
    for (int i = 0; i < m; ++i) {
        // names is indexed by channel number, but artifacts and levels by position i in channels.
        // A channel number past the names gives an empty header.
        header += qualityHeaderCell(names.value(channels.at(i)));
        // A missing percentage becomes NaN, which shows "-" and rates as bad unless a level is
        // given.
        const double p = i < artifacts.size() ? artifacts.at(i) : std::nan("");
        // A level passed in overrides the one derived from the percentage.
        const int level = i < levels.size() ? levels.at(i) : qualityLevel(p);
        // "% " is no marker and stays as the percent sign. For example, 42.7 rated good gives <td
        // class="qualityGood">42 %</td>.
        data += fillPlaceMarkers(QStringLiteral("<td class=\"%2\">%1 %</td>"), {artifactText(p), qualityClassName(level)});
        if ((i + 1) % 8 == 0 || i == m - 1) {
            header += QStringLiteral("</tr>\n");
            data += QStringLiteral("</tr>\n");
            out += QStringLiteral("\t\t\t\t\t<table class=\"resultsTable\">\n") + header + data
                   + QStringLiteral("\t\t\t\t\t</table>\n");
            // Reset so the next table starts with fresh rows.
            header = headerStart;
            data = dataStart;
        }
    }
    return out;
}

void fillFileNameAndPacketLoss(QWebElement &document, const QString &fileName, const QString &packetLoss)
{
    setText(document, QStringLiteral("#Profile_FileName"), fileName);
    setText(document, QStringLiteral("#OffProcPacketLoss"), packetLoss);
}

void fillProcessingSettings(QWebElement &document, const IOfflineProcessing::Parameterization &p,
                            const QStringList &channelNames)
{
    setText(document, QStringLiteral("#OffProcSeqDuration"), sequenceDurationText(p));
    setText(document, QStringLiteral("#OffProcStartTime"), QStringLiteral("%1 sec").arg(p.startSecond));
    setText(document, QStringLiteral("#OffProcEndTime"), QStringLiteral("%1 sec").arg(p.endSecond));
    setText(document, QStringLiteral("#OffProcEpochLength"), QStringLiteral("%1 sec").arg(p.epochLength));
    setText(document, QStringLiteral("#OffProcEpochOverlap"), QStringLiteral("%1 sec").arg(p.epochOverlap));
    // The name is cut before setText escapes it, so the 24 characters count the name itself, not
    // its entities.
    setText(document, QStringLiteral("#OffProcRef"),
            boundedLabel(referenceText(p.reference, channelNames), MaxSettingLabelLength));
    setText(document, QStringLiteral("#OffProcBandPassFilter"), bandPassText(p.highPass, p.lowPass));
    setText(document, QStringLiteral("#OffProcEOG"),
            p.eogCorrection ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    setText(document, QStringLiteral("#OffProcEpochReject"), rejectThresholdText(p.rejectThreshold));
}

void fillEEGElectrodeMap(QWebElement &document, int channels, const QStringList &channelNames)
{
    QWebElement map = document.findFirst(QStringLiteral("#Electrode_Setup"));
    if (map.isNull())
        return;
    // channels is the count of analysed channels: names past it are ignored and missing ones are
    // filled in. A count of zero appends nothing.
    const QStringList names = matchedChannelNames(channelNames, channels);
    QString markers;
    for (const QString &name : names)
        markers += electrodeMarker(name, QStringLiteral("eegElectrode"));
    if (!markers.isEmpty())
        map.appendInside(markers);
}

// Also fills the EOG-corrected plot. If removeEOGCorrectedPlot has already run, those targets are
// gone and the setters skip them.
void fillTemporalPlots(QWebElement &document, const QString &bandPass)
{
    auto setSource = [&](const QString &selector, const QString &file) {
        QWebElement image = document.findFirst(selector);
        if (!image.isNull())
            image.setAttribute(QStringLiteral("src"), file);
    };
    setSource(QStringLiteral("#RawEEGAllChannels"), reportfiles::rawEEG());
    setSource(QStringLiteral("#FilteredEEGAllChannels"), reportfiles::filteredEEG());
    setText(document, QStringLiteral("#FilteredEEGAllChannelsFilter"), bandPass);
    setSource(QStringLiteral("#FilteredEEGEOGAllChannels"), reportfiles::eogCorrectedEEG());
    setText(document, QStringLiteral("#FilteredEEGEOGAllChannelsFilter"), bandPass);
}

void removeEOGCorrectedPlot(QWebElement &document)
{
    QWebElement image = document.findFirst(QStringLiteral("#FilteredEEGEOGAllChannels"));
    if (!image.isNull())
        image.removeFromDocument();
    QWebElement filter = document.findFirst(QStringLiteral("#FilteredEEGEOGAllChannelsFilter"));
    if (!filter.isNull()) {
        // Removing the parent takes the filter text along with whatever else that caption element
        // holds.
        QWebElement caption = filter.parent();
        if (!caption.isNull())
            caption.removeFromDocument();
    }
}

// channels holds 0-based channel indices, and blocks are appended in that order. An index with no
// name gets an empty name in its heading.
void fillSpectralPlots(QWebElement &document, const QVector<int> &channels, const QStringList &channelNames)
{
    QWebElement target = document.findFirst(QStringLiteral("#SpectralEEGPlots"));
    if (target.isNull())
        return;
    QString blocks;
    for (int c : channels)
        blocks += spectralBlock(c, channelNames.value(c));
    if (!blocks.isEmpty())
        target.appendInside(blocks);
}

void fillBandPowerPlots(QWebElement &document, const QStringList &bandNames)
{
    QWebElement target = document.findFirst(QStringLiteral("#BPEEGPlots"));
    if (target.isNull())
        return;
    QString blocks;
    // Bands are numbered from 0 in list order, and that index picks the image files.
    for (int b = 0; b < bandNames.size(); ++b)
        blocks += bandPowerBlock(b, bandNames.at(b));
    if (!blocks.isEmpty())
        target.appendInside(blocks);
}

void fillQualityReportTable(QWebElement &document, const QVector<int> &channels, const QStringList &channelNames,
                            const QVector<double> &artifacts, const QVector<int> &levels)
{
    QWebElement target = document.findFirst(QStringLiteral("#QualityReportTable"));
    if (target.isNull())
        return;
    const QString tables = qualityTables(channels, channelNames, artifacts, levels);
    if (!tables.isEmpty())
        target.appendInside(tables);
}

// Takes the table element itself rather than the page. Each code fills both the first cell and the
// id of the description cell, so code 3 gives a cell with id Trigger3. Codes range over 0..255.
void fillTriggerTable(QWebElement &table, const QVector<TriggerEntry> &entries)
{
    if (table.isNull())
        return;
    QString rows;
    for (const TriggerEntry &e : entries)
        rows += fillPlaceMarkers(QStringLiteral("<tr><td>%1</td><td id=\"Trigger%1\">%2</td></tr>\n"),
                                 {QString::number(e.code), esc(e.description)});
    if (!rows.isEmpty())
        table.appendInside(rows);
}

QString electrodePlacementMargin(unsigned int count)
{
    // Adds 30 px for each full group of eight electrodes to a 50 px base, using integer division:
    // 7 gives 50px, 8 and 15 give 80px, and 16 gives 110px.
    return QStringLiteral("%1px").arg((count / 8) * 30 + 50);
}

void setElectrodePlacementMargin(QWebElement &document, unsigned int count)
{
    QWebElement placement = document.findFirst(QStringLiteral("#Electrode_Placement"));
    if (!placement.isNull())
        placement.setStyleProperty(QStringLiteral("margin-bottom"), electrodePlacementMargin(count));
}

} // namespace offlinereporthtml

/*
 * Fills the stimulation report page held in a QWebElement document from a
 * ProtocolSessionConfiguration. Texts go into elements found by id selectors through setText,
 * which escapes them and skips absent targets. fillStimulationInfo writes the timing cells, then
 * appends one marker per electrode to the map element and a Basic or Advanced table to the info
 * element. Every electrode loop runs over electrodeCount(count), so a caller's count is clamped to
 * the configuration's fixed electrode count. The electric-field helpers either point a view image
 * at a snapshot and caption it, or remove both field sections when there is nothing to show.
 */
#include "stimreporthtml.h"

#include "offlinereporthtml.h"

#include <QTime>
#include <QWebElement>

namespace stimreporthtml {

namespace {

// Turns markup characters into entities, so "<b>" arrives as "&lt;b&gt;" and is shown as text
// rather than parsed as a tag.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Only the first match is written; when the selector matches nothing the element is null and the
// call does nothing. setInnerXml parses its argument as markup, which is why the text goes through
// esc first.
void setText(QWebElement &document, const QString &selector, const QString &text)
{
    QWebElement element = document.findFirst(selector);
    if (!element.isNull())
        element.setInnerXml(esc(text));
}

// Keeps six significant digits: 10.123456 gives "10.1235" and 1234567 gives "1.23457e+06".
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// Clamps to the range 0 to ProtocolSessionConfiguration::electrodeCount, so a negative count runs
// no loop and a larger one never asks electrodeAt for an index past that bound.
int electrodeCount(int count)
{
    return qBound(0, count, int(ProtocolSessionConfiguration::electrodeCount));
}

} // namespace

// Advanced ignores protocolBasicType; a Basic protocol with an unlisted basic type and any other
// protocol type both give an empty string, which setText then writes as empty content.
QString stimulationConfigurationText(const ProtocolSessionConfiguration &c)
{
    if (c.protocolType == ProtocolSessionConfiguration::Advanced)
        return QStringLiteral("Advanced");
    if (c.protocolType != ProtocolSessionConfiguration::Basic)
        return QString();
    switch (c.protocolBasicType) {
    case ProtocolSessionConfiguration::tDCS:
        return QStringLiteral("Basic tDCS");
    case ProtocolSessionConfiguration::tACS:
        return QStringLiteral("Basic tACS");
    case ProtocolSessionConfiguration::tRNS:
        return QStringLiteral("Basic tRNS");
    default:
        return QString();
    }
}

void fillProtocolTemplateProfile(QWebElement &document, const ProtocolSessionConfiguration &c)
{
    setText(document, QStringLiteral("#Profile_StimTemplateConfig"), stimulationConfigurationText(c));
    setText(document, QStringLiteral("#Profile_StimTemplateName"), c.name);
}

// addSecs wraps around midnight, so 90000 s gives "01:00:00" and -1 s gives "23:59:59".
QString durationText(int seconds)
{
    return QTime(0, 0).addSecs(seconds).toString(Qt::TextDate);
}

QString trnsFilterText(int filtering)
{
    switch (filtering) {
    case ProtocolSessionConfiguration::NONE:
        return QStringLiteral("None");
    case ProtocolSessionConfiguration::LOWPASS:
        return QStringLiteral("Low Pass");
    case ProtocolSessionConfiguration::BANDPASS:
        return QStringLiteral("Band Pass");
    case ProtocolSessionConfiguration::HIGHPASS:
        return QStringLiteral("High Pass");
    default:
        return QString();
    }
}

// Seconds values get " sec." with a space and the tRNS frequencies get "Hz." with none, so 500
// becomes "500Hz.".
void fillStimulationTiming(QWebElement &document, const ProtocolSessionConfiguration &c)
{
    setText(document, QStringLiteral("#Stimulation_PreEEG"), QString::number(c.preEEG));
    setText(document, QStringLiteral("#Stimulation_PostEEG"), QString::number(c.postEEG));
    setText(document, QStringLiteral("#Stimulation_Rampup"), QString::number(c.rampUpDuration) + QStringLiteral(" sec."));
    setText(document, QStringLiteral("#Stimulation_Rampdown"),
            QString::number(c.rampDownDuration) + QStringLiteral(" sec."));
    setText(document, QStringLiteral("#fc1tNRSFilter"), QString::number(c.fc1tRNS) + QStringLiteral("Hz."));
    setText(document, QStringLiteral("#fc2tNRSFilter"), QString::number(c.fc2tRNS) + QStringLiteral("Hz."));
    const QString filter = trnsFilterText(c.trnsFiltering);
    if (!filter.isEmpty())
        setText(document, QStringLiteral("#slidertNRSFilter"), filter);
    setText(document, QStringLiteral("#Stimulation_Duration"), durationText(c.stimulationDuration));
}

// A Basic protocol reads only electrodeTypeBasic and an Advanced one only electrodeTypeAdv; an
// unlisted type in either gives "Not Used", while any other protocol type gives an empty string.
QString roleText(int protocolType, const ProtocolElectrode &e)
{
    if (protocolType == ProtocolSessionConfiguration::Basic) {
        switch (e.electrodeTypeBasic) {
        case ProtocolElectrode::BasicEEG:
            return QStringLiteral("EEG Recording");
        case ProtocolElectrode::BasicAnodal:
            return QStringLiteral("Stim. Anodal");
        case ProtocolElectrode::BasicCathodal:
            return QStringLiteral("Stim. Cathodal");
        case ProtocolElectrode::BasicReturn:
            return QStringLiteral("Return");
        default:
            return QStringLiteral("Not Used");
        }
    }
    if (protocolType == ProtocolSessionConfiguration::Advanced) {
        switch (e.electrodeTypeAdv) {
        case ProtocolElectrode::AdvancedEEG:
            return QStringLiteral("EEG Recording");
        case ProtocolElectrode::AdvancedStimulation:
            return QStringLiteral("Stimulation");
        case ProtocolElectrode::AdvancedReturn:
            return QStringLiteral("Return");
        default:
            return QStringLiteral("Not Used");
        }
    }
    return QString();
}

QString electrodeMapClass(int protocolType, const ProtocolElectrode &e)
{
    // Anodal and cathodal both collapse to role 1; an unlisted electrode type or protocol type
    // leaves -1 and yields an empty class name.
    int role = -1; // 0 EEG, 1 stimulation, 2 return
    if (protocolType == ProtocolSessionConfiguration::Basic) {
        if (e.electrodeTypeBasic == ProtocolElectrode::BasicEEG)
            role = 0;
        else if (e.electrodeTypeBasic == ProtocolElectrode::BasicAnodal
                 || e.electrodeTypeBasic == ProtocolElectrode::BasicCathodal)
            role = 1;
        else if (e.electrodeTypeBasic == ProtocolElectrode::BasicReturn)
            role = 2;
    } else if (protocolType == ProtocolSessionConfiguration::Advanced) {
        if (e.electrodeTypeAdv == ProtocolElectrode::AdvancedEEG)
            role = 0;
        else if (e.electrodeTypeAdv == ProtocolElectrode::AdvancedStimulation)
            role = 1;
        else if (e.electrodeTypeAdv == ProtocolElectrode::AdvancedReturn)
            role = 2;
    }
    switch (role) {
    case 0:
        return QStringLiteral("eegElectrode");
    case 1:
        return QStringLiteral("stimElectrode");
    case 2:
        return QStringLiteral("returnElectrode");
    default:
        return QString();
    }
}

QString electrodeMapMarker(const ProtocolElectrode &e, const ProtocolSessionConfiguration &c)
{
    // Combines the electrode's position with the class name from electrodeMapClass through
    // offlinereporthtml::electrodeMarker.
    return offlinereporthtml::electrodeMarker(e.position, electrodeMapClass(c.protocolType, e));
}

void appendElectrodeMapMarker(const ProtocolElectrode &e, QWebElement &map, const ProtocolSessionConfiguration &c)
{
    // fillElectrodeSetup passes the same map element on every iteration, so a page without
    // "#Electrode_Setup" gets no markers at all.
    if (!map.isNull())
        map.appendInside(electrodeMapMarker(e, c));
}

void advancedStimulationRow(const ProtocolElectrode &e, QString &row)
{
    // %1 is the escaped position, used both as the cell text and as the suffix of every cell id,
    // so ids such as "stimAtdcsC3" are unique per electrode; %2 to %7 follow the order of the list
    // passed below.
    static const QString pattern = QStringLiteral(
        "\t\t\t\t<tr>\n"
        "\t<td id=\"stimPos%1\">%1</td>"
        "\t<td id=\"stimType%1\">%2</td>"
        "\t<td id=\"stimAtdcs%1\">%3</td>"
        "\t<td id=\"stimAtacs%1\">%4</td>"
        "\t<td id=\"stimFtacs%1\">%5</td>"
        "\t<td id=\"stimPtacs%1\">%6</td>"
        "\t<td id=\"stimAtrns%1\">%7</td>");
    // fillPlaceMarkers takes the texts in marker order: position, role, Atdcs, Atacs, Ftacs,
    // Ptacs, Atrns; only Ftacs goes through number().
    row = offlinereporthtml::fillPlaceMarkers(
        pattern, {esc(e.position), roleText(ProtocolSessionConfiguration::Advanced, e), QString::number(e.Atdcs),
                  QString::number(e.Atacs), number(e.Ftacs), QString::number(e.Ptacs), QString::number(e.Atrns)});
}

QString advancedStimulationTable(int count, const ProtocolSessionConfiguration &c)
{
    // The header row is written once; each clamped electrode index then adds one row from
    // electrodeAt(i).
    QString table = QStringLiteral(
        "<table class=\"resultsTable\" id=\"Stimulation_Table_Adv\">"
        "<tr><th>Position</th><th>Type</th><th>Atdcs</th><th>Atacs</th><th>Ftacs</th><th>Ptacs</th><th>Atrns</th></tr>");
    for (int i = 0; i < electrodeCount(count); ++i) {
        QString row;
        advancedStimulationRow(c.electrodeAt(i), row);
        table += row;
    }
    return table + QStringLiteral("</table>");
}

void appendAdvancedStimulationTable(QWebElement &info, int count, const ProtocolSessionConfiguration &c)
{
    if (!info.isNull())
        info.appendInside(advancedStimulationTable(count, c));
}

QString basicStimulationCells(const ProtocolElectrode &e, int basicType)
{
    // Cells that do not apply to the electrode's role hold a single space.
    const QString blank = QStringLiteral(" ");
    QString type = QStringLiteral("Not Used");
    QString amplitude = blank, ret = blank, offset = blank, frequency = blank;
    // Anodal and cathodal electrodes fill amplitude, offset and frequency; a return electrode
    // fills only the return value; EEG and unlisted types fill none of them.
    switch (e.electrodeTypeBasic) {
    case ProtocolElectrode::BasicEEG:
        type = QStringLiteral("EEG Recording");
        break;
    case ProtocolElectrode::BasicAnodal:
    case ProtocolElectrode::BasicCathodal:
        type = e.electrodeTypeBasic == ProtocolElectrode::BasicAnodal ? QStringLiteral("Stim. Anodal")
                                                                      : QStringLiteral("Stim. Cathodal");
        amplitude = QString::number(e.ampValue);
        offset = QString::number(e.offsetValue);
        frequency = number(e.freqValue);
        break;
    case ProtocolElectrode::BasicReturn:
        type = QStringLiteral("Return");
        ret = QString::number(e.retValue);
        break;
    default:
        break;
    }
    // One pass over a pattern holding exactly the markers of this table's cells.
    QString pattern = QStringLiteral("\t<td id=\"stimType%1\">%2</td>\t<td id=\"stimAmp%1\">%3</td>");
    QStringList texts{esc(e.position), type, amplitude};
    // The extra cells follow the column order of basicStimulationHeader for the same basic type:
    // frequency then offset for tACS, offset alone for tRNS, nothing for tDCS.
    if (basicType == ProtocolSessionConfiguration::tACS) {
        pattern += QStringLiteral("\t<td id=\"stimFreq%1\">%4</td>\t<td id=\"stimOffs%1\">%5</td>");
        texts << frequency << offset;
    } else if (basicType == ProtocolSessionConfiguration::tRNS) {
        pattern += QStringLiteral("\t<td id=\"stimOffs%1\">%4</td>");
        texts << offset;
    }
    // The return marker takes the next free number, so every marker matches its list position:
    // tDCS has three texts and gets %4, tRNS four and gets %5, tACS five and gets %6.
    pattern += QStringLiteral("\t<td id=\"stimRet%1\">%") + QString::number(texts.size() + 1) + QStringLiteral("</td>");
    texts << ret;
    return offlinereporthtml::fillPlaceMarkers(pattern, texts);
}

void basicStimulationRow(const ProtocolElectrode &e, int basicType, QString &row)
{
    // The position cell comes first here, ahead of the type and value cells from
    // basicStimulationCells, and its escaped position also forms its id.
    const QString position = esc(e.position);
    row = QStringLiteral("\t\t\t\t<tr>\n\t\t\t\t\t<td id=\"stimPos") + position + QStringLiteral("\">") + position
          + QStringLiteral("</td>") + basicStimulationCells(e, basicType) + QStringLiteral("\n\t\t\t\t</tr>\n");
}

QString basicStimulationHeader(int basicType)
{
    switch (basicType) {
    case ProtocolSessionConfiguration::tDCS:
        return QStringLiteral("<th>Amp (uA)</th><th>Return %</th>");
    case ProtocolSessionConfiguration::tACS:
        return QStringLiteral("<th>Amp (uA)</th><th>Freq (Hz)</th><th>Offset (uA)</th><th>Return %</th>");
    case ProtocolSessionConfiguration::tRNS:
        return QStringLiteral("<th>Amp (uA)</th><th>Offset (uA)</th><th>Return %</th>");
    default:
        return QString();
    }
}

// Values 0 to 2 index the names array, so 1 gives "<caption>Basic TACS Stimulation</caption>"; any
// other value gives an empty string.
QString basicStimulationCaption(int basicType)
{
    static const char *const names[] = {"TDCS", "TACS", "TRNS"};
    if (basicType < 0 || basicType > 2)
        return QString();
    return QStringLiteral("<caption>Basic %1 Stimulation</caption>\n").arg(QLatin1String(names[basicType]));
}

QString basicStimulationTable(int count, const ProtocolSessionConfiguration &c)
{
    // Header and rows both use protocolBasicType, so the value columns of the heading agree with
    // the cells each row writes.
    QString table = QStringLiteral("<table class=\"resultsTable\" id=\"Stimulation_Basic_Table\">")
                    + QStringLiteral("<tr><th>Position</th><th>Type</th>") + basicStimulationHeader(c.protocolBasicType)
                    + QStringLiteral("</tr>\n");
    for (int i = 0; i < electrodeCount(count); ++i) {
        QString row;
        basicStimulationRow(c.electrodeAt(i), c.protocolBasicType, row);
        table += row;
    }
    return table + QStringLiteral("</table>");
}

void appendBasicStimulationTable(QWebElement &info, int count, const ProtocolSessionConfiguration &c)
{
    if (!info.isNull())
        info.appendInside(basicStimulationTable(count, c));
}

void fillElectrodeSetup(QWebElement &document, int count, const ProtocolSessionConfiguration &c)
{
    // Markers are appended for every clamped electrode, "Not Used" ones included, whose class name
    // is then empty.
    QWebElement map = document.findFirst(QStringLiteral("#Electrode_Setup"));
    for (int i = 0; i < electrodeCount(count); ++i)
        appendElectrodeMapMarker(c.electrodeAt(i), map, c);
    QWebElement info = document.findFirst(QStringLiteral("#Stimulation_Info"));
    // A protocol type that is neither Basic nor Advanced still gets its map markers but no
    // stimulation table.
    if (c.protocolType == ProtocolSessionConfiguration::Basic)
        appendBasicStimulationTable(info, count, c);
    else if (c.protocolType == ProtocolSessionConfiguration::Advanced)
        appendAdvancedStimulationTable(info, count, c);
}

void fillStimulationInfo(QWebElement &document, int count, const ProtocolSessionConfiguration &c)
{
    // The timing cells and the electrode setup write separate elements, so the order of these two
    // calls does not change the page.
    fillStimulationTiming(document, c);
    fillElectrodeSetup(document, count, c);
}

void setElectricFieldView(QWebElement &document, const QString &imageSource, const QString &selector,
                          const QString &caption)
{
    // Without the view element nothing is set; without a figcaption inside it, only the src is
    // changed.
    QWebElement view = document.findFirst(selector);
    if (view.isNull())
        return;
    view.setAttribute(QStringLiteral("src"), imageSource);
    QWebElement figureCaption = view.findFirst(QStringLiteral("figcaption"));
    if (!figureCaption.isNull())
        figureCaption.setInnerXml(esc(caption));
}

void removeElectricFieldSections(QWebElement &document)
{
    // Each section is looked up and removed on its own, so a page holding only one of them loses
    // that one.
    for (const QString &selector : {QStringLiteral("#Electric_Field"), QStringLiteral("#Electric_Field_Cont")}) {
        QWebElement section = document.findFirst(selector);
        if (!section.isNull())
            section.removeFromDocument();
    }
}

void setElectricFieldPageMargin(QWebElement &document)
{
    QWebElement section = document.findFirst(QStringLiteral("#Electric_Field"));
    // setAttribute replaces the whole inline style the element had with this margin.
    if (!section.isNull())
        section.setAttribute(QStringLiteral("style"), QStringLiteral("margin-top:250px;"));
}

} // namespace stimreporthtml

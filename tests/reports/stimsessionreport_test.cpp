// The stimulation report: scripted protocols checked in the document tree of the written
// page, snapshot files and their image sources, the printable copy and the PDF.
#include "asyncviewprinter.h"
#include "stimreporthtml.h"
#include "stimsessionreport.h"

#include "recording/channellayoutstore.h"
#include "testutil.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include "signalspy.h"
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so checks on its text fail instead of stopping the
    // test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A written page loaded into a web page for queries on its document tree.
struct LoadedPage
{
    explicit LoadedPage(const QString &path)
    {
        // The page is set from the file's bytes as HTML; root is the document element that every
        // query starts from.
        page.mainFrame()->setContent(readAll(path), QStringLiteral("text/html"));
        root = page.mainFrame()->documentElement();
    }
    // Each helper looks at the first match only; a missing selector gives a null element, so text
    // and inner return empty strings and has returns false.
    QString text(const QString &selector) const { return root.findFirst(selector).toPlainText(); }
    QString inner(const QString &selector) const { return root.findFirst(selector).toInnerXml(); }
    bool has(const QString &selector) const { return !root.findFirst(selector).isNull(); }
    QWebPage page;
    QWebElement root;
};

ProtocolTemplate basicTdcs()
{
    // Device type 1 is set before the positions; in the checked pages electrode 0 shows as C3,
    // electrode 1 as C4 and electrode 4 as Cz.
    ChannelLayoutStore::setDeviceType(1);
    ProtocolTemplate t;
    t.name = QStringLiteral("Motor cortex");
    t.protocolType = ProtocolSessionConfiguration::Basic;
    t.protocolBasicType = ProtocolSessionConfiguration::tDCS;
    t.stimulationDuration = 1200;
    t.rampUpDuration = 30;
    t.rampDownDuration = 30;
    t.preEEG = 30;
    t.postEEG = 60;
    t.setChannelPositions({10017, 10021, 10000, 10002, 10019, 10028, 10030, 10009});
    // Electrode 0 is the 1000 uA anode, electrode 1 the return at 100%, and the other six are EEG
    // only.
    t.electrodes[0].electrodeTypeBasic = ProtocolElectrode::BasicAnodal;
    t.electrodes[0].ampValue = 1000;
    t.electrodes[1].electrodeTypeBasic = ProtocolElectrode::BasicReturn;
    t.electrodes[1].retValue = 100;
    for (int i = 2; i < 8; ++i)
        t.electrodes[i].electrodeTypeBasic = ProtocolElectrode::BasicEEG;
    return t;
}

QPixmap fieldPicture(int view)
{
    QPixmap p(460, 345);
    p.fill(Qt::white);
    QPainter painter(&p);
    // Each view gets its own hue (view times 50) and ellipse width, so the six pictures differ and
    // can be told apart.
    painter.setBrush(QColor::fromHsv(view * 50, 220, 240));
    painter.drawEllipse(QPointF(230, 172), 120 + view * 10, 100);
    return p;
}

// Generates a report of a template in a fresh folder; the written page's path.
QString generate(const QTemporaryDir &dir, const QString &name, const ProtocolTemplate &t,
                 const QVector<int> &views = {}, const QString &label = QStringLiteral("L1"),
                 StimSessionReport *into = nullptr)
{
    // own holds a report only when the caller passes none; with into, the caller keeps ownership
    // and can look at the report afterwards.
    std::unique_ptr<StimSessionReport> own;
    StimSessionReport *report = into;
    if (!report) {
        own.reset(new StimSessionReport);
        report = own.get();
    }
    // Each call writes into its own subfolder of dir, so cases cannot overwrite one another's
    // files.
    const QString folder = dir.filePath(name);
    report->setReportDirectory(folder);
    report->setProtocolTemplate(t);
    report->setSnapshotLabel(label);
    report->generateDirectoryStructure();
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros need a void function and this
    // one returns the page path; a failure is recorded and the run continues.
    EXPECT_TRUE(report->generateEFieldSnapshotsDirectory());
    for (int v : views)
        EXPECT_TRUE(report->saveSnapshot(v, fieldPicture(v)));
    // The false asks for no PDF, so only the page and its printable copy are written.
    EXPECT_TRUE(report->generateReport(true, false));
    return folder + QStringLiteral("/report.html");
}

} // namespace

TEST(StimReportHtml, TextsAndCells)
{
    struct DurationCase { int seconds; const char *text; };
    // 3725 s is 1 h 2 min 5 s; a full day (86400 s) gives 00:00:00, so hours wrap at 24.
    for (const DurationCase &c : {DurationCase{3725, "01:02:05"}, DurationCase{86400, "00:00:00"},
                                  DurationCase{0, "00:00:00"}})
        EXPECT_EQ(stimreporthtml::durationText(c.seconds), QString::fromLatin1(c.text));
    EXPECT_EQ(stimreporthtml::trnsFilterText(2), "Band Pass");
    // A filter code with no text gives an empty string instead of a placeholder.
    EXPECT_EQ(stimreporthtml::trnsFilterText(7), "");

    ProtocolSessionConfiguration c;
    c.protocolType = 0;
    c.protocolBasicType = 0;
    // protocolType 0 with basic type 0 is tDCS and with 2 is tRNS; an unknown basic type (5) or
    // kind (4) gives an empty text, while kind 1 is Advanced whatever the basic type.
    EXPECT_EQ(stimreporthtml::stimulationConfigurationText(c), "Basic tDCS");
    c.protocolBasicType = 2;
    EXPECT_EQ(stimreporthtml::stimulationConfigurationText(c), "Basic tRNS");
    c.protocolBasicType = 5;
    EXPECT_EQ(stimreporthtml::stimulationConfigurationText(c), "");
    c.protocolType = 1;
    EXPECT_EQ(stimreporthtml::stimulationConfigurationText(c), "Advanced");
    c.protocolType = 4;
    EXPECT_EQ(stimreporthtml::stimulationConfigurationText(c), "");

    // tACS cells: type, amplitude, frequency, offset, return; a position holding a
    // marker is filled once.
    ProtocolElectrode e;
    e.position = QStringLiteral("%3<");
    e.electrodeTypeBasic = ProtocolElectrode::BasicAnodal;
    e.ampValue = 1500;
    e.offsetValue = 200;
    e.freqValue = 10.5;
    // Mode 1 (tACS) gives all five cells, with the empty return cell holding one space.
    EXPECT_EQ(stimreporthtml::basicStimulationCells(e, 1),
              "\t<td id=\"stimType%3&lt;\">Stim. Anodal</td>\t<td id=\"stimAmp%3&lt;\">1500</td>"
              "\t<td id=\"stimFreq%3&lt;\">10.5</td>\t<td id=\"stimOffs%3&lt;\">200</td>"
              "\t<td id=\"stimRet%3&lt;\"> </td>");
    // Mode 2 (tRNS) drops only the frequency cell.
    EXPECT_EQ(stimreporthtml::basicStimulationCells(e, 2),
              "\t<td id=\"stimType%3&lt;\">Stim. Anodal</td>\t<td id=\"stimAmp%3&lt;\">1500</td>"
              "\t<td id=\"stimOffs%3&lt;\">200</td>\t<td id=\"stimRet%3&lt;\"> </td>");
    // Any other mode, here 9, leaves only the type, amplitude and return cells.
    EXPECT_EQ(stimreporthtml::basicStimulationCells(e, 9),
              "\t<td id=\"stimType%3&lt;\">Stim. Anodal</td>\t<td id=\"stimAmp%3&lt;\">1500</td>"
              "\t<td id=\"stimRet%3&lt;\"> </td>");
    // Mode 1 adds amplitude, frequency, offset and return columns; mode 3 gives no columns and,
    // like its caption, an empty string.
    EXPECT_EQ(stimreporthtml::basicStimulationHeader(1),
              "<th>Amp (uA)</th><th>Freq (Hz)</th><th>Offset (uA)</th><th>Return %</th>");
    EXPECT_EQ(stimreporthtml::basicStimulationHeader(3), "");
    EXPECT_EQ(stimreporthtml::basicStimulationCaption(2), "<caption>Basic TRNS Stimulation</caption>\n");
    EXPECT_EQ(stimreporthtml::basicStimulationCaption(3), "");
}

TEST(StimSessionReport, ScriptedProtocolsInThePage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each case edits a fresh copy of the basic tDCS template, then checks the page written in a
    // folder named after the case.
    struct Case
    {
        const char *name;
        std::function<void(ProtocolTemplate &)> edit;
        std::function<void(const LoadedPage &)> check;
    };
    const Case cases[] = {
        {"tdcs", [](ProtocolTemplate &) {},
         [](const LoadedPage &p) {
             EXPECT_EQ(p.text("#Profile_StimTemplateConfig"), "Basic tDCS");
             EXPECT_EQ(p.text("#Profile_StimTemplateName"), "Motor cortex");
             const QWebElement table = p.root.findFirst("#Stimulation_Basic_Table");
             ASSERT_FALSE(table.isNull());
             QStringList header;
             for (const QWebElement &th : table.findAll("th"))
                 header << th.toPlainText();
             // A tDCS table has no frequency or offset columns.
             EXPECT_EQ(header, (QStringList{"Position", "Type", "Amp (uA)", "Return %"}));
             EXPECT_EQ(p.text("#stimTypeC3"), "Stim. Anodal");
             EXPECT_EQ(p.text("#stimAmpC3"), "1000");
             // An empty cell holds a single space: the anode has no return value, and the return
             // electrode has no amplitude.
             EXPECT_EQ(p.inner("#stimRetC3"), " ");
             EXPECT_EQ(p.text("#stimTypeC4"), "Return");
             EXPECT_EQ(p.inner("#stimAmpC4"), " ");
             EXPECT_EQ(p.text("#stimRetC4"), "100");
             // Nine rows: one header row and one for each of the eight electrodes.
             EXPECT_EQ(table.findAll("tr").count(), 9);
             EXPECT_EQ(p.root.findFirst("#MapC3").attribute("class"), "electrodeSize mapElectrode stimElectrode");
             EXPECT_EQ(p.root.findFirst("#MapC4").attribute("class"), "electrodeSize mapElectrode returnElectrode");
             EXPECT_EQ(p.root.findFirst("#MapFp1").attribute("class"), "electrodeSize mapElectrode eegElectrode");
             // 1200 s is shown as 00:20:00, and the ramp-up as its seconds followed by " sec.".
             EXPECT_EQ(p.text("#Stimulation_Duration"), "00:20:00");
             EXPECT_EQ(p.text("#Stimulation_PreEEG"), "30");
             EXPECT_EQ(p.text("#Stimulation_Rampup"), "30 sec.");
             // basicTdcs does not set the upper filter frequency, so the 500 shown is the
             // template's own value.
             EXPECT_EQ(p.text("#fc2tNRSFilter"), "500Hz.");
             EXPECT_EQ(p.text("#slidertNRSFilter"), "None");
             EXPECT_TRUE(p.root.toInnerXml().contains("<th>tRNS Filter</th>"));
         }},
        {"tacs",
         [](ProtocolTemplate &t) {
             // Basic type 1 adds the frequency and offset cells between amplitude and return, in
             // the order checked below.
             t.protocolBasicType = 1;
             t.electrodes[0].freqValue = 10.0;
             t.electrodes[0].offsetValue = 50;
         },
         [](const LoadedPage &p) {
             QStringList ids;
             for (const QWebElement &td : p.root.findFirst("#stimPosC3").parent().findAll("td"))
                 ids << td.attribute("id");
             EXPECT_EQ(ids, (QStringList{"stimPosC3", "stimTypeC3", "stimAmpC3", "stimFreqC3", "stimOffsC3", "stimRetC3"}));
             // A frequency of 10.0 is shown as "10".
             EXPECT_EQ(p.text("#stimFreqC3"), "10");
             EXPECT_EQ(p.text("#stimOffsC3"), "50");
         }},
        {"trns",
         [](ProtocolTemplate &t) {
             t.protocolBasicType = 2;
             t.trnsFiltering = 7; // unknown: the cell keeps the template's text
         },
         [](const LoadedPage &p) {
             EXPECT_EQ(p.text("#Profile_StimTemplateConfig"), "Basic tRNS");
             // tRNS keeps the offset cell and drops the frequency cell.
             EXPECT_TRUE(p.has("#stimOffsC3"));
             EXPECT_FALSE(p.has("#stimFreqC3"));
             EXPECT_EQ(p.text("#slidertNRSFilter"), "-");
         }},
        {"basic-unknown", [](ProtocolTemplate &t) { t.protocolBasicType = 3; },
         [](const LoadedPage &p) {
             EXPECT_EQ(p.text("#Profile_StimTemplateConfig"), "");
             // With basic type 3 the header has two columns, while each row still has four cells.
             EXPECT_EQ(p.root.findFirst("#Stimulation_Basic_Table").findAll("th").count(), 2);
             EXPECT_EQ(p.root.findFirst("#stimPosC3").parent().findAll("td").count(), 4);
         }},
        {"kind-unknown", [](ProtocolTemplate &t) { t.protocolType = 2; },
         [](const LoadedPage &p) {
             EXPECT_EQ(p.text("#Profile_StimTemplateConfig"), "");
             // Kind 2 writes neither table, and the map electrodes get no role class, leaving the
             // trailing space in the class.
             EXPECT_FALSE(p.has("#Stimulation_Basic_Table"));
             EXPECT_FALSE(p.has("#Stimulation_Table_Adv"));
             EXPECT_EQ(p.root.findFirst("#MapC3").attribute("class"), "electrodeSize mapElectrode ");
         }},
        {"advanced",
         [](ProtocolTemplate &t) {
             t.protocolType = 1;
             // Electrode 4 is Cz in this montage, so the advanced cells are looked up by ids that
             // end in Cz.
             t.electrodes[4].electrodeTypeAdv = ProtocolElectrode::AdvancedStimulation;
             t.electrodes[4].Atdcs = 500;
             t.electrodes[4].Atacs = 250;
             t.electrodes[4].Ftacs = 10.0;
             t.electrodes[4].Ptacs = 90;
             t.electrodes[4].Atrns = 100;
         },
         [](const LoadedPage &p) {
             EXPECT_EQ(p.text("#Profile_StimTemplateConfig"), "Advanced");
             for (const char *id : {"#stimPosCz", "#stimTypeCz", "#stimAtdcsCz", "#stimAtacsCz", "#stimFtacsCz",
                                    "#stimPtacsCz", "#stimAtrnsCz"})
                 EXPECT_TRUE(p.has(QLatin1String(id))) << id;
             EXPECT_EQ(p.text("#stimTypeCz"), "Stimulation");
             EXPECT_EQ(p.text("#stimFtacsCz"), "10");
             EXPECT_EQ(p.text("#stimAtrnsCz"), "100");
             EXPECT_EQ(p.root.findFirst("#MapCz").attribute("class"), "electrodeSize mapElectrode stimElectrode");
         }},
        {"timing",
         [](ProtocolTemplate &t) {
             t.stimulationDuration = 3725;
             t.trnsFiltering = 2;
             t.fc1tRNS = 100;
             // A name holding markup must show as the same text and create no b element.
             t.name = QStringLiteral("<b>x</b>");
         },
         [](const LoadedPage &p) {
             EXPECT_EQ(p.text("#Stimulation_Duration"), "01:02:05");
             EXPECT_EQ(p.text("#slidertNRSFilter"), "Band Pass");
             EXPECT_EQ(p.text("#fc1tNRSFilter"), "100Hz.");
             EXPECT_EQ(p.text("#Profile_StimTemplateName"), "<b>x</b>");
             EXPECT_TRUE(p.root.findFirst("#Profile_StimTemplateName").findAll("b").count() == 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolTemplate t = basicTdcs();
        c.edit(t);
        const QString page = generate(dir, QLatin1String(c.name), t);
        // The written page starts directly with its html element.
        ASSERT_TRUE(readAll(page).startsWith("<html"));
        LoadedPage loaded(page);
        c.check(loaded);
    }
}

TEST(StimSessionReport, ThirtyTwoCodesGiveNoMarkersAndAHeaderOnlyTable)
{
    QTemporaryDir dir;
    // The report is built under device type 5 and keeps the template it got then, with no
    // positions; type 1 is set back at once so later code sees type 1.
    ChannelLayoutStore::setDeviceType(5);
    StimSessionReport report;
    ChannelLayoutStore::setDeviceType(1);
    EXPECT_EQ(report.protocolTemplate().channelPositionCount(), 0);
    ProtocolTemplate t = report.protocolTemplate();
    t.protocolType = 0;
    const QString page = generate(dir, "r32", t, {}, "L", &report);
    LoadedPage p(page);
    // With no positions, the electrode map has no electrode divs and the basic table only its
    // header row.
    EXPECT_TRUE(p.root.findFirst("#Electrode_Setup").findAll("div").count() == 0);
    EXPECT_EQ(p.root.findFirst("#Stimulation_Basic_Table").findAll("tr").count(), 1);
}

TEST(StimSessionReport, OperatorAndSubjectAreCutAtNulAndShownAsText)
{
    QTemporaryDir dir;
    StimSessionReport report;
    // The operator text is cut at the NUL, dropping "hidden"; the markup and the & are then shown
    // as plain text.
    report.setOperatorAndSubject(QStringLiteral("Dr <i>A</i>") + QChar(0) + QStringLiteral("hidden"),
                                 QStringLiteral("S&1"));
    LoadedPage p(generate(dir, "ops", basicTdcs(), {}, "L", &report));
    EXPECT_EQ(p.text("#Profile_Operator"), "Dr <i>A</i>");
    EXPECT_EQ(p.text("#Profile_Subject"), "S&1");
    EXPECT_EQ(p.root.findFirst("#Profile_Operator").findAll("i").count(), 0);
}

TEST(StimSessionReport, FieldViewsAndTheirFiles)
{
    QTemporaryDir dir;
    {
        // Only the front view: both sections stay, five images have no source.
        const QString page = generate(dir, "front", basicTdcs(), {StimSessionReport::Front});
        // The snapshot is named after the view and the label, here front_L1.png, in the snapshots
        // folder.
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("front/snapshots/front_L1.png")));
        LoadedPage p(page);
        EXPECT_EQ(p.root.findFirst("#StimViewFront").attribute("src"), "snapshots/front_L1.png");
        for (const char *id : {"#StimViewBack", "#StimViewLeft", "#StimViewRight", "#StimViewTop", "#StimViewBottom"})
            EXPECT_FALSE(p.root.findFirst(QLatin1String(id)).hasAttribute("src")) << id;
        EXPECT_TRUE(p.has("#Electric_Field"));
        EXPECT_TRUE(p.has("#Electric_Field_Cont"));
        LoadedPage temp(dir.filePath("front/report.temp.html"));
        // The printable copy moves the field section down with a 250px top margin.
        EXPECT_EQ(temp.root.findFirst("#Electric_Field").attribute("style"), "margin-top:250px;");
    }
    {
        // No view: both sections gone from the page and from its printable copy.
        generate(dir, "none", basicTdcs());
        for (const char *file : {"none/report.html", "none/report.temp.html"}) {
            LoadedPage p(dir.filePath(QLatin1String(file)));
            EXPECT_FALSE(p.has("#Electric_Field")) << file;
            EXPECT_FALSE(p.has("#Electric_Field_Cont")) << file;
        }
    }
    {
        // All six views, a label with "&": the same file on disk and in every source.
        const QString page = generate(dir, "all", basicTdcs(), {0, 1, 2, 3, 4, 5}, QStringLiteral("a&b"));
        LoadedPage p(page);
        for (int v = 0; v < 6; ++v) {
            const QString src = p.root.findFirst(StimSessionReport::viewId(v)).attribute("src");
            EXPECT_TRUE(src.startsWith("snapshots/")) << qPrintable(src);
            EXPECT_TRUE(QFileInfo::exists(dir.filePath("all/" + src))) << qPrintable(src);
        }
        // The file on disk holds the label as "a&amp;b", and each src, once the page is parsed,
        // names that same file.
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("all/snapshots/front_a&amp;b.png")));
    }
    {
        // A label with separators stays inside the snapshot folder.
        StimSessionReport report;
        // plainLabel turns "/../../x" into "x", so the file lands in the snapshot folder and
        // nothing is written above it.
        const QString page = generate(dir, "sep", basicTdcs(), {StimSessionReport::Top}, "/../../x", &report);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("sep/snapshots/top_x.png")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.png")));
        EXPECT_EQ(LoadedPage(page).root.findFirst("#StimViewTop").attribute("src"), "snapshots/top_x.png");
        // Slashes, backslashes and leading dots are dropped, so "..\a/.b" becomes "a.b".
        EXPECT_EQ(StimSessionReport::plainLabel("..\\a/.b"), "a.b");
        EXPECT_EQ(StimSessionReport::plainLabel(""), "");
        // View 9 is outside 0 to 5 and is refused.
        EXPECT_FALSE(report.saveSnapshot(9, fieldPicture(0)));
    }
    {
        // The snapshot folder missing: the view is not listed and gets no source.
        StimSessionReport report;
        report.setReportDirectory(dir.filePath("nosnap"));
        report.generateDirectoryStructure();
        // generateEFieldSnapshotsDirectory was never called, so saving fails and no view is
        // recorded.
        EXPECT_FALSE(report.saveSnapshot(StimSessionReport::Front, fieldPicture(2)));
        EXPECT_TRUE(report.savedViews().isEmpty());
    }
}

TEST(StimSessionReport, PdfOfTheTemporaryPage)
{
    QTemporaryDir dir;
    StimSessionReport report;
    report.setDeviceInfo("Tessarin", "00:07:80:0A:1B:2C", "321", "1.4");
    // The folder name holds a space and "#", which the page and PDF paths must survive.
    const QString folder = dir.filePath("pdf #1");
    report.setReportDirectory(folder);
    report.setProtocolTemplate(basicTdcs());
    report.setSnapshotLabel("L1");
    report.generateDirectoryStructure();
    ASSERT_TRUE(report.generateEFieldSnapshotsDirectory());
    report.saveSnapshot(StimSessionReport::Front, fieldPicture(2));
    // The spy is made before generateReport, since printing finishes after the call returns.
    SignalSpy printed(report.printer(), &AsyncViewPrinter::printFinished);
    ASSERT_TRUE(report.generateReport(true, true));
    ASSERT_TRUE(printed.wait(testutil::WorkTimeoutMs));
    EXPECT_TRUE(printed.first().at(1).toBool());
    // After printing, the printable copy is removed and the page kept; the printer zoom is 1.25.
    EXPECT_FALSE(QFileInfo::exists(folder + "/report.temp.html"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/report.html"));
    EXPECT_EQ(report.printer()->zoom(), 1.25);
    QProcess info;
    info.start("pdfinfo", {folder + "/report.pdf"});
    // Without pdfinfo the PDF checks are skipped; 595 x 842 points is the A4 page size.
    if (!info.waitForFinished(testutil::WorkTimeoutMs) || info.exitCode() != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("595 x 842"));
    QProcess text;
    text.start("pdftotext", {folder + "/report.pdf", "-"});
    ASSERT_TRUE(text.waitForFinished(testutil::WorkTimeoutMs));
    const QString t = QString::fromUtf8(text.readAllStandardOutput());
    // The PDF text must hold the template name, its configuration, both positions, the amplitude
    // and both electrode types.
    for (const char *expected : {"Motor cortex", "Basic tDCS", "C3", "C4", "1000", "Stim. Anodal", "Return"})
        EXPECT_TRUE(t.contains(QLatin1String(expected))) << expected;
}

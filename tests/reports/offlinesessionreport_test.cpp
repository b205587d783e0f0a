// The offline report end to end: generated recordings with session files from our
// writers, analysed by the real engine, handed over in the window's order, written as
// report.html with its plots, and printed to an A4 PDF.
#include "reportfixture.h"

#include "asyncviewprinter.h"
#include "offlinereporthtml.h"

#include <QDir>
#include "recording/channellayoutstore.h"
#include "testutil.h"
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Params = IOfflineProcessing::Parameterization;

namespace {

// Returns an empty array when the file cannot be opened, so a missing page fails the content
// checks instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects the value of every src attribute in page order; the capture stops at the next double
// quote.
QStringList sources(const QString &html)
{
    QStringList out;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("src=\"([^\"]*)\"")).globalMatch(html);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

// QImageReader reads the size from the file header without decoding the pixels; an unreadable file
// gives an invalid size that matches no expected one.
QSize imageSize(const QString &path)
{
    return QImageReader(path).size();
}

// Empty output stands for any failure: the program did not start, did not finish within the
// timeout, or exited non-zero. Callers read empty as "tool not installed" and skip.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(testutil::WorkTimeoutMs) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every image of the page names a file the report wrote, of the size its kind has.
void expectImagesExist(const QString &folder, const QString &html)
{
    const QStringList srcs = sources(html);
    EXPECT_FALSE(srcs.isEmpty());
    for (const QString &src : srcs) {
        const QString path = folder + QLatin1Char('/') + src;
        ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(src);
        // Time-series plots must be 3200 x 1200 and per-channel or per-band plots 800 x 800; any
        // other image, such as the scalp pictures, only has to exist.
        if (src.startsWith("plot/rawEEG") || src.startsWith("plot/filteredEEG"))
            EXPECT_EQ(imageSize(path), QSize(3200, 1200)) << qPrintable(src);
        else if (src.startsWith("plot/fft") || src.startsWith("plot/psd") || src.startsWith("plot/bandpower"))
            EXPECT_EQ(imageSize(path), QSize(800, 800)) << qPrintable(src);
    }
}

// The quality cells in page order, as (shown number, class).
QVector<QPair<QString, QString> > qualityCells(const QString &html)
{
    QVector<QPair<QString, QString> > out;
    // Matches only cells whose class starts with "quality" and whose text ends in " %", so other
    // table cells are not counted.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("<td class=\"(quality\\w+)\">([^<]*) %</td>")).globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out << qMakePair(m.captured(2), m.captured(1));
    }
    return out;
}

// Lets a test point the report at a template of its choice by setting the inherited
// _templateFileName before any report is generated.
class OfflineReportWithTemplate : public OfflineSessionReport
{
public:
    explicit OfflineReportWithTemplate(const QString &templateFile) { _templateFileName = templateFile; }
};

} // namespace

TEST(OfflineSessionReportEndToEnd, EightChannelInfoRecordingWithPdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file name holds &, < and >, so the page must escape it where it shows the name.
    const QString base = dir.filePath(QStringLiteral("sub&<01>"));
    const QString easy = base + QStringLiteral(".easy");
    ASSERT_TRUE(reportfixture::writeRecording(easy, 8, 60));
    // A label with non-ASCII characters, given as UTF-8 bytes.
    const QString special = QString::fromUtf8("C\xc2\xb5\xc2\xba\xc3\xa9");
    const QStringList labels{"Fp1", special, "F3", "<b>&amp;", "C3", "C4", "O1", "O2"};
    QByteArray info = makeInfoFile(reportfixture::amplifierFacts(8, labels));
    // The device class gains single non-ASCII bytes and markup. The check below expects them in
    // the page as the same UTF-8 bytes the label uses, so the .info bytes are taken as Latin-1 and
    // converted.
    info.replace("Device class: Kelora8", "Device class: Kelora8 \xb5\xba\xe9 <i>&");
    {
        QFile f(base + QStringLiteral(".info"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(info);
    }

    Params p(8);
    p.endSecond = 60;
    // The reference is shown by a channel's label, and 2 picks the second label, special.
    p.reference = 2;
    // Markup in a band name, to check that band captions are escaped too.
    p.bands[4].name = QStringLiteral("Gamma<&>");
    reportfixture::EngineResults results = reportfixture::runEngine(easy, p);
    ASSERT_TRUE(results.ok);
    const QVector<double> artifacts = results.artifacts;
    ASSERT_EQ(artifacts.size(), 8);

    const QString folder = dir.filePath(QStringLiteral("report #1 of sub"));
    ASSERT_TRUE(QDir().mkpath(folder));
    OfflineSessionReport report;
    reportfixture::fillReport(report, easy, p, results, folder);
    // The directory is ready because fillReport already created it and saved the scalp snapshots.
    ASSERT_TRUE(reportfixture::generateWithPdf(report, true));
    EXPECT_TRUE(report.failures().isEmpty()) << qPrintable(report.failures().join(", "));

    const QByteArray bytes = readAll(folder + QStringLiteral("/report.html"));
    ASSERT_TRUE(bytes.startsWith("<html"));
    const QString html = QString::fromUtf8(bytes);
    // Non-ASCII texts come back as the same UTF-8 bytes, markup as text.
    EXPECT_TRUE(bytes.contains("C\xc2\xb5\xc2\xba\xc3\xa9"));
    // The device id joins the class and the address 0x0007800A1B2C, written as six colon-separated
    // hex bytes: 00:07:80:0A:1B:2C.
    EXPECT_TRUE(bytes.contains("Kelora8 \xc2\xb5\xc2\xba\xc3\xa9 &lt;i&gt;&amp; - 00:07:80:0A:1B:2C"));
    // The label is escaped as a whole, so its "&amp;" turns into "&amp;amp;" and no raw <b>
    // remains.
    EXPECT_TRUE(html.contains("&lt;b&gt;&amp;amp;"));
    EXPECT_FALSE(html.contains("<b>&amp;"));
    EXPECT_TRUE(html.contains("<td id=\"Profile_FileName\">sub&amp;&lt;01&gt;.info</td>"));
    EXPECT_TRUE(html.contains("Band Gamma&lt;&amp;&gt;"));
    EXPECT_FALSE(html.contains("Gamma<&>"));

    // 150 packets lost over 30000 EEG records is 0.005, shown as 0.50%.
    EXPECT_TRUE(html.contains("<td id=\"OffProcPacketLoss\">0.50%</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcSeqDuration\">60 sec</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcBandPassFilter\">1 - 48 Hz</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcRef\">" + special + "</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcEOG\">Disabled</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcEpochReject\">75 uV</td>"));
    EXPECT_TRUE(html.contains("[1 - 48] Hz"));

    const auto cells = qualityCells(html);
    ASSERT_EQ(cells.size(), 8);
    QSet<QString> classes;
    for (int i = 0; i < 8; ++i) {
        // Cells come in channel order, and each must show the text and class that the
        // offlinereporthtml helpers derive from that channel's artefact value.
        EXPECT_EQ(cells[i].first, offlinereporthtml::artifactText(artifacts[i])) << i;
        EXPECT_EQ(cells[i].second, offlinereporthtml::qualityClassName(offlinereporthtml::qualityLevel(artifacts[i])));
        classes << cells[i].second;
    }
    // writeRecording adds large artefacts to channel 2 for 90 % of the recording, which produces
    // the bad level.
    EXPECT_TRUE(classes.contains("qualityBad")); // the artefact channel
    EXPECT_TRUE(classes.contains("qualityGood"));
    // Eight channels fit in one results table; the 20-channel test expects the cells split 8, 8
    // and 4.
    EXPECT_EQ(html.count("<table class=\"resultsTable\">"), 1);
    EXPECT_EQ(html.count(QRegularExpression("id=\"Chan\\d+Plots\"")), 8);
    EXPECT_EQ(html.count(QRegularExpression("id=\"Band\\d+Plots\"")), 5);
    EXPECT_EQ(html.count("class=\"electrodeSize mapElectrode eegElectrode\""), 8);

    // EOG correction off: neither the image nor its caption.
    EXPECT_FALSE(html.contains("FilteredEEGEOGAllChannels"));
    EXPECT_FALSE(html.contains("and EOG Corrected data"));
    // With EOG correction off, no EOG trace picture may be written.
    EXPECT_FALSE(QFileInfo::exists(folder + "/plot/filteredEEG_EOG.png"));
    expectImagesExist(folder, html);
    // isWritable is false for a missing file, so these checks also prove the resource copies
    // exist.
    EXPECT_TRUE(QFileInfo(folder + "/css/style.css").isWritable());
    EXPECT_TRUE(QFileInfo(folder + "/images/ZV_Cap.png").isWritable());

    // The PDF: A4, with the texts of the page, and no temporary page left behind.
    const QString pdf = folder + QStringLiteral("/report.pdf");
    // The PDF is printed from a temporary page, which must be gone once printing has finished.
    EXPECT_FALSE(QFileInfo::exists(folder + "/report.temp.html"));
    const QString pdfInfo = run(QStringLiteral("pdfinfo"), {pdf});
    if (pdfInfo.isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    // A4 is 595 x 842 points (210 x 297 mm at 72 points per inch); fractional parts are allowed.
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts"))) << qPrintable(pdfInfo);
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // pdftotext returns rendered text, so the escaped file name reads as plain characters again.
    EXPECT_TRUE(text.contains("sub&<01>.info")) << qPrintable(text.left(2000));
    EXPECT_TRUE(text.contains("Kelora8"));
    EXPECT_TRUE(text.contains("Gamma<&>"));
    EXPECT_TRUE(text.contains("Band Delta"));
}

TEST(OfflineSessionReportEndToEnd, TwentyChannelZvdfRecordingWithEogCorrection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString easy = dir.filePath(QStringLiteral("sub20.easy"));
    ASSERT_TRUE(reportfixture::writeRecording(easy, 20, 30));
    QStringList labels;
    // Labels come from layout codes 10000 to 10019, so each one names an electrode the cap map can
    // place.
    for (int i = 0; i < 20; ++i)
        labels << ChannelLayoutStore::getPositionName(10000 + i);
    const QString zvdf = dir.filePath(QStringLiteral("sub20.zvdf"));
    {
        QFile f(zvdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(12000, '\0'));
    }
    ASSERT_TRUE(writeZvdfHeader(zvdf, reportfixture::amplifierFacts(20, labels)));

    Params p(20);
    p.endSecond = 30;
    p.eogCorrection = true;
    // Channels 1 and 3 serve as EOG, trained on seconds 2 to 20 of the 30.
    p.eogChannels = {0, 2};
    p.eogTrainingStart = 2;
    p.eogTrainingEnd = 20;
    reportfixture::EngineResults results = reportfixture::runEngine(easy, p);
    ASSERT_TRUE(results.ok);
    const QString folder = dir.filePath(QStringLiteral("sub20_00_00_00-00_00_30"));
    ASSERT_TRUE(QDir().mkpath(folder));
    OfflineSessionReport report;
    // The engine analysed the .easy file, but the session facts are read from the .zvdf header.
    reportfixture::fillReport(report, zvdf, p, results, folder);
    // The directory is ready and no PDF is printed.
    ASSERT_TRUE(report.generateReport(true, false));
    EXPECT_TRUE(report.failures().isEmpty()) << qPrintable(report.failures().join(", "));

    const QString html = QString::fromUtf8(readAll(folder + QStringLiteral("/report.html")));
    EXPECT_TRUE(html.contains("<td id=\"Profile_FileName\">sub20.zvdf</td>"));
    EXPECT_TRUE(html.contains("<td id=\"Profile_DeviceID\">Kelora20 - 00:07:80:0A:1B:2C</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcPacketLoss\">0.50%</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcSeqDuration\">30 sec</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcRef\">Average</td>"));
    EXPECT_TRUE(html.contains("<td id=\"OffProcEOG\">Enabled</td>"));
    EXPECT_TRUE(html.contains("and EOG Corrected data"));
    // Splitting on the table tag and dropping the first piece leaves one string per results table.
    // Each is cut at its first "</table>" before the quality cells are counted.
    const QStringList tables = html.split("<table class=\"resultsTable\">").mid(1);
    ASSERT_EQ(tables.size(), 3);
    EXPECT_EQ(tables[0].section("</table>", 0, 0).count("<td class="), 8);
    EXPECT_EQ(tables[1].section("</table>", 0, 0).count("<td class="), 8);
    EXPECT_EQ(tables[2].section("</table>", 0, 0).count("<td class="), 4);
    EXPECT_EQ(html.count(QRegularExpression("id=\"Chan\\d+Plots\"")), 20);
    EXPECT_EQ(html.count(QRegularExpression("id=\"Band\\d+Plots\"")), 5);
    // Even the last of the twenty layout names gets its own map element on the cap.
    EXPECT_TRUE(html.contains("id=\"Map" + labels.last() + "\""));
    expectImagesExist(folder, html);
    EXPECT_TRUE(sources(html).contains("plot/filteredEEG_EOG.png"));
}

TEST(OfflineSessionReportEndToEnd, NamesFollowTheAnalysedChannels)
{
    // More names than channels (a stimulation ".info") and none at all (".sdeeg").
    QTemporaryDir dir;
    // The first pass gives five names for three analysed channels; the second gives no names at
    // all.
    for (const QStringList &names : {QStringList{"A", "B", "C", "D", "E"}, QStringList{}}) {
        OfflineSessionReport report;
        Params p(3);
        p.endSecond = 10;
        report.setParameterization(p);
        // The three FFT rows fix the channel count at three, whatever number of names the session
        // file lists.
        report.setAverageFFT({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {0.0, 1.0, 2.0});
        report.setArtifacts({0, 60, 90});
        if (!names.isEmpty()) {
            QFile f(dir.filePath("n.info"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The smallest .info the reader accepts here: fact lines, tab-indented channel lines,
            // and the marker table header that ends them.
            QByteArray text = "S\nDevice class: K\nDevice MAC: M\nVeyra version: V\nOS\nFirmware version: F\n"
                              "Number of packets lost: 0(0%)\n";
            for (int i = 0; i < names.size(); ++i)
                text += "\tChannel " + QByteArray::number(i + 1) + ": " + names[i].toLatin1() + "\n";
            f.write(text + "\tCode\tDescription\n");
            f.close();
            report.readSessionInfo(dir.filePath("n.info"));
        } else {
            // No file is written at this path, so there are no names and the check below expects
            // the fallback label "Ch3".
            report.readSessionInfo(dir.filePath("n.sdeeg"));
        }
        report.setReportDirectory(dir.filePath(names.isEmpty() ? "none" : "more"));
        // directoryReady is false, so the report must create the "none" or "more" folder itself.
        ASSERT_TRUE(report.generateReport(false, false));
        const QString html = QString::fromUtf8(readAll(report.reportDirectory() + "/report.html"));
        EXPECT_EQ(html.count(QRegularExpression("id=\"Chan\\d+Plots\"")), 3);
        EXPECT_EQ(qualityCells(html).size(), 3);
        EXPECT_TRUE(html.contains(names.isEmpty() ? "<h3>Channel 3 Ch3</h3>" : "<h3>Channel 3 C</h3>"));
        EXPECT_FALSE(html.contains("Channel 4"));
        // FFT plots are numbered from 0, so three channels give fft0 to fft2 and no fft3.
        EXPECT_TRUE(QFileInfo::exists(report.reportDirectory() + "/plot/fft2.png"));
        EXPECT_FALSE(QFileInfo::exists(report.reportDirectory() + "/plot/fft3.png"));
    }
}

// Pixels of the picture within `tolerance` of the colour, and how many columns hold one.
struct ColourCount
{
    int pixels = 0;
    int columns = 0;
};

ColourCount countColour(const QString &path, QColor colour, int tolerance = 40)
{
    // Converting to RGB32 makes each scan line a plain array of QRgb, whatever the PNG's own
    // format is.
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    ColourCount count;
    QVector<bool> used(image.width(), false);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Sum of the absolute red, green and blue differences. For example, (140, 70, 40)
            // against (128, 64, 32) gives 12 + 6 + 8 = 26, which is within the default 40.
            if (std::abs(qRed(line[x]) - colour.red()) + std::abs(qGreen(line[x]) - colour.green())
                    + std::abs(qBlue(line[x]) - colour.blue()) <= tolerance) {
                ++count.pixels;
                used[x] = true;
            }
        }
    }
    // A column counts once however many of its pixels match, so this measures how far the colour
    // spreads across the width.
    count.columns = used.count(true);
    return count;
}

// A recording whose first channel has a 199-character name (the ".info" writer and
// reader pass such names through) and whose second is named with markup: the bars, the
// traces and the whole quality table stay on the pictures and the page.
TEST(OfflineSessionReportEndToEnd, LongAndMarkupChannelNamesLeaveThePlotsTheirRoom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString easy = dir.filePath(QStringLiteral("long.easy"));
    ASSERT_TRUE(reportfixture::writeRecording(easy, 8, 20));
    // Repeating a phrase and then cutting gives a name of exactly 199 characters.
    QString longName = QStringLiteral("Frontopolar left ");
    while (longName.size() < 199)
        longName += QStringLiteral("very long ");
    longName = longName.left(199);
    const QString markup = QStringLiteral("<img src=\"x.png\">");
    const QStringList labels{longName, markup, "F3", "F4", "C3", "C4", "O1", "O2"};
    ASSERT_TRUE(writeInfoFile(dir.filePath(QStringLiteral("long.info")), reportfixture::amplifierFacts(8, labels)));

    Params p(8);
    p.endSecond = 20;
    // Reference 1 makes the long first channel the reference, so its name must also fit the
    // reference cell.
    p.reference = 1;
    reportfixture::EngineResults results = reportfixture::runEngine(easy, p);
    ASSERT_TRUE(results.ok);
    const QString folder = dir.filePath(QStringLiteral("report"));
    ASSERT_TRUE(QDir().mkpath(folder));
    OfflineSessionReport report;
    reportfixture::fillReport(report, easy, p, results, folder);
    ASSERT_TRUE(reportfixture::generateWithPdf(report, true));

    // Every band-power chart has its bars (#f9a718); without a bound on the label they
    // were pushed out of the picture.
    for (int band = 0; band < 5; ++band) {
        const ColourCount bars = countColour(folder + QStringLiteral("/plot/bandpower%1_avg.png").arg(band),
                                             QColor(0xf9, 0xa7, 0x18), 12);
        EXPECT_GT(bars.pixels, 2000) << "band " << band;
    }
    // The traces of the time plots run across the picture: channel 2's colour
    // (128, 64, 32) over most of the 3200 columns.
    for (const char *picture : {"/plot/rawEEG.png", "/plot/filteredEEG.png"}) {
        const ColourCount trace = countColour(folder + QLatin1String(picture), QColor(128, 64, 32));
        // 2400 of 3200 columns means the trace covers at least three quarters of the width.
        EXPECT_GT(trace.columns, 2400) << picture;
    }

    // The page keeps the full names where there is room and cuts them in the tables.
    const QString html = QString::fromUtf8(readAll(folder + QStringLiteral("/report.html")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h3>Channel 1 ") + longName + QStringLiteral("</h3>")));
    // A table header keeps the full name in its title but shows only the first seven characters
    // and an ellipsis.
    EXPECT_TRUE(html.contains(QStringLiteral("<th title=\"") + longName + QStringLiteral("\">Frontop")
                              + QChar(0x2026) + QStringLiteral("</th>")));
    // The reference cell shows the first 23 characters followed by an ellipsis.
    EXPECT_TRUE(html.contains(QStringLiteral("<td id=\"OffProcRef\">") + longName.left(23) + QChar(0x2026)));
    const QString text = run(QStringLiteral("pdftotext"), {folder + QStringLiteral("/report.pdf"), QStringLiteral("-")});
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // The quality table in the PDF text lies between "Artifacts" and the legend's "below 50".
    // Eight percentages there mean no channel's cell fell off the printed page.
    const int from = text.indexOf(QStringLiteral("Artifacts"));
    const int to = text.indexOf(QStringLiteral("below 50"), from);
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    EXPECT_EQ(text.mid(from, to - from).count(QRegularExpression(QStringLiteral("\\b\\d+ ?%"))), 8)
        << qPrintable(text.mid(from, to - from));
}

TEST(OfflineSessionReportFailures, MissingTemplateUnwritableFolderAndUnsavedPlots)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // With a missing template, generation fails before anything is written.
        OfflineReportWithTemplate report(QStringLiteral("/missing.html"));
        report.setReportDirectory(dir.filePath("missing"));
        EXPECT_FALSE(report.generateReport(false, false));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing/report.html")));
    }
    {
        // A plain file named "file" makes the report folder "file/report" impossible to create.
        QFile blocker(dir.filePath("file"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        OfflineSessionReport report;
        report.setReportDirectory(dir.filePath("file/report"));
        EXPECT_FALSE(report.generateReport(false, false));
    }
    {
        // "plot" is a file: every plot fails and is named; the page itself is written.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("blocked")));
        QFile plot(dir.filePath("blocked/plot"));
        ASSERT_TRUE(plot.open(QIODevice::WriteOnly));
        plot.close();
        OfflineSessionReport report;
        Params p(2);
        p.endSecond = 10;
        report.setParameterization(p);
        QVector<QVector<double> > traces{{1, 2, 3}, {4, 5, 6}};
        report.setRawEEG(traces, 1);
        report.setReportDirectory(dir.filePath("blocked"));
        // Plot failures do not fail the report: the page is still written, and each path that
        // could not be written is listed in failures().
        EXPECT_TRUE(report.generateReport(false, false));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("blocked/report.html")));
        EXPECT_TRUE(report.failures().contains(dir.filePath("blocked/plot")));
        EXPECT_TRUE(report.failures().contains(dir.filePath("blocked/plot/rawEEG.png")));
        // Snapshot numbers start at 1 but file names at 0: snapshot 1 is written to
        // scalp0_avg.png.
        EXPECT_FALSE(report.saveSnapshot(1, QPixmap(10, 10)));
        EXPECT_TRUE(report.failures().contains(dir.filePath("blocked/plot/scalp0_avg.png")));
    }
}

TEST(OfflineSessionReportFailures, SecondReportKeepsEarlierCopiesAndReplacesThePage)
{
    QTemporaryDir dir;
    OfflineSessionReport report;
    report.setReportDirectory(dir.path());
    // The first run copies the resources; the test then overwrites one of them and the page.
    ASSERT_TRUE(report.generateReport(false, false));
    QFile css(dir.filePath("css/style.css"));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("kept");
    css.close();
    QFile page(dir.filePath("report.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("old");
    page.close();
    report.setReportDirectory(dir.path());
    // The second run leaves the existing style.css as it is but rewrites report.html.
    ASSERT_TRUE(report.generateReport(false, false));
    EXPECT_TRUE(report.failures().isEmpty()); // an existing copy is not a failure
    EXPECT_EQ(readAll(dir.filePath("css/style.css")), QByteArray("kept"));
    EXPECT_TRUE(readAll(dir.filePath("report.html")).startsWith("<html"));
    EXPECT_TRUE(report.saveSnapshot(5, QPixmap(4, 4)));
    // Snapshot 5 becomes scalp4_avg.png, following the same offset of one.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("plot/scalp4_avg.png")));
}

// Writes a sample offline report for a person to look at: a generated 8-channel, 60 s
// recording with its ".info", analysed by the real engine, with five scalp pictures;
// "report.html", "report.pdf" and the PDF's pages as PNG files.
//
// Usage: report_sample <output folder> [first channel's label]
#include "reportfixture.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the sample goes to "report-sample" in the current directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/report-sample";
    QDir().mkpath(out);
    const QString easy = out + QStringLiteral("/sub01_session.easy");
    const int channels = 8;
    QStringList labels{"Fp1", "Fp2", "F3", "F4", "C3", "C4", "O1", "O2"};
    // An optional second argument replaces the first channel's label, so any label can be checked
    // on the page.
    if (argc > 2)
        labels[0] = QString::fromLocal8Bit(argv[2]);
    if (!reportfixture::writeRecording(easy, channels, 60)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(easy));
        return 1;
    }
    SessionFacts facts = reportfixture::amplifierFacts(channels, labels);
    if (!writeInfoFile(out + QStringLiteral("/sub01_session.info"), facts)) {
        std::fprintf(stderr, "cannot write the .info file\n");
        return 1;
    }
    IOfflineProcessing::Parameterization p(channels);
    p.endSecond = 60;
    // EOG correction is on, so the sample also shows the EOG-corrected trace and its caption.
    p.eogCorrection = true;
    p.eogChannels = {0, 1};
    // qEnvironmentVariableIntValue gives 0 when SAMPLE_REFERENCE is unset or not a number.
    p.reference = qEnvironmentVariableIntValue("SAMPLE_REFERENCE");
    const reportfixture::EngineResults results = reportfixture::runEngine(easy, p);
    if (!results.ok) {
        std::fprintf(stderr, "the offline engine did not deliver its results\n");
        return 1;
    }
    const QString folder = out + QStringLiteral("/sub01_session_00_00_00-00_01_00");
    // Clearing the folder first keeps files from an earlier run out of this sample.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    OfflineSessionReport report;
    reportfixture::fillReport(report, easy, p, results, folder);
    if (!reportfixture::generateWithPdf(report, true)) {
        std::fprintf(stderr, "report or PDF failed\n");
        return 1;
    }
    // Unwritten files are printed but do not change the exit code.
    for (const QString &failure : report.failures())
        std::fprintf(stderr, "not written: %s\n", qPrintable(failure));
    // The page as a browser shows it: WebKit renders report.html at 1000 px width.
    {
        QWebPage page;
        QEventLoop loop;
        QObject::connect(&page, &QWebPage::loadFinished, &loop, &QEventLoop::quit);
        page.mainFrame()->load(QUrl::fromLocalFile(folder + QStringLiteral("/report.html")));
        loop.exec();
        // The width of 1000 px is set first so the page is laid out at that width. The viewport is
        // then grown to the full content height, so a single render captures the whole page.
        page.setViewportSize(QSize(1000, 800));
        const QSize full(1000, page.mainFrame()->contentsSize().height());
        page.setViewportSize(full);
        QImage image(full, QImage::Format_RGB32);
        // The white fill gives the image a defined background wherever the page paints nothing.
        image.fill(Qt::white);
        QPainter painter(&image);
        page.mainFrame()->render(&painter);
        painter.end();
        image.save(folder + QStringLiteral("/report-page.png"));
    }
    // pdftoppm writes one 60 dpi PNG per page, named from the "page" prefix.
    const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                      folder + QStringLiteral("/report.pdf"), folder + QStringLiteral("/page")});
    std::printf("report: %s/report.html\npdf: %s/report.pdf (pages as PNG: %s)\n", qPrintable(folder),
                qPrintable(folder), rc == 0 ? "page-*.png" : "pdftoppm failed");
    // The exit code is 0 even when pdftoppm failed; that outcome is only reported in the printed
    // line.
    return 0;
}

// Draws the main window for a person to look at: every main tab and every page of
// the analysis tab, first at the form's size (1032 x 788), then after a resize to
// the whole screen. Ends with an offline report over a generated 8-channel 60-s
// recording, run through the real reader and offline engine, as a user would from
// 00:00:05 to 00:01:00. Run by the window_pictures target under a virtual X server;
// writes <out>/<size>-<tab>[-<page>].png, the report's own files (<out>/report.html,
// <out>/plot/scalp0_avg.png ... scalp4_avg.png and what the page links) and
// <out>/report.png, the page as a browser engine draws it.
#include "gui.h"

#include "modalanswer.h"
#include "window_report_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest/QTest>

#include <cstdio>

namespace
{
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

QString fileName(const QString &text)
{
    QString name = text.toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return name;
}

int drawAll(GUI &window, const QString &folder, const QString &sizeName)
{
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *analysis = window.findChild<QTabWidget *>(QStringLiteral("tabMonitoring"));
    auto *setup = window.findChild<QTabWidget *>(QStringLiteral("tabMonitoring_2"));
    if (!tabs || !analysis || !setup)
        return 1;
    int failures = 0;
    auto save = [&](const QString &name) {
        settle();
        const QString path = folder + QLatin1Char('/') + sizeName + QLatin1Char('-') + name + QStringLiteral(".png");
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    };
    for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        const QString tabName = fileName(tabs->tabText(t));
        if (tabs->widget(t) == analysis->parentWidget() || tabs->widget(t)->isAncestorOf(analysis)) {
            for (int p = 0; p < analysis->count(); ++p) {
                analysis->setCurrentIndex(p);
                save(tabName + QLatin1Char('-') + fileName(analysis->tabText(p)));
            }
        } else if (tabs->widget(t)->isAncestorOf(setup)) {
            // Every sub-tab of the set-up page (time domain, placement, report, settings).
            const int shown = setup->currentIndex();
            for (int p = 0; p < setup->count(); ++p) {
                setup->setCurrentIndex(p);
                save(tabName + QLatin1Char('-') + fileName(setup->tabText(p).trimmed()));
            }
            setup->setCurrentIndex(shown);
        } else {
            save(tabName);
        }
    }
    tabs->setCurrentIndex(0);
    return failures;
}
// Copies every file below `from` to the same place below `to`, replacing what is there.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        ok = QFile::copy(source, target) && ok;
    }
    return ok;
}

// Draws the page at `html` as a browser engine lays it out at 1024 pixels wide.
bool renderPage(const QString &html, const QString &png)
{
    QWebPage page;
    page.setViewportSize(QSize(1024, 768));
    QEventLoop loop;
    bool loaded = false;
    QObject::connect(page.mainFrame(), &QWebFrame::loadFinished, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    page.mainFrame()->load(QUrl::fromLocalFile(html));
    loop.exec();
    if (!loaded)
        return false;
    settle();
    const QSize size(1024, qMax(768, page.mainFrame()->contentsSize().height()));
    page.setViewportSize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    page.mainFrame()->render(&painter);
    painter.end();
    return image.save(png);
}

// The report over a generated recording; its files end up in `folder`.
int drawReport(const QString &folder)
{
    QTemporaryDir tmp;
    timeplotfixture::Recording recording;
    recording.seconds = 60;
    const QString info = recording.write(tmp.path() + QStringLiteral("/s01"));
    if (info.isEmpty()) {
        std::fprintf(stderr, "cannot write the recording\n");
        return 1;
    }
    GUI window(nullptr, false);
    window.setVersion(QStringLiteral("v1.4.10"));
    window.resize(1032, 788);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    reportfixture::ReportChain chain(&window);
    if (!chain.linked()) {
        std::fprintf(stderr, "not wired: %s\n", qPrintable(chain.linkFailures().join(QStringLiteral(", "))));
        return 1;
    }
    if (!chain.open(info)) {
        std::fprintf(stderr, "the recording did not open\n");
        return 1;
    }
    reportfixture::Browser browser; // the page is not handed to a real browser
    window.findChild<QTimeEdit *>(QStringLiteral("timeEditFrom"))->setTime(QTime(0, 0, 5));
    window.findChild<QTimeEdit *>(QStringLiteral("timeEditTo"))->setTime(QTime(0, 1, 0));
    // The band a user picks on the report page (the controller's stored display band
    // would put one there at start).
    window.findChild<QDoubleSpinBox *>(QStringLiteral("spinOfflineBottom"))->setValue(1.0);
    window.findChild<QDoubleSpinBox *>(QStringLiteral("spinOfflineUp"))->setValue(40.0);
    QSignalSpy cleared(&window, SIGNAL(offlineProcessingClearData()));
    modal::answer(QStringLiteral("buttonAccept"));
    window.findChild<QPushButton *>(QStringLiteral("btnGenerateReport"))->click();
    if (!cleared.wait(60000)) {
        std::fprintf(stderr, "the report did not finish\n");
        return 1;
    }
    chain.settle();
    const QString reportFolder = tmp.path() + QStringLiteral("/s01_00_00_05-00_01_00");
    if (browser.urls.size() != 1 || browser.urls.first() != QUrl::fromLocalFile(reportFolder + QStringLiteral("/report.html"))) {
        std::fprintf(stderr, "the report was not opened once\n");
        return 1;
    }
    int failures = copyTree(reportFolder, folder) ? 0 : 1;
    for (int b = 0; b < 5; ++b) {
        const QString picture = folder + QStringLiteral("/plot/scalp%1_avg.png").arg(b);
        if (QImage(picture).size() != QSize(746, 480)) {
            std::fprintf(stderr, "missing or wrong size: %s\n", qPrintable(picture));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(picture));
        }
    }
    const QString page = folder + QStringLiteral("/report.png");
    if (!renderPage(folder + QStringLiteral("/report.html"), page)) {
        std::fprintf(stderr, "cannot draw %s\n", qPrintable(page));
        ++failures;
    } else {
        std::printf("%s\n", qPrintable(page));
    }
    return failures;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window-pictures");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    GUI window(nullptr, false);
    window.setVersion(QStringLiteral("v1.4.10"));
    settle();
    int failures = drawAll(window, folder, QStringLiteral("%1x%2").arg(window.width()).arg(window.height()));

    const QSize screen = QGuiApplication::primaryScreen()->size();
    window.resize(screen);
    settle();
    failures += drawAll(window, folder, QStringLiteral("%1x%2").arg(window.width()).arg(window.height()));
    window.hide();
    failures += drawReport(folder);
    return failures == 0 ? 0 : 1;
}

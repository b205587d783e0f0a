// A report over a generated recording with the real reader and offline engine and
// the head model in the scalp view: the folder, report.html, the five scalp
// pictures, the browser call, the temporary copy and the tabs. The scene needs the
// OpenGL viewport, so these run under the xcb platform (test "gui_report").
#include "guitestprobe.h"
#include "window_report_run.h"
#include "windowtesthelpers.h"

#include "../widgets/modalanswer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include "signalspy.h"
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest/QTest>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// The scalp pictures need the OpenGL viewport, which these tests find only on the xcb platform.
bool onXcb() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// A pixel counts as white when each of red, green and blue is above 245, so that near-white
// anti-aliasing is not taken for drawing.
bool isWhite(QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; }

// Runs a report from 00:00:05 to 00:01:00 over a 60-s recording written into
// `folderName` below a temporary folder; checks everything the user gets.
void roundTrip(const QString &folderName, const QString &keepPicturesIn = QString())
{
    // The recording is written below a folder of the given name, so the report folder, its
    // pictures and the browser URL all carry that name.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString base = tmp.path() + QLatin1Char('/') + folderName;
    ASSERT_TRUE(QDir().mkpath(base));
    timeplotfixture::Recording recording;
    recording.seconds = 60;
    const QString info = recording.write(base + QStringLiteral("/s01"));
    ASSERT_FALSE(info.isEmpty());

    auto window = makeWindow();
    window->resize(1032, 788);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), testutil::WorkTimeoutMs));
    // The chain wires the window to the real reader and engine; when any link fails, the failures
    // are listed in the message.
    reportfixture::ReportChain chain(window.get());
    ASSERT_TRUE(chain.linked()) << chain.linkFailures().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(chain.open(info));
    reportfixture::Browser browser;

    widget<QTimeEdit>(*window, "timeEditFrom")->setTime(QTime(0, 0, 5));
    widget<QTimeEdit>(*window, "timeEditTo")->setTime(QTime(0, 1, 0));
    SignalSpy copies(window.get(), SIGNAL(requestCreateTemporaryFile(int,int)));
    SignalSpy reduced(chain.reader, SIGNAL(reducedFileFinished(QString,int,bool,bool)));
    SignalSpy cleared(window.get(), SIGNAL(offlineProcessingClearData()));
    modal::answer(QStringLiteral("buttonAccept"));
    widget<QPushButton>(*window, "btnGenerateReport")->click();
    // The click asks for the copy at once, with the range 5 to 60 s.
    ASSERT_EQ(copies.count(), 1);
    EXPECT_EQ(copies.at(0).at(0).toInt(), 5);
    EXPECT_EQ(copies.at(0).at(1).toInt(), 60);
    // The model was loaded for the pictures.
    GUITestProbe probe(*window);
    ASSERT_NE(probe.model(), nullptr);

    // Clearing the engine's data ends the report; settle lets the answers that follow reach the
    // window before the files are checked.
    ASSERT_TRUE(cleared.wait(testutil::WorkTimeoutMs));
    chain.settle();
    const QString folder = base + QStringLiteral("/s01_00_00_05-00_01_00");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/report.html")).isFile());
    ASSERT_EQ(browser.urls.size(), 1);
    EXPECT_EQ(browser.urls.first(), QUrl::fromLocalFile(folder + QStringLiteral("/report.html")));
    // The URL must give back the exact path, which the folder with a space, a hash and a percent
    // sign puts to the test.
    EXPECT_EQ(browser.urls.first().toLocalFile(), folder + QStringLiteral("/report.html"));
    ASSERT_EQ(reduced.count(), 1);
    // The temporary copy named in the reader's answer is gone after the report.
    EXPECT_FALSE(QFile::exists(reduced.at(0).at(0).toString())) << "temporary copy left behind";
    EXPECT_EQ(widget<QTabWidget>(*window, "tabWidget")->currentIndex(), 0);
    EXPECT_EQ(widget<QTabWidget>(*window, "tabMonitoring")->currentIndex(), 2);

    // Each of the five band pictures must be 746 by 480, with white at a corner and between the
    // map and the bar, and something drawn in the logo corner, the colour bar and the head area,
    // which is sampled every third pixel.
    QVector<QImage> maps;
    for (int b = 0; b < 5; ++b) {
        const QString file = folder + QStringLiteral("/plot/scalp%1_avg.png").arg(b);
        QImage picture(file);
        ASSERT_FALSE(picture.isNull()) << file.toStdString();
        EXPECT_EQ(picture.size(), QSize(746, 480));
        // The map on white, the logo at x 5, the colour bar from x 656.
        EXPECT_TRUE(isWhite(picture.pixel(2, 470)));
        EXPECT_TRUE(isWhite(picture.pixel(650, 240)));
        bool logo = false;
        for (int x = 5; x < 60 && !logo; ++x)
            for (int y = 0; y < 40 && !logo; ++y)
                logo = !isWhite(picture.pixel(x, y));
        EXPECT_TRUE(logo) << "no logo in " << b;
        bool bar = false;
        for (int y = 20; y < 470 && !bar; ++y)
            for (int x = 656; x < 700 && !bar; ++x)
                bar = !isWhite(picture.pixel(x, y));
        EXPECT_TRUE(bar) << "no colour bar in " << b;
        bool head = false;
        for (int y = 100; y < 400 && !head; y += 3)
            for (int x = 150; x < 500 && !head; x += 3)
                head = !isWhite(picture.pixel(x, y));
        EXPECT_TRUE(head) << "no head in " << b;
        // Only the 656 columns to the left of the colour bar are kept, so the comparison below
        // concerns the map and the logo.
        maps.append(picture.copy(0, 0, 656, 480));
        if (!keepPicturesIn.isEmpty())
            picture.save(keepPicturesIn + QStringLiteral("/scalp%1_avg.png").arg(b));
    }
    // Each of the ten pairs of maps must differ, so no band's picture is a copy of another's.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            EXPECT_NE(maps[a], maps[b]) << "maps " << a << " and " << b << " are the same";
}
} // namespace

TEST(WindowReportFiles, RoundTrip)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    // With VEYRA_REPORT_PICTURES set, the pictures are also saved there.
    roundTrip(QStringLiteral("plain"), qEnvironmentVariable("VEYRA_REPORT_PICTURES"));
}

TEST(WindowReportFiles, RoundTripInAFolderWithSpaceHashAndPercent)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    roundTrip(QStringLiteral("my #1 100% run"));
}

TEST(WindowReportFiles, AScalpPictureThatCannotBeWrittenIsNamedToTheUser)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    // A 20-second recording; after it is opened the page's range is 0 to 20 s, which the folder
    // name s02_00_00_00-00_00_20 below assumes.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    timeplotfixture::Recording recording;
    recording.seconds = 20;
    const QString info = recording.write(tmp.path() + QStringLiteral("/s02"));
    ASSERT_FALSE(info.isEmpty());
    // A folder where the third picture belongs: that picture cannot be saved.
    const QString folder = tmp.path() + QStringLiteral("/s02_00_00_00-00_00_20");
    // A directory at the third picture's path makes saving that file fail, while the other files
    // can still be written.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/plot/scalp2_avg.png")));

    auto window = makeWindow();
    window->resize(1032, 788);
    reportfixture::ReportChain chain(window.get());
    ASSERT_TRUE(chain.linked()) << chain.linkFailures().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(chain.open(info));
    ASSERT_TRUE(windowtest::showActive(*window));
    reportfixture::Browser browser;
    // Runs the whole chain, with the button clicked and the question accepted.
    ASSERT_TRUE(reportfixture::generateReport(*window, chain));

    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/report.html")).isFile());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/plot/scalp1_avg.png")).isFile());
    Dialog &status = GUITestProbe(*window).modalStatusDialog();
    EXPECT_TRUE(status.isVisible());
    const QString shown = status.contentText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Report successfully generated"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("plot/scalp2_avg.png"))) << shown.toStdString();
    // Only the picture that failed is named; bands 0, 1, 3 and 4 are not.
    for (int band : {0, 1, 3, 4})
        EXPECT_FALSE(shown.contains(QStringLiteral("scalp%1_avg.png").arg(band))) << band;
}

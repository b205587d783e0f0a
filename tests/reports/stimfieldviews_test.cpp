// Field views of a stimulation report taken from the head model's 3D scene, the montage's
// field superposed on the generated brain from generated field files. Needs an
// OpenGL viewport: runs as the "reports_fieldviews" test on the xcb platform inside the
// suite's virtual X server and skips elsewhere.
#include "fieldviewfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

TEST(StimFieldViews, SixDirectionsOfTheMontageSavedWithALabel)
{
    if (!fieldviews::glAvailable())
        GTEST_SKIP() << "needs the xcb platform with OpenGL";
    ChannelLayoutStore::setDeviceType(1);
    ProtocolTemplate t;
    t.protocolType = ProtocolSessionConfiguration::Basic;
    t.protocolBasicType = ProtocolSessionConfiguration::tDCS;
    ASSERT_TRUE(t.setChannelPositions({10017, 10021, 10000, 10002, 10019, 10028, 10030, 10009}));
    t.electrodes[0].electrodeTypeBasic = ProtocolElectrode::BasicAnodal; // C3
    t.electrodes[0].ampValue = 1000;
    t.electrodes[1].electrodeTypeBasic = ProtocolElectrode::BasicReturn; // C4
    t.electrodes[1].retValue = 100;

    fieldviews::Capture capture;
    ASSERT_TRUE(capture.open(t));
    // The template's anode and return are the montage on the generated brain.
    ASSERT_TRUE(capture.onBrain);
    const Model &m = *capture.scene.m_model;
    EXPECT_EQ(m.electrodeNamesForCombination, (QVector<QString>{"C3", "C4"}));
    EXPECT_EQ(m.electrodeTypesForCombination, (QVector<int>{0, 3}));
    EXPECT_EQ(m.combinationCurrents, (QVector<float>{1.0f, 0.0f}));

    QTemporaryDir dir;
    StimSessionReport report;
    report.setReportDirectory(dir.path());
    report.setProtocolTemplate(t);
    report.setSnapshotLabel(QStringLiteral("C3-C4 & 1mA"));
    report.generateDirectoryStructure();
    ASSERT_TRUE(report.generateEFieldSnapshotsDirectory());
    QVector<QImage> pictures;
    for (int v = 0; v < 6; ++v) {
        const QPixmap picture = capture.capture(v);
        ASSERT_FALSE(picture.isNull()) << v;
        pictures << picture.toImage();
        ASSERT_TRUE(report.saveSnapshot(v, picture)) << v;
    }
    ASSERT_TRUE(report.generateReport(true, false));

    QFile page(dir.filePath("report.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    QWebPage web;
    web.mainFrame()->setContent(page.readAll(), "text/html");
    const QWebElement root = web.mainFrame()->documentElement();
    for (int v = 0; v < 6; ++v) {
        const QString src = root.findFirst(StimSessionReport::viewId(v)).attribute("src");
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(src))) << qPrintable(src);
        EXPECT_EQ(QImage(dir.filePath(src)), pictures[v].convertToFormat(QImage(dir.filePath(src)).format()));
    }
    // Different directions give different pictures, each with warm and cold field colours.
    for (int v = 0; v < 6; ++v) {
        for (int w = 0; w < v; ++w)
            EXPECT_NE(pictures[v], pictures[w]) << v << " equals " << w;
        int warm = 0, cold = 0;
        const QImage &p = pictures[v];
        for (int y = 0; y < p.height(); y += 2) {
            for (int x = 0; x < p.width(); x += 2) {
                const QColor c = p.pixelColor(x, y);
                if (c.red() > c.blue() + 60 && c.red() > c.green())
                    ++warm;
                if (c.blue() > c.red() + 60 && c.blue() > c.green())
                    ++cold;
            }
        }
        // Field colours everywhere; the hot spots under C3 and C4 from above and the sides.
        EXPECT_GT(warm + cold, 200) << "view " << v;
        if (v == StimSessionReport::Top || v == StimSessionReport::Left || v == StimSessionReport::Right)
            EXPECT_GT(warm, 50) << "view " << v;
        EXPECT_NE(p.pixelColor(p.width() / 2, p.height() / 2), QColor(Qt::white)) << "view " << v;
    }
}

// The report resources: templates with their ids, style sheets placing every electrode
// the layout store can name, the pictures at their sizes.
#include "recording/channellayoutstore.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// An unreadable resource gives an empty string, which the emptiness and contains checks then
// catch.
QString resourceText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(ReportResources, EveryNamedElectrodeHasAPlaceOnTheCap)
{
    const QString css = resourceText(":/myfiles/files/reports/css/electrodes.css");
    ASSERT_FALSE(css.isEmpty());
    // The map box is 301 x 325 px, the size of ZV_Cap.png checked in the next test.
    EXPECT_TRUE(css.contains("width: 301px;"));
    EXPECT_TRUE(css.contains("height: 325px;"));
    // Codes 10000 to 10038 (39 positions) and 11000 to 11003 (4 positions) give 43 names, each
    // needing a rule.
    QVector<int> codes;
    for (int c = 10000; c <= 10038; ++c)
        codes << c;
    for (int c = 11000; c <= 11003; ++c)
        codes << c;
    for (int code : codes) {
        const QString name = ChannelLayoutStore::getPositionName(code);
        ASSERT_FALSE(name.isEmpty()) << code;
        // The name is escaped because electrode names are matched literally. The rule must have
        // exactly this form, with pixel left and top values.
        const QRegularExpression rule("#Map" + QRegularExpression::escape(name) +
                                      " \\{ display: block; left: (\\d+)px; top: (\\d+)px; \\}");
        const QRegularExpressionMatch m = rule.match(css);
        ASSERT_TRUE(m.hasMatch()) << qPrintable(name);
        // Both coordinates must fall inside the 301 x 325 cap.
        EXPECT_LT(m.captured(1).toInt(), 301);
        EXPECT_LT(m.captured(2).toInt(), 325);
    }
    // The number of #Map rules must equal the 43 codes, so the sheet holds no rule for an
    // electrode outside this list.
    EXPECT_EQ(css.count("#Map"), codes.size());
    // The import chain runs electrodes.css into style.css, and style.css into both the offline and
    // the stimulation sheets.
    EXPECT_TRUE(resourceText(":/myfiles/files/reports/css/style.css").contains("@import url(\"electrodes.css\")"));
    EXPECT_TRUE(resourceText(":/myfiles/files/reports/css/offlinestyle.css").contains("@import url(\"style.css\")"));
    EXPECT_TRUE(resourceText(":/myfiles/files/reports/css/stimstyle.css").contains("@import url(\"style.css\")"));
}

TEST(ReportResources, PicturesAndTemplates)
{
    EXPECT_EQ(QImage(":reports/images/ZV_Cap.png").size(), QSize(301, 325));
    EXPECT_FALSE(QImage(":reports/images/ZV_logo.png").isNull());
    EXPECT_FALSE(QImage(":reports/images/ZV_report_header.png").isNull());
    // Each element id listed below must appear in the offline template.
    const QString offline = resourceText(":/myfiles/files/reports/offlinetemplate.html");
    for (const char *id : {"Profile_FileName", "Profile_DeviceID", "Profile_Date", "Profile_FWVersion",
                           "Profile_SWVersion", "OffProcSeqDuration", "OffProcStartTime", "OffProcEndTime",
                           "OffProcEpochLength", "OffProcEpochOverlap", "OffProcRef", "OffProcBandPassFilter",
                           "OffProcPacketLoss", "OffProcEOG", "OffProcEpochReject", "QualityReportTable",
                           "Electrode_Placement", "Electrode_Setup", "stimcap", "RawEEGAllChannels",
                           "FilteredEEGAllChannels", "FilteredEEGEOGAllChannels", "FilteredEEGAllChannelsFilter",
                           "FilteredEEGEOGAllChannelsFilter", "SpectralEEGPlots", "BPEEGPlots", "TemporalEEGPlots"})
        EXPECT_TRUE(offline.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id)))) << id;
    // The stimulation template is checked the same way against its own list of ids.
    const QString stim = resourceText(":/myfiles/files/reports/stimtemplate.html");
    for (const char *id : {"ZV_logo", "ZV_header", "Report_Info", "Profile_DeviceID", "Profile_Operator",
                           "Profile_Subject", "Profile_Date", "Profile_StimTemplateName", "Profile_StimTemplateLabel",
                           "Profile_StimTemplateConfig", "Profile_StimTemplateConfigLabel", "Profile_FWVersion",
                           "Profile_SWVersion", "Stimulation_Info", "Stimulation_PreEEG", "Stimulation_PostEEG",
                           "Stimulation_Rampup", "Stimulation_Rampdown", "Stimulation_Duration", "slidertNRSFilter",
                           "fc1tNRSFilter", "fc2tNRSFilter", "Setup_Legend", "Electrode_Placement", "stimcap",
                           "Electrode_Setup", "Electric_Field", "Electric_Field_Cont", "StimViewFront",
                           "StimViewBack", "StimViewLeft", "StimViewRight", "StimViewTop", "StimViewBottom"})
        EXPECT_TRUE(stim.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id)))) << id;
}

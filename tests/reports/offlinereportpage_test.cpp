// The page fillers on a loaded page: style, removal and rows as the written page holds them.
#include "offlinereporthtml.h"

#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

using namespace offlinereporthtml;

namespace {

// Holds a loaded page and its document element, which each filler takes as its root; setContent
// loads the page before root is read.
struct Page
{
    explicit Page(const QByteArray &html)
    {
        page.mainFrame()->setContent(html, QStringLiteral("text/html"));
        root = page.mainFrame()->documentElement();
    }
    QWebPage page;
    QWebElement root;
};

} // namespace

TEST(OfflineReportPage, MarginRemovalTriggersAndMissingTargets)
{
    // The page holds the targets for the margin, the EOG plot with its caption, the trigger table
    // and the file name, and nothing for the packet loss, quality table or band plots.
    Page p("<html><body><div id=\"Electrode_Placement\"></div>"
           "<img id=\"FilteredEEGEOGAllChannels\"><p class=\"caption\"><b>Figure </b> - Filtered "
           "<strong id=\"FilteredEEGEOGAllChannelsFilter\">x</strong> and EOG Corrected data</p>"
           "<table id=\"Triggers\"></table><table><tr><td id=\"Profile_FileName\">old</td></tr></table></body></html>");
    setElectrodePlacementMargin(p.root, 20);
    // Twenty electrodes give the same 110px that the margin rule yields in the rules tests, set as
    // an inline style.
    EXPECT_EQ(p.root.findFirst("#Electrode_Placement").styleProperty("margin-bottom", QWebElement::InlineStyle),
              "110px");
    removeEOGCorrectedPlot(p.root);
    EXPECT_TRUE(p.root.findFirst("#FilteredEEGEOGAllChannels").isNull());
    // The caption paragraph must go with the image, since its text is checked on the whole outer
    // XML.
    EXPECT_FALSE(p.root.toOuterXml().contains("EOG Corrected data"));
    QWebElement triggers = p.root.findFirst("#Triggers");
    // Each row gets the id Trigger followed by its code; the angle brackets read back as plain
    // text, so the label is inserted as text and not parsed as markup.
    fillTriggerTable(triggers, {{3, "Eyes <closed>"}, {255, "End"}});
    EXPECT_EQ(p.root.findFirst("#Trigger3").toPlainText(), "Eyes <closed>");
    EXPECT_EQ(p.root.findFirst("#Trigger255").toPlainText(), "End");
    // A target that is missing is skipped; the others are filled.
    fillFileNameAndPacketLoss(p.root, "a&b.info", "1%");
    // The ampersand survives as written.
    EXPECT_EQ(p.root.findFirst("#Profile_FileName").toPlainText(), "a&b.info");
    fillQualityReportTable(p.root, {0}, {"Fp1"}, {10.0}, {0});
    // These two have no target on this page; the test only needs them to return.
    fillBandPowerPlots(p.root, {"Alpha"});
}

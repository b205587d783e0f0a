// What a recording's session file says, and what it leaves unsaid, as a user meets it
// opening recordings one after the other with the Open button of the real window and
// controller: a session file that states no unit holds nanovolts, also right after a
// microvolt recording; an SD-card session at a rate the window does not show is refused
// with its rate; a session file without its channel-count line means 8 channels, and
// one that cannot be read leaves the count to the recording itself.
#include "sdcardsession.h"
#include "windowviews.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace windowviews;

namespace
{
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool replaceContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Opens `path` with the Open button; the rate the controller reported (0 for a refused
// recording, -1 when the opening never finished).
int openedRate(CoreHarness &h, const QString &path)
{
    SignalSpy finished(h.manager.get(), &Manager::fileOpenFinished);
    if (!clickOpen(h, path) || finished.isEmpty())
        return -1;
    return finished.last().at(4).toInt();
}

// The channel traces the time plot draws.
int tracesDrawn(const GUI &window)
{
    int traces = 0;
    for (QwtPlotItem *item : widget<QwtPlot>(window, "plotEEG")->itemList(QwtPlotItem::Rtti_PlotCurve))
        traces += item->title().text() == QLatin1String("Plot Curve") && static_cast<QwtPlotCurve *>(item)->dataSize() > 0;
    return traces;
}

class SessionUnit : public ShownWindow, public ::testing::WithParamInterface<const char *>
{
};
using SdCardSessionRate = ShownWindow;
using SessionChannelCount = ShownWindow;
} // namespace

// A microvolt recording (the program's own ".easy (uV)" copy of a tone), opened through
// its session file or its text file, then a recording whose session file states no unit:
// its values are nanovolts, drawn at their own height, not a thousand times higher.
TEST_P(SessionUnit, ASessionFileThatStatesNoUnitHoldsNanovoltsAfterAMicrovoltRecording)
{
    // Channel 1: an 11 Hz sine of 50 µV.
    const timeplotfixture::Recording tone = timeplotfixture::tones(12, 11.0, 50.0);
    const QString toneInfo = tone.write(dir.filePath(QStringLiteral("tone")));
    ASSERT_FALSE(toneInfo.isEmpty());
    ASSERT_TRUE(clickOpen(h, toneInfo));
    ASSERT_TRUE(exportByClick(h, QStringLiteral(".easy (uV)"), dir.filePath(QStringLiteral("tone_uV.easy"))));
    ASSERT_TRUE(contentsOf(dir.filePath(QStringLiteral("tone_uV.info"))).contains("EEG units: uV\r\n"));

    // Channel 1: a 9 Hz sine of 40 µV, in nanovolts, its session file stating no unit.
    const timeplotfixture::Recording plain = timeplotfixture::tones(12, 9.0, 40.0);
    const QString plainInfo = plain.write(dir.filePath(QStringLiteral("plain")));
    ASSERT_FALSE(plainInfo.isEmpty());
    QByteArray session = contentsOf(plainInfo);
    ASSERT_EQ(session.count("EEG units:"), 1);
    session.replace("EEG units: nV\r\n", "");
    ASSERT_FALSE(session.contains("units: nV"));
    ASSERT_TRUE(replaceContents(plainInfo, session));

    // Each recording is looked at on the Spectrum page, a window on from the opening's.
    auto toTheSpectrum = [this] {
        clickTab(h, "tabWidget", 1);
        clickTab(h, "tabMonitoring", 0);
        click(h, "btnPgUp");
    };
    const double window = widget<QLineEdit>(*h.gui, "txtTimeSpectrum")->text().toDouble();
    ASSERT_EQ(openedRate(h, dir.filePath(QStringLiteral("tone_uV") + QLatin1String(GetParam()))), 500);
    toTheSpectrum();
    expectWholeTrace(*h.gui, "plotSpectrumCh", "uVChSpectrum", window, 100.0);
    EXPECT_NEAR(spectrumPeak(*h.gui), 11.0, 1.0);

    ASSERT_EQ(openedRate(h, plainInfo), 500);
    toTheSpectrum();
    picture(h, QStringLiteral("session-no-unit-after-the-copys-%1").arg(QLatin1String(GetParam() + 1)));
    expectWholeTrace(*h.gui, "plotSpectrumCh", "uVChSpectrum", window, 80.0);
    EXPECT_NEAR(spectrumPeak(*h.gui), 9.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(MicrovoltCopyOpened, SessionUnit, ::testing::Values(".info", ".easy"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string("ThroughIts") + (info.param[1] == 'i' ? "SessionFile" : "TextFile");
                         });

// An SD-card session whose session file gives a rate the window does not show, answered
// "SD file": it is refused with the card file's name, its rate and the rates shown, and
// nothing of it is shown, after an SD-card session at 500 samples/s was.
TEST_F(SdCardSessionRate, ARateTheWindowDoesNotShowIsRefusedWithItsRate)
{
    timeplotfixture::Recording tone;
    tone.seconds = 6;
    tone.toneHz = 11.0;
    {
        const QString shown = sdcardsession::write(tone, dir.filePath(QStringLiteral("shown")),
                                                   QStringLiteral("20261214090000.sdeeg"));
        ASSERT_FALSE(shown.isEmpty());
        sdcardsession::AnswerSdFile answer;
        ASSERT_EQ(openedRate(h, shown), 500);
        ASSERT_TRUE(widget<QLabel>(*h.gui, "ledBluetooth")->isEnabled());
        ASSERT_GT(widget<QSlider>(*h.gui, "sliderFile")->maximum(), 0);
    }
    for (int rate : {250, 2000}) {
        SCOPED_TRACE(rate);
        const QString card = QStringLiteral("2026121410%1.sdeeg").arg(rate, 4, 10, QLatin1Char('0'));
        const QString info =
            sdcardsession::write(tone, dir.filePath(QStringLiteral("at%1").arg(rate)), card, rate);
        ASSERT_FALSE(info.isEmpty());
        ASSERT_TRUE(contentsOf(info).contains("EEG sampling rate: " + QByteArray::number(rate) + " Samples/second"));

        sdcardsession::AnswerSdFile answer;
        EXPECT_EQ(openedRate(h, info), 0);
        const QStringList shown = offlinefixture::shownMessages(h);
        picture(h, QStringLiteral("sd-card-rate-refused-%1").arg(rate));
        const QString refusal = QStringLiteral("Cannot open file %1: its sampling rate is %2 samples per second, and "
                                               "the window shows recordings of 500 and 1000 samples per second only.")
                                    .arg(card)
                                    .arg(rate);
        EXPECT_TRUE(shown.contains(refusal)) << "shown: " << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(offlinefixture::countContaining(shown, QStringLiteral("Cannot open")), 1);
        EXPECT_FALSE(widget<QLabel>(*h.gui, "ledBluetooth")->isEnabled()) << "no recording is open";
        EXPECT_EQ(widget<QSlider>(*h.gui, "sliderFile")->maximum(), 0);
        windowtest::closeMessageBoxes(*h.gui);
    }
}

// An SD-card session of 8 s at 1000 samples/s whose session file has lost its sampling
// rate line. The card's file keeps no timestamps, so nothing tells its rate: answered
// "SD file", it is refused with what is missing, after a recording was shown, and nothing
// of a recording is shown; Folder Processing passes it over with the same reason.
// Answered "Easy file", its text recording, whose timestamps keep the rate, opens at
// 1000 samples/s for its 8 s and says where that rate came from.
TEST_F(SdCardSessionRate, ASessionFileWithoutARateIsRefusedForTheCardsFile)
{
    timeplotfixture::Recording tone;
    tone.rate = 1000;
    tone.seconds = 8;
    tone.toneHz = 11.0;
    const QString card = QStringLiteral("20261214111111.sdeeg");
    auto writeWithoutRate = [&](const QString &base) {
        const QString info = sdcardsession::write(tone, base, card);
        QByteArray session = contentsOf(info);
        const QByteArray line = "EEG sampling rate: 1000 Samples/second\r\n";
        if (info.isEmpty() || session.count(line) != 1)
            return QString();
        session.replace(line, "");
        return !session.contains("EEG sampling rate") && replaceContents(info, session) ? info : QString();
    };
    const QString info = writeWithoutRate(dir.filePath(QStringLiteral("norate")));
    ASSERT_FALSE(info.isEmpty());
    const QString refusal = QStringLiteral("Cannot open file norate.info: its session information gives no sampling "
                                           "rate, and the SD-card file %1 keeps no timestamps, so its sampling rate is "
                                           "not known.")
                                .arg(card);

    timeplotfixture::Recording shown;
    shown.seconds = 6;
    const QString shownInfo = shown.write(dir.filePath(QStringLiteral("shown")));
    ASSERT_FALSE(shownInfo.isEmpty());
    ASSERT_EQ(openedRate(h, shownInfo), 500);
    ASSERT_TRUE(widget<QLabel>(*h.gui, "ledBluetooth")->isEnabled());
    {
        sdcardsession::AnswerSdFile answer;
        EXPECT_EQ(openedRate(h, info), 0);
        const QStringList boxes = shownBoxes(QStringLiteral("sd-card-no-rate-refused"));
        EXPECT_EQ(joined(boxes), joined({refusal}));
        EXPECT_FALSE(widget<QLabel>(*h.gui, "ledBluetooth")->isEnabled()) << "no recording is open";
        EXPECT_EQ(widget<QSlider>(*h.gui, "sliderFile")->maximum(), 0);
        windowtest::closeMessageBoxes(*h.gui);
    }
    {
        const QString folder = dir.filePath(QStringLiteral("batch"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_FALSE(writeWithoutRate(folder + QStringLiteral("/norate")).isEmpty());
        sdcardsession::AnswerSdFile answer;
        ASSERT_TRUE(runFolderProcessing(h, folder));
        const QStringList boxes = shownBoxes(QStringLiteral("sd-card-no-rate-batch"));
        ASSERT_EQ(boxes.size(), 1) << joined(boxes);
        const QStringList lines = boxes.first().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first(), QStringLiteral("Batch finished: 0 of 1 files converted, 1 failed")) << joined(lines);
        EXPECT_EQ(lines.count(QStringLiteral("- norate.info: ") + refusal), 1) << joined(lines);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3) << "nothing is written";
        windowtest::closeMessageBoxes(*h.gui);
    }
    {
        sdcardsession::AnswerEasyFile answer;
        EXPECT_EQ(openedRate(h, info), 1000);
        EXPECT_EQ(joined(shownBoxes()),
                  joined({QStringLiteral("The session information in norate.info gives no sampling rate: norate.easy "
                                         "is shown and converted at 1000 samples per second, the rate of its "
                                         "timestamps.")}));
        EXPECT_EQ(widget<QLabel>(*h.gui, "lblRemainingTime")->text(), QStringLiteral("00:00:08"));
        windowtest::closeMessageBoxes(*h.gui);
    }
}

// The channel count of a recording opened through its session file: 8 where the file
// lacks only its channel-count line, and the recording's own where the file cannot be
// read at all (random bytes), whatever recording was open before.
TEST_F(SessionChannelCount, WithoutItsLineItIs8AndAnUnreadableFileLeavesItToTheRecording)
{
    enum Header { WithoutCountLine, RandomBytes };
    struct Case
    {
        const char *name;
        int channels;
        Header header;
    };
    const Case cases[] = {
        {"nocount", 8, WithoutCountLine},
        {"noise32", 32, RandomBytes},
        {"noise20", 20, RandomBytes},
        {"noise8", 8, RandomBytes},
        {"nocount-again", 8, WithoutCountLine},
    };
    std::mt19937 random(20261214u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        timeplotfixture::Recording recording;
        recording.channels = c.channels;
        recording.seconds = 6;
        const QString info = recording.write(dir.filePath(QLatin1String(c.name)));
        ASSERT_FALSE(info.isEmpty());
        QByteArray session = contentsOf(info);
        if (c.header == WithoutCountLine) {
            const QByteArray line = "Total number of channels: " + QByteArray::number(c.channels) + "\r\n";
            ASSERT_EQ(session.count(line), 1);
            session.replace(line, "");
            ASSERT_FALSE(session.contains("Total number of channels:"));
            ASSERT_FALSE(session.contains("Number of channels of EEG:"));
        } else {
            session = QByteArray(4096, '\0');
            for (char &byte : session)
                byte = char(random() & 0xFF);
        }
        ASSERT_TRUE(replaceContents(info, session));

        const int rate = openedRate(h, info);
        EXPECT_EQ(rate, 500) << "opened";
        // Whatever the opening had to say about the session file is read and put away.
        windowtest::closeMessageBoxes(*h.gui);
        if (rate != 500)
            continue;
        clickTab(h, "tabWidget", 0);
        offlinefixture::settle(h);
        picture(h, QStringLiteral("session-channels-%1").arg(QLatin1String(c.name)));
        EXPECT_EQ(tracesDrawn(*h.gui), c.channels);
        EXPECT_EQ(widget<QComboBox>(*h.gui, "comboChanSpectrum")->count(), c.channels);
        EXPECT_EQ(widget<QWidget>(*h.gui, "wdgEnableChannel_E20")->isVisible(), c.channels >= 20);
        EXPECT_EQ(widget<QWidget>(*h.gui, "wdgEnableChannel_E32")->isVisible(), c.channels == 32);
    }
}

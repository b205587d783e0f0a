// Each opening starts from nothing of the recording shown before, as a user meets it
// through the real window, controller and reader: after a recording whose session
// information names its channels and markers, a recording whose header names none (its
// session information unreadable or silent, the ".easy" or SD-card file alone, a ZVDF
// that Folder Processing wrote from an unreadable one) shows the default names and no
// marker texts; a Folder Processing run whose last file cannot be opened leaves the
// window as a single opening that fails does. A session information file that gives no
// sampling rate is said to, at the opening, with each conversion and in the batch's
// closing box.
#include "windowviews.h"

#include "../recording/zvdffixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <qwt_plot.h>
#include <qwt_scale_draw.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace windowviews;

namespace
{
// An 8-channel recording of `seconds` at `rate` samples per second with marker 1 at 1 s
// and marker 2 at 3 s, its ".info" naming the channels ("Fp1" ... "O2") and the markers
// ("Eyes open", "Eyes closed" ...); the ".info" path.
QString namedRecording(const QString &base, int seconds = 10, int rate = 500)
{
    timeplotfixture::Recording r;
    r.rate = rate;
    r.seconds = seconds;
    r.triggers = {{rate, 1}, {3 * rate, 2}};
    return r.write(base);
}

QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(rng() & 0xFF);
    return bytes;
}

// The ".info" at `path` without the lines that start with one of `starts`.
bool dropInfoLines(const QString &path, const QList<QByteArray> &starts)
{
    QList<QByteArray> kept;
    for (const QByteArray &line : readBytes(path).split('\n')) {
        if (std::none_of(starts.cbegin(), starts.cend(), [&line](const QByteArray &s) { return line.startsWith(s); }))
            kept << line;
    }
    return writeBytes(path, kept.join('\n'));
}

// What the window shows of the open recording.
struct Shown
{
    QStringList buttons;       // texts of the channel buttons shown
    QStringList axis;          // names on the time plot's channel axis, channel 1 first
    QStringList markerTexts;   // the "Description" column of the markers table
    QStringList markerLabels;  // the marker labels over the time plot, left to right
    QStringList exportTargets; // the export list
    QString current, total;    // "Current Time" and "Total Time"

    bool operator==(const Shown &o) const
    {
        return buttons == o.buttons && axis == o.axis && markerTexts == o.markerTexts
               && markerLabels == o.markerLabels && exportTargets == o.exportTargets && current == o.current
               && total == o.total;
    }
};

std::ostream &operator<<(std::ostream &out, const Shown &s)
{
    const auto list = [](const QStringList &l) { return "[" + l.join(QStringLiteral(", ")).toStdString() + "]"; };
    return out << "buttons " << list(s.buttons) << ", axis " << list(s.axis) << ", marker texts "
               << list(s.markerTexts) << ", marker labels " << list(s.markerLabels) << ", export "
               << list(s.exportTargets) << ", current " << s.current.toStdString() << ", total "
               << s.total.toStdString();
}

Shown shown(CoreHarness &h)
{
    QCoreApplication::processEvents();
    Shown s;
    for (int k = 1; k <= 32; ++k) {
        auto *button = h.gui->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k));
        if (button && button->isVisibleTo(h.gui.get()))
            s.buttons << button->text();
    }
    // Channel 1 on the highest row; rows every 50 units.
    const QwtScaleDraw *draw = widget<QwtPlot>(*h.gui, "plotEEG")->axisScaleDraw(QwtPlot::yLeft);
    QStringList axis;
    for (int row = 32; row >= 1; --row)
        axis << draw->label(50.0 * row).text().trimmed();
    while (!axis.isEmpty() && axis.first().isEmpty())
        axis.removeFirst();
    s.axis = axis;
    auto *table = widget<QTableWidget>(*h.gui, "tableMarkers");
    for (int r = 0; r < table->rowCount(); ++r)
        s.markerTexts << (table->item(r, 1) ? table->item(r, 1)->text() : QString());
    QList<QLabel *> labels = markerLabels(h);
    std::sort(labels.begin(), labels.end(), [](QLabel *a, QLabel *b) { return a->x() < b->x(); });
    for (QLabel *label : labels)
        s.markerLabels << label->text();
    auto *targets = widget<QComboBox>(*h.gui, "cbExport");
    for (int i = 0; i < targets->count(); ++i)
        s.exportTargets << targets->itemText(i);
    s.current = widget<QLabel>(*h.gui, "lblElapsedTime")->text();
    s.total = widget<QLabel>(*h.gui, "lblRemainingTime")->text();
    return s;
}

// What the window shows once it has drawn the `labels` marker labels of the first window.
Shown shownWithLabels(CoreHarness &h, int labels)
{
    EXPECT_TRUE(testutil::waitFor([&h, labels] { return markerLabels(h).size() >= labels; })) << labels << " labels";
    return shown(h);
}

QStringList nineTexts(const QStringList &first = QStringList())
{
    QStringList texts = first;
    while (texts.size() < 9)
        texts << QString();
    return texts;
}

// The window as the named recording of 10 s leaves it.
Shown namedShown()
{
    Shown s;
    s.buttons = s.axis = timeplotfixture::labels(8);
    s.markerTexts = timeplotfixture::nineDescriptions();
    s.markerLabels = QStringList{"1: Eyes open", "2: Eyes closed"};
    s.exportTargets = QStringList{".zvdf", ".edf", ".easy (uV)"};
    s.current = QStringLiteral("00:00:05");
    s.total = QStringLiteral("00:00:10");
    return s;
}

// An 8-channel 10 s recording with the markers of namedRecording that names nothing.
Shown unnamedShown(const QStringList &exportTargets, bool markers = true)
{
    Shown s;
    s.buttons = s.axis = defaultNames(8);
    s.markerTexts = nineTexts();
    if (markers)
        s.markerLabels = QStringList{"1: ", "2: "};
    s.exportTargets = exportTargets;
    s.current = QStringLiteral("00:00:05");
    s.total = QStringLiteral("00:00:10");
    return s;
}

// The window with no recording open.
Shown nothingShown()
{
    Shown s;
    s.markerTexts = nineTexts();
    s.current = s.total = QStringLiteral("00:00:00");
    return s;
}

} // namespace

using OpeningState = ShownWindow;

// A recording that names nothing: how it is written beside the named one, and what the
// window shows of it.
struct Unnamed
{
    const char *name;
    std::function<QString(const QString &base)> write; // the file to open, empty on failure
    Shown expected;
};

const Unnamed unnamedRecordings[] = {
    {"UnreadableSessionInformation",
     [](const QString &base) {
         const QString info = namedRecording(base);
         return writeBytes(info, randomBytes(3000, 7)) ? info : QString();
     },
     unnamedShown({".zvdf", ".edf"})},
    {"SessionInformationWithoutNames",
     [](const QString &base) {
         const QString info = namedRecording(base);
         return dropInfoLines(info, {"EEG montage:", "\tChannel ", "Trigger information:", "\tCode", "\t1\t", "\t2\t",
                                     "\t3\t", "\t4\t", "\t5\t", "\t6\t", "\t7\t", "\t8\t", "\t9\t"})
                    ? info
                    : QString();
     },
     unnamedShown({".zvdf", ".edf", ".easy (uV)"})},
    {"TextRecordingAlone",
     [](const QString &base) { return namedRecording(base).isEmpty() ? QString() : base + QStringLiteral(".easy"); },
     unnamedShown({".zvdf", ".edf"})},
    {"SdCardRecordingAlone",
     [](const QString &base) {
         const QString path = base + QStringLiteral(".sdeeg");
         return writeBytes(path, sdfixture::file("008", 8, false, 0, 5000)) ? path : QString();
     },
     unnamedShown({".easy"}, false)},
};

void PrintTo(const Unnamed &recording, std::ostream *out) { *out << recording.name; }

class OpeningAfterANamedRecording : public ShownWindow, public ::testing::WithParamInterface<Unnamed>
{
};

// After a recording whose session information names its channels and markers, a
// recording that names none shows the default channel names on its buttons and axis, no
// marker texts in the table or over the plot, and the export list of its own unit.
TEST_P(OpeningAfterANamedRecording, ShowsNothingOfTheNamedOne)
{
    const Unnamed &c = GetParam();
    QStringList boxes;
    ASSERT_EQ(openByClick(h, namedRecording(dir.filePath(QStringLiteral("named"))), &boxes), 500) << joined(boxes);
    EXPECT_EQ(shownWithLabels(h, 2), namedShown());

    const QString path = c.write(dir.filePath(QStringLiteral("plain")));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(openByClick(h, path, &boxes), 500) << joined(boxes);
    EXPECT_EQ(shownWithLabels(h, c.expected.markerLabels.size()), c.expected);
    picture(h, QStringLiteral("opening-state-after-named-%1").arg(QLatin1String(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Recordings, OpeningAfterANamedRecording, ::testing::ValuesIn(unnamedRecordings),
                         [](const ::testing::TestParamInfo<Unnamed> &info) { return std::string(info.param.name); });

// A ZVDF that Folder Processing wrote from a recording whose session information cannot
// be read holds no montage and no marker texts: opened after a named recording it shows
// the default names, as the offline report made from it lists them, and no marker texts.
TEST_F(OpeningState, AZvdfWithoutNamesShowsTheDefaultNamesAfterANamedRecording)
{
    const QString folder = dir.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString unreadable = namedRecording(folder + QStringLiteral("/unreadable"));
    ASSERT_FALSE(unreadable.isEmpty());
    ASSERT_TRUE(writeBytes(unreadable, randomBytes(3000, 11)));
    ASSERT_TRUE(runFolderProcessing(h, folder));
    windowtest::closeMessageBoxes(*h.gui);
    const QString zvdf = folder + QStringLiteral("/unreadable.infoConverted.zvdf");
    ASSERT_TRUE(QFileInfo(zvdf).isFile());
    EXPECT_FALSE(readBytes(zvdf).left(5000).contains("EEGMontage"));
    EXPECT_FALSE(readBytes(zvdf).left(5000).contains("TriggerInformation"));

    QStringList boxes;
    ASSERT_EQ(openByClick(h, namedRecording(dir.filePath(QStringLiteral("named"))), &boxes), 500) << joined(boxes);
    EXPECT_EQ(shownWithLabels(h, 2), namedShown());

    ASSERT_EQ(openByClick(h, zvdf, &boxes), 500) << joined(boxes);
    EXPECT_EQ(shownWithLabels(h, 2), unnamedShown({".easy", ".edf"}));
    picture(h, QStringLiteral("opening-state-zvdf-after-named"));
}

// A Folder Processing run whose last file cannot be opened (its ".easy" is missing) ends
// with nothing open: the window shows no times, no channel names and no marker texts of
// the recording shown before, as after a single opening of that file that fails.
TEST_F(OpeningState, AFailedLastBatchFileLeavesTheWindowAsAFailedOpeningDoes)
{
    const QString named = namedRecording(dir.filePath(QStringLiteral("named")), 20);
    ASSERT_FALSE(named.isEmpty());
    const QString folder = dir.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString lost = namedRecording(folder + QStringLiteral("/lost"));
    ASSERT_FALSE(lost.isEmpty());
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/lost.easy")));

    QStringList boxes;
    ASSERT_EQ(openByClick(h, named, &boxes), 500) << joined(boxes);
    EXPECT_EQ(shownWithLabels(h, 2).total, QStringLiteral("00:00:20"));
    ASSERT_TRUE(runFolderProcessing(h, folder));
    const QStringList closing = shownBoxes();
    ASSERT_EQ(closing.size(), 1) << joined(closing);
    EXPECT_TRUE(closing.first().startsWith(QStringLiteral("Batch finished: 0 of 1 files converted, 1 failed")))
        << closing.first().toStdString();
    windowtest::closeMessageBoxes(*h.gui);
    const Shown afterBatch = shown(h);
    picture(h, QStringLiteral("opening-state-after-failed-batch"));
    EXPECT_EQ(afterBatch, nothingShown());

    ASSERT_EQ(openByClick(h, named, &boxes), 500) << joined(boxes);
    EXPECT_EQ(shownWithLabels(h, 2).total, QStringLiteral("00:00:20"));
    ASSERT_EQ(openByClick(h, lost, &boxes), 0);
    EXPECT_EQ(joined(boxes), joined({QStringLiteral("Error: file %1/lost.easy not found.").arg(folder)}));
    EXPECT_EQ(shown(h), afterBatch);
    picture(h, QStringLiteral("opening-state-after-failed-opening"));
}

// The names reach the processing as well as the screen: after a recording that names
// its eight channels, a ".easy" opened alone names none, so its average reference (of
// the named channels) takes nothing off channel 1, whose trace keeps its own 40 µV tone
// rather than the other channels' louder tones, a share of each.
TEST_F(OpeningState, TheAverageReferenceOfATextRecordingAloneCountsNoneOfTheLastNames)
{
    QStringList boxes;
    ASSERT_EQ(openByClick(h, namedRecording(dir.filePath(QStringLiteral("named"))), &boxes), 500) << joined(boxes);

    // Channel c: a sine of 7 + 2c Hz, (c + 1) x 20 µV.
    const timeplotfixture::Recording tones = timeplotfixture::tones(10, 7.0, 20.0, 2.0);
    ASSERT_FALSE(tones.write(dir.filePath(QStringLiteral("tones"))).isEmpty());
    ASSERT_EQ(openByClick(h, dir.filePath(QStringLiteral("tones.easy")), &boxes), 500) << joined(boxes);
    clickTab(h, "tabWidget", 0);
    auto *reference = widget<QComboBox>(*h.gui, "comboRefChan");
    ASSERT_TRUE(windowtest::pressKey(reference, Qt::Key_End));
    ASSERT_EQ(reference->currentText(), QStringLiteral("Average"));
    offlinefixture::settle(h);

    clickTab(h, "tabWidget", 1); // EEG ANALYSIS, its Spectrum page
    const double length = widget<QLineEdit>(*h.gui, "txtTimeD")->text().toDouble();
    expectWholeTrace(*h.gui, "plotSpectrumCh", "uVChSpectrum", length, 40.0);
}

// A recording whose session information gives no sampling rate is shown and converted at
// the rate of its timestamps, and the user is told so: at the opening, with each
// conversion, and in the closing box of a Folder Processing run.
class SessionFileWithoutARate : public ShownWindow, public ::testing::WithParamInterface<int>
{
};

TEST_P(SessionFileWithoutARate, SaysTheRateTakenAtEachStep)
{
    const int rate = GetParam();
    const QString folder = dir.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString info = namedRecording(folder + QStringLiteral("/norate"), 10, rate);
    ASSERT_FALSE(info.isEmpty());
    ASSERT_TRUE(dropInfoLines(info, {"EEG sampling rate:"}));
    ASSERT_FALSE(readBytes(info).contains("EEG sampling rate"));
    const QString note = QStringLiteral("The session information in norate.info gives no sampling rate: norate.easy is "
                                        "shown and converted at %1 samples per second, the rate of its timestamps.")
                             .arg(rate);

    QStringList boxes;
    ASSERT_EQ(openByClick(h, info, &boxes, QStringLiteral("opening-state-no-rate-%1").arg(rate)), rate);
    EXPECT_EQ(joined(boxes), joined({note}));
    EXPECT_EQ(widget<QLabel>(*h.gui, "lblRemainingTime")->text(), QStringLiteral("00:00:10"));

    const QString outputs = dir.filePath(QStringLiteral("out"));
    for (const char *target : {".zvdf", ".edf"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(exportByClick(h, QLatin1String(target), outputs + QLatin1String(target)));
        EXPECT_TRUE(QFileInfo(outputs + QLatin1String(target)).isFile());
        EXPECT_EQ(joined(shownBoxes()), joined({note}));
        windowtest::closeMessageBoxes(*h.gui);
    }

    ASSERT_TRUE(runFolderProcessing(h, folder));
    const QStringList closing = shownBoxes(QStringLiteral("opening-state-no-rate-batch-%1").arg(rate));
    ASSERT_EQ(closing.size(), 1) << joined(closing);
    const QStringList lines = closing.first().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("Batch finished: 1 of 1 files converted")) << joined(lines);
    EXPECT_EQ(lines.count(QStringLiteral("- norate.info: ") + note), 1) << joined(lines);
    windowtest::closeMessageBoxes(*h.gui);
}

INSTANTIATE_TEST_SUITE_P(Rates, SessionFileWithoutARate, ::testing::Values(1000, 500),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "PerSecond";
                         });

// The rate a recording is shown and converted at, as a user meets it through the real
// window and controller: recordings at rates the window does not show, and recordings
// whose session information gives no rate, cannot be read, or gives a rate their own
// timestamps contradict, opened with the Open button, run through Folder Processing and
// exported to EDF+ there.
#include "timeplotrecordings.h"
#include "windowviews.h"

#include "widgets/dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <QTextEdit>

#include <functional>

#include <edflib.h>
#include <gtest/gtest.h>

using namespace windowviews;

namespace
{
// Writes `recording` as `base`.easy and `base`.info, the ".info" giving its rate; the
// ".info" path (empty on failure).
QString writeAtItsRate(const timeplotfixture::Recording &recording, const QString &base)
{
    const QString info = recording.write(base);
    if (info.isEmpty() || recording.rate == 500 || recording.rate == 1000)
        return info;
    // The program writes only the rates it records at; another is written by hand.
    QByteArray header = readBytes(info);
    if (!header.contains("EEG sampling rate: 500 Samples/second\r\n"))
        return QString();
    header.replace("EEG sampling rate: 500 ", "EEG sampling rate: " + QByteArray::number(recording.rate) + ' ');
    return writeBytes(info, header) ? info : QString();
}

// A tone recording of `seconds` at `rate` samples per second, with its ".info"; the ".info" path.
QString toneRecording(const QString &base, int rate, int seconds = 10)
{
    timeplotfixture::Recording tone;
    tone.rate = rate;
    tone.seconds = seconds;
    tone.toneHz = 11.0;
    tone.accelerometer = false;
    return writeAtItsRate(tone, base);
}

// Turns down any question box (one with its No button shown) while it lives; message
// boxes are left as they are.
class TurnDownQuestions
{
public:
    TurnDownQuestions()
    {
        QObject::connect(&_timer, &QTimer::timeout, [] {
            QWidget *box = QApplication::activeModalWidget();
            auto *no = box ? box->findChild<QAbstractButton *>(QStringLiteral("buttonReject")) : nullptr;
            if (no && no->isVisible())
                no->click();
        });
        _timer.start(10);
    }

private:
    QTimer _timer;
};

// The report, asked for with its button on its page: the box it brings up (a question it
// should not ask is turned down), and whether it asked for the recording's working copy.
QStringList askForReport(CoreHarness &h, bool *copyAsked)
{
    SignalSpy copies(h.gui.get(), SIGNAL(requestCreateTemporaryFile(int,int)));
    auto *report = widget<QPushButton>(*h.gui, "btnGenerateReport");
    windowtest::reveal(report);
    EXPECT_TRUE(report->isVisible() && report->isEnabled());
    TurnDownQuestions turnDown;
    QTest::mouseClick(report, Qt::LeftButton);
    offlinefixture::settle(h);
    *copyAsked = !copies.isEmpty();
    const QStringList shown = shownBoxes();
    windowtest::closeMessageBoxes(*h.gui);
    return shown;
}

// What an EDF+ file holds, read by EDFlib.
struct EdfFacts
{
    bool read = false;
    long long records = 0;
    int samplesPerRecord = 0; // of the first signal
    QStringList labels;       // of the EEG signals
    QVector<double> onsets;   // of the annotations, in seconds
};

EdfFacts readEdf(const QString &path, int eegSignals)
{
    EdfFacts facts;
    edf_hdr_struct hdr;
    if (edfopen_file_readonly(path.toLocal8Bit().constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS) != 0)
        return facts;
    facts.read = true;
    facts.records = hdr.datarecords_in_file;
    facts.samplesPerRecord = hdr.edfsignals > 0 ? hdr.signalparam[0].smp_in_datarecord : 0;
    for (int s = 0; s < eegSignals && s < hdr.edfsignals; ++s)
        facts.labels << QString::fromLatin1(hdr.signalparam[s].label).trimmed();
    for (long long n = 0; n < hdr.annotations_in_file; ++n) {
        edf_annotation_struct annotation;
        if (edf_get_annotation(hdr.handle, int(n), &annotation) == 0)
            facts.onsets << double(annotation.onset) / EDFLIB_TIME_DIMENSION;
    }
    edfclose_file(hdr.handle);
    return facts;
}

} // namespace

using RecordingRates = ShownWindow;

// A recording at a rate the window does not show is refused at the opening, with its
// rate and the rates shown; nothing of it is shown, and the report (like the conversions,
// which work on the open recording) asks for a recording.
TEST_F(RecordingRates, ARateTheWindowDoesNotShowIsRefusedAtTheOpening)
{
    const QString good = toneRecording(dir.filePath(QStringLiteral("good")), 500, 6);
    ASSERT_FALSE(good.isEmpty());
    QStringList shown;
    ASSERT_EQ(openByClick(h, good, &shown), 500);
    for (int rate : {250, 1024, 2000}) {
        SCOPED_TRACE(rate);
        const QString name = QStringLiteral("tone%1").arg(rate);
        const QString path = toneRecording(dir.filePath(name), rate, 6);
        ASSERT_FALSE(path.isEmpty());

        EXPECT_EQ(openByClick(h, path, &shown, QStringLiteral("rates-refused-%1").arg(rate)), 0);
        EXPECT_EQ(joined(shown), joined({QStringLiteral("Cannot open file %1.info: its sampling rate is %2 samples "
                                                        "per second, and the window shows recordings of 500 and 1000 "
                                                        "samples per second only.")
                                             .arg(name)
                                             .arg(rate)}));
        EXPECT_FALSE(widget<QLabel>(*h.gui, "ledBluetooth")->isEnabled());
        EXPECT_EQ(widget<QSlider>(*h.gui, "sliderFile")->maximum(), 0);

        bool copyAsked = false;
        EXPECT_EQ(joined(askForReport(h, &copyAsked)),
                  joined({QStringLiteral("No recording is open.\nPlease open a recording first.")}));
        EXPECT_FALSE(copyAsked);
    }
}

// The rate a recording is shown at is the one its timestamps keep, whatever its session
// information says or fails to say: it runs for its true length, a tone is analysed at
// its own frequency, and what the session information did not give is said.
TEST_F(RecordingRates, TheRateIsTheOneTheTimestampsKeep)
{
    // Labels of a recording shown before, which must not pass for the next one's.
    const QString labelled = toneRecording(dir.filePath(QStringLiteral("labelled")), 500, 6);
    ASSERT_FALSE(labelled.isEmpty());
    struct Case
    {
        const char *name;
        int rate;                               // of the samples and their timestamps
        std::function<QByteArray(QByteArray)> header; // the ".info" as it is stored
        QStringList names;                      // the channel buttons' texts
        QString message;                        // the box the opening brings up, if any
    };
    auto replace = [](const char *from, const char *to) {
        return [=](QByteArray info) { return info.replace(from, to); };
    };
    const Case cases[] = {
        {"unreadable", 1000, [](QByteArray) { return notSessionInformation; }, defaultNames(8),
         QStringLiteral("The session information in unreadable.info cannot be read: unreadable.easy is shown and "
                        "converted with default channel names and 1000 samples per second, the rate of its "
                        "timestamps.")},
        {"norate", 1000, replace("EEG sampling rate: 1000 Samples/second\r\n", ""), timeplotfixture::labels(8),
         QStringLiteral("The session information in norate.info gives no sampling rate: norate.easy is shown and "
                        "converted at 1000 samples per second, the rate of its timestamps.")},
        {"says500", 1000, replace("EEG sampling rate: 1000 ", "EEG sampling rate: 500 "), timeplotfixture::labels(8),
         QStringLiteral("The session information in says500.info gives 500 samples per second, but the timestamps of "
                        "says500.easy are 1 ms apart: the recording is shown and converted at 1000 samples per "
                        "second.")},
        {"says1000", 500, replace("EEG sampling rate: 500 ", "EEG sampling rate: 1000 "), timeplotfixture::labels(8),
         QStringLiteral("The session information in says1000.info gives 1000 samples per second, but the timestamps "
                        "of says1000.easy are 2 ms apart: the recording is shown and converted at 500 samples per "
                        "second.")},
    };
    QStringList shown;
    ASSERT_EQ(openByClick(h, labelled, &shown), 500);
    // Each case follows a recording with electrode names.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = toneRecording(dir.filePath(QLatin1String(c.name)), c.rate);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray stored = c.header(readBytes(path));
        ASSERT_NE(stored, readBytes(path));
        ASSERT_TRUE(writeBytes(path, stored));

        EXPECT_EQ(openByClick(h, path, &shown, QStringLiteral("rates-opened-%1").arg(QLatin1String(c.name))), c.rate);
        EXPECT_EQ(joined(shown), joined(c.message.isEmpty() ? QStringList() : QStringList{c.message}));
        EXPECT_EQ(widget<QSlider>(*h.gui, "sliderFile")->maximum(), 10);
        EXPECT_EQ(widget<QLabel>(*h.gui, "lblRemainingTime")->text(), QStringLiteral("00:00:10"));
        EXPECT_EQ(channelButtonTexts(h, 8), c.names);

        offlinefixture::speedUpPlayback(h, 5);
        clickTab(h, "tabWidget", 1); // EEG ANALYSIS, its Spectrum page
        playFor(h, 2);
        EXPECT_NEAR(spectrumPeak(*h.gui), 11.0, 1.0);
        picture(h, QStringLiteral("rates-spectrum-%1").arg(QLatin1String(c.name)));
        clickTab(h, "tabWidget", 0);
    }
}

// A second that does not start when it should is told with the signed difference in
// milliseconds and what was expected.
TEST_F(RecordingRates, AWrongTimestampIsToldAsASignedDifference)
{
    timeplotfixture::Recording recording;
    recording.seconds = 10;
    const QString path = recording.write(dir.filePath(QStringLiteral("back")));
    ASSERT_FALSE(path.isEmpty());
    // From 5.2 s on, every timestamp half a second back.
    const QString easy = dir.filePath(QStringLiteral("back.easy"));
    QList<QByteArray> lines = readBytes(easy).split('\n');
    for (int k = 2600; k < lines.size(); ++k) {
        const int tab = lines[k].lastIndexOf('\t');
        if (tab > 0)
            lines[k] = lines[k].left(tab + 1) + QByteArray::number(lines[k].mid(tab + 1).toULongLong() - 500);
    }
    ASSERT_TRUE(writeBytes(easy, lines.join('\n')));

    QStringList shown;
    EXPECT_EQ(openByClick(h, path, &shown, QStringLiteral("rates-wrong-timestamps")), 500);
    const quint64 first = recording.firstTimeStamp;
    EXPECT_EQ(joined(shown), joined({QStringLiteral("Wrong timestamps found while checking file\n%1\n-500 ms: second "
                                                    "6 starts at %2 ms, where %3 ms was expected.")
                                         .arg(easy)
                                         .arg(first + 5500)
                                         .arg(first + 6000)}));
}

// Folder Processing over a folder with a recording at 1000 samples per second whose
// session information cannot be read, and one whose timestamps keep no steady rate
// either: the first is converted at its own rate and length with default channel names
// and said to be, the second is named as failed, with the reason.
TEST_F(RecordingRates, FolderProcessingConvertsAtTheTimestampsRateOrNamesTheRecording)
{
    const QString folder = dir.path();
    timeplotfixture::Recording good;
    good.seconds = 4;
    ASSERT_FALSE(good.write(folder + QStringLiteral("/a_good")).isEmpty());
    // Markers at 1.5, 3.0 and 5.0 s.
    timeplotfixture::Recording fast;
    fast.rate = 1000;
    fast.seconds = 20;
    fast.triggers = {{1500, 1}, {3000, 2}, {5000, 3}};
    ASSERT_FALSE(fast.write(folder + QStringLiteral("/g_unreadable")).isEmpty());
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/g_unreadable.info"), notSessionInformation));
    timeplotfixture::Recording uneven;
    uneven.rate = 1024;
    uneven.seconds = 4;
    ASSERT_FALSE(writeAtItsRate(uneven, folder + QStringLiteral("/u_uneven")).isEmpty());
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/u_uneven.info"), notSessionInformation));

    ASSERT_TRUE(runFolderProcessing(h, folder));

    const QStringList shown = shownBoxes(QStringLiteral("rates-batch-closing-box"));
    ASSERT_EQ(shown.size(), 1) << joined(shown);
    const QStringList lines = shown.first().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("Batch finished: 2 of 3 files converted, 1 failed")) << shown.first().toStdString();
    const QString failed = QStringLiteral("- u_uneven.info: Cannot open file u_uneven.info: its session information "
                                          "cannot be read, and the timestamps of u_uneven.easy are not evenly spaced "
                                          "at 1 ms (1000 samples per second) or 2 ms (500 samples per second), so its "
                                          "sampling rate is not known.");
    const QString converted = QStringLiteral("- g_unreadable.info: The session information in g_unreadable.info cannot "
                                             "be read: g_unreadable.easy is shown and converted with default channel "
                                             "names and 1000 samples per second, the rate of its timestamps.");
    EXPECT_EQ(lines.count(failed), 1) << shown.first().toStdString();
    EXPECT_EQ(lines.count(converted), 1) << shown.first().toStdString();
    EXPECT_GT(lines.indexOf(converted), lines.indexOf(QStringLiteral("Converted, with these messages:")));
    windowtest::closeMessageBoxes(*h.gui);

    // Its EDF+ file: 1000 samples a second, as long as the recording (less what the
    // export's high-pass filter takes at its edges, and the part of a second before the
    // first whole one), its markers 1.5 and 2 s apart, default names.
    const EdfFacts edf = readEdf(folder + QStringLiteral("/g_unreadable.infoConverted.edf"), 8);
    ASSERT_TRUE(edf.read);
    EXPECT_EQ(edf.samplesPerRecord, 1000);
    EXPECT_GE(edf.records, 18);
    EXPECT_LE(edf.records, 20);
    EXPECT_EQ(edf.labels, defaultNames(8));
    ASSERT_EQ(edf.onsets.size(), 3);
    EXPECT_NEAR(edf.onsets[1] - edf.onsets[0], 1.5, 0.001);
    EXPECT_NEAR(edf.onsets[2] - edf.onsets[1], 2.0, 0.001);
    // Nothing is written for the recording that failed.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/u_uneven.infoConverted.edf")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/u_uneven.infoConverted.zvdf")));

    // Its ZVDF file, opened, is the recording at its rate and length.
    QStringList opening;
    EXPECT_EQ(openByClick(h, folder + QStringLiteral("/g_unreadable.infoConverted.zvdf"), &opening), 1000);
    EXPECT_TRUE(opening.isEmpty()) << joined(opening);
    EXPECT_EQ(widget<QLabel>(*h.gui, "lblRemainingTime")->text(), QStringLiteral("00:00:20"));
}

// A single conversion of a recording whose session information cannot be read says, as
// its opening did, what it took for it: default channel names and its timestamps' rate.
TEST_F(RecordingRates, ASingleConversionSaysWhatItTookForTheRecording)
{
    const QString path = toneRecording(dir.filePath(QStringLiteral("unreadable")), 1000);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(writeBytes(path, notSessionInformation));
    const QString note = QStringLiteral("The session information in unreadable.info cannot be read: unreadable.easy is "
                                        "shown and converted with default channel names and 1000 samples per "
                                        "second, the rate of its timestamps.");
    QStringList shown;
    ASSERT_EQ(openByClick(h, path, &shown), 1000);
    EXPECT_EQ(joined(shown), joined({note}));

    auto *targets = widget<QComboBox>(*h.gui, "cbExport");
    auto *exportButton = widget<QPushButton>(*h.gui, "btnExport");
    struct Target
    {
        const char *text;
        QObject *finisher; // whose conversionFinished() ends it
    };
    const Target each[] = {{".zvdf", &h.manager->fileReader()}, {".edf", h.manager.get()}};
    for (const Target &t : each) {
        SCOPED_TRACE(t.text);
        const QString output = dir.filePath(QStringLiteral("out") + QLatin1String(t.text));
        FileDialogs dialogs;
        dialogs.saveFile = [output](QWidget *, const QString &, const QString &, const QString &) { return output; };
        h.gui->setFileDialogs(dialogs);
        ASSERT_GE(targets->findText(QLatin1String(t.text)), 0);
        targets->setCurrentIndex(targets->findText(QLatin1String(t.text)));
        SignalSpy finished(t.finisher, SIGNAL(conversionFinished()));
        windowtest::reveal(exportButton);
        QTest::mouseClick(exportButton, Qt::LeftButton);
        ASSERT_TRUE(finished.count() > 0 || finished.wait(testutil::WorkTimeoutMs));
        offlinefixture::settle(h);
        EXPECT_TRUE(QFileInfo(output).isFile());
        EXPECT_EQ(joined(shownBoxes(QStringLiteral("rates-converted-to-%1").arg(QLatin1String(t.text + 1)))),
                  joined({note}));
        windowtest::closeMessageBoxes(*h.gui);
    }
    EXPECT_EQ(readEdf(dir.filePath(QStringLiteral("out.edf")), 8).samplesPerRecord, 1000);
}

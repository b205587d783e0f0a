// Recording control through the real window and controller: samples arrive as the device
// link's signals, the files are read back with the recording reader.

#include "playedrecording.h"
#include "recordingprobe.h"

#include "recording/filereader.h"
#include "recording/timebase.h"
#include "simulateddevice.h"
#include "testutil.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace recordingtest;

namespace {

// Returns a settings callback that sets the device type and output folder first and then runs the
// optional extra callback. Because of that order, a test's own keys are applied last and can
// replace either of the two values.
std::function<void(QSettings &)> amplifierIn(const QString &folder, std::function<void(QSettings &)> more = {})
{
    // Captures folder and more by value, because the returned lambda is called after this
    // function's parameters are gone.
    return [folder, more](QSettings &s) {
        s.setValue("DeviceType", "Kelora8");
        s.setValue("defaultOutDir", folder);
        if (more)
            more(s);
    };
}

} // namespace

// Nine marker descriptions are stored with only index 2 filled, and ZVDF output is on. The test
// streams samples around a key press of "3", stops the recording, and then reads the easy file and
// the ZVDF file back against what was sent.
TEST(Recording, EasyAndZvdfReadBackAndAMarkerKeyReachesBoth)
{
    QTemporaryDir out;
    CoreHarness h(amplifierIn(out.path(), [](QSettings &s) {
        s.setValue("exportToZVDF", true);
        s.beginWriteArray("markers");
        // Key "3" picks the description at index 2, so key n maps to index n-1; the marker
        // expectations further down depend on this.
        for (int i = 0; i < 9; ++i) {
            s.setArrayIndex(i);
            s.setValue("description", i == 2 ? QStringLiteral("blink") : QString());
        }
        s.endArray();
    }));
    Manager &m = *h.manager;
    // The spies are attached before the start so that the file-id signal emitted by the start
    // itself is counted.
    SignalSpy fileIds(&m, &Manager::onSetCurrentFileID);
    SignalSpy finished(&m, &Manager::fileWritingFinished);
    SignalSpy markers(&m, &Manager::newMarker);
    SignalSpy triggers(&m, &Manager::newTrigger);

    m.startEEGRecording();
    // A start with no arguments arms the recording timer and marks the recording as EEG only.
    EXPECT_TRUE(RecordingProbe::recordingTimer(m).isActive());
    EXPECT_TRUE(RecordingProbe::eegOnly(m));
    const QString easy = m.fileWriter().getEasyFileName();
    // Named before any sample has arrived: the plain name, no folder.
    ASSERT_EQ(fileIds.count(), 1);
    // The first argument of the first file-id signal is a bare file name ending in
    // _Patient01.info.
    EXPECT_TRUE(fileIds.at(0).at(0).toString().endsWith(QStringLiteral("_Patient01.info")));
    EXPECT_FALSE(fileIds.at(0).at(0).toString().contains(QLatin1Char('/')));

    // The key is pressed in the middle of the stream, on the wall clock the triggers
    // take: the stream runs 2 ms a sample from a second before the press to at least
    // 100 ms after it, however long the sending takes.
    QVector<ChannelData> sent;
    // t0 is set one second back. At 2 ms a sample, samples 0 to 499 span t0 to t0+998, so they end
    // at about the press time.
    const qint64 t0 = getCurrentTimeStamp() - 1000;
    for (int i = 0; i < 500; ++i) {
        sent << eegSample(i, t0);
        emit m.device().newEEGData(sent.last());
    }
    const qint64 pressed = getCurrentTimeStamp();
    emit h.gui->newKeyPressEvent(QStringLiteral("3"));
    // Sending goes on past index 1000 until the last time stamp reaches pressed+100. If the first
    // 500 took 1500 ms, pressed is about t0+2500, so the loop runs to index 1300 and sends 1301
    // samples in all.
    for (int i = 500; i < 1000 || sent.last().timeStamp < pressed + 100; ++i) {
        sent << eegSample(i, t0);
        emit m.device().newEEGData(sent.last());
    }
    // The final count depends on how long the sending took, so it is read here rather than fixed
    // in advance.
    const int samples = sent.size();
    m.stopEEGRecording();

    // One key press gives exactly one marker (code 3 with the index-2 text) and exactly one
    // trigger with the same code.
    ASSERT_EQ(markers.count(), 1);
    EXPECT_EQ(markers.at(0).at(0).toInt(), 3);
    EXPECT_EQ(markers.at(0).at(1).toString(), QStringLiteral("blink"));
    ASSERT_EQ(triggers.count(), 1);
    EXPECT_EQ(triggers.at(0).at(0).value<Trigger>().code, 3);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(RecordingProbe::isRecordingOpen(m));
    EXPECT_FALSE(RecordingProbe::recordingTimer(m).isActive());
    EXPECT_TRUE(QFile::exists(sibling(easy, "info")));
    // The info file's first line carries t0, which is the time stamp of sample 0.
    EXPECT_TRUE(readAll(sibling(easy, "info")).startsWith("StartDate (first EEG timestamp): " + QByteArray::number(t0) + "\r\n"));

    {
        FileReader reader;
        // The easy file must return every sample exactly: same count, same time stamps and all
        // eight channel values equal.
        ASSERT_TRUE(reader.startOpening(easy, false, false));
        const PlayedRecording p = playRecording(reader, false);
        ASSERT_EQ(p.eeg.size(), samples);
        for (int i = 0; i < samples; ++i) {
            const ChannelData &in = sent.at(i);
            ASSERT_EQ(p.eeg.at(i).timeStamp, in.timeStamp) << i;
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(p.eeg.at(i).data[c], in.data[c]) << i << " " << c;
        }
        EXPECT_EQ(p.markerCodes(), QList<int>{3});
    }
    {
        FileReader reader;
        SignalSpy opened(&reader, &FileReader::openingFinished);
        ASSERT_TRUE(reader.startOpening(sibling(easy, "zvdf"), false, false));
        // openingFinished reports 8 channels, the sample count sent and 500 samples a second,
        // which matches the 2 ms spacing.
        ASSERT_EQ(opened.count(), 1);
        EXPECT_EQ(opened.at(0).at(1).toInt(), 8);
        EXPECT_EQ(opened.at(0).at(2).toInt(), samples);
        EXPECT_EQ(opened.at(0).at(3).toInt(), 500);
        EXPECT_EQ(reader.getZVDFVersion(), QStringLiteral("1.2"));
        // The first time stamp is stored unsigned, so t0 is cast to compare.
        EXPECT_EQ(reader.getFirstTimeStamp(), quint64(t0));
        const PlayedRecording p = playRecording(reader, true);
        ASSERT_EQ(p.eeg.size(), samples);
        // Values read back from ZVDF are not exact, so each channel may differ from the sent value
        // by at most this step. Time stamps must still match exactly.
        const double step = 400000000.0 / 8388607.0;
        for (int i = 0; i < samples; ++i) {
            const ChannelData &in = sent.at(i);
            ASSERT_EQ(p.eeg.at(i).timeStamp, in.timeStamp) << i;
            for (int c = 0; c < 8; ++c)
                ASSERT_LE(std::abs(double(p.eeg.at(i).data[c]) - in.data[c]), step) << i << " " << c;
        }
        EXPECT_EQ(p.markerCodes(), QList<int>{3});
    }
}

// Which outputs stay once a recording ends, by the options chosen when it ends. The
// recording starts with every output on, so each file exists before the clean-up.
TEST(Recording, OutputRemovalMatrix)
{
    // In each row, the four flags are the slider choices made just before the stop. kept is the
    // sorted list of suffixes expected in the folder afterwards.
    const struct {
        bool edf, easy, zvdf, stim;
        QStringList kept; // suffixes left in the folder
    } rows[] = {
        {false, true, true, true, {"easy", "info", "stim", "zvdf"}},
        {false, false, true, false, {"info", "zvdf"}},
        {false, true, false, false, {"easy", "info"}},
        {false, false, false, true, {"info", "stim"}},
        {false, false, false, false, {"info"}},
        // The conversion reads the text file, which goes once the EDF+ file is complete;
        // nothing else is removed when EDF+ is chosen.
        {true, false, false, false, {"edf", "info", "stim", "zvdf"}},
        {true, true, true, false, {"easy", "edf", "info", "stim", "zvdf"}},
    };
    // An output that is switched on is sent as slider value 0 and one that is off as 1; for
    // example, the row with easy set keeps the easy file.
    auto slider = [](bool on) { return on ? 0 : 1; };
    for (const auto &row : rows) {
        // This label goes into every failure message so a failing row can be identified.
        const std::string where = "edf " + std::to_string(row.edf) + " easy " + std::to_string(row.easy) + " zvdf "
                                  + std::to_string(row.zvdf) + " stim " + std::to_string(row.stim);
        QTemporaryDir out;
        CoreHarness h(amplifierIn(out.path(), [](QSettings &s) {
            s.setValue("exportToZVDF", true);
            s.setValue("exportToSTIM", true);
        }));
        Manager &m = *h.manager;
        m.startEEGRecording();
        // Stimulation writing is started explicitly so that a stim file exists before the
        // clean-up.
        RecordingProbe::startWritingStimData(m);
        // A fixed start time is enough here because nothing is compared with the wall clock.
        const qint64 t0 = 1700000000000;
        // The EDF+ file holds whole seconds of the filtered copy.
        const int samples = row.edf ? 3000 : 500;
        for (int i = 0; i < samples; ++i) {
            emit m.device().newEEGData(eegSample(i, t0));
            // Each EEG sample is followed by two stimulation samples, with indices 2i and 2i+1.
            emit m.device().newStimulationData(stimSample(2 * i, t0));
            emit m.device().newStimulationData(stimSample(2 * i + 1, t0));
        }
        emit h.gui->edfSlider_valueChanged(slider(row.edf));
        emit h.gui->easySlider_valueChanged(slider(row.easy));
        emit h.gui->zvdfSlider_valueChanged(slider(row.zvdf));
        emit h.gui->stimSlider_valueChanged(slider(row.stim));
        // The spies are made after streaming, so they only record what the stop and the conversion
        // emit.
        SignalSpy converted(&m, &Manager::conversionFinished);
        SignalSpy exportMessages(&m.edfWriter(), &EDFWriter::newMessage);
        m.stopEEGRecording();
        if (row.edf)
            ASSERT_TRUE(converted.count() > 0 || converted.wait(testutil::WorkTimeoutMs)) << where;
        settle();
        // Every message emitted by the EDF writer during export counts as a failure for this row.
        for (const QList<QVariant> &a : exportMessages)
            ADD_FAILURE() << where << " export: " << a.at(1).toString().toStdString();

        QStringList suffixes;
        for (const QString &f : filesIn(out.path()))
            suffixes << QFileInfo(f).suffix();
        suffixes.sort();
        EXPECT_EQ(suffixes, row.kept) << where << " got " << suffixes.join(' ').toStdString();
    }
}

// The time edit sets a ten-second limit. Each manual tick after the fake clock moves one second
// reports remaining and elapsed seconds, and the tenth tick only asks for the recording to finish.
TEST(Recording, TimerOfTenSecondsEndsAndFinalisesAtTheTenthTick)
{
    QTemporaryDir out;
    CoreHarness h(amplifierIn(out.path()));
    Manager &m = *h.manager;
    // Editing the time to 10 stores both the timer flag and the duration in the settings.
    emit h.gui->timeEdit_editingFinished(10);
    EXPECT_TRUE(m.settings().value("timer").toBool());
    EXPECT_EQ(m.settings().value("timerDuration").toInt(), 10);

    SignalSpy remaining(&m, &Manager::remainingSeconds);
    SignalSpy elapsed(&m, &Manager::elapsedSeconds);
    SignalSpy finishRequests(&m, &Manager::requestFinishRecording);
    SignalSpy finished(&m, &Manager::fileWritingFinished);
    m.startEEGRecording();
    const QString easy = m.fileWriter().getEasyFileName();
    for (int tick = 1; tick <= 9; ++tick) {
        // The last argument moves on by 500 each tick, so the nine batches form one run of 4500
        // samples. That total is what the info file reports below.
        sendEEG(m, 500, 1700000000000, 500 * (tick - 1));
        h.clock.advance(1000);
        // Ticks are driven by hand after advancing the fake clock, so no real second has to pass.
        RecordingProbe::tick(m);
        ASSERT_EQ(remaining.count(), tick);
        EXPECT_EQ(remaining.last().at(0).toInt(), 10 - tick);
        ASSERT_EQ(elapsed.count(), tick);
        EXPECT_EQ(elapsed.last().at(0).toInt(), tick);
        EXPECT_EQ(finishRequests.count(), 0);
    }
    EXPECT_TRUE(RecordingProbe::isRecordingOpen(m));
    h.clock.advance(1000);
    RecordingProbe::tick(m);
    // The tenth tick emits a finish request but no tenth remaining or elapsed signal, and it stops
    // the timer.
    EXPECT_EQ(finishRequests.count(), 1);
    EXPECT_EQ(remaining.count(), 9);
    EXPECT_EQ(elapsed.count(), 9);
    EXPECT_FALSE(RecordingProbe::recordingTimer(m).isActive());
    // The stop runs queued.
    EXPECT_EQ(finished.count(), 0);
    // Processing pending events lets the queued stop run, and after that the recording is closed.
    settle();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(RecordingProbe::isRecordingOpen(m));
    EXPECT_TRUE(readAll(sibling(easy, "info")).contains("Number of records of EEG: 4500\r\n"));

    // A duration of 0 switches the limit off.
    SignalSpy zero(&m, &Manager::remainingSeconds);
    // A duration of 0 emits exactly one remaining-seconds signal with value 0 and clears the timer
    // flag.
    emit h.gui->timeEdit_editingFinished(0);
    ASSERT_EQ(zero.count(), 1);
    EXPECT_EQ(zero.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(m.settings().value("timer").toBool());
}

TEST(Recording, StimulatingStartHasNoTimer)
{
    QTemporaryDir out;
    CoreHarness h(amplifierIn(out.path()));
    Manager &m = *h.manager;
    // Starting with these arguments leaves the timer off and puts _PreEEG_ into the file name. The
    // second start below is also untimed and is not EEG only.
    m.startEEGRecording(true, false, false);
    EXPECT_FALSE(RecordingProbe::recordingTimer(m).isActive());
    EXPECT_TRUE(QFileInfo(m.fileWriter().getEasyFileName()).fileName().contains("_PreEEG_Patient01"));
    m.stopEEGRecording();
    m.startEEGRecording(false, true, false);
    EXPECT_FALSE(RecordingProbe::recordingTimer(m).isActive());
    EXPECT_FALSE(RecordingProbe::eegOnly(m));
    m.stopEEGRecording();
}

TEST(Recording, UnwritableFolderEndsTheRecordingWithTheMessage)
{
    // The temporary file is opened so that it exists on disk. The output path then lies beneath a
    // file, where no folder can be created.
    QTemporaryFile notAFolder;
    ASSERT_TRUE(notAFolder.open());
    CoreHarness h(amplifierIn(notAFolder.fileName() + QStringLiteral("/records")));
    Manager &m = *h.manager;
    SignalSpy messages(&m, &Manager::newMessage);
    SignalSpy finishRequests(&m, &Manager::requestFinishRecording);
    m.startEEGRecording();
    // The failed start emits exactly one message, with first argument 5 and this text.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toInt(), 5);
    EXPECT_EQ(messages.at(0).at(1).toString(),
              QStringLiteral("Error opening the recording file. Check that the file is not already in use and that "
                             "the output directory exists."));
    // The start failure asks for the finish itself and leaves the timer off. The recording closes
    // once pending events have run.
    EXPECT_EQ(finishRequests.count(), 1);
    EXPECT_FALSE(RecordingProbe::recordingTimer(m).isActive());
    settle();
    EXPECT_FALSE(RecordingProbe::isRecordingOpen(m));
    // No second message about the recording (the streaming server may report a taken
    // port meanwhile when another program holds it).
    int recordingMessages = 0;
    // Only messages that mention the recording file are counted, because the streaming server may
    // add messages of its own.
    for (const QList<QVariant> &a : messages)
        recordingMessages += a.at(1).toString().contains(QStringLiteral("recording file")) ? 1 : 0;
    EXPECT_EQ(recordingMessages, 1);
}

TEST(Recording, WriteErrorStopsTimerAndRecordingWhichGetsItsInfo)
{
    QTemporaryDir out;
    CoreHarness h(amplifierIn(out.path()));
    Manager &m = *h.manager;
    SignalSpy messages(&m, &Manager::newMessage);
    SignalSpy finished(&m, &Manager::fileWritingFinished);
    m.startEEGRecording();
    sendEEG(m, 100, 1700000000000);

    // A NoError status changes nothing: no message is emitted and the timer keeps running.
    m.onFileWriterStatus(FileWriter::NoError);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(RecordingProbe::recordingTimer(m).isActive());

    // WriteError emits the disk-space message and stops the timer at once. The recording stays
    // open until pending events run, and then it is finished and still gets its info file.
    m.onFileWriterStatus(FileWriter::WriteError);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(1).toString(),
              QStringLiteral("Error writing to the recording file. Check that you have enough space in the disk."));
    EXPECT_FALSE(RecordingProbe::recordingTimer(m).isActive());
    EXPECT_TRUE(RecordingProbe::isRecordingOpen(m));
    settle();
    EXPECT_FALSE(RecordingProbe::isRecordingOpen(m));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(QFile::exists(sibling(m.fileWriter().getEasyFileName(), "info")));
}

TEST(Recording, BaseNameRule)
{
    // Each row gives a base name and whether it is accepted. A rejected name must leave the stored
    // name unchanged.
    const struct {
        const char *name;
        bool accepted;
    } rows[] = {
        {"Patient02", true}, {"Sub 01_run-2.x", true}, {"Sub 01/run-2", false}, {"a\\b", false}, {"Sub#01", false},
        {"A:B", false},      {"a,b", false},           {"a^b", false},         {"a@b", false},  {"a=b", false},
        {"a+b", false},      {"a{b", false},           {"a}b", false},         {"a[b", false},  {"a]b", false},
        {"a~b", false},      {"a!b", false},           {"a?b", false},         {"a&b", false},  {"a*b", false},
        {"a\"b", false},     {"a|b", false},           {"a%b", false},         {"a<b", false},  {"a>b", false},
        {"a$b", false},      {"a'b", false},           {"a(b", false},         {"a)b", false},  {"a;b", false},
        {"a`b", false},      {"..", false},
    };
    QTemporaryDir out;
    CoreHarness h(amplifierIn(out.path()));
    Manager &m = *h.manager;
    // A known name is stored first so that every rejected row can check it is still there.
    m.on_fileID_changed(QStringLiteral("Stored01"));
    for (const auto &row : rows) {
        // A new spy for each row makes the message count apply to that name alone.
        SignalSpy messages(&m, &Manager::newMessage);
        m.on_fileID_changed(QString::fromUtf8(row.name));
        const QString expected = row.accepted ? QString::fromUtf8(row.name) : QStringLiteral("Stored01");
        EXPECT_EQ(messages.count(), row.accepted ? 0 : 1) << row.name;
        if (!row.accepted && messages.count() == 1)
            EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("The file name specified is not correct."));
        EXPECT_EQ(m.settings().value("defaultFileID").toString(), expected) << row.name;
        EXPECT_EQ(m.fileWriter().getBaseFileName(), expected) << row.name;
        // After an accepted name, Stored01 is restored so the next row is compared against it.
        if (row.accepted)
            m.on_fileID_changed(QStringLiteral("Stored01"));
    }
    // The accepted name is the recording's.
    m.startEEGRecording();
    // The last accepted name is the one used in the recording's file names.
    EXPECT_TRUE(m.fileWriter().getEasyFileName().endsWith("_Stored01.easy"));
    m.stopEEGRecording();
}

TEST(Recording, WindowClosingDuringARecordingFinalisesIt)
{
    QTemporaryDir out;
    CoreHarness h(amplifierIn(out.path(), [](QSettings &s) { s.setValue("exportToZVDF", true); }));
    Manager &m = *h.manager;
    // Someone would ask for notes, but nobody answers while the window closes.
    int notesAsked = 0;
    // A counter on startEEGNotes shows whether the close path asks for notes.
    QObject::connect(&m, &Manager::startEEGNotes, &m, [&notesAsked](bool) { ++notesAsked; });
    SignalSpy finished(&m, &Manager::fileWritingFinished);
    m.startEEGRecording();
    sendEEG(m, 250, 1700000000000);
    const QString easy = m.fileWriter().getEasyFileName();

    // stopManager(false) finishes the recording straight away: the checks below pass without
    // processing any pending events, and notes are never requested.
    emit h.gui->stopManager(false);

    EXPECT_EQ(notesAsked, 0);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(RecordingProbe::isRecordingOpen(m));
    EXPECT_TRUE(readAll(sibling(easy, "info")).contains("Number of records of EEG: 250\r\n"));
    const QByteArray zvdf = readAll(sibling(easy, "zvdf"));
    // The ZVDF text starts with a tag built from the base name and records the 250 samples that
    // were sent.
    EXPECT_TRUE(zvdf.startsWith("<_Patient01_")) << zvdf.left(40).toStdString();
    EXPECT_TRUE(zvdf.contains("<NumberOfRecordsOfEEG>250</NumberOfRecordsOfEEG>"));
}

TEST(Markers, LoaderKeysAndEdits)
{
    // An empty store gets nine empty descriptions.
    {
        CoreHarness h;
        // An empty store loads as nine empty descriptions, and nine entries are written back to
        // the settings array.
        EXPECT_EQ(RecordingProbe::loadMarkers(*h.manager), QVector<QString>(9));
        QSettings &s = h.manager->settings();
        EXPECT_EQ(s.beginReadArray("markers"), 9);
        s.endArray();
        // Loaded once: a second load appends nothing.
        EXPECT_EQ(RecordingProbe::loadMarkers(*h.manager).size(), 9);
    }
    // A store with five is replaced by nine empty ones.
    {
        // A store with fewer than nine entries is replaced by nine empty ones rather than padded.
        CoreHarness h([](QSettings &s) {
            s.beginWriteArray("markers");
            for (int i = 0; i < 5; ++i) {
                s.setArrayIndex(i);
                s.setValue("description", "old");
            }
            s.endArray();
        });
        EXPECT_EQ(RecordingProbe::loadMarkers(*h.manager), QVector<QString>(9));
    }
    // Twelve stored descriptions stay twelve; keys compare as whole texts.
    auto twelve = [](QSettings &s) {
        s.beginWriteArray("markers");
        for (int i = 0; i < 12; ++i) {
            s.setArrayIndex(i);
            s.setValue("description", QStringLiteral("m%1").arg(i + 1));
        }
        s.endArray();
    };
    {
        CoreHarness h(twelve);
        Manager &m = *h.manager;
        SignalSpy triggers(&m, &Manager::newTrigger);
        SignalSpy markers(&m, &Manager::newMarker);
        // Before the markers are loaded, a key press produces neither a trigger nor a marker.
        emit h.gui->newKeyPressEvent(QStringLiteral("1")); // nothing loaded yet
        EXPECT_EQ(triggers.count(), 0);
        ASSERT_EQ(RecordingProbe::loadMarkers(m).size(), 12);

        const struct {
            const char *key;
            int code; // 0: not a marker
        } keys[] = {{"1", 1}, {"5", 5}, {"9", 9}, {"10", 10}, {"12", 12}, {"13", 0}, {"0", 0},
                    {"01", 0}, {"a", 0}, {" 1", 0}, {"", 0}, {"1 ", 0}};
        for (const auto &k : keys) {
            triggers.clear();
            markers.clear();
            // Bounding the trigger time between two clock reads shows that the trigger is stamped
            // with the current wall-clock time.
            const qint64 before = getCurrentTimeStamp();
            emit h.gui->newKeyPressEvent(QLatin1String(k.key));
            if (k.code == 0) {
                EXPECT_EQ(triggers.count(), 0) << k.key;
                EXPECT_EQ(markers.count(), 0) << k.key;
                continue;
            }
            ASSERT_EQ(triggers.count(), 1) << k.key;
            const Trigger t = triggers.at(0).at(0).value<Trigger>();
            EXPECT_EQ(t.code, k.code);
            EXPECT_GE(t.timeStamp, before);
            EXPECT_LE(t.timeStamp, getCurrentTimeStamp());
            ASSERT_EQ(markers.count(), 1) << k.key;
            EXPECT_EQ(markers.at(0).at(0).toInt(), k.code);
            EXPECT_EQ(markers.at(0).at(1).toString(), QStringLiteral("m%1").arg(k.code));
        }
    }
    // An edit before anything is loaded keeps the stored descriptions.
    {
        CoreHarness h(twelve);
        Manager &m = *h.manager;
        // An edit made before loading first loads the twelve stored descriptions and then replaces
        // index 2. The list stays at twelve.
        emit h.gui->modifiedMarker(2, QStringLiteral("jaw"));
        QVector<QString> expected;
        for (int i = 0; i < 12; ++i)
            expected << QStringLiteral("m%1").arg(i + 1);
        expected[2] = QStringLiteral("jaw");
        EXPECT_EQ(RecordingProbe::markerDescriptions(m), expected);
        // Indices beyond the list or below zero are ignored, so the descriptions stay unchanged.
        emit h.gui->modifiedMarker(20, QStringLiteral("beyond"));
        emit h.gui->modifiedMarker(-1, QStringLiteral("before"));
        EXPECT_EQ(RecordingProbe::markerDescriptions(m), expected);
        // Reading the settings store directly shows that the edit was persisted at index 2 and
        // that all twelve entries are still there.
        QSettings stored(QStringLiteral("Zelvora"), QStringLiteral("VeyraOffline"));
        ASSERT_EQ(stored.beginReadArray("markers"), 12);
        stored.setArrayIndex(2);
        EXPECT_EQ(stored.value("description").toString(), QStringLiteral("jaw"));
        stored.endArray();
    }
    // With an empty store an edit grows the list to nine.
    {
        CoreHarness h;
        Manager &m = *h.manager;
        // With an empty store, the edit first creates the nine empty descriptions and then fills
        // index 4.
        emit h.gui->modifiedMarker(4, QStringLiteral("blink"));
        QVector<QString> expected(9);
        expected[4] = QStringLiteral("blink");
        EXPECT_EQ(RecordingProbe::markerDescriptions(m), expected);
        // The first recording loads nothing more.
        QTemporaryDir out;
        // The harness here was not given a folder, so the output directory is set directly before
        // recording.
        m.fileWriter().setOutputDirectory(out.path());
        m.startEEGRecording();
        m.stopEEGRecording();
        // Starting a recording does not reload markers that are already loaded, so the edited list
        // stays as it was.
        EXPECT_EQ(RecordingProbe::markerDescriptions(m), expected);
    }
}

// A device at 1000 samples per second: the session files say so and the EDF+ file of
// the finished recording keeps the time axis (1000 samples in each second).
TEST(Recording, DeviceRateReachesTheSessionFilesAndTheEdfConversion)
{
    QTemporaryDir out;
    CoreHarness h(amplifierIn(out.path(), [](QSettings &s) {
        s.setValue("exportToEDF", true);
        s.setValue("exportToZVDF", true);
    }));
    Manager &m = *h.manager;
    SimulatedDevice dev;
    // The simulated device is brought up with this configuration, and the device must then report
    // that it runs at 1000 samples a second.
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-KELORA8", 1256, 8, true)));
    ASSERT_TRUE(m.device().is1000SPS());

    SignalSpy converted(&m, &Manager::conversionFinished);
    m.startEEGRecording();
    const qint64 t0 = 1700000000000;
    for (int i = 0; i < 6000; ++i) {
        ChannelData d = eegSample(i, t0);
        // Time stamps are set 1 ms apart, matching 1000 samples a second, so the 6000 samples span
        // six seconds.
        d.timeStamp = t0 + i;
        emit m.device().newEEGData(d);
    }
    m.stopEEGRecording();
    // As in the removal matrix, the test waits only when the conversion has not already finished
    // inside the stop.
    ASSERT_TRUE(converted.count() > 0 || converted.wait(testutil::WorkTimeoutMs));
    settle();

    const QString easy = m.fileWriter().getEasyFileName();
    EXPECT_TRUE(readAll(sibling(easy, "info")).contains("EEG sampling rate: 1000 Samples/second\r\n"));
    EXPECT_TRUE(readAll(sibling(easy, "zvdf")).contains("<EEGSamplingRate>1000</EEGSamplingRate>"));
    const QByteArray edf = readAll(sibling(easy, "edf"));
    ASSERT_GT(edf.size(), 256);
    // These are standard EDF header fields. Bytes 252 to 255 hold the signal count, and bytes 244
    // to 251 hold the data-record duration in seconds. After the 256-byte fixed header, the
    // per-signal fields before samples-per-record take 216 bytes per signal, so this read gives
    // the first signal's samples per record.
    const int signalCount = edf.mid(252, 4).trimmed().toInt();
    ASSERT_GE(signalCount, 8);
    const double duration = edf.mid(244, 8).trimmed().toDouble();
    const int perRecord = edf.mid(256 + signalCount * 216, 8).trimmed().toInt();
    ASSERT_GT(duration, 0.0);
    // Samples per record divided by record duration must give 1000. For example, 1000 samples in a
    // 1-second record pass, and 500 would fail.
    EXPECT_DOUBLE_EQ(perRecord / duration, 1000.0);
}

// FileReader::indexStimulationFile over a text recording and its ".stim" file.

#include "easyfixture.h"
#include "filereader.h"
#include "stimfile.h"

#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A ".stim" file with one line per millisecond from `first` to `last`; returns the
// position of every line by timestamp.
QMap<quint64, qint64> writeStim(const QString &path, quint64 first, quint64 last, bool crlf)
{
    // Offsets are recorded before each line is appended, so each value is the byte position where
    // that timestamp's line starts in the written file.
    QMap<quint64, qint64> positions;
    QByteArray all;
    for (quint64 t = first; t <= last; ++t) {
        ChannelData s;
        s.mask = 0xFF;
        // Taking the timestamp modulo 65536 keeps the raw value within 16 bits.
        s.data[0] = int(t % 65536);
        s.timeStamp = qint64(t);
        QByteArray line = stimfile::line(s, 8);
        // Puts '\r' just before the line's final '\n', so in CRLF mode every later offset grows by
        // one byte per preceding line.
        if (crlf)
            line.insert(line.size() - 1, '\r');
        positions.insert(t, all.size());
        all += line;
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(all);
    return positions;
}

} // namespace

TEST(StimFileIndex, EachSecondPointsAtTheStimulationLineOfItsFirstSample)
{
    registerRecordingMetaTypes();
    QTemporaryDir dir;
    // Each pass writes its own pair of ".easy" and ".stim" files with the same base name, so LF
    // and CRLF files never mix.
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf);
        EasyFixture fx; // 8 channels, 5000 samples: 10 seconds
        const QString easy = dir.path() + (crlf ? "/crlf.easy" : "/lf.easy");
        ASSERT_TRUE(fx.write(easy));
        // Stimulation from 3 ms before the recording to past its end.
        const QMap<quint64, qint64> pos = writeStim(dir.path() + (crlf ? "/crlf.stim" : "/lf.stim"),
                                                    fx.firstTimeStamp - 3, fx.timeStamp(fx.samples) + 5, crlf);
        FileReader reader;
        ASSERT_TRUE(reader.startOpening(easy, false, false));
        // The final read starts at sample 50, which shows these 100 ms (50 samples at 2 ms each)
        // are still consumed after indexing.
        reader.readMilliSeconds(100); // playback position must survive the indexing
        // The two progress overloads are counted separately: the (int, bool) form must fire
        // exactly once, and the int form at least twice, ending at 100.
        SignalSpy forced(&reader, qOverload<int, bool>(&FileReader::progress));
        SignalSpy progress(&reader, qOverload<int>(&FileReader::progress));
        reader.indexStimulationFile();
        const QVector<qint64> index = reader.stimIndex();
        ASSERT_EQ(index.size(), 10);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(index[k], pos.value(fx.timeStamp(k * 500))) << k;
        ASSERT_EQ(forced.count(), 1);
        ASSERT_GE(progress.count(), 2);
        EXPECT_EQ(progress.last().at(0).toInt(), 100);

        SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
        reader.readMilliSeconds(2);
        ASSERT_EQ(eeg.count(), 1);
        EXPECT_EQ(eeg.at(0).at(0).value<QVector<ChannelData>>().at(0).timeStamp, qint64(fx.timeStamp(50)));
    }
}

TEST(StimFileIndex, StimulationStartingAfterTheEegOrMissingGivesNoEntry)
{
    registerRecordingMetaTypes();
    QTemporaryDir dir;
    EasyFixture fx;
    // 1500 samples make three seconds of recording at 500 samples per second.
    fx.samples = 1500;
    const QString easy = dir.path() + "/rec.easy";
    ASSERT_TRUE(fx.write(easy));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(easy, false, false));
    // No ".stim" file: nothing indexed, progress still closes.
    {
        SignalSpy progress(&reader, qOverload<int>(&FileReader::progress));
        reader.indexStimulationFile();
        EXPECT_TRUE(reader.stimIndex().isEmpty());
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last().at(0).toInt(), 100);
    }
    // The stimulation starts 1 ms after the first EEG sample, so the first second has no matching
    // line and the whole index stays empty.
    writeStim(dir.path() + "/rec.stim", fx.firstTimeStamp + 1, fx.timeStamp(fx.samples), false);
    FileReader second;
    ASSERT_TRUE(second.startOpening(easy, false, false));
    second.indexStimulationFile();
    EXPECT_TRUE(second.stimIndex().isEmpty());
}

// A live recording written through the writer's slots and read back by FileReader.

#include "filereader.h"
#include "filewriterfixture.h"
#include "playedrecording.h"
#include "sessionfixtures.h"
#include "sessionwriters.h"

#include "signalspy.h"

#include <gtest/gtest.h>

TEST(FileWriterRoundTrip, TenThousandSamplesReadBackFromTextAndZvdf)
{
    registerRecordingMetaTypes();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    LiveStream s;
    s.triggers.insert(100, 1);
    s.triggers.insert(1497, 9); // on a filler sample
    s.triggers.insert(5000, 4);
    s.triggers.insert(7777, 3); // two at the same time: 7, then 3 on the next sample
    s.triggers.insert(7777, 7);
    s.triggers.insert(9990, 2);

    FileWriter w(false, QStringLiteral("Patient01"), QString());
    w.setNumberOfChannels(8);
    w.setOutputDirectory(dir.path());
    w.setIsRecordingEASY(true);
    w.setIsRecordingZVDF(true);
    w.setIsRecordingAccelerometer(true);
    ASSERT_TRUE(w.startWriting());
    s.feed(w);
    w.stopWriting();
    EXPECT_EQ(w.getNumberOfEEGSamples(), s.samples);
    EXPECT_EQ(w.getFirstEEGTimeStamp(), s.t0);
    EXPECT_EQ(w.getFirstAccelerometerTimeStamp(), s.timeStamp(3));

    // The session information the controller writes after the stop.
    SessionFacts facts = sessionfixtures::amplifier();
    facts.recordingFileName = w.getBinaryFileName();
    facts.firstEEGTimeStamp = quint64(w.getFirstEEGTimeStamp());
    facts.eegRecords = w.getNumberOfEEGSamples();
    facts.recordAccelerometer = true;
    QString error;
    ASSERT_TRUE(writeZvdfHeader(w.getBinaryFileName(), facts, nullptr, &error)) << error.toStdString();

    // Triggers as the readers report them: code and seconds from the first sample.
    const QList<QPair<int, int>> expectedMarkers = {{1, 100}, {9, 1497}, {4, 5000}, {7, 7777}, {3, 7778}, {2, 9990}};

    // Text recording: every value, mask, timestamp and accelerometer value exactly.
    {
        FileReader reader;
        reader.setIsAccelerometerVisible(Qt::Checked);
        ASSERT_TRUE(reader.startOpening(w.getEasyFileName(), false, false));
        const PlayedRecording p = playRecording(reader, false);
        ASSERT_EQ(p.eeg.size(), s.samples);
        ASSERT_EQ(p.accelerometer.size(), s.samples);
        qint32 held[3] = {0, 0, 0};
        for (int i = 0; i < s.samples; ++i) {
            const ChannelData in = s.sample(i);
            const ChannelData &out = p.eeg.at(i);
            ASSERT_EQ(out.timeStamp, in.timeStamp) << i;
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(out.data[c], (in.mask & (1u << c)) ? in.data[c] : -1) << i << " " << c;
            if (LiveStream::hasAccelerometerSample(i))
                for (int k = 0; k < 3; ++k)
                    held[k] = LiveStream::axis(k, i);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(p.accelerometer.at(i).data[k], held[k]) << i;
        }
        ASSERT_EQ(p.markers.size(), expectedMarkers.size());
        for (int m = 0; m < expectedMarkers.size(); ++m) {
            EXPECT_EQ(p.markers[m].first, expectedMarkers[m].first);
            EXPECT_DOUBLE_EQ(p.markers[m].second, expectedMarkers[m].second * 2 / 1000.0);
        }
    }

    // ZVDF recording: every value within one coding step, identical triggers, the
    // accelerometer field of records 0, 5, 10, ... repeated over its five records.
    {
        FileReader reader;
        reader.setIsAccelerometerVisible(Qt::Checked);
        ASSERT_TRUE(reader.startOpening(w.getBinaryFileName(), false, false));
        EXPECT_EQ(reader.getFirstTimeStamp(), quint64(s.t0));
        const PlayedRecording p = playRecording(reader, true);
        ASSERT_EQ(p.eeg.size(), s.samples);
        ASSERT_EQ(p.accelerometer.size(), s.samples);
        const double step = 400000000.0 / 8388607.0;
        for (int i = 0; i < s.samples; ++i) {
            const ChannelData in = s.sample(i);
            const ChannelData &out = p.eeg.at(i);
            ASSERT_EQ(out.timeStamp, in.timeStamp) << i;
            for (int c = 0; c < 8; ++c) {
                if (in.mask & (1u << c))
                    ASSERT_LE(std::abs(double(out.data[c]) - in.data[c]), step) << i << " " << c;
                else
                    ASSERT_EQ(out.data[c], -47) << i; // FF FF FF reads as code -1
            }
            // Field of record f (a multiple of 5): the first sample in [T, T + 8 ms],
            // that is sample f + 3 when f is a multiple of 10; else the one held before.
            const int field = i - i % 5;
            const int source = field % 10 == 0 ? field + 3 : field - 2;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(p.accelerometer.at(i).data[k], source < 0 ? 0 : LiveStream::axis(k, source)) << i;
        }
        ASSERT_EQ(p.markers.size(), expectedMarkers.size());
        for (int m = 0; m < expectedMarkers.size(); ++m) {
            EXPECT_EQ(p.markers[m].first, expectedMarkers[m].first);
            EXPECT_DOUBLE_EQ(p.markers[m].second, expectedMarkers[m].second * 2 / 1000.0);
        }
    }
}

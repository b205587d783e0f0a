// LSLManager's outlet side in one process: configuration rules, descriptions and pushes.
#include "logcapture.h"
#include "lsltestsupport.h"

#include "lslmanager.h"
#include "timebase.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <memory>

// Reads LSLManager's internal outlets, stream infos, channel list, marker slots and force flag for
// the assertions. It keeps a reference, so the manager must outlive it.
class LSLManagerTestAccess
{
public:
    explicit LSLManagerTestAccess(LSLManager &m) : m(m) {}
    lsl_outlet eegOutlet() const { return m._eegOutlet; }
    lsl_outlet accOutlet() const { return m._accOutlet; }
    lsl_outlet qualityOutlet() const { return m._qualityOutlet; }
    lsl_outlet markersOutlet() const { return m._outMarkersOutlet; }
    lsl_streaminfo eegInfo() const { return m._eegStreamInfo; }
    lsl_streaminfo qualityInfo() const { return m._qualityStreamInfo; }
    lsl_streaminfo markersInfo() const { return m._outMarkersStreamInfo; }
    QStringList eegChannels() const { return m._EEGChannels; }
    quint32 numEEG() const { return m._numEEGChannels; }
    int slotCount() const { return m._markerStreams.size(); }
    const MarkerStreamSlot &slot(int k) const { return m._markerStreams.at(k); }
    bool forcing() const { return m._forceSendingTriggers; }

private:
    LSLManager &m;
};

namespace {

// Walks the channel elements under the description through the C API and returns each one's field
// value.
QStringList descValues(lsl_streaminfo info, const char *field)
{
    QStringList out;
    for (lsl_xml_ptr c = lsl_child(lsl_get_desc(info), "channel"); c; c = lsl_next_sibling_n(c, "channel"))
        out << QString::fromLatin1(lsl_child_value_n(c, field));
    return out;
}

// An inlet on a stream that this process publishes itself.
std::unique_ptr<lsl::stream_inlet> openOwnInlet(lsl_streaminfo published, lsl_outlet outlet)
{
    // Resolves by the outlet's source id and keeps only the result with the same uid. The inlet's
    // stream is opened before it is returned; nullptr means the outlet was not found in time.
    lsl::stream_info info(lsl_get_info(outlet));
    (void)published;
    std::vector<lsl::stream_info> found = lsl::resolve_stream("source_id", info.source_id(), 1, lsltest::WorkTimeoutS);
    for (auto &f : found)
        if (f.uid() == info.uid()) {
            std::unique_ptr<lsl::stream_inlet> inlet(new lsl::stream_inlet(f, 360, 0, false));
            inlet->open_stream(lsltest::WorkTimeoutS);
            return inlet;
        }
    return nullptr;
}

} // namespace

// Without an outlet name, the EEG configuration is refused with a log line and no outlet is made;
// after setOutletName, the same call succeeds.
TEST(LslManagerOutlets, NameMustComeFirstAndCountZeroDestroys)
{
    LogCapture log;
    LSLManager manager;
    LSLManagerTestAccess access(manager);
    manager.configureEEGStream(8, 500, "src", {"Fp1"});
    EXPECT_EQ(log.count("LSLManager::_createEEGStream _outMarkersStreamName cannot be empty"), 1);
    EXPECT_EQ(access.eegOutlet(), nullptr);
    manager.configureAccelerometerStream(3, 500, "src", {});
    manager.configureOutMarkersStream("src-m");
    // The accelerometer and marker calls together are expected to log this text twice.
    EXPECT_EQ(log.count("LSLManager::_createAccelerometerStream _outMarkersStreamName cannot be empty"), 2);

    manager.setOutletName(lsltest::uniqueName("VeyraCfg"));
    manager.configureEEGStream(8, 500, "src", {"Fp1", "Fp2"});
    ASSERT_NE(access.eegOutlet(), nullptr);
    EXPECT_EQ(lsl_get_channel_count(access.eegInfo()), 8);
    // Channels past the given names are padded as chN, so 2 names for 8 channels give ch3 to ch8.
    EXPECT_EQ(descValues(access.eegInfo(), "name"), QStringList({"Fp1", "Fp2", "ch3", "ch4", "ch5", "ch6", "ch7", "ch8"}));
    EXPECT_EQ(access.eegChannels(), QStringList({"Fp1", "Fp2"})); // never padded

    log.clear();
    // A count of 0 tears the outlet down and logs the destroy step.
    manager.configureEEGStream(0, 500, "src", {});
    EXPECT_EQ(access.eegOutlet(), nullptr);
    EXPECT_EQ(log.count("LSLManager::_destroyEEGStream"), 1);
    manager.configureEEGStream(0, 500, "src", {});
    EXPECT_EQ(log.count("LSLManager::_destroyEEGStream"), 2); // logged with no stream too
}

// The quality stream takes its channel count from the EEG stream, not from its first argument: 4
// is passed and 8 channels appear. Names are padded as for EEG, units are empty and the type is
// Quality.
TEST(LslManagerOutlets, QualityStreamFollowsTheEegCount)
{
    LSLManager manager;
    LSLManagerTestAccess access(manager);
    manager.setOutletName(lsltest::uniqueName("VeyraQ"));
    manager.configureQualityStream(4, 10, "q", {});
    EXPECT_EQ(access.qualityOutlet(), nullptr); // before any EEG configuration
    manager.configureEEGStream(8, 500, "src", {});
    manager.configureQualityStream(4, 10, "q", {"A"});
    ASSERT_NE(access.qualityOutlet(), nullptr);
    EXPECT_EQ(lsl_get_channel_count(access.qualityInfo()), 8);
    EXPECT_EQ(descValues(access.qualityInfo(), "name"), QStringList({"A", "ch2", "ch3", "ch4", "ch5", "ch6", "ch7", "ch8"}));
    EXPECT_EQ(descValues(access.qualityInfo(), "unit"), QStringList(QVector<QString>(8, QString()).toList()));
    EXPECT_EQ(descValues(access.qualityInfo(), "type"), QStringList(QVector<QString>(8, "Quality").toList()));
    // Once the EEG stream is removed, configuring quality again leaves it off.
    manager.configureEEGStream(0, 500, "src", {});
    manager.configureQualityStream(4, 10, "q", {});
    EXPECT_EQ(access.qualityOutlet(), nullptr);
}

TEST(LslManagerOutlets, SetEegChannelsWhileOffOnlyStoresAndMarkerStreamHasNoChannels)
{
    LSLManager manager;
    LSLManagerTestAccess access(manager);
    manager.setOutletName(lsltest::uniqueName("VeyraSet"));
    // With no EEG outlet, the names are only stored for a later configuration.
    manager.setEEGChannels({"Cz"});
    EXPECT_EQ(access.eegOutlet(), nullptr);
    EXPECT_EQ(access.eegChannels(), QStringList({"Cz"}));
    manager.configureOutMarkersStream("marker-src");
    ASSERT_NE(access.markersOutlet(), nullptr);
    // The marker stream is one int32 channel at an irregular rate of 0 with type Markers, and its
    // description holds only the manufacturer element, with no channels.
    EXPECT_EQ(lsl_get_channel_format(access.markersInfo()), cft_int32);
    EXPECT_EQ(lsl_get_channel_count(access.markersInfo()), 1);
    EXPECT_EQ(lsl_get_nominal_srate(access.markersInfo()), 0.0);
    EXPECT_STREQ(lsl_get_type(access.markersInfo()), "Markers");
    lsl_xml_ptr desc = lsl_get_desc(access.markersInfo());
    EXPECT_STREQ(lsl_name(lsl_first_child(desc)), "manufacturer");
    EXPECT_EQ(lsl_next_sibling(lsl_first_child(desc)), nullptr);
    // An empty source id removes the marker outlet.
    manager.configureOutMarkersStream(QString());
    EXPECT_EQ(access.markersOutlet(), nullptr);
}

TEST(LslManagerOutlets, CountsAboveThirtyTwoAreRefusedAndLeaveTheStreamOff)
{
    LogCapture log;
    LSLManager manager;
    LSLManagerTestAccess access(manager);
    manager.setOutletName(lsltest::uniqueName("VeyraBig"));
    manager.configureEEGStream(8, 500, "src", {});
    ASSERT_NE(access.eegOutlet(), nullptr);
    // 8 channels are on first. A count of 32 keeps both outlets on, while 33 and 1000 are refused
    // and also remove the outlet already in place.
    struct Case { uint count; bool on; } cases[] = {{32, true}, {33, false}, {1000, false}};
    for (const Case &c : cases) {
        manager.configureEEGStream(c.count, 500, "src", {});
        EXPECT_EQ(access.eegOutlet() != nullptr, c.on) << c.count;
        manager.configureAccelerometerStream(c.count, 500, "src", {});
        EXPECT_EQ(access.accOutlet() != nullptr, c.on) << c.count;
    }
    // The refusal resets the stored EEG count to 0, which is why the quality stream below stays
    // off.
    EXPECT_EQ(access.numEEG(), 0u);
    manager.configureQualityStream(8, 10, "q", {}); // follows the refused EEG stream: off
    EXPECT_EQ(access.qualityOutlet(), nullptr);
    // a push to a refused stream is dropped without reading anything
    ChannelData d;
    manager.onNewEEGData(d);
    manager.onNewAccelerometerData(d);
}

// A quality sample must hold exactly as many values as the EEG stream has channels, 4 here.
// Vectors of 2 and 40 values are dropped with a log line, and only the 4-value sample arrives.
TEST(LslManagerOutlets, QualityVectorOfAnotherLengthIsDropped)
{
    LogCapture log;
    LSLManager manager;
    LSLManagerTestAccess access(manager);
    manager.setOutletName(lsltest::uniqueName("VeyraQL"));
    manager.configureEEGStream(4, 500, "src", {});
    manager.configureQualityStream(4, 10, lsltest::uniqueName("quality-src"), {});
    ASSERT_NE(access.qualityOutlet(), nullptr);
    auto inlet = openOwnInlet(access.qualityInfo(), access.qualityOutlet());
    ASSERT_TRUE(inlet);
    // Waits until the outlet counts the inlet's feed, so the pushes below happen with the inlet
    // connected.
    ASSERT_TRUE(lsltest::waitFor([&] { return lsl_have_consumers(access.qualityOutlet()) == 1; }, testutil::WorkTimeoutMs));
    qint64 ms = getCurrentTimeStamp();
    manager.onNewQualityData({1, 2}, static_cast<qulonglong>(ms));          // too short
    manager.onNewQualityData(QVector<double>(40, 1.0), static_cast<qulonglong>(ms)); // too long
    manager.onNewQualityData({0.5, 1.5, 2.5, 3.5}, static_cast<qulonglong>(ms));
    EXPECT_EQ(log.count("dropped a quality sample"), 2);
    std::vector<float> sample;
    double ts = inlet->pull_sample(sample, lsltest::WorkTimeoutS);
    EXPECT_EQ(sample, (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
    // The sample is stamped with the LSL time of the millisecond value passed in, not with the
    // push time.
    EXPECT_DOUBLE_EQ(ts, timeStampToLocalClock(ms));
    EXPECT_EQ(inlet->pull_sample(sample, 0.2), 0.0); // nothing else was sent
}

// With forcing off, a marker pushed while the outlet has no consumer is dropped; each change of
// forcing logs its new value.
TEST(LslManagerOutlets, MarkersNeedAConsumerUnlessForced)
{
    LogCapture log;
    LSLManager manager;
    LSLManagerTestAccess access(manager);
    manager.setOutletName(lsltest::uniqueName("VeyraMk"));
    manager.setForceSendingTriggers(true);
    EXPECT_EQ(log.count("LSLManager::setForceSendingTriggers true"), 1);
    EXPECT_TRUE(access.forcing());
    manager.setForceSendingTriggers(false);
    EXPECT_EQ(log.count("LSLManager::setForceSendingTriggers false"), 1);
    manager.configureOutMarkersStream(lsltest::uniqueName("marker-src"));
    // Forcing is off and the outlet has no consumer yet.
    manager.onNewOutMarker(Trigger(1, getCurrentTimeStamp())); // nobody listens: dropped
    auto inlet = openOwnInlet(access.markersInfo(), access.markersOutlet());
    ASSERT_TRUE(inlet);
    qint64 ms = getCurrentTimeStamp();
    manager.onNewOutMarker(Trigger(77, ms));
    int32_t code = 0;
    // The single int32 channel carries the trigger code, and its stamp is the LSL time of the
    // trigger's milliseconds.
    double ts = inlet->pull_sample(&code, 1, lsltest::WorkTimeoutS);
    EXPECT_EQ(code, 77);
    EXPECT_DOUBLE_EQ(ts, timeStampToLocalClock(ms));
    EXPECT_EQ(inlet->pull_sample(&code, 1, 0.2), 0.0); // the first marker never arrives
}

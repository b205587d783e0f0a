// The outlets, seen from another process: our resolver and inlet, and the Python peer.
#include "lsltestsupport.h"
#include "testutil.h"

#include <lsl_c.h>
#include <lsl_cpp.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using namespace lsltest;

namespace {

// Resolves by name and retries up to 10 more times, with 1 s timeouts and room for 2 results,
// until a stream of the wanted type turns up or two streams answer. The helper publishes EEG and
// Accelerometer outlets under one name, so the type picks between them. Throws std::runtime_error
// when no stream of that type is found.
lsl::stream_info findStream(const std::string &name, const std::string &type, double timeout = lsltest::WorkTimeoutS)
{
    std::vector<lsl::stream_info> found = lsl::resolve_stream("name", name, 1, timeout);
    for (int k = 0; k < 10 && found.size() < 2; k++) {
        bool haveType = false;
        for (const auto &i : found)
            haveType = haveType || i.type() == type;
        if (haveType)
            break;
        found = lsl::resolve_stream("name", name, 2, 1.0);
    }
    for (const auto &i : found)
        if (i.type() == type)
            return i;
    throw std::runtime_error("stream not found: " + name + " " + type);
}

// Collects the named field of each channel element under desc, in document order.
std::vector<std::string> channelValues(lsl::stream_info &info, const char *field)
{
    std::vector<std::string> out;
    for (lsl::xml_element c = info.desc().child("channel"); !c.empty(); c = c.next_sibling("channel"))
        out.push_back(c.child_value(field));
    return out;
}

} // namespace

// The helper publishes both streams under one name. The test checks the resolved EEG info, then
// the full description with its padded channel names, then the samples and their time stamps for
// both streams.
TEST(LslOutlets, EegAndAccelerometerStreamsReachAnInletInAnotherProcess)
{
    std::unique_ptr<LineProcess> helper(startHelper());
    ASSERT_TRUE(helper->started());
    const QString name = uniqueName("VeyraEEG");
    ASSERT_EQ(helper->command("name " + name), "ok");
    ASSERT_EQ(helper->command("eeg 8 500 src-eeg Fp1 Fp2"), "ok");
    ASSERT_EQ(helper->command("acc 3 500 src-acc"), "ok");

    lsl::stream_info eeg = findStream(name.toStdString(), "EEG");
    EXPECT_EQ(eeg.channel_count(), 8);
    EXPECT_EQ(eeg.channel_format(), lsl::cf_float32);
    EXPECT_EQ(eeg.nominal_srate(), 500.0);
    EXPECT_EQ(eeg.source_id(), "src-eeg");

    // The description is checked through inlet.info(), which fetches the full info from the
    // outlet.
    lsl::stream_inlet inlet(eeg, 360, 0, true);
    lsl::stream_info full = inlet.info(lsltest::WorkTimeoutS);
    EXPECT_STREQ(full.desc().child_value("manufacturer"), "Zelvora");
    EXPECT_EQ(channelValues(full, "name"),
              (std::vector<std::string>{"Fp1", "Fp2", "ch3", "ch4", "ch5", "ch6", "ch7", "ch8"}));
    EXPECT_EQ(channelValues(full, "unit"), std::vector<std::string>(8, "microvolts"));
    EXPECT_EQ(channelValues(full, "type"), std::vector<std::string>(8, "EEG"));
    // children in order: manufacturer, then the channels with name, unit, type
    EXPECT_STREQ(full.desc().first_child().name(), "manufacturer");
    EXPECT_STREQ(full.desc().child("channel").first_child().name(), "name");
    EXPECT_STREQ(full.desc().child("channel").first_child().next_sibling().name(), "unit");
    EXPECT_STREQ(full.desc().child("channel").last_child().name(), "type");

    inlet.open_stream(lsltest::WorkTimeoutS);
    std::vector<double> sent;
    for (int k = 0; k < 5; k++) {
        // MS is 1000+k and the 8 values fill the 8 channels. The reply carries the LSL time of MS,
        // kept in sent so it can be compared exactly with the pulled stamp.
        QString reply = helper->command(QStringLiteral("push-eeg %1 12345 -2000 %2 0 0 0 0 7").arg(1000 + k).arg(k));
        ASSERT_TRUE(reply.startsWith("ok ")) << reply.toStdString();
        sent.push_back(reply.mid(3).toDouble());
    }
    for (int k = 0; k < 5; k++) {
        std::vector<float> sample;
        double ts = inlet.pull_sample(sample, lsltest::WorkTimeoutS);
        ASSERT_EQ(sample.size(), 8u);
        EXPECT_EQ(ts, sent[k]) << "sample " << k;
        // EEG values arrive divided by 1000: 12345 becomes 12.345, -2000 becomes -2.0, k becomes
        // k/1000 and 7 becomes 0.007.
        EXPECT_FLOAT_EQ(sample[0], 12.345f);
        EXPECT_FLOAT_EQ(sample[1], -2.0f);
        EXPECT_FLOAT_EQ(sample[2], k / 1000.0f);
        EXPECT_FLOAT_EQ(sample[7], 0.007f);
    }
    // a pull converts to the buffer's type
    helper->command("push-eeg 2000 12345 1 2 3 4 5 6 7");
    std::vector<double> asDouble;
    inlet.pull_sample(asDouble, lsltest::WorkTimeoutS);
    EXPECT_NEAR(asDouble.at(0), 12.345, 1e-5);

    // The accelerometer stream shares the name, so findStream picks it by type.
    lsl::stream_info acc = findStream(name.toStdString(), "Accelerometer");
    lsl::stream_inlet accInlet(acc);
    lsl::stream_info accFull = accInlet.info(lsltest::WorkTimeoutS);
    EXPECT_EQ(channelValues(accFull, "name"), (std::vector<std::string>{"ch1", "ch2", "ch3"}));
    EXPECT_EQ(channelValues(accFull, "unit"), std::vector<std::string>(3, "mm/s2"));
    EXPECT_EQ(channelValues(accFull, "type"), std::vector<std::string>(3, "Acceleromter"));
    accInlet.open_stream(lsltest::WorkTimeoutS);
    QString reply = helper->command("push-acc 3000 -981 0 981");
    std::vector<float> accSample;
    double ts = accInlet.pull_sample(accSample, lsltest::WorkTimeoutS);
    EXPECT_EQ(ts, reply.mid(3).toDouble());
    // Accelerometer values arrive unscaled: -981 stays -981.0.
    EXPECT_EQ(accSample, (std::vector<float>{-981.0f, 0.0f, 981.0f}));
    EXPECT_EQ(helper->command("quit"), "ok");
}

// Follows lsl_have_consumers on a raw outlet from none, through an opened feed, and back to none
// after the inlet is destroyed.
TEST(LslOutlets, HaveConsumersFollowsTheInletsFeed)
{
    std::unique_ptr<LineProcess> helper(startHelper());
    ASSERT_TRUE(helper->started());
    const QString name = uniqueName("VeyraRaw");
    ASSERT_EQ(helper->command("raw " + name), "ok");
    EXPECT_EQ(helper->command("raw-consumers"), "ok 0");

    lsl::stream_info info = findStream(name.toStdString(), "EEG");
    {
        lsl::stream_inlet inlet(info, 360, 0, false);
        EXPECT_EQ(helper->command("raw-consumers"), "ok 0"); // an inlet alone opens no feed
        inlet.open_stream(lsltest::WorkTimeoutS);
        EXPECT_EQ(helper->command("raw-consumers"), "ok 1");
        // raw-push answers with the consumer count after the push, so 1 means the open feed took
        // the sample.
        EXPECT_EQ(helper->command("raw-push 1.5 -2.5"), "ok 1");
        std::vector<float> sample;
        EXPECT_GT(inlet.pull_sample(sample, lsltest::WorkTimeoutS), 0.0);
        EXPECT_EQ(sample, (std::vector<float>{1.5f, -2.5f}));
        // the time correction on one host is close to 0
        EXPECT_NEAR(inlet.time_correction(lsltest::WorkTimeoutS), 0.0, 0.01);
    }
    // The inlet has left: the outlet learns it when a push to the closed feed fails.
    bool gone = waitFor([&] { return helper->command("raw-push 0 0") == "ok 0"; }, testutil::WorkTimeoutMs);
    EXPECT_TRUE(gone);
    // Once the count has dropped, it stays at 0 without another push.
    EXPECT_EQ(helper->command("raw-consumers"), "ok 0");
}

// The Python peer prints one JSON line of checks on the resolved and full info, the time-data
// reply and the feed headers, and then lines holding each sample's ts and values.
TEST(LslOutlets, PythonPeerFindsAndReadsTheEegOutlet)
{
    std::unique_ptr<LineProcess> helper(startHelper());
    ASSERT_TRUE(helper->started());
    const QString name = uniqueName("VeyraPy");
    ASSERT_EQ(helper->command("name " + name), "ok");
    ASSERT_EQ(helper->command("eeg 3 250 src-py Cz"), "ok");

    LineProcess peer("/usr/bin/python3", {pythonPeerPath(), "probe", name, "2"});
    ASSERT_TRUE(peer.started());
    QJsonObject first = QJsonDocument::fromJson(peer.readLine().toUtf8()).object();
    ASSERT_TRUE(first.contains("checks")) << QJsonDocument(first).toJson().toStdString()
                                          << peer.process().readAllStandardError().toStdString();
    QJsonObject c = first["checks"].toObject();
    EXPECT_EQ(c["source_ip"].toString(), "127.0.0.1");
    EXPECT_EQ(c["name"].toString(), name);
    EXPECT_EQ(c["type"].toString(), "EEG");
    EXPECT_EQ(c["format"].toString(), "float32");
    EXPECT_EQ(c["channels"].toInt(), 3);
    EXPECT_TRUE(c["uid_lower"].toBool());
    EXPECT_TRUE(c["v4address_empty"].toBool());
    EXPECT_EQ(c["v6_ports"].toArray(), (QJsonArray{"0", "0"}));
    EXPECT_EQ(c["version"].toString(), "1.100000000000000");
    EXPECT_TRUE(c["created_at_nonzero"].toBool());
    EXPECT_TRUE(c["full_created_at_nonzero"].toBool());
    EXPECT_EQ(c["session_id"].toString(), "default");
    EXPECT_EQ(c["manufacturer"].toString(), "Zelvora");
    EXPECT_EQ(c["channel_names"].toArray(), (QJsonArray{"Cz", "ch2", "ch3"}));
    EXPECT_EQ(c["channel_units"].toArray(), (QJsonArray{"microvolts", "microvolts", "microvolts"}));
    EXPECT_TRUE(c["timedata_leading_space"].toBool());
    EXPECT_EQ(c["timedata_id"].toString(), "77");
    EXPECT_LT(std::abs(c["timedata_offset"].toDouble()), 0.01);
    // The feed handshake must be accepted with status 200, with headers giving byte order 1234,
    // protocol 110 and suppress-subnormals 0.
    EXPECT_EQ(c["status"].toString(), "LSL/110 200 OK");
    QJsonObject h = c["headers"].toObject();
    EXPECT_EQ(h["byte-order"].toString(), "1234");
    EXPECT_EQ(h["data-protocol-version"].toString(), "110");
    EXPECT_EQ(h["suppress-subnormals"].toString(), "0");
    EXPECT_FALSE(h["uid"].toString().isEmpty());
    EXPECT_TRUE(c["patterns_ok"].toBool());

    QString r1 = helper->command("push-eeg 5000 12345 -1 0");
    QString r2 = helper->command("push-eeg 5002 1000 2000 3000");
    QJsonObject s1 = QJsonDocument::fromJson(peer.readLine().toUtf8()).object();
    QJsonObject s2 = QJsonDocument::fromJson(peer.readLine().toUtf8()).object();
    // Each time stamp the peer sees must equal the LSL time the helper answered for that MS.
    EXPECT_EQ(s1["ts"].toDouble(), r1.mid(3).toDouble());
    EXPECT_EQ(s2["ts"].toDouble(), r2.mid(3).toDouble());
    QJsonArray v1 = s1["values"].toArray(), v2 = s2["values"].toArray();
    ASSERT_EQ(v1.size(), 3);
    // The first sample is scaled by 1000 as in the inlet case, so 12345 gives 12.345 and -1 gives
    // -0.001; the second gives exactly 1, 2 and 3.
    EXPECT_NEAR(v1[0].toDouble(), 12.345, 1e-5);
    EXPECT_NEAR(v1[1].toDouble(), -0.001, 1e-7);
    EXPECT_EQ(v2, (QJsonArray{1.0, 2.0, 3.0}));
}

// Stimulation samples keep one stamp sequence from the start of a stimulation on: the
// samples a stop meets on the link, and a restart of the EEG stream under a running
// stimulation, never send their stamps back; only a new start anchors them anew.
#include "devicesimfixture.h"
#include "devicetestutil.h"

#include <QTemporaryDir>

namespace {

// How far the burst in the tests reaches: the stamps of a stimulation sample and of the
// EEG sample that came in the same frame never lie further apart.
constexpr qint64 BurstMs = 150;

// The EEG and stimulation stamps in the order the manager emitted them.
class Arrivals : public QObject
{
public:
    struct Sample
    {
        bool stimulation;
        qint64 stamp;
    };

    explicit Arrivals(DeviceManager &m)
    {
        auto d = Qt::DirectConnection;
        QObject::connect(&m, &DeviceManager::newEEGData, this, [this](ChannelData c) { add(false, c.timeStamp); }, d);
        QObject::connect(&m, &DeviceManager::newStimulationData, this,
                         [this](ChannelData c) { add(true, c.timeStamp); }, d);
    }

    std::vector<Sample> samples()
    {
        std::lock_guard<std::mutex> l(_mutex);
        return _samples;
    }
    size_t count(bool stimulation)
    {
        std::lock_guard<std::mutex> l(_mutex);
        return size_t(std::count_if(_samples.begin(), _samples.end(),
                                    [&](const Sample &s) { return s.stimulation == stimulation; }));
    }

private:
    void add(bool stimulation, qint64 stamp)
    {
        std::lock_guard<std::mutex> l(_mutex);
        _samples.push_back({stimulation, stamp});
    }

    std::mutex _mutex;
    std::vector<Sample> _samples;
};

enum class Edge { StopMeetsABurst, EEGRestartedUnderStimulation, RealTimeStartAfterAStop };

struct EdgeCase
{
    const char *name;
    Edge edge;
};

void PrintTo(const EdgeCase &c, std::ostream *os) { *os << c.name; }

} // namespace

class StimulationStampTest : public DeviceSimTest, public ::testing::WithParamInterface<EdgeCase>
{
};

TEST_P(StimulationStampTest, StampsNeverGoBackAndStayWithTheEEG)
{
    // Firmware 1241: the EEG stamps, like the stimulation stamps, start from the middle of
    // their start command's round trip, and the poll task asks for no clock stamps.
    ASSERT_TRUE(start(config("ZV-TESSARIN-3", 8, 1241)));
    Arrivals arrivals(*manager);
    ASSERT_TRUE(manager->startEEG());
    ASSERT_TRUE(waitFor([&] { return arrivals.count(false) >= 50; }));
    ASSERT_TRUE(manager->startStimulation());
    // A second of stimulation: a sample stamped anew from the start would go back by
    // about half of it.
    ASSERT_TRUE(waitFor([&] { return arrivals.count(true) >= 1000; }));

    switch (GetParam().edge) {
    case Edge::StopMeetsABurst: {
        // The link holds back what the device sends for 150 ms and delivers it as the stop
        // goes out: the host reads the burst while it waits for the stop's acknowledge.
        DeviceManagerTestAccess::stopPolling(*manager);
        const uint64_t frames = sim->framesSent();
        sim->stall(double(BurstMs));
        // About 100 ms of frames (an EEG frame and a stimulation frame every 2 ms) are held
        // when the stop goes out.
        ASSERT_TRUE(waitFor([&] { return sim->framesSent() >= frames + 100; }));
        const size_t before = arrivals.count(true);
        ASSERT_TRUE(manager->stopStimulation());
        EXPECT_GE(arrivals.count(true) - before, 50u) << "the stop read the burst";
        EXPECT_FALSE(sim->isStimulating());
        break;
    }
    case Edge::EEGRestartedUnderStimulation: {
        // As the SD-card set-up does: the stream stops and starts again while the device
        // stimulates on.
        ASSERT_TRUE(manager->stopEEG(false));
        const size_t eeg = arrivals.count(false);
        ASSERT_TRUE(manager->startEEG());
        ASSERT_TRUE(waitFor([&] { return arrivals.count(false) >= eeg + 250; }));
        ASSERT_TRUE(manager->stopStimulation());
        break;
    }
    case Edge::RealTimeStartAfterAStop: {
        ASSERT_TRUE(manager->stopStimulation());
        // Half a second of EEG without stimulation, then a stimulation streamed from a file.
        const size_t eeg = arrivals.count(false);
        ASSERT_TRUE(waitFor([&] { return arrivals.count(false) >= eeg + 250; }));
        QTemporaryDir dir;
        manager->setRealTimeStimulationMode(1);
        manager->setStimulationFile(devicetest::writeStimFile(dir, 60));
        const size_t stim = arrivals.count(true);
        ASSERT_TRUE(manager->startStimulation());
        ASSERT_TRUE(waitFor([&] { return arrivals.count(true) >= stim + 300; }));
        ASSERT_TRUE(manager->stopStimulation());
        break;
    }
    }
    EXPECT_TRUE(manager->stopEEG(false));

    const auto samples = arrivals.samples();
    qint64 lastStimulation = std::numeric_limits<qint64>::min();
    size_t pairs = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto &s = samples[i];
        if (s.stimulation) {
            ASSERT_GT(s.stamp, lastStimulation) << "stimulation stamp went back at arrival " << i;
            lastStimulation = s.stamp;
        } else if (i > 0 && samples[i - 1].stimulation) {
            // An EEG frame that carries a stimulation sample emits it just before its EEG.
            ++pairs;
            ASSERT_LE(std::abs(s.stamp - samples[i - 1].stamp), BurstMs)
                << "stimulation stamp " << samples[i - 1].stamp << " beside EEG stamp " << s.stamp << " at arrival "
                << i;
        }
    }
    EXPECT_GE(pairs, 500u);
}

INSTANTIATE_TEST_SUITE_P(Edges, StimulationStampTest,
                         ::testing::Values(EdgeCase {"StopMeetsABurst", Edge::StopMeetsABurst},
                                           EdgeCase {"EEGRestartedUnderStimulation",
                                                     Edge::EEGRestartedUnderStimulation},
                                           EdgeCase {"RealTimeStartAfterAStop", Edge::RealTimeStartAfterAStop}),
                         [](const ::testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

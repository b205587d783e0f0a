// The simulated link under the device simulators: with flow control the far end never
// overruns a host that reads late; without it, what the receive ring cannot take is lost.
#include "quenlink.h"
#include "quenlink_sim.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

namespace {

using Bytes = std::array<unsigned char, 6>;
const unsigned char ListedClass[3] = {0x00, 0x1F, 0x00};
const Bytes Stack = {0x00, 0x1A, 0x7D, 0x5E, 0x11, 0x01};
constexpr unsigned RingCapacity = 49999; // the connection's receive ring holds this much
constexpr unsigned Sent = 180000;        // several rings' worth, in chunks of 65535

Bytes reversed(const Bytes &a) { return {a[5], a[4], a[3], a[2], a[1], a[0]}; }

std::vector<unsigned char> pattern(std::size_t n)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    return v;
}

class SimulatedLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        closeBTSockets();
        qlsim_reset();
        ASSERT_EQ(iniBTSockets(), 1);
        ASSERT_EQ(qlsim_add_device(Stack.data(), ListedClass, "ZV-KELORA8",
                                   QLSIM_IN_RANGE | QLSIM_BONDED | QLSIM_REMEMBERED),
                  1);
    }
    void TearDown() override
    {
        if (handle)
            closeRFCOMM(handle);
        closeBTSockets();
        qlsim_reset();
    }
    void open() { ASSERT_EQ(openRFCOMM(reversed(Stack).data(), &handle), 1); }

    QuenlinkPort *handle = nullptr;
};

} // namespace

TEST_F(SimulatedLink, FlowControlHoldsWhatTheRingCannotTakeUntilTheHostReads)
{
    ASSERT_EQ(qlsim_set_flow_control(Stack.data(), 1), 1);
    open();
    const auto sent = pattern(Sent);
    // Returns at once: the stack holds what the host has no room for.
    ASSERT_EQ(qlsim_peer_send(Stack.data(), sent.data(), Sent), 1);

    std::vector<unsigned char> got(Sent);
    // The ring fills to the last byte before anything is read, and nothing is lost.
    ASSERT_EQ(readRFCOMM(handle, got.data(), RingCapacity, unsigned(testutil::WorkTimeoutMs) * 1000u), int(RingCapacity));
    EXPECT_EQ(qlsim_dropped_bytes(handle), 0);
    unsigned total = RingCapacity;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testutil::WorkTimeoutMs);
    while (total < Sent && std::chrono::steady_clock::now() < deadline) {
        const int n = readRFCOMM(handle, got.data() + total, std::min(4096u, Sent - total), 100000);
        ASSERT_GE(n, 0);
        total += unsigned(n);
    }
    ASSERT_EQ(total, Sent);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(qlsim_dropped_bytes(handle), 0);
}

TEST_F(SimulatedLink, WithoutFlowControlTheRingKeepsWhatFitsAndCountsTheRest)
{
    open();
    const auto sent = pattern(Sent);
    ASSERT_EQ(qlsim_peer_send(Stack.data(), sent.data(), Sent), 1);
    qlsim_flush();
    EXPECT_EQ(qlsim_dropped_bytes(handle), Sent - RingCapacity);
    std::vector<unsigned char> got(Sent);
    ASSERT_EQ(readRFCOMM(handle, got.data(), Sent, 0), int(RingCapacity));
    got.resize(RingCapacity);
    EXPECT_EQ(got, std::vector<unsigned char>(sent.begin(), sent.begin() + RingCapacity));
}

TEST_F(SimulatedLink, HeldBytesNeitherBlockClosingNorOutliveTheLink)
{
    ASSERT_EQ(qlsim_set_flow_control(Stack.data(), 1), 1);
    open();
    const auto sent = pattern(Sent);
    ASSERT_EQ(qlsim_peer_send(Stack.data(), sent.data(), Sent), 1);
    // The host never reads; closing ends the stack's wait for room.
    EXPECT_EQ(closeRFCOMM(handle), 1);
    handle = nullptr;
    qlsim_flush();
    EXPECT_EQ(qlsim_link_count(), 0);

    // Nor does the device dropping the link while bytes are held.
    open();
    ASSERT_EQ(qlsim_peer_send(Stack.data(), sent.data(), Sent), 1);
    ASSERT_EQ(qlsim_peer_disconnect(Stack.data()), 1);
    qlsim_flush();
    std::vector<unsigned char> got(Sent);
    EXPECT_LE(readRFCOMM(handle, got.data(), Sent, 0), int(RingCapacity));
    EXPECT_EQ(qlsim_dropped_bytes(handle), 0);
}

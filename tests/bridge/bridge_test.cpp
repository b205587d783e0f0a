// The bridge library through its C interface, with the simulated stack as the far side.
#include "quenlink.h"
#include "quenlink_sim.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

// Defined in bridge_c_check.c, which is compiled as C; returns its count of failed checks.
extern "C" int quenlink_c_checks(void);

namespace {

using Bytes = std::array<unsigned char, 6>;
// Class bytes of a device that the inquiry lists, the same bytes as cls in the C check.
const unsigned char ListedClass[3] = { 0x00, 0x1F, 0x00 };

// Converts between the stack's byte order and the caller's, which are each other's reverse.
Bytes reversed(const Bytes &a) { return { a[5], a[4], a[3], a[2], a[1], a[0] }; }

// Addresses in the stack's order that differ only in the last byte, which the tests use as the
// device's id.
Bytes stackAddress(unsigned char last) { return { 0x00, 0x11, 0x22, 0x33, 0x44, last }; }

// The bytes depend on index and seed. The i >> 8 term makes bytes 256 apart differ, so data
// shifted by a multiple of 256 does not compare equal.
std::vector<unsigned char> pattern(std::size_t n, unsigned seed)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 7 + seed) ^ (i >> 8));
    return v;
}

std::wstring wide(const wchar_t *s) { return std::wstring(s); }

// Each test starts from a new interface over an empty simulated stack and leaves none behind.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closing first ends any interface an earlier test left, so the initialisation below must
        // answer 1.
        closeBTSockets();
        qlsim_reset();
        // Short inquiry and discovery time-outs keep the failing cases fast. With
        // QUENLINK_PAIRING_PIN unset, the library uses its default PIN.
        setenv("QUENLINK_INQUIRY_TIMEOUT_MS", "300", 1);
        setenv("QUENLINK_DISCOVERY_TIMEOUT_MS", "300", 1);
        unsetenv("QUENLINK_PAIRING_PIN");
        ASSERT_EQ(iniBTSockets(), 1);
    }
    void TearDown() override
    {
        closeBTSockets();
        qlsim_reset();
        unsetenv("QUENLINK_PAIRING_PIN");
    }

    // Adds an in-range device with a serial service and opens a connection to it.
    QuenlinkPort *connect(const Bytes &stack, const char *name = "ZV-KELORA32-0001")
    {
        // The device is in range, bonded and remembered. It is opened by its reversed address; a
        // failed open fails the test and returns null.
        qlsim_add_device(stack.data(), ListedClass, name, QLSIM_IN_RANGE | QLSIM_BONDED | QLSIM_REMEMBERED);
        QuenlinkPort *handle = nullptr;
        EXPECT_EQ(openRFCOMM(reversed(stack).data(), &handle), 1);
        return handle;
    }

    // A time-out of 0 returns at once with whatever is buffered, up to out.size() bytes.
    static int readAll(QuenlinkPort *h, std::vector<unsigned char> &out)
    {
        return readRFCOMM(h, out.data(), static_cast<unsigned>(out.size()), 0);
    }
};

TEST(BridgeC, InterfaceWorksFromC)
{
    // Stdout is captured so that the C checks' printed failures appear in this test's failure
    // message.
    testing::internal::CaptureStdout();
    const int failures = quenlink_c_checks();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failures, 0) << output;
}

TEST_F(Bridge, InquiryListsFilteredDevicesWithReversedAddresses)
{
    struct Case {
        unsigned char last;
        std::array<unsigned char, 3> cls;
        unsigned flags;
        int responses;
        bool listed;
    };
    // Each device is named after its last address byte, so the listed names can be checked against
    // the addresses.
    const Case cases[] = {
        { 0x55, { 0x00, 0x1F, 0x00 }, QLSIM_IN_RANGE, 1, true },
        { 0x56, { 0x04, 0x1F, 0x00 }, QLSIM_IN_RANGE, 1, true },          // service bits do not matter
        { 0x57, { 0x00, 0x1F, 0x04 }, QLSIM_IN_RANGE, 1, false },         // minor class not 0
        { 0x58, { 0x00, 0x05, 0x00 }, QLSIM_IN_RANGE, 1, false },         // another major class
        { 0x59, { 0x00, 0x1F, 0x00 }, QLSIM_IN_RANGE | QLSIM_BONDED, 1, false }, // already bonded
        { 0x5A, { 0x00, 0x1F, 0x00 }, QLSIM_IN_RANGE, 3, true },          // answers three times
        { 0x5B, { 0x00, 0x1F, 0x00 }, 0, 1, false },                      // out of range
    };
    for (const Case &c : cases) {
        const Bytes a = stackAddress(c.last);
        const std::string name = "ZV-" + std::to_string(c.last);
        qlsim_add_device(a.data(), c.cls.data(), name.c_str(), c.flags);
        // A device that answers more than once must still be listed only once, as the expected
        // list below shows.
        qlsim_set_inquiry_responses(a.data(), c.responses);
    }
    ASSERT_EQ(scanNeighborhood(), 1);
    std::vector<unsigned char> listed;
    const int n = getNumNotPairedDevices();
    for (int i = 0; i < n; ++i) {
        wchar_t name[QUENLINK_NAME_CHARS];
        Bytes address {};
        ASSERT_EQ(getInfoNotPairedDevice(i, name, address.data()), 1);
        // The stack's 00 11 22 33 44 xx reaches the caller as xx 44 33 22 11 00.
        EXPECT_EQ((std::array<unsigned char, 5> { address[1], address[2], address[3], address[4], address[5] }),
                  (std::array<unsigned char, 5> { 0x44, 0x33, 0x22, 0x11, 0x00 }));
        // address[0] is the device's last stack byte, the one its name was built from.
        EXPECT_EQ(wide(name), L"ZV-" + std::to_wstring(address[0]));
        listed.push_back(address[0]);
    }
    std::vector<unsigned char> expected;
    for (const Case &c : cases)
        if (c.listed)
            expected.push_back(c.last);
    // Listed devices come in the order they were added, with the filtered ones left out.
    EXPECT_EQ(listed, expected);

    // Index at the end: -1, buffers untouched.
    wchar_t name[QUENLINK_NAME_CHARS] = L"keep";
    Bytes address { 9, 9, 9, 9, 9, 9 };
    EXPECT_EQ(getInfoNotPairedDevice(n, name, address.data()), -1);
    EXPECT_EQ(getInfoNotPairedDevice(-1, name, address.data()), -1);
    EXPECT_EQ(wide(name), L"keep");
    EXPECT_EQ(address, (Bytes { 9, 9, 9, 9, 9, 9 }));

    // A second inquiry starts from an empty list.
    qlsim_set_device_flags(stackAddress(0x55).data(), 0);
    ASSERT_EQ(scanNeighborhood(), 1);
    EXPECT_EQ(getNumNotPairedDevices(), n - 1);
}

TEST_F(Bridge, LongNameIsCutTo247Characters)
{
    // 3 + 297 characters, longer than the name limit.
    const std::string longName = "ZV-" + std::string(297, 'x');
    ASSERT_EQ(longName.size(), 300u);
    const Bytes a = stackAddress(1);
    qlsim_add_device(a.data(), ListedClass, longName.c_str(), QLSIM_IN_RANGE);
    ASSERT_EQ(scanNeighborhood(), 1);
    wchar_t name[QUENLINK_NAME_CHARS];
    // Filling with '#' shows a missing terminator or characters written past the cut.
    std::wmemset(name, L'#', QUENLINK_NAME_CHARS);
    // A null address pointer is accepted when only the name is wanted.
    ASSERT_EQ(getInfoNotPairedDevice(0, name, nullptr), 1);
    EXPECT_EQ(std::wcslen(name), 247u);
    EXPECT_EQ(wide(name), std::wstring(longName.begin(), longName.begin() + 247));
}

TEST_F(Bridge, SecondInitialisationFailsAndKeepsTheFirst)
{
    const Bytes a = stackAddress(2);
    // An open connection from the first initialisation, used to show that the failed second one
    // changed nothing.
    QuenlinkPort *h = connect(a);
    EXPECT_EQ(iniBTSockets(), -1);
    const unsigned char data[2] = { 1, 2 };
    ASSERT_EQ(qlsim_peer_send(a.data(), data, 2), 1);
    qlsim_flush();
    std::vector<unsigned char> out(4);
    EXPECT_EQ(readAll(h, out), 2) << "the first interface and its connection stay";

    // A stack whose server is not running: -1, and the interface stays until closed.
    closeBTSockets();
    qlsim_set_fault(QLSIM_FAULT_SERVER, 1);
    EXPECT_EQ(iniBTSockets(), -1);
    // A repeated attempt fails the same way while the fault stays set.
    EXPECT_EQ(iniBTSockets(), -1);
    EXPECT_EQ(getNumNotPairedDevices(), 0);
    // The interface must be closed before a new initialisation can succeed.
    closeBTSockets();
    qlsim_set_fault(QLSIM_FAULT_SERVER, 0);
    EXPECT_EQ(iniBTSockets(), 1);
}

TEST_F(Bridge, FailedInquiriesAndDiscoveriesEndWithinTheirBound)
{
    const Bytes a = stackAddress(3);
    qlsim_add_device(a.data(), ListedClass, "ZV-KELORA8-0003", QLSIM_IN_RANGE);
    struct Case {
        int fault;
        bool inquiry;
    };
    // Each case sets one fault on either an inquiry or a connection attempt. Both must give up
    // within 3 s under the 300 ms time-outs set in SetUp.
    const Case cases[] = {
        { QLSIM_FAULT_INQUIRY_START, true },   { QLSIM_FAULT_INQUIRY_SILENT, true },
        { QLSIM_FAULT_INQUIRY_RESULT, true },  { QLSIM_FAULT_DISCOVERY_START, false },
        { QLSIM_FAULT_DISCOVERY_SILENT, false }, { QLSIM_FAULT_DISCOVERY_RESULT, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        qlsim_set_fault(c.fault, 1);
        QElapsedTimer timer;
        timer.start();
        QuenlinkPort *h = nullptr;
        // The captured output is discarded; the cases are judged only by result, time and
        // remaining links.
        testing::internal::CaptureStdout();
        const int result = c.inquiry ? scanNeighborhood() : openRFCOMM(reversed(a).data(), &h);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, -1);
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(qlsim_link_count(), 0);
        // Clearing the fault keeps the cases independent of each other.
        qlsim_set_fault(c.fault, 0);
    }
    // Without faults both work again, and late notifications of the silent ones did no harm.
    EXPECT_EQ(scanNeighborhood(), 1);
    EXPECT_EQ(getNumNotPairedDevices(), 1);
    QuenlinkPort *h = nullptr;
    EXPECT_EQ(openRFCOMM(reversed(a).data(), &h), 1);
}

TEST_F(Bridge, PairingAnswersWithTheGivenPinOrTheSetting)
{
    const Bytes a = stackAddress(4);
    qlsim_add_device(a.data(), ListedClass, "ZV-TESSARIN-0004", QLSIM_IN_RANGE);
    const Bytes caller = reversed(a);

    qlsim_set_device_pin(a.data(), "4321");
    // A wrong PIN from the caller fails and leaves the device unpaired.
    EXPECT_EQ(pairDevice(caller.data(), "1111"), -1);
    EXPECT_EQ(pairDevice(caller.data(), nullptr), -1) << "the default setting is not 4321";
    EXPECT_EQ(getNumPairedDevices(), 0);
    EXPECT_EQ(pairDevice(caller.data(), "4321"), 1);
    EXPECT_EQ(getNumPairedDevices(), 1);
    Bytes address {};
    // The paired device is reported in the caller's byte order, and both out-pointers may be null.
    EXPECT_EQ(getInfoPairedDevice(0, nullptr, address.data()), 1);
    EXPECT_EQ(address, caller);
    EXPECT_EQ(getInfoPairedDevice(0, nullptr, nullptr), 1);
    EXPECT_EQ(getInfoPairedDevice(1, nullptr, nullptr), -1);

    // Without a PIN from the caller the library answers with its setting.
    qlsim_set_device_flags(a.data(), QLSIM_IN_RANGE);
    qlsim_set_device_pin(a.data(), "0000");
    EXPECT_EQ(pairDevice(caller.data(), nullptr), 1);

    // The PIN setting is read from QUENLINK_PAIRING_PIN at initialisation, so the interface is
    // reopened after the variable changes.
    closeBTSockets();
    setenv("QUENLINK_PAIRING_PIN", "9876", 1);
    ASSERT_EQ(iniBTSockets(), 1);
    qlsim_set_device_pin(a.data(), "9876");
    EXPECT_EQ(pairDevice(caller.data(), nullptr), 1);

    closeBTSockets();
    // An invalid value is reported and not used. Pairing with the device's 9876 now fails, so the
    // earlier setting is not kept either.
    setenv("QUENLINK_PAIRING_PIN", "98x6", 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(iniBTSockets(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "QUENLINK_PAIRING_PIN ignored: not 4 decimal digits\n");
    EXPECT_EQ(pairDevice(caller.data(), nullptr), -1);

    // A device with no PIN is bonded on a plain confirmation; an absent one fails.
    qlsim_set_device_pin(a.data(), nullptr);
    EXPECT_EQ(pairDevice(caller.data(), nullptr), 1);
    // A device the stack does not know cannot be paired.
    EXPECT_EQ(pairDevice(reversed(stackAddress(0x7F)).data(), nullptr), -1);
}

TEST_F(Bridge, AllDevicesSelectionsAndRemoval)
{
    const Bytes remembered = stackAddress(0x10), bonded = stackAddress(0x11), seen = stackAddress(0x12);
    const unsigned char otherClass[3] = { 0x00, 0x04, 0x20 };
    // Three devices in different states: one remembered only and of another class, one bonded and
    // remembered with a connection open, and one in range found by the inquiry.
    qlsim_add_device(remembered.data(), otherClass, "Shimmer-1", QLSIM_IN_RANGE | QLSIM_REMEMBERED);
    qlsim_add_device(bonded.data(), ListedClass, "ZV-KELORA20-1", QLSIM_IN_RANGE | QLSIM_BONDED | QLSIM_REMEMBERED);
    qlsim_add_device(seen.data(), ListedClass, "ZV-KELORA20-2", QLSIM_IN_RANGE);
    ASSERT_EQ(scanNeighborhood(), 1);
    QuenlinkPort *h = nullptr;
    ASSERT_EQ(openRFCOMM(reversed(bonded).data(), &h), 1);

    // The four flags each select a group, and a device in several selected groups is counted once.
    // So the single-flag counts 1, 2, 1 and 1 give 3 together.
    EXPECT_EQ(getNumAllDevices(0, 1, 0, 0), 2);
    EXPECT_EQ(getNumAllDevices(1, 0, 0, 0), 1);
    EXPECT_EQ(getNumAllDevices(0, 0, 1, 0), 1);
    EXPECT_EQ(getNumAllDevices(0, 0, 0, 1), 1);
    EXPECT_EQ(getNumAllDevices(1, 1, 1, 1), 3);
    wchar_t name[QUENLINK_NAME_CHARS];
    Bytes address {};
    // With only the fourth flag set, index 0 is the bonded device and index 1 is past the end.
    ASSERT_GT(getInfoAllDevices(0, name, address.data(), 0, 0, 0, 1), 0);
    EXPECT_EQ(address, reversed(bonded));
    EXPECT_EQ(wide(name), L"ZV-KELORA20-1");
    EXPECT_LE(getInfoAllDevices(1, name, address.data(), 0, 0, 0, 1), 0);

    // Removal answers non-zero only for a device it removed. A second removal, and removal of a
    // device never paired, both give 0.
    EXPECT_NE(removeDevice(reversed(bonded).data()), 0);
    EXPECT_EQ(removeDevice(reversed(bonded).data()), 0);
    EXPECT_EQ(removeDevice(reversed(seen).data()), 0);
    EXPECT_EQ(getNumPairedDevices(), 0);
    // Removing the bonded device leaves one of the two devices the second flag selected.
    EXPECT_EQ(getNumAllDevices(0, 1, 0, 0), 1);
}

TEST_F(Bridge, OpenWriteReadClose)
{
    const Bytes a = stackAddress(5);
    QuenlinkPort *h = connect(a);
    ASSERT_NE(h, nullptr);
    // There is one simulated link per open connection, and closing must bring the count back to 0.
    EXPECT_EQ(qlsim_link_count(), 1);

    const unsigned char three[3] = { 0xAA, 0x00, 0x55 };
    EXPECT_EQ(writeRFCOMM(h, three, 3), 1);
    unsigned char got[8] = {};
    EXPECT_EQ(qlsim_peer_read(a.data(), got, sizeof got), 3);
    EXPECT_EQ(std::memcmp(got, three, 3), 0);

    std::vector<unsigned char> out(10);
    // The last argument is a time-out in microseconds, as the timings below show: 100000 waits at
    // least 90 ms. With no bytes, the read returns 0 whether or not it waits.
    EXPECT_EQ(readRFCOMM(h, out.data(), 10, 0), 0) << "nothing received is 0, not -1";
    EXPECT_EQ(readRFCOMM(h, out.data(), 10, 5000), 0);

    const unsigned char five[5] = { 1, 2, 3, 4, 5 };
    qlsim_peer_send(a.data(), five, 5);
    qlsim_flush();
    QElapsedTimer timer;
    timer.start();
    // Ten bytes are asked for and five are there, so the read waits out the time-out for the rest
    // and then returns the five.
    EXPECT_EQ(readRFCOMM(h, out.data(), 10, 100000), 5);
    EXPECT_GE(timer.elapsed(), 90) << "waits the whole time-out for the missing bytes";
    EXPECT_EQ(std::memcmp(out.data(), five, 5), 0);

    qlsim_peer_send(a.data(), five, 5);
    qlsim_flush();
    timer.restart();
    EXPECT_EQ(readRFCOMM(h, out.data(), 10, 0), 5);
    // With nothing buffered, a 100 ms wait returns 0.
    EXPECT_EQ(readRFCOMM(h, out.data(), 4, 100000), 0);
    EXPECT_LT(timer.elapsed(), 2000);

    // Bytes that arrive during the wait end it early.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        qlsim_peer_send(a.data(), five, 4);
    });
    // The peer sends 20 ms into a 2 s wait, and enough bytes arriving ends the read early.
    timer.restart();
    EXPECT_EQ(readRFCOMM(h, out.data(), 4, 2000000), 4);
    EXPECT_LT(timer.elapsed(), 1500);
    late.join();

    EXPECT_EQ(closeRFCOMM(h), 1);
    EXPECT_EQ(qlsim_link_count(), 0);
    EXPECT_EQ(closeRFCOMM(h), -1);
    EXPECT_EQ(writeRFCOMM(h, three, 3), -1);
    // Stale handles and made-up handles are refused with the same message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(readRFCOMM(h, out.data(), 10, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "handle not valid\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(readRFCOMM(reinterpret_cast<QuenlinkPort *>(0x1234), out.data(), 10, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "handle not valid\n");

    // A new connection never gets the closed one's handle.
    QuenlinkPort *again = nullptr;
    ASSERT_EQ(openRFCOMM(reversed(a).data(), &again), 1);
    EXPECT_NE(again, h);

    // Closing the interface ends its connections. The handle is then refused with a different
    // message, and no link remains.
    closeBTSockets();
    testing::internal::CaptureStdout();
    EXPECT_EQ(readRFCOMM(again, out.data(), 10, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "stack not initialized\n");
    EXPECT_EQ(closeRFCOMM(again), -1);
    EXPECT_EQ(qlsim_link_count(), 0);
}

TEST_F(Bridge, OpeningFailuresReportAndLeaveNothing)
{
    const Bytes a = stackAddress(6);
    qlsim_add_device(a.data(), ListedClass, "ZV-KELORA8-0006", QLSIM_IN_RANGE);
    struct Case {
        int fault;
        int value;
        int channel;
        int result;
        const char *message;
    };
    // Channel 0 gives the device no serial service. The other cases give it channel 1 and fail a
    // later step, and the last passes its fault value through as the result.
    const Case cases[] = {
        { 0, 0, 0, -1, "" }, // no serial service
        { QLSIM_FAULT_ASSIGN_CHANNEL, 1, 1, -1, "error on AssignScnValue()\n" },
        { QLSIM_FAULT_SECURITY, 1, 1, -1, "Failed To Set Security Level\n" },
        { QLSIM_FAULT_CONNECT, 5, 1, -1, "Failed To Connect RFCOMM\n" },
        { QLSIM_FAULT_CONNECT, QUENLINK_INVALID_ARGUMENT, 1, QUENLINK_INVALID_ARGUMENT, "Failed To Connect RFCOMM\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        qlsim_set_rfcomm_channel(a.data(), c.channel);
        if (c.fault)
            qlsim_set_fault(c.fault, c.value);
        QuenlinkPort *h = nullptr;
        testing::internal::CaptureStdout();
        EXPECT_EQ(openRFCOMM(reversed(a).data(), &h), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(qlsim_link_count(), 0);
        if (c.fault)
            qlsim_set_fault(c.fault, 0);
    }
    QuenlinkPort *h = nullptr;
    EXPECT_EQ(openRFCOMM(reversed(stackAddress(0x66)).data(), &h), -1) << "unknown device";
    EXPECT_EQ(openRFCOMM(reversed(a).data(), nullptr), -1) << "no place for the handle";
    // With channel 1 and no fault, the same device opens.
    qlsim_set_rfcomm_channel(a.data(), 1);
    EXPECT_EQ(openRFCOMM(reversed(a).data(), &h), 1);
}

TEST_F(Bridge, RingWrapsAroundInOrder)
{
    const Bytes a = stackAddress(7);
    QuenlinkPort *h = connect(a);
    // 30000 + 40000 bytes: the second chunk crosses the ring's end and is split.
    for (unsigned seed : { 1u, 2u, 3u }) {
        const auto sent = pattern(seed == 1 ? 30000 : 40000, seed);
        ASSERT_EQ(qlsim_peer_send(a.data(), sent.data(), static_cast<unsigned>(sent.size())), 1);
        qlsim_flush();
        std::vector<unsigned char> got(sent.size() + 10);
        // Each chunk is read in one call with room to spare; a time-out of 0 returns exactly the
        // chunk.
        ASSERT_EQ(readAll(h, got), static_cast<int>(sent.size()));
        got.resize(sent.size());
        EXPECT_EQ(got, sent) << "seed " << seed;
    }
    // Many small chunks read in odd slices across the end come out in order.
    std::vector<unsigned char> all;
    // 40 chunks of 997 bytes, 39880 in all, are sent before any read, so the reads cross the
    // ring's end at odd offsets.
    for (int i = 0; i < 40; ++i) {
        const auto chunk = pattern(997, 10 + i);
        all.insert(all.end(), chunk.begin(), chunk.end());
        qlsim_peer_send(a.data(), chunk.data(), static_cast<unsigned>(chunk.size()));
    }
    qlsim_flush();
    std::vector<unsigned char> got;
    std::vector<unsigned char> slice(1237);
    int n;
    // A read of 0 means the ring is drained.
    while ((n = readAll(h, slice)) > 0)
        got.insert(got.end(), slice.begin(), slice.begin() + n);
    EXPECT_EQ(got, all);
}

TEST_F(Bridge, FullRingKeepsUnreadBytesAndCountsTheLoss)
{
    const Bytes a = stackAddress(8);
    QuenlinkPort *h = connect(a);
    // 49990 + 100 bytes go into a ring that keeps 49999, so 9 bytes of the second chunk fit and 91
    // are dropped.
    const auto first = pattern(49990, 5);
    const auto second = pattern(100, 6);
    testing::internal::CaptureStdout();
    qlsim_peer_send(a.data(), first.data(), static_cast<unsigned>(first.size()));
    qlsim_peer_send(a.data(), second.data(), static_cast<unsigned>(second.size()));
    qlsim_flush();
    // qlsim_dropped_bytes reports the handle's running count of dropped bytes.
    EXPECT_EQ(qlsim_dropped_bytes(h), 91);
    std::vector<unsigned char> got(60000);
    ASSERT_EQ(readAll(h, got), 49999);
    std::vector<unsigned char> expected = first;
    expected.insert(expected.end(), second.begin(), second.begin() + 9);
    got.resize(49999);
    EXPECT_EQ(got, expected) << "the oldest unread bytes were not overwritten";

    // One chunk larger than the whole ring, and reception that goes on after reading.
    const auto big = pattern(60000, 7);
    qlsim_peer_send(a.data(), big.data(), static_cast<unsigned>(big.size()));
    qlsim_flush();
    // Of 60000 bytes sent into the emptied ring, 49999 fit and 10001 are dropped, and the count
    // adds to the earlier 91.
    EXPECT_EQ(qlsim_dropped_bytes(h), 91 + 10001);
    got.assign(60000, 0);
    ASSERT_EQ(readAll(h, got), 49999);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 49999, big.begin()));
    qlsim_peer_send(a.data(), second.data(), static_cast<unsigned>(second.size()));
    qlsim_flush();
    // Reading makes room again, so the next 100 bytes are all kept.
    EXPECT_EQ(readAll(h, got), 100);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("receive ring full"), std::string::npos);
    // The log reports the total, 91 + 10001 = 10092.
    EXPECT_NE(log.find("10092 bytes dropped"), std::string::npos) << log;
    // An unknown handle gives -1 rather than a count.
    EXPECT_EQ(qlsim_dropped_bytes(reinterpret_cast<QuenlinkPort *>(0x4321)), -1);
}

TEST_F(Bridge, PeerDisconnectKeepsReceivedBytes)
{
    const Bytes a = stackAddress(9);
    QuenlinkPort *h = connect(a);
    const unsigned char data[4] = { 9, 8, 7, 6 };
    qlsim_peer_send(a.data(), data, 4);
    qlsim_flush();
    // After the peer disconnects, writes fail but bytes already received stay readable. Reads then
    // give 0, and close still succeeds.
    EXPECT_EQ(qlsim_peer_disconnect(a.data()), 1);
    EXPECT_EQ(writeRFCOMM(h, data, 4), -1);
    std::vector<unsigned char> got(8);
    EXPECT_EQ(readAll(h, got), 4);
    EXPECT_EQ(readAll(h, got), 0);
    EXPECT_EQ(closeRFCOMM(h), 1);
}

// The far end of every link echoes what it receives.
void echo(void *, const unsigned char *address, const unsigned char *bytes, unsigned length)
{
    // Installed per device with qlsim_set_peer_handler; each write's bytes are sent straight back
    // from the same address.
    qlsim_peer_send(address, bytes, length);
}

TEST_F(Bridge, ConcurrentOpenReadWriteAndClose)
{
    // Four workers each open a connection, write 8 bytes, wait for the echo and close, 40 times
    // over.
    constexpr int Threads = 4;
    constexpr int Rounds = 40;
    for (int t = 0; t < Threads; ++t) {
        const Bytes a = stackAddress(static_cast<unsigned char>(0x20 + t));
        qlsim_add_device(a.data(), ListedClass, "ZV-KELORA8", QLSIM_IN_RANGE | QLSIM_BONDED);
        qlsim_set_peer_handler(a.data(), &echo, nullptr);
    }
    // Each worker publishes its current handle here for the meddler and clears it before closing.
    std::atomic<QuenlinkPort *> shared[Threads] {};
    std::atomic<bool> stop { false };
    std::atomic<int> echoed { 0 };
    std::atomic<int> bad { 0 };

    // A meddler reads from and closes other threads' connections at random.
    std::thread meddler([&] {
        unsigned char buf[4];
        unsigned k = 0;
        while (!stop) {
            QuenlinkPort *h = shared[k % Threads].load();
            if (h) {
                // Every seventh step closes the handle. The other steps take one byte, which may
                // remove a leading byte of an echo.
                if (k % 7 == 0)
                    closeRFCOMM(h);
                else
                    readRFCOMM(h, buf, 1, 0);
            }
            ++k;
            std::this_thread::yield();
        }
    });
    testing::internal::CaptureStdout();
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            const Bytes caller = reversed(stackAddress(static_cast<unsigned char>(0x20 + t)));
            for (int r = 0; r < Rounds; ++r) {
                QuenlinkPort *h = nullptr;
                // Opens must not fail even while other handles are being closed.
                if (openRFCOMM(caller.data(), &h) != 1) {
                    ++bad;
                    continue;
                }
                shared[t] = h;
                const auto msg = pattern(8, static_cast<unsigned>(t * 100 + r));
                // If the meddler has closed the handle, the write fails and the round ends without
                // a check.
                if (writeRFCOMM(h, msg.data(), 8) == 1) {
                    std::vector<unsigned char> got(8);
                    // Waits up to 0.5 s for the eight echoed bytes.
                    const int n = readRFCOMM(h, got.data(), 8, 500000);
                    if (n == 8 && got == msg)
                        ++echoed;
                    else if (n > 0 && !std::equal(got.begin(), got.begin() + n, msg.begin() + (8 - n)))
                        ++bad; // the meddler may take leading bytes, never reorder them
                }
                shared[t] = nullptr;
                closeRFCOMM(h);
            }
        });
    }
    for (auto &w : workers)
        w.join();
    stop = true;
    meddler.join();
    // Whatever the bridge printed during the run is discarded.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(echoed, 0);
    // Every connection was closed by its worker or by the meddler, so no link may remain once the
    // stack is flushed.
    qlsim_flush();
    EXPECT_EQ(qlsim_link_count(), 0);
}

TEST_F(Bridge, ShutdownWakesABlockedReader)
{
    QuenlinkPort *h = connect(stackAddress(0x30));
    std::atomic<int> result { 99 };
    QElapsedTimer timer;
    timer.start();
    // The reader blocks for up to 5 s, and closing the interface after 50 ms must end it with -1
    // well before that.
    std::thread reader([&] {
        unsigned char buf[16];
        result = readRFCOMM(h, buf, sizeof buf, 5000000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    closeBTSockets();
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_LT(timer.elapsed(), 3000);
}

} // namespace

namespace {

// A program that ends without closeBTSockets, with a connection open and data on its
// way, still ends cleanly: the stack outlives the interface during shutdown.
void exitWithInterfaceOpen()
{
    // Does the same reset as the fixture, by hand, because this runs in the death-test child.
    closeBTSockets();
    qlsim_reset();
    iniBTSockets();
    const unsigned char device[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x40 };
    const unsigned char caller[6] = { 0x40, 0x44, 0x33, 0x22, 0x11, 0x00 };
    qlsim_add_device(device, ListedClass, "ZV-KELORA8", QLSIM_IN_RANGE);
    QuenlinkPort *h = nullptr;
    openRFCOMM(caller, &h);
    // 200000 bytes, more than the receive ring keeps, are sent without qlsim_flush, so delivery
    // may still be under way when the program exits.
    std::vector<unsigned char> data(200000, 1);
    qlsim_peer_send(device, data.data(), static_cast<unsigned>(data.size()));
    std::fflush(stdout);
    std::exit(0);
}

TEST(BridgeExit, InterfaceLeftOpenAtExit)
{
    // The threadsafe style runs the child by re-executing the test binary, so the child starts
    // without the threads of earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child exits with code 0; any output is accepted.
    EXPECT_EXIT(exitWithInterfaceOpen(), ::testing::ExitedWithCode(0), "");
}

} // namespace

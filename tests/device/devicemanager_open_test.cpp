// Device manager against the simulated device: opening, closing, the bridge's lifetime.
#include "devicesimfixture.h"

#include <cstring>

using devicesim::DeviceSimulator;

// addressText prints the six stored bytes in reverse order as lowercase hex without leading zeros.
// So {0x13, 0x71, 0xDA, 0x7D, 0x1A, 0x00} becomes "0:1a:7d:da:71:13", with the last byte first and
// 0x00 shortened to "0".
TEST(DeviceManagerStatic, AddressTextAndTypeTable)
{
    const unsigned char stored[6] = {0x13, 0x71, 0xDA, 0x7D, 0x1A, 0x00};
    EXPECT_EQ(DeviceManager::addressText(stored), QStringLiteral("0:1a:7d:da:71:13"));
    const unsigned char other[6] = {0x01, 0xA2, 0x0B, 0x00, 0x7D, 0x13};
    EXPECT_EQ(DeviceManager::addressText(other), QStringLiteral("13:7d:0:b:a2:1"));

    // Names are matched case-sensitively from their first character. A lowercase name, or an extra
    // leading "X", gives type 0, for which deviceTypeInfo returns nullptr.
    EXPECT_EQ(DeviceManager::deviceTypeFromName("ZV-KELORA8-0042"), 3);
    EXPECT_EQ(DeviceManager::deviceTypeFromName("ZV-KELORA20"), 4);
    EXPECT_EQ(DeviceManager::deviceTypeFromName("ZV-KELORA32 x"), 5);
    // The longer "ZV-TESSARIN-TCS" name has to give type 2, not the type 1 of a plain
    // "ZV-TESSARIN" name.
    EXPECT_EQ(DeviceManager::deviceTypeFromName("ZV-TESSARIN-TCS-1"), 2);
    EXPECT_EQ(DeviceManager::deviceTypeFromName("ZV-TESSARIN-7"), 1);
    EXPECT_EQ(DeviceManager::deviceTypeFromName("zv-kelora8"), 0);
    EXPECT_EQ(DeviceManager::deviceTypeFromName("XZV-KELORA8"), 0);
    ASSERT_NE(DeviceManager::deviceTypeInfo(5), nullptr);
    EXPECT_EQ(DeviceManager::deviceTypeInfo(5)->eegChannels, 32);
    EXPECT_STREQ(DeviceManager::deviceTypeInfo(2)->preferenceText, "TessarinTCS");
    EXPECT_TRUE(DeviceManager::deviceTypeInfo(1)->stimulationDevice);
    EXPECT_FALSE(DeviceManager::deviceTypeInfo(4)->stimulationDevice);
    EXPECT_EQ(DeviceManager::deviceTypeInfo(0), nullptr);
}

// A manager that was never opened starts with status 255 and firmware 0. The packet statistics
// start at max 0 and min 10000, so the first real measurement replaces both.
TEST(DeviceManagerStatic, InitialStateAndLinkStatistics)
{
    DeviceManager m;
    EXPECT_EQ(m.getDeviceStatus(), 255);
    EXPECT_EQ(m.getFirmwareVersion(), 0);
    EXPECT_EQ(m.is1000SPS(), 0);
    EXPECT_EQ(m.maxPacketsInPacket, 0);
    EXPECT_EQ(m.minPacketsInPacket, 10000);
    EXPECT_EQ(m.bytesReceived.load(), 0);
    const unsigned char zero[6] = {};
    EXPECT_EQ(std::memcmp(m.getMACAddress(), zero, 6), 0);
    // Closing a manager that never opened still reports success.
    EXPECT_TRUE(m.closeDevice(true));
}

// The bridge behind getNumPairedDevices exists only while at least one RFCOMMDevice does. It
// answers -1 before the first instance, stays up while a second one comes and goes, and is gone
// again after the last one is destroyed.
TEST(DeviceManagerStatic, BridgeLivesFromFirstDeviceToLast)
{
    qlsim_reset();
    ASSERT_EQ(RFCOMMDevice::instanceCount(), 0);
    EXPECT_EQ(getNumPairedDevices(), -1);
    {
        auto a = std::make_unique<RFCOMMDevice>();
        EXPECT_GE(getNumPairedDevices(), 0);
        {
            RFCOMMDevice b;
            EXPECT_EQ(RFCOMMDevice::instanceCount(), 2);
        }
        EXPECT_GE(getNumPairedDevices(), 0);
        EXPECT_EQ(RFCOMMDevice::instanceCount(), 1);
    }
    EXPECT_EQ(getNumPairedDevices(), -1);
}

// state() keeps the code of the last failure. Each failing call here overwrites it: open gives 1,
// read 5, write 6, close 2. Open and close also return that same code.
TEST(DeviceManagerStatic, RFCOMMDeviceErrorStates)
{
    qlsim_reset();
    RFCOMMDevice d;
    const unsigned char nowhere[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(d.open(nowhere), 1);
    EXPECT_EQ(d.state(), 1);
    unsigned char buffer[4];
    EXPECT_EQ(d.read(buffer, 4), -1); // no handle
    EXPECT_EQ(d.state(), 5);
    EXPECT_EQ(d.write(buffer, 4), -1);
    EXPECT_EQ(d.state(), 6);
    EXPECT_EQ(d.close(), 2);
    EXPECT_EQ(d.state(), 2);
}

// With is1000SPS set in the config, the firmware signal pairs 1300 with 1, matching is1000SPS()
// returning 1.
TEST_F(DeviceSimTest, OpeningReportsFirmwareAndBattery)
{
    auto c = config("ZV-KELORA8", 8, 1300);
    c.is1000SPS = true;
    c.batteryBytes = {0xD0, 0x00, 0x00, 0x80}; // word bytes 0xD0 (low), 0x80 (second): 4170 mV
    ASSERT_TRUE(start(c));
    EXPECT_TRUE(manager->isOpen());
    EXPECT_FALSE(manager->lookForTessarinFailed());
    EXPECT_EQ(manager->getFirmwareVersion(), 1300);
    EXPECT_EQ(manager->is1000SPS(), 1);
    const auto firmware = collector->get(collector->firmware);
    ASSERT_EQ(firmware.size(), 1u);
    EXPECT_EQ(firmware[0], std::make_pair(1300, 1));
    // The battery arrives asynchronously after opening, so the test waits for it before checking
    // the reported 95.
    ASSERT_TRUE(waitFor([&] { return !collector->get(collector->battery).empty(); }));
    EXPECT_EQ(collector->get(collector->battery)[0], 95);
    EXPECT_EQ(std::memcmp(manager->getMACAddress(), address.data(), 6), 0);
    EXPECT_EQ(DeviceManager::addressText(manager->getMACAddress()), QStringLiteral("0:1a:7d:da:71:13"));
    // Opening sends each of these two requests exactly once, and the link state reads 0 after a
    // successful open.
    EXPECT_EQ(sim->countFrames(0x7F, 0x7F), 1);
    EXPECT_EQ(sim->countFrames(0x40, 0x10), 1);
    EXPECT_EQ(manager->getRFCOMMState(), 0);
}

// Without forced pairing, openDevice must neither pair nor leave a link behind when the device is
// only in range.
TEST_F(DeviceSimTest, UnknownDeviceIsNotPairedAndFails)
{
    auto c = config();
    c.flags = QLSIM_IN_RANGE; // neither bonded nor remembered, not found by an inquiry
    ASSERT_TRUE(start(c, false));
    LogCapture log;
    EXPECT_FALSE(manager->openDevice(address.data(), false));
    EXPECT_FALSE(log.contains("We do pair device"));
    EXPECT_EQ(qlsim_device_flags(c.address.data()) & QLSIM_BONDED, 0);
    EXPECT_EQ(qlsim_link_count(), 0);
}

// With the second argument true, the same unknown device gets bonded and opens.
TEST_F(DeviceSimTest, ForcedPairingOpens)
{
    auto c = config();
    c.flags = QLSIM_IN_RANGE;
    ASSERT_TRUE(start(c, false));
    LogCapture log;
    EXPECT_TRUE(manager->openDevice(address.data(), true));
    EXPECT_TRUE(log.contains("DeviceManager::openDevice --> We do pair device"));
    EXPECT_NE(qlsim_device_flags(c.address.data()) & QLSIM_BONDED, 0);
}

// When the probe gets no answer, the manager must set the lookForTessarinFailed flag and close
// again. The link is counted only after qlsim_flush, so the close has completed by then.
TEST_F(DeviceSimTest, SilentDeviceFailsTheProbeAndIsClosed)
{
    ASSERT_TRUE(start(config(), false));
    sim->setSilent(true);
    manager->setTimeout(0); // 300 reads without waiting
    LogCapture log;
    EXPECT_FALSE(manager->openDevice(address.data(), false));
    EXPECT_TRUE(manager->lookForTessarinFailed());
    EXPECT_TRUE(log.contains("ERROR _lookForTessarin() failed"));
    EXPECT_FALSE(manager->isOpen());
    qlsim_flush();
    EXPECT_EQ(qlsim_link_count(), 0);
}

// closeDevice(true) stops the poll task and clears the address but keeps the link.
// closeDevice(false) then sends the stop frames and drops the link. Host frames are cleared in
// between, so only the frames sent by the second close are counted.
TEST_F(DeviceSimTest, CloseStopsAndSendsTheEmptyFrame)
{
    ASSERT_TRUE(start(config()));
    EXPECT_TRUE(manager->closeDevice(true));
    EXPECT_EQ(qlsim_link_count(), 1); // polling stopped, link kept
    const unsigned char zero[6] = {};
    EXPECT_EQ(std::memcmp(manager->getMACAddress(), zero, 6), 0);
    EXPECT_FALSE(DeviceManagerTestAccess::pollRunning(*manager));

    sim->clearHostFrames();
    EXPECT_TRUE(manager->closeDevice(false));
    qlsim_flush();
    std::vector<devicesim::HostFrame> frames;
    for (const auto &f : sim->hostFrames())
        if (!(f.command0 == 0 && f.command1 == 0x10)) // clock requests of the poll task
            frames.push_back(f);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].command0, 0x08); // stop stimulation, always first
    EXPECT_EQ(frames[1].command0, 0x02); // stop EEG
    EXPECT_EQ(frames[2].command0, 0x00); // the empty frame
    EXPECT_EQ(frames[2].command1, 0x00);
    EXPECT_EQ(frames[2].bytes.size(), 9u);
    EXPECT_EQ(qlsim_link_count(), 0);
    EXPECT_FALSE(manager->isOpen());
    // Closing again: the connection is already closed.
    EXPECT_FALSE(manager->closeDevice(false));
}

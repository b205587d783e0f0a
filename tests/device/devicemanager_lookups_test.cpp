// Device manager look-ups against scripted lists of the simulated stack.
#include "devicesimfixture.h"

#include <cstring>

namespace {

// The same three-byte device class is given to every added device.
const unsigned char Class[3] = {0x00, 0x1F, 0x00};

// Adds a device; returns its address in the bridge's order (least significant first).
std::array<unsigned char, 6> addDevice(unsigned char last, const char *name, unsigned flags)
{
    // The stack takes the address most significant first; the returned copy is reversed, so last =
    // 3 gives 03 44 33 22 11 00.
    const unsigned char stack[6] = {0x00, 0x11, 0x22, 0x33, 0x44, last};
    qlsim_add_device(stack, Class, name, flags);
    std::array<unsigned char, 6> host;
    for (int i = 0; i < 6; ++i)
        host[size_t(i)] = stack[5 - i];
    return host;
}

} // namespace

// The simulated stack is reset before and after each test so devices never carry over; the manager
// member is built before SetUp runs.
class LookupTest : public ::testing::Test
{
protected:
    void SetUp() override { qlsim_reset(); }
    void TearDown() override { qlsim_reset(); }
    DeviceManager manager;
};

TEST_F(LookupTest, MakerPrefixCounts)
{
    const unsigned paired = QLSIM_IN_RANGE | QLSIM_BONDED | QLSIM_REMEMBERED;
    addDevice(1, "ZV-KELORA8-0001", paired);
    addDevice(2, "XZV-KELORA8", paired);
    addDevice(3, "zv-kelora8", paired);
    addDevice(4, "ZV-TESSARIN-12", QLSIM_IN_RANGE | QLSIM_REMEMBERED);
    addDevice(5, "Headset", paired);
    // Only ZV-KELORA8-0001 both starts with the exact upper-case ZV- prefix and is bonded;
    // ZV-TESSARIN-12 makes the remembered count 2, and these arguments count all five.
    EXPECT_EQ(manager.getNumPairedZVDevices(), 1);
    EXPECT_EQ(manager.getNumRememberedZVDevices(), 2);
    EXPECT_EQ(manager.getNumDevices(false, true, false, false), 5);
}

TEST_F(LookupTest, IndexedQueriesCountOnlyMakerNames)
{
    const unsigned paired = QLSIM_IN_RANGE | QLSIM_BONDED | QLSIM_REMEMBERED;
    addDevice(1, "Phone", paired);
    addDevice(2, "ZV-KELORA8-A", paired);
    const auto third = addDevice(3, "ZV-KELORA32-B", paired);
    wchar_t name[QUENLINK_NAME_CHARS] = {};
    unsigned char address[6] = {};
    // Indexes count only maker names: Phone is skipped, ZV-KELORA8-A is 0 and ZV-KELORA32-B is 1.
    EXPECT_EQ(manager.getPairedDeviceInfo(1, name, address), 1);
    EXPECT_EQ(std::memcmp(address, third.data(), 6), 0);
    EXPECT_EQ(QString::fromWCharArray(name), QStringLiteral("ZV-KELORA32-B"));
    LogCapture log;
    // Index 2 is past both maker devices: the call returns at most 0 and logs its exit value.
    EXPECT_LE(manager.getPairedDeviceInfo(2, name, address), 0);
    EXPECT_TRUE(log.contains("DeviceManager::getPairedDeviceInfo exists with value 0"));
    // The last argument picks maker names only, giving ZV-KELORA8-A at 0, or every name, giving
    // Phone.
    EXPECT_EQ(manager.getDeviceInfo(0, name, address, false, true, false, false, true), 1);
    EXPECT_EQ(QString::fromWCharArray(name), QStringLiteral("ZV-KELORA8-A"));
    EXPECT_EQ(manager.getDeviceInfo(0, name, address, false, true, false, false, false), 1);
    EXPECT_EQ(QString::fromWCharArray(name), QStringLiteral("Phone"));
    EXPECT_TRUE(manager._isZVDevicePaired(third.data()));
}

TEST_F(LookupTest, InquiryFoundDevicesAndMakerFilter)
{
    const auto other = addDevice(7, "Speaker", QLSIM_IN_RANGE);
    const auto maker = addDevice(8, "ZV-KELORA20-9", QLSIM_IN_RANGE);
    // After the inquiry both in-range unbonded devices count as not paired; only the maker name
    // counts under the ZV filters.
    ASSERT_TRUE(manager.scanBT());
    EXPECT_TRUE(manager._isDeviceNotPaired(other.data()));
    EXPECT_FALSE(manager._isZVDeviceNotPaired(other.data()));
    EXPECT_TRUE(manager._isZVDeviceNotPaired(maker.data()));
    EXPECT_EQ(manager.getNumNotPairedZVDevices(), 1);
    EXPECT_FALSE(manager._isDevicePaired(maker.data()));
    wchar_t name[QUENLINK_NAME_CHARS] = {};
    unsigned char address[6] = {};
    EXPECT_EQ(manager.getNotPairedDeviceInfo(0, name, address), 1);
    EXPECT_EQ(std::memcmp(address, maker.data(), 6), 0);
}

TEST_F(LookupTest, RemovalAndConnection)
{
    const auto paired = addDevice(1, "ZV-KELORA8-1", QLSIM_IN_RANGE | QLSIM_BONDED | QLSIM_REMEMBERED);
    const auto stranger = addDevice(2, "ZV-KELORA8-2", QLSIM_IN_RANGE);
    EXPECT_FALSE(manager.isDeviceConnected(paired.data()));
    // A never bonded device cannot be removed; the paired one loses bond and remembered state, so
    // removing it again fails.
    EXPECT_FALSE(manager.removePairedDevice(stranger.data()));
    EXPECT_TRUE(manager.removePairedDevice(paired.data()));
    EXPECT_FALSE(manager._isDevicePaired(paired.data()));
    EXPECT_FALSE(manager._isDeviceRemembered(paired.data()));
    EXPECT_FALSE(manager.removePairedZVDevice(paired.data()));
}

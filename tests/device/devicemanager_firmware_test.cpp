// Firmware upload to the simulated device's bootloader.
#include "devicesimfixture.h"

#include <QFile>
#include "signalspy.h"
#include <QTemporaryDir>

using devicesim::DeviceSimulator;

namespace {

// One upload scenario: firmware sets the page size (256 bytes below 2000, else 512), fromZero
// makes the simulator number acknowledged pages from zero, and ok, progress, pagesSent and log are
// the expected outcome.
struct UploadCase
{
    const char *name;
    int firmware;
    int fileBytes;
    bool fromZero;
    DeviceSimulator::PageAck ack;
    bool ackBootloader;
    bool ok;
    std::vector<int> progress;
    int pagesSent;
    const char *log;
};

// Fills the image with (i * 7 + 3) mod 256, bytes 3, 10, 17 and so on, so a shifted or lost byte
// shows in the comparison.
QByteArray image(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + 3) & 0xFF);
    return b;
}

} // namespace

class FirmwareTest : public DeviceSimTest, public ::testing::WithParamInterface<UploadCase>
{
};

TEST_P(FirmwareTest, Upload)
{
    const UploadCase p = GetParam();
    ASSERT_TRUE(start(config("ZV-KELORA8", 8, p.firmware)));
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.bin");
    const QByteArray content = image(p.fileBytes);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    sim->setPageAckFromZero(p.fromZero);
    sim->setPageAck(p.ack);
    if (!p.ackBootloader)
        sim->setNeverAcknowledge(true);
    // Without a bootloader acknowledge the timeout is 0, so the failing wait ends at once.
    manager->setTimeout(p.ackBootloader ? 10000 : 0);
    SignalSpy progress(manager.get(), &DeviceManager::fwUploadProgress);
    LogCapture log;
    EXPECT_EQ(manager->loadFirmware(path), p.ok);
    std::vector<int> seen;
    // Each signal's first argument is the reported percentage.
    for (const auto &args : progress)
        seen.push_back(args.at(0).toInt());
    EXPECT_EQ(seen, p.progress);
    qlsim_flush();
    const std::vector<uint8_t> received = sim->firmwareImage();
    const int pageSize = p.firmware < 2000 ? 256 : 512;
    // Only whole pages arrive: 1000 bytes at 256 per page is four pages, 1024 bytes, with 232
    // bytes in the last.
    EXPECT_EQ(int(received.size()), p.pagesSent * pageSize);
    if (p.ok) {
        QByteArray padded = content;
        // The last page is padded with zeros, 24 of them for a 1000-byte image.
        padded.append(QByteArray(int(received.size()) - content.size(), '\0'));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(received.data()), int(received.size())), padded);
    }
    if (p.log)
        EXPECT_TRUE(log.contains(p.log)) << p.log;
    // The poll task stays stopped.
    EXPECT_FALSE(DeviceManagerTestAccess::pollRunning(*manager));
}

// Progress rises by 100 divided by the page count per acknowledged page; acknowledges counted from
// zero report one page behind, and failing cases stop after the pages named in pagesSent.
INSTANTIATE_TEST_SUITE_P(
    Uploads, FirmwareTest,
    ::testing::Values(
        UploadCase {"Pages256FromOne", 1999, 1000, false, DeviceSimulator::PageAck::Normal, true, true, {25, 50, 75, 100}, 4,
                    "FW file is not multiple of 256. Spare is 232 bytes"},
        UploadCase {"Pages256FromZero", 1999, 1000, true, DeviceSimulator::PageAck::Normal, true, true, {0, 25, 50, 75}, 4,
                    "Number of pages to be uploaded -> 4"},
        UploadCase {"Pages512", 2000, 1024, false, DeviceSimulator::PageAck::Normal, true, true, {50, 100}, 2,
                    "FW file is multiple of 256"},
        UploadCase {"AckInPieces", 1999, 512, false, DeviceSimulator::PageAck::InPieces, true, true, {50, 100}, 2,
                    "Got an acknowledge from device (Frame: 2)"},
        UploadCase {"NoAck", 1999, 512, false, DeviceSimulator::PageAck::None, true, false, {}, 1,
                    "No reply from device. Aborting"},
        UploadCase {"WrongPageNumber", 1999, 1024, false, DeviceSimulator::PageAck::WrongNumber, true, false, {25}, 2,
                    "where page 2 was sent"},
        UploadCase {"BootloaderNotAcknowledged", 1999, 512, false, DeviceSimulator::PageAck::Normal, false, false, {}, 0,
                    "Device failed on entering in bootloader mode"}),
    [](const ::testing::TestParamInfo<UploadCase> &info) { return std::string(info.param.name); });

// Neither a missing nor an empty file starts an upload: no page is announced and the device stays
// out of its bootloader.
TEST_F(DeviceSimTest, FirmwareFileMissingOrEmpty)
{
    ASSERT_TRUE(start(config("ZV-KELORA8", 8, 1999)));
    LogCapture log;
    EXPECT_FALSE(manager->loadFirmware("/nonexistent/fw.bin"));
    EXPECT_TRUE(log.contains("File '/nonexistent/fw.bin' was not found. Please revise name."));
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.bin");
    // Opening and dropping the QFile leaves a zero-length file.
    QFile(empty).open(QIODevice::WriteOnly);
    // Only frames sent for the empty file are checked below.
    sim->clearHostFrames();
    EXPECT_FALSE(manager->loadFirmware(empty));
    qlsim_flush();
    EXPECT_EQ(sim->pagesAnnounced(), 0);
    for (const auto &f : sim->hostFrames())
        EXPECT_NE(f.bytes.size(), 13u); // no bootloader frame
    EXPECT_FALSE(sim->inBootloader());
}

// DeviceManager: firmware upload.
#include "devicemanager.h"

#include <QDebug>
#include <QFile>

namespace {

// Size of the acknowledge the device sends for each page.
constexpr int AckBytes = 11;
constexpr int PageAckReads = 100; // reads of the missing acknowledge bytes

void located(int line, const QString &message)
{
    // Log lines take the form "file | line | loadFirmware | message".
    qDebug().noquote() << QStringLiteral("%1 | %2 | loadFirmware | %3").arg(QString::fromLatin1(__FILE__)).arg(line).arg(message);
}

} // namespace

bool DeviceManager::_enterBootloader(int pageCount)
{
    const QByteArray frame = TessarinProtocol::buildBootloaderFrame(pageCount);
    // An empty frame is refused before the poll task is touched.
    if (_refuseEmpty(frame, "bootloader"))
        return false;
    // The poll task is stopped so that _sendRequest's own reads are the only ones on the link
    // while it waits for the bootloader to acknowledge.
    _stopPolling();
    return _sendRequest(frame);
}

bool DeviceManager::loadFirmware(const QString &path)
{
    // Firmware versions below 2000 take 256-byte pages, and later ones take 512-byte pages.
    const int pageSize = _firmwareVersion.load() < 2000 ? 256 : 512;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        located(__LINE__, QStringLiteral("File '") + path + QStringLiteral("' was not found. Please revise name."));
        return false;
    }
    located(__LINE__, QStringLiteral("File '") + path + QStringLiteral("' opened succesful"));
    QByteArray image = file.readAll();
    file.close();
    const int size = image.size();
    if (size == 0) {
        // Nothing to upload: the device stays out of its bootloader.
        located(__LINE__, QStringLiteral("FW file is empty. Nothing to upload"));
        return false;
    }
    const int spare = size % pageSize;
    if (spare != 0) {
        located(__LINE__, QStringLiteral("FW file is not multiple of %1. Spare is %2 bytes").arg(pageSize).arg(spare));
        // Example: 1000 bytes at 256 per page leave a spare of 232, so 24 zero bytes are appended,
        // giving 1024 bytes, or 4 pages.
        image.append(QByteArray(pageSize - spare, '\0'));
    } else {
        located(__LINE__, QStringLiteral("FW file is multiple of 256"));
    }
    const int pages = image.size() / pageSize;
    located(__LINE__, QStringLiteral(" Count of data -> %1 % 256 = %2").arg(size).arg(spare));
    located(__LINE__, QStringLiteral("Number of pages to be uploaded -> %1").arg(pages));

    located(__LINE__, QStringLiteral("Entering in bootloader mode ..."));
    // The bootloader frame is built with the page count, so padding must happen first.
    if (!_enterBootloader(pages)) {
        located(__LINE__, QStringLiteral("Device failed on entering in bootloader mode"));
        return false;
    }
    located(__LINE__, QStringLiteral("Device Successfully entered Bootloader Mode"));
    located(__LINE__, QStringLiteral("Proceeding to download firmware ..."));
    located(__LINE__, QStringLiteral("++++++++++++++++++++++++++++++++++++"));
    located(__LINE__, QStringLiteral("Loading %1 pages").arg(pages));

    // The first acknowledge fixes whether the device counts pages from 0 or from 1. Every later
    // acknowledge must name exactly i plus that base.
    int firstPageNumber = -1; // 0 or 1: how the device counts its acknowledged pages
    for (int i = 0; i < pages; ++i) {
        located(__LINE__, QStringLiteral("Sending page %1 of %2 ...").arg(i).arg(pages));
        const auto *page = reinterpret_cast<const unsigned char *>(image.constData() + i * pageSize);
        // Pages are written as raw bytes, with no protocol framing around them.
        if (_device.write(page, unsigned(pageSize)) < 0) {
            located(__LINE__, QStringLiteral("Error on writing"));
            return false;
        }
        located(__LINE__, QStringLiteral("Writing successful"));
        unsigned char ack[AckBytes] = {};
        int got = 0;
        // The loop collects exactly 11 bytes across partial reads. A negative read aborts the
        // upload. Reads that return 0 still use up one of the 100 attempts.
        for (int reads = 0; got < AckBytes; ++reads) {
            const int n = reads < PageAckReads ? _device.read(ack + got, unsigned(AckBytes - got)) : 0;
            if (reads >= PageAckReads || n < 0) {
                located(__LINE__, QStringLiteral("No reply from device. Aborting"));
                return false;
            }
            got += n;
        }
        // The page number is big-endian in bytes 6 and 7 of the acknowledge.
        const int number = ack[6] * 256 + ack[7];
        located(__LINE__, QStringLiteral("Got an acknowledge from device (Frame: %1)").arg(number));
        if (firstPageNumber < 0) {
            if (number != 0 && number != 1) {
                located(__LINE__, QStringLiteral("Acknowledge of the first page names page %1. Aborting").arg(number));
                return false;
            }
            firstPageNumber = number;
        } else if (number != i + firstPageNumber) {
            located(__LINE__, QStringLiteral("Acknowledge names page %1 where page %2 was sent. Aborting")
                                  .arg(number)
                                  .arg(i + firstPageNumber));
            return false;
        }
        // Example: with 4 pages counted from 1, the last acknowledge names page 4 and gives 100.
        // Counted from 0, the last one names page 3 and gives 75.
        emit fwUploadProgress(number * 100 / pages);
        QString bytes = QStringLiteral("Ack frame -> ");
        for (unsigned char b : ack)
            bytes += QString::number(b) + QLatin1Char(' ');
        located(__LINE__, bytes);
        located(__LINE__, QStringLiteral("----------------------------"));
    }
    // True only after every page has been written and acknowledged in sequence.
    return true;
}

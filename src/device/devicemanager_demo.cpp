// DeviceManager: demo replay of a recorded text file.
#include "devicemanager.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>
#include <QtConcurrent>

namespace {

// One replayed line as a sample: tab-separated fields, or comma-separated where the
// tabs give fewer than 8; more than 20 fields read as 20 channels, otherwise 8.
// False for a line of fewer than 8 fields.
bool demoSample(const QString &line, ChannelData &sample)
{
    // Tabs are tried first and commas only when tabs give fewer than 8 fields; SkipEmptyParts
    // drops the empty fields that doubled separators would make, so "1\t\t2" yields two fields.
    QStringList fields = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    if (fields.size() < 8)
        fields = line.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (fields.size() < 8)
        return false;
    // A line of 21 or more fields keeps only its first 20 channels, and a line of 8 to 20 fields
    // keeps only its first 8. For example, a 12-field line becomes an 8-channel sample.
    const int channels = fields.size() > 20 ? 20 : 8;
    sample = ChannelData();
    // One mask bit for each filled channel: the low 20 bits or the low 8 bits.
    sample.mask = channels == 20 ? 0xFFFFFu : 0xFFu;
    for (int c = 0; c < channels; ++c) {
        bool ok = false;
        const int v = fields[c].trimmed().toInt(&ok);
        // A field that does not parse as an integer becomes 0 rather than rejecting the whole
        // line.
        sample.data[c] = ok ? v : 0;
    }
    sample.isFiller = false;
    return true;
}

} // namespace

void DeviceManager::setDemoMode(bool on, const char *fileName)
{
    _demoMode = on;
    // Turning demo mode off stops the replay task before the file name is compared.
    if (!on)
        stopDemo();
    const QString name = fileName ? QString::fromLatin1(fileName) : QString();
    // Only a different name closes the open file. Giving the same name again keeps the file open
    // at its current read position. A null name becomes an empty name.
    if (_demoFile.fileName() != name) {
        if (_demoFile.isOpen()) {
            // The task reads _demoFile, so it must end before the file is closed under it.
            stopDemo();
            _demoFile.close();
        }
        _demoFile.setFileName(name);
    }
}

void DeviceManager::setDemoClocks(ElapsedClock elapsedMs, WallClock wallMs)
{
    _demoElapsed = std::move(elapsedMs);
    _demoWall = std::move(wallMs);
}

bool DeviceManager::openDemoFile()
{
    // Reopening after the stop makes the next replay start again from the first line of the file.
    stopDemo();
    if (_demoFile.isOpen())
        _demoFile.close();
    return _demoFile.open(QIODevice::ReadOnly);
}

bool DeviceManager::startDemo()
{
    // While a replay task is still running, this returns true without starting a second one.
    if (!_demoFuture.isFinished())
        return true;
    qDebug() << "Starting demo thread...";
    _demoRunning.store(true);
    _demoFuture = QtConcurrent::run([this] {
        // The lock is held for the task's whole run, so stopDemo's later lock waits for the task
        // to have left _demo.
        std::lock_guard<std::mutex> running(_demoExit);
        return _demo();
    });
    return true;
}

bool DeviceManager::stopDemo()
{
    if (!_demoFuture.isFinished()) {
        _demoRunning.store(false);
        // Clearing the flag is what makes _demo return 0 at its next loop check, so the wait ends.
        _demoFuture.waitForFinished();
    }
    std::lock_guard<std::mutex> exited(_demoExit);
    return true;
}

bool DeviceManager::closeDemo()
{
    stopDemo();
    _demoFile.close();
    return true;
}

int DeviceManager::_demo()
{
    QElapsedTimer timer;
    timer.start();
    // The test clocks replace the defaults. The default lambda captures the local timer by
    // reference, which is only valid because the lambda is used only inside this call.
    const ElapsedClock elapsed = _demoElapsed ? _demoElapsed : ElapsedClock([&timer] { return timer.elapsed(); });
    const WallClock wall = _demoWall ? _demoWall : WallClock([] { return QDateTime::currentMSecsSinceEpoch(); });
    qint64 t = wall();
    // The first batch is due once 10 ms have elapsed, and each later batch 10 ms after the
    // previous one.
    qint64 next = 10;
    ChannelData sample;
    sample.mask = 0xFF;
    QTextStream stream(&_demoFile);
    stream.setCodec("ISO-8859-1");
    bool ended = false;
    for (;;) {
        if (!_demoRunning.load())
            return 0;
        QThread::msleep(1);
        const qint64 now = elapsed();
        if (now < next)
            continue;
        // Each batch reads five lines whose stamps are 2 ms apart, so one 10 ms period carries 5
        // samples.
        for (int i = 0; i < 5; ++i) {
            const QString line = stream.readLine();
            // An empty read is taken as the end of the file. The remaining reads of the batch
            // still run, and the replay closes after this batch.
            if (line.isEmpty()) {
                qDebug() << "no line";
                ended = true;
                _demoRunning.store(false);
                continue;
            }
            // A line that is rejected emits nothing and does not advance the stamp.
            if (!demoSample(line, sample))
                continue;
            sample.timeStamp = t;
            t += 2;
            emit newEEGData(sample);
        }
        // Example: now 35 and next 10 give behind 2. The code reads 10 more lines, and next
        // becomes 10 + 30 = 40.
        const qint64 behind = (now - next) / 10;
        if (behind >= 1) {
            // Catch up whole periods; each line keeps its own channels and values.
            for (qint64 i = 0; i < behind * 5; ++i) {
                const QString line = stream.readLine();
                if (line.isEmpty() || !demoSample(line, sample))
                    continue;
                sample.timeStamp = t;
                t += 2;
                emit newEEGData(sample);
            }
            next += 10 * (behind + 1);
        } else {
            next += 10;
        }
        // At the end of the file, the replay reports NoDevice and closes the connection. It
        // returns -1 here, against 0 for a replay that was stopped.
        if (ended) {
            _deviceStatus.store(NoDevice);
            _device.close();
            emit newDeviceStatus(NoDevice, _addressText());
            return -1;
        }
    }
}

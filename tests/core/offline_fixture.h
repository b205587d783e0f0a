#pragma once
// Opening, playing and exporting recordings through the real window and controller:
// the window's Open and Export buttons with their file choosers replaced, the reader
// sped up through its clock hook, and small recordings written by the test.

#include "coreharness.h"

#include "recording/easyformat.h"
#include "recording/sessionfacts.h"
#include "recording/sessionwriters.h"
#include "widgets/dialog.h"
#include "testutil.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMap>
#include "signalspy.h"
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <cmath>

namespace offlinefixture
{
inline QString samplePath() { return QStringLiteral(VEYRA_SOURCE_DIR "/samples/sample-8ch.easy"); }

inline QStringList eightLabels() { return {"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"}; }

// Collects the URLs handed to the system's browser while it exists.
class Browser : public QObject
{
    Q_OBJECT
public:
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl &url) { urls.append(url); }
};

// Lets the reader answer every request made so far, and the answers reach the window.
inline void settle(CoreHarness &h)
{
    for (int round = 0; round < 3; ++round) {
        QMetaObject::invokeMethod(&h.manager->fileReader(), [] {}, Qt::BlockingQueuedConnection);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
}

// Opens `path` through the window's Open button; the arguments of the controller's
// fileOpenFinished, or an empty list when the opening did not finish.
inline QList<QVariant> openThroughWindow(CoreHarness &h, const QString &path)
{
    FileDialogs dialogs;
    dialogs.openFile = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
    h.gui->setFileDialogs(dialogs);
    SignalSpy finished(h.manager.get(), &Manager::fileOpenFinished);
    QMetaObject::invokeMethod(h.gui.get(), "on_btnOpen_clicked");
    if (finished.isEmpty() && !finished.wait(testutil::WorkTimeoutMs))
        return {};
    settle(h);
    return finished.first();
}

// Plays 100 ms of the recording per reader tick, a tick every `intervalMs`, whatever
// the wall clock says.
inline void speedUpPlayback(CoreHarness &h, int intervalMs)
{
    FileReader *reader = &h.manager->fileReader();
    QMetaObject::invokeMethod(
        reader,
        [reader, intervalMs] {
            reader->setReadLoopInterval(intervalMs);
            reader->setPlaybackClock([now = qint64(-100)]() mutable { return now += 100; });
        },
        Qt::BlockingQueuedConnection);
}

// Exports the window's opened file to `output` through its Export button with the
// ".edf" target; true when the controller reported the conversion finished.
inline bool exportThroughWindow(CoreHarness &h, const QString &output, int timeoutMs = testutil::WorkTimeoutMs)
{
    FileDialogs dialogs = FileDialogs();
    dialogs.saveFile = [output](QWidget *, const QString &, const QString &, const QString &) { return output; };
    h.gui->setFileDialogs(dialogs);
    h.gui->findChild<QWidget *>(QStringLiteral("ledBluetooth"))->setEnabled(true);
    h.gui->findChild<QComboBox *>(QStringLiteral("cbExport"))->setCurrentText(QStringLiteral(".edf"));
    SignalSpy finished(h.manager.get(), &Manager::conversionFinished);
    QMetaObject::invokeMethod(h.gui.get(), "on_btnExport_clicked");
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        return false;
    settle(h);
    return true;
}

// The texts of the message dialogs the window shows.
inline QStringList shownMessages(CoreHarness &h)
{
    QCoreApplication::processEvents();
    QStringList texts;
    for (Dialog *d : h.gui->findChildren<Dialog *>())
        if (d->isVisible())
            texts << d->contentText();
    return texts;
}

inline int countContaining(const QStringList &texts, const QString &part)
{
    int n = 0;
    for (const QString &t : texts)
        n += t.contains(part) ? 1 : 0;
    return n;
}

// An 8-channel recording `base`.easy + `base`.info at `rate` samples per second with
// a trigger every second, its first sample at `first` (epoch ms); returns the ".easy"
// path (empty on failure).
inline QString writeRecording(const QString &base, int rate, double seconds, quint64 first = 1765699200000ull)
{
    const int samples = int(seconds * rate);
    const int stepUs = 1000000 / rate;
    QByteArray out;
    qint32 v[8];
    for (int k = 0; k < samples; ++k) {
        const double t = double(k) / rate;
        for (int c = 0; c < 8; ++c)
            v[c] = qint32(std::lround(20000.0 * std::sin(2 * M_PI * (8.0 + c) * t) + 3000.0 * c));
        appendEasyLine(out, v, 8, 0xFFu, nullptr, nullptr, k % rate == rate / 2 ? 1 + (k / rate) % 9 : 0,
                       first + quint64(k) * quint64(stepUs) / 1000u);
    }
    QFile easy(base + QStringLiteral(".easy"));
    if (!easy.open(QIODevice::WriteOnly | QIODevice::Truncate) || easy.write(out) != out.size())
        return QString();
    easy.close();
    SessionFacts facts;
    facts.hasDeviceType = true;
    facts.deviceType = QStringLiteral("Kelora8");
    facts.recordingFileName = base + QStringLiteral(".zvdf");
    facts.firstEEGTimeStamp = first;
    facts.numberOfChannels = 8;
    facts.eegRecords = samples;
    facts.samplingRate = rate;
    facts.electrodeLabels = eightLabels();
    facts.markerDescriptions = QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    if (!writeInfoFile(base + QStringLiteral(".info"), facts))
        return QString();
    return base + QStringLiteral(".easy");
}

// The samples of an 8-channel ".easy" file: timestamp -> channel values.
inline QMap<qint64, QVector<qint32>> readEasy(const QString &path)
{
    QMap<qint64, QVector<qint32>> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 10)
            continue;
        QVector<qint32> values;
        for (int c = 0; c < 8; ++c)
            values << f.at(c).toInt();
        rows.insert(f.last().trimmed().toLongLong(), values);
    }
    return rows;
}
} // namespace offlinefixture

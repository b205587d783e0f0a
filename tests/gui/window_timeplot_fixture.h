#pragma once
// Recordings made for the time-plot tests, and the chain that feeds a real window
// as the controller does: the reader on its own thread, the pre-filter and the
// display filter, all wired by the signature strings of the window's wiring, with
// the controller's relay of the finished opening.

#include "gui.h"

#include "processing/firfilter.h"
#include "processing/prefilter.h"
#include "recording/easyformat.h"
#include "recording/filereader.h"
#include "recording/sessionfacts.h"
#include "recording/sessionwriters.h"
#include "testutil.h"

#include <QFile>
#include <QMap>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cmath>
#include <random>

namespace timeplotfixture
{
// 10-10 names of the generated recordings.
inline QStringList labels(int channels)
{
    static const QStringList eight{"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
    static const QStringList twenty{"Fp1", "Fp2", "F7", "F3", "Fz", "F4", "F8", "T7", "C3", "Cz",
                                    "C4",  "T8",  "P7", "P3", "Pz", "P4", "P8", "O1", "O2", "Oz"};
    static const QStringList thirtyTwo{"P7",  "P4",  "Cz",  "Pz",  "P3",  "P8",  "O1",  "O2",
                                       "T8",  "F8",  "C4",  "F4",  "Fp2", "Fz",  "C3",  "F3",
                                       "Fp1", "T7",  "F7",  "Oz",  "PO4", "FC6", "FC2", "AF4",
                                       "CP6", "CP2", "CP1", "CP5", "FC1", "FC5", "AF3", "PO3"};
    if (channels == 8)
        return eight;
    if (channels == 20)
        return twenty;
    if (channels == 32)
        return thirtyTwo;
    QStringList names;
    for (int i = 1; i <= channels; ++i)
        names << QStringLiteral("E%1").arg(i);
    return names;
}

inline QStringList nineDescriptions()
{
    return {"Eyes open", "Eyes closed", "Task start", "Task end", "Blink", "Movement", "Noise", "Rest", "End"};
}

// EEG-like content: band sines with a slow modulation and noise, about 40 µV peak.
struct EegSignal
{
    explicit EegSignal(unsigned seed) : rng(seed), noise(0.0, 3.0) {}
    double operator()(int ch, int k)
    {
        const double t = k / 500.0;
        const double mod = 1.0 + 0.6 * std::sin(2 * M_PI * t / (13.0 + ch) + ch);
        return mod * (6 * std::sin(2 * M_PI * 2.5 * t + ch) + 5 * std::sin(2 * M_PI * 6.25 * t)
                      + 8 * std::sin(2 * M_PI * (10 + 0.25 * ch) * t) + 4 * std::sin(2 * M_PI * 21.5 * t + 0.3 * ch))
               + noise(rng);
    }
    std::mt19937 rng;
    std::normal_distribution<double> noise;
};

struct Recording
{
    int channels = 8;
    int seconds = 5;
    bool accelerometer = true;
    QMap<int, int> triggers; // sample -> marker code
    QStringList descriptions = nineDescriptions();
    QStringList names;       // empty: labels(channels)
    quint64 firstTimeStamp = 1700000000000ull;
    QString sdCardFileName;  // the header names this SD-card file beside it
    // Instead of EEG-like content: every channel flat at 0 with a pulse of
    // `pulseMicroVolts` for `pulseSamples` samples starting at each trigger.
    bool pulsesAtTriggers = false;
    double pulseMicroVolts = 300.0;
    int pulseSamples = 20;

    // Writes base + ".easy" and base + ".info"; returns the ".info" path (empty on failure).
    QString write(const QString &base) const
    {
        const int samples = seconds * 500;
        QFile easy(base + QStringLiteral(".easy"));
        if (!easy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        EegSignal signal(unsigned(channels * 7 + seconds));
        QByteArray out;
        qint32 v[32];
        int pulseLeft = 0;
        for (int k = 0; k < samples; ++k) {
            if (pulsesAtTriggers && triggers.contains(k))
                pulseLeft = pulseSamples;
            for (int c = 0; c < channels; ++c) {
                if (pulsesAtTriggers)
                    v[c] = pulseLeft > 0 ? qint32(std::lround(pulseMicroVolts * 1000.0)) : 0;
                else
                    v[c] = qint32(std::lround(signal(c, k) * 1000.0));
            }
            if (pulseLeft > 0)
                --pulseLeft;
            const qint32 acc[3] = {qint32(1000 * std::sin(k / 200.0)), qint32(500 + k % 100), -300};
            appendEasyLine(out, v, channels, 0xFFFFFFFFu, accelerometer ? acc : nullptr, nullptr,
                           triggers.value(k, 0), firstTimeStamp + quint64(k) * 2);
        }
        if (easy.write(out) != out.size())
            return QString();
        easy.close();

        SessionFacts facts;
        facts.hasDeviceType = true;
        facts.deviceType = QStringLiteral("Kelora%1").arg(channels);
        facts.recordingFileName = base + QStringLiteral(".zvdf");
        facts.firstEEGTimeStamp = firstTimeStamp;
        facts.numberOfChannels = channels;
        facts.eegRecords = samples;
        facts.electrodeLabels = names.isEmpty() ? labels(channels) : names;
        facts.markerDescriptions = descriptions;
        facts.recordAccelerometer = accelerometer;
        facts.sdCardFileName = sdCardFileName;
        if (!writeInfoFile(base + QStringLiteral(".info"), facts))
            return QString();
        return base + QStringLiteral(".info");
    }
};

// Stands in for the controller between the reader, the two filters and the window.
class Chain : public QObject
{
    Q_OBJECT
public:
    explicit Chain(GUI *window) : _window(window), _display(FirFilter::bandPassCoeff(1.0, 40.0, 101, 500.0))
    {
        qRegisterMetaType<ChannelData>("ChannelData");
        qRegisterMetaType<QVector<ChannelData>>("QVector<ChannelData>");
        qRegisterMetaType<QVector<QString>>("QVector<QString>");
        reader = new FileReader;
        reader->moveToThread(&_thread);
        connect(&_thread, &QThread::finished, reader, &QObject::deleteLater);
        _display.enable();

        // Window to reader.
        wire(window, SIGNAL(btnBrowseOffline_clicked(QString,bool,bool)), reader, SLOT(startOpening(QString,bool,bool)));
        wire(window, SIGNAL(setFileReaderDisplayedTime(int)), reader, SLOT(setDisplayedTime(int)));
        wire(window, SIGNAL(goToSecond(int,int)), reader, SLOT(goToSecond(int,int)));
        wire(window, SIGNAL(startReadingLoop()), reader, SLOT(startReadingLoop()));
        wire(window, SIGNAL(stopReadingLoop()), reader, SLOT(stopReadingLoop()));
        wire(window, SIGNAL(accelerometerSlider_valueChanged(int)), reader, SLOT(setIsAccelerometerVisible(int)));
        wire(window, SIGNAL(additionalChannelSlider_valueChanged(int)), reader, SLOT(setIsAdditionalVisible(int)));
        // Window to pre-filter.
        wire(window, SIGNAL(setSpecReferenceChannel(int)), &_pre, SLOT(onNewReferenceChannel(int)));
        wire(window, SIGNAL(updatedElectrodeLabel(int,QString)), &_pre, SLOT(onUpdatedElectrodeLabel(int,QString)));
        wire(window, SIGNAL(invertPolaritySliderChanged(int)), &_pre, SLOT(invertPolaritySliderChanged(int)));
        // Samples: reader, pre-filter, display filter, window.
        wire(reader, SIGNAL(newMultipleEEGData(QVector<ChannelData>)), &_pre, SLOT(onMultipleNewData(QVector<ChannelData>)));
        wire(&_pre, SIGNAL(newMultipleProcessedData(QVector<ChannelData>,int)), &_display,
             SLOT(onMultipleNewData(QVector<ChannelData>,int)));
        wire(&_display, SIGNAL(newMultipleProcessedData(QVector<ChannelData>,int)), window,
             SLOT(onMultipleNewData(QVector<ChannelData>,int)));
        wire(&_display, SIGNAL(newProcessedData(ChannelData)), window, SLOT(onNewData(ChannelData)));
        // Reader to window.
        wire(reader, SIGNAL(newMultipleAccelerometerData(QVector<ChannelData>)), window,
             SLOT(newMultipleAccelerometerData(QVector<ChannelData>)));
        wire(reader, SIGNAL(newMultipleAdditionalData(QVector<ChannelData>)), window,
             SLOT(newMultipleAdditionalData(QVector<ChannelData>)));
        wire(reader, SIGNAL(latestSampleRead(int)), window, SLOT(latestSampleRead(int)));
        wire(reader, SIGNAL(openSDFileorEasyFile()), window, SLOT(openSDFileorEasyFile()));
        wire(reader, SIGNAL(eofReached()), window, SLOT(on_btnStop_clicked()));
        wire(reader, SIGNAL(updateElectrodeLabel(int,QString)), window, SLOT(updateElectrodeLabel(int,QString)));
        wire(reader, SIGNAL(newMarker(int,double)), window, SLOT(onNewMarker(int,double)));
        wire(reader, SIGNAL(setMarkers(QVector<QString>)), window, SLOT(setMarkers(QVector<QString>)));
        wire(reader, SIGNAL(newMessage(int,QString)), window, SLOT(showMessage(int,QString)));
        wire(reader, SIGNAL(EEGUnits(QString)), window, SLOT(onEEGUnits(QString)));
        // The controller's relay of a finished opening.
        connect(reader, &FileReader::openingFinished, this, &Chain::onOpeningFinished);
        wire(this, SIGNAL(fileOpenFinished(int,int,bool,bool,int)), window,
             SLOT(onNewFileOpen(int,int,bool,bool,int)));
        _thread.start();
    }

    ~Chain() override
    {
        QMetaObject::invokeMethod(reader, "stopReadingLoop", Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait(testutil::WorkTimeoutMs);
    }

    // Opens the recording through the window's Open button with the file chooser
    // replaced; true when the window has set the recording up.
    bool open(const QString &path, int timeoutMs = testutil::WorkTimeoutMs)
    {
        FileDialogs dialogs;
        dialogs.openFile = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
        _window->setFileDialogs(dialogs);
        QSignalSpy finished(this, SIGNAL(fileOpenFinished(int,int,bool,bool,int)));
        QMetaObject::invokeMethod(_window, "on_btnOpen_clicked");
        if (!finished.wait(timeoutMs))
            return false;
        settle();
        return true;
    }

    // Lets the reader answer every request made so far, and the answers reach the window.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QMetaObject::invokeMethod(reader, [] {}, Qt::BlockingQueuedConnection);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }

    FileReader *reader = nullptr;
    PreFilter &preFilter() { return _pre; }
    FirFilter &displayFilter() { return _display; }
    bool allWired() const { return _failed.isEmpty(); }
    QStringList failed() const { return _failed; }

signals:
    void fileOpenFinished(int numChannels, int totalSamples, bool isAccelDataAvailable, bool isSDCardFile,
                          int samplingRate);

private slots:
    void onOpeningFinished(QString, int numOfChannels, int totalSamples, int samplingRate, bool hasAccelerometer,
                           bool isSDCardFile)
    {
        _pre.setNumOfChannels(numOfChannels);
        _display.setNumOfChannels(numOfChannels);
        _display.resetBuffers();
        emit fileOpenFinished(numOfChannels, totalSamples, hasAccelerometer, isSDCardFile, samplingRate);
    }

private:
    void wire(QObject *sender, const char *signal, QObject *receiver, const char *slot)
    {
        if (!connect(sender, signal, receiver, slot))
            _failed << QString::fromLatin1(signal) + QStringLiteral(" -> ") + QString::fromLatin1(slot);
    }

    GUI *_window;
    QThread _thread;
    PreFilter _pre;
    FirFilter _display;
    QStringList _failed;
};
} // namespace timeplotfixture

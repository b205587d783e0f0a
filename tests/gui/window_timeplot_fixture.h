/*
 * Stands in for the controller between a window and a file recording: a FileReader runs on its own
 * thread, and a PreFilter and a FirFilter display filter stay on the caller's thread between the
 * reader and the window. Every link is made from signature strings, so a signature that no longer
 * matches is recorded in a list that allWired and failed report, instead of failing the build.
 * open presses the window's Open button with a stubbed file chooser and waits for
 * fileOpenFinished. The chain emits that only after onOpeningFinished has sized both filters for
 * the new recording. settle pumps both threads until queued requests and their answers have gone
 * through.
 */
#pragma once
// Recordings made for the time-plot tests, and the chain that feeds a real window
// as the controller does: the reader on its own thread, the pre-filter and the
// display filter, all wired by the signature strings of the window's wiring, with
// the controller's relay of the finished opening.

#include "gui.h"

#include "processing/firfilter.h"
#include "processing/prefilter.h"
#include "recording/filereader.h"
#include "testutil.h"
#include "timeplotrecordings.h"

#include <QFile>
#include <QMap>
#include <QObject>
#include "signalspy.h"
#include <QString>
#include <QStringList>
#include <QThread>

namespace timeplotfixture
{
// Stands in for the controller between the reader, the two filters and the window.
class Chain : public QObject
{
    Q_OBJECT
public:
    // The display filter gets fixed coefficients from FirFilter::bandPassCoeff(1.0, 40.0, 101,
    // 500.0) at construction. onOpeningFinished later changes only its channel count and buffers,
    // not these coefficients.
    explicit Chain(GUI *window) : _window(window), _display(FirFilter::bandPassCoeff(1.0, 40.0, 101, 500.0))
    {
        // Queued connections across threads copy their arguments by type name, and the string
        // signatures below name these exact types. So the types are registered under those
        // spellings before anything is wired.
        qRegisterMetaType<ChannelData>("ChannelData");
        qRegisterMetaType<QVector<ChannelData>>("QVector<ChannelData>");
        qRegisterMetaType<QVector<QString>>("QVector<QString>");
        // The reader is created without a parent so it can be moved to _thread. Its deletion is
        // queued to the thread's finished signal, so it is deleted in its own thread.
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
        // This one link uses function pointers, so its failure is recorded with a hand-written
        // description.
        if (!connect(reader, &FileReader::windowReadStarted, window, &GUI::onWindowReadStarted))
            _failed << QStringLiteral("windowReadStarted(int) -> onWindowReadStarted(int)");
        wire(reader, SIGNAL(openSDFileorEasyFile()), window, SLOT(openSDFileorEasyFile()));
        // End of file reaches the window as a press of its Stop button.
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
        // The thread starts only after every link exists, so none of the reader's signals can go
        // out unconnected.
        _thread.start();
    }

    ~Chain() override
    {
        // The blocking call returns only once the reader thread has run stopReadingLoop. After
        // that the thread is asked to quit and is given at most the work timeout to finish.
        QMetaObject::invokeMethod(reader, "stopReadingLoop", Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait(testutil::WorkTimeoutMs);
    }

    // Opens the recording through the window's Open button with the file chooser
    // replaced; true when the window has set the recording up.
    bool open(const QString &path, int timeoutMs = testutil::WorkTimeoutMs)
    {
        // The file chooser is replaced by a function that returns path at once, so no dialog
        // opens.
        FileDialogs dialogs;
        dialogs.openFile = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
        _window->setFileDialogs(dialogs);
        // The spy is attached before the click, so an emission during the click cannot be missed.
        SignalSpy finished(this, SIGNAL(fileOpenFinished(int,int,bool,bool,int)));
        QMetaObject::invokeMethod(_window, "on_btnOpen_clicked");
        // On timeout the caller gets false and the window may be only partly set up.
        if (!finished.wait(timeoutMs))
            return false;
        settle();
        return true;
    }

    // Lets the reader answer every request made so far, and the answers reach the window.
    void settle()
    {
        // Each blocking no-op returns only after the reader has handled everything queued to it
        // before. The two processEvents calls then deliver the reader's answers and what they
        // trigger in this thread. Three rounds cover window reactions that send new requests back
        // to the reader.
        for (int round = 0; round < 3; ++round) {
            QMetaObject::invokeMethod(reader, [] {}, Qt::BlockingQueuedConnection);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }

    FileReader *reader = nullptr;
    PreFilter &preFilter() { return _pre; }
    FirFilter &displayFilter() { return _display; }
    // True only when every string-based link and the windowReadStarted link connected.
    bool allWired() const { return _failed.isEmpty(); }
    QStringList failed() const { return _failed; }

signals:
    void fileOpenFinished(int numChannels, int totalSamples, bool isAccelDataAvailable, bool isSDCardFile,
                          int samplingRate);

private slots:
    // The reader's sampling rate comes before the accelerometer flag, and the relayed signal moves
    // it to the end. Filters are resized and the display buffers cleared before the window hears
    // of the file, so the first samples pass through filters sized for it.
    void onOpeningFinished(QString, int numOfChannels, int totalSamples, int samplingRate, bool hasAccelerometer,
                           bool isSDCardFile)
    {
        _pre.setNumOfChannels(numOfChannels);
        _pre.setSourceRate(samplingRate);
        _display.setNumOfChannels(numOfChannels);
        _display.resetBuffers();
        emit fileOpenFinished(numOfChannels, totalSamples, hasAccelerometer, isSDCardFile, samplingRate);
    }

private:
    // A string-based connect returns false when a signature does not match. The failed pair is
    // stored as "signal -> slot" text, including the method-type digit that SIGNAL and SLOT put in
    // front.
    void wire(QObject *sender, const char *signal, QObject *receiver, const char *slot)
    {
        if (!connect(sender, signal, receiver, slot))
            _failed << QString::fromLatin1(signal) + QStringLiteral(" -> ") + QString::fromLatin1(slot);
    }

    GUI *_window;
    // Only the reader runs on this thread. So reader-to-pre-filter links are queued, while
    // pre-filter, display filter and window call each other directly.
    QThread _thread;
    PreFilter _pre;
    FirFilter _display;
    QStringList _failed;
};
} // namespace timeplotfixture

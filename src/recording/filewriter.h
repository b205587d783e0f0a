#pragma once

#include "channeldata.h"
#include "easyformat.h"
#include "trigger.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Records the live sample stream to disk: the ".easy" text recording, the ZVDF binary
// recording (records from byte 10240 on; the controller writes the XML header later),
// the ".stim" stimulation text file and the impedance text file.
//
// Lives on the controller's thread; the device link's samples arrive as queued
// signals. The sample slots and stopWriting hold _mutex for their whole run, the
// batch writers they call take no lock. Samples are queued and written in batches
// through Qt's buffered file device; every batch write and flush is checked.
//
// The implementation is split by concern: filewriter.cpp (construction, options,
// start and stop, slots, ".easy" lines), filewriter_stim.cpp (".stim" and impedance
// lines), filewriter_binary.cpp (ZVDF record encoders).
class FileWriter : public QObject
{
    Q_OBJECT

public:
    enum FileWriterStatus {
        NoError = 0,      // construction; a recording file opened successfully
        OpenError = 1,    // a recording file could not be opened
        WriteError = 2    // a write to a recording file failed or was short
    };
    Q_ENUM(FileWriterStatus)

    // Messages the controller shows (code 5) for status 1 and 2.
    static const char *const openErrorMessage;
    static const char *const writeErrorMessage;
    static QString messageForStatus(int status);

    FileWriter(bool startNow, QString name, QString directory);
    ~FileWriter() override;

    // Options (controller's thread, no lock).
    void setIsRecordingZVDF(bool value) { _isRecordingZVDF = value; }
    void setIsRecordingEASY(bool value) { _isRecordingEASY = value; }
    void setIsRecordingSTIM(bool value) { _isRecordingSTIM = value; }
    void setIsRecordingImpedances(bool value) { _isRecordingImpedances = value; }
    void setIsRecordingAccelerometer(bool value) { _isRecordingAccelerometer = value; }
    void setIsRecordingAdditional(bool value) { _isRecordingAdditional = value; }
    void setIsPreEEG(bool value) { _isPreEEG = value; }
    bool getIsPreEEG() const { return _isPreEEG; }
    void setIsPostEEG(bool value) { _isPostEEG = value; }
    bool getIsPostEEG() const { return _isPostEEG; }
    void setNumberOfChannels(int channels);
    int getNumberOfChannels() const { return _numberOfChannels; }
    bool setOutputDirectory(QString path);
    // Takes the plain file name of `name` (folders and ".." are dropped); refuses a
    // name that has none, and any change while the text file is open.
    bool setBaseFileName(QString name);
    QString getOutputDirectory() const { return _outputDirectory; }
    QString getBaseFileName() const { return _baseFileName; }
    QString getRecordingName() const { return _recordingName; }
    QDateTime getStartDateTime() const { return _startDateTime; }
    qint64 getFirstEEGTimeStamp() const { return _firstEEGTimeStamp; }
    qint64 getFirstStimTimeStamp() const { return _firstStimTimeStamp; }
    qint64 getFirstAccelerometerTimeStamp() const { return _firstAccelerometerTimeStamp; }
    void setFirstEEGTimeStamp(qint64 value) { _firstEEGTimeStamp = value; }
    void setFirstStimTimeStamp(qint64 value) { _firstStimTimeStamp = value; }
    int getNumberOfEEGSamples() const;
    void setNumberOfEEGSamples(int value) { _numberOfEEGSamples = value; }
    int getNumberOfStimSamples() const { return _numberOfStimSamples; }
    int getFillerSamples() const { return _fillerSamples; }
    int getStatus() const { return _status; }
    bool getIsEEGNotesAfterStimPending() const { return _isEEGNotesAfterStimPending; }
    bool isWriting() const { return _easyFile.isOpen(); }
    bool isWritingStimData() const { return _stimFile.isOpen(); }
    bool isWritingBinaryData() const { return _binaryFile.isOpen(); }
    bool isWritingImpedances() const { return _impedanceFile.isOpen(); }
    QString getBinaryFileName() const { return _binaryFile.fileName(); }
    QString getStimFileName() const { return _stimFile.fileName(); }
    QString getEasyFileName() const { return _easyFile.fileName(); }
    QString getImpedanceFileName() const { return _impedanceFile.fileName(); }
    QString getEasyFileShortName() const;

    // The time of day that names the files (the system's unless a test hands in its own).
    void setClock(std::function<QDateTime()> now) { _now = now ? std::move(now) : &QDateTime::currentDateTime; }

    // Recording control (controller's thread).
    bool startWriting();
    bool startWritingStimData();
    void stopWriting();
    QString getFileName();

    // Queue sizes, for tests and the controller's diagnostics (take the lock).
    int queuedEasySamples();
    int queuedBinarySamples();
    int queuedStimBinarySamples();
    int queuedStimSamples();

    // Upper bound of the stimulation queue of the binary file: stimulation samples
    // that no EEG sample arrives to pair with are dropped, oldest first, beyond it.
    static constexpr int MaxStimBinaryQueue = 20000;

    // The ZVDF records start here; the header fills the bytes before.
    static constexpr qint64 BinaryDataStart = 10240;

signals:
    void statusChanged(FileWriter::FileWriterStatus status);

public slots:
    void setIsEEGNotesAfterStimPending(bool value) { _isEEGNotesAfterStimPending = value; }
    void onNewData(ChannelData data);
    void onNewTrigger(Trigger trigger);
    void onNewAdditionalData(ChannelData data);
    void onNewAccelerometerData(ChannelData data);
    void onNewStimData(ChannelData data);
    void onNewImpedanceData(QString data);
    void setStimulating(bool isStimulating);
    bool getIsStimulating() const { return _isStimulating; }

private:
    static QString plainFileName(const QString &name);
    void ensureDirectorySlash();
    void setStatus(FileWriterStatus status);
    // A failed write: status 2, told once per recording.
    void reportWriteError(const QString &what);
    static void insertTrigger(QList<Trigger> &list, const Trigger &trigger);

    // Batch writers; the caller holds _mutex.
    void writeEasyLines(int count);
    void writeStimLines(int count);
    void writeImpedanceLines();
    void _writeBinaryData(int count);
    void _writeBinaryStimData(int count, bool atStop);
    void appendAccelerometerField(QByteArray &record, qint64 recordTime, bool logHeld);
    void appendMarkerField(QByteArray &record, qint64 recordTime);
    bool writeBinaryBytes(const QByteArray &bytes);

    int _fillerSamples = 0;
    bool _isStimulating = false;
    bool _isEEGNotesAfterStimPending = false;
    bool _binaryEEGStarted = false;
    bool _binaryStimStarted = false;
    bool _stimHeadWritten = false; // the stimulation head went into a record but stays queued
    int _binaryAccelerometerCountdown = 1;
    int _numberOfChannels = 8;
    QString _outputDirectory;
    QString _recordingName;
    QString _baseFileName;
    QDateTime _startDateTime;
    std::function<QDateTime()> _now = &QDateTime::currentDateTime;
    QFile _easyFile;
    QFile _stimFile;
    QFile _binaryFile;
    QFile _impedanceFile;
    bool _isPreEEG = false;
    bool _isPostEEG = false;
    bool _isRecordingAdditional = false;
    bool _isRecordingAccelerometer = false;
    bool _isRecordingZVDF = false;
    bool _isRecordingSTIM = false;
    bool _isRecordingEASY = false;
    bool _isRecordingImpedances = false;
    QList<ChannelData> _easyQueue;
    QList<ChannelData> _stimQueue;
    QList<ChannelData> _binaryQueue;
    QList<ChannelData> _stimBinaryQueue;
    QList<ChannelData> _accelerometerBinaryQueue;
    QList<Trigger> _binaryTriggers;
    QList<Trigger> _easyTriggers;
    QStringList _impedanceLines;
    QList<ChannelData> _accelerometerEasyQueue;
    QList<ChannelData> _additionalQueue;
    EasyLineState _easyLineState; // held accelerometer and additional values of the line maker
    qint64 _firstEEGTimeStamp = 0;
    qint64 _lastEEGTimeStamp = 0;
    qint64 _firstStimTimeStamp = 0;
    qint64 _firstAccelerometerTimeStamp = 0;
    ChannelData _heldBinaryAccelerometerSample;
    int _numberOfEEGSamples = 0;
    int _numberOfStimSamples = 0;
    int _status = NoError;
    bool _writeErrorReported = false;
    // Files that the running or last recording opened (getFileName names one of them).
    bool _easyOpened = false;
    bool _binaryOpened = false;
    bool _stimOpened = false;
    QMutex _mutex;
};

Q_DECLARE_METATYPE(FileWriter::FileWriterStatus)

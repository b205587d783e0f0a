#pragma once

#include "channeldata.h"
#include "stimulationchannelparameters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>
#include <QVector>

#include <functional>
#include <memory>

class EasyLineReader;
struct EasyLine;
class QTimer;

// Opens one recording at a time (".easy"/".txt" text, ".info" session, ".zvdf", ".sdeeg")
// and plays it back as blocks of ChannelData, as if a device were sending it. Lives on
// a thread of its own; every slot runs there, one request after the other.
//
// The implementation is split by concern: filereader.cpp (frame, opening dispatch,
// playback loop), filereader_text.cpp, filereader_info.cpp, filereader_zvdf.cpp,
// filereader_sd.cpp.
class FileReader : public QObject
{
    Q_OBJECT

public:
    explicit FileReader(QObject *parent = nullptr);
    ~FileReader() override;

    // Accessors, plain reads of members.
    QString getFileName() const { return _fileName; }
    int getNumOfChannels() const { return _numOfChannels; }
    bool isFileOpen() const { return _textFile.isOpen(); }
    bool hasAccelerometer() const { return _hasAccelerometer; }
    bool hasAdditionalChannel() const { return _hasAdditionalChannel; }
    bool hasStimulation() const { return _hasStimulation; }
    int getSamplingRate() const { return _samplingRate; }
    qulonglong getFirstTimeStamp() const { return _firstTimeStamp; }
    bool isSDCardFile() const { return _isSDCardFile; }

    // Further reads used by tests and the conversions.
    int getNumOfSamples() const { return _numOfSamples; }
    int getNumOfColumns() const { return _numOfColumns; }
    int getLatestSample() const { return _latestSample; }
    bool isReading() const { return _isReading; }
    bool isBinaryFile() const { return _isBinaryFile; }
    QVector<qint64> lineIndex() const { return _lineIndex; }
    QString getEEGUnits() const { return _eegUnits; }
    QString getZVDFVersion() const { return _ZVDFversion; }
    QString getSDCardFileName() const { return _sdCardFileName; }
    QString getInfoVersion() const { return _infoVersion; }
    qulonglong getFirstStimTimeStamp() const { return _firstStimTimeStamp; }
    QVector<StimulationChannelParameters> stimulationParameters() const { return _stimulationParameters; }
    int getTRNSFilter() const { return _tRNSFilter; }
    int getFc1tRNSFiltering() const { return _fc1tRNSFiltering; }
    int numOfPresentChannels() const { return _numOfPresentChannels; }
    quint32 absentChannelMask() const { return _absentChannelMask; }
    qint64 binaryDataStart() const;
    bool isAnyRecordingFileOpen() const;

    // Closes the text recording (no caller in the program).
    void stopReading();

    // Checks the open text recording and builds the index of its seconds.
    bool indexFile();

    // Builds the per-second index of the ".stim" file beside the open text recording.
    void indexStimulationFile();
    QVector<qint64> stimIndex() const { return _stimIndex; }

    // Session information file (".info") reading.
    bool isSDFileInInfoFile();
    bool processInfoFile();

    // Conversions that write session information.
    // Each returns true when the target was written completely.
    bool convertToZvdfHeader(QString zvdfFileName, QString textFileName);
    bool convertToInfo(QString target);
    bool convertToInfoFromSDCard(QString target);
    // Writes the open SD-card recording as a text recording. True on success.
    bool convertToEasyFromSDCard(QString outputName);

    // Format conversions of the open recording; each returns true when its output was
    // written completely, and leaves no partial output otherwise.
    bool convertToZvdf(QString zvdfFileName, QString easyFileName);
    bool convertToEasyFromBinary(QString easyFileName, int fromSecond, int toSecond);
    bool convertToEasyAndStimFromBinary(QString easyFileName, int fromSecond, int toSecond);

    // Derived copies of the open recording.
    bool createReducedEasyFile(QString out, QString source, int fromSecond, int toSecond);
    bool createReducedEasyFileFromZvdf(QString out, QString source, int fromSecond, int toSecond);
    bool createMicroVoltEasyFile(QString target);

    // File names taken apart at their last ".": the name before it, and the rest with
    // the dot (a dot inside a folder name does not count).
    static QString baseName(const QString &fileName);
    static QString extension(const QString &fileName);

    // Test hooks: the playback timer's period (95 ms) and the clock, in milliseconds,
    // that the playback loop measures its lag with (a monotonic clock by default).
    void setReadLoopInterval(int milliseconds) { _readLoopInterval = milliseconds; }
    void setPlaybackClock(std::function<qint64()> clock);

signals:
    void reducedFileFinished(QString outfname, int channels, bool accel, bool aborted);
    void openingFinished(QString fileName, int numOfChannels, int totalSamples, int samplingRate,
                         bool hasAccelerometer, bool isSDCardFile);
    void newEEGData(ChannelData data);
    void newMultipleEEGData(QVector<ChannelData> data);
    void newAccelerometerData(ChannelData data);
    void newMultipleAccelerometerData(QVector<ChannelData> data);
    void newMultipleAdditionalData(QVector<ChannelData> data);
    void newMarker(int code, double seconds);
    void setMarkers(QVector<QString> data);
    void openFinished();
    void progress(int value);
    void progress(int value, bool forceVisible);
    void eofReached();
    void latestSampleRead(int sample);
    // A seek starts reading the whole shown window anew, from sample `firstSample`: the
    // samples that follow, up to its latestSampleRead, replace what the plots show
    // instead of adding to it.
    void windowReadStarted(int firstSample);
    void updateElectrodeLabel(int channel, QString label);
    void newMessage(int index, QString message);
    void openSDFileorEasyFile();
    void exportToEDF(QString input, QString output, qulonglong firstTimeStamp, bool hasAccelerometer,
                     bool hasAdditionalChannel);
    void EEGUnits(QString units);
    void conversionFinished();
    // Sent just before conversionFinished() when the conversion wrote nothing (refused,
    // or failed on the way); the reason has gone out as a message.
    void conversionFailed();
    // Sent just before reducedFileFinished() with aborted set, when the temporary copy
    // failed for a reason the user can act on; the window shows it as the failure's own.
    void temporaryFileFailed(QString reason);

public slots:
    bool startOpening(QString fileName, bool openSDFile = false, bool openEasyFile = false);
    bool openASCIIFile();
    bool openBinaryFile();
    bool openSDCardFile();
    void startReadingLoop();
    void stopReadingLoop();
    void readLoop();
    void readMilliSeconds(int numOfMilliseconds);
    void readMilliSecondsBinary(int numOfMilliseconds);
    void readMilliSecondsSDCard(int numOfMilliseconds);
    void goToSecond(int second, int millisecond);
    void goToSecondBinary(int second, int millisecond);
    void goToSecondSDCard(int second, int millisecond);
    void setDisplayedTime(int time);
    // How far past the window's end a seek reads, in milliseconds: the delay of the
    // filters between this reader and the plots, so that their output reaches the
    // window's end where the recording goes on that far.
    void setReadAhead(int milliseconds);
    void setIsAccelerometerVisible(int value);
    void setIsAdditionalVisible(int value);
    void onExportToEDF(QString input, QString output);
    void exportToFile(QString target);
    void createTemporaryFile(int fromSecond, int toSecond);
    void deleteTemporaryFile();

private:
    void closeTextFile();
    void emitOpeningFailed();
    // What an opening of a recording without a header announces: no marker texts, no unit
    // (the window names its channels itself).
    void announceDefaults();
    // A label for the channel from the header being opened.
    void nameChannel(int channel, const QString &label);
    // The default name for each channel the header being opened did not name.
    void nameUnnamedChannels();
    // Before a header's opening is reported: the default names, marker texts and unit for
    // what the header did not give, so that nothing of the last recording passes for its own.
    void announceWhatTheHeaderLeftOut();
    void emitBlocks(QVector<ChannelData> &eeg, QVector<ChannelData> &accelerometer,
                    QVector<ChannelData> &additional);
    void reSeek();
    bool readBinaryRecords(qint64 count, int blockSize, bool isSeek);
    bool readSDCardRecords(qint64 count, int blockSize, bool isSeek);
    // Playback and seeking shared by the two record files (ZVDF and SD card).
    using RecordReader = bool (FileReader::*)(qint64 count, int blockSize, bool isSeek);
    void readRecordMilliSeconds(const QFile &file, int numOfMilliseconds, RecordReader read);
    void goToRecordSecond(QFile &file, qint64 dataStart, qint64 bytesPerSecond, int second, RecordReader read);
    bool refuseChannelCount(int channels);
    // The records from fromSecond to toSecond (the whole recording when both are below 1)
    // as text, and with `withStimulation` the stimulation beside it; of the text lines,
    // the first of every `keepEvery` is written.
    bool convertBinaryToEasy(const QString &easyFileName, int fromSecond, int toSecond, bool withStimulation,
                             int keepEvery = 1);
    // The report's working copy of a text range, keeping one line in `keepEvery`.
    enum class CopyOutcome { Ok, SourceFailed, OutputFailed };
    CopyOutcome copyTextRange(const QString &out, const QString &source, int fromSecond, int toSecond, int keepEvery);
    // Lines of the open recording per line of the analysis copy (which has 500 per
    // second); 0 when the recording's rate is not one the window shows.
    int analysisLineStep() const;
    bool exportRefused(const QString &target, int row);
    QString convertTextToZvdfFile(const QString &target, const QString &easyFileName); // error text, empty on success
    qint64 sdCardRecordSize() const;
    qint64 sdCardDataStart() const;
    int sampleStepMs() const;
    int readAheadSamples() const;
    bool refuseBadRate(const QString &name);
    bool refuseRateNotShown(const QString &name);
    bool infoFactsAcceptable();
    // Settles the rate of the text recording being indexed from what its session
    // information gave and the step its timestamps keep; false (with the reason told)
    // when it is not opened.
    bool settleTextRate(const QString &textFileName, int steadyStepMs, int usualStepMs);
    // Tells the opening's note again, when there is one (with each conversion).
    void repeatOpeningNote();
    void goToSecondText(int second, int currentSecond);
    // The EEG sample of a parsed text line as playback and seeks emit it: in nanovolts.
    ChannelData eegSampleOf(const EasyLine &line) const;
    void emitLineMarker(const EasyLine &line, qint64 sample);
    void reportEndOfData(QVector<ChannelData> &eeg, QVector<ChannelData> &acc, QVector<ChannelData> &add);

    int _numOfSamples = 0;
    int _numOfColumns = 0;
    bool _isBinaryFile = false;
    bool _isSDCardFile = false;
    QVector<qint64> _lineIndex;
    QVector<qint64> _stimIndex;
    int _numOfChannels = 0;
    QString _eegUnits;
    bool _hasAccelerometer = false;
    bool _isAccelerometerVisible = false;
    bool _isAdditionalVisible = false;
    bool _hasAdditionalChannel = false;
    bool _hasStimulation = false;
    QString _fileName;
    QString _sdCardFileName;
    QFile _textFile;
    QFile _infoFile;
    QFile _stimFile;
    QFile _sdCardFile;
    QFile _binaryFile;
    QString _ZVDFversion;
    EasyLineReader *_textStream = nullptr; // line reader over _textFile
    bool _isReading = false;
    QTimer *_readTimer = nullptr;
    int _readLoopTicks = 0;
    qint64 _readLoopStartTime = 0;         // playback clock at the start of the loop
    qulonglong _firstTimeStamp = 0;
    QString _infoVersion = QStringLiteral("1.1");
    qulonglong _firstStimTimeStamp = 0;
    QString _stepName;
    int _stimulationDuration = 0;
    int _rampUpDuration = 0;
    int _rampDownDuration = 0;
    int _tRNSFilter = 0;
    int _fc1tRNSFiltering = 0;
    int _fc2tRNSFiltering = 0;
    QVector<StimulationChannelParameters> _stimulationParameters;
    qulonglong _currentTimeStamp = 0;
    int _samplingRate = 500;
    // What the session information (".info") of the open text recording gave: a sampling
    // rate line, anything understood at all. What the header being opened (".info" or
    // ZVDF) gave: bit c of `_namedChannels` for a label of channel c, marker texts, a unit.
    bool _infoGivesRate = false;
    bool _infoUnreadable = false;
    quint32 _namedChannels = 0;
    bool _headerGaveMarkers = false;
    bool _headerGaveUnits = false;
    // What the opening took that the session information did not say (default channel
    // names, a rate from the timestamps); told at the opening and with each conversion.
    QString _openingNote;
    int _latestSample = 0;
    int _displayedTime = 5;
    int _readAheadMs = 0;
    int _seekEndSecond = 0; // the second at which the last seek's window ended
    qint64 _binaryRecordNumber = 0;        // record number of the next ZVDF record
    qint32 _heldBinaryAxes[3] = {0, 0, 0}; // accelerometer axes of the last field read
    int _numOfPresentChannels = -1;
    quint32 _absentChannelMask = 0;

    // The folder, below the system's temporary folder, that holds the report's working
    // copy while it is analysed; removed with everything in it by deleteTemporaryFile.
    std::unique_ptr<QTemporaryDir> _temporaryCopyFolder;
    int _readLoopInterval = 95;
    std::function<qint64()> _playbackClock;
    QElapsedTimer _monotonic;
};

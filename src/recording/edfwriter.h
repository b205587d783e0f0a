#pragma once

// EDF / EDF+ export of a finished text recording. The recording is first high-pass
// filtered into a temporary copy (edffilter), which is then read three times: to count
// its lines and find the first sample on a whole second of the recording's clock, to
// find each signal's extremes and whether any trigger is exported, and to write the
// data records. With triggers the file is EDF+C with an "EDF Annotations" signal that
// carries one "Trigger#<code>" annotation per trigger; without, it is plain EDF.
//
// The exported data start at the first filtered sample that falls on a whole second of
// the recording's clock, and the header's start date and time name that second, so the
// header, the first sample and every annotation onset refer to the same instant.
//
// The controller calls setParameters while the export thread is stopped; the thread's
// start runs run(), which always ends with completed(). cancel() arrives as a queued
// call inside the event processing that follows each progress report. Problems that the
// user must see go out as newMessage(5, text); a failed or cancelled export leaves no
// EDF file and no filtered copy behind.

#include "edffilter.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class EDFWriter : public QObject
{
    Q_OBJECT

public:
    explicit EDFWriter(QObject *parent = nullptr);
    ~EDFWriter() override;

    void setParameters(const QString &input, const QDateTime &start, int numberOfEEGChannels,
                       int numberOfColumns, double samplingRate, const QString &units,
                       const QStringList &electrodeLabels, const QString &output, bool accelerometer,
                       bool additional);

    edffilter *getEdfFilter() { return &_edfFilter; }

    // Threads an export uses, its pre-filter included; 0, the default, follows the
    // machine (ChannelPool). The EDF file is the same for every count.
    void setThreadCount(int threads);
    int threadCount() const { return _threadCount; }
    // The text recording passed with the job (never the filtered copy).
    QString getInputFileName() const { return _sourceFileName; }
    QString getOutputFileName() const { return _outputFileName; }

    // Outcome of the last run: true when the EDF file was written completely.
    bool succeeded() const { return _succeeded; }
    // What went wrong in the last run (empty after success).
    QString errorString() const { return _errorString; }

    // Header text of a physical minimum or maximum: the decimal integer when it fits
    // the field's 8 characters, else 4 significant digits in exponent form, rounded
    // outward (down for a minimum, up for a maximum) so every value stays in range.
    static QByteArray physicalValueText(qint64 value, bool isMaximum);
    // The prefiltering text of an EEG signal at `samplesPerSecond`: the filter's taps are
    // fixed, so its corner frequency scales with the rate ("HP:0.1Hz" at 500 per second).
    static QByteArray prefilterText(int samplesPerSecond, bool clipped);

    // The start date as the header holds it. EDF's two-digit years stand for 1985 to
    // 2084; a date outside them (a device whose clock was never set starts in 1970) is
    // written as the nearest date the field can hold, "01.01.85" or "31.12.84", and an
    // EDF+ file's recording identification then gives the date as unknown
    // ("Startdate X X X X"). Samples and annotations count from the start, so they do
    // not change. A plain EDF file identifies its recording as "N/A".
    struct StartDateFields
    {
        QByteArray date;                     // 8 characters, "dd.MM.yy"
        QByteArray recordingIdentification; // unpadded
        bool withinEdfYears = true;
    };
    static StartDateFields startDateFields(const QDate &date, bool edfPlus);

public slots:
    void run();
    void cancel();

signals:
    void progress(int value);
    void progress(int value, bool forceVisible);
    void completed();
    void newMessage(int type, const QString &text);

private:
    bool export_(const QString &copyName);
    void fail(const QString &text);

    bool _accelerometer = false;
    bool _additional = false;
    int _threadCount = 0;
    edffilter _edfFilter;
    std::atomic<bool> _cancelled{false};
    QString _inputFileName;
    QString _sourceFileName;
    QString _outputFileName;
    QDateTime _startDateTime;
    int _numberOfEEGChannels = 8;
    int _numberOfColumns = 9;
    QString _units = QStringLiteral("nV");
    double _samplingRate = 500.0;
    QStringList _electrodeLabels;

    bool _succeeded = false;
    QString _errorString;
};

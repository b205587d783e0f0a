// Opening recordings for playback, EDF+ export jobs and the output folder check.
#include "manager.h"

#include "gui/gui.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

// ---- opening ------------------------------------------------------------------------------

void Manager::onOpeningFinished(QString fileName, int numOfChannels, int totalSamples, int samplingRate,
                                bool hasAccelerometer, bool isSDCardFile)
{
    _settings.setValue(QStringLiteral("defaultInputDir"), fileName);
    _numberOfChannels = numOfChannels;
    _setNumberOfChannels();
    _hpFirFilter.resetBuffers();
    _visFirFilter.resetBuffers();
    // The data-rate statistics count the samples of what was opened last.
    _eegSamplesCounter = 0;
    // The exports of this file take its own rate: the reader's members belong to its thread,
    // so the rate is kept from the signal that reported it.
    if (samplingRate > 0) {
        _openedFileSamplingRate = samplingRate;
        // The recording is the source now: the chain takes its rate, as it takes a
        // device's from its firmware report.
        _setSourceRate(samplingRate);
    }
    emit fileOpenFinished(_numberOfChannels, totalSamples, hasAccelerometer, isSDCardFile, samplingRate);
}

// ---- EDF+ export --------------------------------------------------------------------------

void Manager::onExportToEDF(QString fileName, QString inFileName, qulonglong firstTimeStamp,
                            bool isAccelerometerPresent, bool isAdditionalPresent)
{
    qDebug() << "Manager::onExportToEDF" << fileName << inFileName;

    QString input = inFileName;
    const QString suffix = QFileInfo(inFileName).suffix();
    if (suffix == QLatin1String("zvdf")) {
        const QString easy = inFileName.left(inFileName.size() - 5) + QStringLiteral(".easy");
        if (!QFile::exists(easy)) {
            qDebug() << "The .easy does not exist";
            emit newMessage(5, QStringLiteral(".zvdf files cannot be converted to EDF. Please convert to .easy first."));
            return;
        }
        input = easy;
    } else if (suffix == QLatin1String("info")) {
        // Not checked here: the exporter reports a missing recording itself.
        input = inFileName.left(inFileName.size() - 5) + QStringLiteral(".easy");
    }

    // The reader's facts travel with its request; its members belong to its own thread.
    EDFJob job;
    job.input = input;
    job.startMs = qint64(firstTimeStamp);
    job.channels = _numberOfChannels;
    job.numberOfSignals = _numberOfChannels + (isAccelerometerPresent ? 3 : 0) + (isAdditionalPresent ? 1 : 0);
    job.samplingRate = _openedFileSamplingRate;
    job.units = QStringLiteral("nV");
    job.labels = _gui->getElectrodeLabels();
    job.output = fileName;
    job.accel = isAccelerometerPresent;
    job.additional = isAdditionalPresent;
    job.fromRecording = false;
    _enqueueEDFJob(job);
}

void Manager::_enqueueEDFJob(const EDFJob &job)
{
    qDebug() << "Manager::_enqueueEDFJob" << job.input << "->" << job.output << job.samplingRate
             << (job.fromRecording ? "from a recording" : "from the window");
    _edfJobs.append(job);
    if (!_edfJobRunning)
        _startNextEDFJob();
}

void Manager::_startNextEDFJob()
{
    if (_edfJobRunning || _edfJobs.isEmpty())
        return;
    // The previous job's thread has run its last event once its completion arrived here;
    // a thread that still runs cannot be started again.
    if (_edfWriterThread.isRunning()) {
        _edfWriterThread.quit();
        _edfWriterThread.wait();
    }
    _runningEDFJob = _edfJobs.takeFirst();
    _edfJobRunning = true;
    const EDFJob &job = _runningEDFJob;
    _gui->setProcessDialogText(QStringLiteral("EDF file generation"), true);
    _edfWriter.setParameters(job.input, QDateTime::fromMSecsSinceEpoch(job.startMs), job.channels,
                             job.numberOfSignals, job.samplingRate, job.units, job.labels, job.output, job.accel,
                             job.additional);
    _edfWriterThread.start(QThread::InheritPriority);
}

void Manager::onProgressDialogCancelled()
{
    emit cancelEDFWriter();
}

void Manager::EDFWriterCompleted()
{
    qDebug() << "Manager::EDFWriterCompleted";
    if (!_edfJobRunning)
        return;
    const EDFJob job = _runningEDFJob;
    if (job.fromRecording && !_exportToEASY) {
        // The recording's text file is only an intermediate for the EDF+ file: it goes once
        // that file is complete, and is kept when the conversion failed or was cancelled.
        if (_edfWriter.succeeded()) {
            qDebug() << "Manager::EDFWriterCompleted removes" << job.input;
            QFile::remove(job.input);
        } else {
            qDebug() << "Manager::EDFWriterCompleted keeps" << job.input;
            emit newMessage(5, QStringLiteral("The EDF+ file could not be written. The recording is kept in ")
                                   + QDir::toNativeSeparators(job.input) + QStringLiteral("."));
        }
    }
    _edfJobRunning = false;
    _runningEDFJob = EDFJob();
    if (!_edfWriter.succeeded())
        emit conversionFailed();
    emit conversionFinished();
    // The next job starts once the finished thread's quit request has been handled.
    if (!_edfJobs.isEmpty())
        QMetaObject::invokeMethod(this, [this] { _startNextEDFJob(); }, Qt::QueuedConnection);
}

void Manager::_cancelEDFJobs()
{
    if (!_edfJobs.isEmpty())
        qDebug() << "Manager::_cancelEDFJobs drops" << _edfJobs.size() << "waiting EDF jobs";
    _edfJobs.clear();
    // Told directly: the exporter checks its flags while it works, without events.
    if (_edfJobRunning)
        _edfWriter.cancel();
}

// ---- output folder --------------------------------------------------------------------------

QString Manager::outputFolderText(const QString &folder)
{
    QString text = folder;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!text.endsWith(QLatin1Char('/')))
        text.append(QLatin1Char('/'));
    return text;
}

void Manager::btnBrowse_clicked()
{
    const QString shown = _gui->getOutputDirectory();
    const QString folder = outputFolderText(shown);
    // An empty field names no folder: it must not become the file system's root.
    if (!shown.trimmed().isEmpty() && QDir(folder).exists()) {
        qDebug() << "Manager::btnBrowse_clicked() Exists";
        _gui->setOutputDirectory(folder);
        _fileWriter.setOutputDirectory(folder);
        _settings.setValue(QStringLiteral("defaultOutDir"), folder);
    } else {
        qDebug() << "Manager::btnBrowse_clicked() Does not exist";
        emit newMessage(5, QStringLiteral("The directory specified does not exist.\nPlease, select an existing directory."));
        _gui->setOutputDirectory(getDefaultOutDir());
    }
}

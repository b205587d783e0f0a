// Conversion, export and folder batch.
#include "gui.h"

#include "ui_gui.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace
{
constexpr int BatchPauseMs = 1000;

// The output offered for `target`, or an empty string for an unknown target.
QString defaultOutputName(const QString &path, const QString &target)
{
    if (target == QLatin1String(".easy"))
        return path + QStringLiteral("Converted") + QStringLiteral(".easy");
    if (target == QLatin1String(".zvdf"))
        return path + QStringLiteral("Converted") + QStringLiteral(".zvdf");
    if (target == QLatin1String(".easy (uV)"))
        return path + QStringLiteral("Converted") + QStringLiteral("_uV.easy");
    if (target == QLatin1String(".edf"))
        return path + QStringLiteral("Converted") + QStringLiteral(".edf");
    return QString();
}

} // namespace

// The batch's current file is done: converted (every output it was given was written),
// failed (a conversion of it reported that it wrote nothing), or passed over (it could
// not be opened, or its conversion was refused before it started). The next file
// follows after a pause, or the batch ends and its box says how it went.
void GUI::finishBatchFile(bool converted)
{
    if (_batchFileFailed)
        ++_batchFailedCount;
    else if (converted)
        ++_batchConvertedCount;
    _batchFileFailed = false;
    ++_batchFileIndex;
    if (_batchFileIndex < _batchFiles.size()) {
        QTimer::singleShot(BatchPauseMs, this, SLOT(processNextFileInFolder()));
    } else {
        qDebug() << "Processing done";
        _batchRunning = false;
        QString result = QStringLiteral("Batch finished: %1 of %2 files converted")
                             .arg(_batchConvertedCount)
                             .arg(_batchFiles.size());
        if (_batchFailedCount > 0)
            result += QStringLiteral(", %1 failed").arg(_batchFailedCount);
        ui->lEFolderInfo->setText(result);
    }
}

void GUI::updateCorrectorTaskProgress(int value) { _progressDialog.setProgress(value); }

void GUI::updateCorrectorTaskProgress(int value, bool forceVisible) { _progressDialog.update(value); Q_UNUSED(forceVisible) }

void GUI::setProcessDialogText(QString text, bool showClose)
{
    if (!isGuiThread()) {
        QMetaObject::invokeMethod(this, "setProcessDialogText", Qt::AutoConnection, Q_ARG(QString, text),
                                  Q_ARG(bool, showClose));
        return;
    }
    _progressDialog.setTitleText(text);
    _progressDialog.setCancelVisible(showClose);
}

void GUI::conversionFailed()
{
    // The reason has its own message; the batch only keeps the count.
    if (_batchRunning)
        _batchFileFailed = true;
}

void GUI::conversionFinished()
{
    if (!_batchRunning)
        return;
    if (ui->cbExport->currentText() == QLatin1String(".zvdf")) {
        ui->cbExport->setCurrentText(QStringLiteral(".edf"));
        if (ui->cbExport->currentText() == QLatin1String(".edf")) {
            on_btnExport_clicked();
            return;
        }
    }
    // A file the reader could not open arrives here with no export target.
    finishBatchFile(!ui->cbExport->currentText().isEmpty());
}

void GUI::processNextFileInFolder()
{
    if (!_batchRunning || _batchFileIndex < 0 || _batchFileIndex >= _batchFiles.size()) {
        _batchRunning = false;
        return;
    }
    const QString file = _batchFiles.at(_batchFileIndex);
    qDebug() << "\n\n\n\n\n\n" << _batchFileIndex << ": " << file;
    _batchFileFailed = false;
    ui->lEInputFile->setPlainText(file);
    cleanAllPlots();
    emit btnBrowseOffline_clicked(file, false, false);
    ui->lEFolderInfo->setText(QStringLiteral("Processed ") + QString::number(_batchFileIndex) + QStringLiteral("/")
                              + QString::number(_batchFiles.size()));
}

void GUI::outputCancel() { emit outputCancelled(); }

void GUI::on_btnExport_clicked()
{
    if (!requireRecording())
        return;

    const QString path = ui->lEInputFile->toPlainText();
    const QString suffix = QFileInfo(path).suffix();
    const QString target = ui->cbExport->currentText();

    QString refusal;
    if (QStringLiteral(".") + suffix == target) {
        refusal = QStringLiteral("Files with extension .") + suffix + QStringLiteral(" cannot be converted to ")
                  + target + QStringLiteral(".");
    } else if (suffix == QLatin1String("txt")) {
        refusal = QStringLiteral("Files with .txt extension cannot be converted.");
    } else if (suffix == QLatin1String("easy")
               && !QFileInfo::exists(path.left(path.size() - suffix.size() - 1) + QStringLiteral(".info"))) {
        refusal = QFileInfo(path).completeBaseName() + QStringLiteral(".info cannot be found. Conversion is not possible.");
    } else if (target == QLatin1String(".zvdf") && ui->ledOnSDCard->isEnabled()) {
        refusal = QStringLiteral("SD card files cannot be converted to the zvdf. Please convert to easy first.");
    } else if (target == QLatin1String(".edf") && ui->ledOnSDCard->isEnabled()) {
        refusal = QStringLiteral("SD card files cannot be converted to the EDF. Please convert to easy first.");
    }
    if (!refusal.isEmpty()) {
        emit newMessage(5, refusal);
        // In a batch the file is passed over once its reason has been shown.
        if (_batchRunning)
            finishBatchFile(false);
        return;
    }

    const QString defaultName = defaultOutputName(path, target);
    QString output;
    if (_batchRunning)
        output = defaultName;
    else
        output = _fileDialogs.saveFile(this, QStringLiteral("Select file name"), defaultName, target);
    _progressDialog.setTitleText(QStringLiteral("Converting file progress"));
    if (output.isNull())
        return;

    if (target != QLatin1String(".edf")) {
        emit exportToFile(output);
    } else {
        _progressDialog.setCancelVisible(false);
        emit exportToEDF(output, path);
    }
}

void GUI::on_btnOpen_2_clicked()
{
    const QString folder = _fileDialogs.folder(this, QStringLiteral("Select original folder"), QDir::homePath());
    if (folder.isEmpty())
        return;
    if (!QDir(folder).exists()) {
        qDebug() << "Error, directory does not exist";
        return;
    }

    // Only files are batch items: a folder named "*.info" is walked, not opened.
    _batchFiles.clear();
    QDirIterator it(folder, QStringList{QStringLiteral("*.info")}, QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        _batchFiles.append(it.next());
    qDebug() << "We found:" << _batchFiles.size() << "files";
    if (_batchFiles.isEmpty()) {
        // An earlier batch's result is not this folder's.
        ui->lEFolderInfo->clear();
        emit newMessage(5, QStringLiteral("No recording (.info file) was found in the folder %1.")
                               .arg(QDir::toNativeSeparators(folder)));
        return;
    }

    _batchRunning = true;
    _batchFileIndex = 0;
    _batchConvertedCount = 0;
    _batchFailedCount = 0;
    _batchRepairedFiles.clear();
    processNextFileInFolder();
    _progressDialog.setTitleText(QStringLiteral("Opening file progress"));
}

QStringList GUI::getElectrodeLabels()
{
    QStringList labels;
    for (int i = 0; i < _numChannels && i < 32; ++i)
        labels.append(_channelLabels[i]);
    return labels;
}

bool GUI::isGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }


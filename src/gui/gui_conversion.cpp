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

// The batch's current file is done: converted (every output it was given was written)
// or failed (it could not be opened, its conversion was refused, or a conversion of it
// wrote nothing). What came up while it was worked on goes to the closing box with its
// name. The next file follows after a pause, or the batch ends with that box.
void GUI::finishBatchFile(BatchFileEnd end)
{
    BatchReport::Entry entry;
    entry.path = _batchFiles.value(_batchFileIndex);
    entry.messages = _batchFileMessages;
    entry.messages.removeDuplicates(); // a header repaired and opened again says its warnings twice
    if (end == BatchFileEnd::NotOpened) {
        entry.outcome = BatchReport::Outcome::Failed;
        entry.summary = QStringLiteral("could not be opened");
    } else if (end == BatchFileEnd::Refused) {
        entry.outcome = BatchReport::Outcome::Failed;
        entry.summary = QStringLiteral("its conversion was refused");
    } else if (!_batchFailedOutputs.isEmpty()) {
        entry.outcome = BatchReport::Outcome::Failed;
        QStringList outputs;
        for (const QString &target : qAsConst(_batchFailedOutputs))
            outputs << (target == QLatin1String(".edf") ? QStringLiteral("EDF+") : QStringLiteral("ZVDF"));
        outputs.removeDuplicates();
        entry.summary = QStringLiteral("its %1 %2 not written")
                            .arg(outputs.join(QStringLiteral(" and ")),
                                 outputs.size() > 1 ? QStringLiteral("files were") : QStringLiteral("file was"));
    }
    _batchReport.add(entry);
    _batchFileMessages.clear();
    _batchFileInWork = false;
    _batchFailedOutputs.clear();
    ++_batchFileIndex;
    if (_batchFileIndex < _batchFiles.size()) {
        QTimer::singleShot(BatchPauseMs, this, SLOT(processNextFileInFolder()));
    } else {
        qDebug() << "Processing done";
        _batchRunning = false;
        // Every file met is counted as converted or failed.
        ui->lEFolderInfo->setText(_batchReport.headline(_batchFiles.size()));
        showMessage(5, _batchReport.text(_batchFiles.size()));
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
    // The reason has its own message; in a batch that message is kept with the file.
    if (_batchRunning)
        _batchFailedOutputs << ui->cbExport->currentText();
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
    finishBatchFile(ui->cbExport->currentText().isEmpty() ? BatchFileEnd::NotOpened : BatchFileEnd::Converted);
}

void GUI::processNextFileInFolder()
{
    if (!_batchRunning || _batchFileIndex < 0 || _batchFileIndex >= _batchFiles.size()) {
        _batchRunning = false;
        return;
    }
    const QString file = _batchFiles.at(_batchFileIndex);
    qDebug() << "\n\n\n\n\n\n" << _batchFileIndex << ": " << file;
    _batchFailedOutputs.clear();
    _batchFileInWork = true;
    ui->lEInputFile->setPlainText(file);
    cleanAllPlots();
    emit btnBrowseOffline_clicked(file, false, false);
    ui->lEFolderInfo->setText(QStringLiteral("Processed ") + QString::number(_batchFileIndex) + QStringLiteral("/")
                              + QString::number(_batchFiles.size()));
}

void GUI::outputCancel() { emit outputCancelled(); }

void GUI::on_btnExport_clicked()
{
    if (_batchRunning ? !_batchFileOpen : !requireRecording())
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
        // In a batch the file fails with this reason, and the batch goes on.
        if (_batchRunning) {
            tellAboutBatchFile(refusal);
            finishBatchFile(BatchFileEnd::Refused);
        } else {
            emit newMessage(5, refusal);
        }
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
    _batchReport = BatchReport(folder);
    _batchFileIndex = 0;
    _batchFileMessages.clear();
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


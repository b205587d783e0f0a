// Messages and questions, busy state, tab enablers, version text and the quit path.
#include "gui.h"

#include "ui_gui.h"

#include "guiformat.h"
#include "recording/edfwriter.h"
#include "recording/filereader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>

int GUI::showMessage(int index, QString messageContent, QString messageQuestion)
{
    const QString question = GuiFormat::breakQuestion(messageQuestion);
    // Message texts come from recordings and peers as well as from the program:
    // they are shown as plain text, with links off.
    if (index == 5) {
        if (isBatchFileMessage()) {
            // A batch file's message waits for the box that closes the batch: boxes do
            // not pile up behind it, one per file and step.
            _batchFileMessages.append(question.isEmpty() ? messageContent
                                                         : messageContent + QLatin1Char('\n') + question);
            return 0;
        }
        auto *dialog = new Dialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowIcon(_modalStatusDialog.windowIcon());
        dialog->setContentPlainText(messageContent);
        dialog->setQuestionText(question);
        if (_quitting) {
            // The program ends only once the user has answered what its end brought up.
            _quitMessages.append(dialog);
            auto check = [this] { QTimer::singleShot(0, this, [this] { endQuitWhenAnswered(); }); };
            connect(dialog, &QDialog::finished, this, check);
            connect(dialog, &QObject::destroyed, this, check);
        }
        dialog->show();
        return 0;
    }
    if (index == 6) {
        Dialog dialog(this);
        dialog.setWindowIcon(_modalStatusDialog.windowIcon());
        dialog.setAcceptVisible(true);
        dialog.setRejectVisible(true);
        if (question.isEmpty()) {
            dialog.setQuestionText(messageContent);
        } else {
            dialog.setContentPlainText(messageContent);
            dialog.setQuestionText(question);
        }
        return dialog.exec() == QDialog::Accepted ? 1 : 0;
    }
    if (index == 4) {
        _statusDialog.setContentPlainText(messageContent);
        _statusDialog.show();
        _statusDialog.raise();
        // A status often comes just before a long step on this thread: it is on screen
        // before that step begins.
        paintNow(_statusDialog);
        return 0;
    }
    return 0;
}

// Whether the message now being shown is about the batch's current file: one of the
// reader's or the EDF+ exporter's while they work on it, or a step of the batch telling
// about it. Any other sender's (the controller's about the stimulator, a lost link, the
// user's own actions) is not held back.
bool GUI::isBatchFileMessage()
{
    if (!_batchRunning || !_batchFileInWork || _quitting)
        return false;
    if (_batchStepSpeaking)
        return true;
    const QObject *from = sender();
    return qobject_cast<const FileReader *>(from) || qobject_cast<const EDFWriter *>(from);
}

// A step of the batch tells the user about the file it works on; the message is that
// file's.
void GUI::tellAboutBatchFile(const QString &text)
{
    const QScopedValueRollback<bool> speaking(_batchStepSpeaking, _batchRunning);
    emit newMessage(5, text);
}

void GUI::setBusy(bool b)
{
    qDebug() << "GUI::setBusy" << b;
    const int current = ui->tabWidget->currentIndex();
    const QSignalBlocker blocker(ui->tabWidget);
    setEnabledTabDisplay(!b);
    setEnabledTabSettings(!b);
    ui->tabWidget->setCurrentIndex(current);
}

void GUI::setEnabledTabDisplay(bool enable)
{
    ui->tabWidget->setTabEnabled(ui->tabWidget->indexOf(ui->tabDisplay), enable);
}

void GUI::setEnabledTabSettings(bool enable)
{
    ui->tabWidget->setTabEnabled(ui->tabWidget->indexOf(ui->tabSettings), enable);
}

void GUI::setEnabledTabOutput(bool enable)
{
    ui->tabEEGSettings->setEnabled(enable);
}

void GUI::setEnabledTabAdvancedSettings(bool enable)
{
    ui->tabSettingOptions->setTabEnabled(ui->tabSettingOptions->indexOf(ui->tabAdvanced), enable);
}

void GUI::setEnabledWidgetControl(bool) {}

void GUI::setTabDisplayAsCurrent()
{
    ui->tabWidget->setCurrentWidget(ui->tabDisplay);
}

void GUI::setTabSettingsAsCurrent()
{
    ui->tabWidget->setCurrentWidget(ui->tabSettings);
}

void GUI::on_tabWidget_currentChanged(int index)
{
    QwtPlot *plot = ui->plotSpectrogram;
    for (int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft), int(QwtPlot::yRight)}) {
        QwtScaleWidget *widget = plot->axisWidget(axis);
        QPalette palette = widget->palette();
        for (int group = 0; group < QPalette::NColorGroups; ++group) {
            palette.setColor(QPalette::ColorGroup(group), QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::ColorGroup(group), QPalette::Text, Qt::white);
        }
        widget->setPalette(palette);
    }
    qDebug() << "GUI::on_tabWidget_currentChanged" << index;
    emit tabWidgetCurrentChanged(index);
}

void GUI::setVersion(QString version)
{
    qDebug() << "Starting Veyra OFFLINE " << version;
    ui->labelVersionNumber->setText(QStringLiteral("Veyra OFFLINE ") + version);
    const QString title = QStringLiteral("Veyra OFFLINE ") + GuiFormat::shortVersion(version);
    setWindowTitle(title);
    ui->labelTitle->setText(title);
}

void GUI::showVeyra() {}

void GUI::setBluetoothDeviceForSplashScreen(QString) {}

void GUI::initAfterLoadSettings() {}

void GUI::getTRNSFilterParameters(int &filterType, int &fc1, int &fc2)
{
    filterType = 0;
    fc1 = 0;
    fc2 = 0;
}

void GUI::pauseVeyra()
{
    qDebug() << "GUI::pauseVeyra()";
    emit pauseManager();
}

void GUI::resumeVeyra()
{
    qDebug() << "GUI::resumeVeyra()";
    emit resumeManager();
}

void GUI::paintNow(QWidget &window)
{
    // The window system maps a new window a moment after it was asked to; until then
    // nothing can be painted. Input and timers wait meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (window.isVisible() && !window.testAttribute(Qt::WA_Mapped) && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
        QThread::msleep(1);
    }
    window.repaint();
}

void GUI::on_cancel_clicked()
{
    if (_systemTrayEnabled) {
        hide();
        return;
    }
    // The quit path runs once, also while it waits for the user's answers.
    if (_quitting)
        return;
    _quitting = true;
    if (_isPlaying)
        on_btnStop_clicked();
    qDebug() << "GUI::onCancelFinished()";
    emit stopManager(false);
    _statusDialog.hide();
    endQuitWhenAnswered();
}

void GUI::endQuitWhenAnswered()
{
    int open = 0;
    for (const QPointer<Dialog> &message : qAsConst(_quitMessages))
        open += message && message->isVisible();
    if (open > 0) {
        qDebug() << "GUI: the program ends once the user has answered" << open << "message(s)";
        return;
    }
    _quitMessages.clear();
    QCoreApplication::exit(0);
}

void GUI::closeEvent(QCloseEvent *event)
{
    event->ignore();
    on_cancel_clicked();
}

void GUI::onCancelFinished()
{
    qDebug() << "GUI::onCancelFinished()";
    QCoreApplication::exit(0);
}

void GUI::onCancelUpdate()
{
    _progressDialog.increase(2);
    if (_progressDialog.progressValue() > 14)
        _progressDialog.show();
    QTimer::singleShot(200, this, SLOT(onCancelUpdate()));
}

// Report files and scalp snapshots.
#include "gui.h"

#include "model.h"
#include "openglscene.h"
#include "reportfiles.h"
#include "reportfolder.h"
#include "sessionreport.h"
#include "ui_gui.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGLWidget>
#include <QImage>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

namespace
{
// A snapshot is the scene scaled to 656 x 480. A strip up to 90 px wide, grabbed from the left
// edge of the colour bar, is placed to the right of it.
constexpr int SnapshotMapWidth = 656;
constexpr int SnapshotHeight = 480;
constexpr int ColorBarStripWidth = 90;

// The scalp picture beside its colour bar and the logo, as the report and the
// stimulation views show it.
QPixmap composeSnapshot(const QImage &scene, QWidget *colorBar, bool forReport)
{
    QPixmap strip;
    if (colorBar) {
        const QString sheet = colorBar->styleSheet();
        // For the report, black label text is added to the style sheet only while the strip is
        // grabbed, so the numbers show on a white page. The original sheet is then put back.
        if (forReport)
            colorBar->setStyleSheet(sheet + QStringLiteral("QLabel{color:solid #000;}"));
        strip = colorBar->grab(QRect(0, 0, ColorBarStripWidth, colorBar->height()));
        if (forReport)
            colorBar->setStyleSheet(sheet);
    }
    const QImage scaled = scene.scaled(SnapshotMapWidth, SnapshotHeight, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    // The width grows by the strip. With a 90 px strip the picture is 746 x 480. Without a colour
    // bar it is 656 x 480.
    QPixmap picture(SnapshotMapWidth + (strip.isNull() ? 0 : strip.width()), SnapshotHeight);
    // White behind a report picture, dark grey behind a picture for the views. The logo is chosen
    // to match.
    picture.fill(forReport ? QColor(Qt::white) : QColor(78, 80, 88));
    const QPixmap logo(forReport ? QStringLiteral(":/top/images/zviconTransparent.png")
                                 : QStringLiteral(":/top/images/zviconWhiteTransparent.png"));
    QPainter painter(&picture);
    painter.drawImage(0, 0, scaled);
    // The logo sits over the top-left corner of the map. The strip starts at the map's right edge,
    // 10 px down.
    painter.drawPixmap(5, 0, logo);
    if (!strip.isNull())
        painter.drawPixmap(SnapshotMapWidth, 10, strip);
    painter.end();
    return picture;
}
} // namespace

// The name comes from the recording path and the From and To texts. Changing either time field
// therefore changes the folder that both the check before the run and writeReport use.
QString GUI::reportFolder() const
{
    return reportfolder::name(ui->lEInputFile->toPlainText(), ui->timeEditFrom->text(), ui->timeEditTo->text());
}

void GUI::writeReport(SessionReport &report)
{
    qDebug() << "GUI::writeReport: Generating report" << _reportTimer.restart();
    _reportProgressDialog.setProgress(25);

    const QString folder = reportFolder();
    // The failure text is set first and replaced only on success. Every path that fails therefore
    // ends by showing it.
    _modalStatusDialog.setContentPlainText(QStringLiteral("Error saving report to file"));

    // Both tests must pass before anything is written. When the folder cannot be made, no page is
    // generated and only the error dialog follows.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        _reportProgressTimer.stop();
        _reportProgressDialog.hide();
        const QString why = reportfolder::unwritableMessage(folder);
        if (!why.isEmpty())
            _modalStatusDialog.setContentPlainText(QStringLiteral("Error saving report to file\n") + why);
    } else {
        report.setReportDirectory(folder);
        report.setDate(QDateTime::currentDateTime());
        report.generateDirectoryStructure();

        _missingScalpPictures.clear();
        if (_openGLSceneScalp && _openGLSceneScalp->m_model) {
            // Each step captures the band coloured by the step before it. The capture
            // renders the scene itself, so the pictures exist before the page is
            // written, whether or not the scalp view is on screen.
            connect(_openGLSceneScalp, &OpenGLScene::drawFinished, this, &GUI::scalpDrawFinished,
                    Qt::UniqueConnection);
            _scalpSnapshotIndex = 0;
            // Each call to scalpDrawFinished moves _scalpSnapshotIndex on by one, and the loop
            // goes on only while the index equals the step. A call that returns early ends it.
            // Step 0 colours band 0. Steps 1 to 5 each save picture 1 to 5, showing bands 0 to 4.
            // Step 5 saves the last picture and disconnects.
            for (int step = 0; step <= 5 && _scalpSnapshotIndex == step; ++step) {
                scalpDrawFinished();
                if (step == 5)
                    break;
            }
            // Later redraws of the scalp scene must not run the snapshot steps again.
            disconnect(_openGLSceneScalp, &OpenGLScene::drawFinished, this, &GUI::scalpDrawFinished);
        } else {
            qDebug() << "We cannot do the scalp plots";
            // Without a model, all five band pictures are reported as missing.
            for (int band = 0; band < 5; ++band)
                _missingScalpPictures.append(reportfiles::scalp(band));
        }

        const QString dir = report.reportDirectory();
        const bool written = report.generateReport(true, false);
        _reportProgressTimer.stop();
        _reportProgressDialog.setProgress(100);
        _reportProgressDialog.hide();
        if (written) {
            QString outcome = QStringLiteral("Report successfully generated and stored in directory\n")
                              + dir.mid(dir.lastIndexOf(QLatin1Char('/')) + 1);
            // The page still refers to a scalp picture that could not be made: say which.
            if (!_missingScalpPictures.isEmpty())
                outcome += QStringLiteral("\n\n%1 could not be made: %2")
                               .arg(_missingScalpPictures.size() == 1 ? QStringLiteral("This scalp picture")
                                                                      : QStringLiteral("These scalp pictures"),
                                    _missingScalpPictures.join(QStringLiteral(", ")));
            _modalStatusDialog.setContentPlainText(outcome);
            // Opens the page with the desktop's default handler for local files.
            QDesktopServices::openUrl(QUrl::fromLocalFile(dir + QStringLiteral("/report.html")));
        } else {
            qDebug() << "GUI::writeReport: the report page could not be written";
        }
    }

    qDebug() << "GUI::writeReport: Report Generation finished" << _reportTimer.elapsed();
    // Undoes the tab switch made in on_btnGenerateReport_clicked, whether or not the page was
    // written.
    if (_restoreTabsAfterReport) {
        ui->tabWidget->setCurrentIndex(0);
        on_tabWidget_currentChanged(0);
        ui->tabMonitoring->setCurrentIndex(2);
        on_tabMonitoring_currentChanged(2);
        _restoreTabsAfterReport = false;
    }
    _modalStatusDialog.show();
}

// One step of the snapshot sequence that writeReport drives. At index 0 it prepares the view. At
// indices 1 to 5 it saves the picture of the band coloured in the previous step. On every step but
// the last, it then colours the next band.
void GUI::scalpDrawFinished()
{
    qDebug() << "GUI::scalpDrawFinished()" << _scalpSnapshotIndex;
    Model *model = _openGLSceneScalp ? _openGLSceneScalp->m_model : nullptr;
    // Returns without moving the index on, which is what stops the loop in writeReport.
    if (_scalpSnapshotIndex > 5 || !model) {
        qDebug() << "Finished";
        return;
    }

    // Captures through the modern widget when OpenGL is available, and through the legacy widget
    // otherwise. The colour bar is the same in both cases.
    auto capture = [this](bool forReport) {
        if (_openGLAvailable)
            return captureStimViewSnapshot(_scalpGLWidget, ui->widgetColorBarScalp, forReport);
        return captureStimViewSnapshot(_scalpLegacyGLWidget, ui->widgetColorBarScalp, forReport);
    };

    if (_scalpSnapshotIndex == 0) {
        capture(false);
        // The view and rotation are reset before any report picture is taken, so all five pictures
        // show the head from the same angle.
        _openGLSceneScalp->resetView();
        _openGLSceneScalp->setRotation(0, 0, 0, true);
    } else {
        const QPixmap picture = capture(true);
        // A failed capture or a failed save both list the picture under its band number, which is
        // the index minus one. Index 3 lists band 2.
        if (picture.isNull() || !_offlineReport.saveSnapshot(_scalpSnapshotIndex, picture)) {
            qDebug() << "GUI::scalpDrawFinished: scalp picture" << _scalpSnapshotIndex - 1 << "is missing";
            _missingScalpPictures.append(reportfiles::scalp(_scalpSnapshotIndex - 1));
        }
        if (_scalpSnapshotIndex == 5) {
            disconnect(_openGLSceneScalp, &OpenGLScene::drawFinished, this, &GUI::scalpDrawFinished);
            qDebug() << "Finished";
            return;
        }
    }

    // Colour the next band.
    ++_scalpSnapshotIndex;
    const int band = _scalpSnapshotIndex - 1;
    QVector<double> values;
    // Covers only channels that have a band-power row. A row too short for the band contributes 0.
    const int channels = std::min(_numChannels, _reportBPAvg.size());
    for (int ch = 0; ch < channels; ++ch)
        values.append(band < _reportBPAvg[ch].size() ? _reportBPAvg[ch][band] : 0.0);
    if (!values.isEmpty()) {
        // The colour range is this band's own minimum and maximum. Values {2, 5, 3} give a range
        // of 2 to 5.
        const auto range = std::minmax_element(values.cbegin(), values.cend());
        model->maxMagnitude = float(*range.second);
        model->minMagnitude = float(*range.first);
        model->setScalpMapColors(values);
    }
    // Called even when there were no values. The labels then show the range left from before.
    onUpdateColorBarScalp();
    qDebug() << "Finished";
}

// The two overloads differ only in the widget type that the scene draws into.
QPixmap GUI::captureStimViewSnapshot(QOpenGLWidget *view, QWidget *colorBar, bool forReport)
{
    if (!_openGLSceneScalp || !_openGLSceneScalp->m_model) {
        qDebug() << "GUI::captureStimViewSnapshot: "
                 << "Can't capture snapshot because 3D View is not valid";
        return QPixmap();
    }
    const QImage scene = _openGLSceneScalp->captureSnapshot(view);
    if (scene.isNull()) {
        qDebug() << "GUI::captureStimViewSnapshot: the scene could not be drawn";
        return QPixmap();
    }
    return composeSnapshot(scene, colorBar, forReport);
}

QPixmap GUI::captureStimViewSnapshot(QGLWidget *view, QWidget *colorBar, bool forReport)
{
    if (!_openGLSceneScalp || !_openGLSceneScalp->m_model) {
        qDebug() << "GUI::captureStimViewSnapshot: "
                 << "Can't capture snapshot because 3D View is not valid";
        return QPixmap();
    }
    const QImage scene = _openGLSceneScalp->captureSnapshot(view);
    if (scene.isNull()) {
        qDebug() << "GUI::captureStimViewSnapshot: the scene could not be drawn";
        return QPixmap();
    }
    return composeSnapshot(scene, colorBar, forReport);
}

// Writes tab-separated text files into the folder of the input recording. Each file is truncated
// first. A file that cannot be opened is skipped without any message.
void GUI::writeOfflineResultFiles()
{
    const QString input = ui->lEInputFile->toPlainText();
    const QString folder = input.left(input.lastIndexOf(QLatin1Char('/')));
    // Six significant digits: 0.123456789 is written as 0.123457.
    auto number = [](double value) { return QString::number(value, 'g', 6); };
    auto open = [&folder](QFile &file, const QString &name) {
        file.setFileName(folder + name);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    };
    const int channels = _reportChannelCount;

    QFile fft;
    if (open(fft, QStringLiteral("/FFT.txt"))) {
        QTextStream out(&fft);
        // One line per frequency bin and one column per channel. The number of bins is taken from
        // channel 0. A missing cell stays empty but keeps its tab, so with 2 channels and 3 bins
        // every one of the 3 lines is "a\tb\t".
        const int bins = _reportFFTAvg.isEmpty() ? 0 : _reportFFTAvg.first().size();
        for (int bin = 0; bin < bins; ++bin) {
            for (int ch = 0; ch < channels; ++ch)
                out << (ch < _reportFFTAvg.size() && bin < _reportFFTAvg[ch].size()
                            ? number(_reportFFTAvg[ch][bin])
                            : QString())
                    << '\t';
            out << '\n';
        }
    }
    auto writeBands = [&](const QString &name, const QVector<QVector<double> > &rows) {
        QFile file;
        if (!open(file, name))
            return;
        QTextStream out(&file);
        // One line per channel up to _reportChannelCount. A channel without a row is written as an
        // empty line.
        for (int ch = 0; ch < channels; ++ch) {
            if (ch < rows.size())
                for (double v : rows[ch])
                    out << number(v) << '\t';
            out << '\n';
        }
    };
    writeBands(QStringLiteral("/BandPowerMean.txt"), _reportBPAvg);
    writeBands(QStringLiteral("/BandPowerSte.txt"), _reportBPStdErr);
    // Given no rows, this file gets only one empty line per channel.
    writeBands(QStringLiteral("/BandPowerStd.txt"), {});

    QFile info;
    if (open(info, QStringLiteral("/OfflineAnalysisInfo.txt"))) {
        QTextStream out(&info);
        out << "Number of Channels: " << channels << "\n";
        out << "Artifacts Percentage: " << "\n";
        // Channels are numbered from 0, in the order of the artifacts vector.
        for (int i = 0; i < _reportArtifacts.size(); ++i)
            out << "Channel " << i << ": " << number(_reportArtifacts[i]) << "\n";
    }
}

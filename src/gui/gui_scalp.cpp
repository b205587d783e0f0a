// Scalp maps.
#include "gui.h"

#include "ui_gui.h"

#include "guiformat.h"

#include "model.h"
#include "openglscene.h"

#include <QDebug>
#include <QLabel>
#include <QPalette>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>

#include <cmath>

namespace
{
// Page indices in tabMonitoring and tab index in tabWidget that the scalp code checks.
constexpr int FeaturesPage = 2;
constexpr int ScalpPage = 3;
constexpr int AnalysisTab = 1;
// Updates between two refreshes of the colour range.
constexpr int RangeRefreshUpdates = 4;

// The features page and the scalp page share the rule that the display filter is off while they
// are shown.
bool isFeaturePage(int index)
{
    return index == FeaturesPage || index == ScalpPage;
}
} // namespace

// Fills the eight lbl3DColorScalp labels from the model's current range. Both writeReport's
// snapshot steps and updateScalpMap call it after they change the range.
void GUI::onUpdateColorBarScalp()
{
    Model *model = _openGLSceneScalp ? _openGLSceneScalp->m_model : nullptr;
    if (!model)
        return;
    const float bottom = model->minMagnitude;
    const float top = model->maxMagnitude;
    // The range is split into 64 colour steps. With a minimum of 0 and a maximum of 64, the labels
    // read 0, 10, 20, 30, 40, 50, 60 and 64.
    const float step = (top - bottom) / 64.0f;

    // Label k marks the start of colour 10 x (k - 1); the top label marks the top.
    QVector<double> values{double(bottom)};
    float v = bottom + 10.0f * step;
    for (int k = 2; k <= 7; ++k) {
        values.append(double(v));
        v += 10.0f * step;
    }
    values.append(double(top));

    // Just enough decimals that neighbouring labels differ, for a power as for a
    // ratio. A range without width keeps whole numbers for a power and two decimals
    // for a ratio.
    const bool power = ui->cbBPF2_2->currentIndex() < 1;
    const int decimals = top != bottom ? GuiFormat::separatingDecimals(values, 2) : (power ? 0 : 2);
    for (int k = 1; k <= 8; ++k) {
        if (auto *label = findChild<QLabel *>(QStringLiteral("lbl3DColorScalp%1").arg(k)))
            label->setText(QString::number(values.at(k - 1), 'f', decimals));
    }

    // Only index 0 gets the unit. An empty combo (-1) counts as a power for decimals but gets no
    // unit.
    if (ui->cbBPF2_2->currentIndex() == 0) {
        for (int k = 1; k <= 8; ++k) {
            if (auto *label = findChild<QLabel *>(QStringLiteral("lbl3DColorScalp%1").arg(k)))
                label->setText(label->text() + QStringLiteral(" uv2"));
        }
    }
}

void GUI::clearColorBarScalp()
{
    for (int k = 1; k <= 8; ++k) {
        if (auto *label = findChild<QLabel *>(QStringLiteral("lbl3DColorScalp%1").arg(k)))
            label->clear();
    }
}

void GUI::onModelLoaded() {}

// Every call first repaints the axis text of five analysis plots in white. It then handles the
// display filter on the way into or out of the feature pages, and prepares the electrodes when the
// scalp page is shown.
void GUI::on_tabMonitoring_currentChanged(int index)
{
    // Axis texts of the analysis plots in white.
    QPalette palette = ui->plotBPFTemporal->axisWidget(QwtPlot::xBottom)->palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        palette.setBrush(QPalette::ColorGroup(group), QPalette::WindowText, QBrush(Qt::white));
        palette.setBrush(QPalette::ColorGroup(group), QPalette::Text, QBrush(Qt::white));
    }
    for (QwtPlot *plot : {ui->plotSpectrogram, ui->plotSpectrogramCh, ui->plotBPFTemporal, ui->plotBandPowerFeature,
                          ui->plotBandPowerFeatureCustom}) {
        plot->axisWidget(QwtPlot::xBottom)->setPalette(palette);
        plot->axisWidget(QwtPlot::yLeft)->setPalette(palette);
    }

    qDebug() << "GUI::on_tabMonitoring_currentChanged" << index;
    // The previous page is read before _monitoringTabIndex changes, so moves between pages can be
    // detected.
    const int previous = _monitoringTabIndex;

    if (isFeaturePage(index)) {
        // The display filter is off while the features or the scalp map are shown.
        if (!isFeaturePage(previous)) {
            if (ui->ledOnEnableFilters->isEnabled()) {
                qDebug() << "Disable Vis Filters";
                updateVisFiltersE(false);
                updateVisualizationFilter();
                // Records whether this code turned the filter off. On leaving the feature pages
                // the filter is turned back on only in that case.
                _visFiltersSuspended = true;
            } else {
                _visFiltersSuspended = false;
            }
        }
        // Stored before the early return, so a stay on the features page is also recorded.
        _monitoringTabIndex = index;
        if (index != ScalpPage)
            return;

        // The head model is loaded only once. Later visits reuse it.
        if (!_openGLSceneScalp->m_model) {
            _openGLSceneScalp->loadScalpModel(QString::fromLatin1(HeadModelFiles::scalpGeometry()));
            if (Model *model = _openGLSceneScalp->m_model)
                model->loadDistancesFileBinary(QString::fromLatin1(HeadModelFiles::electrodeDistances()));
        } else {
            qDebug() << "Model is already loaded";
        }
        Model *model = _openGLSceneScalp->m_model;
        if (!model)
            return;
        model->indicesToElectrodes.clear();
        model->electrodesToRender.clear();
        // 32 channels show 32 electrodes, 20 channels show 19, and any other count shows 8.
        // _channelLabels must hold at least that many entries.
        int count = 8;
        if (_numChannels == 32) {
            qDebug() << "SCALP MAP:Is an Kelora 32";
            count = 32;
        } else if (_numChannels == 20) {
            qDebug() << "SCALP MAP:Is an Kelora 20";
            count = 19;
        } else {
            qDebug() << "Electrodes in the scalp map";
        }
        for (int i = 0; i < count; ++i) {
            model->electrodesToRender.append(_channelLabels[i]);
            qDebug() << _channelLabels[i];
        }
        qDebug() << "_openGLSceneScalp->m_model->indicesToElectrodes" << model->indicesToElectrodes;
        qDebug() << "_openGLSceneScalp->m_model->electrodesToRender" << model->electrodesToRender;
        model->setSelectedElectrodes();
        return;
    }

    // Leaving a feature page for any other page.
    if (isFeaturePage(previous) && _visFiltersSuspended) {
        qDebug() << "Enable Vis Filters";
        updateVisFiltersE(true);
        updateVisualizationFilter();
    }
    _monitoringTabIndex = index;
}

void GUI::on_cbShowElectrodes_toggled(bool checked)
{
    if (Model *model = _openGLSceneScalp ? _openGLSceneScalp->m_model : nullptr)
        model->m_drawElectrodes = checked;
}

// Colours the scalp map from the ratio b1/b2 per channel, only while the scalp page on the
// analysis tab is visible.
void GUI::updateScalpMap(const QVector<double> &b1, const QVector<double> &b2)
{
    if (ui->tabMonitoring->currentIndex() != ScalpPage || ui->tabWidget->currentIndex() != AnalysisTab)
        return;
    Model *model = _openGLSceneScalp ? _openGLSceneScalp->m_model : nullptr;
    if (!model)
        return;

    // For 20 channels and for the 8-electrode layout, the model's electrode list must match n, or
    // the update is dropped.
    int n = 8;
    if (_numChannels == 32) {
        n = 32;
    } else if (_numChannels == 20) {
        n = 19;
        if (model->electrodesToRender.size() != 19) {
            qDebug() << "ERROR _openGLScene->m_model->electrodesToRender[i]!=19" << model->electrodesToRender.size();
            return;
        }
    } else if (model->electrodesToRender.size() != 8) {
        qDebug() << "ERROR _openGLScene->m_model->electrodesToRender[i]!=8" << model->electrodesToRender.size();
        return;
    }

    QVector<double> values;
    values.reserve(n);
    double top = 0;
    // top starts at 0, so ratios below 0 never raise it. bottom starts at 10000.
    double bottom = 10000;
    bool counted = false;
    for (int i = 0; i < n; ++i) {
        const int electrode = i < model->indicesToElectrodes.size() ? model->indicesToElectrodes.at(i) : 0;
        // Positions whose electrode index is outside 1 to kElectrodeCount get 0 and stay out of
        // the range.
        if (electrode >= 1 && electrode <= Model::kElectrodeCount) {
            const double denominator = i < b2.size() ? b2.at(i) : 0.0;
            // A zero or negative denominator gives 0, which still counts toward the range. b1 = 6
            // and b2 = 3 give 2.
            const double v = denominator > 0 && i < b1.size() ? b1.at(i) / denominator : 0.0;
            values.append(v);
            counted = true;
            top = std::max(top, v);
            bottom = std::min(bottom, v);
        } else {
            values.append(0.0);
        }
    }
    // When no position had a valid electrode, the map keeps its previous colours.
    if (!counted)
        return;

    // The range is refreshed when the counter reaches 4, that is, on every fifth call. The maximum
    // changes only when it is 0 or differs from this top by more than 10%, and it is then rounded
    // up to a tenth. With a current 2.0, a top of 2.5 gives 2.5, while a top of 2.1 keeps 2.0. The
    // minimum always becomes this call's bottom.
    if (_scalpUpdateCount == RangeRefreshUpdates) {
        const float current = model->maxMagnitude;
        if (current == 0.0f || std::fabs(current - top) / current > 0.1)
            model->maxMagnitude = std::ceil(float(10.0 * top)) / 10.0f;
        model->minMagnitude = float(bottom);
        _scalpUpdateCount = 0;
        model->setScalpMapColors(values);
        onUpdateColorBarScalp();
        return;
    }
    ++_scalpUpdateCount;
    // The 32-channel map is recoloured only right after its range was refreshed.
    if (_numChannels != 32) {
        model->setScalpMapColors(values);
        onUpdateColorBarScalp();
    }
}

// Cost of one analysis round in the main window: PSDFinished with 1001 bins (a
// 2000-sample window) and PSDBandPower for 32 channels with a 30 s history, first
// with the analysis pages hidden so nothing paints, then with the scalp-map update
// on the head model, then with the features page painted. At 10 rounds a second,
// 1 % of one core is 1 ms per round.
// Run with an X display (xvfb-run) and QT_QPA_PLATFORM=xcb: the head model needs
// the OpenGL viewport.
#include "guitestprobe.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
const char *const Labels32[32] = {"Fp1", "Fp2", "AF3", "AF4", "F7",  "F3",  "Fz", "F4",  "F8",  "FC5", "FC1",
                                  "FC2", "FC6", "T7",  "C3",  "Cz",  "C4",  "T8", "CP5", "CP1", "CP2", "CP6",
                                  "P7",  "P3",  "Pz",  "P4",  "P8",  "PO3", "PO4", "O1",  "Oz",  "O2"};

struct Round
{
    QVector<double> psd;
    QVector<double> bands[8];
};

Round makeRound(int k)
{
    Round r;
    r.psd.resize(1001);
    for (int i = 0; i < 1001; ++i)
        r.psd[i] = 1.0 + 50.0 * std::exp(-std::pow((i * 0.25 - 10.0) / 1.5, 2)) + 0.1 * ((i + k) % 7);
    for (int b = 0; b < 8; ++b) {
        r.bands[b].resize(32);
        for (int c = 0; c < 32; ++c)
            r.bands[b][c] = 1.0 + b + 0.1 * c + 0.01 * (k % 13);
    }
    return r;
}

// A window with a 32-channel recording, a 30 s history and a 2000-sample analysis window.
std::unique_ptr<GUI> makeWindow(int page)
{
    auto window = std::make_unique<GUI>(nullptr, false);
    GUITestProbe probe(*window);
    probe.setChannels(32);
    for (int c = 0; c < 32; ++c)
        probe.setLabel(c, QString::fromLatin1(Labels32[c]));
    window->findChild<QComboBox *>(QStringLiteral("comboBoxFeatureWindow"))->setCurrentIndex(2);
    auto *history = window->findChild<QLineEdit *>(QStringLiteral("txtTimeBPF"));
    history->setText(QStringLiteral("30"));
    window->on_txtTimeBPF_returnPressed();
    window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    auto *pages = window->findChild<QTabWidget *>(QStringLiteral("tabMonitoring"));
    pages->setCurrentIndex(0);
    pages->setCurrentIndex(page);
    return window;
}

void runRounds(benchmark::State &state, GUI &window)
{
    const Round rounds[2] = {makeRound(0), makeRound(1)};
    // Fill the history first, so every measured round scrolls all 32 series.
    for (int i = 0; i < 310; ++i) {
        const Round &r = rounds[i % 2];
        window.PSDFinished(r.psd, 0.25, 0);
        window.PSDBandPower(r.bands[0], r.bands[1], r.bands[2], r.bands[3], r.bands[4], r.bands[5], r.bands[6],
                            r.bands[7], 50, 0);
    }
    int k = 0;
    for (auto _ : state) {
        const Round &r = rounds[k++ % 2];
        window.PSDFinished(r.psd, 0.25, 0);
        window.PSDBandPower(r.bands[0], r.bands[1], r.bands[2], r.bands[3], r.bands[4], r.bands[5], r.bands[6],
                            r.bands[7], 50, 0);
        QApplication::processEvents();
    }
    state.counters["rounds/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Features page current, window hidden: no scalp update, no painting.
void BM_AnalysisRoundHidden(benchmark::State &state)
{
    auto window = makeWindow(2);
    window->hide();
    runRounds(state, *window);
}

// Scalp-map page current with the head model loaded, window hidden: the scalp
// update runs (32 channels recolour on every fifth round), nothing paints.
void BM_AnalysisRoundHiddenWithScalp(benchmark::State &state)
{
    auto window = makeWindow(3);
    window->hide();
    GUITestProbe probe(*window);
    if (!probe.model()) {
        state.SkipWithError("no head model (needs xcb)");
        return;
    }
    runRounds(state, *window);
}

// The features page shown: the bar and history plots paint in every round.
void BM_AnalysisRoundPaintedFeatures(benchmark::State &state)
{
    auto window = makeWindow(2);
    window->show();
    QApplication::processEvents();
    runRounds(state, *window);
}

// The spectrogram page shown: the spectrum raster paints in every round.
void BM_AnalysisRoundPaintedSpectrogram(benchmark::State &state)
{
    auto window = makeWindow(1);
    window->show();
    QApplication::processEvents();
    runRounds(state, *window);
}

// One recolouring of the scalp for 32 channels, as every fifth round does it.
void BM_ScalpRecolour32(benchmark::State &state)
{
    auto window = makeWindow(3);
    window->hide();
    GUITestProbe probe(*window);
    Model *model = probe.model();
    if (!model) {
        state.SkipWithError("no head model (needs xcb)");
        return;
    }
    model->minMagnitude = 0.0f;
    model->maxMagnitude = 10.0f;
    QVector<double> values(32);
    for (int c = 0; c < 32; ++c)
        values[c] = 0.3 * c;
    for (auto _ : state)
        model->setScalpMapColors(values);
}

BENCHMARK(BM_AnalysisRoundHidden)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysisRoundHiddenWithScalp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysisRoundPaintedFeatures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysisRoundPaintedSpectrogram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScalpRecolour32)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

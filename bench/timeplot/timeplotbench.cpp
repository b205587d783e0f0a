// The time plot at real time: 60 s of a generated 32-channel, 500 samples/s recording
// handed to the window in 95-ms blocks (as the reader's loop sends them, each followed
// by its position), with a 5-s window and about 20 markers in view, offscreen. Run once with the window hidden (the
// window's own work: hand-over, buffers, curve updates, marker labels; replots paint
// nothing) and once shown (the same plus Qwt's painting). The share of one core is
// the time per run divided by the 60 s the data stands for.
#include "gui.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>

#include <cmath>

namespace
{
QVector<QVector<ChannelData>> makeBlocks(int channels, int seconds)
{
    QVector<QVector<ChannelData>> blocks;
    const int total = seconds * 500;
    int k = 0;
    int tick = 0;
    while (k < total) {
        ++tick;
        const int end = qMin(total, int(std::lround(tick * 0.095 * 500)));
        QVector<ChannelData> block;
        for (; k < end; ++k) {
            ChannelData d;
            d.mask = 0xFFFFFFFFu;
            for (int c = 0; c < channels; ++c)
                d.data[c] = qint32(20000 * std::sin(2 * M_PI * (8 + c * 0.5) * k / 500.0) + 3000 * std::sin(k * 0.37 + c));
            d.timeStamp = 1700000000000LL + 2LL * k;
            block.append(d);
        }
        blocks.append(block);
    }
    return blocks;
}

void runFeed(benchmark::State &state, bool painted)
{
    int argc = 1;
    static char name[] = "bench_timeplot";
    static char *argv[] = {name, nullptr};
    static QApplication *app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    Q_UNUSED(app);
    const int seconds = 60;
    const QVector<QVector<ChannelData>> blocks = makeBlocks(32, seconds);

    GUI window(nullptr, false);
    window.onNewDeviceConnected(0, 32);
    window.onNewFileOpen(32, seconds * 500, false, false, 500);
    window.updateEEGTimeScale(5);
    window.findChild<QSlider *>(QStringLiteral("sliderFile"))->setValue(seconds);
    window.on_btnStart_clicked(); // the playing replot interval (five times as often as stopped)
    if (!painted)
        window.hide();
    QApplication::processEvents();

    for (auto _ : state) {
        // As the reader plays: a marker every 0.24 s (about 20 in the shown window) met
        // just before the block that holds it, and the position reported after each
        // block; the window's end follows the samples drawn.
        int read = 0;
        int marker = 0;
        for (const QVector<ChannelData> &block : blocks) {
            read += block.size();
            for (; 0.1 + 0.24 * marker < read / 500.0; ++marker)
                window.onNewMarker(1 + marker % 9, 0.1 + 0.24 * marker);
            window.onMultipleNewData(block, block.size());
            window.latestSampleRead(read);
            // The event loop runs between two blocks of the reader, so queued repaints
            // happen at most once per block, as in the program.
            QApplication::processEvents();
        }
        window.onWindowReadStarted(0);
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(seconds * 500) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["core share at real time (%)"] =
        benchmark::Counter(seconds / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void BM_TimePlotOwnWork(benchmark::State &state)
{
    runFeed(state, false);
}

void BM_TimePlotWithPainting(benchmark::State &state)
{
    runFeed(state, true);
}
} // namespace

BENCHMARK(BM_TimePlotOwnWork)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TimePlotWithPainting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();

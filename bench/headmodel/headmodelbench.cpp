// Scalp-map costs on the generated head: colouring with 32 electrodes, the
// 32-label selection, and one frame of the scene under the GL driver at hand.
// Run with an X display (xvfb-run) and QT_QPA_PLATFORM=xcb for the frame.

#include "model.h"
#include "openglscene.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<Model> selectedModel(int labels)
{
    auto model = std::make_unique<Model>();
    model->openScalpObjBinary(QString::fromLatin1(HeadModelFiles::scalpGeometry()));
    model->loadDistancesFileBinary(QString::fromLatin1(HeadModelFiles::electrodeDistances()));
    model->electrodesToRender = model->m_electrodeNames.mid(0, labels);
    model->setSelectedElectrodes();
    model->minMagnitude = 0.0f;
    model->maxMagnitude = 2.0f;
    return model;
}

void BM_SetScalpMapColors32(benchmark::State &state)
{
    auto model = selectedModel(32);
    QVector<double> values(32);
    int round = 0;
    for (auto _ : state) {
        for (int j = 0; j < 32; ++j)
            values[j] = 0.05 * ((j + round) % 40);
        ++round;
        model->setScalpMapColors(values);
        benchmark::DoNotOptimize(model->m_colors.constData());
    }
    state.counters["vertices/s"] =
        benchmark::Counter(double(model->m_points.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetScalpMapColors32)->Unit(benchmark::kMillisecond);

void BM_SetSelectedElectrodes32(benchmark::State &state)
{
    auto model = selectedModel(32);
    for (auto _ : state) {
        model->setSelectedElectrodes();
        benchmark::DoNotOptimize(model->m_electrodeWeights[0].constData());
    }
}
BENCHMARK(BM_SetSelectedElectrodes32)->Unit(benchmark::kMillisecond);

void BM_SceneFrame(benchmark::State &state)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        state.SkipWithError("no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        return;
    }
    const QSize size(656, 480);
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(4);
    QOpenGLFramebufferObject fbo(size, format);
    fbo.bind();
    OpenGLScene scene;
    scene.loadScalpModel(QString::fromLatin1(HeadModelFiles::scalpGeometry()));
    Model &m = *scene.m_model;
    m.loadDistancesFileBinary(QString::fromLatin1(HeadModelFiles::electrodeDistances()));
    m.electrodesToRender = m.m_electrodeNames.mid(0, 32);
    m.setSelectedElectrodes();
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    for (auto _ : state) {
        QOpenGLPaintDevice device(size);
        QPainter painter(&device);
        scene.render(&painter, rect, rect);
        painter.end();
        glFinish();
    }
    state.SetLabel(reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// Head-model costs on the generated data: scalp colouring with 32 electrodes,
// the 32-label selection, one frame of the scene under the GL driver at hand,
// the superposition and the influence map of an 8-electrode montage on the
// brain, and loading the brain with its atlas and hemisphere lists.
// Run with an X display (xvfb-run) and QT_QPA_PLATFORM=xcb for the frame.

#include "headmodelmath.h"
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
#include <cmath>
#include <memory>

namespace {

// Loads the scalp geometry and the electrode distances. It then renders the first `labels` names
// in m_electrodeNames order (fewer if the list is shorter), applies that selection, and fixes the
// magnitude range at 0 to 2.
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
        // Values run from 0 to 1.95, inside the model's 0 to 2 range, and shift every round so
        // each call colours new data. For example, round 10 and j = 31 give (41 % 40) × 0.05 =
        // 0.05.
        for (int j = 0; j < 32; ++j)
            values[j] = 0.05 * ((j + round) % 40);
        ++round;
        model->setScalpMapColors(values);
        benchmark::DoNotOptimize(model->m_colors.constData());
    }
    // Counts every scalp vertex as recoloured once per call.
    state.counters["vertices/s"] =
        benchmark::Counter(double(model->m_points.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetScalpMapColors32)->Unit(benchmark::kMillisecond);

// Repeats the selection on a model that is already selected, so only setSelectedElectrodes is
// timed.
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
    // Without a current context, neither the framebuffer nor the scene can be created.
    if (!context.create() || !context.makeCurrent(&surface)) {
        state.SkipWithError("no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        return;
    }
    const QSize size(656, 480);
    QOpenGLFramebufferObjectFormat format;
    // A 4-sample multisampled target with depth and stencil. It is bound before rendering, so the
    // scene draws into it rather than into a window.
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
        // A fresh paint device and painter are made each frame. painter.end() then glFinish makes
        // the timing include the GPU finishing its work, not just the command submission.
        QOpenGLPaintDevice device(size);
        QPainter painter(&device);
        scene.render(&painter, rect, rect);
        painter.end();
        glFinish();
    }
    // Labels the result with the GL renderer string, so figures from different drivers can be told
    // apart.
    state.SetLabel(reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond);

// A brain model with analytic fields of eight electrodes (1 mA between CZ and
// each electrode in an infinite homogeneous conductor).
std::unique_ptr<Model> brainWithFields()
{
    auto model = std::make_unique<Model>(QString::fromLatin1(HeadModelFiles::brainGeometry()), false);
    // Each of the five per-electrode arrays is resized to one value per vertex before it is
    // filled.
    const int n = model->m_points.size();
    const QVector3D cz = HeadModelMath::mapToScene(model->electrodePositions[19], model->boxMin, model->boxMax);
    const char *names[8] = {"FP1", "FP2", "C3", "C4", "T7", "T8", "O1", "O2"};
    for (const char *name : names) {
        const int k = model->m_electrodeNames.indexOf(QString::fromLatin1(name));
        const QVector3D e = HeadModelMath::mapToScene(model->electrodePositions[k], model->boxMin, model->boxMax);
        for (auto *a : {&model->m_valuePotential[k], &model->m_valuetx[k], &model->m_valuety[k],
                        &model->m_valuetz[k], &model->m_valuenJ[k]})
            a->resize(n);
        for (int v = 0; v < n; ++v) {
            const QVector3D r = model->m_points[v];
            const QVector3D a = r - cz, b = r - e;
            // The potential is 1/|r−cz| − 1/|r−e|. The vector field is the difference of a/|a|³
            // and b/|b|³, and its normal component is the dot product with the vertex normal.
            model->m_valuePotential[k][v] = 1.0f / a.length() - 1.0f / b.length();
            const QVector3D f = a / std::pow(a.length(), 3.0f) - b / std::pow(b.length(), 3.0f);
            model->m_valuetx[k][v] = f.x();
            model->m_valuety[k][v] = f.y();
            model->m_valuetz[k][v] = f.z();
            model->m_valuenJ[k][v] = QVector3D::dotProduct(f, model->m_normals[v]);
        }
        model->electrodeNamesForCombination.append(QString::fromLatin1(name));
        model->electrodeIndicesForCombination.append(k);
    }
    // Each combination array has one entry per montage electrode, in the order of `names`: FP1,
    // FP2, C3, C4, T7, T8, O1, O2. Thus FP1 and FP2 carry the currents, C3 and C4 run at 10 with
    // phases 0 and 180, T7 and T8 at half amplitude with phases 90 and 270, and O1 carries the
    // noise.
    model->electrodeTypesForCombination = {0, 0, 0, 0, 0, 0, 0, 3};
    model->combinationCurrents = {0.5f, 0.25f, 0, 0, 0, 0, 0, 0};
    model->combinationAmplitudes = {0, 0, 1, 1, 0.5f, 0.5f, 0, 0};
    model->combinationFrequencies = {0, 0, 10, 10, 10, 10, 0, 0};
    model->combinationPhases = {0, 0, 0, 180, 90, 270, 0, 0};
    model->combinationNoiseAmplitudes = {0, 0, 0, 0, 0, 0, 0.1f, 0};
    return model;
}

void BM_Superposition8(benchmark::State &state)
{
    auto model = brainWithFields();
    model->m_magnitude = 1;
    float t = 0.0f;
    for (auto _ : state) {
        // The time advances by 0.005 each iteration, so every superposition is evaluated at a new
        // instant.
        model->tACSSimulationTime = t;
        t += 0.005f;
        model->calculateCombination();
        benchmark::DoNotOptimize(model->m_colors.constData());
    }
    state.counters["superpositions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Superposition8)->Unit(benchmark::kMillisecond);

void BM_InfluenceMap8(benchmark::State &state)
{
    auto model = brainWithFields();
    for (auto _ : state) {
        // Computing the map and colouring the selection are timed together, once per iteration.
        model->calculateNormalInfluenceMap();
        model->setSelectedIndicesColorsInfluenceMap();
        benchmark::DoNotOptimize(model->influenceNormal.constData());
    }
}
BENCHMARK(BM_InfluenceMap8)->Unit(benchmark::kMillisecond);

void BM_LoadBrainAtlasAndLists(benchmark::State &state)
{
    // A fresh model is built in every iteration. The timing therefore covers the geometry, the
    // atlas and the index lists together.
    for (auto _ : state) {
        Model model(QString::fromLatin1(HeadModelFiles::brainGeometry()), false);
        model.openTMAPFile(QString::fromLatin1(HeadModelFiles::brainAtlas()));
        model.openIndicesListComp();
        benchmark::DoNotOptimize(model.m_points.constData());
    }
}
BENCHMARK(BM_LoadBrainAtlasAndLists)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A QApplication is created, not a QCoreApplication, because the frame benchmark needs the GUI
    // platform for its offscreen surface and GL context.
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#pragma once
// Pictures of a stimulation montage from the six directions of the stimulation report,
// taken from the head model's 3D scene: the scene turned with setRotation(..., true) and
// grabbed with its capture helper. The montage's field is superposed on the generated
// brain from the field files the build generates for these tests (REPORTS_FIELDS_DIR);
// without them the montage colours the scalp instead (anode hot, return cold).

#include "headmodelresources.h"
#include "model.h"
#include "openglscene.h"
#include "protocoltemplate.h"
#include "recording/channellayoutstore.h"
#include "stimsessionreport.h"
#include "testutil.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QFile>
#include <QPixmap>
#include <QResource>
#include <QTest>

namespace fieldviews {

// Scene rotation (degrees about x, y, z) of each report view, indexed by StimView.
struct Rotation
{
    float x, y, z;
};
inline Rotation rotationOf(int view)
{
    static const Rotation table[] = {
        // x tilts about the screen's horizontal, y turns the head about its own
        // vertical axis (the scene's order of rotations).
        {0, 0, 0},     // Top: the scene's rest view looks down on the head
        {180, 0, 0},   // Bottom
        {-90, 180, 0}, // Front: the face towards the viewer
        {-90, 0, 0},   // Back
        {-90, 90, 0},  // Left
        {-90, -90, 0}, // Right
    };
    return table[qBound(0, view, 5)];
}

inline bool glAvailable()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Registers the generated field files once; false when the build made none.
inline bool registerFieldFiles()
{
#ifdef REPORTS_FIELDS_DIR
    static const bool registered = QResource::registerResource(QStringLiteral(REPORTS_FIELDS_DIR "/fields.rcc"));
    return registered;
#else
    return false;
#endif
}

class Capture
{
public:
    bool onBrain = false;

    bool open(const ProtocolTemplate &montage)
    {
        if (!glAvailable() || !HeadModelResources::ensureRegistered())
            return false;
        view.setViewport(new QOpenGLWidget());
        view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        view.setScene(&scene);
        view.resize(640, 480);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view, testutil::WorkTimeoutMs))
            return false;
        if (registerFieldFiles() && QFile::exists(QString::fromLatin1(HeadModelFiles::brainGeometry())))
            return openBrain(montage);
        scene.loadScalpModel(QString::fromLatin1(HeadModelFiles::scalpGeometry()));
        if (!scene.m_model || !scene.m_model->loadDistancesFileBinary(QString::fromLatin1(HeadModelFiles::electrodeDistances())))
            return false;
        Model &m = *scene.m_model;
        // The montage's electrodes with their share of the current: anode +, return -.
        QVector<QString> labels;
        QVector<double> values;
        for (int i = 0; i < ProtocolSessionConfiguration::electrodeCount; ++i) {
            const ProtocolElectrode &e = montage.electrodes[i];
            labels << e.position.toUpper();
            double v = 0.0;
            if (e.electrodeTypeBasic == ProtocolElectrode::BasicAnodal || e.electrodeTypeAdv == ProtocolElectrode::AdvancedStimulation)
                v = 1.0;
            else if (e.electrodeTypeBasic == ProtocolElectrode::BasicCathodal
                     || e.electrodeTypeBasic == ProtocolElectrode::BasicReturn
                     || e.electrodeTypeAdv == ProtocolElectrode::AdvancedReturn)
                v = -1.0;
            values << v;
        }
        m.electrodesToRender = labels;
        m.setSelectedElectrodes();
        m.minMagnitude = -1.0f;
        m.maxMagnitude = 1.0f;
        m.setScalpMapColors(values);
        return true;
    }

    // The montage's stimulating and return electrodes, with the anode's current in mA,
    // superposed on the grey-matter surface and coloured by field magnitude.
    bool openBrain(const ProtocolTemplate &montage)
    {
        scene.loadModel(QString::fromLatin1(HeadModelFiles::brainGeometry()));
        if (!scene.m_model || scene.m_model->m_points.size() != Model::kBrainVertexCount)
            return false;
        Model &m = *scene.m_model;
        scene.setDomain(18, false);
        QVector<QString> names;
        QVector<int> types;
        QVector<float> currents;
        for (int i = 0; i < ProtocolSessionConfiguration::electrodeCount; ++i) {
            const ProtocolElectrode &e = montage.electrodes[i];
            const bool basic = montage.protocolType == ProtocolSessionConfiguration::Basic;
            const bool stimulating = basic ? (e.electrodeTypeBasic == ProtocolElectrode::BasicAnodal
                                              || e.electrodeTypeBasic == ProtocolElectrode::BasicCathodal)
                                           : e.electrodeTypeAdv == ProtocolElectrode::AdvancedStimulation;
            const bool returning = basic ? e.electrodeTypeBasic == ProtocolElectrode::BasicReturn
                                         : e.electrodeTypeAdv == ProtocolElectrode::AdvancedReturn;
            if (!stimulating && !returning)
                continue;
            names << e.position.toUpper();
            types << (returning ? 3 : 0);
            const float sign = e.electrodeTypeBasic == ProtocolElectrode::BasicCathodal ? -1.0f : 1.0f;
            currents << (returning ? 0.0f : sign * float(basic ? e.ampValue : e.Atdcs) / 1000.0f);
        }
        m.electrodeNamesForCombination = names;
        m.electrodeIndicesForCombination = QVector<int>(names.size(), -1);
        m.electrodeTypesForCombination = types;
        m.combinationCurrents = currents;
        m.combinationAmplitudes = QVector<float>(names.size(), 0.0f);
        m.combinationFrequencies = QVector<float>(names.size(), 0.0f);
        m.combinationPhases = QVector<float>(names.size(), 0.0f);
        m.combinationNoiseAmplitudes = QVector<float>(names.size(), 0.0f);
        m.tACSSimulationTime = 0.0f;
        m.m_magnitude = 1;
        m.calculateCombination();
        scene.setDomain(18, false);
        m.setCombinationElectrodes();
        onBrain = !m.combinedMagnitude.isEmpty();
        return onBrain;
    }

    QPixmap capture(int stimView)
    {
        const Rotation r = rotationOf(stimView);
        scene.resetView();
        scene.setRotation(r.x, r.y, r.z, true);
        return QPixmap::fromImage(scene.captureSnapshot(&view));
    }

    OpenGLScene scene;
    QGraphicsView view;
};

} // namespace fieldviews

#pragma once
// Pictures of a stimulation montage from the six directions of the stimulation report,
// taken from the head model's 3D scene: the scene turned with setRotation(..., true) and
// grabbed with its capture helper. Until the brain model with its field files is part of
// the head model, the montage colours the scalp (anode hot, return cold), so the
// pictures show field colours on the head.

#include "headmodelresources.h"
#include "model.h"
#include "openglscene.h"
#include "protocoltemplate.h"
#include "recording/channellayoutstore.h"
#include "stimsessionreport.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPixmap>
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

class Capture
{
public:
    bool open(const ProtocolTemplate &montage)
    {
        if (!glAvailable() || !HeadModelResources::ensureRegistered())
            return false;
        view.setViewport(new QOpenGLWidget());
        view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        view.setScene(&scene);
        view.resize(640, 480);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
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

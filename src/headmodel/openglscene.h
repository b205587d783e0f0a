#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QVector3D>
#include <functional>

class Model;
class QGraphicsView;
class QPainter;
class QWidget;

// The graphics scene behind the 3D head view. It draws the head model with
// fixed-function OpenGL in its background, re-updates itself 33 ms after
// every frame, turns drags into rotation and spin and the wheel into zoom,
// and offers a snapshot handshake: after m_snapshotPending is set, the next
// frame is drawn on white and drawFinished() follows it.
class OpenGLScene : public QGraphicsScene
{
    Q_OBJECT

public:
    OpenGLScene();
    ~OpenGLScene() override;

    // Snapshot capture: renders this scene as a snapshot frame (white
    // background) into a frame-buffer object in the OpenGL context of the
    // view's viewport (QOpenGLWidget or QGLWidget) and returns the picture at
    // the viewport's size. `viewOrViewport` is the QGraphicsView showing the
    // scene or its viewport widget. A null image when there is no OpenGL
    // viewport or no model. It neither touches m_snapshotPending nor emits
    // drawFinished().
    QImage captureSnapshot(QWidget *viewOrViewport);

    // Draws one frame of the model (white when `snapshotBackground`) into
    // the current OpenGL context, whose viewport the caller has set. No
    // handshake, no re-update; the model's time step is not advanced.
    void renderFrame(bool snapshotBackground);

    float halfWidth() const { return m_halfWidth; }
    float halfHeight() const { return m_halfHeight; }
    QVector3D rotation() const { return m_rotation; }
    QVector3D spin() const { return m_spin; }
    bool isModelReady() const { return m_modelReady; }
    bool isWireframe() const { return m_wireframe; }
    QColor backgroundColor() const { return m_background; }
    // Whether a re-update is pending (one at most).
    bool hasPendingUpdate() const { return m_updateTimer.isActive(); }
    // Replaces the frame clock (milliseconds since an arbitrary start).
    void setClock(std::function<qint64()> clock);

    Model *m_model = nullptr;
    bool m_snapshotPending = false;

signals:
    void updateColorBar();
    void drawFinished();
    void onModelLoaded();

public slots:
    void enableWireframe(bool enabled);
    void loadModel(QString filePath, int domain = 0, bool isBinaryComp = false, bool isClassic = false);
    void loadScalpModel(QString filePath);
    void setDomain(int domain, bool influence);
    void setMagnitude(int m);
    void setMagnitudeInfluenceMap(int m);
    void updateFPS();
    void setRotation(float x, float y, float z, bool forceWarningToGUI = false);
    void resetView();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private slots:
    void emitDrawFinished();

private:
    void replaceModel(Model *model);
    qint64 elapsed() const;
    void drawModel(bool snapshotBackground, bool advanceTime);

    QColor m_background{78, 80, 88, 255};
    float m_halfWidth = 0.87846f;
    float m_halfHeight = 0.65219f;
    bool m_modelReady = false;
    bool m_clampTilt = false;
    bool m_wireframe = false;
    QColor m_drawColor{153, 255, 0, 255};
    QElapsedTimer m_clock;
    std::function<qint64()> m_clockOverride;
    qint64 m_lastFrameTime = 0;
    qint64 m_pressTime = 0;
    int m_frameCount = 0;
    QVector3D m_rotation{-100.0f, 0.0f, 0.0f};
    QVector3D m_spin{0.0f, 10.0f, 0.0f};
    QVector3D m_dragAngles{0.0f, 0.0f, 0.0f};
    QTimer m_updateTimer;
    int m_pendingDrawFinished = 0;
};

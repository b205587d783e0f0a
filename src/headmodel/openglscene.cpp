/*
 * Shows a Model in a QGraphicsScene, painting it with fixed-function OpenGL underneath any scene
 * items from drawBackground. The scene owns the model and deletes it on replacement and
 * destruction. Mouse drags rotate the model, and releasing it turns the drag into a spin per
 * second that later frames integrate. The wheel zooms by scaling the orthographic half-extents. A
 * single-shot timer re-arms after every painted frame, so the scene repaints about every 33 ms.
 * setRotation can mark the next frame as a snapshot frame, which announces drawFinished through a
 * queued call; captureSnapshot renders the same view offscreen into a frame buffer object.
 */
#include "openglscene.h"

#include "model.h"

#include <QDebug>
#include <QGLWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace {
// Both half-extents are always scaled by one factor and clamped in pairs, so their ratio stays the
// same across zooms.
constexpr float kDefaultHalfWidth = 0.87846f;
constexpr float kDefaultHalfHeight = 0.65219f;
constexpr float kMinHalfWidth = 0.0553776f;
constexpr float kMinHalfHeight = 0.0411137f;
constexpr float kMaxHalfWidth = 2.75698f;
constexpr float kMaxHalfHeight = 2.04685f;
// 33 ms between repaints gives about 30 frames per second.
constexpr int kFrameIntervalMs = 33;
} // namespace

OpenGLScene::OpenGLScene()
    : QGraphicsScene(nullptr)
{
    // This clock supplies elapsed() unless setClock installs another source.
    m_clock.start();
    // One pending re-update at most: every frame (nested ones included)
    // re-arms the same single-shot timer instead of starting its own.
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(kFrameIntervalMs);
    connect(&m_updateTimer, &QTimer::timeout, this, [this]() { update(); });
}

OpenGLScene::~OpenGLScene()
{
    qDebug() << "~OpenGLScene";
    delete m_model;
    m_model = nullptr;
}

// m_lastFrameTime is resynchronised to the new clock, so the next animated frame does not
// integrate the spin across the jump between the two time sources.
void OpenGLScene::setClock(std::function<qint64()> clock)
{
    m_clockOverride = std::move(clock);
    m_lastFrameTime = elapsed();
}

qint64 OpenGLScene::elapsed() const
{
    return m_clockOverride ? m_clockOverride() : m_clock.elapsed();
}

void OpenGLScene::enableWireframe(bool enabled)
{
    m_wireframe = enabled;
}

// Replaces the brain model and emits onModelLoaded before the atlas and index list are opened, so
// receivers see the model before those are loaded. An atlas that fails to open is only logged.
void OpenGLScene::loadModel(QString filePath, int domain, bool isBinaryComp, bool isClassic)
{
    Q_UNUSED(domain);
    qDebug() << "OpenGLScene::loadModel" << filePath;
    if (filePath.isEmpty()) {
        qDebug() << "File not found";
        return;
    }
    delete m_model;
    m_model = nullptr;
    m_model = new Model(filePath, isBinaryComp);
    m_model->m_isClassic = isClassic;
    m_modelReady = true;
    emit onModelLoaded();
    const QString atlas = QString::fromLatin1(HeadModelFiles::brainAtlas());
    qDebug() << "Opening TMAP" << atlas;
    if (!m_model->openTMAPFile(atlas))
        qDebug().noquote() << "\tERROR opening TMAP file";
    m_model->openIndicesListComp();
}

void OpenGLScene::loadScalpModel(QString filePath)
{
    qDebug() << "OpenGLScene::loadScalpModel" << filePath;
    if (filePath.isEmpty())
        return;
    delete m_model;
    m_model = nullptr;
    m_model = new Model();
    m_model->openScalpObjBinary(filePath);
    m_modelReady = true;
    // Scalp views limit the tilt to ±86° in drawModel; loadModel does not clear this.
    m_clampTilt = true;
}

void OpenGLScene::setDomain(int domain, bool influence)
{
    qDebug() << "setDomain" << domain;
    if (!m_model) {
        qWarning() << "OpenGLScene::setDomain: no model is loaded";
        return;
    }
    // Changing the domain reselects the vertex subset and recolours it, either from the influence
    // map or from the field, as the caller says.
    m_model->m_domain = float(domain);
    m_model->setSelectedIndices();
    if (influence)
        m_model->setSelectedIndicesColorsInfluenceMap();
    else
        m_model->setSelectedIndicesColors();
}

void OpenGLScene::setMagnitude(int m)
{
    qDebug() << "setMagnitude" << m;
    if (!m_model) {
        qWarning() << "OpenGLScene::setMagnitude: no model is loaded";
        return;
    }
    m_model->m_magnitude = m;
    m_model->setSelectedIndicesColors();
}

void OpenGLScene::setMagnitudeInfluenceMap(int m)
{
    qDebug() << "setMagnitudeInfluenceMap" << m;
    if (!m_model) {
        qWarning() << "OpenGLScene::setMagnitudeInfluenceMap: no model is loaded";
        return;
    }
    m_model->m_influenceMapMagnitude = m;
    m_model->setSelectedIndicesColorsInfluenceMap();
}

void OpenGLScene::updateFPS()
{
    m_frameCount = 0;
}

void OpenGLScene::setRotation(float x, float y, float z, bool forceWarningToGUI)
{
    m_rotation = QVector3D(x, y, z);
    // A true flag makes the next drawBackground a snapshot frame that ends in drawFinished; any
    // spin stops.
    m_snapshotPending = forceWarningToGUI;
    qDebug() << "m_rotation" << x << y << z;
    m_spin = QVector3D(0.0f, 0.0f, 0.0f);
}

void OpenGLScene::resetView()
{
    m_halfWidth = kDefaultHalfWidth;
    m_halfHeight = kDefaultHalfHeight;
}

// Takes ownership of model; the ready flag is left as it is.
void OpenGLScene::replaceModel(Model *model)
{
    delete m_model;
    m_model = model;
}

void OpenGLScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Scene items get the event first; the scene only reacts when none accepted it.
    QGraphicsScene::mousePressEvent(event);
    if (event->isAccepted())
        return;
    // Starts a new drag: the accumulated angles and the spin are cleared.
    m_pressTime = elapsed();
    m_dragAngles = QVector3D(0.0f, 0.0f, 0.0f);
    m_spin = QVector3D(0.0f, 0.0f, 0.0f);
    event->accept();
}

void OpenGLScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseMoveEvent(event);
    if (event->isAccepted())
        return;
    if (event->buttons() & Qt::LeftButton) {
        const QPointF d = event->scenePos() - event->lastScenePos();
        const float dx = float(d.x());
        const float dy = float(d.y());
        // Each scene pixel turns 0.1°: vertical motion changes the X angle and horizontal motion
        // the Y angle.
        m_rotation.setX(m_rotation.x() + 0.1f * dy);
        m_rotation.setY(m_rotation.y() + 0.1f * dx);
        m_dragAngles.setX(m_dragAngles.x() + 0.1f * dy);
        m_dragAngles.setY(m_dragAngles.y() + 0.1f * dx);
        event->accept();
    }
}

void OpenGLScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->isAccepted())
        return;
    qint64 t = elapsed() - m_pressTime;
    if (t <= 0)
        t = 1;
    // The spin is the drag's angle per second: 30° over 500 ms gives 60°/s. A zero duration is
    // taken as 1 ms.
    m_spin = m_dragAngles * (1000.0f / float(t));
    event->accept();
}

void OpenGLScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    QGraphicsScene::wheelEvent(event);
    if (event->isAccepted())
        return;
    // One wheel notch is 120 units, and partial notches truncate to no zoom. Rolling forward
    // (positive delta) gives k = −1 and a factor of 1/1.1, which shrinks the view and so zooms in.
    const int k = -(event->delta() / 120);
    const float factor = float(std::pow(1.1, k));
    m_halfWidth *= factor;
    m_halfHeight *= factor;
    // Reaching a bound snaps both extents to that bound's pair.
    if (m_halfWidth < kMinHalfWidth) {
        m_halfWidth = kMinHalfWidth;
        m_halfHeight = kMinHalfHeight;
    } else if (m_halfWidth > kMaxHalfWidth) {
        m_halfWidth = kMaxHalfWidth;
        m_halfHeight = kMaxHalfHeight;
    }
    qDebug() << m_halfWidth << m_halfHeight;
    event->accept();
}

// Draws one frame into the current GL context. A snapshot frame clears to white, and only ordinary
// frames set the model's label flag. Projection and modelview are pushed and popped so the
// surrounding QPainter state is restored.
void OpenGLScene::drawModel(bool snapshotBackground, bool advanceTime)
{
    if (snapshotBackground) {
        glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    } else {
        glClearColor(float(m_background.redF()), float(m_background.greenF()), float(m_background.blueF()), 0.0f);
        if (m_modelReady && m_model)
            m_model->m_drawLabels = true;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!m_modelReady || !m_model)
        return;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-m_halfWidth, m_halfWidth, -m_halfHeight, m_halfHeight, -1.0, 1.5);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // A w of 0 makes the light directional, shining along +z.
    const GLfloat lightPosition[4] = {0.0f, 0.0f, 1000.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glColor4f(float(m_drawColor.redF()), float(m_drawColor.greenF()), float(m_drawColor.blueF()), 1.0f);

    // Only frames painted by drawBackground advance time; renderFrame and captureSnapshot redraw
    // the same pose.
    if (advanceTime) {
        const qint64 now = elapsed();
        const float dt = float(now - m_lastFrameTime) / 1000.0f;
        m_lastFrameTime = now;
        m_rotation += dt * m_spin;
        if (m_clampTilt)
            m_rotation.setX(qBound(-86.0f, m_rotation.x(), 86.0f));
    }

    // The Z component of m_rotation turns about the Y axis and the Y component about the Z axis.
    glRotatef(m_rotation.x(), 1.0f, 0.0f, 0.0f);
    glRotatef(m_rotation.z(), 0.0f, 1.0f, 0.0f);
    glRotatef(m_rotation.y(), 0.0f, 0.0f, 1.0f);

    glEnable(GL_MULTISAMPLE);
    m_model->draw(m_wireframe, false);
    glDisable(GL_MULTISAMPLE);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void OpenGLScene::renderFrame(bool snapshotBackground)
{
    drawModel(snapshotBackground, false);
}

void OpenGLScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    Q_UNUSED(rect);
    // A snapshot frame goes on even without an OpenGL paint engine, so its handshake still
    // completes.
    const bool snapshot = m_snapshotPending;
    QPaintEngine *engine = painter ? painter->paintEngine() : nullptr;
    const bool glEngine =
        engine && (engine->type() == QPaintEngine::OpenGL || engine->type() == QPaintEngine::OpenGL2);
    if (!snapshot && !glEngine) {
        qWarning() << "OpenGLScene: drawBackground needs a QGLWidget to be set as viewport on the graphics view";
        return;
    }
    if (!painter)
        return;

    painter->beginNativePainting();
    // A snapshot frame through a painter that does not paint with OpenGL
    // has no GL target to draw into: it only completes the handshake.
    if (glEngine && QOpenGLContext::currentContext())
        drawModel(snapshot, true);
    painter->endNativePainting();

    if (snapshot) {
        m_snapshotPending = false;
        qDebug() << "emit drawFinished";
        // Announced right after the frame rather than from inside it, so the
        // receiver may capture and render again without re-entering a frame
        // whose painter is still active.
        ++m_pendingDrawFinished;
        QMetaObject::invokeMethod(this, "emitDrawFinished", Qt::QueuedConnection);
    }

    // Re-arming after every frame keeps the scene repainting continuously.
    if (!m_updateTimer.isActive())
        m_updateTimer.start();
}

void OpenGLScene::emitDrawFinished()
{
    if (m_pendingDrawFinished <= 0)
        return;
    // Each snapshot frame adds one pending count, and each queued call emits drawFinished once for
    // it.
    --m_pendingDrawFinished;
    emit drawFinished();
}

// Renders the current view into an offscreen multisampled buffer sized in device pixels, at least
// 1×1, without advancing the animation. It accepts a QGraphicsView or its viewport, and returns a
// null image when there is no model or usable GL context. Either viewport kind needs its context
// made current before drawing.
QImage OpenGLScene::captureSnapshot(QWidget *viewOrViewport)
{
    if (!viewOrViewport || !m_model || !m_modelReady)
        return QImage();
    QWidget *viewport = viewOrViewport;
    if (auto *view = qobject_cast<QGraphicsView *>(viewOrViewport))
        viewport = view->viewport();
    if (!viewport)
        return QImage();

    if (auto *openGLWidget = qobject_cast<QOpenGLWidget *>(viewport)) {
        if (!openGLWidget->context())
            return QImage();
        openGLWidget->makeCurrent();
    } else if (auto *legacyWidget = qobject_cast<QGLWidget *>(viewport)) {
        if (!legacyWidget->isValid())
            return QImage();
        legacyWidget->makeCurrent();
    } else {
        return QImage();
    }
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return QImage();

    const qreal ratio = viewport->devicePixelRatioF();
    const QSize size = (QSizeF(viewport->size()) * ratio).toSize().expandedTo(QSize(1, 1));

    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    if (QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())
        format.setSamples(4);
    QImage image;
    {
        // The frame buffer object lives only in this block, so it is released and destroyed before
        // the widget's context is made current again.
        QOpenGLFramebufferObject fbo(size, format);
        if (!fbo.isValid() || !fbo.bind())
            return QImage();
        glViewport(0, 0, size.width(), size.height());
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        drawModel(true, false);
        // The picture is opaque: the cleared background's alpha is 0.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glFinish();
        fbo.release();
        image = fbo.toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Leave the viewport's own frame buffer bound, as its painting expects.
    if (auto *openGLWidget = qobject_cast<QOpenGLWidget *>(viewport))
        openGLWidget->makeCurrent();
    image.setDevicePixelRatio(ratio);
    return image;
}

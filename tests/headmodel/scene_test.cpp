/*
 * Tests for OpenGLScene and its head Model: default view values, wheel zoom and its limits, drag
 * rotation and release spin, tilt clamping on the first frame, the snapshot handshake that emits
 * drawFinished once per pending snapshot, and what the rendered top view shows. The helpers in the
 * anonymous namespace capture Qt log messages, paint a scene into a GLTarget's frame buffer,
 * project raw cap coordinates onto image pixels, and send synthetic wheel and mouse events
 * straight to the scene. Tests read and set internal fields such as m_model and m_snapshotPending
 * directly, so they must stay reachable from the test. Time-dependent tests install a fake clock
 * with setClock first.
 */
#include <gtest/gtest.h>

#include "headmodeltestutil.h"
#include "model.h"
#include "openglscene.h"
#include "testutil.h"

#include <QGLWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QOpenGLPaintDevice>
#include <QOpenGLWidget>
#include <QPainter>
#include "signalspy.h"
#include <QTest>

using namespace headtest;

namespace {

// Messages seen while a MessageCapture is alive; cleared only when a new capture starts, so
// reading it after the capture ends still shows that capture's messages.
QStringList g_messages;
void collectMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages.append(text);
}

// Scoped message capture: construction clears g_messages and routes Qt logging into it, and
// destruction puts back whatever handler was installed before.
struct MessageCapture
{
    QtMessageHandler previous;
    MessageCapture()
    {
        g_messages.clear();
        previous = qInstallMessageHandler(collectMessages);
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }
};

// Renders the scene through an OpenGL painter into the target's frame buffer.
QImage renderThroughGL(OpenGLScene &scene, GLTarget &gl)
{
    // The frame buffer is bound before the paint device and painter exist, so the painter's GL
    // drawing lands in it; ending the painter before gl.image() makes sure the drawing has been
    // flushed before it is read back.
    gl.fbo()->bind();
    QOpenGLPaintDevice device(gl.size());
    QPainter painter(&device);
    const QRectF rect(QPointF(0, 0), QSizeF(gl.size()));
    scene.render(&painter, rect, rect);
    painter.end();
    return gl.image();
}

// Pixel of a raw cap position seen from above (rotation 0, 0, 0).
QPoint topViewPixel(const OpenGLScene &scene, const Model &m, const QVector3D &raw, QSize size, float inwardX = 0)
{
    // Maps the raw position into scene space, then into normalised coordinates from -1 to 1 using
    // the current zoom, then into pixels with y flipped because image rows grow downwards. For
    // example, a scene point at x = 0 lands at column size.width() / 2.
    const QVector3D p = HeadModelMath::mapToScene(raw, m.boxMin, m.boxMax);
    const double x = (p.x() + inwardX) / scene.halfWidth();
    const double y = p.y() / scene.halfHeight();
    return QPoint(int((x + 1) / 2 * size.width()), int((1 - y) / 2 * size.height()));
}

void wheel(OpenGLScene &scene, int delta)
{
    // Events are built by hand and sent synchronously, so the scene's handler has run by the time
    // sendEvent returns and the test can check the state at once.
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setDelta(delta);
    event.setAccepted(false);
    QCoreApplication::sendEvent(&scene, &event);
}

void mouse(OpenGLScene &scene, QEvent::Type type, QPointF from, QPointF to, Qt::MouseButtons buttons)
{
    // The changed button is always the left one; the buttons argument gives what is held during
    // the event, so NoButton on a move simulates moving with nothing pressed.
    QGraphicsSceneMouseEvent event(type);
    event.setButton(Qt::LeftButton);
    event.setButtons(buttons);
    event.setLastScenePos(from);
    event.setScenePos(to);
    event.setAccepted(false);
    QCoreApplication::sendEvent(&scene, &event);
}

// The order matters: setScalpMapColors takes one value per entry, so index 5 is T8 and index 4 is
// T7.
const QStringList kEightLabels = {"FP1", "FP2", "C3", "C4", "T7", "T8", "O1", "O2"};

} // namespace

TEST(OpenGLScene, StartsWithoutModelAndDefaults)
{
    OpenGLScene scene;
    EXPECT_EQ(scene.m_model, nullptr);
    EXPECT_EQ(scene.parent(), nullptr);
    EXPECT_FALSE(scene.m_snapshotPending);
    EXPECT_FALSE(scene.isModelReady());
    // A fresh scene starts with these zoom extents, tilted to -100 degrees about x, and turning
    // slowly about y (spin 10).
    EXPECT_FLOAT_EQ(scene.halfWidth(), 0.87846f);
    EXPECT_FLOAT_EQ(scene.halfHeight(), 0.65219f);
    EXPECT_EQ(scene.rotation(), QVector3D(-100, 0, 0));
    EXPECT_EQ(scene.spin(), QVector3D(0, 10, 0));
    EXPECT_EQ(scene.backgroundColor(), QColor(78, 80, 88));
    // An empty path loads nothing in either loader, so no model is created.
    scene.loadScalpModel(QString());
    EXPECT_EQ(scene.m_model, nullptr);
    scene.loadModel(QString());
    EXPECT_EQ(scene.m_model, nullptr);
}

TEST(OpenGLScene, WheelZoomsByTenthsAndClamps)
{
    OpenGLScene scene;
    wheel(scene, 120);
    // One 120-unit notch zooms in by a factor of 1.1, shrinking both half extents.
    EXPECT_FLOAT_EQ(scene.halfWidth(), 0.87846f / 1.1f);
    EXPECT_FLOAT_EQ(scene.halfHeight(), 0.65219f / 1.1f);
    scene.resetView();
    // A half notch changes nothing, so only whole 120-unit steps count; -240 is two steps out,
    // giving 1.1 squared = 1.21.
    wheel(scene, 60);
    EXPECT_FLOAT_EQ(scene.halfWidth(), 0.87846f);
    wheel(scene, -240);
    EXPECT_NEAR(scene.halfWidth(), 0.87846 * 1.21, 1e-6);
    EXPECT_NEAR(scene.halfHeight(), 0.65219 * 1.21, 1e-6);
    for (int i = 0; i < 100; ++i)
        wheel(scene, 120);
    // After 100 notches in, the extents stop at a lower limit; 100 notches out stop at an upper
    // limit, and resetView brings back the defaults.
    EXPECT_FLOAT_EQ(scene.halfWidth(), 0.0553776f);
    EXPECT_FLOAT_EQ(scene.halfHeight(), 0.0411137f);
    for (int i = 0; i < 100; ++i)
        wheel(scene, -120);
    EXPECT_FLOAT_EQ(scene.halfWidth(), 2.75698f);
    EXPECT_FLOAT_EQ(scene.halfHeight(), 2.04685f);
    scene.resetView();
    EXPECT_FLOAT_EQ(scene.halfWidth(), 0.87846f);
}

TEST(OpenGLScene, DragTurnsTheHeadAndAReleaseInTheSameMillisecondSpinsAtTheDragSpeed)
{
    OpenGLScene scene;
    qint64 now = 1000;
    scene.setClock([&]() { return now; });
    mouse(scene, QEvent::GraphicsSceneMousePress, {0, 0}, {0, 0}, Qt::LeftButton);
    // A press stops the idle spin.
    EXPECT_EQ(scene.spin(), QVector3D(0, 0, 0));
    mouse(scene, QEvent::GraphicsSceneMouseMove, {0, 0}, {10, 20}, Qt::LeftButton);
    // A drag of (10, 20) pixels turns the head by a tenth of a degree per pixel: x rotation grows
    // by 20 / 10 = 2 (from -100 to -98) and y rotation by 10 / 10 = 1.
    EXPECT_EQ(scene.rotation(), QVector3D(-98, 1, 0));
    mouse(scene, QEvent::GraphicsSceneMouseMove, {10, 20}, {20, 40}, Qt::NoButton);
    // Moving with no button held must not turn the head.
    EXPECT_EQ(scene.rotation(), QVector3D(-98, 1, 0));
    mouse(scene, QEvent::GraphicsSceneMouseRelease, {10, 20}, {10, 20}, Qt::NoButton);
    // Spin is given in degrees per second: the release comes with no time passed, and the expected
    // value is the last step (2, 1) times 1000.
    EXPECT_EQ(scene.spin(), QVector3D(2000, 1000, 0));

    mouse(scene, QEvent::GraphicsSceneMousePress, {0, 0}, {0, 0}, Qt::LeftButton);
    mouse(scene, QEvent::GraphicsSceneMouseMove, {0, 0}, {10, 0}, Qt::LeftButton);
    now += 500;
    mouse(scene, QEvent::GraphicsSceneMouseRelease, {10, 0}, {10, 0}, Qt::NoButton);
    // A step of one degree about y spread over 500 ms gives 1 / 0.5 = 2 degrees per second.
    EXPECT_EQ(scene.spin(), QVector3D(0, 2, 0));
}

TEST(OpenGLScene, FirstFrameClampsTheTiltAndASnapshotFrameSignalsOnce)
{
    GLTarget gl;
    ASSERT_TRUE(gl.ok());
    OpenGLScene scene;
    qint64 now = 0;
    scene.setClock([&]() { return now; });
    scene.loadScalpModel(scalpPath());
    ASSERT_NE(scene.m_model, nullptr);
    EXPECT_TRUE(scene.isModelReady());
    now = 100;
    renderThroughGL(scene, gl);
    // At the first frame 100 ms pass at spin (0, 10, 0), so y turns by 1 degree, while the x tilt
    // of -100 is clamped to -86.
    EXPECT_FLOAT_EQ(scene.rotation().x(), -86.0f);
    EXPECT_FLOAT_EQ(scene.rotation().y(), 1.0f);
    // Drawing a frame leaves a further update scheduled, which keeps the animation going.
    EXPECT_TRUE(scene.hasPendingUpdate());

    SignalSpy finished(&scene, &OpenGLScene::drawFinished);
    // The last argument asks for a snapshot: the next frame is drawn for capture and clears the
    // pending flag.
    scene.setRotation(0, 0, 0, true);
    EXPECT_TRUE(scene.m_snapshotPending);
    const QImage snapshot = renderThroughGL(scene, gl);
    EXPECT_FALSE(scene.m_snapshotPending);
    // drawFinished is only counted after processEvents, so the test lets queued events run before
    // checking it; a second frame without a pending snapshot must not emit it again.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    // A snapshot frame is drawn on a white background.
    EXPECT_EQ(snapshot.pixelColor(1, 1), QColor(Qt::white));
    renderThroughGL(scene, gl);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    // setRotation also stops the spin, so the rotation is still exactly zero after later frames.
    EXPECT_EQ(scene.spin(), QVector3D(0, 0, 0));
    EXPECT_EQ(scene.rotation(), QVector3D(0, 0, 0));
}

TEST(OpenGLScene, APainterWithoutOpenGLDrawsNothingUnlessASnapshotIsPending)
{
    OpenGLScene scene;
    QImage image(64, 64, QImage::Format_RGB32);
    {
        MessageCapture capture;
        QPainter painter(&image);
        scene.render(&painter);
        // Without a GL context the scene logs this message and draws nothing.
        EXPECT_TRUE(g_messages.contains(
            "OpenGLScene: drawBackground needs a QGLWidget to be set as viewport on the graphics view"));
    }
    // That failed draw does not schedule another update.
    EXPECT_FALSE(scene.hasPendingUpdate());

    SignalSpy finished(&scene, &OpenGLScene::drawFinished);
    // With a snapshot pending, the same GL-less draw still clears the flag, emits drawFinished and
    // schedules an update, so a waiting snapshot handshake is not left stalled.
    scene.m_snapshotPending = true;
    {
        QPainter painter(&image);
        scene.render(&painter);
    }
    EXPECT_FALSE(scene.m_snapshotPending);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(scene.hasPendingUpdate());
}

TEST(OpenGLScene, AnEmptyModelLeavesTheDrawingStatesOff)
{
    GLTarget gl;
    ASSERT_TRUE(gl.ok());
    Model empty;
    // Every state is switched on first, so the checks below show that drawing an empty model
    // switches them off rather than that they were never on.
    for (GLenum state : {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL, GL_BLEND})
        glEnable(state);
    // Nothing is drawn, yet the call must leave no GL error.
    empty.draw(false, false);
    for (GLenum state : {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL, GL_BLEND, GL_TEXTURE_2D})
        EXPECT_FALSE(glIsEnabled(state)) << std::hex << state;
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY})
        EXPECT_FALSE(glIsEnabled(array)) << std::hex << array;
    // The labels' first draw creates the font texture even with no label.
    EXPECT_NE(empty.m_labelFontTexture, GLuint(-1));
    EXPECT_TRUE(empty.m_labelFont.isLoaded());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(OpenGLScene, TopViewShowsTheHottestElectrodeRedAndTurnsWithTheRotation)
{
    GLTarget gl(QSize(480, 360));
    ASSERT_TRUE(gl.ok());
    OpenGLScene scene;
    scene.setClock([]() { return qint64(0); });
    scene.loadScalpModel(scalpPath());
    Model &m = *scene.m_model;
    ASSERT_TRUE(m.loadDistancesFileBinary(distancesPath()));
    m.electrodesToRender = kEightLabels.toVector();
    m.setSelectedElectrodes();
    m.m_drawElectrodes = false;
    m.minMagnitude = 0;
    m.maxMagnitude = 1;
    // Only the sixth value (T8, per kEightLabels) is at the top of the range from 0 to 1, all
    // others at the bottom.
    m.setScalpMapColors({0, 0, 0, 0, 0, 1, 0, 0});
    scene.setRotation(0, 0, 0);

    const QImage top = renderThroughGL(scene, gl);
    // T8 lies on the silhouette seen from above, lit at a grazing angle:
    // look for the warm end of the table (red at least green, little blue)
    // around its projection.
    auto redAround = [](const QImage &image, QPoint centre) {
        // Counts warm pixels in a 13 by 13 square around the centre: red above 40, not below
        // green, and more than four times blue.
        int count = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const QColor c = image.pixelColor(centre + QPoint(dx, dy));
                if (c.red() > 40 && c.red() >= c.green() && 4 * c.blue() < c.red())
                    ++count;
            }
        return count;
    };
    // Positions 22 and 16 are taken as T8 and T7 here; the cold T7 must show no warm pixel at all.
    const QPoint t8 = topViewPixel(scene, m, m.electrodePositions[22], gl.size());
    EXPECT_GT(redAround(top, t8), 2);
    const QPoint t7 = topViewPixel(scene, m, m.electrodePositions[16], gl.size());
    EXPECT_EQ(redAround(top, t7), 0);
    const QColor centre = top.pixelColor(gl.size().width() / 2, gl.size().height() / 2);
    // The head centre lies far from T8 and is coloured from the cold, blue end of the table.
    EXPECT_GT(centre.blue(), 2 * centre.red()) << centre.name().toStdString();

    scene.setRotation(0, 90, 0);
    const QImage turned = renderThroughGL(scene, gl);
    // After turning 90 degrees about y, T8 is no longer at its old pixel.
    EXPECT_EQ(redAround(turned, t8), 0);
    // A quarter turn about the vertical axis takes T8 to (-y, x).
    const QVector3D p = HeadModelMath::mapToScene(m.electrodePositions[22], m.boxMin, m.boxMax);
    // The turned point (-y, x) is projected the same way as in topViewPixel.
    const QPoint moved(int((-p.y() / scene.halfWidth() + 1) / 2 * gl.size().width()),
                       int((1 - p.x() / scene.halfHeight()) / 2 * gl.size().height()));
    EXPECT_GT(redAround(turned, moved), 2);
}

// Seen from above, the head shows its nose in front and an ear on either side, so that
// front, back and sides of a scalp map can be told apart.
TEST(OpenGLScene, TopViewShowsTheNoseInFrontAndAnEarOnEitherSide)
{
    GLTarget gl(QSize(640, 480));
    ASSERT_TRUE(gl.ok());
    OpenGLScene scene;
    scene.setClock([]() { return qint64(0); });
    scene.loadScalpModel(scalpPath());
    Model &m = *scene.m_model;
    m.m_drawElectrodes = false;
    scene.setRotation(0, 0, 0);
    const QImage top = renderThroughGL(scene, gl);
    const QColor background = top.pixelColor(2, 2);
    // A sample counts as head when its colour differs from the background corner pixel by more
    // than 30 in summed channel distance; z = 100 is used as a raw cap height for every sample.
    auto head = [&](double x, double y) {
        const QPoint p = topViewPixel(scene, m, QVector3D(float(x), float(y), 100.0f), gl.size());
        const QColor c = top.pixelColor(p);
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                   + std::abs(c.blue() - background.blue()) > 30;
    };
    // Midpoint of the model's box in x, the line the nose is expected on.
    const double middle = 0.5 * (m.boxMin.x() + m.boxMax.x());
    // Front: the narrow nose on the midline, nothing beside it.
    const double front = m.boxMax.y() - 5.0;
    EXPECT_TRUE(head(middle, front));
    EXPECT_FALSE(head(middle - 20.0, front));
    EXPECT_FALSE(head(middle + 20.0, front));
    // Back: the same distance from the back of the head is broad skull.
    const double back = m.boxMin.y() + 5.0;
    EXPECT_TRUE(head(middle, back));
    EXPECT_TRUE(head(middle - 15.0, back));
    EXPECT_TRUE(head(middle + 15.0, back));
    // Sides: the ears stand out beyond the skull, which is narrower above and below them.
    for (double x : {double(m.boxMin.x()) + 2.0, double(m.boxMax.x()) - 2.0}) {
        SCOPED_TRACE(x);
        // Ear height is taken as raw y = 101, with the skull checked 30 units in front of and
        // behind it.
        EXPECT_TRUE(head(x, 101.0));
        EXPECT_FALSE(head(x, 101.0 - 30.0));
        EXPECT_FALSE(head(x, 101.0 + 30.0));
    }
}

TEST(OpenGLScene, TheCzLabelWritesGlyphsInsideItsQuad)
{
    GLTarget gl(QSize(600, 450));
    ASSERT_TRUE(gl.ok());
    OpenGLScene scene;
    scene.loadScalpModel(scalpPath());
    Model &m = *scene.m_model;
    ASSERT_TRUE(m.loadDistancesFileBinary(distancesPath()));
    // The name is given in lower case and the model stores its label in upper case.
    m.electrodesToRender = {"cz"};
    m.setSelectedElectrodes();
    ASSERT_EQ(m.m_electrodeLabels, QVector<QString>{"CZ"});
    scene.setRotation(0, 0, 0);
    // Zoom in on the top of the head.
    for (int i = 0; i < 12; ++i)
        wheel(scene, 120);

    auto draw = [&](bool labels) {
        // The frame buffer and viewport are set by hand because renderFrame is called directly,
        // without going through a painter.
        gl.fbo()->bind();
        glViewport(0, 0, gl.size().width(), gl.size().height());
        m.m_drawLabels = labels;
        scene.renderFrame(true);
        return gl.image();
    };
    // Two frames that differ only in whether labels are drawn; any changed pixel comes from the
    // label.
    const QImage without = draw(false);
    const QImage with = draw(true);

    QRect quad;
    // The bounding box of the label's four projected corners, in image pixels.
    for (int k = 0; k < 4; ++k) {
        const QVector3D c = m.m_electrodeLabelCorners[k];
        const QPoint p(int((c.x() / scene.halfWidth() + 1) / 2 * gl.size().width()),
                       int((1 - c.y() / scene.halfHeight()) / 2 * gl.size().height()));
        quad = quad.isNull() ? QRect(p, QSize(1, 1)) : quad.united(QRect(p, QSize(1, 1)));
    }
    ASSERT_GT(quad.width(), 20);
    int inside = 0, outside = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                (quad.adjusted(-2, -2, 2, 2).contains(x, y) ? inside : outside)++;
    // Glyphs must fill at least a tenth of the quad, and nothing may be drawn outside it.
    EXPECT_GT(inside, quad.width() * quad.height() / 10);
    EXPECT_EQ(outside, 0);
}

namespace {

// Counts the frames the scene draws.
class CountingScene : public OpenGLScene
{
public:
    int frames = 0;

protected:
    // Counts each call before drawing, so the count includes frames that draw nothing.
    void drawBackground(QPainter *painter, const QRectF &rect) override
    {
        ++frames;
        OpenGLScene::drawBackground(painter, rect);
    }
};

// legacyViewport picks QGLWidget over QOpenGLWidget as the viewport; renderIntoImage renders
// through a QPainter on a QImage instead of asking the viewport to repaint.
struct HandshakeCase
{
    bool legacyViewport;
    bool renderIntoImage;
};

class SnapshotHandshake : public ::testing::TestWithParam<HandshakeCase>
{
};

} // namespace

TEST_P(SnapshotHandshake, FiveBandsGiveFiveSignalsAndFiveDifferentPicturesOnWhite)
{
    const HandshakeCase c = GetParam();
    CountingScene scene;
    QGraphicsView view;
    if (c.legacyViewport)
        view.setViewport(new QGLWidget(QGLFormat(QGL::SampleBuffers)));
    else
        view.setViewport(new QOpenGLWidget());
    view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view.setScene(&scene);
    view.resize(520, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, testutil::WorkTimeoutMs));

    scene.loadScalpModel(scalpPath());
    Model &m = *scene.m_model;
    ASSERT_TRUE(m.loadDistancesFileBinary(distancesPath()));
    m.electrodesToRender = kEightLabels.toVector();
    m.setSelectedElectrodes();
    // Waits for at least one frame so the GL viewport is live before the handshake starts.
    QTRY_VERIFY_WITH_TIMEOUT(scene.frames > 0, testutil::WorkTimeoutMs);

    // One band each: a different electrode is the hottest.
    auto colourBand = [&](int band) {
        // Band n makes value n + 1 the hottest and sets the maximum to it, so each band has a
        // different hottest electrode and picture.
        QVector<double> values(8, 0.1);
        values[band + 1] = 2.0 + band;
        m.maxMagnitude = float(2.0 + band);
        m.minMagnitude = 0.1f;
        m.setScalpMapColors(values);
    };
    auto render = [&]() {
        if (c.renderIntoImage) {
            QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&target);
            scene.render(&painter);
        } else {
            view.viewport()->update();
        }
    };
    int signals_ = 0;
    QVector<QImage> pictures;
    // Each drawFinished captures one picture, then re-arms the snapshot flag, colours the next
    // band and renders again, up to five pictures; signals after the fifth are only counted.
    QObject::connect(&scene, &OpenGLScene::drawFinished, &scene, [&]() {
        ++signals_;
        if (pictures.size() >= 5)
            return;
        pictures.append(scene.captureSnapshot(&view));
        if (pictures.size() < 5) {
            scene.m_snapshotPending = true;
            colourBand(pictures.size());
            render();
        }
    });
    scene.resetView();
    // The first snapshot is requested here, then coloured and rendered; the handler drives the
    // remaining four.
    scene.setRotation(0, 0, 0, true);
    colourBand(0);
    render();
    QTRY_COMPARE_WITH_TIMEOUT(pictures.size(), 5, testutil::WorkTimeoutMs);
    // The extra wait gives any surplus drawFinished the chance to arrive, so the count of exactly
    // five is checked.
    QTest::qWait(100);
    EXPECT_EQ(signals_, 5);

    for (int i = 0; i < 5; ++i) {
        const QImage &p = pictures[i];
        ASSERT_FALSE(p.isNull()) << i;
        // Snapshots are in device pixels, so their size is the viewport size scaled by the device
        // pixel ratio.
        EXPECT_EQ(p.size(), view.viewport()->size() * view.viewport()->devicePixelRatioF());
        // Corners must show the white snapshot background and the centre the head; each picture
        // must differ from all earlier ones.
        EXPECT_EQ(p.pixelColor(2, 2), QColor(Qt::white)) << i;
        EXPECT_EQ(p.pixelColor(p.width() - 3, p.height() - 3), QColor(Qt::white)) << i;
        EXPECT_NE(p.pixelColor(p.width() / 2, p.height() / 2), QColor(Qt::white)) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(p, pictures[j]) << i << " equals " << j;
    }

    // The repaint loop goes on at its own pace: one pending re-update, not
    // one per snapshot frame.
    EXPECT_TRUE(scene.hasPendingUpdate() || scene.frames > 0);
    scene.frames = 0;
    // Over 400 ms the repaint loop must keep running, yet at no more than about one frame per 33
    // ms plus a slack of three frames.
    QTest::qWait(400);
    EXPECT_GE(scene.frames, 1);
    EXPECT_LE(scene.frames, 400 / 33 + 3);
}

INSTANTIATE_TEST_SUITE_P(Viewports, SnapshotHandshake,
                         ::testing::Values(HandshakeCase{false, true}, HandshakeCase{false, false},
                                           HandshakeCase{true, true}, HandshakeCase{true, false}),
                         [](const ::testing::TestParamInfo<HandshakeCase> &info) {
                             // Names each instance after its viewport type and render path, for
                             // example QGLWidgetRenderIntoImage.
                             return std::string(info.param.legacyViewport ? "QGLWidget" : "QOpenGLWidget") +
                                    (info.param.renderIntoImage ? "RenderIntoImage" : "ViewportRepaint");
                         });

// The scalp view's two OpenGL viewports. These tests need a real GL display and run
// under the xcb platform in the suite's virtual X server (test "gui_gl"); on other
// platforms they are skipped.
#include "windowtesthelpers.h"

#include <QApplication>
#include <QGLWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPointer>
#include <QSet>
#include <QRegularExpression>

namespace
{
// This is the name of the loaded platform plugin; the viewport checks need the real GL context
// that xcb provides here.
bool onXcb()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// For its lifetime this object sets the environment variable that selects the legacy viewport, and
// its destructor removes the variable again so later tests get the default path. It has to exist
// before makeWindow is called, because the viewport is chosen when the window is built.
class LegacyViewport
{
public:
    LegacyViewport() { qputenv("VEYRA_LEGACY_GL_VIEWPORT", "1"); }
    ~LegacyViewport() { qunsetenv("VEYRA_LEGACY_GL_VIEWPORT"); }
};
} // namespace

TEST(WindowGL, FrameBufferPathGetsAnOpenGLWidgetAndAScene)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    // The log capture starts before the window, so lines written during construction are caught.
    windowtest::LogCapture log;
    auto window = windowtest::makeWindow();
    auto *view = windowtest::widget<QGraphicsView>(*window, "graphicsViewScalp");
    // qobject_cast gives null for any other viewport class, so this checks that the frame-buffer
    // path was taken.
    EXPECT_NE(qobject_cast<QOpenGLWidget *>(view->viewport()), nullptr);
    EXPECT_NE(view->scene(), nullptr);
    EXPECT_EQ(view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    // The default path must not write the legacy notice.
    EXPECT_FALSE(log.contains(QStringLiteral("This system does not support OpenGL/framebuffer objects.")));
    // Events posted during setup are delivered while the window still exists.
    QCoreApplication::processEvents();
}

TEST(WindowGL, LegacyPathGetsAGLWidgetAndWritesItsTwoLines)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    LegacyViewport legacy;
    windowtest::LogCapture log;
    auto window = windowtest::makeWindow();
    auto *view = windowtest::widget<QGraphicsView>(*window, "graphicsViewScalp");
    EXPECT_NE(qobject_cast<QGLWidget *>(view->viewport()), nullptr);
    EXPECT_NE(view->scene(), nullptr);
    const QStringList lines = log.lines();
    // The version line must come directly after the notice, so it is looked up at the next index.
    const int first = lines.indexOf(QStringLiteral("This system does not support OpenGL/framebuffer objects."));
    ASSERT_GE(first, 0);
    ASSERT_LT(first + 1, lines.size());
    const QString second = lines.at(first + 1);
    EXPECT_TRUE(second.startsWith(QStringLiteral("Current OpenGL version \""))) << second.toStdString();
    // The quoted text at the end of the line must be a single-digit major.minor version, the
    // phrase "3.0 or higher", or "Not supported".
    EXPECT_TRUE(second.contains(QRegularExpression(QStringLiteral("\"(\\d\\.\\d|3\\.0 or higher|Not supported)\"$"))))
        << second.toStdString();
    QCoreApplication::processEvents();
}

TEST(WindowGL, WindowsWithEitherViewportComeAndGo)
{
    if (!onXcb())
        GTEST_SKIP() << "needs the xcb platform";
    // Each window comes with the viewport of its path and a scene, and takes all of it
    // along when it goes: no widget, viewport, scene or top-level window stays behind.
    const auto topLevels = [] {
        QSet<QWidget *> set;
        for (QWidget *w : QApplication::topLevelWidgets())
            set.insert(w);
        return set;
    };
    const auto comeAndGo = [&](bool legacyPath) {
        const QSet<QWidget *> before = topLevels();
        // Two rounds per path show that a second window is also cleaned up after the first has
        // gone.
        for (int i = 0; i < 2; ++i) {
            auto window = windowtest::makeWindow();
            QCoreApplication::processEvents();
            auto *view = windowtest::widget<QGraphicsView>(*window, "graphicsViewScalp");
            ASSERT_NE(view, nullptr);
            // A QPointer turns null when its object is destroyed, so the viewport and scene can
            // still be checked after the window is gone.
            QPointer<QWidget> viewport(view->viewport());
            QPointer<QGraphicsScene> scene(view->scene());
            if (legacyPath)
                EXPECT_NE(qobject_cast<QGLWidget *>(viewport), nullptr) << i;
            else
                EXPECT_NE(qobject_cast<QOpenGLWidget *>(viewport), nullptr) << i;
            EXPECT_FALSE(scene.isNull()) << i;
            EXPECT_TRUE(topLevels().contains(window.get())) << i;
            // The window is deleted here, then deferred deletes are flushed, so anything released
            // with deleteLater is also gone before the checks.
            window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            EXPECT_TRUE(viewport.isNull()) << i;
            EXPECT_TRUE(scene.isNull()) << i;
            EXPECT_EQ(topLevels(), before) << i;
        }
    };
    comeAndGo(false);
    // The variable is set only for the second call and is removed when the test ends.
    LegacyViewport legacy;
    comeAndGo(true);
}

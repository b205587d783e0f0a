// Writes pictures of the 3D scalp map for a person to look at: six views of
// the generated head with every electrode as a labelled disc and one hot
// electrode (C4), each captured from a graphics view with an OpenGL viewport
// through the scene's snapshot helper, and a contact sheet of all of them.
//
// Usage: headmodel_sheet --out DIR [--legacy]   (needs an X display with GL)

#include "model.h"
#include "openglscene.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGLWidget>
#include <QGraphicsView>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"out", "folder of the pictures", "dir"});
    parser.addOption({"legacy", "use a QGLWidget viewport"});
    parser.process(app);
    const QString out = parser.value("out");
    if (out.isEmpty() || !QDir().mkpath(out)) {
        fprintf(stderr, "headmodel_sheet: give a writable --out folder\n");
        return 2;
    }

    OpenGLScene scene;
    QGraphicsView view;
    if (parser.isSet("legacy"))
        view.setViewport(new QGLWidget(QGLFormat(QGL::SampleBuffers)));
    else
        view.setViewport(new QOpenGLWidget());
    view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view.setScene(&scene);
    view.resize(656, 480);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        fprintf(stderr, "headmodel_sheet: the view was not shown\n");
        return 1;
    }

    scene.loadScalpModel(QString::fromLatin1(HeadModelFiles::scalpGeometry()));
    Model &model = *scene.m_model;
    model.loadDistancesFileBinary(QString::fromLatin1(HeadModelFiles::electrodeDistances()));
    model.electrodesToRender = model.m_electrodeNames;
    model.setSelectedElectrodes();
    QVector<double> values;
    for (int k = 0; k < model.m_electrodeNames.size(); ++k)
        values.append(0.1 + 0.3 * ((k * 7) % 11) / 10.0);
    values[21] = 1.0; // C4
    model.minMagnitude = 0.1f;
    model.maxMagnitude = 1.0f;
    model.setScalpMapColors(values);

    struct View
    {
        const char *name;
        float x, y, z;
    };
    const View views[] = {
        {"top", 0, 0, 0},        {"front", -90, 180, 0}, {"back", -90, 0, 0},
        {"right", -90, 270, 0},  {"left", -90, 90, 0},   {"oblique", -55, 215, 0},
    };
    QVector<QImage> pictures;
    for (const View &v : views) {
        scene.resetView();
        scene.setRotation(v.x, v.y, v.z);
        const QImage picture = scene.captureSnapshot(&view);
        if (picture.isNull()) {
            fprintf(stderr, "headmodel_sheet: no picture of %s\n", v.name);
            return 1;
        }
        picture.save(out + "/head-" + v.name + ".png");
        pictures.append(picture);
    }

    // With the legacy viewport, one normal (grey) frame as the window shows
    // it, grabbed from the viewport. (A QOpenGLWidget viewport's own grab
    // re-runs its empty paintGL and holds only the background.)
    if (auto *w = qobject_cast<QGLWidget *>(view.viewport())) {
        scene.setRotation(-75, 200, 0);
        QTest::qWait(300);
        w->grabFrameBuffer(false).save(out + "/head-live.png");
    }

    const QSize cell = pictures.first().size() / 2;
    QImage sheet(cell.width() * 3, cell.height() * 2, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < pictures.size(); ++i) {
        const QRect target(QPoint((i % 3) * cell.width(), (i / 3) * cell.height()), cell);
        painter.drawImage(target, pictures[i]);
        painter.setPen(Qt::black);
        painter.drawText(target.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, views[i].name);
        painter.drawRect(target.adjusted(0, 0, -1, -1));
    }
    painter.end();
    sheet.save(out + "/head-sheet.png");
    printf("pictures written to %s\n", qPrintable(out));
    return 0;
}

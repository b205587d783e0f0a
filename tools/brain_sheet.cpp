// Writes pictures of the brain model for a person to look at: the grey and
// the white surface, the left grey hemisphere, the field magnitude and the
// influence map of an 8-electrode montage (analytic fields of point
// electrodes), and the field solution PA001 with its electrode pads, each
// captured through the scene's snapshot helper, plus a contact sheet.
//
// Usage: brain_sheet --out DIR   (needs an X display with GL)

#include "headmodelmath.h"
#include "model.h"
#include "openglscene.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGraphicsView>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTest>
#include <cmath>

namespace {

// For each of eight named electrodes, fills per-vertex potential, tangential field and normal
// current of a point-source pair between that electrode and the electrode at index 19. It then
// sets the combination vectors whose entries line up with those electrodes.
void addAnalyticFields(Model &model)
{
    const int n = model.m_points.size();
    // The reference point goes through the same scene mapping as the electrode positions, so both
    // are in the coordinates of m_points.
    const QVector3D cz = HeadModelMath::mapToScene(model.electrodePositions[19], model.boxMin, model.boxMax);
    const char *names[8] = {"FP1", "FP2", "C3", "C4", "T7", "T8", "O1", "O2"};
    for (const char *name : names) {
        // k is the model's own electrode index, so each field lands in that electrode's slots of
        // the per-electrode arrays.
        const int k = model.m_electrodeNames.indexOf(QString::fromLatin1(name));
        const QVector3D e = HeadModelMath::mapToScene(model.electrodePositions[k], model.boxMin, model.boxMax);
        // Every array is resized to the vertex count before the loop writes it by index.
        for (auto *a : {&model.m_valuePotential[k], &model.m_valuetx[k], &model.m_valuety[k], &model.m_valuetz[k],
                        &model.m_valuenJ[k]})
            a->resize(n);
        for (int v = 0; v < n; ++v) {
            const QVector3D r = model.m_points[v];
            const QVector3D a = r - cz, b = r - e;
            // A vertex 1 away from cz and 2 away from e gets 1 - 0.5 = 0.5.
            model.m_valuePotential[k][v] = 1.0f / a.length() - 1.0f / b.length();
            // This is minus the gradient of the potential above, the field of the pair.
            const QVector3D f = a / std::pow(a.length(), 3.0f) - b / std::pow(b.length(), 3.0f);
            const QVector3D normal = model.m_normals[v];
            const float fn = QVector3D::dotProduct(f, normal);
            // Subtracting the normal component leaves t in the surface plane, provided the normal
            // has unit length.
            const QVector3D t = f - fn * normal;
            model.m_valuetx[k][v] = t.x();
            model.m_valuety[k][v] = t.y();
            model.m_valuetz[k][v] = t.z();
            // The normal current is the vertex's domain conductivity times the normal field.
            model.m_valuenJ[k][v] = float(HeadModelMath::conductivity(model.m_domains[v])) * fn;
        }
        // Appended in loop order, so combination slot i belongs to names[i].
        model.electrodeNamesForCombination.append(QString::fromLatin1(name));
        model.electrodeIndicesForCombination.append(k);
    }
    // Slot order follows names: FP1 gets current 1 and O2 type 3, while C3 and C4 get amplitude 1
    // at 10, with C4 at phase 180.
    model.electrodeTypesForCombination = {0, 0, 0, 0, 0, 0, 0, 3};
    model.combinationCurrents = {1.0f, 0, 0, 0, 0, 0, 0, 0};
    model.combinationAmplitudes = {0, 0, 1, 1, 0, 0, 0, 0};
    model.combinationFrequencies = {0, 0, 10, 10, 0, 0, 0, 0};
    model.combinationPhases = {0, 0, 0, 180, 0, 0, 0, 0};
    model.combinationNoiseAmplitudes = {0, 0, 0, 0, 0, 0, 0, 0};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"out", "folder of the pictures", "dir"});
    parser.process(app);
    const QString out = parser.value("out");
    // mkpath also succeeds on a folder that already exists; exit code 2 marks a missing or
    // unusable folder.
    if (out.isEmpty() || !QDir().mkpath(out)) {
        fprintf(stderr, "brain_sheet: give a writable --out folder\n");
        return 2;
    }
    OpenGLScene scene;
    QGraphicsView view;
    view.setViewport(new QOpenGLWidget());
    view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view.setScene(&scene);
    view.resize(656, 480);
    view.show();
    // Returns 1 before any picture is written if the window never gets exposed.
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;

    QVector<QPair<QString, QImage>> pictures;
    // Each take starts from a reset view, saves brain-<name>.png and keeps the image in call order
    // for the sheet.
    auto take = [&](const QString &name, float x, float y) {
        scene.resetView();
        scene.setRotation(x, y, 0);
        const QImage picture = scene.captureSnapshot(&view);
        picture.save(out + "/brain-" + name + ".png");
        pictures.append({name, picture});
    };

    scene.loadModel(QString::fromLatin1(HeadModelFiles::brainGeometry()));
    Model *model = scene.m_model;
    model->m_drawElectrodes = false;
    take("grey", -60, 200);
    scene.setDomain(30, false);
    take("white", -60, 200);
    scene.setDomain(18, false);
    model->setSelectedHemisphere(1, true);
    take("left-grey-hemisphere", -90, 90);

    scene.setDomain(18, false);
    // The fields and combination settings are filled in before calculateCombination and the
    // influence map are computed.
    addAnalyticFields(*model);
    model->m_magnitude = 1;
    model->calculateCombination();
    take("field-magnitude", -50, 160);
    model->calculateNormalInfluenceMap();
    scene.setMagnitudeInfluenceMap(0);
    take("influence", -50, 160);

    model->openWolt(QStringLiteral(":/myfiles/files/PA001.comp"));
    model->m_isClassic = true;
    model->m_drawElectrodes = true;
    take("solution-PA001", -60, 160);

    // The cell is half the first picture's size, so a 656 x 480 picture gives 328 x 240 cells and
    // a 984 x 480 sheet of three columns and two rows, one cell for each of the six takes.
    const QSize cell = pictures.first().second.size() / 2;
    QImage sheet(cell.width() * 3, cell.height() * 2, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < pictures.size(); ++i) {
        // Column is i % 3 and row is i / 3: picture 4 goes to column 1, row 1.
        const QRect target(QPoint((i % 3) * cell.width(), (i / 3) * cell.height()), cell);
        painter.drawImage(target, pictures[i].second);
        painter.setPen(Qt::black);
        painter.drawText(target.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, pictures[i].first);
        // Shrinking the rectangle by one pixel keeps the border inside the cell.
        painter.drawRect(target.adjusted(0, 0, -1, -1));
    }
    // Ending the painter finishes all drawing on the sheet before it is saved.
    painter.end();
    sheet.save(out + "/brain-sheet.png");
    printf("pictures written to %s\n", qPrintable(out));
    return 0;
}

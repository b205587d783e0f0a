/*
 * Exercises Model's loaders and drawing, and the OpenGL entry-point table, through small
 * hand-built inputs. Binary payloads are assembled with Payload and written by writeComp. They are
 * then read back either by Model's constructor, for a mesh with a domain split, or by openWolt,
 * for per-vertex codes and maps. The resulting vertex, index, domain and colour arrays are
 * compared with values worked out by hand. Malformed layouts must leave the arrays empty, drawing
 * must skip index lists that point outside their arrays, OpenGLScene's slots must do nothing
 * before a model exists, and resolveEntryPoints must report each function group from what was
 * found and from the context's version.
 */
#include <gtest/gtest.h>

#include "glentrypointtable.h"
#include "headmodeltestutil.h"
#include "logcapture.h"
#include "model.h"
#include "openglscene.h"
#include "testutil.h"

#include <QGLWidget>
#include "signalspy.h"
#include <QTest>

using namespace headtest;

namespace {

// Six vertices: a white triangle (0..2) inside a grey one (3..5), plus one
// triangle mixing them.
QByteArray brainPayload(qint32 nFirstDomain = 3, QVector<qint32> corners = {1, 2, 3, 4, 5, 6, 1, 4, 5})
{
    // Layout read by the loader: vertex count, corner count and the number of leading vertices in
    // the first domain, then x, y, z per vertex, then the corners counted from 1.
    Payload p;
    p.i(6).i(corners.size()).i(nFirstDomain);
    const float pts[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-2, -2, 1}, {3, -2, 1}, {-2, 3, 1}};
    for (const auto &pt : pts)
        p.f(pt[0]).f(pt[1]).f(pt[2]);
    for (qint32 c : corners)
        p.i(c);
    return p.bytes;
}

// A field solution: four vertices with domain codes and four maps each.
QByteArray woltPayload()
{
    Payload p;
    // Four vertices and six corners counted from 1 (two triangles), then five floats per vertex:
    // the domain code followed by the maps.
    p.i(4).i(6);
    const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    for (const auto &pt : pts)
        p.f(pt[0]).f(pt[1]).f(pt[2]);
    for (qint32 c : {1, 2, 3, 2, 3, 4})
        p.i(c);
    // Column 0 is the code. The checks below expect column 1 as the potential, column 3 negated as
    // the normal map, and column 4 as the tangential map.
    const float values[4][5] = {
        {18.0f, 1, 2, 3, 4}, {18.0f, 2, 3, 4, 5}, {4.9f, 3, 4, 5, 6}, {-0.5f, 4, 5, 6, 7}};
    for (const auto &v : values)
        for (float x : v)
            p.f(x);
    return p.bytes;
}

} // namespace

TEST(BrainModel, MeshAndDomainLoaderSelectsTrianglesByDomain)
{
    QTemporaryDir dir;
    const QString path = writeComp(dir, "brain.comp", brainPayload());
    // With nFirstDomain 3 the first three vertices get code 30 and the rest 18. The corners come
    // back counted from 0. The selection holds only triangles whose three vertices share the
    // current domain, so the mixed triangle (0, 3, 4) is never selected.
    Model m(path, false);
    EXPECT_EQ(m.secondSelectionDomains, QVector<int>{4});
    ASSERT_EQ(m.m_points.size(), 6);
    EXPECT_EQ(m.m_domains, (QVector<float>{30, 30, 30, 18, 18, 18}));
    EXPECT_EQ(m.m_pointIndices, (QVector<int>{0, 1, 2, 3, 4, 5, 0, 3, 4}));
    EXPECT_EQ(m.m_pointSelectedIndices, (QVector<int>{3, 4, 5}));
    EXPECT_EQ(m.m_normals.size(), 6);
    for (const QVector4D &c : m.m_colors)
        EXPECT_EQ(c, QVector4D(0.8f, 0.8f, 0.8f, 1));
    // The box spans the vertex coordinates: x and y from -2 to 3, z from 0 to 1.
    EXPECT_EQ(m.boxMin, QVector3D(-2, -2, 0));
    EXPECT_EQ(m.boxMax, QVector3D(3, 3, 1));
    m.m_domain = 30.0f;
    m.setSelectedIndices();
    EXPECT_EQ(m.m_pointSelectedIndices, (QVector<int>{0, 1, 2}));
    m.m_domain = 5.0f;
    m.setSelectedIndices();
    EXPECT_TRUE(m.m_pointSelectedIndices.isEmpty());

    // Hemisphere selection replaces the list; a domain change takes over again.
    m.leftGreyIndices = {3, 4, 5};
    m.rightGreyIndices = {0, 0, 0};
    m.leftWhiteIndices = {0, 1, 2};
    m.rightWhiteIndices = {0, 2, 1};
    const struct
    {
        int hemisphere;
        bool grey;
        QVector<int> want;
    } cases[] = {{1, true, {3, 4, 5}}, {2, true, {0, 0, 0}}, {-1, true, {0, 0, 0}}, {1, false, {0, 1, 2}},
                 {7, false, {0, 2, 1}}};
    // The cases show that hemisphere 1 picks the left lists and any other value, including -1 and
    // 7, picks the right ones. The grey flag chooses between the grey and white lists.
    for (const auto &c : cases) {
        m.setSelectedHemisphere(c.hemisphere, c.grey);
        EXPECT_EQ(m.m_pointSelectedIndices, c.want) << c.hemisphere << c.grey;
    }
    // Setting a domain and reselecting discards the hemisphere list and returns to the domain's
    // triangles.
    m.m_domain = 18.0f;
    m.setSelectedIndices();
    EXPECT_EQ(m.m_pointSelectedIndices, (QVector<int>{3, 4, 5}));
}

TEST(BrainModel, BrokenLayoutsAreRefusedAndLeaveNoVertexOutsideTheMesh)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        QByteArray payload;
    };
    // Short data keeps 40 bytes: the 12-byte header plus 28 bytes, less than the 72 bytes that six
    // vertices of three floats need.
    const QVector<Case> cases = {
        {"corner count not a multiple of 3", brainPayload(3, {1, 2, 3, 4})},
        {"corner 0", brainPayload(3, {0, 1, 2})},
        {"corner beyond the mesh", brainPayload(3, {1, 2, 7})},
        {"first domain beyond the mesh", brainPayload(7)},
        {"short data", brainPayload().left(40)},
    };
    for (const Case &c : cases) {
        Model m(writeComp(dir, "bad.comp", c.payload), false);
        EXPECT_TRUE(m.m_points.isEmpty()) << c.what;
        EXPECT_TRUE(m.m_pointIndices.isEmpty()) << c.what;
        EXPECT_TRUE(m.m_pointSelectedIndices.isEmpty()) << c.what;
        // The same broken payload must also be refused by openWolt.
        EXPECT_FALSE(m.openWolt(writeComp(dir, "bad.comp", c.payload))) << c.what;
    }
    Model missing(dir.filePath("none.comp"), false);
    EXPECT_TRUE(missing.m_points.isEmpty());
    // A missing file leaves every coordinate of boxMin at 1e9, the value it holds before any
    // vertex is read.
    EXPECT_EQ(missing.boxMin, QVector3D(1e9f, 1e9f, 1e9f));
    Model empty(QString(), false);
    EXPECT_TRUE(empty.m_pointSelectedIndices.isEmpty());
    EXPECT_TRUE(empty.m_pointSecondSelectedIndices.isEmpty());
}

TEST(BrainModel, FieldSolutionSelectsCodesAndColoursTheSelectedDomain)
{
    QTemporaryDir dir;
    Model m(QString(), false);
    // Corners 1,2,3 and 2,3,4 become the triangles (0, 1, 2) and (1, 2, 3).
    ASSERT_TRUE(m.openWolt(writeComp(dir, "solution.comp", woltPayload())));
    EXPECT_EQ(m.m_domains, (QVector<float>{18.0f, 18.0f, 4.9f, -0.5f}));
    EXPECT_EQ(m.combinedPotential, (QVector<float>{1, 2, 3, 4}));
    EXPECT_EQ(m.combinedNormal, (QVector<float>{-3, -4, -5, -6}));
    EXPECT_EQ(m.combinedTangential, (QVector<float>{4, 5, 6, 7}));
    // No triangle is all 18.0; the second list holds the triangles of code 4.
    EXPECT_TRUE(m.m_pointSelectedIndices.isEmpty());
    EXPECT_TRUE(m.m_pointSecondSelectedIndices.isEmpty());
    // The expected lists show that codes are matched as whole numbers: 4.9 counts as 4 and -0.5 as
    // 0. So {4, 18} takes only triangle (0, 1, 2), whose codes are 18, 18 and 4, and adding 0 also
    // takes (1, 2, 3).
    m.secondSelectionDomains = {4, 18};
    ASSERT_TRUE(m.openWolt(writeComp(dir, "solution.comp", woltPayload())));
    EXPECT_EQ(m.m_pointSecondSelectedIndices, (QVector<int>{0, 1, 2}));
    m.secondSelectionDomains = {4, 18, 0};
    // Each reading replaces the second list rather than appending to it: the result is six
    // indices, not nine.
    ASSERT_TRUE(m.openWolt(writeComp(dir, "solution.comp", woltPayload())));
    EXPECT_EQ(m.m_pointSecondSelectedIndices, (QVector<int>{0, 1, 2, 1, 2, 3}));
    // The selected domain is coloured with alpha 1, the rest stays grey 0.5.
    EXPECT_EQ(m.m_colors[0].w(), 1.0f);
    EXPECT_EQ(m.m_colors[1].w(), 1.0f);
    EXPECT_EQ(m.m_colors[2], QVector4D(0.8f, 0.8f, 0.8f, 0.5f));
    EXPECT_EQ(m.m_colors[3], QVector4D(0.8f, 0.8f, 0.8f, 0.5f));
}

TEST(BrainModel, AtlasLinesGiveOneEntryEach)
{
    QTemporaryDir dir;
    Model m;
    EXPECT_FALSE(m.openTMAPFile(dir.filePath("none.txt")));
    EXPECT_TRUE(m.atlasValues.isEmpty());
    ASSERT_TRUE(m.openTMAPFile(writeFile(dir, "atlas.txt", "1\r\n  42\r\n116 rest\r\nx\r\n\r\n7")));
    EXPECT_EQ(m.atlasValues, (QVector<float>{1, 42, 116, 0, 0, 7}));
}

TEST(BrainModel, DrawingSkipsSecondListsThatLeaveTheirArrays)
{
    GLTarget gl;
    ASSERT_TRUE(gl.ok());
    std::unique_ptr<Model> owned = loadedScalp();
    Model &m = *owned;
    // Two electrode names give setSelectedElectrodes a non-empty second list to draw.
    m.electrodesToRender = {"CZ", "T8"};
    m.setSelectedElectrodes();
    ASSERT_FALSE(m.m_pointSecondSelectedIndices.isEmpty());
    m.draw(false, false);
    // clearElectrodesGeometry empties the electrode points but keeps the normals. The next draw
    // therefore meets a second list whose indices exceed the arrays and must skip it.
    m.clearElectrodesGeometry();
    EXPECT_TRUE(m.m_electrodePoints.isEmpty());
    EXPECT_FALSE(m.m_electrodeNormals.isEmpty());
    m.draw(false, false); // the list now names vertices of the emptied mesh
    m.setSelectedElectrodes(); // reloads the electrode mesh
    EXPECT_FALSE(m.m_electrodePoints.isEmpty());
    m.draw(false, false);

    QTemporaryDir dir;
    Model solution(QString(), false);
    solution.secondSelectionDomains = {4, 18, 0};
    ASSERT_TRUE(solution.openWolt(writeComp(dir, "solution.comp", woltPayload())));
    solution.draw(false, false); // advanced: the disc arrays are empty
    solution.m_isClassic = true;
    solution.draw(false, false);
    // glGetError returns the error flag set since it was last read, so this one check covers every
    // draw above.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Arrays that reach the second list. One triangle covers the whole target; the
    // main list is empty, so whatever is lit comes from the second list alone.
    const QVector<QVector3D> cover = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
    const QVector<QVector3D> facing(3, QVector3D(0, 0, 1));
    const QVector<QVector4D> white(3, QVector4D(1, 1, 1, 1));
    const QString skipped = QStringLiteral("names vertices outside its arrays; it is skipped");
    Model flat(QString(), false);
    flat.m_drawLabels = false;
    ASSERT_TRUE(flat.m_drawElectrodes);
    ASSERT_TRUE(flat.m_pointSelectedIndices.isEmpty());
    // Classic: the list indexes the mesh. Advanced: it indexes the disc arrays, which
    // are shorter here than the mesh, so a list that fits the mesh does not fit them.
    flat.m_points = cover + QVector<QVector3D>(3, QVector3D(0, 0, 0));
    flat.m_normals = facing + facing;
    flat.m_colors = white + white;
    flat.m_electrodePoints = cover;
    flat.m_electrodeNormals = facing;
    flat.m_electrodeColors = white;
    struct Case
    {
        const char *what;
        bool classic;
        QVector<int> list;
        bool drawn;
    } cases[] = {
        {"classic, inside the mesh", true, {0, 1, 2}, true},
        {"classic, beyond the mesh", true, {0, 1, 6}, false},
        {"advanced, inside the discs", false, {0, 1, 2}, true},
        {"advanced, inside the mesh but beyond the discs", false, {0, 1, 4}, false},
        {"advanced, negative", false, {0, -1, 2}, false},
    };
    for (const Case &c : cases) {
        flat.m_isClassic = c.classic;
        flat.m_pointSecondSelectedIndices = c.list;
        // Identity matrices make the target the square from -1 to 1 in x and y. The triangle's
        // long edge x + y = 2 passes through (1, 1), so the whole square, centre included, lies
        // inside the triangle.
        ASSERT_TRUE(gl.fbo()->bind());
        glViewport(0, 0, gl.size().width(), gl.size().height());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Clearing to black means the centre reads grey 0 unless the second list draws the white
        // triangle.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A fresh LogCapture per case counts only this draw's message: one when the list is
        // skipped, none otherwise.
        LogCapture log;
        flat.draw(false, false);
        const QImage picture = gl.image();
        const QPoint centre(picture.width() / 2, picture.height() / 2);
        EXPECT_EQ(qGray(picture.pixel(centre)) > 128, c.drawn) << c.what << " " << qGray(picture.pixel(centre));
        EXPECT_EQ(log.count(skipped), c.drawn ? 0 : 1) << c.what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}

TEST(BrainModel, SceneBrainSlotsWithoutAModelDoNothing)
{
    // m_model is null before loadModel, so these calls must return without touching a model.
    OpenGLScene scene;
    scene.setDomain(30, false);
    scene.setMagnitude(2);
    scene.setMagnitudeInfluenceMap(1);
    EXPECT_EQ(scene.m_model, nullptr);
    // The spy counts onModelLoaded calls, and loadModel is expected to trigger exactly one.
    SignalSpy loaded(&scene, &OpenGLScene::onModelLoaded);
    QTemporaryDir dir;
    scene.loadModel(writeComp(dir, "brain.comp", brainPayload()));
    ASSERT_NE(scene.m_model, nullptr);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(scene.isModelReady());
    scene.setDomain(30, false);
    EXPECT_EQ(scene.m_model->m_domain, 30.0f);
    EXPECT_EQ(scene.m_model->m_pointSelectedIndices, (QVector<int>{0, 1, 2}));
    scene.setMagnitude(3);
    EXPECT_EQ(scene.m_model->m_magnitude, 3);
}

TEST(GLEntryPoints, InjectedLookupsAndCapabilities)
{
    int dummy = 0;
    // Every name resolves to the same non-null address, so availability then depends only on the
    // capabilities passed in.
    const GLEntryPointTable::Lookup everything = [&](const QByteArray &) {
        return reinterpret_cast<QFunctionPointer>(&dummy);
    };
    GLEntryPointTable table;
    EXPECT_FALSE(table.framebufferFunctionsAvailable());
    EXPECT_FALSE(table.textureAndBufferFunctionsAvailable());

    // The braces give the frame-buffer extension flag and the major and minor version. The call
    // returns true only here, where both groups are available, and false in each later case, where
    // one group is missing.
    EXPECT_TRUE(table.resolveEntryPoints(everything, {true, 2, 1}));
    EXPECT_TRUE(table.framebufferFunctionsAvailable());
    EXPECT_TRUE(table.textureAndBufferFunctionsAvailable());

    // No frame-buffer extension but OpenGL 1.5 (an address for every name,
    // as GLX hands out, does not count).
    EXPECT_FALSE(table.resolveEntryPoints(everything, {false, 1, 5}));
    EXPECT_FALSE(table.framebufferFunctionsAvailable());
    // Version 1.5 alone is enough for the texture-and-buffer group, while the frame-buffer
    // pointers stay null.
    EXPECT_TRUE(table.textureAndBufferFunctionsAvailable());
    EXPECT_EQ(table.glGenFramebuffersEXT, nullptr);
    EXPECT_NE(table.glMapBuffer, nullptr);

    // Re-resolving replaces every slot, with null where nothing is found.
    const GLEntryPointTable::Lookup onlyFramebuffers = [&](const QByteArray &name) {
        return name.endsWith("EXT") ? reinterpret_cast<QFunctionPointer>(&dummy) : nullptr;
    };
    // At version 4.5, with only EXT names found, the texture group fails for lack of addresses.
    // Both the version and the lookup have to succeed.
    EXPECT_FALSE(table.resolveEntryPoints(onlyFramebuffers, {true, 4, 5}));
    EXPECT_TRUE(table.framebufferFunctionsAvailable());
    EXPECT_FALSE(table.textureAndBufferFunctionsAvailable());
    EXPECT_EQ(table.glActiveTexture, nullptr);
    // At version 1.1 without the extension, glTexImage3D stays null even though the lookup would
    // give an address.
    EXPECT_FALSE(table.resolveEntryPoints(everything, {false, 1, 1}));
    EXPECT_EQ(table.glTexImage3D, nullptr);
}

TEST(GLEntryPoints, MesaContextOffersBothGroups)
{
    // A real window must be exposed and its context made current before resolving from that
    // context.
    QGLWidget widget;
    widget.resize(64, 64);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, testutil::WorkTimeoutMs));
    widget.makeCurrent();
    GLEntryPointTable table;
    EXPECT_TRUE(table.resolveEntryPoints(widget.context()));
    EXPECT_TRUE(table.framebufferFunctionsAvailable());
    EXPECT_TRUE(table.textureAndBufferFunctionsAvailable());
}

/*
 * Checks the embedded brain mesh, atlas, hemisphere lists and field solutions against counts
 * produced by a separate Python script run over the same files. pythonCounts runs the script and
 * caches its JSON output. Each test reads the keys it needs and compares them with what Model and
 * OpenGLScene load.
 */
#include <gtest/gtest.h>

#include "headmodeltestutil.h"
#include "model.h"
#include "openglscene.h"
#include "testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>

namespace {

// What an independent Python reader counts in the embedded brain files.
const QJsonObject &pythonCounts()
{
    // A function-local static is built on the first call only, so the script runs at most once per
    // test binary. If the script fails or prints no JSON, the object is empty, and the emptiness
    // assertion in the mesh test stops that test.
    static const QJsonObject counts = []() {
        QProcess python;
        python.start(testutil::debianPython(),
                     {QStringLiteral(VEYRA_SOURCE_DIR "/tests/headmodel/count_brain.py"),
                      QStringLiteral(HEADMODEL_FILES_DIR)});
        python.waitForFinished(testutil::WorkTimeoutMs);
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }();
    return counts;
}

int triangles(const QVector<int> &list)
{
    // Integer division: a list of 3k indices gives k triangles, and any remainder is dropped.
    return list.size() / 3;
}

} // namespace

TEST(BrainResources, EmbeddedBrainMatchesTheIndependentCount)
{
    const QJsonObject counts = pythonCounts();
    ASSERT_FALSE(counts.isEmpty());
    OpenGLScene scene;
    scene.loadModel(QString::fromLatin1(HeadModelFiles::brainGeometry()));
    ASSERT_NE(scene.m_model, nullptr);
    Model &m = *scene.m_model;
    ASSERT_EQ(m.m_points.size(), Model::kBrainVertexCount);
    EXPECT_EQ(counts.value("vertices").toInt(), Model::kBrainVertexCount);
    // Every vertex must carry code 30 or code 18.
    EXPECT_EQ(m.m_domains.count(30.0f) + m.m_domains.count(18.0f), Model::kBrainVertexCount);
    EXPECT_EQ(triangles(m.m_pointSelectedIndices), counts.value("grey").toInt());
    scene.setDomain(30, false);
    EXPECT_EQ(triangles(m.m_pointSelectedIndices), counts.value("white").toInt());
    scene.setDomain(5, false);
    EXPECT_TRUE(m.m_pointSelectedIndices.isEmpty());
    // The full index list holds exactly grey plus white triangles, so no triangle mixes the two
    // codes.
    EXPECT_EQ(triangles(m.m_pointIndices), counts.value("grey").toInt() + counts.value("white").toInt());

    EXPECT_EQ(m.atlasValues.size(), Model::kBrainVertexCount);
    EXPECT_EQ(counts.value("atlas").toInt(), Model::kBrainVertexCount);
    for (float label : m.atlasValues)
        ASSERT_TRUE(label >= 1 && label <= 116 && label == std::floor(label)) << label;

    const QJsonArray lists = counts.value("lists").toArray();
    const QVector<int> *ours[4] = {&m.leftGreyIndices, &m.rightGreyIndices, &m.leftWhiteIndices,
                                   &m.rightWhiteIndices};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ours[k]->size(), lists.at(k).toInt()) << k;
    // Reading the lists again must give the same sizes, so a second reading replaces the lists
    // rather than appending to them.
    EXPECT_TRUE(m.openIndicesListComp());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ours[k]->size(), lists.at(k).toInt()) << "second reading " << k;
    m.setSelectedHemisphere(1, true);
    EXPECT_EQ(m.m_pointSelectedIndices, m.leftGreyIndices);
    EXPECT_GT(m.leftGreyIndices.count(0), 0) << "the grey lists carry (0, 0, 0) fillers";
    EXPECT_EQ(m.leftWhiteIndices.size() + m.rightWhiteIndices.size(), 3 * counts.value("white").toInt());

    // Each atlas region lies in one hemisphere only (the brain is symmetric
    // about the box's midline; vertices on the midline itself are left out).
    QHash<int, int> side;
    // Bit 1 marks a vertex left of x = 0 and bit 2 one to the right. A region whose bits combine
    // to 3 has vertices on both sides.
    for (int v = 0; v < m.m_points.size(); ++v) {
        const float x = m.m_points[v].x();
        if (std::fabs(x) < 1e-4f)
            continue;
        side[int(m.atlasValues[v])] |= x < 0.0f ? 1 : 2;
    }
    for (auto it = side.begin(); it != side.end(); ++it)
        EXPECT_NE(it.value(), 3) << "region " << it.key() << " on both sides";
}

TEST(BrainResources, EmbeddedFieldSolutionsLoad)
{
    const QJsonObject counts = pythonCounts();
    for (const char *name : {"PA001", "PA002", "ST001"}) {
        const QJsonArray want = counts.value(name).toArray();
        Model m(QString(), false);
        // Each solution is read from the Qt resource tree. want holds, in order, the vertex count,
        // the triangle count, the selected triangle count and the second-list triangle count.
        ASSERT_TRUE(m.openWolt(QStringLiteral(":/myfiles/files/") + name + ".comp")) << name;
        EXPECT_EQ(m.m_points.size(), want.at(0).toInt()) << name;
        EXPECT_EQ(triangles(m.m_pointIndices), want.at(1).toInt()) << name;
        EXPECT_EQ(triangles(m.m_pointSelectedIndices), want.at(2).toInt()) << name;
        EXPECT_EQ(triangles(m.m_pointSecondSelectedIndices), want.at(3).toInt()) << name;
        EXPECT_GT(want.at(3).toInt(), 20) << name;
        int coloured = 0;
        // Vertices of code 18 may be coloured, and at least one of them must have alpha 1. Every
        // other vertex must stay grey with alpha 0.5.
        for (int v = 0; v < m.m_points.size(); ++v)
            if (m.m_domains[v] == 18.0f)
                coloured += m.m_colors[v].w() == 1.0f ? 1 : 0;
            else
                ASSERT_EQ(m.m_colors[v], QVector4D(0.8f, 0.8f, 0.8f, 0.5f)) << name << " vertex " << v;
        EXPECT_GT(coloured, 0) << name;
    }
}

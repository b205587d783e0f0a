/*
 * Tests the scalp Model end to end. The steps covered are loading the mesh and its distance table,
 * and building electrode discs and their labels. They also include turning a selection into
 * inverse-square weights and colouring the scalp from per-electrode values through the jet table.
 * The order of calls the Model needs is openScalpObjBinary, loadDistancesFileBinary, optionally
 * openElectrodesGeometryFile, then electrodesToRender with setSelectedElectrodes before
 * setScalpMapColors, since the colours are blended with the weights that selection computes. Tests
 * that change the model load their own copy through loadedScalp; read-only checks share one static
 * instance. Damaged inputs must be refused and leave the previously loaded data unchanged.
 */
#include <gtest/gtest.h>

#include "headmodelmath.h"
#include "headmodeltestutil.h"
#include "model.h"

#include <QSet>
#include <cmath>

using namespace headtest;

namespace {

// This is the skin tone every scalp vertex has after loading or resetColors, and it is compared
// exactly.
const QVector4D kSkin(0.875f, 0.76171875f, 0.6171875f, 1.0f);

// Shared read-only scalp with distances (loading takes a moment).
const Model &sharedScalp()
{
    // Built on the first call and kept for the whole process; callers must not modify it.
    static std::unique_ptr<Model> model = loadedScalp();
    return *model;
}

double rawScale(const Model &m)
{
    // The factor from file units to scene units; dividing a scene distance by it gives file units,
    // in which the tests' tolerances are written.
    return HeadModelMath::sceneScale(m.boxMin, m.boxMax);
}

// The disc of one electrode: its vertices (by domain) and its picked corners.
struct Disc
{
    // Every electrode-mesh vertex whose domain equals the requested value.
    QVector<int> vertices;
    // Corners of triangles whose three vertices all carry the domain, three entries per triangle,
    // so size / 3 counts triangles.
    QVector<int> corners;
    // The average electrode normal over those corners, with repeats weighted by how many triangles
    // share a vertex.
    QVector3D meanNormal;
};

// Domains are compared as floats for exact equality, so the caller passes a value read from
// m_electrodeDomains itself.
Disc discOf(const Model &m, float domain)
{
    Disc disc;
    for (int v = 0; v < m.m_electrodeDomains.size(); ++v)
        if (m.m_electrodeDomains[v] == domain)
            disc.vertices.append(v);
    const auto &idx = m.m_electrodePointIndices;
    QVector3D sum;
    // Stopping at i + 2 < size ignores any trailing partial triangle.
    for (int i = 0; i + 2 < idx.size(); i += 3) {
        if (m.m_electrodeDomains[idx[i]] == domain && m.m_electrodeDomains[idx[i + 1]] == domain &&
            m.m_electrodeDomains[idx[i + 2]] == domain) {
            for (int k = 0; k < 3; ++k) {
                disc.corners.append(idx[i + k]);
                sum += m.m_electrodeNormals[idx[i + k]];
            }
        }
    }
    // A domain with no whole triangle gives a 0/0 division here, so every component is NaN.
    disc.meanNormal = sum / float(disc.corners.size());
    return disc;
}

} // namespace

TEST(Model, NewScalpModelDefaults)
{
    Model m;
    // A default Model knows its 39 electrode names and positions before any file is read.
    ASSERT_EQ(m.m_electrodeNames.size(), 39);
    ASSERT_EQ(m.electrodePositions.size(), 39);
    EXPECT_EQ(m.m_electrodeNames[0], "FP1");
    EXPECT_EQ(m.m_electrodeNames[19], "CZ");
    EXPECT_EQ(m.electrodePositions[22], QVector3D(177, 104, 65));
    EXPECT_TRUE(m.m_points.isEmpty());
    EXPECT_TRUE(m.m_electrodePoints.isEmpty());
    EXPECT_EQ(m.maxMagnitude, 0.0f);
    EXPECT_EQ(m.minMagnitude, 0.0f);
    // There are eight percentage entries, with the upper bounds at 100 and the lower at 0.
    EXPECT_EQ(m.maxMagnitudePercentage, QVector<float>(8, 100.0f));
    EXPECT_EQ(m.minMagnitudePercentage, QVector<float>(8, 0.0f));
    EXPECT_TRUE(m.m_drawElectrodes);
    EXPECT_TRUE(m.m_drawLabels);
    EXPECT_EQ(m.m_weightExponent, 2);
    EXPECT_EQ(m.m_labelFontTexture, GLuint(-1));
    EXPECT_TRUE(m.secondSelectionDomains.isEmpty());
    // The constructor taking a path and false needs no readable file here; it sets
    // secondSelectionDomains to {4}.
    Model brain(QStringLiteral("unused"), false);
    EXPECT_EQ(brain.secondSelectionDomains, QVector<int>{4});
}

TEST(Model, GeneratedScalpLoadsAsAClosedSkinColouredHeadInItsBox)
{
    const Model &m = sharedScalp();
    const int n = m.m_points.size();
    ASSERT_GT(n, 30000);
    ASSERT_LT(n, 40000);
    EXPECT_EQ(m.m_colors.size(), n);
    EXPECT_EQ(m.m_normals.size(), n);
    EXPECT_EQ(m.m_pointIndices.size() % 3, 0);
    // Right after loading, the selected indices are all triangle indices.
    EXPECT_EQ(m.m_pointIndices, m.m_pointSelectedIndices);
    for (const QVector4D &c : m.m_colors)
        ASSERT_EQ(c, kSkin);

    // Every vertex is used by some triangle.
    QVector<bool> used(n, false);
    // Fails if loading left a vertex that no triangle uses.
    for (int v : m.m_pointIndices)
        used[v] = true;
    EXPECT_EQ(used.count(false), 0);

    // The model box is within one unit of the cap's extents at the back, below and
    // above; the ears stand out 5 to 10 units beyond the cap's sides (3.5 and 176.5),
    // evenly, and the nose 12 to 25 units in front of the cap (212.5).
    EXPECT_NEAR(m.boxMin.y(), 5.5, 1.0);
    EXPECT_NEAR(m.boxMin.z(), 0.5, 1.0);
    EXPECT_NEAR(m.boxMax.z(), 173.5, 1.0);
    EXPECT_NEAR(m.boxMin.x(), 3.5 - 7.5, 2.5);
    EXPECT_NEAR(m.boxMax.x(), 176.5 + 7.5, 2.5);
    EXPECT_NEAR(0.5 * (m.boxMin.x() + m.boxMax.x()), 90.0, 1.0);
    EXPECT_NEAR(m.boxMax.y(), 212.5 + 18.5, 6.5);

    // The mapped scalp is centred and its largest extent is 1.
    float lo = 1e9f, hi = -1e9f;
    // Only y is checked because, for this box, the front-to-back extent is the largest and so maps
    // onto -0.5 to 0.5.
    for (const QVector3D &p : m.m_points) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    EXPECT_NEAR(lo, -0.5, 1e-5);
    EXPECT_NEAR(hi, 0.5, 1e-5);

    // Each table position lies within 1.35 units of a vertex.
    const double scale = rawScale(m);
    // The scene-space distance to the nearest vertex is found by brute force over all vertices,
    // then converted to file units.
    for (int k = 0; k < 39; ++k) {
        const QVector3D p = HeadModelMath::mapToScene(m.electrodePositions[k], m.boxMin, m.boxMax);
        float best = 1e9f;
        for (const QVector3D &q : m.m_points)
            best = std::min(best, HeadModelMath::distance(p, q));
        EXPECT_LT(best / scale, 1.35) << m.m_electrodeNames[k].toStdString();
    }

    // Normals point outward (away from the box centre, the origin) everywhere.
    int inward = 0;
    for (int v = 0; v < n; ++v)
        if (QVector3D::dotProduct(m.m_normals[v], m.m_points[v]) <= 0.0f)
            ++inward;
    EXPECT_EQ(inward, 0);
}

TEST(Model, DistanceColumnsStartAtTheClosestVertexAndFollowTheSurface)
{
    const Model &m = sharedScalp();
    const int n = m.m_points.size();
    ASSERT_EQ(m.electrodeClosestVertex.size(), 39);
    for (int k = 0; k < 39; ++k) {
        const int cv = m.electrodeClosestVertex[k];
        ASSERT_GE(cv, 0);
        const QVector3D p = m.electrodePositions[k];
        // closestVertex takes the raw table position and must agree with the vertex recorded when
        // the distances were loaded. The const_cast is needed because the method is not const.
        EXPECT_EQ(const_cast<Model &>(m).closestVertex(p.x(), p.y(), p.z()), cv);
        const QVector<double> &d = m.m_electrodeDistances[k];
        ASSERT_EQ(d.size(), n);
        int zeros = 0;
        for (int v = 0; v < n; ++v) {
            // The closest vertex holds 5e-10 instead of zero. The literal is widened from float so
            // that it equals a single-precision value kept in the double column.
            if (d[v] == double(5e-10f)) {
                ++zeros;
                EXPECT_EQ(v, cv) << m.m_electrodeNames[k].toStdString();
            }
            const double chord = HeadModelMath::distance(m.m_points[v], m.m_points[cv]);
            // No path along the surface is shorter than the straight chord, so each distance must
            // be at least the chord. The check allows a relative 1e-6 and an absolute 1e-7 for
            // rounding.
            ASSERT_GE(d[v], chord * (1 - 1e-6) - 1e-7) << m.m_electrodeNames[k].toStdString() << " vertex " << v;
        }
        EXPECT_EQ(zeros, 1) << m.m_electrodeNames[k].toStdString();
    }
}

TEST(Model, ElectrodeDiscsLieOnTheScalpFaceOutwardAndReadTheIntendedWay)
{
    std::unique_ptr<Model> owned = loadedScalp();
    Model &m = *owned;
    // The electrode mesh is read after the scalp and distances, because its checks below use the
    // scalp's points and normals.
    ASSERT_TRUE(m.openElectrodesGeometryFile(electrodesPath()));
    const int n = m.m_electrodePoints.size();
    ASSERT_GT(n, 0);
    EXPECT_EQ(m.m_electrodeDomains.size(), n);
    EXPECT_EQ(m.m_electrodeNormals.size(), n);
    for (const QVector4D &c : m.m_electrodeColors)
        ASSERT_EQ(c, QVector4D(0.8f, 0.8f, 0.8f, 1.0f));
    const double scale = rawScale(m);

    // Every disc vertex lies 0 to 1.5 units outside the scalp.
    for (int v = 0; v < n; ++v) {
        const QVector3D p = m.m_electrodePoints[v];
        int nearest = 0;
        float best = 1e9f;
        for (int s = 0; s < m.m_points.size(); ++s) {
            const float d = HeadModelMath::distance(p, m.m_points[s]);
            if (d < best) {
                best = d;
                nearest = s;
            }
        }
        // The height above the scalp is the offset from the nearest scalp vertex projected onto
        // that vertex's normal, in file units.
        const double outside = QVector3D::dotProduct(p - m.m_points[nearest], m.m_normals[nearest]) / scale;
        ASSERT_GT(outside, 0.0) << "disc vertex " << v;
        ASSERT_LT(outside, 1.5) << "disc vertex " << v;
        ASSERT_LT(best / scale, 2.0) << "disc vertex " << v;
        // Electrode normals point away from the origin, as the scalp normals do.
        ASSERT_GT(QVector3D::dotProduct(m.m_electrodeNormals[v], p), 0.0f) << "disc vertex " << v;
    }

    // All 39 electrodes as discs: each has enough triangles and about 14
    // units across; every label reads unmirrored seen from outside.
    m.electrodesToRender = m.m_electrodeNames;
    // Selecting all 39 names builds one label per electrode, with four corners each.
    m.setSelectedElectrodes();
    ASSERT_EQ(m.m_electrodeLabels.size(), 39);
    ASSERT_EQ(m.m_electrodeLabelCorners.size(), 4 * 39);
    QHash<QString, Disc> discs;
    for (int i = 0; i < 39; ++i) {
        const QString name = m.m_electrodeLabels[i];
        const auto it = std::find_if(m.m_electrodeNames.begin(), m.m_electrodeNames.end(),
                                     [&](const QString &s) { return s == name; });
        ASSERT_NE(it, m.m_electrodeNames.end());
        // The domain of a disc: the domain of the vertices nearest its label.
        const QVector3D centre = (m.m_electrodeLabelCorners[4 * i] + m.m_electrodeLabelCorners[4 * i + 2]) * 0.5f;
        int nearest = 0;
        float best = 1e9f;
        for (int v = 0; v < n; ++v) {
            const float d = HeadModelMath::distance(centre, m.m_electrodePoints[v]);
            if (d < best) {
                best = d;
                nearest = v;
            }
        }
        // The disc is the set of electrode vertices sharing the domain of the vertex nearest the
        // label centre.
        const Disc disc = discOf(m, m.m_electrodeDomains[nearest]);
        EXPECT_GE(disc.corners.size() / 3, 20) << name.toStdString();
        float diameter = 0;
        for (int a : disc.vertices)
            for (int b : disc.vertices)
                diameter = std::max(diameter, HeadModelMath::distance(m.m_electrodePoints[a], m.m_electrodePoints[b]));
        // The diameter is the largest vertex-to-vertex distance in the disc, in file units.
        EXPECT_NEAR(diameter / scale, 14.0, 1.5) << name.toStdString();
        discs.insert(name, disc);

        const QVector3D q0 = m.m_electrodeLabelCorners[4 * i], q1 = m.m_electrodeLabelCorners[4 * i + 1],
                        q3 = m.m_electrodeLabelCorners[4 * i + 3];
        // The cross product of the two label edges gives the side the label faces. A positive dot
        // product with the disc's mean normal means it faces outward, so text seen from outside
        // reads unmirrored.
        EXPECT_GT(QVector3D::dotProduct(QVector3D::crossProduct(q1 - q0, q3 - q0), disc.meanNormal), 0.0f)
            << name.toStdString() << " reads mirrored";
    }

    // The corner groups of the names without their own row.
    for (const char *name : {"FP1", "FPZ", "FP2", "AF7", "AF3", "AF4", "AF8", "F7", "F3", "F4", "F8"}) {
        // The frontal names must face no more upward than forward (z ≤ y).
        const QVector3D o = discs.value(name).meanNormal;
        EXPECT_LE(o.z(), o.y()) << name;
    }
    for (const char *name : {"FZ", "FC1", "FC2", "C1", "CZ", "C2"}) {
        // The central names face more upward than forward and still slightly to the front.
        const QVector3D o = discs.value(name).meanNormal;
        EXPECT_GT(o.z(), o.y()) << name;
        EXPECT_GT(o.y(), 0.0f) << name;
    }
    for (const char *name : {"CP5", "P7", "P3", "PO7"}) {
        // The parietal and occipital names face more upward than forward, with y at or behind
        // zero.
        const QVector3D o = discs.value(name).meanNormal;
        EXPECT_GT(o.z(), o.y()) << name;
        EXPECT_LE(o.y(), 0.0f) << name;
    }
}

TEST(Model, ScalpMapColoursTheElectrodeVerticesFromTheJetTable)
{
    std::unique_ptr<Model> owned = loadedScalp();
    Model &m = *owned;
    m.electrodesToRender = {"FP1", "cz", "O2"};
    m.setSelectedElectrodes();
    // The indices are 1-based positions in the name table, and lower-case cz resolves to CZ at 20.
    ASSERT_EQ(m.indicesToElectrodes, (QVector<int>{1, 20, 39}));
    // closestVertex is 0-based, so FP1, CZ and O2 are entries 0, 19 and 38.
    const int fp1 = m.electrodeClosestVertex[0], cz = m.electrodeClosestVertex[19], o2 = m.electrodeClosestVertex[38];

    m.minMagnitude = 0.0f;
    m.maxMagnitude = 1.0f;
    // At each electrode's own vertex its weight dominates, so 0.2, 0.4 and 0.6 give entries 12, 25
    // and 38, as in the jetIndex test.
    m.setScalpMapColors({0.2, 0.4, 0.6});
    EXPECT_EQ(m.m_colors[fp1], QVector4D(0, 0.3125f, 1, 1));
    EXPECT_EQ(m.m_colors[cz], QVector4D(0.125f, 1, 0.875f, 1));
    EXPECT_EQ(m.m_colors[o2], QVector4D(0.9375f, 1, 0.0625f, 1));

    // The top of the range takes entry 62, not 63; below the bottom, entry 0.
    m.maxMagnitude = 0.6f;
    m.minMagnitude = 0.3f;
    m.setScalpMapColors({0.2, 0.4, 0.6});
    EXPECT_EQ(m.m_colors[o2], QVector4D(0.5625f, 0, 0, 1));
    EXPECT_EQ(m.m_colors[fp1], QVector4D(0, 0, 0.5625f, 1));

    // A zero-width range gives entry 0 everywhere.
    m.maxMagnitude = m.minMagnitude = 0.4f;
    m.setScalpMapColors({0.2, 0.4, 0.6});
    for (const QVector4D &c : m.m_colors)
        ASSERT_EQ(c, QVector4D(0, 0, 0.5625f, 1));

    // Entries naming no electrode (0, 40) are ignored, even with the largest value.
    m.minMagnitude = 0.0f;
    m.maxMagnitude = 1.0f;
    m.setScalpMapColors({0.2, 0.4, 0.6});
    const QVector<QVector4D> reference = m.m_colors;
    m.electrodesToRender = {"FP1", "cz", "O2", "X", "Y"};
    m.indicesToElectrodes = {1, 20, 39, 0, 40};
    // The two extra values of 100 would take the top entry if they were read, so equality with the
    // reference shows they are skipped.
    m.setScalpMapColors({0.2, 0.4, 0.6, 100.0, 100.0});
    EXPECT_EQ(m.m_colors, reference);

    // No usable entry: back to the skin tone.
    m.indicesToElectrodes = {0, 40, 0, 0, 0};
    m.setScalpMapColors({1, 2, 3, 4, 5});
    for (const QVector4D &c : m.m_colors)
        ASSERT_EQ(c, kSkin);
}

TEST(Model, WeightsAreNormalisedInverseSquareDistances)
{
    std::unique_ptr<Model> owned = loadedScalp();
    Model &m = *owned;
    const int n = m.m_points.size();

    m.electrodesToRender = {"FP1", "FP2", "C3", "C4", "P7", "P8", "O1", "O2", "Ch9"};
    m.setSelectedElectrodes();
    // Ch9 is not in the name table, so it gets index 0 and no label, leaving eight labels.
    EXPECT_EQ(m.indicesToElectrodes.last(), 0);
    EXPECT_EQ(m.m_electrodeLabels.size(), 8);
    for (int v = 0; v < n; ++v) {
        double sum = 0;
        for (int k = 0; k < 39; ++k)
            sum += m.m_electrodeWeights[k][v];
        // The 39 rows hold normalised weights, so every vertex's column sums to 1.
        ASSERT_NEAR(sum, 1.0, 1e-6) << "vertex " << v;
    }
    // The weight of one electrode against an independent evaluation.
    const int v = n / 3;
    double s = 0;
    // These are the 0-based indices of the eight selected electrodes. Normalising 1/d² over them
    // must reproduce the weight of the third one, C3.
    for (int k : {0, 2, 17, 21, 27, 31, 36, 38})
        s += 1.0 / std::pow(m.m_electrodeDistances[k][v], 2);
    EXPECT_NEAR(m.m_electrodeWeights[17][v], (1.0 / std::pow(m.m_electrodeDistances[17][v], 2)) / s, 1e-6);

    m.electrodesToRender = {"cz"};
    m.setSelectedElectrodes();
    EXPECT_EQ(m.indicesToElectrodes, QVector<int>{20});
    EXPECT_EQ(m.m_electrodeLabels, QVector<QString>{"CZ"});
    // A single selected electrode gets weight 1 everywhere.
    for (int v2 = 0; v2 < n; ++v2)
        ASSERT_EQ(m.m_electrodeWeights[19][v2], 1.0);

    // Selecting CZ twice gives two labels, but both add into one weight row, halving it to 0.5.
    m.electrodesToRender = {"CZ", "CZ"};
    m.setSelectedElectrodes();
    EXPECT_EQ(m.m_electrodeLabels.size(), 2);
    for (int v2 = 0; v2 < n; ++v2)
        ASSERT_EQ(m.m_electrodeWeights[19][v2], 0.5);

    // An empty selection clears the indices and the disc triangles and zeroes every weight row.
    m.electrodesToRender.clear();
    m.setSelectedElectrodes();
    EXPECT_TRUE(m.indicesToElectrodes.isEmpty());
    EXPECT_TRUE(m.m_pointSecondSelectedIndices.isEmpty());
    for (const auto &w : m.m_electrodeWeights)
        ASSERT_EQ(w, QVector<double>(n, 0.0));
}

TEST(Model, DamagedResourcesAreRefusedAndLeaveTheModelAsItWas)
{
    QTemporaryDir dir;
    std::unique_ptr<Model> owned = loadedScalp();
    Model &m = *owned;
    const auto points = m.m_points;
    const auto box = std::make_pair(m.boxMin, m.boxMax);

    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // Payload writes big-endian counts, floats and ints, which are then compressed. The cases are
    // a count beyond the data, a corner 3 in a three-point mesh, a negative corner, and a
    // qCompress length prefix replaced by 0x7fffffff. The last two are plain text and no bytes.
    const QVector<Case> scalps = {
        {"counts beyond the data", qCompress(Payload().i(1000).i(3).f(0).f(0).f(0).i(0).i(0).i(0).bytes)},
        {"corner outside the mesh", qCompress(Payload().i(3).i(3).f(0).f(0).f(0).f(1).f(0).f(0).f(0).f(1).f(0).i(0).i(1).i(3).bytes)},
        {"negative corner", qCompress(Payload().i(3).i(3).f(0).f(0).f(0).f(1).f(0).f(0).f(0).f(1).f(0).i(0).i(-1).i(2).bytes)},
        {"claims a huge length", QByteArray::fromHex("7fffffff") + qCompress(QByteArray("x")).mid(4)},
        {"not compressed", QByteArray("plain text, not a model")},
        {"empty", QByteArray()},
    };
    for (const Case &c : scalps) {
        const QString path = writeFile(dir, "bad.comp", c.bytes);
        EXPECT_FALSE(m.openScalpObjBinary(path)) << c.what;
        EXPECT_EQ(m.m_points, points) << c.what;
        EXPECT_EQ(m.boxMin, box.first) << c.what;
        EXPECT_EQ(m.boxMax, box.second) << c.what;
        // Each bad scalp file is also offered as electrode geometry, which must fail and leave no
        // electrode points.
        EXPECT_FALSE(m.openElectrodesGeometryFile(path)) << c.what;
        EXPECT_TRUE(m.m_electrodePoints.isEmpty()) << c.what;
    }
    EXPECT_FALSE(m.openScalpObjBinary(dir.filePath("missing.comp")));

    // Electrode corners are 1-based: 0 and N + 1 lie outside.
    for (int corner : {0, 4}) {
        // Here the electrode format accepts 1 to 3 for three points, while the scalp case above
        // already refused corner 3.
        const QString path = writeComp(dir, "discs.comp",
                                       Payload().i(3).i(3).f(0).f(0).f(0).f(1).f(0).f(0).f(0).f(1).f(0)
                                           .i(1).i(2).i(corner).f(5).f(5).f(5).bytes);
        EXPECT_FALSE(m.openElectrodesGeometryFile(path)) << corner;
        EXPECT_TRUE(m.m_electrodePoints.isEmpty());
    }

    // Distances of another vertex count are refused; the map stays skin-coloured.
    std::unique_ptr<Model> fresh = std::make_unique<Model>();
    ASSERT_TRUE(fresh->openScalpObjBinary(scalpPath()));
    Payload rows;
    rows.i(10);
    for (int i = 0; i < 10 * 39; ++i)
        rows.f(0.1f);
    // A table for 10 vertices does not match the loaded scalp. A table with the right count but a
    // single value is too short.
    EXPECT_FALSE(fresh->loadDistancesFileBinary(writeComp(dir, "dist.comp", rows.bytes)));
    Payload shortRows;
    shortRows.i(fresh->m_points.size()).f(0.1f);
    EXPECT_FALSE(fresh->loadDistancesFileBinary(writeComp(dir, "short.comp", shortRows.bytes)));
    // After the refusals no closest vertices or distance columns are kept, so selection makes no
    // weights and the scalp keeps its skin tone.
    EXPECT_TRUE(fresh->electrodeClosestVertex.isEmpty());
    for (const auto &d : fresh->m_electrodeDistances)
        EXPECT_TRUE(d.isEmpty());
    fresh->electrodesToRender = {"CZ", "T8"};
    fresh->setSelectedElectrodes();
    fresh->maxMagnitude = 1;
    fresh->setScalpMapColors({1, 2});
    for (const QVector4D &c : fresh->m_colors)
        ASSERT_EQ(c, kSkin);
}

TEST(Model, ColouringAndSelectionSkipEntriesWhosePreconditionsFail)
{
    std::unique_ptr<Model> owned = loadedScalp();
    Model &m = *owned;
    const int n = m.m_points.size();
    m.electrodesToRender = {"FP1", "CZ", "O2"};
    m.setSelectedElectrodes();
    m.maxMagnitude = 1.0f;

    // Fewer values than labels: the labels without a value are skipped.
    // (At another electrode's vertex FP1's weight is practically 0.)
    const QVector4D entry0(0, 0, 0.5625f, 1);
    m.setScalpMapColors({0.2});
    // Only FP1 has a value; 0.2 gives entry 12 at its vertex.
    EXPECT_EQ(m.m_colors[m.electrodeClosestVertex[0]], QVector4D(0, 0.3125f, 1, 1));
    EXPECT_EQ(m.m_colors[m.electrodeClosestVertex[19]], entry0);

    // Fewer indices than labels.
    m.indicesToElectrodes = {1};
    // Only FP1 has an index, so 0.4 colours its vertex as entry 25, and O2's vertex gets entry 0.
    m.setScalpMapColors({0.4, 0.9, 0.9});
    EXPECT_EQ(m.m_colors[m.electrodeClosestVertex[0]], QVector4D(0.125f, 1, 0.875f, 1));
    EXPECT_EQ(m.m_colors[m.electrodeClosestVertex[38]], entry0);

    // A short weight vector is skipped, never read past its end.
    m.setSelectedElectrodes();
    // Truncating CZ's weight row makes CZ skipped, so its vertex shows entry 0 while O2 still
    // shows 0.2 as entry 12.
    m.m_electrodeWeights[19].resize(10);
    m.setScalpMapColors({0.2, 0.9, 0.2});
    EXPECT_EQ(m.m_colors[m.electrodeClosestVertex[19]], entry0);
    EXPECT_EQ(m.m_colors[m.electrodeClosestVertex[38]], QVector4D(0, 0.3125f, 1, 1));

    // A short distance vector leaves its label out of the weights.
    m.m_electrodeDistances[38].resize(10);
    // Weights are recomputed from the truncated distance row; O2's row stays zero while its label
    // is kept.
    m.setSelectedElectrodes();
    for (int v = 0; v < n; ++v)
        ASSERT_EQ(m.m_electrodeWeights[38][v], 0.0);
    EXPECT_EQ(m.m_electrodeLabels.size(), 3);

    // Missing closest vertices (no distances loaded): discs, but no weights.
    Model bare;
    ASSERT_TRUE(bare.openScalpObjBinary(scalpPath()));
    bare.electrodesToRender = {"CZ"};
    bare.setSelectedElectrodes();
    // Without a distance table the disc and label are still built, but the colours stay skin.
    EXPECT_EQ(bare.m_electrodeLabels.size(), 1);
    bare.maxMagnitude = 1;
    bare.setScalpMapColors({0.5});
    EXPECT_EQ(bare.m_colors.first(), kSkin);

    // A disc on an empty electrode mesh builds nothing.
    Model empty;
    // With no electrode mesh loaded, domain 46 adds no triangles, no label and no corners.
    empty.addElectrode(46, "", "CZ");
    EXPECT_TRUE(empty.m_electrodeLabels.isEmpty());
    EXPECT_TRUE(empty.m_electrodeLabelCorners.isEmpty());
    EXPECT_TRUE(empty.m_pointSecondSelectedIndices.isEmpty());
}

TEST(Model, ResetColorsWritesExactlyOneSkinToneperVertex)
{
    std::unique_ptr<Model> owned = loadedScalp();
    Model &m = *owned;
    m.m_colors.append(QVector4D(1, 2, 3, 4));
    for (QVector4D &c : m.m_colors)
        c = QVector4D(0, 0, 0, 0);
    // resetColors writes exactly one colour per point, so the extra entry beyond the vertex count
    // keeps its zeroed colour.
    m.resetColors();
    for (int v = 0; v < m.m_points.size(); ++v)
        ASSERT_EQ(m.m_colors[v], kSkin);
    EXPECT_EQ(m.m_colors.last(), QVector4D(0, 0, 0, 0));
}

TEST(Model, DiscsTakeTheirTypeColourAndAccumulate)
{
    std::unique_ptr<Model> owned = loadedScalp();
    Model &m = *owned;
    ASSERT_TRUE(m.openElectrodesGeometryFile(electrodesPath()));
    // Domain 46 must carry at least 20 triangles, which this first call adds to the second
    // selection.
    m.addElectrode(46, "+", "CZ");
    const int triangles = m.m_pointSecondSelectedIndices.size();
    EXPECT_GE(triangles / 3, 20);
    m.addElectrode(46, "-", "CZ");
    // Each call appends its disc's triangles, so a second call on the same domain doubles the
    // count.
    EXPECT_EQ(m.m_pointSecondSelectedIndices.size(), 2 * triangles);
    EXPECT_EQ(m.m_electrodeLabels, (QVector<QString>{"CZ", "CZ"}));
    EXPECT_EQ(m.m_electrodeTypes, (QVector<QString>{"+", "-"}));
    EXPECT_EQ(m.m_electrodeLabelCorners.size(), 8);
    for (int v = 0; v < m.m_electrodePoints.size(); ++v) {
        // After the calls with '+' and '-', the vertices of domain 46 are blue with alpha 0.8, and
        // every other disc vertex keeps the grey.
        const QVector4D expected = m.m_electrodeDomains[v] == 46.0f ? QVector4D(0, 0, 1, 0.8f) : QVector4D(0.8f, 0.8f, 0.8f, 1);
        ASSERT_EQ(m.m_electrodeColors[v], expected);
    }
    // A domain no triangle carries: no triangles, but a label with corners
    // that are not finite (skipped when labels are drawn).
    m.addElectrode(999, "", "XX");
    EXPECT_EQ(m.m_pointSecondSelectedIndices.size(), 2 * triangles);
    // Four corners are still added, bringing the total to 12.
    EXPECT_EQ(m.m_electrodeLabelCorners.size(), 12);
    EXPECT_FALSE(std::isfinite(m.m_electrodeLabelCorners.last().x()));
}

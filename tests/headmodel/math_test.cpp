/*
 * Checks the free helpers of HeadModelMath on small hand-built inputs. The helpers covered are the
 * jet colour table and the clamped index into it, inverse-distance weights and the box-to-scene
 * mapping. Also covered are vertex normals and index range checks, the splitting of label quads,
 * the corner rows chosen for electrode labels and pixel-perfect glyph sizes. The jet table is
 * checked both as the free function and as Model::jetColor, which must give identical colours.
 */
#include <gtest/gtest.h>

#include "headmodelmath.h"
#include "model.h"

#include <cmath>
#include <limits>

using namespace HeadModelMath;

// These are sampled keys of the table. Keys 63 and 64 lie beyond the largest index jetIndex
// returns (62), and they check that the dark red keeps falling in steps of 0.0625.
TEST(HeadModelMath, JetTableKeysAndContinuation)
{
    const struct
    {
        int k;
        QVector4D colour;
    } keys[] = {
        {0, {0, 0, 0.5625f, 1}},      {7, {0, 0, 1, 1}},          {12, {0, 0.3125f, 1, 1}},
        {23, {0, 1, 1, 1}},           {25, {0.125f, 1, 0.875f, 1}}, {38, {0.9375f, 1, 0.0625f, 1}},
        {39, {1, 1, 0, 1}},           {55, {1, 0, 0, 1}},         {62, {0.5625f, 0, 0, 1}},
        {63, {0.5f, 0, 0, 1}},        {64, {0.4375f, 0, 0, 1}},
    };
    for (const auto &key : keys) {
        EXPECT_EQ(jetColor(key.k), key.colour) << key.k;
        EXPECT_EQ(Model::jetColor(key.k), key.colour) << key.k;
    }
}

// In the range 0 to 1, the values 0.2, 0.4 and 0.6 give 12, 25 and 38. The value 1.0 and above
// clamp to 62, and below 0 gives 0. An empty range, NaN, 1e30 over a range of 1e-30 and 1e12 all
// give 0 rather than the top entry.
TEST(HeadModelMath, JetIndexClampsAndRefusesWhatIsNotANumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double value;
        float lo, hi;
        int expected;
    } cases[] = {
        {0.2, 0, 1, 12},   {0.4, 0, 1, 25},    {0.6, 0, 1, 38},   {1.0, 0, 1, 62}, {5.0, 0, 1, 62},
        {-0.1, 0, 1, 0},   {0.5, 0.5f, 0.5f, 0}, {0.4, 0.5f, 0.5f, 0}, {nan, 0, 1, 0}, {1e30, 0, 1e-30f, 0}, {1e12, 0, 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jetIndex(c.value, c.lo, c.hi), c.expected) << c.value << " in " << c.lo << ".." << c.hi;
}

// With exponent 2, the distances 0.1 and 0.2 give raw weights 100 and 25, a ratio of 4. A distance
// of 5e-10 takes the whole weight, exactly 1, and equal distances split evenly.
TEST(HeadModelMath, ShepardWeightsSumToOne)
{
    const float d[] = {0.1f, 0.2f, 0.4f, 5e-10f};
    float w[4];
    shepardWeights(d, 3, 2, w);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-6);
    EXPECT_NEAR(w[0] / w[1], 4.0, 1e-5);
    shepardWeights(d, 4, 2, w);
    EXPECT_EQ(w[3], 1.0f);
    const float twice[] = {0.3f, 0.3f};
    shepardWeights(twice, 2, 2, w);
    EXPECT_EQ(w[0], 0.5f);
}

// The box extents are 173, 207 and 173, so the largest, 207, sets the scale and the centre (90,
// 109, 87) maps to the origin. So lo.x maps to -86.5 / 207 = -173/414, and hi.y maps to 103.5 /
// 207 = 0.5.
TEST(HeadModelMath, SceneMappingCentresTheBoxAndScalesItsLargestExtentToOne)
{
    const QVector3D lo(3.5f, 5.5f, 0.5f), hi(176.5f, 212.5f, 173.5f);
    EXPECT_NEAR(sceneScale(lo, hi), 1.0 / 207.0, 1e-9);
    EXPECT_EQ(mapToScene(QVector3D(90, 109, 87), lo, hi), QVector3D(0, 0, 0));
    EXPECT_NEAR(mapToScene(hi, lo, hi).y(), 0.5f, 1e-7);
    EXPECT_NEAR(mapToScene(lo, lo, hi).x(), -173.0 / 414.0, 1e-7);
}

TEST(HeadModelMath, NormalsOfAWoundSquare)
{
    const QVector<QVector3D> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
    // The third triangle names vertex 99, outside the five points, and must not disturb the
    // result. Vertex 4 is in no triangle, so its normal stays zero.
    const QVector<int> ccw = {0, 1, 2, 0, 2, 3, 0, 1, 99};
    const auto n = vertexNormals(points, ccw, false);
    EXPECT_EQ(n[0], QVector3D(0, 0, 1));
    EXPECT_EQ(n[2], QVector3D(0, 0, 1));
    EXPECT_EQ(n[4], QVector3D(0, 0, 0));
    // Passing true turns the square's normal to point down. indicesWithin accepts only indices
    // from 0 to count - 1.
    EXPECT_EQ(vertexNormals(points, ccw, true)[1], QVector3D(0, 0, -1));
    EXPECT_TRUE(indicesWithin({0, 4}, 5));
    EXPECT_FALSE(indicesWithin({0, 5}, 5));
    EXPECT_FALSE(indicesWithin({-1}, 5));
}

// Splitting the 6 by 2 rectangle into n quads cuts the q0 to q1 edge at x = 6j/n. The last quad
// ends exactly on q1, and n = 0 gives no quads.
TEST(HeadModelMath, LabelQuadsSplitIntoEqualShares)
{
    const QVector3D q0(0, 0, 0), q1(6, 0, 0), q2(6, 2, 0), q3(0, 2, 0);
    const auto two = splitLabelQuad(q0, q1, q2, q3, 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0][1], QVector3D(3, 0, 0));
    EXPECT_EQ(two[0][2], QVector3D(3, 2, 0));
    EXPECT_EQ(two[1][0], QVector3D(3, 0, 0));
    EXPECT_EQ(two[1][3], QVector3D(3, 2, 0));
    const auto three = splitLabelQuad(q0, q1, q2, q3, 3);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0][1], QVector3D(2, 0, 0));
    EXPECT_EQ(three[0][2], QVector3D(2, 2, 0));
    EXPECT_EQ(three[1][1], QVector3D(4, 0, 0));
    EXPECT_EQ(three[2][3], QVector3D(4, 2, 0));
    for (int n : {1, 4, 5}) {
        const auto quads = splitLabelQuad(q0, q1, q2, q3, n);
        ASSERT_EQ(quads.size(), n);
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(quads[j][0].x(), 6.0 * j / n, 1e-5);
            EXPECT_NEAR(quads[j][1].x(), 6.0 * (j + 1) / n, 1e-5);
            EXPECT_EQ(quads[j][2].y(), 2.0f);
        }
        EXPECT_EQ(quads.last()[1], q1);
    }
    EXPECT_TRUE(splitLabelQuad(q0, q1, q2, q3, 0).isEmpty());
}

// Whole rows are compared, so a change to any corner of any row fails. The tests cover a name with
// a frontward direction (T8, PZ, C3, OZ, CP2), FZ with two directions, P7 with a backward one, and
// lower-case cz with a NaN direction, which gives the front row.
TEST(HeadModelMath, LabelCornerRows)
{
    using C = std::array<CornerPair, 4>;
    const C right = {{{MinZ, MinY}, {MinZ, MaxY}, {MaxY, MaxZ}, {MaxZ, MinY}}};
    const C left = {{{MinZ, MaxY}, {MinZ, MinY}, {MinY, MaxZ}, {MaxZ, MaxY}}};
    const C top = {{{MaxX, MaxY}, {MaxY, MinX}, {MinX, MinY}, {MinY, MaxX}}};
    const C front = {{{MinZ, MaxX}, {MinX, MinZ}, {MinX, MaxZ}, {MaxZ, MaxX}}};
    const C back = {{{MinX, MinZ}, {MinZ, MaxX}, {MaxX, MaxZ}, {MaxZ, MinX}}};
    const C mid = {{{MinX, MinY}, {MinY, MaxX}, {MaxX, MaxY}, {MaxY, MinX}}};
    const QVector3D up(0, 0.1f, 1), frontward(0, 1, 0.1f), backward(0, -0.5f, 0.2f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(labelCorners("T8", frontward), right);
    EXPECT_EQ(labelCorners("PZ", frontward), mid);
    EXPECT_EQ(labelCorners("C3", frontward), left);
    EXPECT_EQ(labelCorners("OZ", frontward), back);
    EXPECT_EQ(labelCorners("CP2", frontward), top);
    EXPECT_EQ(labelCorners("FZ", up), top);
    EXPECT_EQ(labelCorners("FZ", frontward), front);
    EXPECT_EQ(labelCorners("P7", backward), left);
    EXPECT_EQ(labelCorners("cz", QVector3D(nan, nan, nan)), front);
}

TEST(HeadModelMath, PixelPerfectGlyphSizes)
{
    EXPECT_FLOAT_EQ(pixelPerfectGlyphSize(256, 0.0f, 36 / 256.0f), 0.36f);
    EXPECT_FLOAT_EQ(pixelPerfectGlyphSize(256, 10 / 256.0f, 31 / 256.0f), 0.21f);
    EXPECT_FLOAT_EQ(pixelPerfectGlyphSize(256, 0.0f, 10.7f / 256.0f), 0.10f);
    EXPECT_EQ(pixelPerfectGlyphSize(256, 0.0f, std::numeric_limits<float>::infinity()), 0.0f);
}

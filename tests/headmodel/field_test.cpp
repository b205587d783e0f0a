/*
 * Checks the HeadModelMath helpers, and Model's combination of per-electrode field maps, against
 * values computed independently in double precision. FieldFixture fills a Model with points on two
 * concentric spheres and, on request, writes each electrode's analytic field into the model's
 * per-electrode arrays. reference recombines those arrays with the multipliers from
 * electrodeMultipliers. The tests set the model's combination vectors, domain and quantity, then
 * call calculateCombination, the range and colouring methods or calculateNormalInfluenceMap. Maps,
 * ranges, colours and influence components are compared with the expected numbers.
 */
#include <gtest/gtest.h>

#include "headmodelmath.h"
#include "headmodeltestutil.h"
#include "model.h"

#include <cmath>
#include <limits>

using namespace HeadModelMath;
using namespace headtest;

namespace {

constexpr double kPi = 3.141592653589793;

// A brain-sized model without triangles: 163453 points on a sphere inside the
// cap, the first third white matter (30), the rest grey matter (18), and the
// analytic field of 1 mA between CZ and each electrode in an infinite
// homogeneous conductor, given per vertex as potential, tangential field and
// normal current density.
struct FieldFixture
{
    // The model holds no triangles; only per-vertex arrays are used.
    Model model;
    // Unscaled positions and unit outward normals. The model stores raw / 200, while the fields
    // are evaluated at raw.
    QVector<QVector3D> raw;
    QVector<QVector3D> normals;

    FieldFixture()
    {
        const int n = Model::kBrainVertexCount;
        model.m_points.resize(n);
        model.m_colors = QVector<QVector4D>(n, QVector4D(0.8f, 0.8f, 0.8f, 1));
        model.m_domains.resize(n);
        raw.resize(n);
        normals.resize(n);
        // The golden angle, π(3 − √5) ≈ 2.39996 rad. Stepping the longitude by it while z runs
        // evenly from 1 − 1/n to −1 + 1/n spreads the points nearly evenly over the sphere.
        const double golden = kPi * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < n; ++i) {
            const double z = 1.0 - 2.0 * (i + 0.5) / n;
            const double r = std::sqrt(1.0 - z * z);
            const QVector3D u(float(r * std::cos(golden * i)), float(r * std::sin(golden * i)), float(z));
            // Indices below n / 3 form the inner sphere of radius 50 with code 30. The rest lie on
            // radius 60 with code 18, and both spheres are centred on (90, 109, 80).
            const float radius = i < n / 3 ? 50.0f : 60.0f;
            raw[i] = QVector3D(90, 109, 80) + radius * u;
            normals[i] = u;
            model.m_points[i] = raw[i] / 200.0f;
            model.m_domains[i] = i < n / 3 ? 30.0f : 18.0f;
        }
    }

    static QVector3D gradientTerm(const QVector3D &r, const QVector3D &source)
    {
        // d / |d|³ is minus the gradient of 1 / |r − s|, so the difference of two such terms times
        // 1 / (4πσ) is the field E = −∇V for the potential below.
        const QVector3D d = r - source;
        const float len = d.length();
        return d / (len * len * len);
    }

    // Loads the field of electrode k (CZ injecting +1 mA, k taking it back).
    void loadField(int k)
    {
        const int n = Model::kBrainVertexCount;
        // Index 19 is taken as CZ, and the montage test's last check confirms that the name CZ
        // resolves to 19.
        const QVector3D cz = model.electrodePositions[19];
        const QVector3D e = model.electrodePositions[k];
        auto &p = model.m_valuePotential[k], &tx = model.m_valuetx[k], &ty = model.m_valuety[k],
             &tz = model.m_valuetz[k], &nj = model.m_valuenJ[k];
        p.resize(n);
        tx.resize(n);
        ty.resize(n);
        tz.resize(n);
        nj.resize(n);
        for (int v = 0; v < n; ++v) {
            const double sigma = conductivity(model.m_domains[v]);
            const QVector3D r = raw[v];
            // Point-source potential. For σ = 0.4 and distances 10 and 20 it is (1 /
            // (4π·0.4))·(0.1 − 0.05) ≈ 0.00995.
            p[v] = float(1.0 / (4 * kPi * sigma) * (1.0 / (r - cz).length() - 1.0 / (r - e).length()));
            const QVector3D field = float(1.0 / (4 * kPi * sigma)) * (gradientTerm(r, cz) - gradientTerm(r, e));
            // en is the normal component of the field. The tangential part is what remains after
            // removing it, and the normal current density is σ·en.
            const float en = QVector3D::dotProduct(field, normals[v]);
            const QVector3D tangential = field - en * normals[v];
            tx[v] = tangential.x();
            ty[v] = tangential.y();
            tz[v] = tangential.z();
            nj[v] = float(sigma * en);
        }
    }

    // The reference map of one quantity for the given multipliers, in doubles.
    double reference(int q, int v, const QVector<std::pair<int, double>> &terms) const
    {
        // Sums each per-electrode component weighted by its multiplier, then forms the quantity. q
        // 0 gives the potential, 1 the total field magnitude ×1000 with N/σ as the normal field, 2
        // the normal field negated ×1000, 3 its absolute value ×1000, and any other q the
        // tangential magnitude ×1000.
        double P = 0, X = 0, Y = 0, Z = 0, N = 0;
        for (const auto &t : terms) {
            const int k = t.first;
            const double m = t.second;
            P += double(model.m_valuePotential[k][v]) * m;
            X += double(model.m_valuetx[k][v]) * m;
            Y += double(model.m_valuety[k][v]) * m;
            Z += double(model.m_valuetz[k][v]) * m;
            // For q 3, each electrode's normal current density is made absolute before it is
            // weighted.
            N += (q == 3 ? std::fabs(double(model.m_valuenJ[k][v])) : double(model.m_valuenJ[k][v])) * m;
        }
        const double sigma = conductivity(model.m_domains[v]);
        switch (q) {
        case 0:
            return P;
        case 1:
            return 1000 * std::sqrt(X * X + Y * Y + Z * Z + (N / sigma) * (N / sigma));
        case 2:
            return -1000 * N / sigma;
        case 3:
            return 1000 * std::fabs(N) / sigma;
        default:
            return 1000 * std::sqrt(X * X + Y * Y + Z * Z);
        }
    }
};

int nameIndex(const Model &m, const char *name)
{
    // indexOf returns -1 for a name that is not in the list.
    return m.m_electrodeNames.indexOf(QString::fromLatin1(name));
}

} // namespace

TEST(FieldMath, MultipliersOfDirectCurrentReturnsAndAlternatingCurrent)
{
    // 1 mA DC at FP2 with a return: -D and +D.
    auto m = electrodeMultipliers({1.0f, 0.0f}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 3}, 0.0f);
    EXPECT_EQ(m.values, (QVector<float>{-1.0f, 1.0f}));
    EXPECT_EQ(m.returnPosition, 1);
    // Two type-3 positions: only the later one is the return.
    m = electrodeMultipliers({1.0f, 2.0f, 0.5f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {3, 0, 3}, 0.0f);
    // The return gets 2, but nonReturnSum is −2, not −1 − 2 = −3, so the earlier type-3 position's
    // −1 is left out of that sum.
    EXPECT_EQ(m.values, (QVector<float>{-1.0f, -2.0f, 2.0f}));
    EXPECT_EQ(m.nonReturnSum, -2.0f);
    // tACS at t = 0: phase 0 gives A, phase 180 gives -A; amplitude 0 adds nothing.
    m = electrodeMultipliers({0, 0, 0}, {2.0f, 2.0f, 0.0f}, {10, 10, 10}, {0, 180, 90}, {0, 0, 0}, {0, 0, 0}, 0.0f);
    EXPECT_FLOAT_EQ(m.values[0], 2.0f);
    EXPECT_FLOAT_EQ(m.values[1], -2.0f);
    EXPECT_EQ(m.values[2], 0.0f);
    // tRNS is subtracted; a quarter period later the cosine is 0.
    m = electrodeMultipliers({0}, {1}, {1}, {0}, {0.25f}, {0}, 0.25f);
    // At t = 0.25 with frequency 1, cos(2π·0.25) = 0, which leaves only −0.25 from the noise
    // amplitude.
    EXPECT_NEAR(m.values[0], -0.25f, 1e-6);
}

TEST(FieldMath, InfluenceMatrixAndQuadraticForms)
{
    // Two ordinary electrodes: DC product + averaged tACS product + tRNS product.
    const QVector<double> t = influenceMatrix({1, -1}, {2, 2}, {10, 10}, {0, 180}, {0.5f, 0.25f}, {0, 0});
    // The diagonal is D² + A²/2 + noise², here 1 + 2 + 0.25 = 3.25. The off-diagonal t[1] uses
    // 0.5·0.25 for the noise, and the cosine of the 180° phase gap turns its tACS part into −2.
    EXPECT_DOUBLE_EQ(t[0], 1 + 0.5 * 4 + 0.25);
    EXPECT_NEAR(t[1], -1 - 0.5 * 4 + 0.125, 1e-12);
    EXPECT_DOUBLE_EQ(t[3], 1 + 2 + 0.0625);
    // Different frequencies: no tACS term.
    const QVector<double> d = influenceMatrix({0, 0}, {2, 3}, {10, 11}, {0, 0}, {0, 0}, {0, 0});
    EXPECT_EQ(d[1], 0.0);
    // A return row sums the tACS terms of the ordinary electrodes.
    const QVector<double> r = influenceMatrix({0, 0, 0}, {1, 2, 0}, {5, 5, 5}, {0, 0, 0}, {0, 0, 0}, {0, 0, 3});
    // Row 2 belongs to the return. Its entry against electrode 0 is 0.5·1·1 + 0.5·2·1 = 1.5,
    // although the return's own amplitude is 0.
    EXPECT_NEAR(r[2 * 3 + 0], 0.5 * 1 * 1 + 0.5 * 2 * 1, 1e-6);
    const double f[2] = {2.0, 3.0};
    const QVector<double> m = {1, 2, 3, 4};
    // quadraticForm pairs f[i] and f[j] with m[j·n + i]: 2·1·2 + 2·3·3 + 3·2·2 + 3·4·3 = 70.
    EXPECT_DOUBLE_EQ(quadraticForm(f, m, 2), 2 * 1 * 2 + 2 * 3 * 3 + 3 * 2 * 2 + 3 * 4 * 3);
}

TEST(FieldMath, ColourWindowLevelsAndConductivity)
{
    // The range −5..5 spans 64 levels: −5 maps to level 0 and 5 to level 64.
    ColourWindow w = colourWindow(5.0f, -5.0f, 100.0f, 0.0f);
    EXPECT_DOUBLE_EQ(w.currentMax, 5.0);
    EXPECT_DOUBLE_EQ(w.currentMin, -5.0);
    EXPECT_EQ(fieldLevel((-5.0 - w.currentMin) / w.step), 0);
    EXPECT_EQ(fieldLevel((5.0 - w.currentMin) / w.step), 64);
    EXPECT_EQ(fieldLevelColor(0, true), QVector4D(0, 0, 0.5625f, 1));
    EXPECT_EQ(fieldLevelColor(64, true), QVector4D(0.4375f, 0, 0, 1));
    // Levels above 64 take the level-64 colour. Level −1 takes the level-0 colour when the flag is
    // true and blue 0.5 when it is false.
    EXPECT_EQ(fieldLevelColor(70, true), QVector4D(0.4375f, 0, 0, 1));
    EXPECT_EQ(fieldLevelColor(-1, true), QVector4D(0, 0, 0.5625f, 1));
    EXPECT_EQ(fieldLevelColor(-1, false), QVector4D(0, 0, 0.5f, 1));
    // Non-negative data a..b: the top lands below 64 because the span is a + b.
    w = colourWindow(4.0f, 1.0f, 100.0f, 0.0f);
    // The step here is (1 + 4) / 64, so 4 lands at (4 − 1) / (5 / 64) = 38.4, floored to 38.
    EXPECT_EQ(fieldLevel((4.0 - w.currentMin) / w.step), int(std::floor(64.0 * 3 / 5)));
    // A zero step gives level 0, never an infinite conversion.
    w = colourWindow(0.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ(fieldLevel((1.0 - w.currentMin) / w.step), 0);
    EXPECT_EQ(fieldLevel(std::numeric_limits<double>::quiet_NaN()), 0);
    // Code 0 gives 0.33, 18 gives 0.4 and 30 gives 0.15. 18.5 still gives 0.4, so the lookup does
    // not need an exact code.
    EXPECT_DOUBLE_EQ(conductivity(0.0f), 0.33);
    EXPECT_DOUBLE_EQ(conductivity(18.0f), 0.4);
    EXPECT_DOUBLE_EQ(conductivity(30.0f), 0.15);
    EXPECT_DOUBLE_EQ(conductivity(18.5f), 0.4);
}

TEST(FieldSuperposition, MontageMapsMatchTheAnalyticField)
{
    FieldFixture f;
    Model &m = f.model;
    const int fp2 = nameIndex(m, "FP2"), f3 = nameIndex(m, "F3"), t7 = nameIndex(m, "T7"), t8 = nameIndex(m, "T8");
    for (int k : {fp2, f3, t7, t8})
        f.loadField(k);

    struct Montage
    {
        const char *what;
        QVector<QString> names;
        QVector<int> types;
        QVector<float> currents, amplitudes, frequencies, phases, noise;
    };
    const QVector<Montage> montages = {
        {"1 mA DC at FP2, F3 returns", {"FP2", "F3"}, {0, 3}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"tACS pair at t = 0, phases 0 and 180", {"T7", "T8"}, {0, 0}, {0, 0}, {1, 1}, {10, 10}, {0, 180}, {0, 0}},
        {"CZ adds nothing", {"FP2", "CZ", "F3"}, {0, 0, 3}, {1, 5, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Montage &montage : montages) {
        m.electrodeNamesForCombination = montage.names;
        // Indices start at −1, so calculateCombination must look each name up. The last check
        // shows it writes back FP2, 19 and F3.
        m.electrodeIndicesForCombination = QVector<int>(montage.names.size(), -1);
        m.electrodeTypesForCombination = montage.types;
        m.combinationCurrents = montage.currents;
        m.combinationAmplitudes = montage.amplitudes;
        m.combinationFrequencies = montage.frequencies;
        m.combinationPhases = montage.phases;
        m.combinationNoiseAmplitudes = montage.noise;
        m.tACSSimulationTime = 0.0f;
        const Multipliers mult = electrodeMultipliers(montage.currents, montage.amplitudes, montage.frequencies,
                                                      montage.phases, montage.noise, montage.types, 0.0f);
        QVector<std::pair<int, double>> terms;
        // CZ gets no term because each fixture field already has CZ as its injecting electrode, so
        // CZ's own current must add nothing.
        for (int i = 0; i < montage.names.size(); ++i)
            if (montage.names[i] != "CZ")
                terms.append({nameIndex(m, montage.names[i].toLatin1().constData()), mult.values[i]});
        // Every montage is checked in both domains for all five quantities. Quantities 2 and 3
        // both land in combinedNormal.
        for (float domain : {18.0f, 30.0f}) {
            m.m_domain = domain;
            for (int q = 0; q <= 4; ++q) {
                m.m_magnitude = q;
                m.calculateCombination();
                const QVector<float> &map = q == 0 ? m.combinedPotential
                                          : q == 1 ? m.combinedMagnitude
                                          : q == 4 ? m.combinedTangential
                                                   : m.combinedNormal;
                double worst = 0;
                for (int v = 0; v < Model::kBrainVertexCount; ++v) {
                    // Vertices outside the selected domain must be exactly zero in the map.
                    if (m.m_domains[v] != domain) {
                        ASSERT_EQ(map[v], 0.0f);
                        continue;
                    }
                    const double want = f.reference(q, v, terms);
                    const double got = map[v];
                    // Relative error, with the scale floored at 1e-4 so that near-zero reference
                    // values do not inflate it.
                    const double scale = std::max(std::fabs(want), 1e-3 * 1000 * 1e-4);
                    worst = std::max(worst, std::fabs(got - want) / scale);
                }
                EXPECT_LT(worst, 1e-4) << montage.what << ", domain " << domain << ", quantity " << q;
            }
        }
    }
    EXPECT_EQ(m.electrodeIndicesForCombination, (QVector<int>{fp2, 19, f3}));
}

TEST(FieldSuperposition, MissingFieldsAndUnknownNamesAreSkippedNotRead)
{
    FieldFixture f;
    Model &m = f.model;
    const int fp2 = nameIndex(m, "FP2");
    f.loadField(fp2);
    // Only 100 normal values remain, so any quantity that needs them must be skipped rather than
    // read past the end.
    m.m_valuenJ[fp2].resize(100); // a damaged normal component
    m.electrodeNamesForCombination = {"FP2", "XX", "F3"};
    m.electrodeIndicesForCombination = {0, 0, 0};
    m.electrodeTypesForCombination = {0, 0, 3};
    m.combinationCurrents = {1, 1, 0};
    m.combinationAmplitudes = {0, 0, 0};
    m.combinationFrequencies = {0, 0, 0};
    m.combinationPhases = {0, 0, 0};
    m.combinationNoiseAmplitudes = {0, 0, 0};
    m.m_domain = 18.0f;
    m.m_magnitude = 0; // the potential is complete
    m.calculateCombination();
    // The unknown name XX must come back as −1 in place of the 0 set above.
    EXPECT_EQ(m.electrodeIndicesForCombination[1], -1);
    // The last vertex lies far beyond index 100, so a non-zero potential there shows FP2's
    // complete potential was used.
    EXPECT_NE(m.combinedPotential[Model::kBrainVertexCount - 1], 0.0f);
    m.m_magnitude = 2; // needs the damaged normal component: left out
    m.calculateCombination();
    for (float x : m.combinedNormal)
        ASSERT_EQ(x, 0.0f);
    // Neither the range nor the influence map may read the short normal array, so influenceTx
    // stays empty.
    m.calculateMaxMinCombinedValues();
    m.calculateNormalInfluenceMap();
    EXPECT_TRUE(m.influenceTx.isEmpty());
    // Quantities outside 0..4 neither compute nor colour.
    m.m_magnitude = 7;
    const QVector<QVector4D> before = m.m_colors;
    m.calculateCombination();
    m.setSelectedIndicesColors();
    EXPECT_EQ(m.m_colors, before);
}

TEST(FieldSuperposition, SymmetricRangeCases)
{
    FieldFixture f;
    Model &m = f.model;
    const int fp2 = nameIndex(m, "FP2");
    m.m_valuePotential[fp2] = QVector<float>(Model::kBrainVertexCount, 0.0f);
    m.electrodeNamesForCombination = {"FP2"};
    m.electrodeIndicesForCombination = {fp2};
    m.electrodeTypesForCombination = {0};
    // A current of −1 on an ordinary electrode gives multiplier +1, so the combined potential
    // equals the values written below.
    m.combinationCurrents = {-1};
    m.combinationAmplitudes = {0};
    m.combinationFrequencies = {0};
    m.combinationPhases = {0};
    m.combinationNoiseAmplitudes = {0};
    m.m_magnitude = 0;
    m.m_domain = 18.0f;
    m.resetCombinedValues();
    const struct
    {
        float lo, hi, wantMin, wantMax;
    } cases[] = {{-2, 5, -5, 5}, {-5, 2, -5, 5}, {1, 4, 1, 4}, {-5, -2, -5, 5}};
    for (const auto &c : cases) {
        // Grey-matter potentials spread from lo to hi (the multiplier is +1).
        int seen = 0;
        const int grey = Model::kBrainVertexCount - Model::kBrainVertexCount / 3;
        for (int v = 0; v < Model::kBrainVertexCount; ++v)
            if (m.m_domains[v] == 18.0f)
                m.m_valuePotential[fp2][v] = c.lo + (c.hi - c.lo) * float(seen++) / float(grey - 1);
        m.calculateMaxMinCombinedValues();
        EXPECT_FLOAT_EQ(m.minMagnitude, c.wantMin) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ(m.maxMagnitude, c.wantMax) << c.lo << ".." << c.hi;
    }
    m.m_domain = 5.0f;
    m.calculateMaxMinCombinedValues();
    // With no vertex of code 5, both limits stay at 10000.
    EXPECT_EQ(m.minMagnitude, 10000.0f);
    EXPECT_EQ(m.maxMagnitude, 10000.0f);
}

TEST(FieldColouring, WindowLevelsAtlasFilterAndDegenerateRanges)
{
    FieldFixture f;
    Model &m = f.model;
    const int n = Model::kBrainVertexCount;
    m.resetCombinedValues();
    m.m_domain = 18.0f;
    m.m_magnitude = 2;
    int lowest = -1, highest = -1, white = 0;
    for (int v = 0; v < n; ++v) {
        if (m.m_domains[v] == 18.0f) {
            // A ramp from −3 to 3 repeats every 1000 vertices. lowest and highest record the first
            // grey vertex at each end of it.
            m.combinedNormal[v] = float(-3.0 + 6.0 * (v % 1000) / 999.0);
            if (v % 1000 == 0 && lowest < 0)
                lowest = v;
            if (v % 1000 == 999 && highest < 0)
                highest = v;
        }
    }
    // Vertex 0 lies in the inner third with code 30, so its colour must survive colouring the grey
    // domain.
    m.m_colors[white] = QVector4D(0.1f, 0.2f, 0.3f, 0.5f);
    m.setSelectedIndicesColors();
    EXPECT_EQ(m.m_currentMagnitude, 2);
    // −3 and 3 bound the symmetric window, so they take the colours of levels 0 and 64.
    EXPECT_EQ(m.m_colors[lowest], QVector4D(0, 0, 0.5625f, 1));
    EXPECT_EQ(m.m_colors[highest], QVector4D(0.4375f, 0, 0, 1));
    EXPECT_EQ(m.m_colors[white], QVector4D(0.1f, 0.2f, 0.3f, 0.5f)) << "another domain keeps its colour";

    // Absolute values for quantity 3, with the range taken from them.
    m.m_magnitude = 3;
    m.setSelectedIndicesColors();
    // Vertex lowest + 500 holds −3 + 6·500/999 ≈ 0.003, the smallest absolute value in the ramp,
    // while 3 is the largest.
    EXPECT_FLOAT_EQ(m.minMagnitude, std::fabs(m.combinedNormal[lowest + 500]));
    EXPECT_FLOAT_EQ(m.maxMagnitude, 3.0f);

    // The atlas filter greys what is not selected; a short atlas greys nothing.
    m.m_magnitude = 2;
    m.atlasValues = QVector<float>(n, 7.0f);
    m.atlasValues[highest] = 9.0f;
    m.selectedAtlasLabels = {9};
    m.setSelectedIndicesColors();
    // Label 9 is selected only at highest, so lowest turns grey with alpha 1.
    EXPECT_EQ(m.m_colors[lowest], QVector4D(0.8f, 0.8f, 0.8f, 1));
    EXPECT_EQ(m.m_colors[highest], QVector4D(0.4375f, 0, 0, 1));
    m.atlasValues.resize(10);
    m.setSelectedIndicesColors();
    // An atlas of 10 entries does not cover the mesh, so the filter is ignored and lowest gets its
    // level colour again.
    EXPECT_EQ(m.m_colors[lowest], QVector4D(0, 0, 0.5625f, 1));
    m.selectedAtlasLabels.clear();

    // Identical values: zeroed maps and a grey mesh.
    for (float &x : m.combinedNormal)
        x = 1.5f;
    m.setSelectedIndicesColors();
    // When all values are equal, every map entry is zeroed and every vertex, vertex 0 included,
    // becomes grey with alpha 1.
    for (float x : m.combinedNormal)
        ASSERT_EQ(x, 0.0f);
    for (const QVector4D &c : m.m_colors)
        ASSERT_EQ(c, QVector4D(0.8f, 0.8f, 0.8f, 1));

    // Influence map: the data minimum can land on level -1 (blue 0.5).
    m.influenceTx = QVector<double>(n, 0.0);
    m.influenceTy = QVector<double>(n, 0.0);
    m.influenceTz = QVector<double>(n, 0.0);
    m.influenceNormal = QVector<double>(n, 0.0);
    for (int v = 0; v < n; ++v)
        m.influenceNormal[v] = 1e-6 * (v % 100);
    m.m_influenceMapMagnitude = 1;
    m.setSelectedIndicesColorsInfluenceMap();
    EXPECT_EQ(m.m_currentMagnitude, 6);
    EXPECT_EQ(m.influenceMapValues.size(), n);
    EXPECT_EQ(m.minMagnitude, 0.0f);
    for (int v = n / 3; v < n; ++v) {
        const QVector4D c = m.m_colors[v];
        ASSERT_EQ(c.w(), 1.0f);
        // Each grey vertex must be opaque, and either blue of at least 0.5 or with some red or
        // green.
        ASSERT_TRUE(c.z() >= 0.5f || c.x() > 0 || c.y() > 0) << v;
    }
    m.m_influenceMapMagnitude = 3;
    const QVector<QVector4D> before = m.m_colors;
    m.setSelectedIndicesColorsInfluenceMap();
    // Influence magnitude 3 leaves the colours unchanged.
    EXPECT_EQ(m.m_colors, before);
}

TEST(FieldSuperposition, InfluenceComponentsAreQuadraticFormsOfTheFields)
{
    FieldFixture f;
    Model &m = f.model;
    const int fp2 = nameIndex(m, "FP2"), f3 = nameIndex(m, "F3");
    f.loadField(fp2);
    f.loadField(f3);
    m.electrodeNamesForCombination = {"FP2", "F3", "CZ"};
    m.electrodeIndicesForCombination = {fp2, f3, 19};
    m.electrodeTypesForCombination = {0, 3, 0};
    m.combinationCurrents = {1.0f, 0.0f, 0.5f};
    m.combinationAmplitudes = {0.5f, 0.0f, 0.0f};
    m.combinationFrequencies = {10, 10, 10};
    m.combinationPhases = {0, 0, 0};
    m.combinationNoiseAmplitudes = {0.2f, 0.0f, 0.0f};
    // The call also rewrites the return's settings: its current becomes −(1 + 0.5) = −1.5 and its
    // noise amplitude 0.2, the only other non-zero noise.
    m.calculateNormalInfluenceMap();
    EXPECT_FLOAT_EQ(m.combinationCurrents[1], -1.5f);
    EXPECT_FLOAT_EQ(m.combinationNoiseAmplitudes[1], 0.2f);
    const QVector<double> t = influenceMatrix(m.combinationCurrents, m.combinationAmplitudes, m.combinationFrequencies,
                                              m.combinationPhases, m.combinationNoiseAmplitudes,
                                              m.electrodeTypesForCombination);
    ASSERT_EQ(m.influenceNormal.size(), Model::kBrainVertexCount);
    for (int v : {0, 5000, 100000, Model::kBrainVertexCount - 1}) {
        const double sigma = conductivity(m.m_domains[v]);
        // CZ's field column is zero, so only FP2 and F3 contribute. The normal component is the
        // current density divided by σ.
        const double fn[3] = {m.m_valuenJ[fp2][v] / sigma, m.m_valuenJ[f3][v] / sigma, 0.0};
        const double fx[3] = {m.m_valuetx[fp2][v], m.m_valuetx[f3][v], 0.0};
        double wantN = 0, wantX = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // This uses the same pairing as quadraticForm: t[c·3 + r] links fields c and r,
                // summed over all nine pairs.
                wantN += fn[c] * t[c * 3 + r] * fn[r];
                wantX += fx[c] * t[c * 3 + r] * fx[r];
            }
        EXPECT_NEAR(m.influenceNormal[v], wantN, 1e-9 * std::max(1.0, std::fabs(wantN))) << v;
        EXPECT_NEAR(m.influenceTx[v], wantX, 1e-9 * std::max(1.0, std::fabs(wantX))) << v;
    }
}

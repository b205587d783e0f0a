/*
 * Checks the brain model's combined field maps against reference arrays of doubles, and checks
 * that an electrode without a field file adds nothing to the result. Each test first registers the
 * compiled resource bundle and builds a brain Model from its geometry. It then fills the
 * combination vectors (names, indices, types, currents, amplitudes, frequencies, phases and noise)
 * and calls calculateCombination. The output map chosen by m_magnitude is then compared vertex by
 * vertex.
 */
#include <gtest/gtest.h>

#include "model.h"

#include <QFile>
#include <QResource>
#include <cmath>
#include <cstring>

namespace {

// The function-local static registers the bundle at most once per process, so both tests can call
// this and every later call returns the first result.
bool registerFieldFiles()
{
    static const bool registered =
        QResource::registerResource(QStringLiteral(HEADMODEL_FIELDS_DIR "/fields.rcc"));
    return registered;
}

// Reads the reference for one montage key and quantity index as raw doubles in host byte order, 8
// bytes each. A file that cannot be opened gives an empty vector, which the caller's size
// assertion then reports. Trailing bytes short of a whole double are dropped by the integer
// division.
QVector<double> reference(const char *montage, int q)
{
    QFile file(QStringLiteral(HEADMODEL_FIELDS_DIR "/reference/%1_%2.f64").arg(montage).arg(q));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QVector<double> values(bytes.size() / 8);
    std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * 8);
    return values;
}

} // namespace

TEST(FieldFiles, MontagesOnTheBrainMatchNumpysAnalyticField)
{
    ASSERT_TRUE(registerFieldFiles());
    Model m(QString::fromLatin1(HeadModelFiles::brainGeometry()), false);
    // Every reference file must have this many entries, one per brain vertex.
    ASSERT_EQ(m.m_points.size(), Model::kBrainVertexCount);
    struct Montage
    {
        const char *key;
        QVector<QString> names;
        QVector<int> types;
        QVector<float> dc, amplitude, frequency, phase;
    };
    // Two montages: a direct-current pair in which only FP2 carries current, and an alternating
    // pair with equal amplitude and frequency and phases 0 and 180.
    const Montage montages[] = {
        {"dc", {"FP2", "F3"}, {0, 3}, {1, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"tacs", {"T7", "T8"}, {0, 0}, {0, 0}, {1, 1}, {10, 10}, {0, 180}},
    };
    for (const Montage &montage : montages) {
        m.electrodeNamesForCombination = montage.names;
        m.electrodeIndicesForCombination = QVector<int>(montage.names.size(), -1);
        m.electrodeTypesForCombination = montage.types;
        m.combinationCurrents = montage.dc;
        m.combinationAmplitudes = montage.amplitude;
        m.combinationFrequencies = montage.frequency;
        m.combinationPhases = montage.phase;
        m.combinationNoiseAmplitudes = QVector<float>(montage.names.size(), 0.0f);
        m.tACSSimulationTime = 0.0f;
        m.m_domain = 18.0f;
        // Quantity 0 selects the potential map, 1 the magnitude and 4 the tangential map, while 2
        // and 3 both select the normal map. Each quantity is still checked against its own
        // reference file.
        for (int q = 0; q <= 4; ++q) {
            m.m_magnitude = q;
            m.calculateCombination();
            const QVector<double> want = reference(montage.key, q);
            ASSERT_EQ(want.size(), Model::kBrainVertexCount) << montage.key << q;
            const QVector<float> &map = q == 0 ? m.combinedPotential
                                      : q == 1 ? m.combinedMagnitude
                                      : q == 4 ? m.combinedTangential
                                               : m.combinedNormal;
            // The largest finite reference magnitude sets the floor of the error scale below.
            double largest = 0;
            for (double w : want)
                if (!std::isnan(w))
                    largest = std::max(largest, std::fabs(w));
            double worst = 0;
            int compared = 0;
            for (int v = 0; v < Model::kBrainVertexCount; ++v) {
                // A NaN in the reference marks a vertex that the map must leave at exactly zero.
                if (std::isnan(want[v])) {
                    ASSERT_EQ(map[v], 0.0f) << "vertex " << v << " outside the domain";
                    continue;
                }
                // This is a relative error whose divisor never falls below a thousandth of the
                // largest value, so near-zero references are not divided by a tiny number. For
                // example, with largest 2.0 and want 0.0001 the divisor is 0.002.
                const double scale = std::max(std::fabs(want[v]), 1e-3 * largest);
                worst = std::max(worst, std::fabs(map[v] - want[v]) / scale);
                ++compared;
            }
            // More than 70000 compared vertices are required, so a reference made mostly of NaN
            // cannot pass.
            EXPECT_GT(compared, 70000);
            EXPECT_LT(worst, 1e-4) << montage.key << " quantity " << q;
        }
    }
    // The loaded fields stay cached: a second run reads no file again.
    EXPECT_EQ(m.m_valuePotential[m.m_electrodeNames.indexOf("FP2")].size(), Model::kBrainVertexCount);
    // O1 is in neither montage, so its potential field stays unloaded.
    EXPECT_TRUE(m.m_valuePotential[m.m_electrodeNames.indexOf("O1")].isEmpty());
}

TEST(FieldFiles, AbsentFieldFilesAreSkipped)
{
    ASSERT_TRUE(registerFieldFiles());
    Model m(QString::fromLatin1(HeadModelFiles::brainGeometry()), false);
    m.electrodeNamesForCombination = {"O1", "FP2"};
    m.electrodeIndicesForCombination = {0, 0};
    m.electrodeTypesForCombination = {0, 3};
    m.combinationCurrents = {1, 0};
    m.combinationAmplitudes = {0, 0};
    m.combinationFrequencies = {0, 0};
    m.combinationPhases = {0, 0};
    m.combinationNoiseAmplitudes = {0, 0};
    m.m_magnitude = 1;
    m.calculateCombination();
    // O1 carries the unit current, yet its field stays empty, so any non-zero magnitude can come
    // only from FP2.
    EXPECT_TRUE(m.m_valuePotential[m.m_electrodeNames.indexOf("O1")].isEmpty());
    // Only the return's field (FP2, multiplier +1) remains.
    int nonZero = 0;
    for (float x : m.combinedMagnitude)
        nonZero += x != 0.0f ? 1 : 0;
    EXPECT_GT(nonZero, 70000);
}

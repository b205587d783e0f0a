// Electric field of a stimulation montage on the brain model of Model: the
// per-electrode field files, the superposition, the influence map and the
// field colourings.
#include "model.h"

#include "headmodelmath.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>

using namespace HeadModelMath;

namespace {

const QVector4D kGrey(0.8f, 0.8f, 0.8f, 1.0f);

} // namespace

void Model::resetCombinedValues()
{
    const int n = m_points.size();
    combinedPotential = QVector<float>(n, 0.0f);
    combinedNormal = QVector<float>(n, 0.0f);
    combinedMagnitude = QVector<float>(n, 0.0f);
    combinedTangential = QVector<float>(n, 0.0f);
}

// Loads one electrode's field file into the five per-vertex arrays of that electrode: potential,
// tx, ty, tz and nJ. The file is compressed; once unpacked it holds one record of five big-endian
// floats (20 bytes) per mesh vertex, in mesh order. A bad electrode number, an unopenable file or
// a failed unpack returns false and leaves the arrays untouched. A short file still returns true,
// with one entry per vertex in every array.
bool Model::openWolt2FileBinaryComp(QString path, int electrode)
{
    qDebug() << "Model::openWolt2FileBinaryComp" << path << electrode;
    if (electrode < 0 || electrode >= kElectrodeCount) {
        qWarning() << "Model::openWolt2FileBinaryComp: no electrode number" << electrode;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "File not found";
        return false;
    }
    QByteArray data;
    QString error;
    // The unpacked data is capped by the second argument, 512 MiB.
    if (!uncompress(file.readAll(), 512 * 1024 * 1024, &data, &error)) {
        qWarning() << "Model::openWolt2FileBinaryComp:" << path << error;
        return false;
    }
    const int n = m_points.size();
    QVector<float> *arrays[5] = {&m_valuePotential[electrode], &m_valuetx[electrode], &m_valuety[electrode],
                                 &m_valuetz[electrode], &m_valuenJ[electrode]};
    // The old values are dropped before reading, so a reload replaces rather than appends.
    for (QVector<float> *a : arrays) {
        a->clear();
        a->reserve(n);
    }
    BigEndianReader reader(data);
    float largest = 0.0f;
    int missing = 0;
    for (int v = 0; v < n; ++v) {
        // The record is counted as missing when fewer than 20 bytes are left; the five reads still
        // run for it.
        if (reader.remaining() < 20)
            ++missing;
        // Each record starts at zero for all five values.
        float values[5] = {0, 0, 0, 0, 0};
        for (float &value : values)
            reader.readFloat(&value);
        // The largest nJ value is only logged.
        largest = std::max(largest, values[4]);
        for (int k = 0; k < 5; ++k)
            arrays[k]->append(values[k]);
    }
    if (missing > 0)
        qDebug() << "Reached end of file too soon:" << missing << "records read as zeros";
    qDebug() << "Wolt2 file open finished";
    qDebug() << largest;
    return true;
}

// Resolves the montage names to electrode numbers, loads any field not yet in memory, then
// rebuilds the combined map and the colours. With an empty montage the combined maps are zeroed
// and every vertex turns grey.
void Model::calculateCombination()
{
    if (electrodeNamesForCombination.isEmpty()) {
        resetCombinedValues();
        for (QVector4D &c : m_colors)
            c = kGrey;
        return;
    }
    const int n = electrodeNamesForCombination.size();
    // The index list only grows here, so entries beyond the montage may remain from an earlier,
    // longer montage.
    if (electrodeIndicesForCombination.size() < n)
        electrodeIndicesForCombination.resize(n);
    for (int i = 0; i < n; ++i) {
        const QString &name = electrodeNamesForCombination[i];
        const int e = m_electrodeNames.indexOf(name);
        // An unknown name is stored as -1, which superpose and calculateNormalInfluenceMap then
        // skip.
        electrodeIndicesForCombination[i] = e;
        if (e < 0) {
            qWarning() << "Model::calculateCombination:" << name << "is no electrode of the model; left out";
            continue;
        }
        // A field is read from disk only on first use: an empty potential array marks an electrode
        // not loaded yet.
        if (m_valuePotential[e].isEmpty())
            openWolt2FileBinaryComp(HeadModelFiles::fieldFile(m_electrodeNames[e]), e);
    }
    // The maps are zeroed first, because superpose writes only the vertices of the current domain.
    resetCombinedValues();
    calculateCombinedValues();
}

// Writes the weighted sum of the electrode fields into the combined map of the selected quantity
// (m_magnitude): 0 potential, 1 magnitude, 4 tangential, 2 and 3 normal. Montage position i is
// weighted by multipliers[i]. Only vertices whose domain equals m_domain are written; other
// entries keep their value. With trackRange the written values also widen minMagnitude and
// maxMagnitude. Returns false, writing nothing, when the quantity is out of range, a map or the
// domains are shorter than the mesh, or, with trackRange, any used electrode lacks a needed array.
bool Model::superpose(const QVector<float> &multipliers, bool trackRange)
{
    const int n = m_points.size();
    const int q = m_magnitude;
    if (q < 0 || q > 4 || m_domains.size() < n)
        return false;
    QVector<float> *target = q == 0 ? &combinedPotential
                           : q == 1 ? &combinedMagnitude
                           : q == 4 ? &combinedTangential
                                    : &combinedNormal;
    if (target->size() < n) {
        qWarning() << "Model: the field map to write is shorter than the mesh";
        return false;
    }

    // The positions that take part: a model electrode other than CZ whose
    // arrays of the selected quantity cover the mesh.
    struct Source
    {
        const float *p = nullptr, *x = nullptr, *y = nullptr, *z = nullptr, *nj = nullptr;
        float m = 0.0f;
    };
    QVector<Source> sources;
    const bool needPotential = q == 0;
    const bool needTangential = q == 1 || q == 4;
    // Quantities 1, 2 and 3 use nJ; only 0 uses the potential, and only 1 and 4 use tx, ty and tz.
    const bool needNormal = q == 1 || q == 2 || q == 3;
    for (int i = 0; i < electrodeNamesForCombination.size() && i < multipliers.size(); ++i) {
        // The CZ position never contributes to the sum.
        if (electrodeNamesForCombination[i] == QLatin1String("CZ"))
            continue;
        const int e = i < electrodeIndicesForCombination.size() ? electrodeIndicesForCombination[i] : -1;
        if (e < 0 || e >= kElectrodeCount) {
            qWarning() << "Model: montage position" << i << "names no electrode; left out";
            continue;
        }
        // Only the arrays the quantity reads must cover the mesh; the others may be empty.
        const bool complete = (!needPotential || m_valuePotential[e].size() >= n) &&
                              (!needTangential || (m_valuetx[e].size() >= n && m_valuety[e].size() >= n &&
                                                   m_valuetz[e].size() >= n)) &&
                              (!needNormal || m_valuenJ[e].size() >= n);
        // Without trackRange an incomplete electrode is dropped and the sum goes on over the rest.
        if (!complete) {
            if (trackRange) {
                if (needPotential)
                    qDebug() << "Error accesing m_valuePotential" << m_valuePotential[e].size() << 0;
                qWarning() << "Model: the field of" << m_electrodeNames[e] << "is not loaded for every vertex";
                return false;
            }
            qWarning() << "Model: the field of" << m_electrodeNames[e]
                       << "is not loaded for every vertex; left out";
            continue;
        }
        // Raw pointers are taken after all checks; the field arrays must not change while the sum
        // runs.
        Source s;
        s.p = m_valuePotential[e].constData();
        s.x = m_valuetx[e].constData();
        s.y = m_valuety[e].constData();
        s.z = m_valuetz[e].constData();
        s.nj = m_valuenJ[e].constData();
        s.m = multipliers[i];
        sources.append(s);
    }

    float *out = target->data();
    for (int v = 0; v < n; ++v) {
        if (m_domains[v] != m_domain)
            continue;
        float P = 0, X = 0, Y = 0, Z = 0, N = 0;
        for (const Source &s : sources) {
            switch (q) {
            case 0:
                P += s.p[v] * s.m;
                break;
            case 1:
                X += s.x[v] * s.m;
                Y += s.y[v] * s.m;
                Z += s.z[v] * s.m;
                N += s.nj[v] * s.m;
                break;
            case 2:
                N += s.nj[v] * s.m;
                break;
            case 3:
                // Quantity 3 sums the absolute normal values, each still scaled by the signed
                // multiplier.
                N += std::fabs(s.nj[v]) * s.m;
                break;
            case 4:
                X += s.x[v] * s.m;
                Y += s.y[v] * s.m;
                Z += s.z[v] * s.m;
                break;
            }
        }
        // The summed normal component is divided by the conductivity of the vertex's domain before
        // it is combined.
        const double sigma = conductivity(m_domains[v]);
        float x = 0.0f;
        switch (q) {
        case 0:
            x = P;
            break;
        case 1: {
            // Magnitude is 1000·sqrt(X²+Y²+Z²+(N/σ)²); with X=0.003, Y=0.004, Z=0 and N=0 this
            // gives 1000·0.005 = 5.
            const double nf = double(N) / sigma;
            x = float(1000.0 * std::sqrt(double(X) * X + double(Y) * Y + double(Z) * Z + nf * nf));
            break;
        }
        case 2:
            // Quantity 2 is the normal field with its sign flipped, scaled by 1000.
            x = float(-(1000.0 * double(N) / sigma));
            break;
        case 3:
            x = float(1000.0 * std::fabs(double(N)) / sigma);
            break;
        case 4:
            x = float(1000.0 * std::sqrt(double(X) * X + double(Y) * Y + double(Z) * Z));
            break;
        }
        out[v] = x;
        if (trackRange) {
            maxMagnitude = std::max(maxMagnitude, x);
            minMagnitude = std::min(minMagnitude, x);
        }
    }
    return true;
}

// Recomputes the combined map for the present time point and recolours the mesh. It runs only on a
// mesh with kBrainVertexCount vertices. The result of superpose is not checked, so a failed sum
// leaves the map as it was before colouring.
void Model::calculateCombinedValues()
{
    qDebug() << "Model::calculateCombinedValues electrodeIndicesForCombination.size()"
             << electrodeIndicesForCombination.size();
    QElapsedTimer clock;
    clock.start();
    if (m_points.size() != kBrainVertexCount)
        return;
    const Multipliers m =
        electrodeMultipliers(combinationCurrents, combinationAmplitudes, combinationFrequencies, combinationPhases,
                             combinationNoiseAmplitudes, electrodeTypesForCombination, tACSSimulationTime);
    // The multipliers are kept on the model for later use as well as passed to superpose.
    electrodeMultipliersForCombination = m.values;
    // Each logged line shows the name, the negated current, the multiplier with the current and
    // noise added back, and the negated noise amplitude.
    for (int i = 0; i < electrodeNamesForCombination.size() && i < combinationCurrents.size(); ++i)
        qDebug().noquote() << "\t" << electrodeNamesForCombination[i] << -combinationCurrents[i]
                           << (i < m.values.size() ? m.values[i] + combinationCurrents[i] +
                                                         (i < combinationNoiseAmplitudes.size()
                                                              ? combinationNoiseAmplitudes[i]
                                                              : 0.0f)
                                                   : 0.0f)
                           << (i < combinationNoiseAmplitudes.size() ? -combinationNoiseAmplitudes[i] : 0.0f);
    if (m.returnPosition >= 0) {
        qDebug() << "There is return" << m.returnPosition;
        qDebug() << "Return now has multiplier" << -m.nonReturnSum;
    }
    superpose(m.values, false);
    qDebug() << "Elapsed time before setSelectedIndicesColors (ms.)" << clock.elapsed();
    setSelectedIndicesColors();
    qDebug() << "Elapsed time after setSelectedIndicesColors (ms.)" << clock.elapsed();
}

// Finds the range of the selected quantity over the current domain, for a fixed colour scale, and
// makes it symmetric about zero when it spans negative values.
void Model::calculateMaxMinCombinedValues()
{
    qDebug() << "Model::calculateMaxMinCombinedValues" << "tACSSimulationTime" << tACSSimulationTime;
    if (m_points.size() != kBrainVertexCount)
        return;
    Multipliers m =
        electrodeMultipliers(combinationCurrents, combinationAmplitudes, combinationFrequencies, combinationPhases,
                             combinationNoiseAmplitudes, electrodeTypesForCombination, tACSSimulationTime);
    qDebug() << "\t electrodeMultipliersForCombination after" << m.values;
    // When the non-return multipliers sum to zero, the multipliers are computed again with the
    // extra argument 0.5.
    if (m.nonReturnSum == 0.0f) {
        m = electrodeMultipliers(combinationCurrents, combinationAmplitudes, combinationFrequencies,
                                 combinationPhases, combinationNoiseAmplitudes, electrodeTypesForCombination,
                                 tACSSimulationTime, 0.5);
        qDebug() << "\telectrodeMultipliersForCombination after second time" << m.values;
    }
    electrodeMultipliersForCombination = m.values;
    // The range starts at max 0 and min 10000, so maxMagnitude never ends below 0.
    maxMagnitude = 0.0f;
    minMagnitude = 10000.0f;
    if (!superpose(m.values, true))
        return;
    // The larger absolute end wins. With max 3 and min −1, min becomes −3. With max 2 and min −5,
    // max becomes 5. With max 2 and min 1, both stay.
    if (maxMagnitude > std::fabs(minMagnitude)) {
        if (minMagnitude < 0.0f)
            minMagnitude = -maxMagnitude;
    } else {
        maxMagnitude = std::fabs(minMagnitude);
    }
    qDebug() << "\tmaxMagnitude" << maxMagnitude;
    qDebug() << "\tminMagnitude" << minMagnitude;
}

// Builds the four per-vertex influence tables (tx, ty, tz and normal) as quadratic forms of the
// electrode fields with the matrix from influenceMatrix. It needs a brain-sized mesh, domains
// covering it and a non-empty types list. A missing field array aborts before any table or current
// changes, so the previous tables stay.
void Model::calculateNormalInfluenceMap()
{
    qDebug() << "calculateNormalInfluenceMap" << electrodeTypesForCombination.size();
    const int positions = electrodeTypesForCombination.size();
    const int vertexCount = m_points.size();
    if (positions == 0 || vertexCount != kBrainVertexCount || m_domains.size() < vertexCount)
        return;

    float sumD = 0.0f, sumR = 0.0f;
    int ret = -1;
    for (int i = 0; i < positions; ++i) {
        // Type 3 marks the return position; if several positions have it, the last one is used.
        // Every other position adds its current and noise amplitude to the sums.
        if (electrodeTypesForCombination[i] == 3) {
            qDebug() << "There is return" << i;
            ret = i;
        } else {
            sumD += i < combinationCurrents.size() ? combinationCurrents[i] : 0.0f;
            sumR += i < combinationNoiseAmplitudes.size() ? combinationNoiseAmplitudes[i] : 0.0f;
        }
    }
    const int n = electrodeIndicesForCombination.size();
    // Electrode numbers of the positions whose fields enter the tables.
    QVector<int> electrodes(n, -1);
    for (int c = 0; c < n; ++c) {
        // CZ and unknown electrodes keep −1 and enter the forms as zero rows.
        if (c < electrodeNamesForCombination.size() && electrodeNamesForCombination[c] == QLatin1String("CZ"))
            continue;
        const int e = electrodeIndicesForCombination[c];
        if (e < 0 || e >= kElectrodeCount) {
            qWarning() << "calculateNormalInfluenceMap: montage position" << c << "names no electrode; left out";
            continue;
        }
        const char *missing = m_valuetx[e].size() < vertexCount   ? "\tERROR in m_valuetx electrode"
                              : m_valuety[e].size() < vertexCount ? "\tERROR in m_valuety electrode"
                              : m_valuetz[e].size() < vertexCount ? "\tERROR in m_valuetz electrode"
                              : m_valuenJ[e].size() < vertexCount ? "\tERROR in m_valuenJ electrode"
                                                                  : nullptr;
        if (missing) {
            qDebug().noquote() << missing << e;
            return;
        }
        electrodes[c] = e;
    }
    // The return position's stored current becomes minus the sum of the others. For example,
    // currents 1 and 0.5 give −1.5. Its noise amplitude becomes their sum. These members stay
    // changed after the call.
    if (ret >= 0) {
        if (ret < combinationCurrents.size())
            combinationCurrents[ret] = -sumD;
        if (ret < combinationNoiseAmplitudes.size())
            combinationNoiseAmplitudes[ret] = sumR;
    }
    qDebug() << "\ttam" << n;
    // T spans the positions of the types list; the tables span n positions.
    const int size = std::min(n, positions);
    QVector<int> types = electrodeTypesForCombination.mid(0, size);
    const QVector<double> t = influenceMatrix(combinationCurrents, combinationAmplitudes, combinationFrequencies,
                                              combinationPhases, combinationNoiseAmplitudes, types);
    qDebug() << "MatrixT";
    for (int r = 0; r < size; ++r) {
        QString line;
        for (int c = 0; c < size; ++c)
            line += QString::number(t[r * size + c], 'g', 6) + QLatin1Char(' ');
        qDebug().noquote() << line;
    }

    // The tables are rebuilt from empty, one entry per vertex, for every domain.
    influenceTx.clear();
    influenceTy.clear();
    influenceTz.clear();
    influenceNormal.clear();
    influenceTx.reserve(vertexCount);
    influenceTy.reserve(vertexCount);
    influenceTz.reserve(vertexCount);
    influenceNormal.reserve(vertexCount);
    QVector<double> fx(size), fy(size), fz(size), fn(size);
    for (int p = 0; p < vertexCount; ++p) {
        const double sigma = conductivity(m_domains[p]);
        for (int c = 0; c < size; ++c) {
            const int e = electrodes[c];
            if (e < 0) {
                fx[c] = fy[c] = fz[c] = fn[c] = 0.0;
                continue;
            }
            fx[c] = m_valuetx[e][p];
            fy[c] = m_valuety[e][p];
            fz[c] = m_valuetz[e][p];
            // As in superpose, the normal component is divided by the domain conductivity.
            fn[c] = double(m_valuenJ[e][p]) / sigma;
        }
        influenceTx.append(quadraticForm(fx.constData(), t, size));
        influenceTy.append(quadraticForm(fy.constData(), t, size));
        influenceTz.append(quadraticForm(fz.constData(), t, size));
        influenceNormal.append(quadraticForm(fn.constData(), t, size));
    }
    for (int i = 0; i < 10 && i < influenceNormal.size(); ++i)
        qDebug() << i << influenceNormal[i];
    qDebug() << "calculateNormalInfluenceMap finished";
}

// Colours the vertices of the current domain from the combined map of the selected quantity.
// Vertices in other domains keep their colours. It does nothing until a combination has filled
// combinedPotential.
void Model::setSelectedIndicesColors()
{
    qDebug() << "Model::setSelectedIndicesColors() magnitude" << m_magnitude << (isScaleFixed ? "true" : "false");
    if (combinedPotential.isEmpty())
        return;
    const int q = m_magnitude;
    const int n = std::min(m_points.size(), m_colors.size());
    if (q < 0 || q > 4) {
        qWarning() << "Model::setSelectedIndicesColors: no field quantity" << q;
        return;
    }
    const QVector<float> &map = q == 0 ? combinedPotential
                              : q == 1 ? combinedMagnitude
                              : q == 4 ? combinedTangential
                                       : combinedNormal;
    if (map.size() < n || m_domains.size() < n) {
        qWarning() << "Model::setSelectedIndicesColors: the field map or the domains are shorter than the mesh";
        return;
    }
    // Quantity 3 is coloured by absolute value.
    auto valueAt = [&](int v) { return q == 3 ? std::fabs(map[v]) : map[v]; };
    // Without a fixed scale the range comes from the current domain. If no vertex is in the
    // domain, the range is left at lo = 10000 and hi = −10000.
    if (!isScaleFixed) {
        float lo = 10000.0f, hi = -10000.0f;
        for (int v = 0; v < n; ++v) {
            if (m_domains[v] != m_domain)
                continue;
            const float x = valueAt(v);
            if (x > hi)
                hi = x;
            if (x < lo)
                lo = x;
        }
        maxMagnitude = hi;
        minMagnitude = lo;
    }
    qDebug() << "\tisScaleFixed" << (isScaleFixed ? "true" : "false") << "\tmaxMagnitude" << maxMagnitude
             << "\tminMagnitude" << minMagnitude;
    // The quantity is recorded so its index also selects the percentage pair below. Field
    // quantities use indices 0 to 4.
    m_currentMagnitude = q;
    const float pMax = q < maxMagnitudePercentage.size() ? maxMagnitudePercentage[q] : 100.0f;
    const float pMin = q < minMagnitudePercentage.size() ? minMagnitudePercentage[q] : 0.0f;
    qDebug() << "\tmaxMagnitudePercentage" << pMax << "\tminMagnitudePercentage" << pMin;
    const ColourWindow w = colourWindow(maxMagnitude, minMagnitude, pMax, pMin);
    qDebug() << "\tcurrentMax" << w.currentMax << "\tcurrentMin" << w.currentMin;
    // A collapsed window with distinct percentages has no usable step. The maps are zeroed and
    // every vertex is greyed instead of dividing by it.
    if (w.currentMax == w.currentMin && pMax != pMin) {
        resetCombinedValues();
        for (QVector4D &c : m_colors)
            c = kGrey;
        return;
    }
    const bool atlasFilter = !selectedAtlasLabels.isEmpty() && !atlasValues.isEmpty();
    // When the atlas is shorter than the mesh, the atlas filter is skipped for every vertex rather
    // than read out of range.
    const bool atlasShort = atlasFilter && n > atlasValues.size();
    if (atlasShort)
        qDebug() << "Error in TMAP size" << atlasValues.size() << n;
    for (int v = 0; v < n; ++v) {
        if (m_domains[v] != m_domain)
            continue;
        int k = fieldLevel((double(valueAt(v)) - w.currentMin) / w.step);
        // Levels are clamped to 0..64 before the lookup.
        k = std::max(0, std::min(64, k));
        QVector4D c = fieldLevelColor(k, true);
        if (atlasFilter && !atlasShort) {
            const float label = atlasValues[v];
            // A vertex whose atlas label is not finite or not among the selected labels is shown
            // grey.
            if (!std::isfinite(label) || !selectedAtlasLabels.contains(int(label)))
                c = kGrey;
        }
        m_colors[v] = QVector4D(c.x(), c.y(), c.z(), 1.0f);
    }
    qDebug() << "\tAt the end maxMagnitude" << maxMagnitude;
    qDebug() << "\tAt the end minMagnitude" << minMagnitude;
}

// Colours the current domain from the influence tables. m_influenceMapMagnitude selects the
// component: 0 tangential plus normal, 1 normal, 2 tangential. The per-vertex values are kept in
// influenceMapValues.
void Model::setSelectedIndicesColorsInfluenceMap()
{
    qDebug() << "Model::setSelectedIndicesColorsInfluenceMap()" << influenceTx.size();
    if (influenceTx.isEmpty())
        return;
    const int q = m_influenceMapMagnitude;
    if (q < 0 || q > 2) {
        qWarning() << "Model::setSelectedIndicesColorsInfluenceMap: no influence component" << q;
        return;
    }
    const int count = influenceTx.size();
    if (influenceTy.size() < count || influenceTz.size() < count || influenceNormal.size() < count) {
        qWarning() << "Model::setSelectedIndicesColorsInfluenceMap: the influence components differ in length";
        return;
    }
    influenceMapValues.clear();
    influenceMapValues.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The tangential part is the sum of the three table entries.
        const double tangential = influenceTx[i] + influenceTy[i] + influenceTz[i];
        float s = 0.0f;
        if (q == 0)
            s = float(tangential) + float(influenceNormal[i]);
        else if (q == 1)
            s = float(influenceNormal[i]);
        else
            s = float(tangential);
        // The value is 1000·sqrt(s), and a negative s gives 0. For example, s = 4e−6 gives
        // 1000·0.002 = 2.
        influenceMapValues.append(s < 0.0f ? 0.0 : double(float(std::sqrt(double(s))) * 1000.0f));
    }
    const int n = std::min(std::min(m_points.size(), m_colors.size()), std::min(m_domains.size(), count));
    float lo = 10000.0f, hi = -10000.0f;
    for (int v = 0; v < n; ++v) {
        if (m_domains[v] != m_domain)
            continue;
        const float x = float(influenceMapValues[v]);
        hi = std::max(hi, x);
        lo = std::min(lo, x);
    }
    maxMagnitude = hi;
    minMagnitude = lo;
    qDebug() << "\tmaxMagnitude" << maxMagnitude << "\tminMagnitude" << minMagnitude;
    // Influence components use percentage indices 5 to 7, after the five field quantities.
    m_currentMagnitude = q + 5;
    const float pMax = m_currentMagnitude < maxMagnitudePercentage.size() ? maxMagnitudePercentage[m_currentMagnitude]
                                                                          : 100.0f;
    const float pMin = m_currentMagnitude < minMagnitudePercentage.size() ? minMagnitudePercentage[m_currentMagnitude]
                                                                          : 0.0f;
    qDebug() << "\tmaxMagnitudePercentage" << pMax << "\tminMagnitudePercentage" << pMin;
    const ColourWindow w = colourWindow(maxMagnitude, minMagnitude, pMax, pMin);
    qDebug() << "\tcurrentMax" << w.currentMax << "\tcurrentMin" << w.currentMin;
    // A flat map has no span to colour, so everything is greyed and the combined maps are zeroed.
    if (hi == lo) {
        resetCombinedValues();
        for (QVector4D &c : m_colors)
            c = kGrey;
        return;
    }
    const bool atlasFilter = !selectedAtlasLabels.isEmpty() && !atlasValues.isEmpty();
    const bool atlasShort = atlasFilter && m_points.size() > atlasValues.size();
    if (atlasShort)
        qDebug() << "Error in TMAP size" << atlasValues.size() << m_points.size();
    for (int v = 0; v < n; ++v) {
        if (m_domains[v] != m_domain)
            continue;
        // The level is measured from the domain minimum and only capped at 64.
        int k = fieldLevel((influenceMapValues[v] - double(minMagnitude)) / w.step);
        k = std::min(64, k);
        QVector4D c = fieldLevelColor(k, false);
        if (atlasFilter && !atlasShort) {
            const float label = atlasValues[v];
            if (!std::isfinite(label) || !selectedAtlasLabels.contains(int(label)))
                c = kGrey;
        }
        m_colors[v] = QVector4D(c.x(), c.y(), c.z(), 1.0f);
    }
}

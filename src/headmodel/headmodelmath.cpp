/*
 * Implements the pure helpers the head model relies on: decoding its compressed big-endian data
 * files, moving points into a unit scene frame, vertex normals, jet colours for weighted values
 * and field levels, inverse-distance weights, choosing and splitting label quads, and the
 * electrode multipliers, influence matrix and quadratic form. No function keeps state between
 * calls; the corner tables and name lists inside labelCorners are static constants.
 * BigEndianReader only holds a reference to the array it reads, so that array must outlive it.
 * Several functions return a fixed fallback for non-finite or out-of-range input instead of
 * failing.
 */
#include "headmodelmath.h"

#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace HeadModelMath {

QVector4D skinColor()
{
    return QVector4D(0.875f, 0.76171875f, 0.6171875f, 1.0f);
}

// The length prefix is checked against maxBytes before qUncompress runs, so an oversized claim is
// refused without inflating anything. qUncompress reads the same prefix and returns an empty array
// when the stream fails, so the size comparison catches a failed stream as well as a short or long
// result. A stream claiming 0 bytes succeeds when it inflates to nothing.
bool uncompress(const QByteArray &compressed, int maxBytes, QByteArray *out, QString *error)
{
    if (compressed.size() < 4) {
        *error = QStringLiteral("shorter than its 4-byte length");
        return false;
    }
    const quint32 claimed = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(compressed.constData()));
    if (claimed > quint32(maxBytes)) {
        *error = QStringLiteral("claims %1 bytes, more than the %2 allowed").arg(claimed).arg(maxBytes);
        return false;
    }
    QByteArray data = qUncompress(compressed);
    if (data.size() != int(claimed) || (claimed > 0 && data.isEmpty())) {
        *error = QStringLiteral("does not inflate to its %1 bytes").arg(claimed);
        return false;
    }
    *out = data;
    return true;
}

// With fewer than 4 bytes left, the cursor stays put and value is untouched, so callers that
// checked remaining() beforehand may ignore the result.
bool BigEndianReader::readInt(qint32 *value)
{
    if (remaining() < 4)
        return false;
    *value = qFromBigEndian<qint32>(reinterpret_cast<const uchar *>(m_data.constData() + m_pos));
    m_pos += 4;
    return true;
}

// The bytes are assembled as an unsigned big-endian word and copied bit for bit into the float
// with memcpy rather than read through a pointer of another type.
bool BigEndianReader::readFloat(float *value)
{
    if (remaining() < 4)
        return false;
    const quint32 bits = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(m_data.constData() + m_pos));
    std::memcpy(value, &bits, sizeof(float));
    m_pos += 4;
    return true;
}

double sceneScale(const QVector3D &boxMin, const QVector3D &boxMax)
{
    const float ex = boxMax.x() - boxMin.x();
    const float ey = boxMax.y() - boxMin.y();
    const float ez = boxMax.z() - boxMin.z();
    return 1.0 / double(std::max(ex, std::max(ey, ez)));
}

// Subtracts the box centre (min plus half the extent, per axis) in double precision and scales by
// sceneScale, so the largest axis spans -0.5..0.5. Example: box (0,0,0)..(200,100,50) gives scale
// 0.005; point (200,50,25) minus centre (100,50,25) maps to (0.5,0,0).
QVector3D mapToScene(const QVector3D &p, const QVector3D &boxMin, const QVector3D &boxMax)
{
    const float ex = boxMax.x() - boxMin.x();
    const float ey = boxMax.y() - boxMin.y();
    const float ez = boxMax.z() - boxMin.z();
    const double s = sceneScale(boxMin, boxMax);
    return QVector3D(float((double(p.x()) - (double(ex) * 0.5 + double(boxMin.x()))) * s),
                     float((double(p.y()) - (double(ey) * 0.5 + double(boxMin.y()))) * s),
                     float((double(p.z()) - (double(ez) * 0.5 + double(boxMin.z()))) * s));
}

float distance(const QVector3D &a, const QVector3D &b)
{
    const float dx = a.x() - b.x();
    const float dy = a.y() - b.y();
    const float dz = a.z() - b.z();
    return float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy) + double(dz) * double(dz)));
}

// The negated comparison also rejects a NaN length, and an infinite length is rejected too; both
// give the zero vector.
QVector3D normalizedOrZero(const QVector3D &v)
{
    const double len = std::sqrt(double(v.x()) * v.x() + double(v.y()) * v.y() + double(v.z()) * v.z());
    if (!(len > 0.0) || !std::isfinite(len))
        return QVector3D();
    return QVector3D(float(v.x() / len), float(v.y() / len), float(v.z() / len));
}

// Each face normal is made unit length before it is added, so every triangle counts equally at its
// corners whatever its area, and a degenerate triangle adds nothing. A trailing group of fewer
// than three indices is ignored; a vertex touched by no valid triangle keeps a zero normal.
QVector<QVector3D> vertexNormals(const QVector<QVector3D> &points, const QVector<int> &indices, bool negate)
{
    QVector<QVector3D> normals(points.size(), QVector3D());
    const int count = points.size();
    for (int i = 0; i + 2 < indices.size(); i += 3) {
        const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count)
            continue;
        const QVector3D n = normalizedOrZero(QVector3D::crossProduct(points[b] - points[a], points[c] - points[a]));
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (QVector3D &n : normals) {
        n = normalizedOrZero(n);
        if (negate)
            n = -n;
    }
    return normals;
}

bool indicesWithin(const QVector<int> &indices, int count)
{
    for (int index : indices) {
        if (index < 0 || index >= count)
            return false;
    }
    return true;
}

// Piecewise linear ramps in steps of 1/16: blue rises from 9/16 at k = 0 to 1 at k = 7, green
// rises over 8..22, red rises over 23..38 while blue falls, green falls over 39..54, and red falls
// from 55 on. Example: k = 30 gives r = 7/16, g = 1, b = 9/16.
QVector4D jetColor(int k)
{
    float r, g, b;
    if (k <= 22)
        r = 0.0f;
    else if (k <= 38)
        r = float(k - 23) / 16.0f;
    else if (k <= 54)
        r = 1.0f;
    else
        r = 1.0f - float(k - 55) / 16.0f;

    if (k <= 7)
        g = 0.0f;
    else if (k <= 22)
        g = float(k - 7) / 16.0f;
    else if (k <= 38)
        g = 1.0f;
    else if (k <= 54)
        g = 1.0f - float(k - 39) / 16.0f;
    else
        g = 0.0f;

    if (k <= 7)
        b = float(k + 9) / 16.0f;
    else if (k <= 22)
        b = 1.0f;
    else if (k <= 38)
        b = 1.0f - float(k - 23) / 16.0f;
    else
        b = 0.0f;
    return QVector4D(r, g, b, 1.0f);
}

// Example: min 0 and max 64 give step 1, so value 10.5 maps to 10, a negative value to 0 and value
// 64 to 62. Equal min and max make step 0, the quotient infinite or NaN, and the index 0. The
// range test before the cast keeps the int conversion defined for huge quotients.
int jetIndex(double value, float minMagnitude, float maxMagnitude)
{
    const double step = (double(maxMagnitude) - double(minMagnitude)) / 64.0;
    const float q = float((value - double(minMagnitude)) / step);
    if (!std::isfinite(q))
        return 0;
    const double f = std::floor(double(q));
    if (f < double(std::numeric_limits<int>::min()) || f > double(std::numeric_limits<int>::max()))
        return 0;
    const int k = int(f);
    return k < 0 ? 0 : (k > 62 ? 62 : k);
}

// Each pass of the inner loop squares x, so exponent 2 gives x squared and an exponent of 1 or
// less leaves x unchanged. A zero distance would make 1/x infinite, which is why the distances
// loader replaces tiny values. Example with exponent 2 and distances 1 and 2: reciprocals 1 and
// 0.25 sum to 1.25, giving weights 0.8 and 0.2.
void shepardWeights(const float *distances, int count, int exponent, float *weights)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        float x = distances[i];
        for (int p = 1; p < exponent; ++p)
            x = x * x;
        weights[i] = x;
        sum += 1.0f / x;
    }
    for (int i = 0; i < count; ++i)
        weights[i] = (1.0f / weights[i]) / sum;
}

// The name lists are tested in a fixed order, case-sensitively, and PZ alone takes the midline
// table. Any other name falls back on the offset: when z is not above y, which also holds when
// either is NaN, the front table is used, else top for positive y and leftSide otherwise. Example:
// offset (0, 0.001, 0.004) gives top, (0, -0.001, 0.004) gives leftSide.
std::array<CornerPair, 4> labelCorners(const QString &name, const QVector3D &offset)
{
    static const std::array<CornerPair, 4> rightSide = {
        {{MinZ, MinY}, {MinZ, MaxY}, {MaxY, MaxZ}, {MaxZ, MinY}}};
    static const std::array<CornerPair, 4> midline = {{{MinX, MinY}, {MinY, MaxX}, {MaxX, MaxY}, {MaxY, MinX}}};
    static const std::array<CornerPair, 4> leftSide = {{{MinZ, MaxY}, {MinZ, MinY}, {MinY, MaxZ}, {MaxZ, MaxY}}};
    static const std::array<CornerPair, 4> back = {{{MinX, MinZ}, {MinZ, MaxX}, {MaxX, MaxZ}, {MaxZ, MinX}}};
    static const std::array<CornerPair, 4> top = {{{MaxX, MaxY}, {MaxY, MinX}, {MinX, MinY}, {MinY, MaxX}}};
    static const std::array<CornerPair, 4> front = {{{MinZ, MaxX}, {MinX, MinZ}, {MinX, MaxZ}, {MaxZ, MaxX}}};

    static const QStringList rightNames = {"P8", "P4", "PO8", "CP6", "FC6", "C4", "T8"};
    static const QStringList leftNames = {"FC5", "C3", "T7"};
    static const QStringList backNames = {"PO3", "PO4", "O1", "O2", "OZ"};
    static const QStringList topNames = {"CP1", "CP2"};
    if (rightNames.contains(name))
        return rightSide;
    if (name == QLatin1String("PZ"))
        return midline;
    if (leftNames.contains(name))
        return leftSide;
    if (backNames.contains(name))
        return back;
    if (topNames.contains(name))
        return top;
    if (!(offset.z() > offset.y()))
        return front;
    return offset.y() > 0.0f ? top : leftSide;
}

// For counts 2 and 3 the top-edge points are measured from q2 toward q3, so b1 lies nearer the
// top-right corner and each sub-quad keeps the bottom-left, bottom-right, top-right, top-left
// order. A count of zero or below gives an empty vector.
QVector<std::array<QVector3D, 4>> splitLabelQuad(const QVector3D &q0, const QVector3D &q1, const QVector3D &q2,
                                                 const QVector3D &q3, int count)
{
    QVector<std::array<QVector3D, 4>> quads;
    if (count <= 0)
        return quads;
    if (count == 1) {
        quads.append({q0, q1, q2, q3});
    } else if (count == 2) {
        const QVector3D m = q0 + (q1 - q0) * 0.5f;
        const QVector3D n = q2 + (q3 - q2) * 0.5f;
        quads.append({q0, m, n, q3});
        quads.append({m, q1, q2, n});
    } else if (count == 3) {
        const QVector3D a1 = q0 + (q1 - q0) / 3.0f;
        const QVector3D a2 = q0 + 2.0f * (q1 - q0) / 3.0f;
        const QVector3D b1 = q2 + (q3 - q2) / 3.0f;
        const QVector3D b2 = q2 + 2.0f * (q3 - q2) / 3.0f;
        quads.append({q0, a1, b2, q3});
        quads.append({a1, a2, b1, b2});
        quads.append({a2, q1, q2, b1});
    } else {
        quads.reserve(count);
        const float n = float(count);
        // Both edges are stepped by j/count, and the last sub-quad reuses q1 and q2 exactly, so
        // rounding leaves no gap at the right edge. Example: count 4, j = 1 spans 0.25 to 0.5 of
        // q0..q1 and of q3..q2.
        for (int j = 0; j < count; ++j) {
            const QVector3D bl = q0 + (q1 - q0) * (float(j) / n);
            const QVector3D br = j + 1 == count ? q1 : q0 + (q1 - q0) * (float(j + 1) / n);
            const QVector3D tl = q3 + (q2 - q3) * (float(j) / n);
            const QVector3D tr = j + 1 == count ? q2 : q3 + (q2 - q3) * (float(j + 1) / n);
            quads.append({bl, br, tr, tl});
        }
    }
    return quads;
}

// Example: textureSize 256 with from 0.1 and to 0.2 gives 25.6 texels, truncated to 25, so 0.25. A
// reversed span gives a negative size; a non-finite span or one above 1e9 texels gives 0, which
// also keeps the int cast in range.
float pixelPerfectGlyphSize(int textureSize, float from, float to)
{
    const float texels = float(textureSize) * (to - from);
    if (!std::isfinite(texels) || std::fabs(texels) > 1e9f)
        return 0.0f;
    return float(double(int(std::trunc(texels))) / 100.0);
}

// Truncation toward zero makes 18.7 count as 18 and -0.5 as 0. Finiteness is tested first because
// converting NaN or infinity to long is undefined.
double conductivity(float domainCode)
{
    if (!std::isfinite(domainCode))
        return 0.15;
    const long code = long(domainCode);
    if (code == 0)
        return 0.33;
    if (code == 18)
        return 0.4;
    return 0.15;
}

// Missing entries of any parameter vector read as 0 through at, so only currents sets the length.
// Phases are in degrees. Only the last type-3 index becomes the return position; the sum covers
// every other index that has a value. Example: currents {2, 0, 0}, types {1, 1, 3}, no tACS or
// noise: values start {-2, 0, 0}, the sum is -2, and the return value becomes 2.
Multipliers electrodeMultipliers(const QVector<float> &currents, const QVector<float> &amplitudes,
                                 const QVector<float> &frequencies, const QVector<float> &phases,
                                 const QVector<float> &noiseAmplitudes, const QVector<int> &types, float time,
                                 double angleShift)
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    Multipliers result;
    auto at = [](const QVector<float> &v, int i) { return i < v.size() ? v[i] : 0.0f; };
    for (int i = 0; i < currents.size(); ++i) {
        const float a = at(amplitudes, i);
        float tacs = 0.0f;
        if (a != 0.0f)
            tacs = float(double(a) * std::cos(twoPi * double(at(frequencies, i)) * double(time) + angleShift +
                                              double(at(phases, i) / 180.0f) * pi));
        result.values.append(tacs - currents[i] - at(noiseAmplitudes, i));
    }
    for (int i = 0; i < types.size(); ++i) {
        if (types[i] == 3)
            result.returnPosition = i;
        else if (i < result.values.size())
            result.nonReturnSum += result.values[i];
    }
    if (result.returnPosition >= 0 && result.returnPosition < result.values.size())
        result.values[result.returnPosition] = -result.nonReturnSum;
    return result;
}

// The size comes from types; missing inputs read as 0. A return row or column takes the summed
// tACS products with every non-return electrode, accumulated in float, and the row rule applies
// when both are returns. Other pairs count tACS only at equal frequencies, since cross terms of
// different frequencies average to zero. Example: amplitudes 2 and 2, phases 0 and 60 degrees, one
// frequency: 0.5 * 2 * 2 * cos 60° = 1. The result is symmetric.
QVector<double> influenceMatrix(const QVector<float> &currents, const QVector<float> &amplitudes,
                                const QVector<float> &frequencies, const QVector<float> &phases,
                                const QVector<float> &noiseAmplitudes, const QVector<int> &types)
{
    constexpr double pi = 3.141592653589793;
    const int n = types.size();
    auto at = [](const QVector<float> &v, int i) { return i < v.size() ? double(v[i]) : 0.0; };
    QVector<double> t(n * n, 0.0);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            double tacs = 0.0;
            if (types[r] == 3) {
                float sum = 0.0f;
                for (int k = 0; k < n; ++k)
                    if (types[k] != 3)
                        sum += float(0.5 * at(amplitudes, k) * at(amplitudes, c) *
                                     std::cos((at(phases, k) - at(phases, c)) * pi / 180.0));
                tacs = sum;
            } else if (types[c] == 3) {
                float sum = 0.0f;
                for (int k = 0; k < n; ++k)
                    if (types[k] != 3)
                        sum += float(0.5 * at(amplitudes, r) * at(amplitudes, k) *
                                     std::cos((at(phases, r) - at(phases, k)) * pi / 180.0));
                tacs = sum;
            } else if (at(frequencies, r) == at(frequencies, c)) {
                tacs = 0.5 * at(amplitudes, r) * at(amplitudes, c) *
                       std::cos((at(phases, r) - at(phases, c)) * pi / 180.0);
            }
            t[r * n + c] = at(currents, r) * at(currents, c) + tacs + at(noiseAmplitudes, r) * at(noiseAmplitudes, c);
        }
    }
    return t;
}

// Reads matrix[c*n+r], the transpose of the row-major T, which gives the same sum for the
// symmetric matrices influenceMatrix builds. f must hold n values and matrix n*n.
double quadraticForm(const double *f, const QVector<double> &matrix, int n)
{
    double sum = 0.0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            sum += f[c] * matrix[c * n + r] * f[r];
    return sum;
}

// The range is max plus |min|; the top is lowered by (100 - maxPercentage)% of it and the bottom
// raised by minPercentage%. Example: max 10, min -2, 90 and 10 percent: range 12, currentMax 8.8,
// currentMin -0.8, span 9.6, step 0.15 (span / 64).
ColourWindow colourWindow(float maxMagnitude, float minMagnitude, float maxPercentage, float minPercentage)
{
    ColourWindow w;
    const double range = double(maxMagnitude) + std::fabs(double(minMagnitude));
    w.currentMax = double(maxMagnitude) - (100.0 - double(maxPercentage)) * range / 100.0;
    w.currentMin = double(minMagnitude) + double(minPercentage) * range / 100.0;
    w.span = std::fabs(w.currentMin) + w.currentMax;
    w.step = w.span * 0.015625;
    return w;
}

int fieldLevel(double ratio)
{
    if (!std::isfinite(ratio))
        return 0;
    const double f = std::floor(ratio);
    if (f < double(std::numeric_limits<int>::min()) || f > double(std::numeric_limits<int>::max()))
        return 0;
    return int(f);
}

// Levels up to 6 use the dark-blue ramp (k+9)/16, the same values jetColor gives there; without
// clamping a negative level continues it, so -3 gives blue 0.375.
QVector4D fieldLevelColor(int k, bool clampBelow)
{
    if (k > 64)
        k = 64;
    if (k < 0 && clampBelow)
        k = 0;
    if (k <= 6)
        return QVector4D(0.0f, 0.0f, float(k + 9) / 16.0f, 1.0f);
    return jetColor(k);
}

} // namespace HeadModelMath

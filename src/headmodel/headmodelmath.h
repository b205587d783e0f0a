#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QVector3D>
#include <QVector4D>
#include <array>

// Pure helpers of the head model: reading its data files, the scene-frame
// mapping, normals, the jet colour table, the distance weights, the label
// corner table, the label quad split and the glyph sizes.
namespace HeadModelMath {

// Skin tone of an uncoloured scalp vertex.
QVector4D skinColor();

// Reads Qt's compressed form (4-byte big-endian length + zlib stream).
// Refuses a claimed length above `maxBytes` or a stream that does not
// inflate to that length; `error` says why.
bool uncompress(const QByteArray &compressed, int maxBytes, QByteArray *out, QString *error);

// Big-endian cursor over a byte array; every read checks the remaining size.
class BigEndianReader
{
public:
    explicit BigEndianReader(const QByteArray &data) : m_data(data) {}
    qint64 remaining() const { return m_data.size() - m_pos; }
    bool readInt(qint32 *value);
    bool readFloat(float *value);

private:
    const QByteArray &m_data;
    qint64 m_pos = 0;
};

// Scene frame: the model box's centre goes to the origin, its largest
// extent becomes 1.
double sceneScale(const QVector3D &boxMin, const QVector3D &boxMax);
QVector3D mapToScene(const QVector3D &p, const QVector3D &boxMin, const QVector3D &boxMax);

// Length of a - b: single-precision components, double-precision sum.
float distance(const QVector3D &a, const QVector3D &b);
// Unit vector, or zero for a zero vector.
QVector3D normalizedOrZero(const QVector3D &v);

// Vertex normals: the sum of the unit face normals (b - a) x (c - a) of the
// triangles at each vertex, normalised, and negated when `negate`. Corners
// outside the points are skipped.
QVector<QVector3D> vertexNormals(const QVector<QVector3D> &points, const QVector<int> &indices, bool negate);

// Whether every index lies in 0..count-1.
bool indicesWithin(const QVector<int> &indices, int count);

// Entry k of the 64-step jet colour table (the rules continue outside 0..63).
QVector4D jetColor(int k);
// Table entry of a weighted value: floor((value - min) / step) with
// step = (max - min) / 64, clamped to 0..62; a quotient that is not finite or
// does not fit an int gives 0.
int jetIndex(double value, float minMagnitude, float maxMagnitude);

// Inverse-distance weights at one vertex: given each usable label's distance
// (single precision), writes (1/x^e) / sum(1/x^e) for every label.
void shepardWeights(const float *distances, int count, int exponent, float *weights);

// Extreme vertices of a disc, in the order used by the corner table.
enum Extreme { MinX = 0, MaxX, MinY, MaxY, MinZ, MaxZ };
using CornerPair = std::array<Extreme, 2>;
// The four corners of a disc's label, each the midpoint of two extreme
// vertices, in bottom-left, bottom-right, top-right, top-left order.
std::array<CornerPair, 4> labelCorners(const QString &name, const QVector3D &offset);

// Splits a label quad (bottom-left, bottom-right, top-right, top-left) into
// `count` equal sub-quads along its baseline, in the same corner order.
QVector<std::array<QVector3D, 4>> splitLabelQuad(const QVector3D &q0, const QVector3D &q1, const QVector3D &q2,
                                                 const QVector3D &q3, int count);

// Glyph size of the pixel-perfect font: whole texels of the span, / 100.
float pixelPerfectGlyphSize(int textureSize, float from, float to);

// Conductivity of a tissue domain code (truncated to an integer): 0.33 for
// code 0, 0.4 for code 18, 0.15 for any other.
double conductivity(float domainCode);

// The montage's electrode multipliers at time t: tACS value minus DC current
// minus tRNS amplitude, the return electrode (type 3, the last one) taking
// minus the sum of the others. `angleShift` is added to every tACS angle.
struct Multipliers
{
    QVector<float> values;
    float nonReturnSum = 0.0f;
    int returnPosition = -1;
};
Multipliers electrodeMultipliers(const QVector<float> &currents, const QVector<float> &amplitudes,
                                 const QVector<float> &frequencies, const QVector<float> &phases,
                                 const QVector<float> &noiseAmplitudes, const QVector<int> &types, float time,
                                 double angleShift = 0.0);

// The n x n matrix T of the influence map (row-major): products of the DC
// currents and of the tRNS amplitudes plus the time-averaged tACS products.
QVector<double> influenceMatrix(const QVector<float> &currents, const QVector<float> &amplitudes,
                                const QVector<float> &frequencies, const QVector<float> &phases,
                                const QVector<float> &noiseAmplitudes, const QVector<int> &types);

// The quadratic form f^T T f of one vertex.
double quadraticForm(const double *f, const QVector<double> &matrix, int n);

// Colour window of the field colourings, cut from the range by two percentages.
struct ColourWindow
{
    double currentMax = 0.0;
    double currentMin = 0.0;
    double span = 0.0;
    double step = 0.0;
};
ColourWindow colourWindow(float maxMagnitude, float minMagnitude, float maxPercentage, float minPercentage);

// floor(ratio) as an int; 0 when the ratio is not finite or does not fit.
int fieldLevel(double ratio);
// Colour of a field level: the jet rules continued to 64; above 64 the colour
// of 64; below 0 the colour of 0 when `clampBelow`, else the first row's rule.
QVector4D fieldLevelColor(int k, bool clampBelow);

} // namespace HeadModelMath

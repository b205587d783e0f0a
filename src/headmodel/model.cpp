/*
 * Loads the head model from compressed binary files, keeps it as fixed-function OpenGL vertex
 * arrays and draws it. The scalp file sets the points, triangles and raw bounding box; the
 * distances file, whose rows must match the scalp's vertex count, and the electrode geometry file,
 * mapped with that same box, both depend on it, so the scalp is loaded first.
 * setSelectedElectrodes turns the names in electrodesToRender into disc triangles, label corners
 * and per-vertex inverse-distance weights, which setScalpMapColors then blends with values into
 * jet colours. draw hands the arrays to GL only after listFits has checked the drawn index lists,
 * and finishes with the labels, whose font texture is created on first use.
 */
#include "model.h"

#include "headmodelmath.h"
#include "headmodelresources.h"

#include <QDebug>
#include <QFile>
#include <QOpenGLContext>
#include <cmath>
#include <vector>

using namespace HeadModelMath;

namespace {

// One row of the electrode table: a name and a position in the raw coordinates of the scalp file,
// which closestVertex maps with the scalp's box.
struct ElectrodeEntry
{
    const char *name;
    float x, y, z;
};

// The row order fixes each electrode's slot: setDefaults copies it into m_electrodeNames,
// indicesToElectrodes stores 1 plus that slot, and column k of the distances file fills
// m_electrodeDistances[k], so the file's columns must follow this order.
const ElectrodeEntry kElectrodeTable[Model::kElectrodeCount] = {
    {"FP1", 59, 210, 64},  {"FPZ", 91, 213, 68},  {"FP2", 123, 209, 64}, {"AF7", 35, 195, 61},
    {"AF3", 56, 203, 93},  {"AF4", 127, 203, 93}, {"AF8", 147, 195, 61}, {"F7", 18, 166, 60},
    {"F3", 38, 178, 112},  {"FZ", 91, 185, 138},  {"F4", 144, 178, 112}, {"F8", 166, 166, 60},
    {"FC5", 12, 141, 98},  {"FC1", 54, 150, 152}, {"FC2", 126, 150, 152}, {"FC6", 171, 141, 98},
    {"T7", 5, 104, 65},    {"C3", 24, 107, 139},  {"C1", 51, 108, 162},  {"CZ", 91, 109, 173},
    {"C2", 128, 108, 162}, {"C4", 158, 107, 139}, {"T8", 177, 104, 65},  {"CP5", 12, 71, 104},
    {"CP1", 57, 68, 162},  {"CP2", 127, 68, 162}, {"CP6", 170, 71, 104}, {"P7", 21, 43, 71},
    {"P3", 43, 40, 126},   {"PZ", 91, 37, 148},   {"P4", 141, 40, 126},  {"P8", 159, 43, 71},
    {"PO7", 40, 22, 75},   {"PO3", 58, 21, 107},  {"PO4", 123, 21, 107}, {"PO8", 141, 22, 75},
    {"O1", 63, 11, 80},    {"OZ", 91, 8, 84},     {"O2", 118, 11, 80},
};

struct DomainEntry
{
    const char *name;
    int domain;
};

// Domain number of each electrode's disc in the electrode mesh, in the
// order in which the selection tests the names.
const DomainEntry kDomainTable[Model::kElectrodeCount] = {
    {"FPZ", 10}, {"FP1", 79}, {"FP2", 69}, {"AF7", 17}, {"AF8", 66}, {"F7", 45},  {"F3", 78},  {"FZ", 81},
    {"F4", 48},  {"F8", 5},   {"T7", 67},  {"C3", 49},  {"C1", 70},  {"CZ", 46},  {"C2", 34},  {"C4", 37},
    {"T8", 47},  {"P7", 82},  {"P3", 68},  {"PZ", 14},  {"P4", 51},  {"P8", 64},  {"PO7", 87}, {"PO8", 73},
    {"O1", 39},  {"OZ", 41},  {"O2", 23},  {"AF3", 71}, {"AF4", 56}, {"FC5", 27}, {"FC1", 54}, {"FC2", 63},
    {"FC6", 77}, {"CP5", 62}, {"CP1", 84}, {"CP2", 72}, {"CP6", 13}, {"PO3", 19}, {"PO4", 83},
};

// Largest inflated size accepted from a model file.
constexpr int kMaxModelBytes = 512 * 1024 * 1024;

// An open failure gives its own message; a short header, an oversized claim or a bad stream get
// their reasons from uncompress.
bool readModelFile(const QString &path, QByteArray *data, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot be opened");
        return false;
    }
    return uncompress(file.readAll(), kMaxModelBytes, data, error);
}

// Rounds a count of triangle corners up to whole triangles.
qint64 wholeTriangles(qint64 corners)
{
    // Example: 7 corners become 9, 6 stay 6, 0 stays 0.
    return (corners + 2) / 3 * 3;
}

} // namespace

// Registers the embedded bundle before anything reads from it; electrodes are drawn by default.
Model::Model()
{
    HeadModelResources::ensureRegistered();
    setDefaults();
    m_drawElectrodes = true;
}

// The flag is ignored; unlike the default constructor, this one appends domain 4 to
// secondSelectionDomains and then opens the given file.
Model::Model(QString file, bool isBinaryComp)
{
    Q_UNUSED(isBinaryComp);
    HeadModelResources::ensureRegistered();
    setDefaults();
    secondSelectionDomains.append(4);
    m_drawElectrodes = true;
    openGeometryAndDomainFile(file);
}

Model::~Model()
{
    qDebug() << "~Model";
}

// Both electrode lists are cleared before refilling, so repeated calls leave one entry per table
// row, with name and position at the same index.
void Model::setDefaults()
{
    maxMagnitudePercentage = QVector<float>(8, 100.0f);
    minMagnitudePercentage = QVector<float>(8, 0.0f);
    m_drawLabels = true;
    electrodePositions.clear();
    m_electrodeNames.clear();
    for (const ElectrodeEntry &e : kElectrodeTable) {
        m_electrodeNames.append(QString::fromLatin1(e.name));
        electrodePositions.append(QVector3D(e.x, e.y, e.z));
    }
}

void Model::setDrawElectrodes(bool draw)
{
    m_drawElectrodes = draw;
}

// Both arguments are ignored. The GL states enabled here are disabled again at the end rather than
// restored, so depth test, lighting, light 0, colour material and blending are off afterwards.
void Model::draw(bool wireframe, bool second)
{
    Q_UNUSED(wireframe);
    Q_UNUSED(second);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The arrays are handed to GL only when every index of the drawn list
    // lies inside all three of them.
    const int meshCount = std::min(m_points.size(), std::min(m_normals.size(), m_colors.size()));
    const bool meshUsable = meshCount > 0;

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    // The pointers are set only when all three scalp arrays are non-empty; the classic electrode
    // list below reads these same scalp arrays, which is why it also needs meshUsable.
    if (meshUsable) {
        glVertexPointer(3, GL_FLOAT, 0, m_points.constData());
        glNormalPointer(GL_FLOAT, 0, m_normals.constData());
        glColorPointer(4, GL_FLOAT, 0, m_colors.constData());
        if (!m_pointSelectedIndices.isEmpty() &&
            listFits(m_mainListCheck, m_pointSelectedIndices, m_points.constData(), m_normals.constData(),
                     m_colors.constData(), meshCount))
            glDrawElements(GL_TRIANGLES, m_pointSelectedIndices.size(), GL_UNSIGNED_INT,
                           m_pointSelectedIndices.constData());
    }

    if (m_drawElectrodes) {
        if (m_isClassic) {
            if (meshUsable && !m_pointSecondSelectedIndices.isEmpty() &&
                listFits(m_secondListCheck, m_pointSecondSelectedIndices, m_points.constData(),
                         m_normals.constData(), m_colors.constData(), meshCount))
                glDrawElements(GL_TRIANGLES, m_pointSecondSelectedIndices.size(), GL_UNSIGNED_INT,
                               m_pointSecondSelectedIndices.constData());
        } else {
            // Discs use their own arrays, counted by the shortest of the three, and the second
            // list is checked against that count instead of the scalp's.
            const int discCount = std::min(m_electrodePoints.size(),
                                           std::min(m_electrodeNormals.size(), m_electrodeColors.size()));
            if (discCount > 0 && !m_pointSecondSelectedIndices.isEmpty() &&
                listFits(m_secondListCheck, m_pointSecondSelectedIndices, m_electrodePoints.constData(),
                         m_electrodeNormals.constData(), m_electrodeColors.constData(), discCount)) {
                glVertexPointer(3, GL_FLOAT, 0, m_electrodePoints.constData());
                glNormalPointer(GL_FLOAT, 0, m_electrodeNormals.constData());
                glColorPointer(4, GL_FLOAT, 0, m_electrodeColors.constData());
                glDrawElements(GL_TRIANGLES, m_pointSecondSelectedIndices.size(), GL_UNSIGNED_INT,
                               m_pointSecondSelectedIndices.constData());
            }
            // Labels are drawn after the discs, and only in this mode.
            if (m_drawLabels)
                drawElectrodeLabels();
        }
    }

    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

// The index scan runs only when the list pointer or size, any array pointer, the count or the mode
// differs from the last call with this check record; otherwise the cached verdict is returned, so
// the warning is printed once per change.
bool Model::listFits(ListCheck &check, const QVector<int> &list, const void *a, const void *b, const void *c,
                     int count)
{
    if (check.list != list.constData() || check.listSize != list.size() || check.arrays[0] != a ||
        check.arrays[1] != b || check.arrays[2] != c || check.arraySize != count || check.classic != m_isClassic) {
        check.list = list.constData();
        check.listSize = list.size();
        check.arrays[0] = a;
        check.arrays[1] = b;
        check.arrays[2] = c;
        check.arraySize = count;
        check.classic = m_isClassic;
        check.valid = indicesWithin(list, count);
        if (!check.valid)
            qWarning() << "Model::draw: a drawn triangle list names vertices outside its arrays; it is skipped";
    }
    return check.valid;
}

// The file holds n and m, then n points of three floats, then m corners rounded up to whole
// triangles as 0-based ints, all big-endian. The size check covers everything read below, so those
// reads ignore their results. Example: n = 100 and m = 7 need 1200 + 36 bytes after the counts.
// The model changes only when the whole file passes.
bool Model::openScalpObjBinary(QString path)
{
    QByteArray data;
    QString error;
    if (!readModelFile(path, &data, &error)) {
        qWarning() << "Model::openScalpObjBinary:" << path << error;
        return false;
    }
    qDebug() << "Model::openScalpObjBinary";

    BigEndianReader reader(data);
    qint32 n = 0, m = 0;
    if (!reader.readInt(&n) || !reader.readInt(&m) || n < 0 || m < 0) {
        qWarning() << "Model::openScalpObjBinary:" << path << "has no valid counts";
        return false;
    }
    const qint64 corners = wholeTriangles(m);
    if (reader.remaining() < qint64(n) * 12 + corners * 4) {
        qWarning() << "Model::openScalpObjBinary:" << path << "holds fewer points or triangles than its counts"
                   << n << m;
        return false;
    }

    QVector<QVector3D> points;
    points.reserve(n);
    QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (qint32 i = 0; i < n; ++i) {
        float x, y, z;
        reader.readFloat(&x);
        reader.readFloat(&y);
        reader.readFloat(&z);
        // A non-finite point is refused because it would spoil the box and every mapped point.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            qWarning() << "Model::openScalpObjBinary:" << path << "point" << i << "is not finite";
            return false;
        }
        points.append(QVector3D(x, y, z));
        lo = QVector3D(std::min(lo.x(), x), std::min(lo.y(), y), std::min(lo.z(), z));
        hi = QVector3D(std::max(hi.x(), x), std::max(hi.y(), y), std::max(hi.z(), z));
    }
    QVector<int> indices;
    indices.reserve(int(corners));
    // Corners are read three at a time until at least m are stored, matching the rounded count the
    // size check allowed for; each must name one of the n points.
    while (indices.size() < m) {
        for (int k = 0; k < 3; ++k) {
            qint32 v = 0;
            reader.readInt(&v);
            if (v < 0 || v >= n) {
                qWarning() << "Model::openScalpObjBinary:" << path << "corner" << indices.size() << "names vertex"
                           << v << "of" << n;
                return false;
            }
            indices.append(v);
        }
    }

    // The raw box is kept because closestVertex and openElectrodesGeometryFile later map their own
    // raw coordinates with it. The scale computed here only feeds the log; with no points it is 0.
    boxMin = lo;
    boxMax = hi;
    const double scale = n > 0 ? sceneScale(boxMin, boxMax) : 0.0;
    for (QVector3D &p : points)
        p = mapToScene(p, boxMin, boxMax);
    m_points = points;
    // Every vertex starts in skin colour, and the drawn list starts as the whole mesh.
    m_colors = QVector<QVector4D>(n, skinColor());
    m_pointIndices = indices;
    m_pointSelectedIndices = indices;

    qDebug() << "Scale" << scale;
    qDebug() << "m_points.size()" << m_points.size();
    qDebug() << "m_colors.size()" << m_colors.size();
    qDebug() << "m_pointIndices.size()" << m_pointIndices.size();
    qDebug() << "m_pointSelectedIndices.size()" << m_pointSelectedIndices.size();
    // Normals need the new m_pointIndices, so they are computed last.
    calculateNormals();
    qDebug() << "Finished open Scalp";
    return true;
}

void Model::calculateNormals()
{
    qDebug() << "Calculating normals";
    // Scalp normals are negated, unlike the electrode normals.
    m_normals = vertexNormals(m_points, m_pointIndices, true);
}

// Each row holds one distance per table electrode for one scalp vertex, and the row count must
// equal the loaded scalp's vertex count. Distances are appended to the columns of
// m_electrodeDistances, which setSelectedElectrodes requires to hold at least one value per
// vertex.
bool Model::loadDistancesFileBinary(QString path)
{
    QByteArray data;
    QString error;
    if (!readModelFile(path, &data, &error)) {
        qWarning() << "Model::loadDistancesFileBinary:" << path << error;
        return false;
    }
    qDebug() << "Model::loadDistancesFileBinary" << path;
    BigEndianReader reader(data);
    qint32 v = 0;
    if (!reader.readInt(&v) || v < 0) {
        qWarning() << "Model::loadDistancesFileBinary:" << path << "has no valid row count";
        return false;
    }
    if (v != m_points.size()) {
        qWarning() << "Model::loadDistancesFileBinary:" << path << "holds" << v << "rows for a scalp of"
                   << m_points.size() << "vertices; refused";
        return false;
    }
    if (reader.remaining() < qint64(v) * kElectrodeCount * 4) {
        qWarning() << "Model::loadDistancesFileBinary:" << path << "holds fewer rows than its count" << v;
        return false;
    }

    float maxDistance = 0.0f;
    float minDistance = 10000.0f;
    for (auto &column : m_electrodeDistances)
        column.reserve(column.size() + v);
    for (qint32 row = 0; row < v; ++row) {
        for (int k = 0; k < kElectrodeCount; ++k) {
            float d = 0.0f;
            reader.readFloat(&d);
            // Tiny, zero, negative or non-finite distances become 5e-10, keeping 1/x finite in
            // shepardWeights; that electrode then dominates the weights at such a vertex.
            if (double(d) < 1e-7 || !std::isfinite(d))
                d = 5e-10f;
            maxDistance = std::max(maxDistance, d);
            minDistance = std::min(minDistance, d);
            m_electrodeDistances[k].append(double(d));
        }
    }
    qDebug() << "Model::openDistancesFileBinary Max&min dist" << maxDistance << minDistance;
    qDebug().noquote() << "\tPopulate electrodeClosestVertex with " << electrodePositions.size() << " electrodes";
    // Closest vertices are recomputed here because they depend on the scalp box and the drawn
    // list; an electrode with no vertex in range gets -1.
    electrodeClosestVertex.clear();
    for (const QVector3D &p : electrodePositions)
        electrodeClosestVertex.append(closestVertex(p.x(), p.y(), p.z()));
    return true;
}

// Searches only vertices named in the drawn list, so a vertex shared by several triangles is
// tested once per triangle; the first strict minimum wins. Distances are measured in the scene
// frame and must be below 100. Returns the vertex number, or -1 when the list is empty or names no
// valid vertex.
int Model::closestVertex(float x, float y, float z)
{
    const QVector3D target = mapToScene(QVector3D(x, y, z), boxMin, boxMax);
    float best = 100.0f;
    int bestPosition = -1;
    const int count = m_points.size();
    for (int i = 0; i < m_pointSelectedIndices.size(); ++i) {
        const int v = m_pointSelectedIndices[i];
        if (v < 0 || v >= count)
            continue;
        const float d = distance(target, m_points[v]);
        if (d < best) {
            best = d;
            bestPosition = i;
        }
    }
    return bestPosition < 0 ? -1 : m_pointSelectedIndices[bestPosition];
}

QVector4D Model::jetColor(int k)
{
    return HeadModelMath::jetColor(k);
}

// Only vertices present in both arrays are reset.
void Model::resetColors()
{
    const int count = std::min(m_points.size(), m_colors.size());
    const QVector4D skin = skinColor();
    for (int v = 0; v < count; ++v)
        m_colors[v] = skin;
}

// Entry j of values belongs to entry j of electrodesToRender through indicesToElectrodes. Each
// vertex gets the sum of weight times value over the usable entries, each weight rounded to float
// first, and the sum picks a jet entry between minMagnitude and maxMagnitude. Example: values 10
// and 30 with weights 0.75 and 0.25 sum to 15; with min 0 and max 64 the step is 1 and the entry
// 15.
void Model::setScalpMapColors(QVector<double> values)
{
    const int vertexCount = std::min(m_points.size(), m_colors.size());
    const int n = electrodesToRender.size();
    // The weight vectors of the usable entries; entries without a value, an
    // electrode, a closest vertex or a full weight vector take no part.
    QVector<const double *> weights;
    QVector<double> usedValues;
    for (int j = 0; j < n; ++j) {
        if (j >= indicesToElectrodes.size() || j >= values.size())
            continue;
        const int e = indicesToElectrodes[j];
        if (e < 1 || e > kElectrodeCount || e - 1 >= electrodeClosestVertex.size())
            continue;
        if (electrodeClosestVertex[e - 1] == -1)
            continue;
        if (m_electrodeWeights[e - 1].size() < vertexCount)
            continue;
        weights.append(m_electrodeWeights[e - 1].constData());
        usedValues.append(values[j]);
    }
    // With nothing selected or nothing usable, the scalp returns to skin colour instead of keeping
    // old colours.
    if (n == 0 || weights.isEmpty()) {
        resetColors();
        return;
    }
    // Electrode by electrode over all vertices (the same order of additions
    // per vertex as vertex by vertex, but sequential in memory), then one
    // pass through the colour table.
    std::vector<double> sums(size_t(vertexCount), 0.0);
    for (int j = 0; j < weights.size(); ++j) {
        const double *w = weights[j];
        const double value = usedValues[j];
        for (int v = 0; v < vertexCount; ++v)
            sums[size_t(v)] += double(float(w[v])) * value;
    }
    // The 63 entries match jetIndex's clamp to 0..62.
    QVector4D table[63];
    for (int k = 0; k < 63; ++k) {
        const QVector4D c = HeadModelMath::jetColor(k);
        table[k] = QVector4D(c.x(), c.y(), c.z(), 1.0f);
    }
    QVector4D *colors = m_colors.data();
    for (int v = 0; v < vertexCount; ++v)
        colors[v] = table[jetIndex(sums[size_t(v)], minMagnitude, maxMagnitude)];
}

// Layout: n and m, n points of three floats, m corners rounded up to whole triangles as 1-based
// ints, then one float domain per point; 16 bytes per point cover coordinates and domain. Corners
// are shifted to 0-based. Points are mapped with the box of the last scalp load, so they land in
// the scalp's scene frame.
bool Model::openElectrodesGeometryFile(QString path)
{
    QByteArray data;
    QString error;
    if (!readModelFile(path, &data, &error)) {
        qWarning() << "Model::openElectrodesGeometryFile:" << path << error;
        return false;
    }
    qDebug() << "Model::openElectrodesGeometryFile";
    BigEndianReader reader(data);
    qint32 n = 0, m = 0;
    if (!reader.readInt(&n) || !reader.readInt(&m) || n < 0 || m < 0) {
        qWarning() << "Model::openElectrodesGeometryFile:" << path << "has no valid counts";
        return false;
    }
    const qint64 corners = wholeTriangles(m);
    if (reader.remaining() < qint64(n) * 16 + corners * 4) {
        qWarning() << "Model::openElectrodesGeometryFile:" << path
                   << "holds fewer points, triangles or domains than its counts" << n << m;
        return false;
    }
    QVector<QVector3D> points;
    points.reserve(n);
    for (qint32 i = 0; i < n; ++i) {
        float x, y, z;
        reader.readFloat(&x);
        reader.readFloat(&y);
        reader.readFloat(&z);
        points.append(QVector3D(x, y, z));
    }
    QVector<int> indices;
    indices.reserve(int(corners));
    while (indices.size() < m) {
        for (int k = 0; k < 3; ++k) {
            qint32 v = 0;
            reader.readInt(&v);
            if (v < 1 || v > n) {
                qWarning() << "Model::openElectrodesGeometryFile:" << path << "corner" << indices.size()
                           << "names vertex" << v << "of" << n;
                return false;
            }
            indices.append(v - 1);
        }
    }
    QVector<float> domains;
    domains.reserve(n);
    for (qint32 i = 0; i < n; ++i) {
        float d = 0.0f;
        reader.readFloat(&d);
        domains.append(d);
    }

    for (QVector3D &p : points)
        p = mapToScene(p, boxMin, boxMax);
    m_electrodePoints = points;
    // Every disc vertex starts opaque light grey until addElectrode colours its domain.
    m_electrodeColors = QVector<QVector4D>(n, QVector4D(0.8f, 0.8f, 0.8f, 1.0f));
    m_electrodePointIndices = indices;
    m_electrodeDomains = domains;
    calculateElectrodeNormals();
    qDebug() << "Model::openElectrodesGeometryFileBinary finished" << m_electrodePointIndices.size();
    return true;
}

void Model::calculateElectrodeNormals()
{
    qDebug() << "Calculating normals Electrodes";
    m_electrodeNormals = vertexNormals(m_electrodePoints, m_electrodePointIndices, false);
    qDebug() << "Normals calculated Electrodes";
}

// The domain number is compared as a float with the per-vertex domain values. Triangles whose
// three corners all carry it go into the shared drawn list and into picked, which alone sets the
// box and mean normal. Label corners are midpoints of extreme-vertex pairs chosen by labelCorners,
// lifted along the mean normal; each call appends four, so the i-th label owns corners 4i..4i+3.
void Model::addElectrode(int domain, QString type, QString name)
{
    qDebug() << "---------------------------------------->Model::addElectrode";
    const int count = std::min(m_electrodePoints.size(),
                               std::min(m_electrodeDomains.size(),
                                        std::min(m_electrodeColors.size(), m_electrodeNormals.size())));
    if (count == 0) {
        qWarning() << "Model::addElectrode: no electrode mesh is loaded; no disc for" << name;
        return;
    }
    const float d = float(domain);
    const QVector<QVector3D> &P = m_electrodePoints;

    QVector<int> picked;
    for (int i = 0; i + 2 < m_electrodePointIndices.size(); i += 3) {
        const int a = m_electrodePointIndices[i], b = m_electrodePointIndices[i + 1],
                  c = m_electrodePointIndices[i + 2];
        if (a >= count || b >= count || c >= count)
            continue;
        if (m_electrodeDomains[a] == d && m_electrodeDomains[b] == d && m_electrodeDomains[c] == d) {
            picked << a << b << c;
            m_pointSecondSelectedIndices << a << b << c;
        }
    }

    QVector4D color(0.8f, 0.8f, 0.8f, 0.5f);
    // The type colours every vertex of the domain, including those in no picked triangle: "+" red,
    // "-" blue, anything else translucent grey.
    if (type == QLatin1String("+"))
        color = QVector4D(1.0f, 0.0f, 0.0f, 0.8f);
    else if (type == QLatin1String("-"))
        color = QVector4D(0.0f, 0.0f, 1.0f, 0.8f);
    for (int v = 0; v < count; ++v) {
        if (m_electrodeDomains[v] == d)
            m_electrodeColors[v] = color;
    }

    float box[6] = {1.0e9f, -1.0e9f, 1.0e9f, -1.0e9f, 1.0e9f, -1.0e9f}; // minX maxX minY maxY minZ maxZ
    QVector3D normalSum;
    for (int v : picked) {
        const QVector3D &p = P[v];
        box[MinX] = std::min(box[MinX], p.x());
        box[MaxX] = std::max(box[MaxX], p.x());
        box[MinY] = std::min(box[MinY], p.y());
        box[MaxY] = std::max(box[MaxY], p.y());
        box[MinZ] = std::min(box[MinZ], p.z());
        box[MaxZ] = std::max(box[MaxZ], p.z());
        normalSum += m_electrodeNormals[v];
    }
    const QVector3D meanNormal = normalSum / float(picked.size());

    qDebug() << "Electrode" << name << "domain" << d;
    qDebug() << "avgNormal" << meanNormal;
    qDebug() << "-->addElectrode:" << d << "We would render" << m_pointSecondSelectedIndices.size() / 3 << "tris.";
    qDebug() << "\t" << box[MaxX] << box[MinX] << box[MaxY] << box[MinY] << box[MaxZ] << box[MinZ];
    qDebug() << "\tdiff" << box[MaxX] - box[MinX] << box[MaxY] - box[MinY] << box[MaxZ] - box[MinZ];
    qDebug() << (box[MaxX] + box[MinX]) / 2 << (box[MaxY] + box[MinY]) / 2 << (box[MaxZ] + box[MinZ]) / 2;

    // A slot with no matching vertex stays 0. Exact equality works because the box values were
    // copied from these same coordinates; among ties the highest vertex number wins.
    int extreme[6] = {0, 0, 0, 0, 0, 0};
    for (int v = 0; v < count; ++v) {
        if (m_electrodeDomains[v] != d)
            continue;
        const QVector3D &p = P[v];
        if (p.x() == box[MinX])
            extreme[MinX] = v;
        if (p.x() == box[MaxX])
            extreme[MaxX] = v;
        if (p.y() == box[MinY])
            extreme[MinY] = v;
        if (p.y() == box[MaxY])
            extreme[MaxY] = v;
        if (p.z() == box[MinZ])
            extreme[MinZ] = v;
        if (p.z() == box[MaxZ])
            extreme[MaxZ] = v;
    }

    // The 0.005 lift along the mean normal moves the label off the disc surface; the same offset
    // picks the fallback corner table in labelCorners.
    const QVector3D offset = meanNormal * 0.005f;
    const auto order = labelCorners(name, offset);
    for (const CornerPair &pair : order)
        m_electrodeLabelCorners.append((P[extreme[pair[0]]] + P[extreme[pair[1]]]) * 0.5f + offset);
    m_electrodeLabels.append(name);
    m_electrodeTypes.append(type);
}

// The texture is created on the first call only; a failed font load is logged and not retried,
// since the texture name no longer equals the GLuint(-1) marker. Drawing then throws InvalidFont,
// which is caught per label so the remaining labels still run.
void Model::drawElectrodeLabels()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (m_labelFontTexture == GLuint(-1)) {
        qDebug() << "We create the texture";
        glGenTextures(1, &m_labelFontTexture);
        try {
            m_labelFont.load(QString::fromLatin1(HeadModelFiles::labelFont()), m_labelFontTexture);
        } catch (const GLFontError::InvalidFile &) {
            qDebug() << "Cannot load font\n";
        }
    }

    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < m_electrodeLabels.size(); ++i) {
        // Labels of "+" electrodes are darker (0.3) than the rest (0.7); a missing type counts as
        // not "+".
        const float level = i < m_electrodeTypes.size() && m_electrodeTypes[i] == QLatin1String("+") ? 0.3f : 0.7f;
        glColor4f(level, level, level, 1.0f);
        try {
            m_labelFont.bind();
            m_labelFont.drawSurfaceLabel(m_electrodeLabels[i], m_electrodeLabelCorners, 4 * i);
        } catch (const GLFontError::InvalidFont &) {
            qDebug() << "Trying to draw with an uninitialized font\n";
        }
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

// Rebuilds discs, labels and weights from electrodesToRender. Names are upper-cased and looked up
// in kDomainTable; an unknown name adds no disc and gets 0 in indicesToElectrodes, else 1 plus its
// table slot. All weight vectors are reset to zeros of scalp length, so electrodes no longer
// selected contribute nothing. Weights are then computed per vertex across the usable labels only.
// Example with exponent 2 and distances 1 and 2 at a vertex: weights 0.8 and 0.2.
void Model::setSelectedElectrodes()
{
    qDebug() << "Model::setSelectedElectrodes()";
    m_pointSecondSelectedIndices.clear();
    m_electrodeLabelCorners.clear();
    m_electrodeLabels.clear();
    m_electrodeTypes.clear();
    // The disc mesh is loaded from the embedded bundle on first need.
    if (m_electrodePoints.isEmpty())
        openElectrodesGeometryFile(QString::fromLatin1(HeadModelFiles::electrodeGeometry()));

    for (const QString &label : electrodesToRender) {
        const QString upper = label.toUpper();
        qDebug() << "\tElectrode" << upper;
        for (const DomainEntry &entry : kDomainTable) {
            if (upper == QLatin1String(entry.name))
                addElectrode(entry.domain, QString(), upper);
        }
    }

    const int vertexCount = m_points.size();
    for (auto &w : m_electrodeWeights)
        w = QVector<double>(vertexCount, 0.0);

    indicesToElectrodes.clear();
    qDebug() << "Create the indices to the current selected electrodes";
    for (int i = 0; i < electrodesToRender.size(); ++i) {
        const int k = 1 + m_electrodeNames.indexOf(electrodesToRender[i].toUpper());
        indicesToElectrodes.append(k);
        qDebug() << "\t i" << i << electrodesToRender[i] << k;
    }
    qDebug().noquote() << QString(89, QLatin1Char('-')) + QStringLiteral(">Here");

    // Usable labels: a name, a closest vertex and a distance for every vertex.
    QVector<int> usable;
    for (int i = 0; i < indicesToElectrodes.size(); ++i) {
        const int k = indicesToElectrodes[i];
        if (k < 1 || k - 1 >= electrodeClosestVertex.size() || electrodeClosestVertex[k - 1] == -1)
            continue;
        if (m_electrodeDistances[k - 1].size() < vertexCount) {
            qWarning() << "Model::setSelectedElectrodes:" << electrodesToRender[i]
                       << "has fewer distances than the scalp has vertices; left out";
            continue;
        }
        usable.append(i);
    }
    const int n = usable.size();
    if (n == 0) {
        qDebug() << "Model::setSelectedElectrodes() finished";
        return;
    }
    // Raw pointers into the columns avoid container lookups in the per-vertex loop; nothing
    // resizes those vectors while it runs.
    QVector<const double *> distances(n);
    QVector<double *> targets(n);
    for (int j = 0; j < n; ++j) {
        const int slot = indicesToElectrodes[usable[j]] - 1;
        distances[j] = m_electrodeDistances[slot].constData();
    }
    for (int j = 0; j < n; ++j)
        targets[j] = m_electrodeWeights[indicesToElectrodes[usable[j]] - 1].data();
    QVector<float> x(n), w(n);
    for (int v = 0; v < vertexCount; ++v) {
        for (int j = 0; j < n; ++j)
            x[j] = float(distances[j][v]);
        shepardWeights(x.constData(), n, m_weightExponent, w.data());
        for (int j = 0; j < n; ++j)
            targets[j][v] = double(w[j]);
        // Debug output only: the first weight at vertex 0 when the first selected label is usable.
        if (v == 0 && usable.first() == 0)
            qDebug() << "----------->" << double(w[0]) << w[0];
    }
    qDebug() << "Model::setSelectedElectrodes() finished";
}

// Rebuilds discs and labels from the combination lists without touching weights or
// indicesToElectrodes. With no combination indices it returns right after clearing, so no disc
// remains. Names are paired with indices by position up to the shorter list and matched
// case-sensitively, unlike setSelectedElectrodes; the index values themselves are not read.
void Model::setCombinationElectrodes()
{
    m_pointSecondSelectedIndices.clear();
    m_electrodeLabelCorners.clear();
    m_electrodeLabels.clear();
    m_electrodeTypes.clear();
    if (electrodeIndicesForCombination.isEmpty())
        return;
    if (m_electrodePoints.isEmpty())
        openElectrodesGeometryFile(QString::fromLatin1(HeadModelFiles::electrodeGeometry()));
    for (int i = 0; i < electrodeIndicesForCombination.size(); ++i) {
        if (i >= electrodeNamesForCombination.size())
            break;
        const QString &name = electrodeNamesForCombination[i];
        for (const DomainEntry &entry : kDomainTable) {
            if (name == QLatin1String(entry.name))
                addElectrode(entry.domain, QString(), name);
        }
    }
}

// The cross product (a, b, c) × (d, e, f) in single precision.
QVector3D crossProduct(float a, float b, float c, float d, float e, float f)
{
    return QVector3D(b * f - c * e, c * d - a * f, a * e - b * d);
}

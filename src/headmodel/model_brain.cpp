// Brain model of Model: the mesh-and-domain loader, the atlas, the
// hemisphere lists, the domain and hemisphere selections and the loader of
// precomputed field solutions.
#include "model.h"

#include "headmodelmath.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <cmath>

using namespace HeadModelMath;

namespace {

// Cap on the inflated size of one brain resource, passed to uncompress so that a corrupt or
// hostile stream cannot expand past 512 MiB.
constexpr int kMaxBrainBytes = 512 * 1024 * 1024;

// Starts an inverted box, so the first widen sets both corners to that point; with no points the
// box stays inverted (lo above hi).
void emptyBox(QVector3D &lo, QVector3D &hi)
{
    lo = QVector3D(1e9f, 1e9f, 1e9f);
    hi = QVector3D(-1e9f, -1e9f, -1e9f);
}

void widen(QVector3D &lo, QVector3D &hi, const QVector3D &p)
{
    // Grows the box one axis at a time, so lo and hi need not be points of the mesh.
    lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
    hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
}

// Reads a compressed brain resource; logs "File ... not found" when it
// cannot be opened and why when it cannot be inflated.
bool readBrainFile(const QString &path, QByteArray *data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "File" << path << "not found";
        return false;
    }
    QString error;
    // A file that opens but fails to inflate logs the reason from uncompress and leaves data
    // unusable for the caller.
    if (!uncompress(file.readAll(), kMaxBrainBytes, data, &error)) {
        qWarning() << "Model: brain resource" << path << error;
        return false;
    }
    return true;
}

// Reads nPts points and nIdx 1-based corners; refuses counts beyond the data
// and corners outside the mesh.
bool readMesh(BigEndianReader &reader, qint32 nPts, qint32 nIdx, const QString &path, QVector<QVector3D> *points,
              QVector<int> *corners, qint64 trailingBytesPerPoint)
{
    // Corners come in triples, so nIdx must be a multiple of 3; negative counts are refused before
    // any size arithmetic.
    if (nPts < 0 || nIdx < 0 || nIdx % 3 != 0) {
        qWarning() << "Model:" << path << "has invalid counts" << nPts << nIdx;
        return false;
    }
    // Checks every later read up front, so the unchecked readFloat and readInt calls below cannot
    // run past the data. Each point takes 12 bytes plus trailingBytesPerPoint, read by the caller
    // after the corners, and each corner takes 4. Example: nPts 10, nIdx 6, trailing 20 needs
    // 10*32 + 6*4 = 344 bytes. qint64 keeps the product from overflowing.
    if (reader.remaining() < qint64(nPts) * (12 + trailingBytesPerPoint) + qint64(nIdx) * 4) {
        qWarning() << "Model:" << path << "holds less than its counts promise" << nPts << nIdx;
        return false;
    }
    points->reserve(nPts);
    for (qint32 i = 0; i < nPts; ++i) {
        float x, y, z;
        reader.readFloat(&x);
        reader.readFloat(&y);
        reader.readFloat(&z);
        points->append(QVector3D(x, y, z));
    }
    corners->reserve(nIdx);
    for (qint32 i = 0; i < nIdx; ++i) {
        qint32 v = 0;
        reader.readInt(&v);
        // Corners in the file are 1-based, so 0 and anything above nPts are refused; the stored
        // corner is v - 1.
        if (v < 1 || v > nPts) {
            qWarning() << "Model:" << path << "corner" << i << "names vertex" << v << "of" << nPts;
            return false;
        }
        corners->append(v - 1);
    }
    return true;
}

} // namespace

bool Model::openGeometryAndDomainFile(QString path)
{
    // Members are cleared before reading, so after any failure the mesh arrays are empty and the
    // box is inverted.
    m_points.clear();
    m_colors.clear();
    m_pointIndices.clear();
    m_domains.clear();
    m_pointSelectedIndices.clear();
    m_normals.clear();
    emptyBox(boxMin, boxMax);

    QByteArray data;
    if (!readBrainFile(path, &data))
        return false;
    BigEndianReader reader(data);
    qint32 nPts = 0, nIdx = 0, nFirstDomain = 0;
    if (!reader.readInt(&nPts) || !reader.readInt(&nIdx) || !reader.readInt(&nFirstDomain)) {
        qWarning() << "Model:" << path << "has no header";
        return false;
    }
    qDebug() << "nPts" << nPts << "nIdx" << nIdx << "nFirstDomain" << nFirstDomain;
    // The first nFirstDomain vertices get domain 30 and the rest 18. Example: nPts 100,
    // nFirstDomain 40 gives vertices 0–39 domain 30 and 40–99 domain 18; with m_domain at its
    // default 18 the second group is drawn.
    if (nFirstDomain < 0 || nFirstDomain > nPts) {
        qWarning() << "Model:" << path << "first domain count" << nFirstDomain << "outside 0.." << nPts;
        return false;
    }
    QVector<QVector3D> points;
    QVector<int> corners;
    if (!readMesh(reader, nPts, nIdx, path, &points, &corners, 0))
        return false;

    // The box is taken from the raw file coordinates; boxMin and boxMax keep that extent and
    // mapToScene uses it.
    QVector3D lo, hi;
    emptyBox(lo, hi);
    for (const QVector3D &p : points)
        widen(lo, hi, p);
    boxMin = lo;
    boxMax = hi;
    m_colors = QVector<QVector4D>(nPts, QVector4D(0.8f, 0.8f, 0.8f, 1.0f));
    m_pointIndices = corners;
    m_domains.reserve(nPts);
    for (int i = 0; i < nPts; ++i)
        m_domains.append(i < nFirstDomain ? 30.0f : 18.0f);

    const qint64 n = nPts, c = nIdx;
    qDebug() << "Points size" << n << n * 12;
    qDebug() << "Normals size" << n << n * 12;
    qDebug() << "Colors size" << n << n * 16;
    qDebug() << "Domains size" << n << n * 4;
    qDebug() << "Indices size" << c << c * 4;
    // 44 bytes per point: 12 for the point, 12 for the normal, 16 for the colour, 4 for the
    // domain.
    const qint64 total = n * 44 + c * 4;
    qDebug() << "Total" << total << double(total) / 1024.0 / 1024.0;

    for (QVector3D &p : points)
        p = mapToScene(p, boxMin, boxMax);
    m_points = points;
    // setSelectedIndices needs m_domains and m_pointIndices, and calculateNormals needs the mapped
    // m_points, so both run last.
    setSelectedIndices();
    calculateNormals();
    return true;
}

bool Model::openTMAPFile(QString path)
{
    QFile file(path);
    // A file that cannot be opened returns before atlasValues is cleared, so the previous atlas
    // stays.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    qDebug() << "Lengths" << bytes.size();
    atlasValues.clear();
    int start = 0;
    // One entry per line. A final newline ends the loop without an extra entry, a last line
    // without one still counts, and an empty file gives an empty list.
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        // The decimal number at the start of the line; a line without one
        // gives 0, so that every line still gives one entry.
        const QByteArray trimmed = line.trimmed();
        int length = 0;
        // Accepts digits and '.', a sign only as the first character and 'e' or 'E' after it.
        // Example: "12.5 x" stops at length 4 and gives 12.5; "abc" gives length 0 and the value
        // 0.
        while (length < trimmed.size() &&
               (std::isdigit(uchar(trimmed[length])) || trimmed[length] == '.' ||
                ((trimmed[length] == '-' || trimmed[length] == '+') && length == 0) ||
                ((trimmed[length] == 'e' || trimmed[length] == 'E') && length > 0)))
            ++length;
        bool ok = false;
        const float value = trimmed.left(length).toFloat(&ok);
        atlasValues.append(ok ? value : 0.0f);
        start = end + 1;
    }
    return true;
}

bool Model::openIndicesListComp()
{
    qDebug() << "Model::openIndicesListComp";
    QVector<int> *lists[4] = {&leftGreyIndices, &rightGreyIndices, &leftWhiteIndices, &rightWhiteIndices};
    const char *paths[4] = {HeadModelFiles::leftGreyIndices(), HeadModelFiles::rightGreyIndices(),
                            HeadModelFiles::leftWhiteIndices(), HeadModelFiles::rightWhiteIndices()};
    for (QVector<int> *list : lists)
        list->clear();
    // Corners are checked against the mesh already loaded, so this must run after the brain mesh.
    const int vertexCount = m_points.size();
    for (int k = 0; k < 4; ++k) {
        const QString path = QString::fromLatin1(paths[k]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug() << "File not found" << path;
            return false;
        }
        const QByteArray bytes = file.readAll();
        // Whole triangles only: three whole big-endian values each.
        const int values = bytes.size() / 12 * 3;
        QVector<int> list;
        list.reserve(values);
        const uchar *raw = reinterpret_cast<const uchar *>(bytes.constData());
        bool inside = true;
        for (int i = 0; i < values; ++i) {
            const qint32 v = qFromBigEndian<qint32>(raw + 4 * i);
            // These lists are 0-based, unlike the mesh file corners.
            if (v < 0 || v >= vertexCount)
                inside = false;
            list.append(v);
        }
        // One bad corner empties that list but the load still returns true. A missing file returns
        // false, leaving the lists before it filled and the rest cleared.
        if (!inside) {
            qWarning() << "Model::openIndicesListComp:" << path << "names vertices outside the mesh; left empty";
            list.clear();
        }
        *lists[k] = list;
    }
    qDebug() << "\topenIndicesListComp finished";
    return true;
}

void Model::setSelectedIndices()
{
    qDebug() << "Model::setSelectedIndices()";
    m_pointSelectedIndices.clear();
    const int known = m_domains.size();
    // Keeps only triangles whose three corners all have domain exactly equal to m_domain; a
    // trailing partial triple is skipped.
    for (int k = 0; k + 2 < m_pointIndices.size(); k += 3) {
        const int a = m_pointIndices[k], b = m_pointIndices[k + 1], c = m_pointIndices[k + 2];
        if (a < known && m_domains[a] == m_domain && b < known && m_domains[b] == m_domain && c < known &&
            m_domains[c] == m_domain)
            m_pointSelectedIndices << a << b << c;
    }
    qDebug() << "-->m_pointSelectedIndices would render" << m_pointSelectedIndices.size() / 3 << "tris.";
    qDebug() << "-->m_pointSecondSelectedIndices would render" << m_pointSecondSelectedIndices.size() / 3 << "tris.";
}

void Model::setSelectedHemisphere(int hemisphere, bool grey)
{
    qDebug() << "Model::setSelectedHemisphere" << hemisphere << (grey ? "true" : "false");
    if (grey)
        m_pointSelectedIndices = hemisphere == 1 ? leftGreyIndices : rightGreyIndices;
    else
        m_pointSelectedIndices = hemisphere == 1 ? leftWhiteIndices : rightWhiteIndices;
    qDebug() << "-->m_pointSelectedIndices would render" << m_pointSelectedIndices.size() / 3 << "tris.";
}

bool Model::openWolt(QString path)
{
    QElapsedTimer clock;
    clock.start();
    m_points.clear();
    m_colors.clear();
    m_pointIndices.clear();
    m_domains.clear();
    m_pointSelectedIndices.clear();
    // Unlike openGeometryAndDomainFile, this also clears the second selection and the combined
    // field arrays.
    m_pointSecondSelectedIndices.clear();
    m_normals.clear();
    combinedPotential.clear();
    combinedMagnitude.clear();
    combinedNormal.clear();
    combinedTangential.clear();
    emptyBox(boxMin, boxMax);

    QByteArray data;
    if (!readBrainFile(path, &data))
        return false;
    BigEndianReader reader(data);
    qint32 nPts = 0, nIdx = 0;
    if (!reader.readInt(&nPts) || !reader.readInt(&nIdx)) {
        qWarning() << "Model:" << path << "has no header";
        return false;
    }
    qDebug() << "nPts" << nPts << "nIdx" << nIdx;
    QVector<QVector3D> points;
    QVector<int> corners;
    // The 20 trailing bytes per point are five floats in a block after the corners: domain,
    // potential, magnitude, normal component and tangential component.
    if (!readMesh(reader, nPts, nIdx, path, &points, &corners, 20))
        return false;
    QVector3D lo, hi;
    emptyBox(lo, hi);
    for (const QVector3D &p : points)
        widen(lo, hi, p);
    QVector<float> domains, potential, magnitude, normal, tangential;
    domains.reserve(nPts);
    for (int v = 0; v < nPts; ++v) {
        float values[5];
        for (float &value : values)
            reader.readFloat(&value);
        domains.append(values[0]);
        potential.append(values[1]);
        magnitude.append(values[2]);
        // The normal component is stored with its sign reversed.
        normal.append(-values[3]);
        tangential.append(values[4]);
    }

    boxMin = lo;
    boxMax = hi;
    // Half-transparent grey, where the other loader uses opaque grey.
    m_colors = QVector<QVector4D>(nPts, QVector4D(0.8f, 0.8f, 0.8f, 0.5f));
    m_pointIndices = corners;
    m_domains = domains;
    combinedPotential = potential;
    combinedMagnitude = magnitude;
    combinedNormal = normal;
    combinedTangential = tangential;
    for (QVector3D &p : points)
        p = mapToScene(p, boxMin, boxMax);
    m_points = points;

    // setSelectedIndicesColors runs after the combined arrays and the selection are in place; the
    // normals follow the mapping of m_points.
    setSelectedIndices();
    setSelectedIndicesColors();
    calculateNormals();
    calculateElectrodeNormals();

    for (int k = 0; k + 2 < m_pointIndices.size(); k += 3) {
        const int a = m_pointIndices[k], b = m_pointIndices[k + 1], c = m_pointIndices[k + 2];
        auto code = [this](int v) {
            const float d = m_domains[v];
            // Float domains are truncated to int, so 18.7 matches 18. Non-finite or huge values
            // map to INT_MIN, which keeps the conversion defined and matches only if INT_MIN is
            // listed.
            return std::isfinite(d) && std::fabs(d) < 2e9f ? int(d) : INT_MIN;
        };
        // A triangle enters the second selection only when all three corner domains are in
        // secondSelectionDomains.
        if (secondSelectionDomains.contains(code(a)) && secondSelectionDomains.contains(code(b)) &&
            secondSelectionDomains.contains(code(c)))
            m_pointSecondSelectedIndices << a << b << c;
    }
    qDebug() << "Elapsed time in openWolt (ms.)" << clock.elapsed();
    return true;
}

void Model::clearElectrodesGeometry()
{
    // Only points, colours, corners and domains are cleared; electrode normals, labels and types
    // are left as they were.
    m_electrodePoints.clear();
    m_electrodeColors.clear();
    m_electrodePointIndices.clear();
    m_electrodeDomains.clear();
}

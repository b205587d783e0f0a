#include "model.h"

#include <QDebug>

Model::Model()
{
    setDefaults();
    m_drawElectrodes = true;
}

Model::Model(QString file, bool isBinaryComp)
{
    Q_UNUSED(file);
    Q_UNUSED(isBinaryComp);
    setDefaults();
    secondSelectionDomains.append(4);
    m_drawElectrodes = true;
}

Model::~Model()
{
    qDebug() << "~Model";
}

void Model::setDefaults()
{
    maxMagnitudePercentage = QVector<float>(8, 100.0f);
    minMagnitudePercentage = QVector<float>(8, 0.0f);
}

void Model::draw(bool, bool) {}
void Model::setDrawElectrodes(bool draw) { m_drawElectrodes = draw; }
bool Model::openScalpObjBinary(QString) { return false; }
void Model::calculateNormals() {}
bool Model::loadDistancesFileBinary(QString) { return false; }
int Model::closestVertex(float, float, float) { return -1; }
QVector4D Model::jetColor(int) { return QVector4D(); }
void Model::resetColors() {}
void Model::setScalpMapColors(QVector<double>) {}
bool Model::openElectrodesGeometryFile(QString) { return false; }
void Model::calculateElectrodeNormals() {}
void Model::addElectrode(int, QString, QString) {}
void Model::drawElectrodeLabels() {}
void Model::setSelectedElectrodes() {}
void Model::setCombinationElectrodes() {}

QVector3D crossProduct(float a, float b, float c, float d, float e, float f)
{
    return QVector3D(b * f - c * e, c * d - a * f, a * e - b * d);
}

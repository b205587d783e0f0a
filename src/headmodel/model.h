#pragma once

#include <QString>
#include <QVector>
#include <QVector3D>
#include <QVector4D>
#include <qopengl.h>

#include "pixelperfectglfont.h"

// Resource paths of the head model.
namespace HeadModelFiles {
inline const char *scalpGeometry() { return ":/myfiles/files/geometryScalpDorel.comp"; }
inline const char *electrodeDistances() { return ":/myfiles/files/distancesFile.comp"; }
inline const char *electrodeGeometry() { return ":myfiles//files/geometryElectrodesDorelNewCap.comp"; }
inline const char *labelFont() { return ":myfiles//files/font.glf"; }
inline const char *brainGeometry() { return ":/myfiles/files/geometryAndDomainDorelNewCap.comp"; }
inline const char *brainAtlas() { return ":myfiles//files/generatedTMAPAALNewCap.txt"; }
inline const char *leftGreyIndices() { return ":myfiles//files/indicesForLeftHemisphereGrey.bin"; }
inline const char *rightGreyIndices() { return ":myfiles//files/indicesForRightHemisphereGrey.bin"; }
inline const char *leftWhiteIndices() { return ":myfiles//files/indicesForLeftHemisphereWhite.bin"; }
inline const char *rightWhiteIndices() { return ":myfiles//files/indicesForRightHemisphereWhite.bin"; }
// Field file of one electrode (the montage between CZ and that electrode).
inline QString fieldFile(const QString &electrode)
{
    return QStringLiteral(":/myfiles/files/Cz-") + electrode + QStringLiteral("-dom-3nodesNewCap.comp");
}
}

// The head model drawn by OpenGLScene: one triangle mesh (the scalp, or a
// brain model) with per-vertex normals and colours, the electrode discs and
// their labels, the 39 electrodes of the 10-10 system, the distance weights
// of the scalp map and the per-electrode field components of a montage.
//
// A plain class: the scene owns it and the main window reads and writes its
// members directly.
class Model
{
public:
    static constexpr int kElectrodeCount = 39;

    Model();
    Model(QString file, bool isBinaryComp);
    ~Model();

    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;

    // Draws the model into the current OpenGL context.
    void draw(bool wireframe, bool second);
    void setDrawElectrodes(bool draw);

    // Scalp mesh and distances. The loaders return whether they loaded; on
    // failure they log why and leave the model as it was.
    bool openScalpObjBinary(QString path);
    void calculateNormals();
    bool loadDistancesFileBinary(QString path);
    int closestVertex(float x, float y, float z);

    // Scalp-map colouring.
    static QVector4D jetColor(int k);
    void resetColors();
    void setScalpMapColors(QVector<double> values);

    // Electrode discs and labels.
    bool openElectrodesGeometryFile(QString path);
    void calculateElectrodeNormals();
    void addElectrode(int domain, QString type, QString name);
    void drawElectrodeLabels();

    // Electrode selection and scalp-map weights.
    void setSelectedElectrodes();
    void setCombinationElectrodes();

    // Brain model, atlas and hemisphere selection.
    static constexpr int kBrainVertexCount = 163453;
    bool openGeometryAndDomainFile(QString path);
    bool openTMAPFile(QString path);
    bool openIndicesListComp();
    void setSelectedIndices();
    void setSelectedHemisphere(int hemisphere, bool grey);
    bool openWolt(QString path);
    void clearElectrodesGeometry();

    // Electric field of a stimulation montage.
    void calculateCombination();
    bool openWolt2FileBinaryComp(QString path, int electrode);
    void calculateCombinedValues();
    void calculateMaxMinCombinedValues();
    void calculateNormalInfluenceMap();

    // Field colouring and influence map.
    void resetCombinedValues();
    void setSelectedIndicesColors();
    void setSelectedIndicesColorsInfluenceMap();

    // Members, in declaration order.
    float m_domain = 18.0f;
    int m_magnitude = 0;
    int m_influenceMapMagnitude = 0;
    QVector<QVector3D> m_points;
    QVector<float> m_domains;
    float maxMagnitude = 0.0f;
    float minMagnitude = 0.0f;
    int m_currentMagnitude = 0;
    QVector<float> maxMagnitudePercentage;
    QVector<float> minMagnitudePercentage;
    QVector3D boxMin;
    QVector3D boxMax;
    bool m_drawElectrodes = true;
    bool m_drawLabels = true;
    bool m_isClassic = false;
    QVector<QVector3D> electrodePositions;
    QVector<int> electrodeClosestVertex;
    QVector<double> m_electrodeDistances[kElectrodeCount];
    QVector<double> m_electrodeWeights[kElectrodeCount];
    QVector<QString> electrodesToRender;
    QVector<int> indicesToElectrodes;
    int m_weightExponent = 2;
    QVector<int> electrodeIndicesForCombination;
    QVector<QString> electrodeNamesForCombination;
    QVector<int> electrodeTypesForCombination;
    QVector<float> electrodeMultipliersForCombination;
    QVector<float> combinationCurrents;
    QVector<float> combinationAmplitudes;
    QVector<float> combinationFrequencies;
    QVector<float> combinationPhases;
    QVector<float> combinationNoiseAmplitudes;
    QVector<double> influenceMapValues;
    QVector<double> influenceTx;
    QVector<double> influenceTy;
    QVector<double> influenceTz;
    QVector<double> influenceNormal;
    float tACSSimulationTime = 0.0f;
    bool isScaleFixed = false;
    QVector<int> selectedAtlasLabels;
    QVector<int> secondSelectionDomains;
    QVector<QVector3D> m_electrodePoints;
    QVector<int> m_electrodePointIndices;
    QVector<float> m_electrodeDomains;
    QVector<QVector4D> m_electrodeColors;
    QVector<QVector3D> m_electrodeNormals;
    QVector<QVector3D> m_electrodeLabelCorners;
    QVector<QString> m_electrodeLabels;
    QVector<QString> m_electrodeTypes;
    QVector<QVector3D> m_normals;
    QVector<QVector4D> m_colors;
    QVector<int> m_pointIndices;
    QVector<int> m_pointSelectedIndices;
    QVector<int> m_pointSecondSelectedIndices;
    QVector<float> m_valuePotential[kElectrodeCount];
    QVector<float> m_valuetx[kElectrodeCount];
    QVector<float> m_valuety[kElectrodeCount];
    QVector<float> m_valuetz[kElectrodeCount];
    QVector<float> m_valuenJ[kElectrodeCount];
    QVector<float> combinedPotential;
    QVector<float> combinedMagnitude;
    QVector<float> combinedNormal;
    QVector<float> combinedTangential;
    GLuint m_labelFontTexture = GLuint(-1);
    PixelPerfectGLFont m_labelFont;
    QVector<QString> m_electrodeNames;
    QVector<float> atlasValues;
    QVector<int> leftGreyIndices;
    QVector<int> rightGreyIndices;
    QVector<int> leftWhiteIndices;
    QVector<int> rightWhiteIndices;

private:
    void setDefaults();
    // Superposes the montage at every vertex of the selected domain; returns
    // false when nothing could be computed.
    bool superpose(const QVector<float> &multipliers, bool trackRange);
    // Whether a drawn list lies inside the arrays it indexes, re-checked only
    // when the list, the arrays or the classic choice change.
    struct ListCheck
    {
        const void *list = nullptr;
        int listSize = -1;
        const void *arrays[3] = {nullptr, nullptr, nullptr};
        int arraySize = -1;
        bool classic = false;
        bool valid = false;
    };
    bool listFits(ListCheck &check, const QVector<int> &list, const void *a, const void *b, const void *c,
                  int count);
    ListCheck m_mainListCheck;
    ListCheck m_secondListCheck;
};

// Cross product of (a, b, c) and (d, e, f).
QVector3D crossProduct(float a, float b, float c, float d, float e, float f);

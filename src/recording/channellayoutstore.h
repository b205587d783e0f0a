#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QVector>

// Every table of the channel and electrode layout: the fixed vocabularies built once at
// construction, and the current layout that the store's operations change. It has no lock
// of its own; the store holds its mutex around every use.
class ChannelLayoutTables
{
public:
    ChannelLayoutTables();

    // Layout keys of the stored position lists.
    enum LayoutKey { AllPositions = 0, Layout20 = 1, Layout20Eog = 2, Layout32 = 3, Layout32Eog = 4 };
    static int layoutKey(int deviceType, bool eog);

    // Placement rule: a code already present stays where it is (its first index is returned);
    // otherwise entry index takes the code and index is returned.
    int placePosition(int index, int code);
    void placeDefault20Positions();
    void placeDefault32Positions();
    void placeDoubleBananaPositions();
    void placeTransversePositions();
    void placeEogPositions();
    void applyEogPositions(bool eog);
    void applyNaturalOrder(int deviceType, bool eog);
    void applyAlphabeticalOrder(int deviceType, bool eog);

    QVector<QString> _defaultChannelNames;
    QVector<QString> _channelNames;
    QHash<int, QString> _selectablePositions;
    QHash<int, QString> _positionNames;
    QHash<int, QString> _doubleBananaNames;
    QHash<int, QString> _transverseNames;
    QHash<QString, int> _channelNameIndex;
    QHash<QString, int> _positionIndex;
    QVector<int> _defaultChannelOrder;
    QVector<int> _channelOrder;
    QVector<QString> _positionNameList;
    QVector<int> _positionCodeList;
    QHash<int, QVector<int>> _alphabeticalCodeLists;
    QHash<int, QVector<QString>> _alphabeticalNameLists;
    QHash<int, QVector<int>> _naturalCodeLists;
    QHash<int, QVector<QString>> _naturalNameLists;
    QVector<int> _channelPositions;

private:
    void buildDefaultChannelNames();
    void buildSelectablePositions();
    void buildPositionTables();
    void buildNaturalOrderLists();
    void buildAlphabeticalOrderLists();
    void buildDoubleBananaTables();
    void buildTransverseTables();
    void buildLayoutCatalogue();
    void buildLayoutLists(int key);
};

// The process-wide record of how the channels of the current device are laid out.
// Exactly one instance exists, built before main() runs; it is reached only through
// these static operations, each of which takes the store's one mutex. Results are
// returned as values (implicitly shared copies), never as references into the guarded state.
//
// Vocabularies: channel index 0..31 ("Ch1".."Ch32"); position codes 10000..10038 (10-10
// electrodes) and 11000..11003 ("EOG1", "EOG2", "ECG", "EXT"); pair codes 11999..12016
// (double banana) and 12999..13016 (transverse); montage 0 referential, 1 double banana,
// 2 transverse; list order 0 natural, 1 alphabetical.
class ChannelLayoutStore
{
public:
    static int getDeviceType();
    static int getEegChannelCount();
    static int getStimulationChannelCount();
    static int getDefaultPositionCount();
    static int getMontage();
    static int getChannelListOrder();
    static QVector<QString> getChannelNameList();
    static QVector<int> getChannelOrderList();
    static QVector<QString> getPositionNameList();
    static QVector<int> getPositionCodeList();
    static QVector<int> getChannelPositions();
    static QVector<QString> getLayoutPositionNames(int deviceType, int order, bool eog);
    static QVector<int> getLayoutPositionCodes(int deviceType, int order, bool eog);
    static QString getChannelName(int channel);
    static QVector<QString> getChannelNames(int count);
    static QVector<int> getChannelOrder(int count);
    static QString getPositionName(int code);
    static QString positionNameAt(int index);
    static int getPositionCode(const QString &name);
    static int getDefaultChannelIndex(const QString &name);
    static int getDefaultChannelPosition(const QString &name);
    static int getChannelOfPosition(int code);
    static int getChannelOfElectrode(const QString &name);
    static QString getChannelLabel(int channel);
    static QVector<QString> getChannelLabels();

    static void setDeviceType(int type);
    static void setChannelListOrder(int order);
    static void setMontage(int montage);
    static void setEogMode(bool eog);
    static bool updateEogMode();
    static int setChannelPosition(int channel, int code);
    static int setChannelLabel(int channel, const QString &name);
    static void clearChannelPosition(int channel);
    static void reloadDefaultPositions();

    ChannelLayoutStore(const ChannelLayoutStore &) = delete;
    ChannelLayoutStore &operator=(const ChannelLayoutStore &) = delete;

private:
    ChannelLayoutStore();
    static ChannelLayoutStore &instance();

    // Run while the calling operation holds the lock.
    void configureChannels(int eeg, int stim);
    void resetChannelPosition(int channel);
    void resetChannelPositions();
    void storeChannelPosition(int channel, int value);
    bool isChannelIndex(int channel) const; // inside the position vector

    QMutex _mutex;
    ChannelLayoutTables _tables;
    int _deviceType = 0;
    int _montage = 0;
    int _channelListOrder = 0;
    int _eegChannelCount = 0;
    int _stimulationChannelCount = 0;
    int _channelCount = 0;
    int _defaultPositionCount = 0;
    bool _eogMode = false;
};

/*
 * Holds the channel layout of the connected device in a process-wide singleton: for each recording
 * channel, which electrode position, montage pair or plain channel number it shows.
 * `ChannelLayoutTables` builds every fixed lookup table once, from the static tables below. It
 * also owns the mutable `_channelPositions` vector. Each entry there is either the channel's own
 * index (no position set) or a code from those tables. `ChannelLayoutStore` exposes the tables
 * through static functions, each taking the singleton's mutex. `setDeviceType` sizes the channel
 * set and places the device's default layout. Montage, EOG mode, list order and single positions
 * are then changed on top of it.
 */
#include "channellayoutstore.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// One electrode position. `alphabeticalPlace` ranks it in the alphabetical lists, and a
// non-negative `selectableIndex` makes `positionNameAt` return it under that index.
struct PositionEntry
{
    int code;
    const char *name;
    int alphabeticalPlace; // 1-based
    int selectableIndex;   // -1: not selectable
};

// Codes must stay unique and at least 32, because a `_channelPositions` entry below 32 is read as
// the channel's own index rather than as a code.
const PositionEntry kPositions[] = {
    {10000, "Fp1", 22, 1},  {10001, "Fpz", 24, 0},  {10002, "Fp2", 23, 2},  {10003, "AF7", 3, 3},
    {10004, "AF3", 1, -1},  {10005, "AF4", 2, -1},  {10006, "AF8", 4, 4},   {10007, "F7", 16, 5},
    {10008, "F3", 14, 6},   {10009, "Fz", 25, 7},   {10010, "F4", 15, 8},   {10011, "F8", 17, 9},
    {10012, "FC5", 20, -1}, {10013, "FC1", 18, -1}, {10014, "FC2", 19, -1}, {10015, "FC6", 21, -1},
    {10016, "T7", 38, 10},  {10017, "C3", 7, 11},   {10018, "C1", 5, 12},   {10019, "Cz", 13, 13},
    {10020, "C2", 6, 14},   {10021, "C4", 8, 15},   {10022, "T8", 39, 16},  {10023, "CP5", 11, -1},
    {10024, "CP1", 9, -1},  {10025, "CP2", 10, -1}, {10026, "CP6", 12, -1}, {10027, "P7", 31, 17},
    {10028, "P3", 29, 18},  {10029, "Pz", 37, 19},  {10030, "P4", 30, 20},  {10031, "P8", 32, 21},
    {10032, "PO7", 35, 22}, {10033, "PO3", 33, -1}, {10034, "PO4", 34, -1}, {10035, "PO8", 36, 23},
    {10036, "O1", 26, 24},  {10037, "Oz", 28, 25},  {10038, "O2", 27, 26},  {11000, "EOG1", 41, 27},
    {11001, "EOG2", 42, 28}, {11002, "ECG", 40, -1}, {11003, "EXT", 43, -1},
};

// Each pair gets the code kDoubleBananaFirst plus its index, so FP1-F7 is 11999 and CZ-PZ is
// 12016.
const char *const kDoubleBanana[18] = {
    "FP1-F7", "F7-T7", "T7-P7", "P7-O1", "FP2-F8", "F8-T8", "T8-P8", "P8-O2", "FP1-F3",
    "F3-C3",  "C3-P3", "P3-O1", "FP2-F4", "F4-C4", "C4-P4", "P4-O2", "FZ-CZ", "CZ-PZ",
};

// Transverse pairs take codes kTransverseFirst plus their index, from 12999 to 13016, so they
// never overlap the double-banana codes.
const char *const kTransverse[18] = {
    "F7-FP1", "FP1-FP2", "FP2-F8", "F7-F3", "F3-FZ", "FZ-F4", "F4-F8", "T7-C3", "C3-CZ",
    "CZ-C4",  "C4-T8",   "P7-P3",  "P3-PZ", "PZ-P4", "P4-P8", "P7-O1", "O1-O2", "O2-P8",
};

// Default position code of each channel of the 20-channel device, indexed by channel.
const int kLayout20[20] = {10027, 10030, 10019, 10029, 10028, 10031, 10036, 10038, 10022, 10011,
                           10021, 10010, 10002, 10009, 10017, 10008, 10000, 10016, 10007, 11003};

// Default position code of each channel of the 32-channel device, indexed by channel.
const int kLayout32[32] = {10027, 10030, 10019, 10029, 10028, 10031, 10036, 10038, 10022, 10011, 10021,
                           10010, 10002, 10009, 10017, 10008, 10000, 10016, 10007, 10037, 10034, 10015,
                           10014, 10005, 10026, 10025, 10024, 10023, 10013, 10012, 10004, 10033};

// Pair codes start above every code in kPositions, so pair codes and electrode codes never
// collide.
const int kDoubleBananaFirst = 11999;
const int kTransverseFirst = 12999;
const int kPairCount = 18;

// Built before main() runs; the function-local static makes the construction happen once.
[[maybe_unused]] const bool g_storeBuilt = (ChannelLayoutStore::getDeviceType(), true);

} // namespace

// ---------------------------------------------------------------- tables

ChannelLayoutTables::ChannelLayoutTables()
{
    // The order matters. The layout lists are filtered from the natural and alphabetical
    // all-position lists, so buildLayoutCatalogue must run after those two builders.
    buildDefaultChannelNames();
    buildSelectablePositions();
    buildPositionTables();
    buildNaturalOrderLists();
    buildAlphabeticalOrderLists();
    buildDoubleBananaTables();
    buildTransverseTables();
    buildLayoutCatalogue();
}

// Only device types 4 and 5 have filtered lists. Every other type, known or not, uses the list of
// all positions.
int ChannelLayoutTables::layoutKey(int deviceType, bool eog)
{
    if (deviceType == 4)
        return eog ? Layout20Eog : Layout20;
    if (deviceType == 5)
        return eog ? Layout32Eog : Layout32;
    return AllPositions;
}

void ChannelLayoutTables::buildDefaultChannelNames()
{
    for (int i = 0; i < 32; ++i) {
        const QString name = QStringLiteral("Ch") + QString::number(i + 1);
        _defaultChannelNames.append(name);
        // Keyed in upper case so name lookups ignore case; for example "ch3" finds channel 2.
        _channelNameIndex.insert(name.toUpper(), i);
        _defaultChannelOrder.append(i);
    }
}

void ChannelLayoutTables::buildSelectablePositions()
{
    for (const PositionEntry &p : kPositions)
        if (p.selectableIndex >= 0)
            _selectablePositions.insert(p.selectableIndex, QLatin1String(p.name));
}

void ChannelLayoutTables::buildPositionTables()
{
    for (const PositionEntry &p : kPositions) {
        const QString name = QLatin1String(p.name);
        _positionNames.insert(p.code, name);
        // The upper-case key lets getPositionCode match "fp1" to Fp1's code 10000.
        _positionIndex.insert(name.toUpper(), p.code);
    }
}

void ChannelLayoutTables::buildNaturalOrderLists()
{
    QVector<int> codes;
    QVector<QString> names;
    for (const PositionEntry &p : kPositions) { // the table is in ascending code order
        codes.append(p.code);
        names.append(QLatin1String(p.name));
    }
    _naturalCodeLists.insert(AllPositions, codes);
    _naturalNameLists.insert(AllPositions, names);
}

void ChannelLayoutTables::buildAlphabeticalOrderLists()
{
    QVector<const PositionEntry *> sorted;
    for (const PositionEntry &p : kPositions)
        sorted.append(&p);
    // The order comes from the alphabeticalPlace numbers in the table, not from comparing the
    // names.
    std::sort(sorted.begin(), sorted.end(), [](const PositionEntry *a, const PositionEntry *b) {
        return a->alphabeticalPlace < b->alphabeticalPlace;
    });
    QVector<int> codes;
    QVector<QString> names;
    for (const PositionEntry *p : sorted) {
        codes.append(p->code);
        names.append(QLatin1String(p->name));
    }
    _alphabeticalCodeLists.insert(AllPositions, codes);
    _alphabeticalNameLists.insert(AllPositions, names);
}

void ChannelLayoutTables::buildDoubleBananaTables()
{
    for (int i = 0; i < kPairCount; ++i)
        _doubleBananaNames.insert(kDoubleBananaFirst + i, QLatin1String(kDoubleBanana[i]));
}

void ChannelLayoutTables::buildTransverseTables()
{
    for (int i = 0; i < kPairCount; ++i)
        _transverseNames.insert(kTransverseFirst + i, QLatin1String(kTransverse[i]));
}

void ChannelLayoutTables::buildLayoutCatalogue()
{
    // buildLayoutLists keeps whichever codes sit in `_channelPositions` when it runs. So the
    // vector is first filled with a default layout, captured, then given the EOG codes and
    // captured again.
    _channelPositions = QVector<int>(20, 0);
    placeDefault20Positions();
    buildLayoutLists(Layout20);
    placeEogPositions();
    buildLayoutLists(Layout20Eog);

    _channelPositions = QVector<int>(32, 0);
    placeDefault32Positions();
    buildLayoutLists(Layout32);
    placeEogPositions();
    buildLayoutLists(Layout32Eog);

    // Leaves the 32-channel default in place, with Fp1 and Fp2 back on channels 16 and 12 after
    // the EOG capture.
    applyEogPositions(false);
}

void ChannelLayoutTables::buildLayoutLists(int key)
{
    auto keep = [this](const QVector<int> &allCodes, const QVector<QString> &allNames, QVector<int> &codes,
                       QVector<QString> &names) {
        codes.clear();
        names.clear();
        for (int i = 0; i < allCodes.size(); ++i) {
            if (_channelPositions.contains(allCodes[i])) {
                codes.append(allCodes[i]);
                names.append(allNames[i]);
            }
        }
    };
    keep(_alphabeticalCodeLists.value(AllPositions), _alphabeticalNameLists.value(AllPositions),
         _alphabeticalCodeLists[key], _alphabeticalNameLists[key]);
    keep(_naturalCodeLists.value(AllPositions), _naturalNameLists.value(AllPositions), _naturalCodeLists[key],
         _naturalNameLists[key]);
}

// Never duplicates a code. If any channel already holds it, nothing changes and that channel's
// index is returned; for example, placing Fz on channel 3 while channel 13 holds it returns 13.
// Otherwise it returns the index written, or -1 for an index outside the vector.
int ChannelLayoutTables::placePosition(int index, int code)
{
    const int existing = _channelPositions.indexOf(code);
    if (existing >= 0)
        return existing;
    if (index < 0 || index >= _channelPositions.size())
        return -1;
    _channelPositions[index] = code;
    return index;
}

void ChannelLayoutTables::placeDefault20Positions()
{
    for (int i = 0; i < 20; ++i)
        placePosition(i, kLayout20[i]);
}

void ChannelLayoutTables::placeDefault32Positions()
{
    for (int i = 0; i < 32; ++i)
        placePosition(i, kLayout32[i]);
}

void ChannelLayoutTables::placeDoubleBananaPositions()
{
    for (int i = 0; i < kPairCount; ++i)
        placePosition(i, kDoubleBananaFirst + i);
}

void ChannelLayoutTables::placeTransversePositions()
{
    for (int i = 0; i < kPairCount; ++i)
        placePosition(i, kTransverseFirst + i);
}

void ChannelLayoutTables::placeEogPositions()
{
    // Channels 16 and 12 hold Fp1 and Fp2 in both default layouts. These calls replace them with
    // the two EOG codes, unless a code is already on some other channel.
    placePosition(16, 11000);
    placePosition(12, 11001);
}

void ChannelLayoutTables::applyEogPositions(bool eog)
{
    if (eog) {
        placeEogPositions();
    } else {
        // If Fp1 or Fp2 already sits on another channel, placePosition leaves it there, and
        // channel 16 or 12 keeps its EOG code.
        placePosition(16, 10000);
        placePosition(12, 10002);
    }
}

void ChannelLayoutTables::applyNaturalOrder(int deviceType, bool eog)
{
    // Outside types 1 to 5 the current code and name lists stay unchanged. Types 1 to 3 get the
    // list of all positions.
    if (deviceType < 1 || deviceType > 5)
        return;
    const int key = layoutKey(deviceType, eog);
    _positionCodeList = _naturalCodeLists.value(key);
    _positionNameList = _naturalNameLists.value(key);
}

void ChannelLayoutTables::applyAlphabeticalOrder(int deviceType, bool eog)
{
    if (deviceType < 1 || deviceType > 5)
        return;
    const int key = layoutKey(deviceType, eog);
    _positionCodeList = _alphabeticalCodeLists.value(key);
    _positionNameList = _alphabeticalNameLists.value(key);
}

// ---------------------------------------------------------------- store

ChannelLayoutStore::ChannelLayoutStore() = default;

ChannelLayoutStore &ChannelLayoutStore::instance()
{
    // Constructed once, on the first call; C++ makes that first construction thread-safe.
    static ChannelLayoutStore store;
    return store;
}

// Each function using this holds the mutex until it returns. Functions that need another locking
// accessor call it before taking their own lock, or inside a closed scope, so the lock is never
// held twice at once.
#define LOCKED_STORE                         \
    ChannelLayoutStore &s = instance();      \
    QMutexLocker locker(&s._mutex)

int ChannelLayoutStore::getDeviceType() { LOCKED_STORE; return s._deviceType; }
int ChannelLayoutStore::getEegChannelCount() { LOCKED_STORE; return s._eegChannelCount; }
int ChannelLayoutStore::getStimulationChannelCount() { LOCKED_STORE; return s._stimulationChannelCount; }
int ChannelLayoutStore::getDefaultPositionCount() { LOCKED_STORE; return s._defaultPositionCount; }
int ChannelLayoutStore::getMontage() { LOCKED_STORE; return s._montage; }
int ChannelLayoutStore::getChannelListOrder() { LOCKED_STORE; return s._channelListOrder; }
QVector<QString> ChannelLayoutStore::getChannelNameList() { LOCKED_STORE; return s._tables._channelNames; }
QVector<int> ChannelLayoutStore::getChannelOrderList() { LOCKED_STORE; return s._tables._channelOrder; }
QVector<QString> ChannelLayoutStore::getPositionNameList() { LOCKED_STORE; return s._tables._positionNameList; }
QVector<int> ChannelLayoutStore::getPositionCodeList() { LOCKED_STORE; return s._tables._positionCodeList; }
QVector<int> ChannelLayoutStore::getChannelPositions() { LOCKED_STORE; return s._tables._channelPositions; }

// order 0 gives the natural list and 1 the alphabetical list; any other value gives an empty
// vector.
QVector<QString> ChannelLayoutStore::getLayoutPositionNames(int deviceType, int order, bool eog)
{
    LOCKED_STORE;
    const int key = ChannelLayoutTables::layoutKey(deviceType, eog);
    if (order == 0)
        return s._tables._naturalNameLists.value(key);
    if (order == 1)
        return s._tables._alphabeticalNameLists.value(key);
    return {};
}

QVector<int> ChannelLayoutStore::getLayoutPositionCodes(int deviceType, int order, bool eog)
{
    LOCKED_STORE;
    const int key = ChannelLayoutTables::layoutKey(deviceType, eog);
    if (order == 0)
        return s._tables._naturalCodeLists.value(key);
    if (order == 1)
        return s._tables._alphabeticalCodeLists.value(key);
    return {};
}

QString ChannelLayoutStore::getChannelName(int channel)
{
    LOCKED_STORE;
    // A channel outside 0 to 31 gives an empty string through QVector::value.
    return s._tables._defaultChannelNames.value(channel);
}

QVector<QString> ChannelLayoutStore::getChannelNames(int count)
{
    LOCKED_STORE;
    // A count of 32 or more returns the current device's names, which can be fewer than 32 (8 for
    // types 1 to 3). A negative count returns all 32 defaults.
    if (count >= 32)
        return s._tables._channelNames;
    if (count < 0)
        return s._tables._defaultChannelNames;
    return s._tables._defaultChannelNames.mid(0, count);
}

QVector<int> ChannelLayoutStore::getChannelOrder(int count)
{
    LOCKED_STORE;
    if (count >= 32)
        return s._tables._channelOrder;
    if (count < 0)
        return s._tables._defaultChannelOrder;
    return s._tables._defaultChannelOrder.mid(0, count);
}

QString ChannelLayoutStore::getPositionName(int code)
{
    LOCKED_STORE;
    return s._tables._positionNames.value(code);
}

QString ChannelLayoutStore::positionNameAt(int index)
{
    // The selectable table never changes after construction: no lock needed.
    return instance()._tables._selectablePositions.value(index);
}

int ChannelLayoutStore::getPositionCode(const QString &name)
{
    LOCKED_STORE;
    // An unknown name gives -1.
    return s._tables._positionIndex.value(name.toUpper(), -1);
}

int ChannelLayoutStore::getDefaultChannelIndex(const QString &name)
{
    LOCKED_STORE;
    return s._tables._channelNameIndex.value(name.toUpper(), -1);
}

int ChannelLayoutStore::getDefaultChannelPosition(const QString &name)
{
    // Looked up before this function's own lock, because getDefaultChannelIndex takes the lock
    // itself. The result is whatever the channel's slot holds: its own index, a position or pair
    // code, or -1 past the vector's end.
    const int channel = getDefaultChannelIndex(name);
    if (channel == -1)
        return -1;
    LOCKED_STORE;
    return s._tables._channelPositions.value(channel, -1);
}

int ChannelLayoutStore::getChannelOfPosition(int code)
{
    // -1 is what getPositionCode returns for an unknown name, so getChannelOfElectrode passes
    // failed lookups straight through.
    if (code == -1)
        return -1;
    LOCKED_STORE;
    return s._tables._channelPositions.indexOf(code);
}

int ChannelLayoutStore::getChannelOfElectrode(const QString &name)
{
    return getChannelOfPosition(getPositionCode(name));
}

QString ChannelLayoutStore::getChannelLabel(int channel)
{
    LOCKED_STORE;
    // Refuses channels at or beyond `_channelCount`. After a bipolar montage that count is 18,
    // even though the vector keeps 20 entries.
    if (channel < 0 || channel > 31 || channel >= s._channelCount || !s.isChannelIndex(channel))
        return QString();
    const int entry = s._tables._channelPositions[channel];
    // An entry below 32 is the channel's own index, written by resetChannelPosition, so the label
    // is the default name; channel 4 shows "Ch5".
    if (entry < 32)
        return s._tables._defaultChannelNames.value(channel);
    // Montage 0 reads electrode names and 1 double-banana names; any other value reads the
    // transverse table.
    switch (s._montage) {
    case 0:
        return s._tables._positionNames.value(entry);
    case 1:
        return s._tables._doubleBananaNames.value(entry);
    default:
        return s._tables._transverseNames.value(entry);
    }
}

QVector<QString> ChannelLayoutStore::getChannelLabels()
{
    LOCKED_STORE;
    QVector<QString> labels;
    // Under montage 0 there is one label per entry of the position vector, so the count follows
    // the device's channel count.
    if (s._montage == 0) {
        const QVector<int> &positions = s._tables._channelPositions;
        for (int i = 0; i < positions.size(); ++i) {
            if (positions[i] < 32)
                labels.append(s._tables._defaultChannelNames.value(i));
            else
                labels.append(s._tables._positionNames.value(positions[i]));
        }
    } else if (s._montage == 1 || s._montage == 2) {
        // Bipolar montages always give 18 labels, taken in code order from the fixed pair table
        // rather than from the channel vector. Any other montage gives an empty list.
        const QHash<int, QString> &pairs = s._montage == 1 ? s._tables._doubleBananaNames : s._tables._transverseNames;
        const int first = s._montage == 1 ? kDoubleBananaFirst : kTransverseFirst;
        for (int i = 0; i < kPairCount; ++i)
            labels.append(pairs.value(first + i));
    }
    return labels;
}

void ChannelLayoutStore::setDeviceType(int type)
{
    {
        // The lock covers only this inner scope, because the list order is reapplied afterwards
        // through functions that lock on their own.
        LOCKED_STORE;
        s._deviceType = type;
        // Every type change returns to montage 0. configureChannels also turns EOG mode off and
        // resets each channel to its own index before any default layout is placed.
        s._montage = 0;
        switch (type) {
        case 1:
        case 2:
            s.configureChannels(8, 8);
            s._defaultPositionCount = 8;
            break;
        case 3:
            s.configureChannels(8, 0);
            s._defaultPositionCount = 8;
            break;
        case 4:
            s.configureChannels(20, 0);
            s._defaultPositionCount = 19;
            s._tables.placeDefault20Positions();
            break;
        case 5:
            s.configureChannels(32, 0);
            s._defaultPositionCount = 32;
            s._tables.placeDefault32Positions();
            break;
        default:
            // Unknown types get no channels: the position, name and order vectors all become
            // empty.
            s.configureChannels(0, 0);
            break;
        }
    }
    // Re-apply the list order chosen before, for the new type and with EOG mode off.
    setChannelListOrder(getChannelListOrder());
}

void ChannelLayoutStore::setChannelListOrder(int order)
{
    LOCKED_STORE;
    s._channelListOrder = order;
    // Other order values are stored but leave the current code and name lists unchanged.
    if (order == 0)
        s._tables.applyNaturalOrder(s._deviceType, s._eogMode);
    else if (order == 1)
        s._tables.applyAlphabeticalOrder(s._deviceType, s._eogMode);
}

void ChannelLayoutStore::setMontage(int montage)
{
    LOCKED_STORE;
    // Only the 20-channel device has montages. Asking for the montage already in use changes
    // nothing.
    if (s._deviceType != 4 || montage == s._montage)
        return;
    switch (montage) {
    case 0:
        s._channelCount = 20;
        s._tables.placeDefault20Positions();
        break;
    case 1:
        // A bipolar montage turns EOG mode off and overwrites channels 0 to 17 with pair codes.
        // Channels 18 and 19 keep their old entries but fall outside `_channelCount`.
        s._eogMode = false;
        s._channelCount = 18;
        s._tables.placeDoubleBananaPositions();
        break;
    case 2:
        s._eogMode = false;
        s._channelCount = 18;
        s._tables.placeTransversePositions();
        break;
    default:
        break;
    }
    s._montage = montage;
}

void ChannelLayoutStore::setEogMode(bool eog)
{
    LOCKED_STORE;
    // Device types without a 20- or 32-channel layout ignore the request.
    if (s._deviceType != 4 && s._deviceType != 5)
        return;
    s._eogMode = eog;
    s._tables.applyEogPositions(eog);
}

bool ChannelLayoutStore::updateEogMode()
{
    LOCKED_STORE;
    const QVector<int> &positions = s._tables._channelPositions;
    // The mode is derived from the vector itself, so an EOG code set on a single channel through
    // setChannelPosition also turns it on.
    s._eogMode = positions.contains(11000) || positions.contains(11001);
    return s._eogMode;
}

int ChannelLayoutStore::setChannelPosition(int channel, int code)
{
    LOCKED_STORE;
    if (channel < 0 || channel > 31 || channel >= s._channelCount || !s.isChannelIndex(channel))
        return -1;
    // A code missing from the electrode table clears the channel back to its own index. That
    // includes -1 from a failed name lookup and every pair code.
    if (!s._tables._positionNames.contains(code)) {
        s.resetChannelPosition(channel);
        return -1;
    }
    // A code already held by a channel is not moved, and that channel's index is returned. The
    // return value then differs from `channel` unless the code was already on `channel` itself.
    const int existing = s._tables._channelPositions.indexOf(code);
    if (existing >= 0)
        return existing;
    s.storeChannelPosition(channel, code);
    return channel;
}

int ChannelLayoutStore::setChannelLabel(int channel, const QString &name)
{
    // A default name such as "Ch3" means no position, so the channel is reset to its own index.
    if (getDefaultChannelIndex(name) != -1) {
        {
            LOCKED_STORE;
            // A channel outside the current layout is refused like setChannelPosition refuses it.
            if (channel < 0 || channel > 31 || channel >= s._channelCount || !s.isChannelIndex(channel))
                return -1;
        }
        // Called outside the lock scope above, because clearChannelPosition takes the lock again.
        clearChannelPosition(channel);
        return channel;
    }
    return setChannelPosition(channel, getPositionCode(name));
}

void ChannelLayoutStore::clearChannelPosition(int channel)
{
    LOCKED_STORE;
    s.resetChannelPosition(channel);
}

void ChannelLayoutStore::reloadDefaultPositions()
{
    LOCKED_STORE;
    // Other device types go back to every channel showing its own index.
    if (s._deviceType == 4)
        s._tables.placeDefault20Positions();
    else if (s._deviceType == 5)
        s._tables.placeDefault32Positions();
    else
        s.resetChannelPositions();
}

#undef LOCKED_STORE

// Shared reset used by setDeviceType while it holds the lock. The channel count is the larger of
// the EEG and stimulation counts (8 for types 1 to 3), and names and order are cut from the 32
// defaults to that count.
void ChannelLayoutStore::configureChannels(int eeg, int stim)
{
    _eogMode = false;
    _defaultPositionCount = 0;
    _eegChannelCount = eeg;
    _stimulationChannelCount = stim;
    _channelCount = std::max(eeg, stim);
    // Filled with zeros first. resetChannelPositions then writes each channel's own index.
    _tables._channelPositions = QVector<int>(_channelCount, 0);
    _tables._channelNames = _tables._defaultChannelNames.mid(0, _channelCount);
    _tables._channelOrder = _tables._defaultChannelOrder.mid(0, _channelCount);
    resetChannelPositions();
}

bool ChannelLayoutStore::isChannelIndex(int channel) const
{
    return channel >= 0 && channel < _tables._channelPositions.size();
}

void ChannelLayoutStore::resetChannelPosition(int channel)
{
    if (isChannelIndex(channel))
        _tables._channelPositions[channel] = channel;
}

void ChannelLayoutStore::resetChannelPositions()
{
    // Stops at the smaller of `_channelCount` and the vector size.
    for (int i = 0; i < _channelCount && isChannelIndex(i); ++i)
        _tables._channelPositions[i] = i;
}

void ChannelLayoutStore::storeChannelPosition(int channel, int value)
{
    // Writes the value with no duplicate check. setChannelPosition runs that check before calling
    // this.
    if (isChannelIndex(channel))
        _tables._channelPositions[channel] = value;
}

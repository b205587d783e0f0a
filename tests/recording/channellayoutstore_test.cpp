/*
 * Drives the process-wide ChannelLayoutStore through its static calls. It covers the state before
 * any device type is set, name and code lookups, per-type channel counts, position-list orders,
 * placing positions and labels, bipolar montages, EOG mode, channel orders by count, and use from
 * several threads at once. Later tests see whatever state earlier ones left, so each test sets the
 * device type it needs. The first test relies on running before any other test touches the store.
 */
#include "channellayoutstore.h"
#include "testutil.h"

#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using S = ChannelLayoutStore;

namespace {
// Copies the current labels into a QStringList, so whole lists compare in one EXPECT_EQ.
QStringList labels() { return QStringList(S::getChannelLabels().toList()); }
// Returns from, from + 1, ..., from + count - 1, or an empty vector when count is 0 or less.
QVector<int> range(int from, int count)
{
    QVector<int> v;
    for (int i = 0; i < count; ++i)
        v.append(from + i);
    return v;
}
// These are the 20 labels device type 4 shows in montage 0 without EOG. The label list from before
// any device type shares the first 19 of them.
const QStringList kDefault20 = {"P7", "P4", "Cz", "Pz", "P3", "P8", "O1", "O2", "T8", "F8",
                                "C4", "F4", "Fp2", "Fz", "C3", "F3", "Fp1", "T7", "F7", "EXT"};
} // namespace

// Must stay the first test of this binary that touches the store: it checks the state built
// before main() runs.
TEST(ChannelLayoutStore, StateBeforeAnyDeviceType)
{
    EXPECT_EQ(S::getDeviceType(), 0);
    EXPECT_EQ(S::getMontage(), 0);
    EXPECT_EQ(S::getChannelListOrder(), 0);
    EXPECT_EQ(S::getEegChannelCount(), 0);
    EXPECT_TRUE(S::getChannelNameList().isEmpty());
    EXPECT_TRUE(S::getPositionNameList().isEmpty());
    const QStringList l = labels();
    // Before any type is chosen the label list already has 32 entries, with Oz at 19 where type 4
    // has EXT and PO3 at 31. The single label of channel 0 is still empty.
    ASSERT_EQ(l.size(), 32);
    EXPECT_EQ(l.mid(0, 19), kDefault20.mid(0, 19));
    EXPECT_EQ(l[19], "Oz");
    EXPECT_EQ(l[31], "PO3");
    EXPECT_EQ(S::getChannelLabel(0), QString());
}

TEST(ChannelLayoutStore, VocabularyLookups)
{
    struct NameCase { int code; const char *name; };
    // Codes from 10000 name the first table and codes from 11000 the extra channels, such as EXT
    // at 11003. Codes past either table's end and negative codes give an empty name.
    for (const NameCase &c : {NameCase{10000, "Fp1"}, NameCase{11003, "EXT"}, NameCase{10039, ""},
                              NameCase{11004, ""}, NameCase{11999, ""}, NameCase{-1, ""}})
        EXPECT_EQ(S::getPositionName(c.code), QString(c.name)) << c.code;

    struct CodeCase { const char *name; int code; };
    // The name lookup ignores case and matches whole names only. A channel name, an empty string
    // or a bipolar pair gives -1.
    for (const CodeCase &c : {CodeCase{"fpz", 10001}, CodeCase{"eog2", 11001}, CodeCase{"Fp1", 10000},
                              CodeCase{"FP1", 10000}, CodeCase{"fp1", 10000}, CodeCase{"Ch1", -1},
                              CodeCase{"", -1}, CodeCase{"FP1-F7", -1}})
        EXPECT_EQ(S::getPositionCode(c.name), c.code) << c.name;

    struct AtCase { int index; const char *name; };
    // This indexes the combined list of 29 names, from Fpz at 0 to EOG2 at 28; indexes outside it
    // give an empty name.
    for (const AtCase &c : {AtCase{0, "Fpz"}, AtCase{1, "Fp1"}, AtCase{28, "EOG2"}, AtCase{29, ""}, AtCase{-1, ""}})
        EXPECT_EQ(S::positionNameAt(c.index), QString(c.name)) << c.index;

    // Default channel names are Ch1..Ch32 for indexes 0..31.
    for (const AtCase &c : {AtCase{0, "Ch1"}, AtCase{31, "Ch32"}, AtCase{32, ""}, AtCase{-1, ""}})
        EXPECT_EQ(S::getChannelName(c.index), QString(c.name)) << c.index;

    // ChN in any case maps to N - 1 for N from 1 to 32; Ch0, Ch33 and position names give -1.
    for (const CodeCase &c : {CodeCase{"ch11", 10}, CodeCase{"CH32", 31}, CodeCase{"ch5", 4}, CodeCase{"CH0", -1},
                              CodeCase{"ch33", -1}, CodeCase{"Fp1", -1}})
        EXPECT_EQ(S::getDefaultChannelIndex(c.name), c.code) << c.name;
}

TEST(ChannelLayoutStore, DeviceTypes)
{
    struct Case { int type, eeg, stim, count, defaults; };
    // Each row is {type, EEG channels, stimulation channels, channel count, default positions}.
    // Types 1 and 2 carry 8 stimulation channels, and type 4 has 20 channels but 19 default
    // positions. Types 0 and 6 are unknown and give zeros everywhere.
    for (const Case &c : {Case{1, 8, 8, 8, 8}, Case{2, 8, 8, 8, 8}, Case{3, 8, 0, 8, 8}, Case{4, 20, 0, 20, 19},
                          Case{5, 32, 0, 32, 32}, Case{0, 0, 0, 0, 0}, Case{6, 0, 0, 0, 0}}) {
        S::setDeviceType(c.type);
        EXPECT_EQ(S::getDeviceType(), c.type);
        EXPECT_EQ(S::getEegChannelCount(), c.eeg) << c.type;
        EXPECT_EQ(S::getStimulationChannelCount(), c.stim) << c.type;
        EXPECT_EQ(S::getChannelPositions().size(), c.count) << c.type;
        EXPECT_EQ(S::getChannelNameList().size(), c.count) << c.type;
        // After a type is set, the order list is always the identity 0..count - 1.
        EXPECT_EQ(S::getChannelOrderList(), range(0, c.count)) << c.type;
        EXPECT_EQ(S::getDefaultPositionCount(), c.defaults) << c.type;
        EXPECT_EQ(S::getChannelLabels().size(), c.count) << c.type;
    }
    S::setDeviceType(1);
    EXPECT_EQ(labels(), (QStringList{"Ch1", "Ch2", "Ch3", "Ch4", "Ch5", "Ch6", "Ch7", "Ch8"}));
    // Type 1 offers 43 position names, although it has only 8 channels.
    EXPECT_EQ(S::getPositionNameList().size(), 43);
    S::setDeviceType(4);
    EXPECT_EQ(labels(), kDefault20);
    // An unknown type keeps the previous position lists.
    const QVector<QString> before = S::getPositionNameList();
    S::setDeviceType(0);
    EXPECT_EQ(S::getPositionNameList(), before);
    // The labels follow the unknown type and are empty, even though the position lists stay.
    EXPECT_TRUE(labels().isEmpty());
}

TEST(ChannelLayoutStore, ListOrders)
{
    // The order is set before the type, and the type change builds its list in that order: order 1
    // gives 32 names running from AF3 to T8.
    S::setChannelListOrder(1);
    S::setDeviceType(5);
    QVector<QString> names = S::getPositionNameList();
    ASSERT_EQ(names.size(), 32);
    EXPECT_EQ(names.mid(0, 4), (QVector<QString>{"AF3", "AF4", "C3", "C4"}));
    EXPECT_EQ(names.mid(29), (QVector<QString>{"Pz", "T7", "T8"}));
    EXPECT_EQ(S::getChannelListOrder(), 1);

    S::setChannelListOrder(2);
    EXPECT_EQ(S::getChannelListOrder(), 2);
    // Order 2, and then a change to type 4, both leave the list exactly as order 1 built it.
    EXPECT_EQ(S::getPositionNameList(), names);
    S::setDeviceType(4);
    EXPECT_EQ(S::getPositionNameList(), names);

    // Setting order 0 rebuilds the list at once for the current type 4, with EXT last.
    S::setChannelListOrder(0);
    EXPECT_EQ(QStringList(S::getPositionNameList().toList()),
              (QStringList{"Fp1", "Fp2", "F7", "F3", "Fz", "F4", "F8", "T7", "C3", "Cz", "C4", "T8", "P7", "P3",
                           "Pz", "P4", "P8", "O1", "O2", "EXT"}));
    // In EOG mode Fp1 and Fp2 drop out and EOG1 and EOG2 come in before EXT. The order is set
    // again so that the list is rebuilt.
    S::setEogMode(true);
    S::setChannelListOrder(0);
    EXPECT_EQ(QStringList(S::getPositionNameList().toList()),
              (QStringList{"F7", "F3", "Fz", "F4", "F8", "T7", "C3", "Cz", "C4", "T8", "P7", "P3", "Pz", "P4",
                           "P8", "O1", "O2", "EOG1", "EOG2", "EXT"}));
    S::setEogMode(false);

    // For type 4, order 0 and no EOG, the codes follow the names of that order: Fp1 is 10000, Fp2
    // 10002, F7 10007, and the list ends with O2 10038 and EXT 11003.
    const QVector<int> codes = S::getLayoutPositionCodes(4, 0, false);
    ASSERT_EQ(codes.size(), 20);
    EXPECT_EQ(codes.mid(0, 3), (QVector<int>{10000, 10002, 10007}));
    EXPECT_EQ(codes.mid(18), (QVector<int>{10038, 11003}));
    const QVector<QString> eog32 = S::getLayoutPositionNames(5, 1, true);
    ASSERT_EQ(eog32.size(), 32);
    EXPECT_EQ(eog32.mid(30), (QVector<QString>{"EOG1", "EOG2"}));
    const QVector<QString> all = S::getLayoutPositionNames(3, 0, false);
    ASSERT_EQ(all.size(), 43);
    EXPECT_EQ(all.first(), "Fp1");
    EXPECT_EQ(all.last(), "EXT");
    // Order 1 of type 3's 43 names ends with the four extra channels after the first 39.
    EXPECT_EQ(S::getLayoutPositionNames(3, 1, false).mid(39),
              (QVector<QString>{"ECG", "EOG1", "EOG2", "EXT"}));
    // An unknown order gives an empty list.
    EXPECT_TRUE(S::getLayoutPositionNames(4, 7, false).isEmpty());
}

TEST(ChannelLayoutStore, PlacingPositionsAndLabels)
{
    S::setDeviceType(4);
    struct Case { int channel, code, result; const char *label3, *label2; };
    // setChannelPosition returns the channel that ends up holding the code; here Fpz goes onto
    // channel 3 as asked.
    EXPECT_EQ(S::setChannelPosition(3, 10001), 3);
    EXPECT_EQ(S::getChannelLabel(3), "Fpz");
    EXPECT_EQ(S::setChannelPosition(0, 10030), 1); // "P4" already on channel 1
    // Because the code already sits on channel 1, that channel is returned and channel 0 keeps P7.
    EXPECT_EQ(S::getChannelLabel(0), "P7");
    const QVector<int> before = S::getChannelPositions();
    // Channels outside 0..19 for type 4 return -1 and leave every position as it was.
    EXPECT_EQ(S::setChannelPosition(20, 10001), -1);
    EXPECT_EQ(S::setChannelPosition(-1, 10005), -1);
    EXPECT_EQ(S::setChannelPosition(1000, 10005), -1);
    EXPECT_EQ(S::getChannelPositions(), before);
    // A code outside the vocabulary returns -1, and channel 2 then shows its default name Ch3
    // instead of Cz.
    EXPECT_EQ(S::setChannelPosition(2, 12000), -1);
    EXPECT_EQ(S::getChannelLabel(2), "Ch3");

    // A ChN label is accepted and returns the channel, yet channel 5 then shows its own default
    // name Ch6, not Ch9.
    EXPECT_EQ(S::setChannelLabel(5, "Ch9"), 5);
    EXPECT_EQ(S::getChannelLabel(5), "Ch6");
    // A position name in any case places that position, so oz shows as Oz.
    EXPECT_EQ(S::setChannelLabel(5, "oz"), 5);
    EXPECT_EQ(S::getChannelLabel(5), "Oz");
    // An unknown label returns -1, and channel 5 falls back to Ch6.
    EXPECT_EQ(S::setChannelLabel(5, "nonsense"), -1);
    EXPECT_EQ(S::getChannelLabel(5), "Ch6");
    EXPECT_EQ(S::setChannelLabel(40, "Ch1"), -1);
    EXPECT_EQ(S::getChannelLabel(40), QString());
    EXPECT_EQ(S::getChannelLabel(-3), QString());

    S::clearChannelPosition(99); // out of range: nothing happens
    S::clearChannelPosition(-1);
    EXPECT_EQ(S::getChannelPositions().size(), 20);

    S::setDeviceType(4);
    EXPECT_EQ(S::getChannelOfElectrode("Cz"), 2);
    // For type 4, Ch3 maps to the default code 10019; a channel past the 20 and a position name
    // both give -1.
    EXPECT_EQ(S::getDefaultChannelPosition("Ch3"), 10019);
    EXPECT_EQ(S::getDefaultChannelPosition("Ch30"), -1); // beyond the 20 channels
    EXPECT_EQ(S::getDefaultChannelPosition("Cz"), -1);
    EXPECT_EQ(S::getChannelOfPosition(-1), -1);
    S::setDeviceType(5);
    // Cz sits on channel 2 for type 5 as for type 4, while type 1 has no channel with Cz.
    EXPECT_EQ(S::getChannelOfElectrode("Cz"), 2);
    S::setDeviceType(1);
    EXPECT_EQ(S::getChannelOfElectrode("Cz"), -1);
    // Reloading the defaults for type 1 puts position i on channel i for all 8 channels.
    S::reloadDefaultPositions();
    EXPECT_EQ(S::getChannelPositions(), range(0, 8));
}

TEST(ChannelLayoutStore, MontagesAndEog)
{
    S::setDeviceType(4);
    // Montage 1 on type 4 gives 18 bipolar labels, from FP1-F7 to CZ-PZ, and no label for channel
    // 18 or above.
    S::setMontage(1);
    EXPECT_EQ(S::getMontage(), 1);
    EXPECT_EQ(S::getChannelLabel(0), "FP1-F7");
    EXPECT_EQ(S::getChannelLabel(17), "CZ-PZ");
    EXPECT_EQ(S::getChannelLabel(18), QString());
    EXPECT_EQ(labels().size(), 18);
    EXPECT_EQ(labels().first(), "FP1-F7");
    S::setMontage(2);
    EXPECT_EQ(S::getChannelLabel(15), "P7-O1");
    EXPECT_EQ(labels().last(), "O2-P8");
    S::setMontage(0);
    EXPECT_EQ(labels(), kDefault20);
    // An unknown montage is still stored as set, but it yields no labels.
    S::setMontage(7);
    EXPECT_EQ(S::getMontage(), 7);
    EXPECT_TRUE(labels().isEmpty());
    S::setMontage(0);

    S::setDeviceType(5);
    // Type 5 refuses montage 1 and stays at 0.
    S::setMontage(1);
    EXPECT_EQ(S::getMontage(), 0);

    S::setDeviceType(4);
    // EOG mode on type 4 relabels channel 12 (Fp2) as EOG2 and channel 16 (Fp1) as EOG1.
    // updateEogMode then reports true, and false once the mode is off.
    S::setEogMode(true);
    EXPECT_EQ(S::getChannelLabel(12), "EOG2");
    EXPECT_EQ(S::getChannelLabel(16), "EOG1");
    EXPECT_TRUE(S::updateEogMode());
    S::setEogMode(false);
    EXPECT_EQ(S::getChannelLabel(12), "Fp2");
    EXPECT_EQ(S::getChannelLabel(16), "Fp1");
    EXPECT_FALSE(S::updateEogMode());

    S::setDeviceType(3);
    const QVector<int> before = S::getChannelPositions();
    S::setEogMode(true);
    // Type 3 positions do not change when EOG mode is switched on.
    EXPECT_EQ(S::getChannelPositions(), before);
}

TEST(ChannelLayoutStore, ChannelNamesAndOrderByCount)
{
    S::setDeviceType(4);
    // getChannelOrder(n) is 0..n - 1, capped at the type's 20 channels. A negative count gives all
    // 32 and a count of 0 gives none; getChannelNames caps the same way.
    EXPECT_EQ(S::getChannelOrder(8), range(0, 8));
    EXPECT_TRUE(S::getChannelOrder(0).isEmpty());
    EXPECT_EQ(S::getChannelOrder(-1), range(0, 32));
    EXPECT_EQ(S::getChannelOrder(40), range(0, 20));
    EXPECT_EQ(S::getChannelNames(2), (QVector<QString>{"Ch1", "Ch2"}));
    EXPECT_EQ(S::getChannelNames(-5).size(), 32);
    EXPECT_EQ(S::getChannelNames(32).size(), 20);
    S::setDeviceType(1);
    EXPECT_EQ(S::getChannelOrder(8), range(0, 8));
}

TEST(ChannelLayoutStore, ConcurrentUseIsSafe)
{
    std::atomic<bool> stop{false};
    std::vector<QThread *> threads;
    // Four threads each run up to 2000 rounds that mix type, position, montage and EOG changes
    // with label reads, each thread starting from a different type.
    for (int t = 0; t < 4; ++t) {
        threads.push_back(QThread::create([t, &stop] {
            for (int i = 0; i < 2000 && !stop; ++i) {
                S::setDeviceType(1 + (i + t) % 5);
                S::setChannelPosition(i % 32, 10000 + i % 39);
                S::setMontage(i % 3);
                (void)S::getChannelLabels();
                (void)S::getChannelLabel(i % 40);
                S::setEogMode(i % 2);
            }
        }));
        threads.back()->start();
    }
    for (QThread *th : threads) {
        // Each thread is waited for up to the shared timeout before it is deleted.
        EXPECT_TRUE(th->wait(testutil::WorkTimeoutMs));
        delete th;
    }
    stop = true;
    // Whatever montage, EOG mode and positions the threads left behind, setting type 4 gives the
    // default 20 labels again.
    S::setDeviceType(4);
    EXPECT_EQ(labels(), kDefault20);
}

/*
 * Checks the stimulation register encoders one function at a time: value-to-fraction conversion,
 * the two-byte field encodings, the channel role bytes, the six blocks a session is written as,
 * the sham, resume and impedance blocks, the online-change blocks and request checks, and the
 * verified write with its retries. Small helpers turn spaced hex text into bytes and back, so each
 * expected block reads like a register dump. FakeBank acts as the device's register memory with
 * scripted bad and silent read-backs, and hands verifyWrittenBlock its read and write callbacks.
 */
#include "stimulationregisters.h"

#include "stimulation/protocolsessionconfiguration.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace StimulationRegisters;

namespace {

QByteArray hex(const char *text)
{
    // Spaces are stripped before parsing, so expected bytes can be grouped freely; "1E 00 0F"
    // becomes three bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::string shown(const QByteArray &bytes)
{
    // Comparing upper-case spaced hex strings makes a failing EXPECT print readable bytes.
    return bytes.toHex(' ').toUpper().toStdString();
}

RegisterBlock at(int address, const char *bytes)
{
    RegisterBlock b;
    b.address = address;
    b.bytes = hex(bytes);
    return b;
}

void expectBlock(const RegisterBlock &actual, int address, const char *bytes)
{
    // Address and bytes are checked separately, so a failure shows which of the two is wrong.
    EXPECT_EQ(actual.address, address);
    EXPECT_EQ(shown(actual.bytes), shown(hex(bytes)));
}

// Electrode 1 stimulates with 1000 uA DC plus 500 uA at 10 Hz, electrode 2 is its
// return; 30 s ramps around a 600 s plateau.
ProtocolSessionConfiguration twoChannelSession()
{
    ProtocolSessionConfiguration s;
    s.rampUpDuration = 30;
    s.rampDownDuration = 30;
    s.stimulationDuration = 600;
    s.electrodes[0].electrodeTypeAdv = RoleStimulation;
    s.electrodes[0].Atdcs = 1000;
    s.electrodes[0].Atacs = 500;
    s.electrodes[0].Ftacs = 10.0;
    s.electrodes[1].electrodeTypeAdv = RoleReturn;
    // Electrodes 3 to 8 get type 1, the measuring role, so only the first two take part in
    // stimulation.
    for (int i = 2; i < 8; ++i)
        s.electrodes[i].electrodeTypeAdv = 1;
    return s;
}

} // namespace

TEST(StimulationRegisters, Dec2fracTable)
{
    struct Case
    {
        double value;
        int sevenBit;
        unsigned char numerator;
        unsigned char denominator;
    };
    // Negative values give numerator 0xFF, the byte of -1, over the magnitude's denominator.
    // Values above the limit saturate to 255 in 8-bit mode and 127 in seven-bit mode, with -300.25
    // giving 0x81. Values too small to encode fall to the smallest fraction, 1/255 or 1/127. NaN
    // gives 0/1.
    const Case cases[] = {
        {0.0, 0, 0, 1},
        {1.0, 0, 1, 1},
        {-1.0, 0, 0xFF, 1},
        {0.5, 0, 1, 2},
        {-0.5, 0, 0xFF, 2},
        {0.25, 0, 1, 4},
        {-0.25, 0, 0xFF, 4},
        {0.3, 0, 3, 10},
        {1.0 / 3.0, 0, 1, 3},
        {1.0 / 3.0, 1, 1, 3},
        {0.78125, 0, 7, 9},        // 500 uA of tRNS, both modes
        {0.78125, 1, 7, 9},
        {0.003, 0, 1, 255},        // below the tolerance: the smallest fraction
        {-0.003, 0, 0xFF, 255},
        {0.005, 1, 1, 127},
        {0.005, 0, 1, 200},        // above the 8-bit tolerance: expanded
        {255.5, 0, 255, 1},        // above the limit: saturated
        {-300.25, 1, 0x81, 1},
        {256.0, 0, 255, 1},        // a whole value above the limit saturates too
        {200.0, 1, 127, 1},
        {127.0, 1, 127, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1},
    };
    for (const Case &c : cases) {
        // The 0x55 starting values show whether dec2frac writes both outputs in every case, NaN
        // included.
        unsigned char n = 0x55, d = 0x55;
        dec2frac(c.value, &n, &d, c.sevenBit);
        EXPECT_EQ(int(n), int(c.numerator)) << "value " << c.value << " sevenBit " << c.sevenBit;
        EXPECT_EQ(int(d), int(c.denominator)) << "value " << c.value << " sevenBit " << c.sevenBit;
    }
}

TEST(StimulationRegisters, EncodingTable)
{
    struct Case
    {
        const char *what;
        QByteArray actual;
        const char *expected;
    };
    // Two-byte fields are low byte first. Duration 600 is 0x0258, shown "58 02"; DC 1000 has code
    // 16384 (0x4000), shown "00 40"; frequency 10 has code 655 (0x028F), shown "8F 02". Phase
    // wraps modulo 360, so 450 matches 90, -90 matches 270, and -1 matches 359. An AC amplitude
    // becomes a numerator and denominator pair: 500 gives 1/4 and 2000 gives 1/1.
    const Case cases[] = {
        {"AC 2000", encodeAcAmplitude(2000), "01 01"},
        {"AC 1000", encodeAcAmplitude(1000), "01 02"},
        {"AC 500", encodeAcAmplitude(500), "01 04"},
        {"AC -500", encodeAcAmplitude(-500), "FF 04"},
        {"AC 0", encodeAcAmplitude(0), "00 01"},
        {"DC 1000", encodeDcAmplitude(1000), "00 40"},
        {"DC 1500", encodeDcAmplitude(1500), "00 60"},
        {"DC -1500", encodeDcAmplitude(-1500), "00 A0"},
        {"DC 1999", encodeDcAmplitude(1999), "EF 7F"},
        {"DC -2000", encodeDcAmplitude(-2000), "00 80"},
        {"DC -1", encodeDcAmplitude(-1), "F0 FF"},
        {"DC 0", encodeDcAmplitude(0), "00 00"},
        // Outside the code's range the amplitude is clamped, never turned round.
        {"DC 2000", encodeDcAmplitude(2000), "EF 7F"},
        {"DC 2500", encodeDcAmplitude(2500), "EF 7F"},
        {"DC -3000", encodeDcAmplitude(-3000), "00 80"},
        {"frequency 10", encodeFrequency(10.0), "8F 02"},
        {"frequency 1.5", encodeFrequency(1.5), "62 00"},
        {"frequency 0", encodeFrequency(0.0), "00 00"},
        {"frequency -5", encodeFrequency(-5.0), "00 00"},
        {"frequency 5000", encodeFrequency(5000.0), "FF FF"},
        {"phase 0", encodePhase(0), "00 00"},
        {"phase 45", encodePhase(45), "20 00"},
        {"phase 90", encodePhase(90), "40 00"},
        {"phase 180", encodePhase(180), "80 00"},
        {"phase 360", encodePhase(360), "00 00"},
        {"phase 450", encodePhase(450), "40 00"},
        {"phase 270", encodePhase(270), "C0 00"},
        {"phase -90", encodePhase(-90), "C0 00"},
        {"phase -1", encodePhase(-1), "FF 4A"},
        {"phase 359", encodePhase(359), "FF 4A"},
        {"duration 30", encodeDuration(30), "1E 00"},
        {"duration 600", encodeDuration(600), "58 02"},
        {"duration 480", encodeDuration(480), "E0 01"},
        // A negative remaining time must never reach the device as hours.
        {"duration -480", encodeDuration(-480), "00 00"},
        {"duration 70000", encodeDuration(70000), "FF FF"},
        {"transition 1500", encodeTransition(1500), "DC 05"},
        {"tRNS 0", encodeTrnsAmplitude(0, 1244), "00 01"},
        {"tRNS 2 at 1243", encodeTrnsAmplitude(2, 1243), "01 FF"},
        {"tRNS 2 at 1244", encodeTrnsAmplitude(2, 1244), "01 7F"},
        {"tRNS 320 at 1244", encodeTrnsAmplitude(320, 1244), "01 02"},
        {"tRNS -640 at 1243", encodeTrnsAmplitude(-640, 1243), "FF 01"},
    };
    // The label in each case names the failing entry in the test output.
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.actual), shown(hex(c.expected))) << c.what;
    // 1999 is the largest DC amplitude with its own code, 32751 (0x7FEF); the table shows 2000 and
    // above clamp to the same bytes.
    EXPECT_EQ(dcAmplitudeCode(1000), 16384);
    EXPECT_EQ(dcAmplitudeCode(1999), 32751);
    EXPECT_EQ(frequencyCode(10.0), 655);
    // Seven-bit tRNS starts at firmware 1244. That is why amplitude 2 encodes as "01 FF" at 1243
    // and as "01 7F" at 1244: the smallest fraction is 1/255 in 8-bit mode and 1/127 in seven-bit
    // mode.
    EXPECT_FALSE(trnsUsesSevenBit(1243));
    EXPECT_TRUE(trnsUsesSevenBit(1244));
}

TEST(StimulationRegisters, RolesFollowTheElectrodeTypes)
{
    ProtocolSessionConfiguration s;
    s.electrodes[0].electrodeTypeAdv = 2;
    s.electrodes[1].electrodeTypeAdv = 3;
    s.electrodes[2].electrodeTypeAdv = 0;
    s.electrodes[3].electrodeTypeAdv = 1;
    s.electrodes[4].electrodeTypeAdv = 2;
    s.electrodes[5].electrodeTypeAdv = 7;
    s.electrodes[7].electrodeTypeAdv = 3;
    const ChannelRoles roles = channelRoles(s);
    // Bits 0, 1, 4 and 7 of info mark the electrodes of type 2 or 3, and free holds only the
    // type-3 bits 1 and 7. Type 7 on electrode 6 sets no bit.
    EXPECT_EQ(int(roles.info), 0x93);
    EXPECT_EQ(int(roles.free), 0x82);
    expectBlock(channelInfoBlock(roles), 4, "93");
    expectBlock(channelFreeBlock(roles), 7, "82");

    EXPECT_EQ(roleText(2), QStringLiteral("Stimulation Electrode"));
    EXPECT_EQ(roleText(3), QStringLiteral("Return Electrode"));
    EXPECT_EQ(roleText(0), QStringLiteral("Not used Electrode"));
    EXPECT_EQ(roleText(1), QStringLiteral("EEG Measuring Electrode"));
    // Any type other than 0, 2 or 3 falls back to the measuring text.
    EXPECT_EQ(roleText(9), QStringLiteral("EEG Measuring Electrode"));

    // This writes 0 to register 4, the same register channelInfoBlock fills.
    expectBlock(allChannelsEegBlock(), 4, "00");
    expectBlock(startMarkerBlock(), 111, "EE");
}

TEST(StimulationRegisters, TwoChannelSessionGivesTheEightyEightBytes)
{
    const ProtocolSessionConfiguration s = twoChannelSession();
    const QVector<RegisterBlock> blocks = sessionBlocks(s, 1244);
    // The blocks come in this order: free role byte at 7, info byte at 4, and durations at 9
    // (ramp-up, ramp-down, plateau). Then come DC amplitudes at 95 (two bytes per electrode),
    // sinus settings at 47 (frequency, phase and AC fraction, six bytes per electrode), and tRNS
    // fractions at 31 (two bytes per electrode).
    ASSERT_EQ(blocks.size(), 6);
    expectBlock(blocks[0], 7, "02");
    expectBlock(blocks[1], 4, "03");
    expectBlock(blocks[2], 9, "1E 00 1E 00 58 02");
    expectBlock(blocks[3], 95, "00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    expectBlock(blocks[4], 47,
                "8F 02 00 00 01 04  00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01"
                "00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01");
    expectBlock(blocks[5], 31, "00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01");
    int total = 0;
    for (const RegisterBlock &b : blocks)
        total += b.size();
    EXPECT_EQ(total, SessionBlockBytes);
    // Progress holds one value per block, rising to 100 at the last.
    EXPECT_EQ(sessionBlockProgress(), (QVector<int>{1, 2, 9, 27, 81, 100}));
    EXPECT_TRUE(hasTacsOrTrns(s));
    EXPECT_EQ(blockName(blocks[0].address), QStringLiteral("REG_CH_FREE"));
    EXPECT_EQ(blockName(blocks[1].address), QStringLiteral("REG_CH_INFO"));
}

TEST(StimulationRegisters, UnusedRolesZeroTheDcBlockButKeepAcAndTrns)
{
    ProtocolSessionConfiguration s;
    for (int i = 0; i < 8; ++i) {
        s.electrodes[i].Atdcs = 1500;
        s.electrodes[i].Atacs = 1000;
        s.electrodes[i].Atrns = 320;
        s.electrodes[i].Ptacs = 90;
    }
    const QVector<RegisterBlock> blocks = sessionBlocks(s, 1244);
    // With no roles set, both role bytes and the whole DC block are zero. The sinus and tRNS
    // blocks still carry each electrode's settings.
    expectBlock(blocks[0], 7, "00");
    expectBlock(blocks[1], 4, "00");
    EXPECT_EQ(blocks[3].bytes, QByteArray(16, '\0'));
    for (int i = 0; i < 8; ++i) {
        // Each sinus slot holds frequency 0, phase 90 ("40 00") and AC 1000 ("01 02"); each tRNS
        // slot holds 320 as "01 02".
        EXPECT_EQ(shown(blocks[4].bytes.mid(6 * i, 6)), shown(hex("00 00 40 00 01 02"))) << i;
        EXPECT_EQ(shown(blocks[5].bytes.mid(2 * i, 2)), shown(hex("01 02"))) << i;
    }
    // An amplitude of 2000 on a stimulation electrode keeps its polarity.
    s.electrodes[3].electrodeTypeAdv = 2;
    s.electrodes[3].Atdcs = 2000;
    // Electrode 4's DC slot starts at offset 6, two bytes per electrode.
    EXPECT_EQ(shown(dcAmplitudeBlock(s).bytes.mid(6, 2)), shown(hex("EF 7F")));

    ProtocolSessionConfiguration plain;
    plain.electrodes[0].electrodeTypeAdv = 2;
    plain.electrodes[0].Atdcs = 1000;
    EXPECT_FALSE(hasTacsOrTrns(plain));
    plain.electrodes[6].Atrns = 5;
    // A tRNS amplitude counts even on an electrode with no role set.
    EXPECT_TRUE(hasTacsOrTrns(plain));
}

TEST(StimulationRegisters, ShamResumeAndSecondShamBlocks)
{
    ProtocolSessionConfiguration s = twoChannelSession();
    s.rampUpDuration = 30;
    s.rampDownDuration = 30;
    expectBlock(firstShamDurationBlock(s, 15), 9, "1E 00 0F 00 0A 00");
    const QVector<RegisterBlock> sham = firstShamBlocks(s, 15, 1244);
    ASSERT_EQ(sham.size(), 6);
    expectBlock(sham[2], 9, "1E 00 0F 00 0A 00");
    // The first sham changes only the duration block; the DC block equals the full session's.
    EXPECT_EQ(sham[3], sessionBlocks(s, 1244)[3]);

    // Resume: 120 s of a 600 s plateau delivered.
    expectBlock(plateauBlock(600 - 120), 13, "E0 01");

    // Second sham: plateau 0, ramp-up the sham ramp, ramp-down the session's.
    expectBlock(plateauBlock(0), 13, "00 00");
    // Ramp-up sits at register 9, ramp-down at 11 and plateau at 13, which is why the combined
    // block at 9 reads up, down, plateau.
    expectBlock(rampUpBlock(15), 9, "0F 00");
    expectBlock(rampDownBlock(30), 11, "1E 00");
    expectBlock(durationBlock(1, 2, 3), 9, "01 00 02 00 03 00");
}

TEST(StimulationRegisters, ImpedanceTestBlocks)
{
    expectBlock(impedanceDurationBlock(), 9, "01 00 01 00 05 00");
    QByteArray sinus;
    for (int i = 0; i < 8; ++i)
        sinus += hex("00 00 00 00 00 01");
    // Every slot has frequency 0, phase 0 and fraction 0/1, the same bytes the zero-amplitude AC
    // case gives.
    EXPECT_EQ(zeroSinusBlock(), (RegisterBlock{47, sinus}));
    expectBlock(zeroTrnsAmplitudeBlock(), 31, "00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01");

    const QVector<bool> oneAndTwo{true, true, false, false, false, false, false, false};
    // Electrodes are numbered from 1 here; 0 and 9 are refused below. The return electrode is the
    // other selected one. Only the tested electrode's DC slot is filled, and both selected
    // electrodes get an info bit, with the return electrode also in free.
    const ImpedanceTest first = impedanceTest(1, oneAndTwo);
    EXPECT_TRUE(first.valid);
    EXPECT_TRUE(first.writesBaseSetup);
    EXPECT_EQ(first.returnElectrode, 2);
    expectBlock(first.dcBlock, 95, "33 13 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    expectBlock(channelFreeBlock(first.roles), 7, "02");
    expectBlock(channelInfoBlock(first.roles), 4, "03");

    const ImpedanceTest second = impedanceTest(2, oneAndTwo);
    // In these cases only the first selected electrode writes the base setup.
    EXPECT_FALSE(second.writesBaseSetup);
    EXPECT_EQ(second.returnElectrode, 1);
    expectBlock(second.dcBlock, 95, "00 00 33 13 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(int(second.roles.free), 0x01);
    EXPECT_EQ(int(second.roles.info), 0x03);

    // Alone: no return electrode, only the electrode under test carries current.
    const ImpedanceTest alone = impedanceTest(3, QVector<bool>{false, false, true});
    EXPECT_TRUE(alone.writesBaseSetup);
    EXPECT_EQ(alone.returnElectrode, -1);
    EXPECT_EQ(int(alone.roles.info), 0x04);
    EXPECT_EQ(int(alone.roles.free), 0x00);

    EXPECT_FALSE(impedanceTest(0, oneAndTwo).valid);
    EXPECT_FALSE(impedanceTest(9, oneAndTwo).valid);
}

TEST(StimulationRegisters, OnlineChangeBlocksAndChecks)
{
    ProtocolSessionConfiguration s = twoChannelSession();  // 1 stimulates, 2 returns
    const RegisterBlock dc = onlineDcBlock({2000, 500, 0, 0, 0, 0, 0, 0}, 1500, s);
    // Each slot holds four bytes, the DC amplitude and then the transition (1500 as "DC 05"). The
    // 2000 on the stimulation electrode clamps to "EF 7F". The 500 on the return electrode is
    // written as zero.
    expectBlock(dc, 116,
                "EF 7F DC 05  00 00 DC 05  00 00 DC 05  00 00 DC 05"
                "00 00 DC 05  00 00 DC 05  00 00 DC 05  00 00 DC 05");
    s.electrodes[0].electrodeTypeAdv = 2;
    EXPECT_EQ(shown(onlineDcBlock({-2000, 0, 0, 0, 0, 0, 0, 0}, 0, s).bytes.left(4)), shown(hex("00 80 00 00")));
    EXPECT_EQ(shown(onlineDcBlock({-1, 0, 0, 0, 0, 0, 0, 0}, 0, s).bytes.left(4)), shown(hex("F0 FF 00 00")));

    const RegisterBlock ac = onlineAcBlock({500, 1000, 2000, -500, 0, 0, 0, 0}, 1500);
    // The AC block applies no role filter, so every electrode gets its fraction followed by the
    // transition.
    expectBlock(ac, 148,
                "01 04 DC 05  01 02 DC 05  01 01 DC 05  FF 04 DC 05"
                "00 01 DC 05  00 01 DC 05  00 01 DC 05  00 01 DC 05");

    // The result is the zero-based index of the first value outside the inclusive bounds, or -1 if
    // there is none.
    EXPECT_EQ(firstOutOfRange({0, 0, 0, 0, 0, 2001, 0, 0}, -2000, 2000), 5);
    EXPECT_EQ(firstOutOfRange({0, -2001, 0, 0, 0, 2001, 0, 0}, -2000, 2000), 1);
    EXPECT_EQ(firstOutOfRange({2000, -2000, 0, 0, 0, 0, 0, 0}, -2000, 2000), -1);
    EXPECT_EQ(firstOutOfRange({0, 0, 0, 0, 0, 0, 0, 0, 9999}, -640, 640), -1);  // only eight count
    EXPECT_FALSE(hasEightValues(7));
    EXPECT_TRUE(hasEightValues(8));
    EXPECT_TRUE(isTransitionValid(0));
    EXPECT_TRUE(isTransitionValid(65535));
    // The transition must fit in two bytes, 0 to 65535 inclusive.
    EXPECT_FALSE(isTransitionValid(65536));
    EXPECT_FALSE(isTransitionValid(-1));
}

namespace {

// Register memory of the stimulation bank with scripted faults: the first `badReads`
// read-backs return corrupted bytes, `silentReads` of them deliver nothing at all.
struct FakeBank
{
    // 256 zero bytes cover every address the blocks use; an unwritten block reads back as zeros.
    QByteArray memory = QByteArray(256, '\0');
    int badReads = 0;
    int silentReads = 0;
    // Every call counts, silent ones included.
    int reads = 0;
    int writes = 0;

    // Writes the block in place at its address, so the bank starts out holding what
    // verifyWrittenBlock expects.
    void store(const RegisterBlock &b) { memory.replace(b.address, b.size(), b.bytes); }
    RegisterRead reader()
    {
        return [this](int address, unsigned char *buffer, int count) {
            ++reads;
            // Silent reads are checked first and return before a bad read is used up, so the two
            // counts run one after the other.
            if (silentReads > 0) {
                --silentReads;
                return false;  // buffer left as it was
            }
            for (int i = 0; i < count; ++i)
                buffer[i] = static_cast<unsigned char>(memory[address + i]);
            if (badReads > 0) {
                --badReads;
                // Flipping the lowest bit of the first byte makes the read-back differ from the
                // block.
                buffer[0] ^= 0x01;
            }
            return true;
        };
    }
    RegisterWrite writer()
    {
        // The writer always succeeds and copies the bytes over memory, undoing any corruption only
        // in reads.
        return [this](int address, const unsigned char *bytes, int count) {
            ++writes;
            for (int i = 0; i < count; ++i)
                memory[address + i] = char(bytes[i]);
            return true;
        };
    }
};

} // namespace

TEST(StimulationRegisters, VerifiedWriteRetriesAndCountsSilentReadsAsMismatches)
{
    const RegisterBlock block = at(9, "1E 00 0F 00 0A 00");
    struct Case
    {
        const char *what;
        int badReads;
        int silentReads;
        int result;
        int reads;
        int writes;
    };
    // The result is the number of failed read-backs before a match, or the retry limit once it
    // gives up. Each failed read except the last is followed by one re-write, so five reads come
    // with four writes.
    const Case cases[] = {
        {"first read matches", 0, 0, 0, 1, 0},
        {"match at the first re-write", 1, 0, 1, 2, 1},
        {"match at the second re-write", 2, 0, 2, 3, 2},
        {"never matches", 100, 0, VerifyRetries, 5, 4},
        // A read that delivers nothing must not pass on stale bytes.
        {"silent first read", 0, 1, 1, 2, 1},
        {"always silent", 0, 100, VerifyRetries, 5, 4},
    };
    for (const Case &c : cases) {
        FakeBank bank;
        bank.store(block);
        bank.badReads = c.badReads;
        bank.silentReads = c.silentReads;
        QStringList log;
        const int result = verifyWrittenBlock(block, VerifyRetries, bank.reader(), bank.writer(),
                                              [&log](const QString &line) { log << line; });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(bank.reads, c.reads) << c.what;
        EXPECT_EQ(bank.writes, c.writes) << c.what;
        // On success the log has one line listing the bytes read in decimal. On failure the FAIL
        // line comes second, followed by one iteration line per re-write.
        if (c.result == 0) {
            EXPECT_EQ(log, QStringList{QStringLiteral("regRead: [9] = 30 0 15 0 10 0 ")});
        } else {
            EXPECT_EQ(log.value(1), QStringLiteral("regName : Read registers FAIL")) << c.what;
            EXPECT_TRUE(log.value(2).startsWith(QStringLiteral("Iteration: 1 "))) << c.what;
            EXPECT_EQ(log.size(), 2 + c.writes) << c.what;
        }
    }

    // A stale buffer that happens to hold the expected bytes: the silent read still fails.
    FakeBank silent;
    silent.store(block);
    silent.silentReads = 100;
    EXPECT_EQ(verifyWrittenBlock(block, VerifyRetries, silent.reader(), silent.writer()), VerifyRetries);

    // Below two retries there is no re-write and the result is 1.
    FakeBank once;
    once.badReads = 100;
    EXPECT_EQ(verifyWrittenBlock(block, 1, once.reader(), once.writer()), 1);
    EXPECT_EQ(once.writes, 0);

    // A re-write repairs a block that never arrived.
    FakeBank lost;
    // Memory starts as zeros, so the first read mismatches. The re-write stores the block and the
    // next read matches.
    EXPECT_EQ(verifyWrittenBlock(block, VerifyRetries, lost.reader(), lost.writer()), 1);
    EXPECT_EQ(lost.memory.mid(9, 6), block.bytes);
}

TEST(StimulationRegisters, OnlineRequestsAreCheckedBeforeAnythingIsBuilt)
{
    struct Case
    {
        const char *what;
        int operation, to, stay, from;
        int atdcs, atacs, ftacs, ptacs, atrns;
        bool accepted;
    };
    // The numeric fields after the operation are value counts, not values. Each operation refuses
    // unless its own lists hold eight entries. It checks the transition, stay and from values only
    // where it uses them: the AC change ignores stay and from, and the frequency change ignores
    // the transition.
    const Case cases[] = {
        {"DC change", 208, 1500, 0, 0, 8, 0, 0, 0, 0, true},
        {"DC change, seven values", 208, 1500, 0, 0, 7, 8, 8, 8, 8, false},
        {"DC change, long transition", 208, 65536, 0, 0, 8, 0, 0, 0, 0, false},
        {"DC change, negative transition", 208, -1, 0, 0, 8, 0, 0, 0, 0, false},
        {"AC change", 209, 65535, -5, -5, 0, 8, 0, 0, 0, true},   // stay and from are unused
        {"frequency, no transition used", 210, -1, -1, -1, 0, 0, 8, 0, 0, true},
        {"phase, too few", 211, 0, 0, 0, 8, 8, 8, 3, 8, false},
        {"tACS", 212, 100, 0, 0, 0, 8, 8, 8, 0, true},
        {"tACS, phases missing", 212, 100, 0, 0, 0, 8, 8, 0, 0, false},
        {"tRNS", 213, -1, 0, 0, 0, 0, 0, 0, 8, true},
        {"DC peak", 217, 100, 2000, 100, 8, 0, 0, 0, 0, true},
        {"DC peak, stay out of range", 217, 100, 70000, 100, 8, 0, 0, 0, 0, false},
        {"AC peak, from out of range", 218, 100, 100, -3, 0, 8, 0, 0, 0, false},
        {"unknown", 2001, 0, 0, 0, 8, 8, 8, 8, 8, false},
    };
    for (const Case &c : cases) {
        const QString refusal = onlineRequestRefusal(c.operation, c.to, c.stay, c.from, c.atdcs, c.atacs, c.ftacs,
                                                     c.ptacs, c.atrns);
        // An empty refusal means the request is accepted; the message is printed when the case
        // fails.
        EXPECT_EQ(refusal.isEmpty(), c.accepted) << c.what << ": " << refusal.toStdString();
    }
}

TEST(StimulationRegisters, OnlineValuesGoIntoTheirFields)
{
    const QVector<int> eights{1, 2, 3, 4, 5, 6, 7, 8};
    const QVector<double> freqs{1.5, 2, 3, 4, 5, 6, 7, 8};
    ProtocolSessionConfiguration s = twoChannelSession();
    // Each operation copies its lists into the matching electrode fields by index and leaves the
    // other fields as they were.
    ASSERT_TRUE(applyOnlineValues(s, OnlineTacs, {}, eights, freqs, eights, {}));
    EXPECT_EQ(s.electrodes[0].Atacs, 1);
    EXPECT_DOUBLE_EQ(s.electrodes[0].Ftacs, 1.5);
    EXPECT_EQ(s.electrodes[7].Ptacs, 8);
    EXPECT_EQ(s.electrodes[0].Atdcs, 1000);  // untouched
    ASSERT_TRUE(applyOnlineValues(s, OnlineAtdcsPeak, eights, {}, {}, {}, {}));
    EXPECT_EQ(s.electrodes[3].Atdcs, 4);
    ASSERT_TRUE(applyOnlineValues(s, OnlineAtrns, {}, {}, {}, {}, eights));
    EXPECT_EQ(s.electrodes[5].Atrns, 6);
    const ProtocolSessionConfiguration before = s;
    // An unknown operation returns false and leaves the session unchanged, even when every list
    // has eight values.
    EXPECT_FALSE(applyOnlineValues(s, 2001, eights, eights, freqs, eights, eights));
    EXPECT_EQ(s.electrodes[2].Atdcs, before.electrodes[2].Atdcs);
    EXPECT_EQ(s.electrodes[2].Atacs, before.electrodes[2].Atacs);
}

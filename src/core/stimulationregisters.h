#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

class ProtocolSessionConfiguration;

// Approximates value as numerator/denominator for the stimulator's fraction registers.
// The numerator is stored as a signed 8-bit value, the denominator as unsigned 8-bit.
// A non-zero sevenBit limits both to 127 (tolerance 1/127), otherwise to 255 (1/255).
// Whole values within the limit are stored exactly, values smaller than the tolerance
// give the smallest fraction 1/limit, larger values saturate at limit/1 (a whole value
// above the limit included), and the rest come from a continued-fraction expansion
// of at most 20 steps. A value that is not a number gives 0/1.
void dec2frac(double value, unsigned char *numerator, unsigned char *denominator, int sevenBit);

// The stimulation register bank (bank 0 of the device link) and the pure encodings that
// turn a session configuration into its register blocks. Channel i (0 to 7) is electrode
// i of the session; every function here only computes bytes, nothing talks to a device.
namespace StimulationRegisters {

// Register addresses.
constexpr int RegChInfo = 4;          // bit i: channel i carries current
constexpr int RegChFree = 7;          // bit i: channel i is a return electrode
constexpr int RampUpDuration = 9;     // 2 bytes, seconds
constexpr int RampDownDuration = 11;  // 2 bytes, seconds
constexpr int PlateauDuration = 13;   // 2 bytes, seconds
constexpr int TrnsAmplitude = 31;     // 8 x (numerator, denominator)
constexpr int SinusGenerator = 47;    // 8 x (frequency 2, phase 2, numerator, denominator)
constexpr int DcAmplitude = 95;       // 8 x signed 16-bit
constexpr int StartMarker = 111;      // 0xEE before every programming sequence
constexpr int OnlineDcChange = 116;   // 8 x (DC code 2, transition 2)
constexpr int OnlineAcChange = 148;   // 8 x (numerator, denominator, transition 2)
constexpr int TrnsFilterCoefficients = 200;  // 51 taps
constexpr int TrnsFilterMask = 251;          // channel mask, 0 = filter off
constexpr int TrnsFilterNormalisation = 253; // 2 bytes

constexpr int ChannelCount = 8;
constexpr unsigned char StartMarkerValue = 0xEE;
// Bytes of the six blocks of a full programming sequence (roles, durations, DC, sinus, tRNS).
constexpr int SessionBlockBytes = 88;

// Amplitude limits: the DC code holds -2000 to 1999 microamperes; online changes accept
// -2000 to 2000 (2000 is then written as 1999), tRNS changes -640 to 640.
constexpr int DcMinimum = -2000;
constexpr int DcMaximum = 1999;
constexpr int OnlineAmplitudeLimit = 2000;
constexpr int TrnsAmplitudeLimit = 640;
// tRNS amplitudes use 7-bit fractions from this firmware version on.
constexpr int TrnsSevenBitFirmware = 1244;

// Electrode roles (electrodeTypeAdv).
constexpr int RoleNotUsed = 0;
constexpr int RoleStimulation = 2;
constexpr int RoleReturn = 3;

// Bytes to write at one address of the stimulation bank, in one write.
struct RegisterBlock
{
    int address = 0;
    QByteArray bytes;

    int size() const { return bytes.size(); }
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(bytes.constData()); }
    bool isEmpty() const { return bytes.isEmpty(); }
    bool operator==(const RegisterBlock &other) const { return address == other.address && bytes == other.bytes; }
    bool operator!=(const RegisterBlock &other) const { return !(*this == other); }
};

// ---- Value encodings -------------------------------------------------------------

// Seconds as low byte, high byte; clamped to 0 ... 65535.
QByteArray encodeDuration(int seconds);
// Milliseconds as 16-bit little-endian (its low 16 bits); callers refuse values outside
// 0 ... 65535 before they build a block.
QByteArray encodeTransition(int milliseconds);
// DC code: amplitude / 1000 x 16384, truncated toward zero. The amplitude is clamped to
// -2000 ... 1999 first, so no amplitude can turn into the opposite polarity.
qint16 dcAmplitudeCode(int microamperes);
// The DC code as two bytes, low byte first.
QByteArray encodeDcAmplitude(int microamperes);
// floor(f x 65536 / 1000 + 0.5), clamped to 0 ... 65535.
quint16 frequencyCode(double hertz);
QByteArray encodeFrequency(double hertz);
// Phase code v = floor(r / pi x 32768 + 0.5) with r the angle in radians in single
// precision, taken within one turn of 65536 steps; high byte first (360 degrees gives
// 0x00 0x00, -90 degrees the bytes of 270).
QByteArray encodePhase(int degrees);
// Numerator and denominator of amplitude / 2000 (8-bit fractions); 0 gives 0/1.
QByteArray encodeAcAmplitude(int microamperes);
// Numerator and denominator of amplitude / 640, 7-bit fractions from firmware 1244 on,
// 8-bit below; 0 gives 0/1.
QByteArray encodeTrnsAmplitude(int microamperes, int firmwareVersion);
bool trnsUsesSevenBit(int firmwareVersion);

// ---- Channel roles ---------------------------------------------------------------

struct ChannelRoles
{
    unsigned char info = 0;  // REG_CH_INFO
    unsigned char free = 0;  // REG_CH_FREE
};

// Log text of an electrode role: "Stimulation Electrode", "Return Electrode",
// "Not used Electrode" or "EEG Measuring Electrode".
QString roleText(int electrodeTypeAdv);
// Both role bytes from the eight electrodes of the session.
ChannelRoles channelRoles(const ProtocolSessionConfiguration &session);
// True when some electrode has a non-zero tACS or tRNS amplitude.
bool hasTacsOrTrns(const ProtocolSessionConfiguration &session);

// ---- Register blocks -------------------------------------------------------------

RegisterBlock startMarkerBlock();                       // 111: 0xEE
RegisterBlock channelFreeBlock(const ChannelRoles &roles); // 7
RegisterBlock channelInfoBlock(const ChannelRoles &roles); // 4
RegisterBlock allChannelsEegBlock();                    // 4: 0
// Ramp-up, ramp-down and plateau at 9 (six bytes).
RegisterBlock durationBlock(int rampUpSeconds, int rampDownSeconds, int plateauSeconds);
// The durations of the session: rampUpDuration, rampDownDuration, stimulationDuration.
RegisterBlock sessionDurationBlock(const ProtocolSessionConfiguration &session);
// First sham stimulation: rampUpDuration, shamRamp, 10 s plateau.
RegisterBlock firstShamDurationBlock(const ProtocolSessionConfiguration &session, int shamRamp);
RegisterBlock rampUpBlock(int seconds);    // 9, two bytes
RegisterBlock rampDownBlock(int seconds);  // 11, two bytes
RegisterBlock plateauBlock(int seconds);   // 13, two bytes
// DC amplitudes at 95: Atdcs for stimulation electrodes, 0 for every other role.
RegisterBlock dcAmplitudeBlock(const ProtocolSessionConfiguration &session);
// Sinusoidal generator at 47 from every electrode's Ftacs, Ptacs and Atacs.
RegisterBlock sinusBlock(const ProtocolSessionConfiguration &session);
// tRNS amplitudes at 31 from every electrode's Atrns.
RegisterBlock trnsAmplitudeBlock(const ProtocolSessionConfiguration &session, int firmwareVersion);
// The six verified blocks of a start in their order: REG_CH_FREE, REG_CH_INFO,
// durations, DC, sinusoidal generator, tRNS amplitudes (88 bytes). A sham start passes
// the first sham durations instead of the session's.
QVector<RegisterBlock> sessionBlocks(const ProtocolSessionConfiguration &session, int firmwareVersion);
QVector<RegisterBlock> firstShamBlocks(const ProtocolSessionConfiguration &session, int shamRamp,
                                       int firmwareVersion);
// Progress percentages shown after each of the six blocks.
QVector<int> sessionBlockProgress();
// Name of a block for the log: "REG_CH_FREE", "REG_CH_INFO", "DURATIONS", "ATDCS",
// "FTACS_PTACS_ATACS", "ATRNS" by address; other addresses give the address as text.
QString blockName(int address);

// ---- Electrode impedance check ---------------------------------------------------

// The test stimulation of one electrode against a return electrode.
struct ImpedanceTest
{
    bool valid = false;          // index within 1 ... 8
    bool writesBaseSetup = false; // index is the first marked electrode
    int returnElectrode = -1;    // 1 ... 8, or -1 when no other electrode is marked
    ChannelRoles roles;
    RegisterBlock dcBlock;       // 95: 0x1333 (300 uA) on the electrode under test
};

constexpr int ImpedanceTestDcCode = 0x1333;
constexpr int ImpedanceMeasurementOnMs = 2000;
constexpr int ImpedanceMeasurementOffMs = 5000;

// Durations 1 s, 1 s, 5 s at 9.
RegisterBlock impedanceDurationBlock();
// Sinusoidal generator at 47 with frequency 0, phase 0 and amplitude 0/1 on every channel.
RegisterBlock zeroSinusBlock();
// tRNS amplitudes at 31 with 0/1 on every channel.
RegisterBlock zeroTrnsAmplitudeBlock();
// index: electrode under test (1 ... 8); checkElectrode[i] marks electrode i + 1.
ImpedanceTest impedanceTest(int index, const QVector<bool> &checkElectrode);

// ---- Verified write ---------------------------------------------------------------

// Register access of the stimulation bank as the verified write needs it. A read that
// returns false delivered nothing; a write that returns false was not acknowledged.
using RegisterRead = std::function<bool(int address, unsigned char *buffer, int count)>;
using RegisterWrite = std::function<bool(int address, const unsigned char *bytes, int count)>;
using RegisterLog = std::function<void(const QString &line)>;

// Verifies a block the caller has already written once: reads it back and, on a
// mismatch, writes and reads it again up to nRetries - 1 times. Returns 0 when the first
// read-back matches, the number of the re-write that matched (1 ... nRetries - 1), or
// nRetries when none did (1 when nRetries is below 2); the caller then stops the
// stimulation and aborts the session. A read that delivers nothing counts as a mismatch,
// so stale bytes can never pass. `log` (optional) receives the debug lines.
int verifyWrittenBlock(const RegisterBlock &block, int nRetries, const RegisterRead &read,
                       const RegisterWrite &write, const RegisterLog &log = RegisterLog());
constexpr int VerifyRetries = 5;

// ---- Online changes --------------------------------------------------------------

// Index of the first of the eight values outside low ... high, or -1.
int firstOutOfRange(const QVector<int> &values, int low, int high);
// True when an array that an online operation uses holds at least eight values.
bool hasEightValues(int count);
bool isTransitionValid(int milliseconds);
// DC change block at 116: per channel the DC code (0 unless the electrode is a
// stimulation electrode; 2000 written as 1999) and the transition. Needs eight values.
RegisterBlock onlineDcBlock(const QVector<int> &amplitudes, int transitionMs,
                            const ProtocolSessionConfiguration &session);
// AC change block at 148: per channel the fraction of amplitude / 2000 and the transition.
RegisterBlock onlineAcBlock(const QVector<int> &amplitudes, int transitionMs);

// Operation codes of the online-change dispatcher.
enum OnlineOperation {
    OnlineAtdcs = 208,
    OnlineAtacs = 209,
    OnlineFtacs = 210,
    OnlinePtacs = 211,
    OnlineTacs = 212,   // AC amplitude, then frequency, then phase
    OnlineAtrns = 213,
    OnlineAtdcsPeak = 217,
    OnlineAtacsPeak = 218,
};
bool isOnlineOperation(int operation);
// Checks a request's input before anything is built: every array the operation uses
// must hold at least eight values (arrays it does not use are not looked at) and every
// transition it uses must lie within 0 ... 65535 ms (208, 209 and 212 use transitionTo;
// the peaks 217 and 218 use all three). Returns an empty text when the request may go
// on, else why it is refused. An unknown operation is refused.
QString onlineRequestRefusal(int operation, int transitionTo, int transitionStay, int transitionFrom,
                             int atdcsCount, int atacsCount, int ftacsCount, int ptacsCount, int atrnsCount);
// Puts the operation's values into the session's eight electrodes (Atdcs for 208 and
// 217, Atacs for 209 and 218, Ftacs for 210, Ptacs for 211, Atacs, Ftacs and Ptacs for
// 212, Atrns for 213). Arrays must have passed onlineRequestRefusal. Returns false for
// an unknown operation, leaving the session unchanged.
bool applyOnlineValues(ProtocolSessionConfiguration &session, int operation, const QVector<int> &atdcs,
                       const QVector<int> &atacs, const QVector<double> &ftacs, const QVector<int> &ptacs,
                       const QVector<int> &atrns);

} // namespace StimulationRegisters

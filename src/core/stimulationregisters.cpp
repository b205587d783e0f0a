/*
 * Builds the byte blocks that program the stimulator's register bank from a session configuration,
 * and checks online-change requests. Value encoders (durations, DC codes, frequencies, phases,
 * fractions through dec2frac) feed the per-register block builders, and sessionBlocks strings the
 * six programming blocks together in write order. verifyWrittenBlock reads a block back through
 * caller-supplied callbacks and rewrites it on a mismatch. onlineRequestRefusal must pass a
 * request before applyOnlineValues stores its values and the online blocks are built.
 */
#include "stimulationregisters.h"

#include "stimulation/protocolsessionconfiguration.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <type_traits>

void dec2frac(double value, unsigned char *numerator, unsigned char *denominator, int sevenBit)
{
    // Null outputs leave nothing to write, so the call returns at once.
    if (!numerator || !denominator)
        return;
    const double tolerance = sevenBit ? 1.0 / 127.0 : 1.0 / 255.0;
    const int maximum = sevenBit ? 127 : 255;
    if (std::isnan(value)) {
        *numerator = 0;
        *denominator = 1;
        return;
    }
    // Zero counts as positive; the expansion works on the magnitude and the sign is put back on
    // the numerator at the end.
    const int sign = value >= 0.0 ? 1 : -1;
    const double a = std::fabs(value);

    if (a > maximum) {
        // Saturate before the whole-number case: a whole value above the limit would
        // otherwise keep only its low byte (256 would become 0).
        *numerator = static_cast<unsigned char>(sign * maximum);
        *denominator = 1;
        return;
    }
    if (a == std::floor(a)) {
        *numerator = static_cast<unsigned char>(static_cast<qint16>(sign * static_cast<int>(a)));
        *denominator = 1;
        return;
    }
    // Example with the 8-bit limit: 0.002 is below 1/255 and gives 1/255.
    if (a < tolerance) {
        *numerator = static_cast<unsigned char>(sign);
        *denominator = static_cast<unsigned char>(maximum);
        return;
    }

    // Continued-fraction state: b is the current term, f the remainder being expanded, g and h the
    // last two denominators, l and m the latest denominator and numerator. Example: 0.5 gives o =
    // 2, l = 2, m = 1 and error 0 on the first pass, so 1/2.
    double f = a;
    double b = std::floor(a);
    double g = 1.0;
    double h = 0.0;
    double l = 1.0;
    double m = 0.0;
    for (int pass = 1; pass <= 20; ++pass) {
        const double o = 1.0 / (f - b);
        const double r = std::floor(o);
        l = r * g + h;
        m = std::floor(a * l + 0.5);
        const double err = std::fabs(a - m / l);
        h = g;
        g = l;
        f = o;
        b = r;
        // Stops when the remainder is used up (o is whole) or m/l is within the tolerance; after
        // 20 passes the last convergent is kept.
        if (o == r || err <= tolerance)
            break;
    }
    // The numerator keeps the two's-complement low byte of the signed result, so -0.5 stores 255
    // over 2.
    const qint16 whole = static_cast<qint16>(static_cast<int>(m));
    *numerator = static_cast<unsigned char>(sign * whole);
    *denominator = static_cast<unsigned char>(static_cast<int>(l));
}

namespace StimulationRegisters {

namespace {

QByteArray twoBytes(int low, int high)
{
    QByteArray b(2, '\0');
    // Bytes are stored in argument order; the callers choose low-first or high-first.
    b[0] = char(static_cast<unsigned char>(low));
    b[1] = char(static_cast<unsigned char>(high));
    return b;
}

QByteArray littleEndian16(int value)
{
    return twoBytes(value & 0xFF, (value >> 8) & 0xFF);
}

QByteArray fraction(double value, int sevenBit)
{
    unsigned char n = 0;
    unsigned char d = 1;
    dec2frac(value, &n, &d, sevenBit);
    return twoBytes(n, d);
}

RegisterBlock block(int address, const QByteArray &bytes)
{
    RegisterBlock b;
    b.address = address;
    b.bytes = bytes;
    return b;
}

RegisterBlock oneByte(int address, unsigned char value)
{
    return block(address, QByteArray(1, char(value)));
}

const ProtocolElectrode &electrode(const ProtocolSessionConfiguration &session, int channel)
{
    return session.electrodes[channel];
}

} // namespace

QByteArray encodeDuration(int seconds)
{
    // Example: 70000 s is written as 65535 (FF FF), and -5 s as 0.
    return littleEndian16(qBound(0, seconds, 65535));
}

QByteArray encodeTransition(int milliseconds)
{
    // Example: 70000 ms would keep only its low 16 bits, 4464; onlineRequestRefusal refuses such
    // values for the online operations.
    return littleEndian16(milliseconds & 0xFFFF);
}

qint16 dcAmplitudeCode(int microamperes)
{
    const int a = qBound(DcMinimum, microamperes, DcMaximum);
    // Example: 1999 uA gives 32751 (1.999 x 16384, truncated), 500 gives 8192, -2000 gives -32768;
    // the clamp keeps the product inside qint16.
    return static_cast<qint16>(static_cast<int>(a / 1000.0 * 16384.0));
}

QByteArray encodeDcAmplitude(int microamperes)
{
    // The signed code's bit pattern passes through quint16, so -32768 is written as 00 80.
    return littleEndian16(static_cast<quint16>(dcAmplitudeCode(microamperes)));
}

quint16 frequencyCode(double hertz)
{
    if (std::isnan(hertz))
        return 0;
    // Example: 10 Hz gives floor(655.36 + 0.5) = 655; one code step is 1000/65536 Hz.
    const double code = std::floor(hertz * 65536.0 / 1000.0 + 0.5);
    return static_cast<quint16>(std::min(std::max(code, 0.0), 65535.0));
}

QByteArray encodeFrequency(double hertz)
{
    return littleEndian16(frequencyCode(hertz));
}

QByteArray encodePhase(int degrees)
{
    // The angle is rounded to float before scaling, so codes follow single-precision radians.
    // Example: 90 degrees gives v = 16384.
    const float r = static_cast<float>(degrees * M_PI / 180.0);
    const long long v = static_cast<long long>(std::floor(double(r) / M_PI * 32768.0 + 0.5));
    // One turn is 65536 steps: take the angle within the turn, so a negative phase keeps
    // its direction (-90 degrees is written like 270) instead of losing its sign bits.
    const int turn = int(((v % 65536) + 65536) % 65536);
    // High byte first, unlike the duration and frequency fields: 90 degrees gives 0x40 0x00, -90
    // gives 49152, so 0xC0 0x00.
    return twoBytes(turn / 256, turn % 256);
}

QByteArray encodeAcAmplitude(int microamperes)
{
    // Zero skips dec2frac and is written as 0/1.
    if (microamperes == 0)
        return twoBytes(0, 1);
    return fraction(microamperes / 2000.0, 0);
}

bool trnsUsesSevenBit(int firmwareVersion)
{
    return firmwareVersion >= TrnsSevenBitFirmware;
}

QByteArray encodeTrnsAmplitude(int microamperes, int firmwareVersion)
{
    if (microamperes == 0)
        return twoBytes(0, 1);
    // Example: 320 uA is half of 640 and gives 1/2 in either width; the width changes only the
    // tolerance and the 127 or 255 limit.
    return fraction(microamperes / 640.0, trnsUsesSevenBit(firmwareVersion) ? 1 : 0);
}

QString roleText(int electrodeTypeAdv)
{
    switch (electrodeTypeAdv) {
    case RoleStimulation:
        return QStringLiteral("Stimulation Electrode");
    case RoleReturn:
        return QStringLiteral("Return Electrode");
    case RoleNotUsed:
        return QStringLiteral("Not used Electrode");
    default:
        // Every role other than the three named ones, unknown codes included, is reported as EEG
        // measuring.
        return QStringLiteral("EEG Measuring Electrode");
    }
}

ChannelRoles channelRoles(const ProtocolSessionConfiguration &session)
{
    ChannelRoles roles;
    for (int i = 0; i < ChannelCount; ++i) {
        const int role = electrode(session, i).electrodeTypeAdv;
        // Stimulation electrodes set only their info bit; return electrodes set both. Example:
        // electrode 0 stimulating and electrode 1 returning give info 0x03 and free 0x02.
        if (role == RoleStimulation) {
            roles.info |= static_cast<unsigned char>(1u << i);
        } else if (role == RoleReturn) {
            roles.info |= static_cast<unsigned char>(1u << i);
            roles.free |= static_cast<unsigned char>(1u << i);
        }
    }
    return roles;
}

bool hasTacsOrTrns(const ProtocolSessionConfiguration &session)
{
    for (int i = 0; i < ChannelCount; ++i)
        if (electrode(session, i).Atacs != 0 || electrode(session, i).Atrns != 0)
            return true;
    return false;
}

RegisterBlock startMarkerBlock() { return oneByte(StartMarker, StartMarkerValue); }
RegisterBlock channelFreeBlock(const ChannelRoles &roles) { return oneByte(RegChFree, roles.free); }
RegisterBlock channelInfoBlock(const ChannelRoles &roles) { return oneByte(RegChInfo, roles.info); }
RegisterBlock allChannelsEegBlock() { return oneByte(RegChInfo, 0); }

RegisterBlock durationBlock(int rampUpSeconds, int rampDownSeconds, int plateauSeconds)
{
    return block(RampUpDuration,
                 encodeDuration(rampUpSeconds) + encodeDuration(rampDownSeconds) + encodeDuration(plateauSeconds));
}

RegisterBlock sessionDurationBlock(const ProtocolSessionConfiguration &session)
{
    return durationBlock(session.rampUpDuration, session.rampDownDuration, session.stimulationDuration);
}

RegisterBlock firstShamDurationBlock(const ProtocolSessionConfiguration &session, int shamRamp)
{
    return durationBlock(session.rampUpDuration, shamRamp, 10);
}

RegisterBlock rampUpBlock(int seconds) { return block(RampUpDuration, encodeDuration(seconds)); }
RegisterBlock rampDownBlock(int seconds) { return block(RampDownDuration, encodeDuration(seconds)); }
RegisterBlock plateauBlock(int seconds) { return block(PlateauDuration, encodeDuration(seconds)); }

RegisterBlock dcAmplitudeBlock(const ProtocolSessionConfiguration &session)
{
    QByteArray bytes;
    for (int i = 0; i < ChannelCount; ++i) {
        const ProtocolElectrode &e = electrode(session, i);
        // Only stimulation electrodes carry their Atdcs; return, unused and EEG channels write
        // code 0, whatever Atdcs they hold.
        bytes += encodeDcAmplitude(e.electrodeTypeAdv == RoleStimulation ? e.Atdcs : 0);
    }
    return block(DcAmplitude, bytes);
}

RegisterBlock sinusBlock(const ProtocolSessionConfiguration &session)
{
    QByteArray bytes;
    for (int i = 0; i < ChannelCount; ++i) {
        const ProtocolElectrode &e = electrode(session, i);
        // Six bytes per channel: frequency low byte first, phase high byte first, then numerator
        // and denominator, 48 bytes from address 47.
        bytes += encodeFrequency(e.Ftacs);
        bytes += encodePhase(e.Ptacs);
        bytes += encodeAcAmplitude(e.Atacs);
    }
    return block(SinusGenerator, bytes);
}

RegisterBlock trnsAmplitudeBlock(const ProtocolSessionConfiguration &session, int firmwareVersion)
{
    QByteArray bytes;
    for (int i = 0; i < ChannelCount; ++i)
        bytes += encodeTrnsAmplitude(electrode(session, i).Atrns, firmwareVersion);
    return block(TrnsAmplitude, bytes);
}

namespace {
// The list is written and verified in this order, and sessionBlockProgress matches it by position.
// Sizes 1 + 1 + 6 + 16 + 48 + 16 make the 88 bytes of SessionBlockBytes.
QVector<RegisterBlock> blocksWithDurations(const ProtocolSessionConfiguration &session, const RegisterBlock &durations,
                                           int firmwareVersion)
{
    const ChannelRoles roles = channelRoles(session);
    return {channelFreeBlock(roles), channelInfoBlock(roles), durations, dcAmplitudeBlock(session),
            sinusBlock(session), trnsAmplitudeBlock(session, firmwareVersion)};
}
} // namespace

QVector<RegisterBlock> sessionBlocks(const ProtocolSessionConfiguration &session, int firmwareVersion)
{
    return blocksWithDurations(session, sessionDurationBlock(session), firmwareVersion);
}

QVector<RegisterBlock> firstShamBlocks(const ProtocolSessionConfiguration &session, int shamRamp, int firmwareVersion)
{
    return blocksWithDurations(session, firstShamDurationBlock(session, shamRamp), firmwareVersion);
}

QVector<int> sessionBlockProgress()
{
    // One percentage per block of sessionBlocks, in the same order.
    return {1, 2, 9, 27, 81, 100};
}

QString blockName(int address)
{
    switch (address) {
    case RegChFree:
        return QStringLiteral("REG_CH_FREE");
    case RegChInfo:
        return QStringLiteral("REG_CH_INFO");
    case RampUpDuration:
        // The duration block starts at the ramp-up address, so 9 names all three durations.
        return QStringLiteral("DURATIONS");
    case DcAmplitude:
        return QStringLiteral("ATDCS");
    case SinusGenerator:
        return QStringLiteral("FTACS_PTACS_ATACS");
    case TrnsAmplitude:
        return QStringLiteral("ATRNS");
    default:
        return QString::number(address);
    }
}

RegisterBlock impedanceDurationBlock()
{
    return durationBlock(1, 1, 5);
}

RegisterBlock zeroSinusBlock()
{
    QByteArray bytes;
    for (int i = 0; i < ChannelCount; ++i)
        bytes += encodeFrequency(0) + encodePhase(0) + encodeAcAmplitude(0);
    return block(SinusGenerator, bytes);
}

RegisterBlock zeroTrnsAmplitudeBlock()
{
    QByteArray bytes;
    for (int i = 0; i < ChannelCount; ++i)
        bytes += encodeTrnsAmplitude(0, 0);
    return block(TrnsAmplitude, bytes);
}

ImpedanceTest impedanceTest(int index, const QVector<bool> &checkElectrode)
{
    ImpedanceTest test;
    // An index outside 1 to 8 returns the default test: valid false, no roles and an empty DC
    // block.
    if (index < 1 || index > ChannelCount)
        return test;
    test.valid = true;
    // Marks beyond the eighth are ignored; a shorter vector just has fewer marked electrodes.
    const int marked = std::min<int>(checkElectrode.size(), ChannelCount);
    int first = -1;
    for (int i = 0; i < marked; ++i)
        if (checkElectrode[i]) {
            first = i + 1;
            break;
        }
    // Example: marks on electrodes 2, 3 and 4 with index 3 give first = 2, so no base setup, and
    // return electrode 2, the first marked one other than the index.
    test.writesBaseSetup = first == index;
    for (int i = 0; i < marked; ++i)
        if (checkElectrode[i] && i + 1 != index) {
            test.returnElectrode = i + 1;
            break;
        }

    // Every other channel stays at code 0; the test code goes low byte first into bytes 2(index-1)
    // and the one after, so index 3 fills bytes 4 and 5 with 0x33 0x13.
    QByteArray dc(2 * ChannelCount, '\0');
    dc[2 * (index - 1)] = char(ImpedanceTestDcCode & 0xFF);
    dc[2 * (index - 1) + 1] = char((ImpedanceTestDcCode >> 8) & 0xFF);
    test.dcBlock = block(DcAmplitude, dc);
    test.roles.info = static_cast<unsigned char>(1u << (index - 1));
    // Without another marked electrode only the tested channel's info bit is set and free stays 0.
    // Continuing the example: info 0x06, free 0x02.
    if (test.returnElectrode > 0) {
        const unsigned bit = 1u << (test.returnElectrode - 1);
        test.roles.info |= static_cast<unsigned char>(bit);
        test.roles.free |= static_cast<unsigned char>(bit);
    }
    return test;
}

int firstOutOfRange(const QVector<int> &values, int low, int high)
{
    // Only the first eight values are checked; a shorter array is checked as far as it goes.
    const int n = std::min<int>(values.size(), ChannelCount);
    for (int i = 0; i < n; ++i)
        if (values[i] < low || values[i] > high)
            return i;
    return -1;
}

bool hasEightValues(int count)
{
    return count >= ChannelCount;
}

bool isTransitionValid(int milliseconds)
{
    return milliseconds >= 0 && milliseconds <= 65535;
}

RegisterBlock onlineDcBlock(const QVector<int> &amplitudes, int transitionMs, const ProtocolSessionConfiguration &session)
{
    QByteArray bytes;
    for (int i = 0; i < ChannelCount; ++i) {
        // A missing value counts as 0 amplitude.
        const int value = i < amplitudes.size() ? amplitudes[i] : 0;
        // 2000 reaches the register as 1999 through the clamp in dcAmplitudeCode; non-stimulation
        // channels write 0. Each channel takes four bytes, 32 in all.
        bytes += encodeDcAmplitude(electrode(session, i).electrodeTypeAdv == RoleStimulation ? value : 0);
        bytes += encodeTransition(transitionMs);
    }
    return block(OnlineDcChange, bytes);
}

RegisterBlock onlineAcBlock(const QVector<int> &amplitudes, int transitionMs)
{
    QByteArray bytes;
    for (int i = 0; i < ChannelCount; ++i) {
        // Per channel: numerator, denominator, then the transition low byte first; a missing
        // amplitude gives 0/1.
        bytes += encodeAcAmplitude(i < amplitudes.size() ? amplitudes[i] : 0);
        bytes += encodeTransition(transitionMs);
    }
    return block(OnlineAcChange, bytes);
}

namespace {
QString bytesText(const unsigned char *bytes, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString::number(bytes[i]) + QLatin1Char(' ');
    return text;
}

// Reads the block back; false when the device delivered nothing or other bytes.
bool readMatches(const RegisterBlock &block, const RegisterRead &read, QByteArray &buffer)
{
    // fill also resizes the buffer to the block's size.
    buffer.fill(char(0), block.size());
    // Start from bytes that differ from the expected ones, so nothing stale can match.
    for (int i = 0; i < block.size(); ++i)
        buffer[i] = char(~static_cast<unsigned char>(block.bytes[i]));
    // A missing read callback counts as nothing delivered.
    const bool delivered = read && read(block.address, reinterpret_cast<unsigned char *>(buffer.data()), block.size());
    return delivered && buffer == block.bytes;
}
} // namespace

int verifyWrittenBlock(const RegisterBlock &block, int nRetries, const RegisterRead &read, const RegisterWrite &write,
                       const RegisterLog &log)
{
    auto say = [&log](const QString &line) {
        if (log)
            log(line);
    };
    QByteArray buffer;
    // This first read checks the caller's own write, so a rewrite happens only after a mismatch.
    const bool matched = readMatches(block, read, buffer);
    say(QStringLiteral("regRead: [%1] = ").arg(block.address)
        + bytesText(reinterpret_cast<const unsigned char *>(buffer.constData()), buffer.size()));
    if (matched)
        return 0;
    say(QStringLiteral("regName : Read registers FAIL"));
    // With fewer than two retries no rewrite is tried.
    if (nRetries < 2)
        return 1;
    for (int k = 1; k < nRetries; ++k) {
        // The write's result is not looked at; only the read-back decides.
        if (write)
            write(block.address, block.data(), block.size());
        const bool ok = readMatches(block, read, buffer);
        say(QStringLiteral("Iteration: %1 ").arg(k)
            + bytesText(reinterpret_cast<const unsigned char *>(buffer.constData()), buffer.size()));
        if (ok)
            return k;
    }
    // Example with VerifyRetries 5: rewrites 1 to 4 are tried, and 5 means none matched.
    return nRetries;
}

bool isOnlineOperation(int operation)
{
    switch (operation) {
    case OnlineAtdcs:
    case OnlineAtacs:
    case OnlineFtacs:
    case OnlinePtacs:
    case OnlineTacs:
    case OnlineAtrns:
    case OnlineAtdcsPeak:
    case OnlineAtacsPeak:
        return true;
    default:
        return false;
    }
}

QString onlineRequestRefusal(int operation, int transitionTo, int transitionStay, int transitionFrom, int atdcsCount,
                             int atacsCount, int ftacsCount, int ptacsCount, int atrnsCount)
{
    if (!isOnlineOperation(operation))
        return QStringLiteral("Operation %1 is not an online change.").arg(operation);
    auto needs = [](int count, const char *name) -> QString {
        if (hasEightValues(count))
            return QString();
        // Example: an atdcsArray of 6 values gives "atdcsArray holds 6 values, eight are needed."
        return QStringLiteral("%1 holds %2 values, eight are needed.").arg(QLatin1String(name)).arg(count);
    };
    QString refusal;
    switch (operation) {
    case OnlineAtdcs:
    case OnlineAtdcsPeak:
        refusal = needs(atdcsCount, "atdcsArray");
        break;
    case OnlineAtacs:
    case OnlineAtacsPeak:
        refusal = needs(atacsCount, "atacsArray");
        break;
    case OnlineFtacs:
        refusal = needs(ftacsCount, "ftacsArray");
        break;
    case OnlinePtacs:
        refusal = needs(ptacsCount, "ptacsArray");
        break;
    case OnlineTacs:
        refusal = needs(atacsCount, "atacsArray");
        if (refusal.isEmpty())
            refusal = needs(ftacsCount, "ftacsArray");
        if (refusal.isEmpty())
            refusal = needs(ptacsCount, "ptacsArray");
        break;
    case OnlineAtrns:
        refusal = needs(atrnsCount, "atrnsArray");
        break;
    }
    // Array sizes are checked before transitions, and only the first refusal found is returned.
    if (!refusal.isEmpty())
        return refusal;
    auto transition = [](int ms, const char *name) -> QString {
        if (isTransitionValid(ms))
            return QString();
        return QStringLiteral("%1 of %2 ms is outside 0 to 65535 ms.").arg(QLatin1String(name)).arg(ms);
    };
    // 210, 211 and 213 use no transition, so only their arrays are checked.
    const bool usesTo = operation == OnlineAtdcs || operation == OnlineAtacs || operation == OnlineTacs
                        || operation == OnlineAtdcsPeak || operation == OnlineAtacsPeak;
    const bool isPeak = operation == OnlineAtdcsPeak || operation == OnlineAtacsPeak;
    if (usesTo)
        refusal = transition(transitionTo, "transitionTo");
    if (refusal.isEmpty() && isPeak)
        refusal = transition(transitionStay, "transitionStay");
    if (refusal.isEmpty() && isPeak)
        refusal = transition(transitionFrom, "transitionFrom");
    return refusal;
}

bool applyOnlineValues(ProtocolSessionConfiguration &session, int operation, const QVector<int> &atdcs,
                       const QVector<int> &atacs, const QVector<double> &ftacs, const QVector<int> &ptacs,
                       const QVector<int> &atrns)
{
    if (!isOnlineOperation(operation))
        return false;
    // A missing entry becomes the element type's default, 0 or 0.0.
    auto value = [](const auto &array, int i) { return i < array.size() ? array[i] : typename std::decay_t<decltype(array)>::value_type(); };
    // All eight electrodes get the chosen fields rewritten, even where an array is shorter.
    for (int i = 0; i < ChannelCount; ++i) {
        ProtocolElectrode &e = session.electrodes[i];
        switch (operation) {
        case OnlineAtdcs:
        case OnlineAtdcsPeak:
            e.Atdcs = value(atdcs, i);
            break;
        case OnlineAtacs:
        case OnlineAtacsPeak:
            e.Atacs = value(atacs, i);
            break;
        case OnlineFtacs:
            e.Ftacs = value(ftacs, i);
            break;
        case OnlinePtacs:
            e.Ptacs = value(ptacs, i);
            break;
        case OnlineTacs:
            e.Atacs = value(atacs, i);
            e.Ftacs = value(ftacs, i);
            e.Ptacs = value(ptacs, i);
            break;
        case OnlineAtrns:
            e.Atrns = value(atrns, i);
            break;
        }
    }
    return true;
}

} // namespace StimulationRegisters

#include "edffilter.h"

#include "easyformat.h"
#include "channelpool.h"
#include "easylineblock.h"
#include "easylinereader.h"
#include "sessioninfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Inputs a delay line buffer takes behind its window before the window moves back.
constexpr int DelayLineSlack = 8192;
// Lines filtered together (ChannelPool::linesPerBlock): small files and one thread use
// the smallest block, so progress and cancel come at the same points as always. The
// side-column ring must hold a block plus the delay.
constexpr int MinBlockLines = 2048;
constexpr int MaxBlockLines = 16384;
constexpr int SideRing = 32768;
constexpr int MaxFields = 64;
static_assert(SideRing >= MaxBlockLines + edfFilterTapCount / 2 + 1, "side ring too small");

// ---- the FIR kernel --------------------------------------------------------------
// out[i] = x[i]*h[0] + x[i+1]*h[1] + ... + x[i+T-1]*h[T-1], each output summed from
// 0 in this order. Several outputs are computed side by side, one per vector lane, so
// the sum of every single output keeps its order and the result does not depend on
// the vector width. No fused multiply-add is used (the AVX2 variant does not enable
// FMA), so products are rounded exactly as in the scalar sum.

// The 32-byte vector type only ever lives inside the inlined kernel, never crosses a
// call boundary, so the ABI note about AVX vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Vec4 __attribute__((vector_size(32)));

inline __attribute__((always_inline)) Vec4 load4(const double *p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) void firKernel(const double *x, const double *h, int taps,
                                                     double *out, int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        Vec4 a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        const double *p = x + i;
        for (int k = 0; k < taps; ++k) {
            const double hk = h[k];
            const Vec4 hv = {hk, hk, hk, hk};
            const double *q = p + k;
            a0 += load4(q) * hv;
            a1 += load4(q + 4) * hv;
            a2 += load4(q + 8) * hv;
            a3 += load4(q + 12) * hv;
            a4 += load4(q + 16) * hv;
            a5 += load4(q + 20) * hv;
            a6 += load4(q + 24) * hv;
            a7 += load4(q + 28) * hv;
        }
        std::memcpy(out + i, &a0, 32);
        std::memcpy(out + i + 4, &a1, 32);
        std::memcpy(out + i + 8, &a2, 32);
        std::memcpy(out + i + 12, &a3, 32);
        std::memcpy(out + i + 16, &a4, 32);
        std::memcpy(out + i + 20, &a5, 32);
        std::memcpy(out + i + 24, &a6, 32);
        std::memcpy(out + i + 28, &a7, 32);
    }
    for (; i + 4 <= count; i += 4) {
        Vec4 a = {0, 0, 0, 0};
        const double *p = x + i;
        for (int k = 0; k < taps; ++k) {
            const double hk = h[k];
            const Vec4 hv = {hk, hk, hk, hk};
            a += load4(p + k) * hv;
        }
        std::memcpy(out + i, &a, 32);
    }
    for (; i < count; ++i) {
        double acc = 0.0;
        const double *p = x + i;
        for (int k = 0; k < taps; ++k)
            acc += p[k] * h[k];
        out[i] = acc;
    }
}

__attribute__((target("avx2"))) void firKernelAvx2(const double *x, const double *h, int taps,
                                                    double *out, int count)
{
    firKernel(x, h, taps, out, count);
}

void firKernelGeneric(const double *x, const double *h, int taps, double *out, int count)
{
    firKernel(x, h, taps, out, count);
}

using KernelFunction = void (*)(const double *, const double *, int, double *, int);

KernelFunction selectKernel()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? firKernelAvx2 : firKernelGeneric;
}

const KernelFunction kernel = selectKernel();

// ---- numbers ---------------------------------------------------------------------

// A field as a number: decimal integers directly, other numeric text (a fraction, an
// exponent) through the C-locale parser; anything else reads as 0.
double parseNumber(const char *text, int length)
{
    bool ok = false;
    const qint64 v = parseEasyInteger(text, length, &ok);
    if (ok)
        return double(v);
    const double d = QByteArray::fromRawData(text, length).toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

// Truncation toward zero that saturates at the int range instead of overflowing.
int truncToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return int(v);
}

// Splits at single spaces, dropping empty fields (the fallback for lines whose values
// are separated by spaces instead of tabs).
int splitSpaces(const char *line, int length, int maxFields, int *starts, int *lengths)
{
    int count = 0;
    int i = 0;
    while (i < length) {
        while (i < length && line[i] == ' ')
            ++i;
        if (i >= length)
            break;
        const int start = i;
        while (i < length && line[i] != ' ')
            ++i;
        if (count < maxFields) {
            starts[count] = start;
            lengths[count] = i - start;
        }
        ++count;
    }
    return count;
}

inline void appendInt(QByteArray &out, qint64 v, char after)
{
    char buf[24];
    char *end = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
    *end++ = after;
    out.append(buf, int(end - buf));
}

// Whether a line with text follows (the reader is consumed; used only once the pass
// ends either way).
bool hasMoreLines(EasyLineReader &reader)
{
    const char *line = nullptr;
    int length = 0;
    while (reader.readLine(&line, &length))
        if (length > 0)
            return true;
    return false;
}

struct SideColumns
{
    int accelerometer[3];
    int additional;
    int trigger;
    qint64 timeStamp;
};

} // namespace

edffilter::edffilter(QObject *parent) : QObject(parent) {}

edffilter::~edffilter() = default;

void edffilter::setParameters(const QString &input, int numberOfEEGChannels, bool accelerometer,
                              bool additional, const QString &output)
{
    _inputFileName = input;
    _numberOfEEGChannels = numberOfEEGChannels;
    _accelerometer = accelerometer;
    _additional = additional;
    _outputFileName = output.isEmpty() ? derivedOutputName(input) : output;
    _cancelled = false;
}

QString edffilter::derivedOutputName(const QString &input)
{
    const int slash = input.lastIndexOf(QLatin1Char('/'));
    const int dot = input.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return input + QStringLiteral("_edfFiltered");
    return input.left(dot) + QStringLiteral("_edfFiltered") + input.mid(dot);
}

void edffilter::setNumberOfChannels(int channels)
{
    _numberOfEEGChannels = channels;
}

void edffilter::cancel()
{
    qDebug() << "edffilter::cancel";
    _cancelled = true;
}

void edffilter::setCoefficients(const QVector<double> &taps)
{
    if (taps.size() != _coefficients.size()) {
        _coefficients.resize(taps.size());
        for (DelayLine &line : _delayLines) {
            line.buffer.assign(size_t(qMax(0, taps.size() - 1) + DelayLineSlack), 0.0);
            line.start = 0;
        }
    }
    std::copy(taps.cbegin(), taps.cend(), _coefficients.begin());
}

void edffilter::resetDelayLines(int channel)
{
    for (int c = 0; c < MaxChannels; ++c) {
        if (channel >= 0 && c != channel)
            continue;
        std::fill(_delayLines[size_t(c)].buffer.begin(), _delayLines[size_t(c)].buffer.end(), 0.0);
        _delayLines[size_t(c)].start = 0;
    }
}

void edffilter::filterBlock(int channel, const double *inputs, int count, double *out)
{
    DelayLine &line = _delayLines[size_t(channel)];
    const int taps = _coefficients.size();
    const int window = taps - 1;
    while (count > 0) {
        const int chunk = qMin(count, DelayLineSlack);
        double *buf = line.buffer.data();
        if (line.start + window + chunk > int(line.buffer.size())) {
            std::memmove(buf, buf + line.start, size_t(window) * sizeof(double));
            line.start = 0;
        }
        std::memcpy(buf + line.start + window, inputs, size_t(chunk) * sizeof(double));
        kernel(buf + line.start, _coefficients.constData(), taps, out, chunk);
        line.start += chunk;
        inputs += chunk;
        out += chunk;
        count -= chunk;
    }
}

int edffilter::filterSample(int value, int channel)
{
    if (_coefficients.isEmpty() || channel < 0 || channel >= MaxChannels)
        return 0;
    const double x = value;
    double y = 0.0;
    filterBlock(channel, &x, 1, &y);
    return truncToInt(y);
}

void edffilter::fail(const QString &message)
{
    _errorString = message;
}

bool edffilter::filter(int *clippingFlags)
{
    qDebug() << "edffilter::filter inFile" << _inputFileName << "outFile" << _outputFileName;
    _errorString.clear();

    QVector<double> taps(edfFilterTapCount);
    std::copy(edfFilterTaps, edfFilterTaps + edfFilterTapCount, taps.begin());
    _cancelled = false;
    setCoefficients(taps);

    const int n = _numberOfEEGChannels;
    if (n < 1 || n > MaxChannels) {
        fail(QStringLiteral("the number of EEG channels (%1) is not between 1 and %2")
                 .arg(n)
                 .arg(MaxChannels));
        return false;
    }

    QFile inputFile(_inputFileName);
    if (!inputFile.open(QIODevice::ReadOnly)) {
        qDebug() << "EDFFilter: the input file cannot be found or read";
        fail(QStringLiteral("the recording %1 cannot be read (%2)")
                 .arg(_inputFileName, inputFile.errorString()));
        return false;
    }
    const qint64 inputSize = qMax<qint64>(1, inputFile.size());
    EasyLineReader input(&inputFile);
    // The copy is in nanovolts whatever unit the recording holds (a microvolt copy).
    const int nanovoltsPerUnit = sessioninfo::nanovoltsPerUnitOfTextRecording(_inputFileName);
    if (nanovoltsPerUnit != 1)
        qDebug() << "EDFFilter: the recording's values are taken to nanovolts, times" << nanovoltsPerUnit;
    if (QFileInfo(_outputFileName).absoluteFilePath() == QFileInfo(_inputFileName).absoluteFilePath()) {
        fail(QStringLiteral("the filtered copy would replace the recording %1").arg(_inputFileName));
        return false;
    }
    QSaveFile output(_outputFileName);
    if (!output.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("the filtered copy %1 cannot be written (%2)")
                 .arg(_outputFileName, output.errorString()));
        return false;
    }

    emit progress(0);
    int lastProgress = 0;

    const int delay = (edfFilterTapCount - 1) / 2; // 255
    const int firstOutput = edfFilterTapCount - 1;  // 510
    const int sideBase = n + (_accelerometer ? 3 : 0) + (_additional ? 1 : 0);
    bool hasTrigger = true;
    int required = 0;

    // Each block is parsed, filtered and written out by all threads: the lines of a
    // block are split between them for parsing and writing, the channels for filtering.
    // Every output keeps its own summation order, so the copy does not depend on the
    // number of threads.
    ChannelPool pool(_threadCount);
    // Several pieces per thread, so a thread that the system holds up delays little.
    const int parts = pool.threadCount() > 1 ? 4 * pool.threadCount() : 1;
    // The file's lines, at about six bytes per column and line.
    const qint64 estimatedLines = inputSize / (qint64(n + 2) * 6);
    const int blockLines = pool.linesPerBlock(estimatedLines, MinBlockLines, MaxBlockLines);
    std::vector<double> inputs(size_t(n) * blockLines);
    std::vector<double> outputs(size_t(n) * blockLines);
    std::vector<SideColumns> side(SideRing);
    QByteArray text;
    text.reserve((1 << 20) + 4096);
    EasyLineBlock block;
    std::vector<qint64> blockLineNumbers(static_cast<size_t>(blockLines));
    std::vector<QByteArray> pieces(static_cast<size_t>(parts));
    std::vector<std::vector<int>> pieceFlags(size_t(parts), std::vector<int>(size_t(n), 0));
    // Per part: the first line of the block with too few columns, and its field count.
    std::vector<int> badLine(static_cast<size_t>(parts)), badFields(static_cast<size_t>(parts));

    qint64 lineIndex = 0; // lines read so far (empty lines are skipped)
    qint64 lineNumber = 0; // physical line number, for messages
    bool ok = true;
    bool finished = false;

    auto finishWithError = [&](const QString &message) {
        fail(message);
        ok = false;
    };
    auto splitLine = [&](const char *line, int length, int *starts, int *lengths) {
        int fields = splitEasyFields(line, length, MaxFields, starts, lengths);
        if (fields < n)
            fields = splitSpaces(line, length, MaxFields, starts, lengths);
        return fields;
    };

    while (ok && !finished && !_cancelled) {
        // Read one block of non-empty lines.
        block.clear();
        const qint64 blockStart = lineIndex;
        while (block.size() < blockLines) {
            const char *line = nullptr;
            int length = 0;
            if (!input.readLine(&line, &length)) {
                if (inputFile.error() != QFileDevice::NoError)
                    finishWithError(QStringLiteral("reading the recording %1 failed (%2)")
                                        .arg(_inputFileName, inputFile.errorString()));
                finished = true;
                break;
            }
            ++lineNumber;
            if (length == 0)
                continue;
            if (lineIndex == 0) {
                int starts[MaxFields];
                int lengths[MaxFields];
                const int fields = splitLine(line, length, starts, lengths);
                if (fields < n) {
                    qDebug() << "EDFFilter: Error opening easy file";
                    finishWithError(QStringLiteral("the first line of %1 holds %2 columns, "
                                                   "fewer than the %3 EEG channels")
                                        .arg(_inputFileName)
                                        .arg(fields)
                                        .arg(n));
                    break;
                }
                // The 21-column layout has no trigger column: the timestamp follows the
                // last EEG or side column directly.
                hasTrigger = fields >= sideBase + 2;
                required = sideBase + (hasTrigger ? 2 : 1);
                if (fields < required) {
                    finishWithError(QStringLiteral("the first line of %1 holds %2 columns, "
                                                   "%3 are needed")
                                        .arg(_inputFileName)
                                        .arg(fields)
                                        .arg(required));
                    break;
                }
            }
            blockLineNumbers[size_t(block.size())] = lineNumber;
            block.append(line, length);
            ++lineIndex;
        }
        int count = block.size();
        if (!ok || count == 0)
            break;

        // Parse, the lines split between the threads.
        pool.run(parts, [&](int part) {
            const int begin = int(qint64(count) * part / parts);
            const int end = int(qint64(count) * (part + 1) / parts);
            int starts[MaxFields];
            int lengths[MaxFields];
            badLine[size_t(part)] = -1;
            for (int i = begin; i < end; ++i) {
                const char *line = block.line(i);
                const int fields = splitLine(line, block.length(i), starts, lengths);
                if (fields < required) {
                    badLine[size_t(part)] = i;
                    badFields[size_t(part)] = fields;
                    return;
                }
                for (int c = 0; c < n; ++c)
                    inputs[size_t(c) * blockLines + size_t(i)] = easyValueToNanovolts(
                        truncToInt(parseNumber(line + starts[c], lengths[c])), nanovoltsPerUnit);
                SideColumns &s = side[size_t((blockStart + i) % SideRing)];
                int f = n;
                if (_accelerometer) {
                    for (int a = 0; a < 3; ++a, ++f)
                        s.accelerometer[a] = truncToInt(parseNumber(line + starts[f], lengths[f]));
                }
                if (_additional)
                    s.additional = truncToInt(parseNumber(line + starts[f], lengths[f])), ++f;
                if (hasTrigger)
                    s.trigger = truncToInt(parseNumber(line + starts[f], lengths[f])), ++f;
                else
                    s.trigger = 0;
                s.timeStamp = parseEasyInteger(line + starts[f], lengths[f]);
            }
        });
        for (int part = 0; part < parts; ++part) {
            const int i = badLine[size_t(part)];
            if (i < 0)
                continue;
            // A recording cut short (a power loss) ends in an incomplete line: it carries
            // no whole sample and is left out, as playback leaves it out. A damaged line
            // with complete lines after it refuses the export.
            if (i == count - 1 && (finished || !hasMoreLines(input))) {
                qDebug() << "EDFFilter: incomplete last line" << blockLineNumbers[size_t(i)] << "skipped";
                --count;
                --lineIndex;
                finished = true;
                break;
            }
            finishWithError(QStringLiteral("line %1 of %2 holds %3 columns, %4 are needed")
                                .arg(blockLineNumbers[size_t(i)])
                                .arg(_inputFileName)
                                .arg(badFields[size_t(part)])
                                .arg(required));
            break;
        }
        if (!ok || count == 0)
            break;

        pool.run(n, [&](int c) {
            filterBlock(c, inputs.data() + size_t(c) * blockLines, count,
                        outputs.data() + size_t(c) * blockLines);
        });

        // Text of the block's output lines, the lines split between the threads.
        pool.run(parts, [&](int part) {
            const int begin = int(qint64(count) * part / parts);
            const int end = int(qint64(count) * (part + 1) / parts);
            QByteArray &piece = pieces[size_t(part)];
            std::vector<int> &flags = pieceFlags[size_t(part)];
            piece.resize(0);
            piece.reserve(int(end - begin) * (n + 8) * 10);
            for (int i = begin; i < end; ++i) {
                const qint64 g = blockStart + i;
                if (g < firstOutput)
                    continue;
                for (int c = 0; c < n; ++c) {
                    const int y = truncToInt(outputs[size_t(c) * blockLines + size_t(i)]);
                    int written = y;
                    if (y > ClampLimit) {
                        written = ClampLimit;
                        flags[size_t(c)] = 1;
                    } else if (y < -ClampLimit) {
                        written = -ClampLimit;
                        flags[size_t(c)] = 1;
                    }
                    appendInt(piece, written, '\t');
                }
                const SideColumns &s = side[size_t((g - delay) % SideRing)];
                if (_accelerometer) {
                    appendInt(piece, s.accelerometer[0], '\t');
                    appendInt(piece, s.accelerometer[1], '\t');
                    appendInt(piece, s.accelerometer[2], '\t');
                }
                if (_additional)
                    appendInt(piece, s.additional, '\t');
                appendInt(piece, s.trigger, '\t');
                appendInt(piece, s.timeStamp, '\n');
            }
        });
        for (const QByteArray &piece : pieces)
            text += piece;
        if (text.size() >= (1 << 20)) {
            if (output.write(text) != text.size()) {
                finishWithError(QStringLiteral("writing the filtered copy %1 failed (%2)")
                                    .arg(_outputFileName, output.errorString()));
                break;
            }
            text.resize(0);
        }

        const int value = int(qMin<qint64>(100, input.pos() * 100 / inputSize));
        if (value != lastProgress) {
            lastProgress = value;
            emit progress(value);
            QCoreApplication::processEvents();
        }
    }
    for (const std::vector<int> &flags : pieceFlags)
        for (int c = 0; c < n; ++c)
            if (flags[size_t(c)])
                clippingFlags[c] = 1;

    if (ok && !_cancelled && !text.isEmpty() && output.write(text) != text.size())
        finishWithError(QStringLiteral("writing the filtered copy %1 failed (%2)")
                            .arg(_outputFileName, output.errorString()));

    emit progress(100);
    inputFile.close();
    if (_cancelled) {
        output.cancelWriting();
        fail(QStringLiteral("cancelled"));
        return false;
    }
    if (!ok) {
        output.cancelWriting();
        return false;
    }
    if (!output.commit()) {
        fail(QStringLiteral("writing the filtered copy %1 failed (%2)")
                 .arg(_outputFileName, output.errorString()));
        return false;
    }
    return true;
}

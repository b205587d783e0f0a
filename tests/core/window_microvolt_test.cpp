// A recording's microvolt copy, made with the window's own ".easy (uV)" export and
// opened again, as a user meets it through the real window and controller: played
// with the Play button, sought with the page keys, analysed for a report and converted
// to EDF+ and ZVDF, it shows and gives the voltages of its source, within the copy's
// microvolt steps.
#include "timeplotrecordings.h"
#include "windowviews.h"

#include "../widgets/modalanswer.h"

#include <QMutex>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>

#include <edflib.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace windowviews;

namespace
{
using Samples = QMap<qint64, QVector<qint32>>; // timestamp -> channel values, nanovolts

constexpr int Channels = 8;
constexpr double ToneMicroVolts = 50.0; // channel c: (c + 1) x 50 µV at 11 Hz
// The copy's rounding: nanovolts truncated to whole microvolts, and a value that would
// read -1 µV, the mark of an absent channel, written as 0 or -2 µV.
constexpr qint32 MicrovoltStep = 1500;

// The EEG samples the reader sends from its thread, as they reach the window's thread.
class SentSamples
{
public:
    explicit SentSamples(FileReader &reader)
    {
        QObject::connect(&reader, &FileReader::newMultipleEEGData, &_context, [this](const QVector<ChannelData> &block) {
            for (const ChannelData &d : block)
                samples.insert(d.timeStamp, QVector<qint32>(d.data, d.data + Channels));
        });
    }
    Samples samples;

private:
    QObject _context;
};

// Every sample of `got` is the source's sample of its time, within `tolerance` nanovolts.
void expectSourceVoltages(const Samples &got, const Samples &source, qint32 tolerance, const char *what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(got.isEmpty());
    int wrong = 0;
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        ASSERT_TRUE(source.contains(it.key())) << "no source sample at " << it.key();
        const QVector<qint32> &want = source.value(it.key());
        for (int c = 0; c < Channels; ++c) {
            if (std::abs(qint64(it.value().at(c)) - want.at(c)) > tolerance && wrong++ < 5)
                ADD_FAILURE() << "channel " << c << " at " << it.key() << ": " << it.value().at(c) << " nV, source "
                              << want.at(c) << " nV";
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The height the window draws the first channel's trace with.
double traceHeight(const QWidget &window)
{
    QwtPlotCurve *curve = timeplotprobe::curveTitled(window, "Plot Curve", 0);
    if (!curve || curve->dataSize() == 0)
        return 0;
    double low = curve->sample(0).y(), high = low;
    for (size_t i = 1; i < curve->dataSize(); ++i) {
        low = std::min(low, curve->sample(int(i)).y());
        high = std::max(high, curve->sample(int(i)).y());
    }
    return high - low;
}

// The signals of an EDF file as physical values, with their physical dimensions.
struct EdfSignals
{
    QStringList dimensions;
    QVector<QVector<double>> values;
};

EdfSignals readEdfSignals(const QString &path)
{
    EdfSignals read;
    edf_hdr_struct hdr;
    if (edfopen_file_readonly(path.toLocal8Bit().constData(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0)
        return read;
    for (int s = 0; s < hdr.edfsignals && s < Channels; ++s) {
        read.dimensions << QString::fromLatin1(hdr.signalparam[s].physdimension).trimmed();
        QVector<double> values(int(hdr.signalparam[s].smp_in_file));
        if (edfread_physical_samples(hdr.handle, s, values.size(), values.data()) != values.size())
            values.clear();
        read.values << values;
    }
    edfclose_file(hdr.handle);
    return read;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A 20-s recording of a tone on every channel, opened with the Open button and copied
// in microvolts with the Export button; the source stays open.
class MicrovoltCopy : public ShownWindow
{
protected:
    void SetUp() override
    {
        ShownWindow::SetUp();
        timeplotfixture::Recording tone;
        tone.seconds = 20;
        tone.toneHz = 11.0;
        tone.toneMicroVolts = ToneMicroVolts;
        sourceInfo = tone.write(dir.filePath(QStringLiteral("tone")));
        ASSERT_FALSE(sourceInfo.isEmpty());
        source = offlinefixture::readEasy(dir.filePath(QStringLiteral("tone.easy")));
        ASSERT_EQ(source.size(), 20 * 500);
        ASSERT_TRUE(clickOpen(h, sourceInfo));
        ASSERT_TRUE(exportByClick(h, QStringLiteral(".easy (uV)"), dir.filePath(QStringLiteral("tone_uV.easy"))));
        ASSERT_TRUE(contentsOf(copy(".info")).contains("EEG units: uV"));
        // The copy holds microvolts: the source's nanovolts a thousand times smaller.
        const Samples copied = offlinefixture::readEasy(copy(".easy"));
        ASSERT_EQ(copied.size(), source.size());
        for (auto it = copied.cbegin(); it != copied.cend(); ++it)
            ASSERT_LE(std::abs(qint64(it.value().at(7)) * 1000 - source.value(it.key()).at(7)), MicrovoltStep) << it.key();
    }

    QString copy(const char *extension) const { return dir.filePath(QStringLiteral("tone_uV") + QLatin1String(extension)); }

    QString sourceInfo;
    Samples source;
};

// Opened through its session file or its text file, the copy's samples leave the reader
// in nanovolts when it seeks (opening, paging) and when it plays, and the window draws
// the played trace as high as the one it drew on opening. The source, opened after the
// copy, keeps its own nanovolts.
TEST_F(MicrovoltCopy, PlayedAndSoughtItGivesItsSourcesVoltages)
{
    offlinefixture::speedUpPlayback(h, 5);
    FileReader &reader = h.manager->fileReader();
    for (const char *opened : {".info", ".easy"}) {
        SCOPED_TRACE(opened);
        SentSamples sought(reader);
        ASSERT_TRUE(clickOpen(h, copy(opened)));
        const double openedHeight = traceHeight(*h.gui);
        EXPECT_GT(openedHeight, 0.0);
        click(h, "btnPgUp");
        EXPECT_GE(sought.samples.size(), 10 * 500);
        expectSourceVoltages(sought.samples, source, MicrovoltStep, "sought");

        SentSamples played(reader);
        playFor(h, 6);
        EXPECT_GE(played.samples.size(), 5 * 500);
        expectSourceVoltages(played.samples, source, MicrovoltStep, "played");
        EXPECT_GT(traceHeight(*h.gui), 0.8 * openedHeight) << "the played trace is drawn as high as the opened one";
        picture(h, QStringLiteral("microvolt-copy-%1-played").arg(QLatin1String(opened + 1)));
    }

    SentSamples sought(reader);
    ASSERT_TRUE(clickOpen(h, dir.filePath(QStringLiteral("tone.easy"))));
    expectSourceVoltages(sought.samples, source, 0, "the source after the copy");
}

// The report of the copy analyses the source's voltages: its working copy holds them in
// nanovolts and says so, and the raw traces of the analysis have the tone's amplitude.
TEST_F(MicrovoltCopy, ItsReportAnalysesItsSourcesVoltages)
{
    ASSERT_TRUE(clickOpen(h, copy(".info")));
    offlinefixture::Browser browser;

    // The working copy, read on the reader's thread as soon as it is written.
    QMutex lock;
    QByteArray workingText, workingInfo;
    QObject context;
    QObject::connect(&h.manager->fileReader(), &FileReader::reducedFileFinished, &context,
                     [&](const QString &name, int, bool, bool aborted) {
                         QMutexLocker locked(&lock);
                         if (aborted)
                             return;
                         workingText = contentsOf(name);
                         workingInfo = contentsOf(FileReader::baseName(name) + QStringLiteral(".info"));
                     },
                     Qt::DirectConnection);
    QVector<QVector<double>> raw;
    int decimation = 0;
    QObject::connect(h.manager->offlineProcessing(), &IOfflineProcessing::rawEEG, &context,
                     [&](const QVector<QVector<double>> &traces, int factor) { raw = traces, decimation = factor; });

    widget<QTimeEdit>(*h.gui, "timeEditFrom")->setTime(QTime(0, 0, 2));
    widget<QTimeEdit>(*h.gui, "timeEditTo")->setTime(QTime(0, 0, 18));
    auto *generate = widget<QPushButton>(*h.gui, "btnGenerateReport");
    windowtest::reveal(generate);
    SignalSpy cleared(h.gui.get(), SIGNAL(offlineProcessingClearData()));
    modal::answer(QStringLiteral("buttonAccept"));
    QTest::mouseClick(generate, Qt::LeftButton);
    ASSERT_TRUE(cleared.wait(testutil::WorkTimeoutMs));
    offlinefixture::settle(h);
    EXPECT_EQ(browser.urls.size(), 1);

    QMutexLocker locked(&lock);
    EXPECT_TRUE(workingInfo.contains("EEG units: nV\r\n")) << workingInfo.constData();
    EXPECT_FALSE(workingInfo.contains("uV"));
    Samples working;
    for (const QByteArray &line : workingText.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < Channels + 2)
            continue;
        QVector<qint32> values;
        for (int c = 0; c < Channels; ++c)
            values << f.at(c).toInt();
        working.insert(f.last().toLongLong(), values);
    }
    EXPECT_EQ(working.size(), 16 * 500);
    expectSourceVoltages(working, source, MicrovoltStep, "the report's working copy");

    // The raw traces, in µV: a sine's standard deviation is its amplitude over the root of two.
    ASSERT_EQ(raw.size(), Channels);
    EXPECT_EQ(decimation, 1);
    for (int c = 0; c < Channels; ++c) {
        const QVector<double> &trace = raw.at(c);
        ASSERT_GT(trace.size(), 500) << c;
        double mean = 0, square = 0;
        for (double v : trace)
            mean += v;
        mean /= trace.size();
        for (double v : trace)
            square += (v - mean) * (v - mean);
        const double deviation = std::sqrt(square / trace.size());
        EXPECT_NEAR(deviation, ToneMicroVolts * (c + 1) / std::sqrt(2.0), 0.02 * ToneMicroVolts * (c + 1))
            << "channel " << c;
    }
}

// Exported to EDF+, the copy gives the file its source gives, in nanovolts, within the
// copy's microvolt steps (through the export's high-pass filter).
TEST_F(MicrovoltCopy, ItsEdfExportIsItsSources)
{
    ASSERT_TRUE(exportByClick(h, QStringLiteral(".edf"), dir.filePath(QStringLiteral("source.edf"))));
    ASSERT_TRUE(clickOpen(h, copy(".info")));
    ASSERT_TRUE(exportByClick(h, QStringLiteral(".edf"), dir.filePath(QStringLiteral("copy.edf"))));
    EXPECT_TRUE(h.manager->edfWriter().succeeded()) << h.manager->edfWriter().errorString().toStdString();

    const EdfSignals fromSource = readEdfSignals(dir.filePath(QStringLiteral("source.edf")));
    const EdfSignals fromCopy = readEdfSignals(dir.filePath(QStringLiteral("copy.edf")));
    ASSERT_EQ(fromSource.values.size(), Channels);
    ASSERT_EQ(fromCopy.values.size(), Channels);
    EXPECT_EQ(fromCopy.dimensions, fromSource.dimensions);
    for (const QString &dimension : fromCopy.dimensions)
        EXPECT_EQ(dimension, QStringLiteral("nV"));
    for (int c = 0; c < Channels; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const QVector<double> &want = fromSource.values.at(c);
        const QVector<double> &got = fromCopy.values.at(c);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_GT(got.size(), 10 * 500);
        double worst = 0;
        for (int i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(got.at(i) - want.at(i)));
        EXPECT_LT(worst, 2000.0) << "nV";
    }
}

// Converted to ZVDF, the copy's records hold its source's voltages, and the header says
// they are nanovolts, as they read back.
TEST_F(MicrovoltCopy, ItsZvdfConversionHoldsItsSourcesVoltages)
{
    ASSERT_TRUE(clickOpen(h, copy(".info")));
    const QString zvdf = dir.filePath(QStringLiteral("copy.zvdf"));
    ASSERT_TRUE(exportByClick(h, QStringLiteral(".zvdf"), zvdf));
    const QByteArray header = contentsOf(zvdf).left(10240);
    EXPECT_TRUE(header.contains("<EEGUnits>nV</EEGUnits>")) << header.constData();

    SentSamples sought(h.manager->fileReader());
    ASSERT_TRUE(clickOpen(h, zvdf));
    click(h, "btnPgUp");
    EXPECT_GE(sought.samples.size(), 10 * 500);
    // Within the microvolt step and half an EEG code (about 24 nV).
    expectSourceVoltages(sought.samples, source, MicrovoltStep + 24, "the ZVDF file");
}

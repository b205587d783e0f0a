#include "coreharness.h"

#include <QDir>
#include <QFile>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

ChannelData deviceSample(int i)
{
    ChannelData s;
    s.mask = 0xFF;
    for (int c = 0; c < 8; ++c)
        s.data[c] = int(20000.0 * std::sin(2.0 * M_PI * 50.0 * i / 500.0)) + 1000 * c;
    s.timeStamp = 1700000000000LL + 2 * i;
    return s;
}

// Records what the writer receives from the device while n samples are emitted, and
// returns the first column of the ".easy" file it wrote.
QList<int> recordDeviceSamples(CoreHarness &h, const QString &folder, int first, int n,
                               QList<int> *cleanerOutput = nullptr)
{
    Manager &m = *h.manager;
    FileWriter &w = m.fileWriter();
    w.setOutputDirectory(folder);
    w.setBaseFileName(QStringLiteral("chain"));
    w.setIsRecordingEASY(true);
    w.setIsRecordingZVDF(false);
    w.setNumberOfChannels(8);
    EXPECT_TRUE(w.startWriting());
    SignalSpy cleaned(&m.powerLineCleaner(), &PowerLineCleaner::newProcessedData);
    for (int i = first; i < first + n; ++i)
        emit m.device().newEEGData(deviceSample(i));
    w.stopWriting();
    if (cleanerOutput)
        for (const QList<QVariant> &args : cleaned)
            *cleanerOutput << args.at(0).value<ChannelData>().data[0];
    QFile file(w.getFileName());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << w.getFileName().toStdString();
    QList<int> column;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            column << line.split('\t').first().toInt();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return column;
}

} // namespace

TEST(ProcessingChain, NoiseFilterStatesFeedEveryStageOncePerSample)
{
    CoreHarness h;
    Manager &m = *h.manager;
    QTemporaryDir out;
    struct Step {
        int slider;
        bool cleanerOn;
    };
    // off, 50 Hz, 60 Hz, off, off again, an unknown value
    for (const Step step : {Step{2, false}, Step{1, true}, Step{0, true}, Step{2, false}, Step{2, false},
                            Step{3, false}}) {
        m.noiseFilterSliderChanged(step.slider);
        EXPECT_EQ(m.settings().value("noiseFilter").toInt(), step.slider);
        EXPECT_EQ(m.powerLineCleaner().isEnabled(), step.cleanerOn) << step.slider;
        SignalSpy processed(&m.preFilter(), &PreFilter::newProcessedData);
        QList<int> cleaned;
        const QList<int> written = recordDeviceSamples(h, out.path(), 0, 50, &cleaned);
        EXPECT_EQ(processed.count(), 50) << step.slider;
        // The cleaner stays in the chain: switched out, it hands the raw samples on.
        QList<int> raw;
        for (int i = 0; i < 50; ++i)
            raw << deviceSample(i).data[0];
        EXPECT_EQ(cleaned.size(), 50) << step.slider;
        if (step.cleanerOn)
            EXPECT_NE(cleaned, raw) << step.slider;
        else
            EXPECT_EQ(cleaned, raw) << step.slider;
        EXPECT_EQ(written.size(), 50) << step.slider;
    }
}

TEST(ProcessingChain, RecordingKeepsRawSamplesUnlessCleanedOnesAreChosen)
{
    CoreHarness h;
    Manager &m = *h.manager;
    QTemporaryDir out;
    QList<int> raw;
    for (int i = 0; i < 100; ++i)
        raw << deviceSample(i).data[0];

    // Cleaned samples chosen while the cleaner is off: the writer gets raw samples. (The
    // stored default, 50 Hz, may have switched the cleaner on at start-up.)
    m.noiseFilterSliderChanged(2);
    m.noiseFilterRecordingSliderChanged(0);
    EXPECT_EQ(recordDeviceSamples(h, out.path(), 0, 100), raw);

    // The cleaner switched on afterwards sends cleaned samples to the recording.
    m.noiseFilterSliderChanged(1);
    QList<int> cleaned;
    QList<int> written = recordDeviceSamples(h, out.path(), 0, 100, &cleaned);
    EXPECT_EQ(written, cleaned);
    EXPECT_NE(written, raw);

    // Raw samples chosen: the cleaner still feeds the chain, the recording gets raw ones.
    m.noiseFilterRecordingSliderChanged(1);
    EXPECT_FALSE(m.settings().value("noiseFilterRecording").toBool());
    cleaned.clear();
    written = recordDeviceSamples(h, out.path(), 0, 100, &cleaned);
    EXPECT_EQ(written, raw);
    EXPECT_EQ(cleaned.size(), 100);

    // Re-routing follows the stored option: off and on again keeps raw samples recorded.
    m.noiseFilterSliderChanged(2);
    m.noiseFilterSliderChanged(0);
    written = recordDeviceSamples(h, out.path(), 0, 100);
    EXPECT_EQ(written, raw);
}

TEST(ProcessingChain, FilterDesignsSwitchesAndOptionOrder)
{
    CoreHarness h;
    Manager &m = *h.manager;
    m.updateFilterCoeff(0, 40);
    EXPECT_EQ(m.hpFirFilter().getCoefficients(), FirFilter::lowPassCoeff(40, 500, 500));
    EXPECT_EQ(m.hpFirFilter().getCoefficients().size(), 500);
    EXPECT_DOUBLE_EQ(m.settings().value("BPF_Fc1").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(m.settings().value("BPF_Fc2").toDouble(), 40.0);
    m.updateFilterCoeff(1, 40);
    EXPECT_EQ(m.hpFirFilter().getCoefficients(), FirFilter::bandPassCoeff(1, 40, 500, 500));
    m.updateVisFilterCoeff(2, 30);
    EXPECT_EQ(m.visFirFilter().getCoefficients(), FirFilter::bandPassCoeff(2, 30, 500, 500));

    // The display switch leaves the analysis filter on.
    m.visualizationFiltersEnable(false);
    EXPECT_FALSE(m.visFirFilter().isEnabled());
    EXPECT_TRUE(m.hpFirFilter().isEnabled());
    EXPECT_FALSE(m.settings().value("visFiltersE").toBool());
    m.visualizationFiltersEnable(true);
    EXPECT_TRUE(m.visFirFilter().isEnabled());

    m.onTabWidgetCurrentChanged(1);
    EXPECT_TRUE(m.bandPowerExtraction().isActive());
    m.onTabWidgetCurrentChanged(2);
    EXPECT_TRUE(m.bandPowerExtraction().isActive());
    m.onTabWidgetCurrentChanged(0);
    EXPECT_FALSE(m.bandPowerExtraction().isActive());

    // The polarity switch reaches the controller before the pre-filter; the EOG switch the
    // pre-filter before the controller.
    EXPECT_EQ(windowSignalReceivers(m, QStringLiteral("invertPolaritySliderChanged(int)")),
              (QStringList{"controller", "_preFilter"}));
    EXPECT_EQ(windowSignalReceivers(m, QStringLiteral("setEOGCorrection(bool)")),
              (QStringList{"_preFilter", "controller"}));
    m.invertPolaritySliderChanged(0);
    EXPECT_TRUE(m.settings().value("invertPolarity").toBool());
}

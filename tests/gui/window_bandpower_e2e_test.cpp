// End to end: a generated 32-channel recording played through the landed analysis
// filter and band-power extraction into the window, wired by the controller's
// signature strings, with a small stand-in for the controller's filter design and
// spectrum-channel choice.
#include "guitestprobe.h"
#include "windowtesthelpers.h"

#include "processing/bandpowerextraction.h"
#include "processing/firfilter.h"

#include <QComboBox>
#include <QTabWidget>

#include <cmath>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
constexpr double Rate = 500.0;

// Rhythms of the generated recording: the strongest one is alpha at 10 Hz.
struct Rhythm
{
    double hertz, microvolts;
};
const Rhythm Rhythms[] = {{10.0, 40.0}, {6.0, 12.0}, {21.0, 6.0}, {2.5, 8.0}};

// One sample of every channel in nanovolts, each channel with its own phases.
ChannelData generatedSample(int n)
{
    ChannelData sample;
    sample.mask = 0xffffffffu;
    sample.timeStamp = qint64(n * 2);
    const double t = n / Rate;
    for (int c = 0; c < 32; ++c) {
        double v = 0;
        for (const Rhythm &r : Rhythms)
            v += r.microvolts * std::sin(2 * M_PI * r.hertz * t + 0.37 * c);
        // A little deterministic wide-band noise.
        v += 1.5 * std::sin(2 * M_PI * 37.3 * t + c) * std::sin(2 * M_PI * 0.7 * t);
        sample.data[c] = qint32(std::lround(v * 1000.0));
    }
    return sample;
}
} // namespace

// What the controller does with the window's analysis signals: redesigns the
// analysis filter and picks the spectrum channel.
class ControllerStandIn : public QObject
{
    Q_OBJECT
public:
    ControllerStandIn(FirFilter &filter, BandPowerExtraction &extraction) : _filter(filter), _extraction(extraction) {}

public slots:
    void updateFilterCoeff(double fc1, double fc2)
    {
        _filter.setCoefficients(fc1 == 0 ? FirFilter::lowPassCoeff(fc2, 500, Rate)
                                         : FirFilter::bandPassCoeff(fc1, fc2, 500, Rate));
        ++designs;
    }
    void onComboChanSpectrumIndexChanged(int channel) { _extraction.setSpectrumChannel(channel); }

public:
    int designs = 0;

private:
    FirFilter &_filter;
    BandPowerExtraction &_extraction;
};

TEST(WindowAnalysisEndToEnd, FiveSecondsPutThePeakAtTheStrongestRhythm)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    probe.setChannels(32);
    FirFilter analysisFilter;
    analysisFilter.setNumOfChannels(32);
    analysisFilter.enable();
    BandPowerExtraction extraction;
    extraction.setNumOfChannels(32);
    ControllerStandIn controller(analysisFilter, extraction);

    GUI *w = window.get();
    ASSERT_TRUE(QObject::connect(w, SIGNAL(FilterFreq_changed(double,double)), &controller,
                                 SLOT(updateFilterCoeff(double,double))));
    ASSERT_TRUE(QObject::connect(w, SIGNAL(comboChanSpectrumIndexChanged(int)), &controller,
                                 SLOT(onComboChanSpectrumIndexChanged(int))));
    ASSERT_TRUE(QObject::connect(w, SIGNAL(onWindowChanged(int)), &extraction, SLOT(setCalculationWindow(int))));
    ASSERT_TRUE(QObject::connect(w, SIGNAL(onBand1Idx(int)), &extraction, SLOT(onBand1Idx(int))));
    ASSERT_TRUE(QObject::connect(w, SIGNAL(onBand2Idx(int)), &extraction, SLOT(onBand2Idx(int))));
    ASSERT_TRUE(QObject::connect(w, SIGNAL(setCustomB1fc(double,double)), &extraction,
                                 SLOT(setCustomB1fc(double,double))));
    ASSERT_TRUE(QObject::connect(&analysisFilter, SIGNAL(newMultipleProcessedData(QVector<ChannelData>,int)),
                                 &extraction, SLOT(onMultipleNewData(QVector<ChannelData>,int))));
    ASSERT_TRUE(QObject::connect(&extraction, SIGNAL(PSDFinished(QVector<double>,double,int)), w,
                                 SLOT(PSDFinished(QVector<double>,double,int))));
    ASSERT_TRUE(QObject::connect(
        &extraction,
        SIGNAL(PSDBandPower(QVector<double>,QVector<double>,QVector<double>,QVector<double>,QVector<double>,
                            QVector<double>,QVector<double>,QVector<double>,int,qint64)),
        w,
        SLOT(PSDBandPower(QVector<double>,QVector<double>,QVector<double>,QVector<double>,QVector<double>,
                          QVector<double>,QVector<double>,QVector<double>,int,qlonglong))));

    // The controller's start-up leaves the analysis band on 2 to 40 Hz.
    window->setDefaultFilter(2, 40);
    ASSERT_GT(controller.designs, 0);
    // Channel 5 on the spectrum page, as a user would pick it.
    auto *combo = widget<QComboBox>(*window, "comboChanSpectrum");
    for (int i = 1; i <= 32; ++i)
        combo->addItem(QStringLiteral("Ch%1").arg(i));
    combo->setCurrentIndex(5);
    ASSERT_EQ(extraction.spectrumChannel(), 5);
    widget<QTabWidget>(*window, "tabWidget")->setCurrentIndex(1);

    // 5 s in playback-sized blocks.
    int n = 0;
    while (n < 2500) {
        QVector<ChannelData> block;
        for (int i = 0; i < 47 && n < 2500; ++i)
            block.append(generatedSample(n++));
        analysisFilter.onMultipleNewData(block, block.size());
    }

    QwtPlotCurve *spectrum = probe.spectrumCurve();
    ASSERT_EQ(spectrum->dataSize(), 51u);
    size_t peak = 0;
    for (size_t i = 1; i < spectrum->dataSize(); ++i) {
        if (spectrum->sample(i).y() > spectrum->sample(peak).y())
            peak = i;
    }
    EXPECT_NEAR(spectrum->sample(peak).x(), 10.0, 1.0);

    double bars[5];
    for (int band = 0; band < 5; ++band)
        bars[band] = probe.bandCurve(band)->sample(1).y();
    for (int band : {0, 1, 3, 4})
        EXPECT_GT(bars[2], bars[band]) << "alpha against band " << band;
    // The history grew one point per round (50 samples), 5 s worth and the start.
    EXPECT_GE(probe.temporalCurve()->dataSize(), 40u);
}

#include "window_bandpower_e2e_test.moc"

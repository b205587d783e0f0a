// Draws the analysis pages of the main window for a person to look at: a generated
// 32-channel recording (alpha at 10 Hz on every channel, stronger towards the back,
// plus a slow sweep from 2 to 45 Hz) plays through the analysis filter and the
// band-power extraction, wired by the controller's signature strings, and the
// spectrum, spectrogram (5 s and 10 s windows), features and scalp-map pages are
// saved as <out>/<page>.png. Run under a virtual X server with the xcb platform.
#include "guitestprobe.h"

#include "processing/bandpowerextraction.h"
#include "processing/firfilter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGraphicsView>
#include <QPainter>
#include <QLineEdit>
#include <QTabWidget>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double Rate = 500.0;

const char *const Labels32[32] = {"Fp1", "Fp2", "AF3", "AF4", "F7",  "F3",  "Fz", "F4", "F8", "FC5", "FC1",
                                  "FC2", "FC6", "T7",  "C3",  "Cz",  "C4",  "T8", "CP5", "CP1", "CP2", "CP6",
                                  "P7",  "P3",  "Pz",  "P4",  "P8",  "PO3", "PO4", "O1", "Oz",  "O2"};

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// Sample n of the recording; the sweep runs from 2 to 45 Hz over `sweepSeconds`.
ChannelData sample(int n, double sweepSeconds)
{
    ChannelData s;
    s.mask = 0xffffffffu;
    s.timeStamp = qint64(n * 2);
    const double t = n / Rate;
    const double phase = std::fmod(t, sweepSeconds);
    const double f0 = 2.0, f1 = 45.0;
    const double k = (f1 - f0) / sweepSeconds;
    const double sweep = std::sin(2 * M_PI * (f0 * phase + 0.5 * k * phase * phase));
    for (int c = 0; c < 32; ++c) {
        const double back = c / 31.0; // frontal to occipital
        double v = (10.0 + 30.0 * back) * std::sin(2 * M_PI * 10.0 * t + 0.3 * c);
        v += 8.0 * std::sin(2 * M_PI * 6.0 * t + c) + 12.0 * sweep;
        s.data[c] = qint32(std::lround(v * 1000.0));
    }
    return s;
}

class Player
{
public:
    explicit Player(FirFilter &filter) : _filter(filter) {}
    void play(double seconds, double sweepSeconds)
    {
        const int end = _n + int(seconds * Rate);
        while (_n < end) {
            QVector<ChannelData> block;
            for (int i = 0; i < 47 && _n < end; ++i)
                block.append(sample(_n++, sweepSeconds));
            _filter.onMultipleNewData(block, block.size());
        }
    }

private:
    FirFilter &_filter;
    int _n = 0;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("analysis-pages");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    GUI window(nullptr, false);
    window.setVersion(QStringLiteral("v1.4.10"));
    GUITestProbe probe(window);
    probe.setChannels(32);
    for (int c = 0; c < 32; ++c)
        probe.setLabel(c, QString::fromLatin1(Labels32[c]));

    FirFilter filter;
    filter.setNumOfChannels(32);
    filter.enable();
    filter.setCoefficients(FirFilter::bandPassCoeff(2, 40, 500, Rate));
    BandPowerExtraction extraction;
    extraction.setNumOfChannels(32);
    QObject::connect(&filter, SIGNAL(newMultipleProcessedData(QVector<ChannelData>,int)), &extraction,
                     SLOT(onMultipleNewData(QVector<ChannelData>,int)));
    QObject::connect(&extraction, SIGNAL(PSDFinished(QVector<double>,double,int)), &window,
                     SLOT(PSDFinished(QVector<double>,double,int)));
    QObject::connect(&extraction,
                     SIGNAL(PSDBandPower(QVector<double>,QVector<double>,QVector<double>,QVector<double>,
                                         QVector<double>,QVector<double>,QVector<double>,QVector<double>,int,
                                         qint64)),
                     &window,
                     SLOT(PSDBandPower(QVector<double>,QVector<double>,QVector<double>,QVector<double>,
                                       QVector<double>,QVector<double>,QVector<double>,QVector<double>,int,
                                       qlonglong)));
    QObject::connect(&window, SIGNAL(onBand1Idx(int)), &extraction, SLOT(onBand1Idx(int)));
    QObject::connect(&window, SIGNAL(onBand2Idx(int)), &extraction, SLOT(onBand2Idx(int)));

    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *pages = window.findChild<QTabWidget *>(QStringLiteral("tabMonitoring"));
    auto *channels = window.findChild<QComboBox *>(QStringLiteral("comboChanSpectrum"));
    if (!tabs || !pages || !channels)
        return 1;
    for (const char *name : {"comboChanSpectrum", "comboChanSP", "comboChanBPF"}) {
        auto *combo = window.findChild<QComboBox *>(QString::fromLatin1(name));
        const QSignalBlocker blocker(combo);
        for (const char *label : Labels32)
            combo->addItem(QString::fromLatin1(label));
    }
    QObject::connect(&window, &GUI::comboChanSpectrumIndexChanged, &extraction,
                     &BandPowerExtraction::setSpectrumChannel);
    channels->setCurrentIndex(29); // O1
    channels->setCurrentIndex(29);
    tabs->setCurrentIndex(1);
    pages->setCurrentIndex(0);

    int failures = 0;
    auto *view = window.findChild<QGraphicsView *>(QStringLiteral("graphicsViewScalp"));
    auto save = [&](const QString &name) {
        settle();
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        QPixmap picture = window.grab();
        // A grab of the window leaves the GL viewport empty: the scene's own
        // snapshot (drawn on white) goes into its place.
        if (view && view->isVisible() && probe.model()) {
            const QImage scalp = probe.scalpScene()->captureSnapshot(view);
            QPainter painter(&picture);
            painter.drawImage(view->viewport()->mapTo(&window, QPoint(0, 0)), scalp);
        }
        if (!picture.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    };

    Player player(filter);
    player.play(5.0, 5.0);
    save(QStringLiteral("spectrum"));
    pages->setCurrentIndex(1);
    save(QStringLiteral("spectrogram-5s"));

    auto *spectrogramTime = window.findChild<QLineEdit *>(QStringLiteral("txtTimeSP"));
    spectrogramTime->setText(QStringLiteral("10"));
    window.on_txtTimeSP_returnPressed();
    player.play(10.0, 10.0);
    save(QStringLiteral("spectrogram-10s"));

    // Alpha as the feature: stronger towards the back of the head.
    window.findChild<QComboBox *>(QStringLiteral("cbBPF1"))->setCurrentIndex(2);
    pages->setCurrentIndex(2);
    player.play(5.0, 10.0);
    save(QStringLiteral("features"));

    pages->setCurrentIndex(3);
    player.play(2.0, 10.0);
    save(QStringLiteral("scalp-map"));
    return failures == 0 ? 0 : 1;
}

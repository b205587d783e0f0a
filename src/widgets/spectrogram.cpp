/*
 * Keeps a flat float store of spectrogram columns whose length follows the frequency resolution
 * and the displayed seconds. setParameters and resetSpectrogram size the store and zero it.
 * addSpectrum moves the column counter on, writes one spectrum there and wraps after the last
 * whole column, then wraps a copy of the store in a new RasterData. colorMap builds a colour scale
 * from the chosen type, apart from the store.
 */
#include "spectrogram.h"

#include "rasterdata.h"

#include <QMessageLogger>
#include <cmath>
#include <qwt_color_map.h>

namespace
{
constexpr double TopFrequency = 50.0;
constexpr double ColumnsPerSecond = 10.0;
} // namespace

Spectrogram::Spectrogram()
{
    _values.fill(0.0f, _lengthSpectrogram);
}

Spectrogram::~Spectrogram() = default;

RasterData *Spectrogram::rasterData() const { return _rasterData; }

void Spectrogram::setColorMapType(int type) { _colorMapType = type; }

void Spectrogram::resizeStore(double seconds)
{
    double length = 0.0;
    // Bins per column times ten columns a second: resolution 1 Hz and 5 s give 50 × 5 × 10 = 2500
    // values, the constructor's default length.
    if (_resolution > 0.0 && seconds > 0.0)
        length = std::trunc((TopFrequency / _resolution) * seconds * ColumnsPerSecond);
    // The negated test also catches a NaN length, so oversized or invalid requests leave an empty
    // store.
    if (!(length >= 0.0) || length > MaxStoreValues)
        length = 0.0;
    _lengthSpectrogram = int(length);
    // Zeroing before the resize clears the values kept when shrinking, and the added values start
    // at zero too.
    _values.fill(0.0f);
    _values.resize(_lengthSpectrogram);
}

void Spectrogram::setParameters(int seconds, double resolution)
{
    _resolution = resolution;
    _displayedTime = seconds;
    resizeStore(seconds);
    _column = 0;
}

void Spectrogram::resetSpectrogram(int seconds)
{
    _column = 0;
    resizeStore(seconds);
    QMessageLogger("spectrogram", 62, "resetSpectrogram").debug()
        << QString("Moving to _lengthSpectrogram:%1:displayedTime:%4:").arg(_lengthSpectrogram).arg(seconds);
}

void Spectrogram::clearSpectrogram()
{
    _column = 0;
    _values.fill(0.0f);
}

void Spectrogram::addSpectrum(QVector<double> spectrum, double resolution, int seconds)
{
    _resolution = resolution;
    _displayedTime = seconds;
    // The counter moves before the write, so after a reset the first spectrum lands in column 1
    // and column 0 is written only after a wrap. With 100 bins in 5000 values, columns is 50 and
    // counter 50 goes back to 0.
    _column = _column + 1;
    const double bins = resolution > 0.0 ? TopFrequency / resolution : 0.0;
    const double columns = bins > 0.0 ? std::trunc(_lengthSpectrogram / bins) : 0.0;
    if (_column >= columns)
        _column = 0;
    // An empty store (no whole column) takes no values.
    if (bins > 0.0 && columns >= 1.0) {
        float *store = _values.data();
        const double start = bins * _column;
        // Spectrum entry i goes to slot i - 1 of the column, so entry 0 is not stored and missing
        // entries are written as 0. A fractional bin count such as 166.7 ends the loop at i = 167,
        // and slots outside the store are skipped.
        for (int i = 1;; ++i) {
            const float v = i < spectrum.size() ? float(spectrum.at(i)) : 0.0f;
            const double slot = std::trunc((i - 1) + start);
            if (slot >= 0.0 && slot < _lengthSpectrogram)
                store[int(slot)] = v;
            if (i >= bins)
                break;
        }
    }
    _rasterData = new RasterData(_values, _resolution, int(_displayedTime));
}

QwtLinearColorMap *Spectrogram::colorMap() const
{
    struct Stop
    {
        double position;
        QColor colour;
    };
    QVector<Stop> stops;
    switch (_colorMapType) {
    case 1:
        stops = {{0.0, QColor(70, 70, 70)},    {0.2, QColor(140, 140, 140)}, {0.4, QColor(92, 169, 159)},
                 {0.6, QColor(174, 104, 159)}, {0.8, QColor(240, 170, 0)},   {1.0, Qt::red}};
        break;
    case 2:
        stops = {{0.0, Qt::darkCyan}, {0.1, Qt::cyan}, {0.6, Qt::green}, {0.95, Qt::yellow}, {1.0, Qt::red}};
        break;
    case 3:
        stops = {{0.0, Qt::black}, {0.5, Qt::white}, {1.0, Qt::red}};
        break;
    case 4:
        stops = {{0.0, QColor(0, 0, 255)},
                 {2.0 / 13.0, QColor(0, 66, 255)},
                 {3.0 / 13.0, QColor(0, 132, 255)},
                 {4.0 / 13.0, QColor(0, 189, 255)},
                 {5.0 / 13.0, QColor(0, 255, 255)},
                 {6.0 / 13.0, QColor(66, 255, 189)},
                 {7.0 / 13.0, QColor(132, 255, 132)},
                 {8.0 / 13.0, QColor(189, 255, 66)},
                 {9.0 / 13.0, QColor(255, 255, 0)},
                 {10.0 / 13.0, QColor(255, 189, 0)},
                 {12.0 / 13.0, QColor(255, 66, 0)},
                 {1.0, QColor(189, 0, 0)}};
        break;
    default:
        break;
    }
    // Stops at 0 and 1 replace the end colours; the others go in between.
    QColor low(78, 80, 88);
    QColor high(Qt::red);
    // Types other than 1 to 4 keep the grey-to-red default with no inner stops.
    for (const Stop &stop : stops) {
        if (stop.position == 0.0)
            low = stop.colour;
        else if (stop.position == 1.0)
            high = stop.colour;
    }
    auto *map = new QwtLinearColorMap(low, high, QwtColorMap::RGB);
    for (const Stop &stop : stops) {
        if (stop.position > 0.0 && stop.position < 1.0)
            map->addColorStop(stop.position, stop.colour);
    }
    return map;
}

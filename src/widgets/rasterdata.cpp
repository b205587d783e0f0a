#include "rasterdata.h"

#include <QtGlobal>
#include <cmath>
#include <limits>

namespace
{
constexpr double TopFrequency = 50.0;
// Far above any span and resolution the window offers (30 s at 0.1 Hz is 150000).
constexpr int MaxRasterValues = 1 << 22;

int wholeBins(double resolution)
{
    if (!(resolution > 0.0))
        return 0;
    const double bins = std::trunc(TopFrequency / resolution);
    return bins > MaxRasterValues ? 0 : int(bins);
}
} // namespace

RasterData::RasterData(QVector<float> values, double resolution, int seconds)
{
    _bins = wholeBins(resolution);
    const qint64 wanted = qint64(_bins) * 10 * qint64(seconds);
    // A request past the bound gives an empty picture rather than a huge one.
    const int n = (wanted > 0 && wanted <= MaxRasterValues) ? int(wanted) : 0;
    QVector<double> matrix;
    matrix.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double v = i < values.size() ? double(values.at(i)) : 0.0;
        if (v > _maxValue)
            _maxValue = v;
        if (v < _minValue)
            _minValue = v;
        matrix.append(v);
    }
    setResampleMode(QwtMatrixRasterData::BilinearInterpolation);
    // One matrix row per store column, one matrix column per frequency bin the
    // store holds: the picture keeps its shape at every displayed time span.
    if (_bins > 0 && n >= _bins)
        _matrixSize = n - n % _bins;
    matrix.resize(_matrixSize);
    setValueMatrix(matrix, _bins > 0 ? _bins : 1);
}

RasterData::~RasterData() = default;

void RasterData::setTimeRange(double t0, double t1)
{
    setInterval(Qt::XAxis, QwtInterval(t0, t1));
    setInterval(Qt::YAxis, QwtInterval(0.0, TopFrequency));
}

void RasterData::setValueRange(double min, double max)
{
    setInterval(Qt::ZAxis, QwtInterval(min, max));
}

void RasterData::applyValueRange()
{
    setInterval(Qt::ZAxis, QwtInterval(_minValue, _maxValue));
}

double RasterData::maxValue() const { return _maxValue; }
double RasterData::minValue() const { return _minValue; }

// The matrix lookup with the plot's coordinates exchanged: plot x (time) runs
// along the matrix rows, plot y (Hz) along the matrix columns. Each coordinate
// is carried over onto the interval the base measures that matrix direction
// against, so time spans other than the 50 columns of 5 s map fully too.
double RasterData::value(double x, double y) const
{
    const QwtInterval &xi = interval(Qt::XAxis);
    const QwtInterval &yi = interval(Qt::YAxis);
    if (!xi.isValid() || !yi.isValid() || xi.width() <= 0.0 || yi.width() <= 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (!xi.contains(x) || !yi.contains(y))
        return std::numeric_limits<double>::quiet_NaN();
    const double alongColumns = xi.minValue() + (y - yi.minValue()) / yi.width() * xi.width();
    const double alongRows = yi.minValue() + (x - xi.minValue()) / xi.width() * yi.width();
    return QwtMatrixRasterData::value(alongColumns, alongRows);
}

#pragma once

#include <QObject>
#include <QVector>
#include <qwt_matrix_raster_data.h>

// Read-only value matrix of one spectrogram picture, in the form a
// QwtPlotSpectrogram draws. Matrix rows are the store's columns (time, ten per
// second), matrix columns are the frequency bins. The plot's x axis is time
// (x interval [t0, t1]) and its y axis frequency (y interval [0, 50] Hz); value()
// exchanges the two coordinates to look them up in the matrix.
class RasterData : public QObject, public QwtMatrixRasterData
{
    Q_OBJECT

public:
    RasterData(QVector<float> values, double resolution, int seconds);
    ~RasterData() override;

    void setTimeRange(double t0, double t1);
    void setValueRange(double min, double max);
    void applyValueRange();
    double maxValue() const;
    double minValue() const;

    double value(double x, double y) const override;

    // Bins per store column (matrix columns) and time columns (matrix rows).
    int binsPerColumn() const { return _bins; }
    int timeColumns() const { return _bins > 0 ? _matrixSize / _bins : 0; }

private:
    double _maxValue = 0.0;
    double _minValue = 0.0;
    int _bins = 0;
    int _matrixSize = 0;
};

#pragma once

#include <QObject>
#include <QVector>

class QwtLinearColorMap;
class RasterData;

// The data behind the channel spectrogram: a rolling window of power spectra of
// one channel, 0 to 50 Hz, ten columns per second of displayed time. Each
// addSpectrum writes one column and builds a new RasterData for the plot item,
// which takes ownership of it.
class Spectrogram : public QObject
{
    Q_OBJECT

public:
    // Largest store accepted (values); larger requests leave the store empty.
    static constexpr int MaxStoreValues = 1 << 22;

    Spectrogram();
    ~Spectrogram() override;

    RasterData *rasterData() const;
    void setColorMapType(int type);
    QwtLinearColorMap *colorMap() const;
    void setParameters(int seconds, double resolution);
    void resetSpectrogram(int seconds);
    void clearSpectrogram();
    void addSpectrum(QVector<double> spectrum, double resolution, int seconds);

    // Views for the owner's diagnostics and for tests.
    int column() const { return _column; }
    int lengthSpectrogram() const { return _lengthSpectrogram; }
    double resolution() const { return _resolution; }
    const QVector<float> &values() const { return _values; }

private:
    void resizeStore(double seconds);

    int _colorMapType = 1;
    int _column = 0;
    QVector<float> _values;
    int _lengthSpectrogram = 2500;
    double _resolution = 1.0;
    double _displayedTime = 5.0;
    RasterData *_rasterData = nullptr;
};

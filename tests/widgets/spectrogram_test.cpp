/*
 * Tests Spectrogram, which writes each added spectrum into the next column of a circular float
 * store, and the RasterData views it hands out. rasterData() returns a new raster for each call,
 * and the caller must free it; Item keeps only the latest one and frees the one before it.
 * RasterData maps a time and frequency position to a stored value and gives NaN outside its
 * ranges. Placement is checked against hand-traced indices and, when a Debian Python is present,
 * against the peaks of a scipy reference script. The colour-map test checks the stop count and one
 * sampled colour per map type.
 */
#include "rasterdata.h"
#include "spectrogram.h"
#include "testutil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <qwt_color_map.h>

#include <cmath>
#include <memory>

namespace
{
// Stands in for the plot item, which owns each raster it is given.
struct Item
{
    // Holds the latest raster; reset() deletes the one it replaces.
    std::unique_ptr<RasterData> raster;
    // Called after each addSpectrum so that no raster is leaked; the returned pointer stays valid
    // until the next call.
    RasterData *take(Spectrogram &s)
    {
        raster.reset(s.rasterData());
        return raster.get();
    }
};

// Has bins + 1 entries because index 0 is bin 0, which the store skips; a hotBin of -1 or above
// bins leaves every entry at 0.
QVector<double> hotSpectrum(int bins, int hotBin, double value = 1.0)
{
    QVector<double> s(bins + 1, 0.0);
    if (hotBin >= 0 && hotBin <= bins)
        s[hotBin] = value;
    return s;
}
} // namespace

TEST(Spectrogram, DefaultsAndColumnWrap)
{
    Spectrogram s;
    Item item;
    // The default is 50 columns of 50 slots.
    EXPECT_EQ(s.lengthSpectrogram(), 2500);
    EXPECT_EQ(s.values().size(), 2500);
    QVector<int> columns;
    for (int i = 0; i < 51; ++i) {
        // Bin 1 holds i + 1, so a column's value shows which spectrum last wrote it.
        s.addSpectrum(hotSpectrum(50, 1, i + 1), 1.0, 5);
        item.take(s);
        columns.append(s.column());
    }
    // Writing starts at column 1, and column() is the column just written: spectrum i goes to
    // column (i + 1) % 50, so the 51st spectrum overwrites column 1 (1 becomes 51).
    EXPECT_EQ(columns.first(), 1);
    EXPECT_EQ(columns.at(48), 49);
    EXPECT_EQ(columns.at(49), 0); // the 50th spectrum wraps
    EXPECT_EQ(columns.at(50), 1);
    EXPECT_EQ(s.values().at(0), 50.0f);  // column 0, bin 1
    EXPECT_EQ(s.values().at(50), 51.0f); // column 1 rewritten
}

TEST(Spectrogram, StoreLayoutEdgeCases)
{
    Spectrogram s;
    Item item;
    s.setParameters(10, 0.5);
    // 10 seconds at 10 columns per second gives 100 columns, and 50 / 0.5 gives 100 slots each, so
    // 10000 values.
    EXPECT_EQ(s.lengthSpectrogram(), 10000);
    for (float v : s.values())
        ASSERT_EQ(v, 0.0f);

    // Bin 0 is never stored; a short spectrum fills the rest with 0; a long one is cut.
    s.setParameters(5, 1.0);
    QVector<double> shortSpectrum{9.0, 1.0, 2.0, 3.0};
    // 9.0 is bin 0 and is dropped; bins 1..3 land in column 1 at slots 50..52, and slots 53 and 54
    // are zeroed.
    s.addSpectrum(shortSpectrum, 1.0, 5);
    item.take(s);
    EXPECT_EQ(s.values().mid(50, 5), (QVector<float>{1, 2, 3, 0, 0}));
    QVector<double> longSpectrum(80, 7.0);
    // Bin 50 lands at slot 49 of column 2 (index 149); bins 51..79 are dropped.
    longSpectrum[50] = 5.0;
    s.addSpectrum(longSpectrum, 1.0, 5);
    item.take(s);
    EXPECT_EQ(s.values().at(100 + 49), 5.0f);
    EXPECT_EQ(s.values().at(150), 0.0f); // the next column is untouched

    // Resolutions that do not divide 50: column starts at trunc(B * c) overlap by one slot.
    s.setParameters(5, 0.3);
    s.addSpectrum(QVector<double>(200, 1.0), 0.3, 5); // column 1: slots 166..332
    EXPECT_EQ(s.values().at(165), 0.0f);
    EXPECT_EQ(s.values().at(166), 1.0f);
    EXPECT_EQ(s.values().at(332), 1.0f);
    EXPECT_EQ(s.values().at(333), 0.0f);
    RasterData *r = item.take(s);
    EXPECT_EQ(r->binsPerColumn(), 166);
    EXPECT_EQ(r->timeColumns(), 50); // 1660 * 5 values, 166 per row

    // resetSpectrogram keeps the resolution given to setParameters.
    s.setParameters(5, 0.5);
    // Both calls keep 10000 values because the 0.5 resolution set just before is reused.
    s.resetSpectrogram(10);
    EXPECT_EQ(s.lengthSpectrogram(), 10000);
    s.clearSpectrogram();
    EXPECT_EQ(s.lengthSpectrogram(), 10000);
    EXPECT_EQ(s.column(), 0);
}

TEST(Spectrogram, EmptyStoreAndBadResolutionsDoNotFault)
{
    Spectrogram s;
    Item item;
    // Zero, negative, huge, tiny and NaN resolutions make 50 / res meaningless; the test only
    // requires no crash and a store whose size matches lengthSpectrogram().
    const double resolutions[] = {1.0, 0.0, -1.0, 100.0, 1e-9, std::nan("")};
    for (double res : resolutions) {
        SCOPED_TRACE(res);
        // A store of 0 seconds has no column to write into.
        s.setParameters(0, 1.0); // no whole column
        s.addSpectrum(hotSpectrum(50, 3), res, 0);
        item.take(s);
        s.setParameters(5, res);
        s.addSpectrum(hotSpectrum(50, 3), res, 5);
        RasterData *r = item.take(s);
        r->setTimeRange(0, 50);
        (void)r->value(10, 10);
        s.resetSpectrogram(30);
        // An empty spectrum has no bin 0 and no other bins.
        s.addSpectrum(QVector<double>(), res, 30);
        item.take(s);
    }
    EXPECT_EQ(s.values().size(), s.lengthSpectrogram());
}

TEST(RasterData, ValueRangeAndOutsidePoints)
{
    RasterData positive(QVector<float>(2500, 2.0f), 1.0, 5);
    // The value range always includes 0: all-positive data gets minimum 0 and all-negative data
    // gets maximum 0.
    EXPECT_EQ(positive.minValue(), 0.0);
    EXPECT_EQ(positive.maxValue(), 2.0);
    RasterData negative(QVector<float>(2500, -3.0f), 1.0, 5);
    EXPECT_EQ(negative.minValue(), -3.0);
    EXPECT_EQ(negative.maxValue(), 0.0);
    negative.applyValueRange();
    EXPECT_EQ(negative.interval(Qt::ZAxis).minValue(), -3.0);
    negative.setValueRange(1.0, 4.0);
    EXPECT_EQ(negative.interval(Qt::ZAxis).maxValue(), 4.0);

    // More seconds than values: the missing ones read as 0.
    RasterData longer(QVector<float>(2500, 1.0f), 1.0, 10);
    // 10 seconds gives 100 time columns, but 2500 values fill only 50 columns of 50 slots.
    EXPECT_EQ(longer.timeColumns(), 100);
    longer.setTimeRange(0, 100);
    // x 10.5 and y 20.5 are the centre of time column 10 and cell 20; column 80 lies past the
    // stored data, and a point beyond either axis range gives NaN.
    EXPECT_NEAR(longer.value(10.5, 20.5), 1.0, 1e-9);
    EXPECT_NEAR(longer.value(80.5, 20.5), 0.0, 1e-9);
    EXPECT_TRUE(std::isnan(longer.value(101.0, 20.0)));
    EXPECT_TRUE(std::isnan(longer.value(10.0, 50.5)));
    EXPECT_EQ(longer.interval(Qt::XAxis).maxValue(), 100.0);
    EXPECT_EQ(longer.interval(Qt::YAxis).maxValue(), 50.0);
}

// One hot bin must show at its time column and frequency at every displayed span.
TEST(Spectrogram, HotBinAtEverySpan)
{
    for (int seconds = 5; seconds <= 30; seconds += 5) {
        SCOPED_TRACE(seconds);
        Spectrogram s;
        Item item;
        s.setParameters(seconds, 1.0);
        const int columns = seconds * 10;
        const int hotSpectrum = columns - 3; // lands in store column columns - 2, late in the window
        const int hotBin = 37;               // 37 Hz
        // columns - 1 spectra fill store columns 1..columns - 1 without wrapping, so raster column
        // i + 1 is spectrum i.
        for (int i = 0; i < columns - 1; ++i) {
            s.addSpectrum(::hotSpectrum(50, i == hotSpectrum ? hotBin : -1), 1.0, seconds);
            item.take(s);
        }
        RasterData *r = item.raster.get();
        r->setTimeRange(0, columns);
        EXPECT_EQ(r->binsPerColumn(), 50);
        EXPECT_EQ(r->timeColumns(), columns);
        const double x = (hotSpectrum + 1) + 0.5; // centre of its time column
        const double y = (hotBin - 1) + 0.5;      // centre of the cell of bin 37
        // The four neighbours read 0, so the hot bin fills exactly one cell in time and frequency.
        EXPECT_NEAR(r->value(x, y), 1.0, 1e-9);
        EXPECT_NEAR(r->value(x, y + 1.0), 0.0, 1e-9);
        EXPECT_NEAR(r->value(x, y - 1.0), 0.0, 1e-9);
        EXPECT_NEAR(r->value(x - 1.0, y), 0.0, 1e-9);
        EXPECT_NEAR(r->value(x + 1.0, y), 0.0, 1e-9);
        // The whole span is covered: no blank past the first five seconds.
        EXPECT_FALSE(std::isnan(r->value(columns - 0.5, 25.0)));
    }
}

// A chirp analysed by scipy.signal.spectrogram: each column's peak shows at the
// column it was written to and at the frequency scipy found, for every span.
TEST(Spectrogram, ChirpPlacementMatchesScipy)
{
    // The reference needs an external interpreter; without it the test is skipped, not failed.
    if (!QFile::exists(testutil::debianPython()))
        GTEST_SKIP() << "no Debian python";
    QProcess py;
    py.start(testutil::debianPython(),
             {QStringLiteral(VEYRA_SOURCE_DIR "/tools/spectrogram_reference.py"), QStringLiteral("31")});
    ASSERT_TRUE(py.waitForFinished(testutil::WorkTimeoutMs));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // The script's JSON output has the spectra under "columns", its peak frequencies under
    // "peakHz" and the bin width under "resolution".
    const QJsonObject ref = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    const QJsonArray cols = ref.value("columns").toArray();
    const QJsonArray peaks = ref.value("peakHz").toArray();
    ASSERT_GT(cols.size(), 250);
    ASSERT_EQ(ref.value("resolution").toDouble(), 1.0);

    for (int seconds = 5; seconds <= 30; seconds += 5) {
        SCOPED_TRACE(seconds);
        Spectrogram s;
        Item item;
        s.setParameters(seconds, 1.0);
        // As in HotBinAtEverySpan, seconds × 10 − 1 spectra fill every column except 0; the count
        // is capped by how many columns the script produced.
        const int fed = std::min(seconds * 10 - 1, int(cols.size()));
        QVector<int> scipyPeak(fed);
        for (int j = 0; j < fed; ++j) {
            QVector<double> spectrum;
            for (const QJsonValue &v : cols.at(j).toArray())
                spectrum.append(v.toDouble());
            // The peak is searched over bins 1..50 only, matching what the store keeps; on a tie
            // the lower bin wins.
            int best = 1;
            for (int k = 1; k <= 50; ++k)
                if (spectrum.at(k) > spectrum.at(best))
                    best = k;
            scipyPeak[j] = best;
            s.addSpectrum(spectrum, 1.0, seconds);
            item.take(s);
        }
        RasterData *r = item.raster.get();
        r->setTimeRange(0, seconds * 10);
        for (int j = 0; j < fed; ++j) {
            const double x = (j + 1) + 0.5;
            int bestBin = 0;
            double bestValue = -1.0;
            for (int k = 0; k < 50; ++k) {
                const double v = r->value(x, k + 0.5);
                if (v > bestValue) {
                    bestValue = v;
                    bestBin = k + 1; // cell k holds bin k + 1
                }
            }
            // The raster must peak at the same bin as the data fed in, and within 1 Hz of scipy's
            // own peak.
            ASSERT_EQ(bestBin, scipyPeak.at(j)) << "column " << j;
            ASSERT_NEAR(bestBin, peaks.at(j).toDouble(), 1.0) << "column " << j;
        }
    }
}

TEST(Spectrogram, ColourMaps)
{
    Spectrogram s;
    const QwtInterval range(0.0, 1.0);
    struct Case
    {
        int type;
        int stops;
        double at;
        QColor colour;
    };
    // Each case gives a map type, the number of stops it should have, a position in 0..1 and the
    // colour expected there.
    const Case cases[] = {
        {0, 2, 0.0, QColor(78, 80, 88)},   {7, 2, 1.0, QColor(Qt::red)},
        {1, 6, 0.4, QColor(92, 169, 159)}, {1, 6, 0.0, QColor(70, 70, 70)},
        {2, 5, 0.1, QColor(Qt::cyan)},     {3, 3, 0.5, QColor(Qt::white)},
        {4, 12, 5.0 / 13.0, QColor(0, 255, 255)}, {4, 12, 1.0, QColor(189, 0, 0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        s.setColorMapType(k.type);
        // colorMap() returns a new map, which the unique_ptr frees after each case.
        std::unique_ptr<QwtLinearColorMap> map(s.colorMap());
        EXPECT_EQ(map->colorStops().size(), k.stops);
        EXPECT_EQ(QColor(map->rgb(range, k.at)).name(), k.colour.name()) << k.at;
        // Every sampled colour must be fully opaque.
        EXPECT_EQ(qAlpha(map->rgb(range, k.at)), 255);
    }
}

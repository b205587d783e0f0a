// Spectrum and spectrogram pages: spectra fed straight into PSDFinished, the
// automatic ranges, colour maps, the time boxes and the channel-combo cascade.
#include "guitestprobe.h"
#include "windowtesthelpers.h"

#include "widgets/rasterdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include "signalspy.h"

#include <qwt_color_map.h>
#include <qwt_plot.h>
#include <qwt_plot_spectrogram.h>
#include <qwt_scale_div.h>

#include <cmath>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Returns the first item on the spectrogram plot whose runtime type is a spectrogram, or null when
// the plot holds none, so callers can assert before using it; the static_cast is sound only
// because itemList was filtered by that runtime type.
QwtPlotSpectrogram *spectrogramItem(GUI &window)
{
    auto *plot = widget<QwtPlot>(window, "plotSpectrogram");
    const QwtPlotItemList items = plot->itemList(QwtPlotItem::Rtti_PlotSpectrogram);
    return items.isEmpty() ? nullptr : static_cast<QwtPlotSpectrogram *>(items.first());
}

// Gives the bounds of the scale division the plot currently uses for one axis, as a pair that the
// tests compare with qMakePair; it reflects the last scale set on the axis, not the data drawn.
QPair<double, double> axisRange(GUI &window, const char *plot, int axis)
{
    const QwtScaleDiv &div = widget<QwtPlot>(window, plot)->axisScaleDiv(axis);
    return {div.lowerBound(), div.upperBound()};
}

void fillChannelCombos(GUI &window, int channels)
{
    // Each combo is refilled with "Ch1", "Ch2", ... under a QSignalBlocker, so clear, addItem and
    // setCurrentIndex do not run the window's index-changed slots or their cascade while the combo
    // is half filled; the blocker is released at the end of each pass.
    for (const char *name : {"comboChanSpectrum", "comboChanSP", "comboChanBPF"}) {
        auto *combo = widget<QComboBox>(window, name);
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (int i = 1; i <= channels; ++i)
            combo->addItem(QStringLiteral("Ch%1").arg(i));
        combo->setCurrentIndex(0);
    }
}
} // namespace

TEST(WindowSpectrum, CurveCoversZeroToFiftyHertz)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    for (double resolution : {1.0, 0.5, 0.25}) {
        // Spectra reach 250 Hz, so at 0.25 Hz there are 1001 bins, of which the curve keeps the
        // 201 from 0 to 50 Hz; at 0.5 Hz it is 501 bins and 101 points.
        const int bins = int(250 / resolution) + 1;
        window->PSDFinished(QVector<double>(bins, 4.0), resolution, 0);
        const int expected = int(50 / resolution) + 1;
        QwtPlotCurve *curve = probe.spectrumCurve();
        ASSERT_EQ(int(curve->dataSize()), expected) << resolution;
        EXPECT_DOUBLE_EQ(curve->sample(0).x(), 0.0);
        EXPECT_DOUBLE_EQ(curve->sample(expected - 1).x(), 50.0);
        EXPECT_DOUBLE_EQ(curve->sample(expected - 1).y(), 2.0); // FFT: square root of the power
    }
    // A spectrum shorter than 50 Hz is drawn as far as it goes.
    window->PSDFinished(QVector<double>(11, 1.0), 1.0, 0);
    EXPECT_EQ(int(probe.spectrumCurve()->dataSize()), 11);
}

TEST(WindowSpectrum, AnotherChannelsSpectrumChangesNothing)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    // Four entries are needed before index 2 can be chosen; selecting it makes channel 2 the one
    // whose spectra are drawn.
    fillChannelCombos(*window, 4);
    widget<QComboBox>(*window, "comboChanSpectrum")->setCurrentIndex(2);
    ASSERT_EQ(probe.spectrumChannel(), 2);
    const int column = probe.spectrogram()->column();
    // A spectrum for channel 3 leaves the curve empty, the spectrogram column where it was and the
    // running limit at 0, so only spectra of the shown channel are drawn.
    window->PSDFinished(QVector<double>(251, 9.0), 1.0, 3);
    EXPECT_EQ(probe.spectrumCurve()->dataSize(), 0u);
    EXPECT_EQ(probe.spectrogram()->column(), column);
    EXPECT_DOUBLE_EQ(probe.spectrumLimit(), 0.0);
    window->PSDFinished(QVector<double>(251, 9.0), 1.0, 2);
    // At 1 Hz, 251 bins cover 0 to 250 Hz and the curve keeps 0 to 50 Hz, which is 51 points.
    EXPECT_EQ(probe.spectrumCurve()->dataSize(), 51u);
}

TEST(WindowSpectrum, DecibelFloorStartsTheNextRescale)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    // Index 1 switches the spectrum to decibels. Zero and negative powers have no logarithm and
    // are drawn at the -100 floor; a power of 10 reads 10 dB.
    widget<QComboBox>(*window, "cbFFTPSD")->setCurrentIndex(1);
    QVector<double> psd(251, 10.0);
    psd[7] = 0.0;
    psd[8] = -1e-8;
    window->PSDFinished(psd, 1.0, 0);
    EXPECT_DOUBLE_EQ(probe.spectrumCurve()->sample(7).y(), -100.0);
    EXPECT_DOUBLE_EQ(probe.spectrumCurve()->sample(8).y(), -100.0);
    EXPECT_DOUBLE_EQ(probe.spectrumCurve()->sample(9).y(), 10.0);
    EXPECT_DOUBLE_EQ(probe.spectrumLowerLimit(), -100.0);

    // Forcing the count to 31 makes the next spectrum take the rescale path, which then starts the
    // axis at the recorded floor of -100.
    probe.setBandPowerScaleCount(31);
    window->PSDFinished(psd, 1.0, 0);
    EXPECT_DOUBLE_EQ(axisRange(*window, "plotSpectrum", QwtPlot::yLeft).first, -100.0);
}

TEST(WindowSpectrum, AutomaticRangeRoundsUpToHalves)
{
    const struct
    {
        double runningMax, top;
    } cases[] = {{0.3, 0.5}, {3.2, 3.5}, {3.0, 3.0}, {0.0, 0.5}};
    for (const auto &c : cases) {
        auto window = makeWindow();
        GUITestProbe probe(*window);
        probe.setSpectrumLimit(c.runningMax);
        probe.setBandPowerScaleCount(31);
        // An all-zero spectrum adds nothing to the maximum, so the top comes only from the seeded
        // value, and afterwards the running maximum is reset to this spectrum's 0.
        window->PSDFinished(QVector<double>(251, 0.0), 1.0, 0);
        EXPECT_EQ(axisRange(*window, "plotSpectrum", QwtPlot::yLeft), qMakePair(0.0, c.top)) << c.runningMax;
        EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>(*window, "spinSpectrumLimit")->value(), c.top);
        // The running maximum starts again from the newest spectrum.
        EXPECT_DOUBLE_EQ(probe.spectrumLimit(), 0.0);
    }
}

TEST(WindowSpectrum, ManualSpectrumLimit)
{
    auto window = makeWindow();
    auto *check = widget<QCheckBox>(*window, "checkSpectrumAuto");
    check->setChecked(false);
    widget<QDoubleSpinBox>(*window, "spinSpectrumLimit")->setValue(250);
    // The lower bound depends on the checkbox. It is 0.1 while the range is manual and 0.01 once
    // automatic is checked again, while the top stays at 250 in both cases.
    EXPECT_EQ(axisRange(*window, "plotSpectrum", QwtPlot::yLeft), qMakePair(0.1, 250.0));
    check->setChecked(true);
    EXPECT_EQ(axisRange(*window, "plotSpectrum", QwtPlot::yLeft), qMakePair(0.01, 250.0));
}

TEST(WindowSpectrum, SpectrogramAutomaticColourRange)
{
    auto window = makeWindow();
    QVector<double> spectrum(251, 0.0);
    spectrum[10] = 3.2;
    window->PSDFinished(spectrum, 1.0, 0);
    // The only nonzero bin is 3.2; the high-limit box and the right axis show 3.0 for it, while
    // the colour data's Z interval below keeps the exact 3.2.
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>(*window, "spinSpecHighLimit")->value(), 3.0);
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>(*window, "spinSpecLowLimit")->value(), 0.0);
    EXPECT_EQ(axisRange(*window, "plotSpectrogram", QwtPlot::yRight), qMakePair(0.0, 3.0));
    QwtPlotSpectrogram *item = spectrogramItem(*window);
    ASSERT_NE(item, nullptr);
    const QwtInterval colours = item->data()->interval(Qt::ZAxis);
    EXPECT_DOUBLE_EQ(colours.minValue(), 0.0);
    EXPECT_NEAR(colours.maxValue(), 3.2, 1e-6);
    EXPECT_TRUE(widget<QwtPlot>(*window, "plotSpectrogram")->axisEnabled(QwtPlot::yRight));
    // The spectrogram's frequency axis spans 0 to 50 Hz, the same span as the spectrum curve.
    EXPECT_EQ(axisRange(*window, "plotSpectrogram", QwtPlot::yLeft), qMakePair(0.0, 50.0));

    // A fixed range is taken as it stands.
    widget<QCheckBox>(*window, "checkSpectrogramAuto")->setChecked(false);
    // With the automatic range off, the typed 7.5 sets both the right axis and the top of the
    // colour interval, however small the data is.
    widget<QDoubleSpinBox>(*window, "spinSpecHighLimit")->setValue(7.5);
    window->PSDFinished(spectrum, 1.0, 0);
    EXPECT_EQ(axisRange(*window, "plotSpectrogram", QwtPlot::yRight), qMakePair(0.0, 7.5));
    EXPECT_DOUBLE_EQ(item->data()->interval(Qt::ZAxis).maxValue(), 7.5);
}

TEST(WindowSpectrum, ColourMapChoices)
{
    auto window = makeWindow();
    auto *combo = widget<QComboBox>(*window, "comboCMapSP");
    const struct
    {
        int index;
        QColor low, high;
    } cases[] = {{3, QColor(0, 0, 255), QColor(189, 0, 0)},
                 {2, QColor(Qt::black), QColor(Qt::red)},
                 {1, QColor(Qt::darkCyan), QColor(Qt::red)},
                 {0, QColor(70, 70, 70), QColor(Qt::red)}};
    for (const auto &c : cases) {
        combo->setCurrentIndex(c.index);
        // The dynamic_cast yields null for any map that is not a linear colour map, so the
        // assertion reports that case instead of the test crashing.
        auto *map = dynamic_cast<const QwtLinearColorMap *>(spectrogramItem(*window)->colorMap());
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->color1(), c.low) << c.index;
        EXPECT_EQ(map->color2(), c.high) << c.index;
    }
}

TEST(WindowSpectrum, TimeBoxMessages)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    // Every rejection is sent through newMessage with 5 as its first argument, and an accepted
    // value sends no message.
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    const QString seconds = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value in seconds.");
    const QString range = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value\nbetween 2 and 30 seconds.");
    const QString multiple = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value\nmultiple of 5 seconds.");
    const struct
    {
        const char *box;
        const char *text;
        // The spectrum box takes 2 to 30 seconds, the other two boxes take multiples of 5, and
        // text that is not a number, including an empty box, gets the seconds message. The value 0
        // fails the multiple-of-5 rule.
        QString message; // empty: accepted
    } cases[] = {{"txtTimeSpectrum", "abc", seconds}, {"txtTimeSpectrum", "31", range},
                 {"txtTimeSpectrum", "1", range},     {"txtTimeSP", "7", multiple},
                 {"txtTimeSP", "0", multiple},        {"txtTimeSP", "x5", seconds},
                 {"txtTimeSP", "10", QString()},      {"txtTimeBPF", "12", multiple},
                 {"txtTimeBPF", "", seconds},         {"txtTimeBPF", "15", QString()}};
    for (const auto &c : cases) {
        widget<QLineEdit>(*window, c.box)->setText(QString::fromLatin1(c.text));
        messages.clear();
        // The slot name is built from the box name, for example on_txtTimeSP_returnPressed, and is
        // invoked by name through the meta-object system; the assertion fails if no such slot can
        // be invoked.
        const QByteArray slot = QByteArray("on_") + c.box + "_returnPressed";
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot.constData()));
        if (c.message.isEmpty()) {
            EXPECT_EQ(messages.count(), 0) << c.box << " " << c.text;
        } else {
            ASSERT_EQ(messages.count(), 1) << c.box << " " << c.text;
            EXPECT_EQ(messages.at(0).at(0).toInt(), 5);
            EXPECT_EQ(messages.at(0).at(1).toString(), c.message) << c.box << " " << c.text;
        }
    }
    // "10" gave the spectrogram a 10-second window, "15" the history a 15-second one.
    EXPECT_EQ(probe.spectrogramPlotData()->displayLength(), 10);
    EXPECT_EQ(probe.spectrogram()->lengthSpectrogram(), 50 * 10 * 10);
    // The per-channel spectrogram plot spans the accepted 10 seconds, and the band-power history
    // plot spans the 15 seconds that stay in its box.
    EXPECT_EQ(axisRange(*window, "plotSpectrogramCh", QwtPlot::xBottom), qMakePair(0.0, 10.0));
    EXPECT_EQ(axisRange(*window, "plotBPFTemporal", QwtPlot::xBottom), qMakePair(0.0, 15.0));
    EXPECT_EQ(widget<QLineEdit>(*window, "txtTimeBPF")->text(), QStringLiteral("15"));
}

// The time axis spans the raster, so the newest column is inside the plot at every
// window length.
TEST(WindowSpectrum, NewestSpectrogramColumnIsInsideThePlot)
{
    for (int d : {5, 10, 30}) {
        auto window = makeWindow();
        GUITestProbe probe(*window);
        auto *box = widget<QLineEdit>(*window, "txtTimeSP");
        box->setText(QString::number(d));
        window->on_txtTimeSP_returnPressed();
        ASSERT_EQ(probe.spectrogramPlotData()->displayLength(), d);
        // Fill all but the last column with silence, then one loud spectrum.
        const int columns = 10 * d;
        for (int i = 0; i < columns - 2; ++i)
            window->PSDFinished(QVector<double>(251, 0.0), 1.0, 0);
        window->PSDFinished(QVector<double>(251, 5.0), 1.0, 0);
        const int newest = probe.spectrogram()->column();
        ASSERT_EQ(newest, columns - 1) << d;

        const auto axis = axisRange(*window, "plotSpectrogram", QwtPlot::xBottom);
        EXPECT_EQ(axis, qMakePair(0.0, 10.0 * d)) << d;
        QwtPlotSpectrogram *item = spectrogramItem(*window);
        const QwtInterval xs = item->data()->interval(Qt::XAxis);
        EXPECT_DOUBLE_EQ(xs.minValue(), axis.first);
        EXPECT_DOUBLE_EQ(xs.maxValue(), axis.second);
        // The centre of the newest column must fall inside the axis; for d = 5 it is 49.5 against
        // an axis top of 50.
        const double x = newest + 0.5;
        EXPECT_LE(x, axis.second);
        EXPECT_NEAR(item->data()->value(x, 25.0), 5.0, 1e-9) << d;
        // At newest - 1.5 the sample lies one column further back, which holds silence, so the
        // loud value has stayed in the newest column only.
        EXPECT_NEAR(item->data()->value(newest - 1.5, 25.0), 0.0, 1e-9) << d;
    }
}

TEST(WindowSpectrum, OneChannelChangeBringsAllThreeCombosToOneIndex)
{
    for (const char *first : {"comboChanSpectrum", "comboChanSP", "comboChanBPF"}) {
        auto window = makeWindow();
        GUITestProbe probe(*window);
        fillChannelCombos(*window, 4);
        // Only the combo that is changed first gets a new index from the test; the other two
        // follow it, and each of the three slots emits this signal once with the shared index.
        SignalSpy selected(window.get(), SIGNAL(comboChanSpectrumIndexChanged(int)));
        widget<QComboBox>(*window, first)->setCurrentIndex(2);
        for (const char *name : {"comboChanSpectrum", "comboChanSP", "comboChanBPF"})
            EXPECT_EQ(widget<QComboBox>(*window, name)->currentIndex(), 2) << first << " " << name;
        // Every slot of the cascade reaches the synchronisation once.
        ASSERT_EQ(selected.count(), 3) << first;
        for (const QList<QVariant> &args : selected)
            EXPECT_EQ(args.at(0).toInt(), 2);
        EXPECT_EQ(probe.spectrumChannel(), 2);
        for (const char *label : {"lblChSP", "lblChSpectrum", "lblChBPF"})
            EXPECT_EQ(widget<QLabel>(*window, label)->text(), QStringLiteral("Ch3")) << label;
        // Setting the index the combos already show does nothing.
        selected.clear();
        widget<QComboBox>(*window, first)->setCurrentIndex(2);
        EXPECT_EQ(selected.count(), 0);
    }
}

TEST(WindowSpectrum, ChannelLabelNamesTheReference)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    probe.setChannels(4);
    auto *reference = widget<QComboBox>(*window, "comboRefChan");
    {
        // Blocking the reference combo keeps its own slot from running while its items are
        // replaced, so only the explicit slot call below updates the labels.
        const QSignalBlocker blocker(reference);
        reference->clear();
        reference->addItems({"None", "Cz", "Fz", "Pz", "Oz", "Average", "Longitudinal", "Transversal"});
    }
    auto *combo = widget<QComboBox>(*window, "comboChanSP");
    {
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems({"Cz", "Fz", "Pz", "Oz"});
        combo->setCurrentIndex(1);
    }
    const struct
    {
        int reference;
        const char *label;
    } cases[] = {{5, "Cz Vs Average"}, {2, "Cz Vs Fz"}, {6, "Cz"}, {0, "Cz"}};
    for (const auto &c : cases) {
        {
            const QSignalBlocker blocker(reference);
            reference->setCurrentIndex(c.reference);
        }
        // The combo shows index 1 ("Fz"), yet the labels read "Cz", the name at index 0, so the
        // text comes from the index passed to the slot.
        window->on_comboChanSP_currentIndexChanged(0);
        EXPECT_EQ(widget<QLabel>(*window, "lblChSP")->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(widget<QLabel>(*window, "lblChBPF")->text(), QString::fromLatin1(c.label));
    }
}

TEST(WindowSpectrum, UnitComboRetitlesTheSpectrum)
{
    auto window = makeWindow();
    auto *plot = widget<QwtPlot>(*window, "plotSpectrum");
    auto *units = widget<QComboBox>(*window, "cbFFTPSD");
    // In decibels the left axis reads dB/Hz, and index 0 gives the square-root units; the
    // frequency title does not change between them.
    units->setCurrentIndex(1);
    EXPECT_EQ(plot->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("dB/Hz"));
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Frequency (Hz)"));
    units->setCurrentIndex(0);
    EXPECT_EQ(plot->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("uV/sqrt(Hz)"));
}

// The EEG ANALYSIS, STIMULATION and SETTINGS pages of the main form: lookups by
// name, the focus chain, the unbound slots and the sheets at work.
#include "formtestwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QVector>
#include <QWidget>

#include <memory>

namespace {

std::unique_ptr<FormTestWindow> builtWindow()
{
    auto window = std::make_unique<FormTestWindow>();
    window->buildForm();
    return window;
}

template <typename T>
T *only(QWidget *root, const QString &name)
{
    const QList<QWidget *> all = root->findChildren<QWidget *>(name);
    if (all.size() != 1)
        return nullptr;
    return qobject_cast<T *>(all.first());
}

// The window's lookups by name: prefix + channel number below centralWidget.
struct Lookup
{
    const char *prefix;
    int last;
    const char *className;
};

const Lookup lookups[] = {
    {"lblSA", 8, "QLabel"},
    {"lblSO", 8, "QLabel"},
    {"lblSF", 8, "QLabel"},
    {"spinBoxAS", 8, "QSpinBox"},
    {"doubleSpinBoxSF", 8, "QDoubleSpinBox"},
    {"spinBoxSO", 8, "QSpinBox"},
    {"lblSR", 8, "QLabel"},
    {"spinBoxPercen", 8, "QSpinBox"},
    {"comboTypeStim", 8, "QComboBox"},
    {"comboTypeStimA", 8, "QComboBox"},
    {"spinBoxAtdcs", 8, "QSpinBox"},
    {"spinBoxAtacs", 8, "QSpinBox"},
    {"doubleSpinBoxFtacs", 8, "QDoubleSpinBox"},
    {"spinBoxPtacs", 8, "QSpinBox"},
    {"spinBoxAtrns", 8, "QSpinBox"},
    {"comboPosStim", 8, "QComboBox"},
    {"comboPosStimA", 8, "QComboBox"},
    {"lbl3DColorScalp", 8, "QLabel"},
    {"lblPosS", 27, "QLabel"},
    {"imBar", 8, "QWidget"},
};

QStringList failedLookups(QWidget *central)
{
    QStringList failed;
    for (const Lookup &l : lookups) {
        for (int n = 1; n <= l.last; ++n) {
            const QString name = QString::fromLatin1(l.prefix) + QString::number(n);
            const QList<QWidget *> found = central->findChildren<QWidget *>(name);
            if (found.size() != 1)
                failed << QStringLiteral("%1: %2 found").arg(name).arg(found.size());
            else if (qstrcmp(found.first()->metaObject()->className(), l.className) != 0)
                failed << QStringLiteral("%1: class %2").arg(name, QString::fromLatin1(found.first()->metaObject()->className()));
        }
    }
    return failed;
}

QColor pixel(QWidget *w, int x, int y)
{
    return w->grab().toImage().pixelColor(x, y);
}

const QStringList &focusChain()
{
    static const QStringList chain{
        "autoscaleChSP", "btnFilterEnable", "btnAlpha", "btnBeta", "btnTheta", "btnGamma", "btnDelta", "btnDefault",
        "btnDelta_2", "tabMonitoring", "comboChanSpectrum", "spinSpectrumLimit", "checkSpectrumAuto",
        "zoomOutXSpectrum", "zoomInXSpectrum", "autoscaleChSpectrum", "zoomOutYChSpectrum", "zoomInYChSpectrum",
        "txtTimeSpectrum", "txtTimeSP", "zoomInXSP", "comboChanSP", "checkSpectrogramAuto", "zoomOutXSP",
        "comboCMapSP", "spinSpecLowLimit", "spinSpecHighLimit", "zoomInYChSP", "zoomOutYChSP", "tabSettingOptions",
        "invertPolaritySlider", "doubleSpinBoxDefFilterLow", "doubleSpinBoxDefFilterUp", "additionalChannelSlider",
        "accelerometerSlider", "noiseFilterSlider", "cancel", "maximize", "minimize", "comboBoxFeatureWindow",
        "comboChanBPF", "cbBPF2", "cbBPF1", "spinB1fc2", "spinB1fc1", "zoomOutXBPF", "zoomInXBPF", "txtTimeBPF"};
    return chain;
}

QStringList tabStopsOfFormFile(const QString &path)
{
    QStringList stops;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return stops;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("tabstop"))
            stops << xml.readElementText();
    }
    return stops;
}

// A widget's own inner parts (a spin box's editor, a tab widget's bar and its scroll
// buttons) are created by the toolkit; they do not count as stops of the chain.
bool isInnerPart(QWidget *w)
{
    QWidget *parent = w->parentWidget();
    return w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))
        || (parent && (parent->objectName().startsWith(QLatin1String("qt_")) || parent->objectName().isEmpty()));
}

// The next stop after `from` on the focus chain: a named widget that takes Tab focus.
// A compound widget (a tab widget, a spin box) keeps its own descendants right behind
// it; they are passed over unless one of them is the widget asked for.
QWidget *nextStop(QWidget *from, QWidget *wanted)
{
    QWidget *w = from->nextInFocusChain();
    for (int guard = 0; w != from && guard < 5000; ++guard, w = w->nextInFocusChain()) {
        if (w == wanted)
            return w;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || isInnerPart(w) || from->isAncestorOf(w))
            continue;
        return w;
    }
    return nullptr;
}

} // namespace

TEST(FormPages, LookupsByNameFindOneWidgetEachAlsoWithTheStimulationPageRemoved)
{
    auto window = builtWindow();
    QWidget *central = window->centralWidget();
    ASSERT_TRUE(central);
    EXPECT_EQ(failedLookups(central).join(QLatin1Char('\n')).toStdString(), "");

    // The window takes the page out of the tab widget; the widgets stay below centralWidget.
    auto *tabs = only<QTabWidget>(window.get(), QStringLiteral("tabWidget"));
    auto *page = only<QWidget>(window.get(), QStringLiteral("tabStimulation"));
    ASSERT_TRUE(tabs && page);
    tabs->removeTab(tabs->indexOf(page));
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(failedLookups(central).join(QLatin1Char('\n')).toStdString(), "");
    // An exact name never matches a longer one: "lblPosS23" is not "lblPosS23_2".
    EXPECT_EQ(central->findChildren<QWidget *>(QStringLiteral("lblPosS23")).size(), 1);
}

TEST(FormPages, TheFormFileNamesTheFortyEightTabStopsInOrder)
{
    // uic drops a tab stop whose name it does not find without a word, so the file is read too.
    const QStringList stops = tabStopsOfFormFile(QStringLiteral(VEYRA_SOURCE_DIR "/forms/gui.ui"));
    EXPECT_EQ(stops.join(QLatin1Char(' ')).toStdString(), focusChain().join(QLatin1Char(' ')).toStdString());
    auto window = builtWindow();
    for (const QString &name : focusChain())
        EXPECT_TRUE(only<QWidget>(window.get(), name)) << name.toStdString();
}

TEST(FormPages, FocusChainLinksFollowTheTabStops)
{
    auto window = builtWindow();
    const QStringList &chain = focusChain();
    // The first link, autoscaleChSP to btnFilterEnable, is made but does not last: Qt 5.15
    // moves a compound widget together with all its descendants, so the link from
    // btnDelta_2 to tabMonitoring carries autoscaleChSP (inside tabMonitoring) along.
    for (int i = 1; i + 1 < chain.size(); ++i) {
        QWidget *from = only<QWidget>(window.get(), chain.at(i));
        QWidget *to = only<QWidget>(window.get(), chain.at(i + 1));
        ASSERT_TRUE(from && to) << chain.at(i).toStdString();
        QWidget *next = nextStop(from, to);
        EXPECT_EQ(next, to) << chain.at(i).toStdString() << " -> " << chain.at(i + 1).toStdString() << ", found "
                            << (next ? next->objectName().toStdString() : std::string("nothing"));
    }
}

TEST(FormPages, ExactlyTheFourSlotsWithoutObjectStayUnbound)
{
    QStringList warnings;
    static QStringList *sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.contains(QLatin1String("No matching signal for")))
            sink->append(m);
    });
    auto window = builtWindow();
    qInstallMessageHandler(previous);
    sink = nullptr;

    QStringList unbound;
    for (const QString &w : warnings)
        unbound << w.mid(w.indexOf(QLatin1String("on_")));
    unbound.sort();
    EXPECT_EQ(unbound.join(QLatin1Char(' ')).toStdString(),
              "on_lblMACAdditional_textChanged() on_pushAbortStim_clicked() "
              "on_recordAccelerometerSlider_valueChanged(int) on_recordAdditionalChannelSlider_valueChanged(int)");

    int byName = 0;
    for (int i = 0; i < window->metaObject()->methodCount(); ++i) {
        const QMetaMethod m = window->metaObject()->method(i);
        if (m.methodType() == QMetaMethod::Slot && m.name().startsWith("on_"))
            ++byName;
    }
    EXPECT_EQ(byName, 177);
    EXPECT_EQ(byName - unbound.size(), 173);
}

TEST(FormPages, BuildingRunsNoSlotAndLeavesTheScalpMapCurrent)
{
    auto window = builtWindow();
    EXPECT_TRUE(window->calledSlots().isEmpty()) << window->calledSlots().join(QLatin1Char(' ')).toStdString();
    auto *monitoring = only<QTabWidget>(window.get(), QStringLiteral("tabMonitoring"));
    ASSERT_TRUE(monitoring);
    EXPECT_EQ(monitoring->currentIndex(), 3);
    EXPECT_EQ(monitoring->tabText(monitoring->currentIndex()), QStringLiteral("Scalp Map"));

    // Once bound, the slots do run: a user's change of sub-tab reaches the window.
    monitoring->setCurrentIndex(0);
    EXPECT_EQ(window->calledSlots().join(QLatin1Char(' ')).toStdString(), "on_tabMonitoring_currentChanged");
}

TEST(FormPages, TheSpectrumLimitKeepsItsRangeAndTheSwitchesTheirSteps)
{
    auto window = builtWindow();
    auto *limit = only<QDoubleSpinBox>(window.get(), QStringLiteral("spinSpectrumLimit"));
    ASSERT_TRUE(limit);
    limit->setValue(-50);
    EXPECT_DOUBLE_EQ(limit->value(), -10);
    limit->setValue(123456.7891);
    EXPECT_DOUBLE_EQ(limit->value(), 100000);
    EXPECT_EQ(limit->textFromValue(1.5), QStringLiteral("1.500"));

    // A page step moves a switch to its other end; the noise slider's page step of 10 runs to an end.
    auto *invert = only<QSlider>(window.get(), QStringLiteral("invertPolaritySlider"));
    auto *noise = only<QSlider>(window.get(), QStringLiteral("noiseFilterSlider"));
    ASSERT_TRUE(invert && noise);
    invert->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(invert->value(), 1);
    invert->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(invert->value(), 1);
    invert->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(invert->value(), 0);
    noise->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(noise->value(), 2);
    noise->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(noise->value(), 1);
    noise->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(noise->value(), 0);
}

TEST(FormPages, ColourBarAndDisabledSwitchesShowTheirSheets)
{
    auto window = builtWindow();
    auto *tabs = only<QTabWidget>(window.get(), QStringLiteral("tabWidget"));
    ASSERT_TRUE(tabs);
    window->show();

    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto *bar = only<QWidget>(window.get(), QStringLiteral("widget_36"));
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->size(), QSize(16, 432));
    const QColor bottom = pixel(bar, 10, 428);
    const QColor top = pixel(bar, 10, 3);
    // dark blue at the bottom, dark red at the top
    EXPECT_GT(bottom.blue(), 80) << bottom.name().toStdString();
    EXPECT_LT(bottom.red(), 60) << bottom.name().toStdString();
    EXPECT_LT(bottom.green(), 60) << bottom.name().toStdString();
    EXPECT_GT(top.red(), 80) << top.name().toStdString();
    EXPECT_LT(top.green(), 60) << top.name().toStdString();
    EXPECT_LT(top.blue(), 60) << top.name().toStdString();

    auto *settings = only<QWidget>(window.get(), QStringLiteral("tabSettings"));
    auto *invert = only<QSlider>(window.get(), QStringLiteral("invertPolaritySlider"));
    ASSERT_TRUE(settings && invert);
    tabs->setCurrentIndex(tabs->indexOf(settings));
    QApplication::processEvents();
    const QColor enabled = pixel(invert, 1, 1);
    EXPECT_NE(enabled, QColor(100, 100, 100)) << enabled.name().toStdString();
    settings->setEnabled(false);
    QApplication::processEvents();
    EXPECT_EQ(pixel(invert, 1, 1), QColor(100, 100, 100)) << pixel(invert, 1, 1).name().toStdString();
    EXPECT_EQ(pixel(invert, invert->width() - 2, invert->height() - 2), QColor(100, 100, 100));
}

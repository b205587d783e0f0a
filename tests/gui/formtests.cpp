// The main form built on a stand-in window: object tree against the typed table,
// binding by name, and what the style sheets show.

#include "formtestwindow.h"
#include "formtree.h"
#include "windowtesthelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The folder of table files that readFormTable reads, and the form file whose object names the
// table must cover exactly.
const QString kTableFolder = QStringLiteral(VEYRA_SOURCE_DIR "/tests/gui/formtable");
const QString kFormFile = QStringLiteral(VEYRA_SOURCE_DIR "/forms/gui.ui");

// Where captureMessages appends; a Qt message handler is a bare function, so the target list
// travels through this global, and it is null whenever no build is being recorded.
QStringList *g_captured = nullptr;

void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Outside buildForm the pointer is null and messages are dropped rather than written to a list
    // that no longer exists.
    if (g_captured)
        g_captured->append(message);
}

// The built window together with the log of its build; tests read both.
struct BuiltForm
{
    std::unique_ptr<FormTestWindow> window;
    QStringList messages; // everything Qt logged during setupUi
};

// Builds the form with Qt's log diverted into built.messages; an object name set beforehand is
// kept by the form, which the frame test checks.
BuiltForm buildForm(const QString &objectName = QString())
{
    BuiltForm built;
    built.window = std::make_unique<FormTestWindow>();
    if (!objectName.isEmpty())
        built.window->setObjectName(objectName);
    // The sink is set before the handler goes in and cleared after the previous handler is back,
    // so no message lands elsewhere and the pointer into built never outlives the return.
    g_captured = &built.messages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    built.window->buildForm();
    qInstallMessageHandler(previous);
    g_captured = nullptr;
    return built;
}

// Finds a descendant by exact name and records a failure if none exists, still returning null;
// EXPECT is used because gtest's ASSERT macros only work in functions returning void.
template <typename T>
T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

// Colour of the middle pixel of the widget as grabbed, the point used to read a lamp's fill.
QColor centre(QWidget *w)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST(FormTable, ParsesRowsValuesListsAndContinuations)
{
    // Rows read name, class, parent, geometry, then key=value fields: p#2 is parent p at page 2, a
    // quoted value may hold escaped quotes, brackets make a list, and a trailing backslash
    // continues the row, so row b keeps its first line, 4, after the comment, the blank and row a.
    const FormTable t = parseFormTable(QStringLiteral(
                                           "# comment\n"
                                           "\n"
                                           "a  QLabel  p  1,-2,3,4  text=\"x \\\"y\\\" z\" tip=\"\" enabled=0\n"
                                           "b QComboBox p#2 - items=[\"1\", \"a, b\", \"\"] \\\n"
                                           "    index=1 font=\"Arial,9,bold\"\n"
                                           "c QWidget - 10x20 items=[]\n"),
                                       QStringLiteral("t.tbl"));
    ASSERT_TRUE(t.errors.isEmpty()) << joined(t.errors).toStdString();
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.rows[0].name, "a");
    EXPECT_EQ(t.rows[0].geometry, "1,-2,3,4");
    EXPECT_EQ(t.rows[0].fields.value("text").text(), "x \"y\" z");
    EXPECT_EQ(t.rows[0].fields.value("tip").text(), "");
    EXPECT_EQ(t.rows[1].parent, "p");
    EXPECT_EQ(t.rows[1].pageIndex, 2);
    EXPECT_EQ(t.rows[1].line, 4);
    EXPECT_EQ(t.rows[1].fields.value("items").values, (QStringList{"1", "a, b", ""}));
    EXPECT_EQ(t.rows[1].fields.value("font").text(), "Arial,9,bold");
    EXPECT_TRUE(t.rows[2].fields.value("items").isList);
    EXPECT_TRUE(t.rows[2].fields.value("items").values.isEmpty());

    // Each bad row is named by file and line; the good rows still count.
    const FormTable bad = parseFormTable(QStringLiteral("x QLabel p\n"
                                                        "y QLabel p 1,2,3 text=\"a\"\n"
                                                        "z QLabel p - colour=red\n"
                                                        "w QLabel p - text=\"open\n"
                                                        "v QLabel p - text=\"a\" text=\"b\"\n"
                                                        "u QLabel p - text=\"ok\"\n"),
                                         QStringLiteral("bad.tbl"));
    // Rows x to v each carry one mistake (no geometry, three numbers of geometry, an unknown key,
    // an unclosed quote, a repeated key); each gives one error and is dropped, while u still
    // parses.
    EXPECT_EQ(bad.errors.size(), 5) << joined(bad.errors).toStdString();
    // Every error starts with file:line:, so a message names its row in the table file.
    for (int line = 1; line <= 5; ++line)
        EXPECT_TRUE(joined(bad.errors).contains(QStringLiteral("bad.tbl:%1:").arg(line))) << line;
    ASSERT_EQ(bad.rows.size(), 1);
    EXPECT_EQ(bad.rows[0].name, "u");
}

TEST(FormTree, EveryObjectOfTheFormMatchesItsTableRow)
{
    const FormTable table = readFormTable(kTableFolder);
    ASSERT_TRUE(table.errors.isEmpty()) << joined(table.errors).toStdString();
    BuiltForm built = buildForm();

    // checkFormTree compares each row with the object of that name in the built tree and returns
    // one line per difference.
    const QStringList diffs = checkFormTree(built.window.get(), table.rows);
    EXPECT_TRUE(diffs.isEmpty()) << diffs.size() << " differences:\n" << joined(diffs).toStdString();

    QString error;
    const QSet<QString> inForm = formFileObjectNames(kFormFile, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QSet<QString> inTable = table.names();
    // The set differences both ways require the table to name exactly the objects gui.ui declares,
    // none missing and none extra.
    QStringList missing = (inForm - inTable).values();
    QStringList extra = (inTable - inForm).values();
    missing.sort();
    extra.sort();
    EXPECT_TRUE(missing.isEmpty()) << "in gui.ui but not in the table: " << missing.join(", ").toStdString();
    EXPECT_TRUE(extra.isEmpty()) << "in the table but not in gui.ui: " << extra.join(", ").toStdString();
}

TEST(FormTree, AWrongRowIsReportedByItsObjectName)
{
    FormTable table = readFormTable(kTableFolder);
    ASSERT_TRUE(table.errors.isEmpty());
    BuiltForm built = buildForm();
    // The untouched table must match first, so any difference below comes from the one spoiled
    // row.
    ASSERT_TRUE(checkFormTree(built.window.get(), table.rows).isEmpty());

    struct Mistake
    {
        const char *name;
        std::function<void(FormRow &)> spoil;
        const char *key;
    };
    // Each mistake spoils one attribute of one row and names the key its single difference must
    // start with; a wrong page index is reported under parent, the key of where the object sits.
    const std::vector<Mistake> mistakes{
        {"btnOpen", [](FormRow &r) { r.fields["text"].values = QStringList{"Opne"}; }, "text"},
        {"LedCH20", [](FormRow &r) { r.geometry = "50,250,16,16"; }, "geometry"},
        {"cbExport", [](FormRow &r) { r.fields["items"].values = QStringList{".easy", ".edf", ".zvdf"}; }, "items"},
        {"doubleSpinBoxEpochRejection", [](FormRow &r) { r.fields["step"].values = QStringList{"1"}; }, "step"},
        {"zoomInYT", [](FormRow &r) { r.fields.remove("enabled"); }, "enabled"},
        {"tabDisplay", [](FormRow &r) { r.pageIndex = 2; }, "parent"},
        {"labelTitle", [](FormRow &r) { r.className = "QLabel"; }, "class"},
        {"txtTimeD", [](FormRow &r) { r.fields["font"].values = QStringList{"Arial,11,normal"}; }, "font"},
        {"offCh1Lbl_23", [](FormRow &r) { r.fields["text"].values = QStringList{"Epoch rejection (mV)"}; }, "text"},
    };
    for (const Mistake &m : mistakes) {
        // A fresh copy per mistake, so spoiled rows never pile up across iterations.
        QVector<FormRow> rows = table.rows;
        bool found = false;
        for (FormRow &row : rows) {
            if (row.name == QLatin1String(m.name)) {
                m.spoil(row);
                found = true;
            }
        }
        ASSERT_TRUE(found) << m.name;
        const QStringList diffs = checkFormTree(built.window.get(), rows);
        ASSERT_EQ(diffs.size(), 1) << m.name << ":\n" << joined(diffs).toStdString();
        EXPECT_TRUE(diffs.first().startsWith(QStringLiteral("%1: %2").arg(m.name, m.key))) << diffs.first().toStdString();
    }

    // A row naming an object that does not exist, and an object built twice, are reported too.
    QVector<FormRow> rows = table.rows;
    // Renaming row 0 gives a row with no object, reported as 0 objects; the object row 0 described
    // is left without a row, yet only one difference appears, so checkFormTree reports from the
    // rows' side only.
    rows[0].name = QStringLiteral("noSuchWidget");
    const QStringList diffs = checkFormTree(built.window.get(), rows);
    ASSERT_EQ(diffs.size(), 1);
    EXPECT_TRUE(diffs.first().startsWith("noSuchWidget: 0 objects")) << diffs.first().toStdString();
    // A second object named btnStart, owned by the central widget, makes the name ambiguous and
    // the check counts 2 objects.
    auto *twin = new QLabel(built.window->centralWidget());
    twin->setObjectName(QStringLiteral("btnStart"));
    EXPECT_TRUE(joined(checkFormTree(built.window.get(), table.rows)).contains("btnStart: 2 objects"));
}

TEST(FormBinding, OnlySlotsWhoseObjectsAreMissingStayUnbound)
{
    const FormTable table = readFormTable(kTableFolder);
    ASSERT_TRUE(table.errors.isEmpty());
    BuiltForm built = buildForm();

    const QStringList declared = byNameSlots(&FormTestWindow::staticMetaObject);
    EXPECT_EQ(declared.size(), 177);

    // Qt's warning for a by-name slot with no matching object or signal; what follows the prefix
    // is the slot's signature, which is what slotsWithoutObject is compared against.
    const QString prefix = QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for ");
    QStringList unbound;
    for (const QString &message : built.messages) {
        if (message.startsWith(prefix))
            unbound << message.mid(prefix.size());
    }
    QStringList expected = slotsWithoutObject(&FormTestWindow::staticMetaObject, table.names());
    // Sorted on both sides, so only the set of unbound slots matters, not the order Qt warned in.
    unbound.sort();
    expected.sort();
    EXPECT_EQ(unbound, expected);
    // With every page in the table, only the four slots whose objects the form
    // never has stay unbound: 173 of the 177 are bound.
    if (table.names().contains(QStringLiteral("tabSettingOptions")) && table.names().contains(QStringLiteral("tabMonitoring")))
        EXPECT_EQ(unbound.size(), 4) << unbound.join(", ").toStdString();
    // The four slots whose objects are absent from the form, named outright so the check does not
    // rest on the table alone.
    for (const char *slot : {"on_pushAbortStim_clicked()", "on_recordAdditionalChannelSlider_valueChanged(int)",
                             "on_lblMACAdditional_textChanged()", "on_recordAccelerometerSlider_valueChanged(int)"})
        EXPECT_TRUE(unbound.contains(QLatin1String(slot))) << slot;
    // Nothing else was logged during the build (no missing picture, no bad sheet).
    QStringList others;
    // Any other message from the build, such as a missing picture or a style sheet that does not
    // parse, fails the test.
    for (const QString &message : built.messages) {
        if (!message.startsWith(prefix))
            others << message;
    }
    EXPECT_TRUE(others.isEmpty()) << joined(others).toStdString();

    // The build itself calls no slot, although it sets texts, items and indices.
    EXPECT_TRUE(built.window->calls().isEmpty()) << built.window->calledSlots().join(", ").toStdString();
}

TEST(FormBinding, TheRealWindowDeclaresAndBindsTheSameSlots)
{
    const FormTable table = readFormTable(kTableFolder);
    ASSERT_TRUE(table.errors.isEmpty());

    // The stand-in mirrors the real window's by-name slots, signature for signature:
    // a slot renamed in either shows here.
    QStringList real = byNameSlots(&GUI::staticMetaObject);
    QStringList standIn = byNameSlots(&FormTestWindow::staticMetaObject);
    // Sorted before comparing so the declaration order in either class does not matter, only names
    // and signatures.
    real.sort();
    standIn.sort();
    EXPECT_EQ(real, standIn);

    // The real window's form binds every slot whose object the form has.
    windowtest::LogCapture log;
    // The log capture is created before the window, so the warnings of its construction are
    // caught.
    auto window = windowtest::makeWindow();
    const QString prefix = QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for ");
    QStringList unbound = log.withPrefix(prefix);
    for (QString &line : unbound)
        line = line.mid(prefix.size());
    QStringList expected = slotsWithoutObject(&GUI::staticMetaObject, table.names());
    unbound.sort();
    expected.sort();
    EXPECT_EQ(unbound, expected);
    EXPECT_EQ(unbound.size(), 4) << unbound.join(", ").toStdString();
    // 177 declared less 4 unbound leaves 173 bound.
    EXPECT_EQ(real.size() - unbound.size(), 173);
}

TEST(FormBinding, ControlPanelButtonsReachTheirSlotsOnce)
{
    BuiltForm built = buildForm();
    FormTestWindow *w = built.window.get();
    // Clicked in order; the recorded calls must match one for one, so a slot bound twice or a
    // button reaching another slot shows as an extra or wrong entry.
    const char *buttons[] = {"btnOpen", "btnStart", "btnStop", "btnPgDown", "btnLeft",
                             "btnRight", "btnPgUp", "btnExport", "btnOpen_2"};
    QStringList expected;
    for (const char *name : buttons) {
        auto *button = child<QAbstractButton>(w, name);
        ASSERT_NE(button, nullptr);
        button->click();
        expected << QStringLiteral("on_%1_clicked").arg(QLatin1String(name));
    }
    EXPECT_EQ(w->calledSlots(), expected);
}

TEST(FormBinding, ChannelButtonsFilterPanelsAndFrameReachTheirSlots)
{
    BuiltForm built = buildForm();
    FormTestWindow *w = built.window.get();
    // A twin reaches its own slot, never the main panel's (btnDelta_2 is the header, not DELTA).
    for (const char *name : {"btnChanE1", "btnChanE32", "btnChanADD", "btnChanACCZ", "btnDelta", "btnDelta_2",
                             "btnDelta_3", "btnDelta_4", "btnFilterEnable_2", "btnDefault_2", "btnGenerateReport",
                             "cancel", "maximize", "minimize"}) {
        // Cleared before each click so every button is judged by its own call alone.
        w->clearCalls();
        child<QAbstractButton>(w, name)->click();
        EXPECT_EQ(w->calledSlots(), QStringList{QStringLiteral("on_%1_clicked").arg(QLatin1String(name))}) << name;
    }
    w->clearCalls();
    // Setting the value emits the change once, and the slot receives 80 as its argument.
    child<QScrollBar>(w, "UpperFrecScrollBar_2")->setValue(80);
    ASSERT_EQ(w->calls().size(), 1);
    EXPECT_EQ(w->calls()[0].slot, "on_UpperFrecScrollBar_2_valueChanged");
    EXPECT_EQ(w->calls()[0].argument.toInt(), 80);

    w->clearCalls();
    auto *combo = child<QComboBox>(w, "cbxSChan3");
    // Filling and selecting may each move the current index, so the check needs only that at least
    // one call came and looks at the last one, whose argument is the text of the new item.
    combo->addItems({"Ch3", "Fp1"});
    combo->setCurrentIndex(1);
    ASSERT_FALSE(w->calls().isEmpty());
    EXPECT_EQ(w->calls().last().slot, "on_cbxSChan3_currentIndexChanged");
    EXPECT_EQ(w->calls().last().argument.toString(), "Fp1");

    w->clearCalls();
    // Moving from page 0 to page 1 calls only the tab widget's slot.
    child<QTabWidget>(w, "tabWidget")->setCurrentIndex(1);
    EXPECT_EQ(w->calledSlots(), QStringList{"on_tabWidget_currentChanged"});
}

TEST(FormFrame, WindowNameSizeAndCurrentPage)
{
    {
        // Without a name set first the form names the window GUI; the inner scope destroys that
        // window before the second is built.
        BuiltForm built = buildForm();
        EXPECT_EQ(built.window->objectName(), "GUI");
    }
    BuiltForm named = buildForm(QStringLiteral("OtherName"));
    FormTestWindow *w = named.window.get();
    EXPECT_EQ(w->objectName(), "OtherName");
    EXPECT_EQ(w->size(), QSize(1032, 788));

    auto *tabs = child<QTabWidget>(w, "tabWidget");
    EXPECT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "EEG SETUP");

    // Shown and squeezed, the central widget keeps its minimum size.
    w->show();
    // The window is squeezed far below the form's size; the central widget's minimum size holds it
    // at 1032x768 or more.
    w->resize(400, 300);
    QApplication::processEvents();
    EXPECT_GE(w->centralWidget()->width(), 1032);
    EXPECT_GE(w->centralWidget()->height(), 768);
}

TEST(FormFrame, RetranslateFollowsPagesAfterTheTabsWereDragged)
{
    BuiltForm built = buildForm();
    FormTestWindow *w = built.window.get();
    auto *tabs = child<QTabWidget>(w, "tabWidget");
    QWidget *setup = child<QWidget>(w, "tabEEGSetup");
    QWidget *settings = child<QWidget>(w, "tabSettings");
    // With EEG SETUP at 0, the first move sends it to the end and the second only rearranges the
    // three before it, leaving it at 3; the texts are then wiped, so retranslateForm must find
    // each text by its page, not by its old index.
    tabs->tabBar()->moveTab(0, 3);
    tabs->tabBar()->moveTab(0, 2);
    ASSERT_EQ(tabs->indexOf(setup), 3);
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabText(i, QStringLiteral("x"));
    w->retranslateForm();
    EXPECT_EQ(tabs->tabText(tabs->indexOf(setup)), "EEG SETUP");
    EXPECT_EQ(tabs->tabText(tabs->indexOf(child<QWidget>(w, "tabDisplay"))), "EEG ANALYSIS");
    EXPECT_EQ(tabs->tabText(tabs->indexOf(child<QWidget>(w, "tabStimulation"))), "STIMULATION");
    EXPECT_EQ(tabs->tabText(tabs->indexOf(settings)), "SETTINGS");

    auto *sub = child<QTabWidget>(w, "tabMonitoring_2");
    // The sub-tab at 3 moves to 0 and must still get its own text, Settings with its leading
    // blank.
    sub->tabBar()->moveTab(3, 0);
    w->retranslateForm();
    EXPECT_EQ(sub->tabText(0), " Settings");
    EXPECT_EQ(sub->tabText(sub->indexOf(child<QWidget>(w, "tab_13"))), "Time Domain");
}

TEST(FormLook, LampsAndTabsShowTheSheetColours)
{
    BuiltForm built = buildForm();
    FormTestWindow *w = built.window.get();
    w->show();
    QApplication::processEvents();

    // Control-panel and filter lamps: dark while disabled, amber once enabled.
    for (const char *name : {"ledBluetooth", "ledOnSDCard", "ledOnEnableFilters", "ledOnEnableFilters_2"}) {
        auto *lamp = child<QLabel>(w, name);
        EXPECT_EQ(centre(lamp), QColor("#3b3c41")) << name;
        // Each lamp starts disabled and shows dark; enabling it switches its sheet to amber.
        lamp->setEnabled(true);
        EXPECT_EQ(centre(lamp), QColor("#fab93a")) << name;
    }
    // Channel lamps: amber, the additional channel's green.
    EXPECT_EQ(centre(child<QLabel>(w, "LedCH1")), QColor(240, 170, 0));
    EXPECT_EQ(centre(child<QLabel>(w, "LedCH32")), QColor(240, 170, 0));
    EXPECT_EQ(centre(child<QLabel>(w, "LedCHACCX")), QColor(240, 170, 0));
    EXPECT_EQ(centre(child<QLabel>(w, "LedCHADD")), QColor(92, 200, 159));

    // Page tabs: the current one white on #4e5058, the others grey on #45464B.
    auto *tabs = child<QTabWidget>(w, "tabWidget");
    QTabBar *bar = tabs->tabBar();
    // The bar is grabbed once and each tab read from its own rectangle in that image.
    const QImage image = bar->grab().toImage();
    for (int i = 0; i < bar->count(); ++i) {
        const QRect r = bar->tabRect(i);
        const bool current = i == tabs->currentIndex();
        // A point 6 pixels inside the tab's corner, where its background shows.
        EXPECT_EQ(image.pixelColor(r.left() + 6, r.top() + 6), current ? QColor("#4e5058") : QColor("#45464B")) << i;
        // Pixels exactly white or exactly grey 128 are counted; the current tab's text must give
        // white and no grey, the others grey and no white, while antialiased edges match neither
        // and are ignored.
        int white = 0;
        int grey = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                white += c == QColor(Qt::white);
                grey += c == QColor(128, 128, 128);
            }
        }
        if (current) {
            EXPECT_GT(white, 10) << i;
            EXPECT_EQ(grey, 0) << i;
        } else {
            EXPECT_GT(grey, 10) << i;
            EXPECT_EQ(white, 0) << i;
        }
    }
}

TEST(FormLook, AutoscaleLeavesTheVerticalZoomDisabledAndShowsItsPicture)
{
    BuiltForm built = buildForm();
    FormTestWindow *w = built.window.get();
    w->show();
    QApplication::processEvents();
    auto *in = child<QWidget>(w, "zoomInYT");
    auto *inX = child<QWidget>(w, "zoomInXT");
    // The autoscale button starts checked, so both vertical zoom buttons start disabled.
    EXPECT_FALSE(in->isEnabled());
    EXPECT_FALSE(child<QWidget>(w, "zoomOutYT")->isEnabled());
    EXPECT_TRUE(child<QAbstractButton>(w, "autoscaleCh")->isChecked());
    // The disabled picture differs from the enabled one of the horizontal zoom.
    EXPECT_NE(in->grab().toImage(), inX->grab().toImage());
}

TEST(FormLook, TheHeadPictureNamesFitTheirLabelsAndStandApart)
{
    // Two names side by side need a gap a reader sees between the drawn texts at
    // the form's font (3 pixels, the closest pair the head picture keeps: PO4, PO8).
    const int minimumGap = 3;
    BuiltForm built = buildForm();
    FormTestWindow *w = built.window.get();
    w->show();
    QApplication::processEvents();
    QWidget *head = child<QWidget>(w, "capPosImg_3");
    struct Name
    {
        QString object, text;
        QRect drawn;
    };
    QList<Name> names;
    QStringList wrong;
    // Only direct children of the picture that carry text count as names; 43 are expected.
    for (QLabel *label : head->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->text().isEmpty())
            continue;
        label->ensurePolished();
        // The drawn width is the text's advance in the label's polished font; ensurePolished
        // applies the sheet's font first.
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        if (width > label->width())
            wrong << QStringLiteral("%1 \"%2\" needs %3 pixels, has %4")
                         .arg(label->objectName(), label->text())
                         .arg(width)
                         .arg(label->width());
        // A centred text starts half the spare width in: a label at x 100, 30 wide, with text 20
        // wide draws from 105.
        const int left = (label->alignment() & Qt::AlignHCenter) ? label->x() + (label->width() - width) / 2
                                                                  : label->x();
        names.append({label->objectName(), label->text(), QRect(left, label->y(), width, label->height())});
    }
    ASSERT_EQ(names.size(), 43);
    for (int a = 0; a < names.size(); ++a) {
        for (int b = a + 1; b < names.size(); ++b) {
            const QRect &x = names.at(a).drawn, &y = names.at(b).drawn;
            // Labels whose rectangles share no row are on different lines and cannot touch.
            if (x.bottom() < y.top() || y.bottom() < x.top())
                continue; // not on one line
            // right() is left + width - 1, hence the +1: text from 105, 20 wide, ends at 124, and
            // a neighbour from 127 leaves a gap of 2, below the 3 required.
            const int gap = x.left() < y.left() ? y.left() - (x.right() + 1) : x.left() - (y.right() + 1);
            if (gap < minimumGap)
                wrong << QStringLiteral("\"%1\" and \"%2\" are %3 pixels apart")
                             .arg(names.at(a).text, names.at(b).text)
                             .arg(gap);
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << joined(wrong).toStdString();
}

// The buttons of the additional channel and the accelerometer axes show their texts
// whole (each as wide as its text with the panel sheet's border asks), each lamp beside
// its button, and the panel inside its tab; on the bare form and in the real window,
// which sets these buttons' font itself.
TEST(FormLook, TheAccelerometerButtonTextsFitTheirButtons)
{
    BuiltForm built = buildForm();
    auto window = windowtest::makeWindow();
    window->resize(1032, 788);
    // Each window is shown in turn and hidden after, and SCOPED_TRACE names its class in any
    // failure.
    for (QMainWindow *w : {static_cast<QMainWindow *>(built.window.get()), static_cast<QMainWindow *>(window.get())}) {
        SCOPED_TRACE(w->metaObject()->className());
        w->show();
        QApplication::processEvents();
        QWidget *panel = child<QWidget>(w, "wdgEnableAdditionalChannels");
        QStringList wrong;
        for (const char *name : {"ADD", "ACCX", "ACCY", "ACCZ"}) {
            auto *button = child<QPushButton>(panel, qPrintable(QStringLiteral("btnChan") + QLatin1String(name)));
            auto *lamp = child<QLabel>(panel, qPrintable(QStringLiteral("LedCH") + QLatin1String(name)));
            button->ensurePolished();
            // The size hint is the width the text plus the sheet's border asks; a button narrower
            // than that clips its text.
            if (button->sizeHint().width() > button->width())
                wrong << QStringLiteral("\"%1\" needs %2 pixels, has %3")
                             .arg(button->text())
                             .arg(button->sizeHint().width())
                             .arg(button->width());
            // The lamp must start right of the button's last pixel and lie wholly inside the
            // panel's own rectangle.
            if (lamp->x() <= button->geometry().right() || !panel->rect().contains(lamp->geometry()))
                wrong << QStringLiteral("the lamp of \"%1\" is not beside it inside the panel").arg(button->text());
        }
        if (!panel->parentWidget()->rect().contains(panel->geometry()))
            wrong << QStringLiteral("the panel reaches out of its tab");
        EXPECT_TRUE(wrong.isEmpty()) << joined(wrong).toStdString();
        w->hide();
    }
}

TEST(FormLook, OverlappingWidgetsStackAsIntended)
{
    BuiltForm built = buildForm();
    FormTestWindow *w = built.window.get();
    // Siblings paint in the order of their parent's child list: later lies above.
    auto above = [w](const char *upper, const char *lower) -> QString {
        QWidget *a = w->findChild<QWidget *>(QLatin1String(upper));
        QWidget *b = w->findChild<QWidget *>(QLatin1String(lower));
        // Stacking only means something among siblings; any other pair is reported as such.
        if (!a || !b || a->parentWidget() != b->parentWidget())
            return QStringLiteral("%1/%2: not siblings").arg(upper, lower);
        // children() lists siblings in the order they paint, so the upper one must come later.
        const QObjectList &order = a->parentWidget()->children();
        if (order.indexOf(a) < order.indexOf(b))
            return QStringLiteral("%1 lies below %2").arg(upper, lower);
        return QString();
    };
    // Each pair names the upper widget first, the one beneath second.
    const char *pairs[][2] = {
        {"keloraImg", "labelTitle"},             // the amplifier picture over the title strip
        {"keloraImg", "tabWidget"},
        {"minimize", "controlWidget"},
        {"wdgEnableChannel_E8", "wdgEnableChannel_E20"}, // 1-8 panel over the top of 9-20
        {"uVMonitoring", "wdgEnableChannel_E32"},
        {"widgetRefChan", "plotEEG"},            // reference strip over the top of the EEG plot
        {"plotEEG", "plotAdditionalChannel"},
        {"txtTimeD", "lblTime_14"},
        {"lblPosE36", "label_77"},               // markers over the names PO8, O1, O2, EOG1
        {"lblPosE37", "label_78"},
        {"lblPosE39", "label_79"},
        {"lblPosE40", "label_93"},
        {"lEInputFile", "lblTime_11"},
        {"lblElapsedTime", "lblTime_9"},
        {"lblTime_7", "serverIP"},
        {"lblTime_8", "clientIP"},
        {"btnDelta_2", "UpperFrecLabel_2"},      // header button over its backdrop, lamp over both
        {"ledOnEnableFilters", "btnDelta_2"},
        {"lblFiltersInfo", "line_12"},
        {"line_12", "UpperFrecLabel"},
        {"btnDelta", "line_12"},
        {"btnDelta_4", "UpperFrecLabel_4"},
        {"ledOnEnableFilters_2", "btnDelta_4"},
        {"sliderFile_2", "wdgVisualizationFilters_2"},
    };
    QStringList wrong;
    for (const auto &pair : pairs) {
        const QString problem = above(pair[0], pair[1]);
        if (!problem.isEmpty())
            wrong << problem;
    }
    EXPECT_TRUE(wrong.isEmpty()) << joined(wrong).toStdString();
}

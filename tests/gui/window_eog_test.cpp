// The EOG panel's five slots, driven while the panel stays hidden.
#include "guitestprobe.h"
#include "windowtesthelpers.h"

#include <QApplication>
#include <QComboBox>
#include "signalspy.h"
#include <QSlider>

#include "widgets/outputprogressdialog.h"

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Drives the EOG panel's slots while the panel stays hidden, with Recorder logging the window's
// messages and correction signals in the order they come. Before training, value 0 (Yes) on either
// correction slider is put back to 1, with the not-trained message followed by an off signal.
// After onGMCCoefficients marks training done, Yes on Record also switches the display correction
// on, while No on Record leaves it alone. Starting training needs channels named VEOG and HEOG
// among the placement combos; its progress dialog then rises by 10 per update until the tenth
// update closes it.
const QString NotTrained = QStringLiteral("EOG Training not completed.\nTry clicking 'EOG Training'");

// Records the panel's signals in the order they are sent.
struct Recorder
{
    // Each lambda captures this, so the Recorder must stay where it was made while the window can
    // still emit to it.
    explicit Recorder(GUI &window)
    {
        // arg(bool) renders the flag as 0 or 1, giving entries such as "correction 0".
        QObject::connect(&window, &GUI::setEOGCorrection,
                         [this](bool on) { events << QStringLiteral("correction %1").arg(on); });
        QObject::connect(&window, &GUI::setEOGCorrectionRecording,
                         [this](bool on) { events << QStringLiteral("recording %1").arg(on); });
        // The message level is dropped; only the text goes into the same list as the flags, so the
        // order of messages and signals can be checked together.
        QObject::connect(&window, &GUI::newMessage, [this](int, const QString &text) { events << text; });
        QObject::connect(&window, &GUI::startEOGTraining, [this] { events << QStringLiteral("start"); });
    }
    QStringList events;
};
} // namespace

TEST(WindowEOG, PanelIsHiddenAndYesBeforeTrainingReverts)
{
    auto window = makeWindow();
    EXPECT_TRUE(widget<QWidget>(*window, "widgetEOG")->isHidden());
    Recorder r(*window);
    auto *visualize = widget<QSlider>(*window, "eogCorrectionSlider");
    // Value 0 asks for correction; untrained, the window moves the slider back to 1, and the
    // message is sent before the off signal.
    visualize->setValue(0);
    EXPECT_EQ(visualize->value(), 1);
    EXPECT_EQ(r.events, (QStringList{NotTrained, QStringLiteral("correction 0")}));

    r.events.clear();
    auto *record = widget<QSlider>(*window, "recordEogCorrectionSlider");
    record->setValue(0);
    EXPECT_EQ(record->value(), 1);
    EXPECT_EQ(r.events, (QStringList{NotTrained, QStringLiteral("recording 0")}));
}

TEST(WindowEOG, RecordAfterTrainingBringsTheDisplayCorrection)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    Recorder r(*window);
    // Supplying coefficients, here two vectors of three, marks training done and sends only the
    // success message.
    window->onGMCCoefficients(QVector<double>(3, 0.1), QVector<double>(3, 0.2));
    EXPECT_TRUE(probe.eogTrained());
    EXPECT_EQ(r.events, QStringList{QStringLiteral("EOG Training successfully Completed!")});

    r.events.clear();
    // After training, Yes on Record sets the display slider to 0 as well; the log shows the
    // notice, then the display signal, then the recording signal.
    widget<QSlider>(*window, "recordEogCorrectionSlider")->setValue(0);
    EXPECT_EQ(widget<QSlider>(*window, "eogCorrectionSlider")->value(), 0);
    EXPECT_EQ(r.events, (QStringList{QStringLiteral("EOG Correction Auto-enabled"), QStringLiteral("correction 1"),
                                     QStringLiteral("recording 1")}));

    // "No" on Record only stops the recording's correction.
    r.events.clear();
    // Value 1 is No: only the recording's correction goes off, and the display one stays on until
    // its own slider is set to 1.
    widget<QSlider>(*window, "recordEogCorrectionSlider")->setValue(1);
    EXPECT_EQ(r.events, QStringList{QStringLiteral("recording 0")});
    widget<QSlider>(*window, "eogCorrectionSlider")->setValue(1);
    EXPECT_EQ(r.events.last(), QStringLiteral("correction 0"));
}

TEST(WindowEOG, TrainingNeedsBothEOGChannels)
{
    auto window = makeWindow();
    Recorder r(*window);
    // The placement lists offer "EOG1" and "EOG2", which are not the names looked for.
    widget<QComboBox>(*window, "cbxSChan1")->setCurrentText(QStringLiteral("EOG1"));
    widget<QComboBox>(*window, "cbxSChan2")->setCurrentText(QStringLiteral("EOG2"));
    // Neither VEOG nor HEOG is selected yet, so training is refused with one message and no start
    // signal.
    window->on_btnStartTrainingEOG_clicked();
    EXPECT_EQ(r.events, QStringList{QStringLiteral("Operation Not completed\nNo Vertical/Horizontal EOG channel selected")});

    r.events.clear();
    // The combos do not list VEOG or HEOG, so each is added first; QSignalBlocker keeps these
    // edits from reaching the window's slots, so only the click below reacts.
    for (auto [name, text] : {std::pair<const char *, const char *>{"cbxSChan3", "VEOG"}, {"cbxSChan7", "HEOG"}}) {
        auto *combo = widget<QComboBox>(*window, name);
        const QSignalBlocker blocker(combo);
        combo->addItem(QString::fromLatin1(text));
        combo->setCurrentText(QString::fromLatin1(text));
    }
    window->on_btnStartTrainingEOG_clicked();
    EXPECT_EQ(r.events, QStringList{QStringLiteral("start")});
    // The prompt is the window's progress dialog (held by value, so found among all widgets).
    OutputProgressDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *candidate = qobject_cast<OutputProgressDialog *>(w);
        // Only a visible dialog already at 10 counts as the one the training start opened.
        if (candidate && candidate->isVisible() && candidate->progressValue() == 10)
            dialog = candidate;
    }
    ASSERT_NE(dialog, nullptr);
    // Each update adds 10, so steps 2 to 9 give 20 to 90 while the dialog stays open.
    for (int step = 2; step <= 9; ++step) {
        window->onEOGTrainingUpdate();
        EXPECT_EQ(dialog->progressValue(), 10 * step);
        EXPECT_TRUE(dialog->isVisible());
    }
    // The tenth update, which would reach 100, closes the dialog.
    window->onEOGTrainingUpdate();
    EXPECT_FALSE(dialog->isVisible());
}

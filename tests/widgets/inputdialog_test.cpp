/*
 * Tests InputDialog's answer signal and field. textEdited carries the field's text before the box
 * hides and before accepted and finished. Only an Accepted result emits it, and the field keeps at
 * most 25 characters.
 */
#include "inputdialog.h"
#include "modalanswer.h"

#include <QDialogButtonBox>
#include "keyfocus.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "signalspy.h"
#include <gtest/gtest.h>

TEST(InputDialog, TextEditedComesBeforeHidingAndAccepted)
{
    InputDialog d;
    d.setLabelText("Name of the montage:");
    d.setLineEditVisible(true);
    d.setText("Frontal");
    QStringList order;
    bool visibleAtSignal = false;
    QObject::connect(&d, &InputDialog::textEdited, [&](const QString &t) {
        order << "textEdited:" + t;
        visibleAtSignal = d.isVisible();
    });
    QObject::connect(&d, &QDialog::accepted, [&] { order << "accepted"; });
    QObject::connect(&d, &QDialog::finished, [&](int) { order << "finished"; });
    auto *box = d.findChild<QDialogButtonBox *>("buttonBox");
    // Clicks Yes while exec waits.
    modal::answer("buttonBox", [&](QWidget *) { box->button(QDialogButtonBox::Yes)->click(); });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(order, (QStringList{"textEdited:Frontal", "accepted", "finished"}));
    EXPECT_TRUE(visibleAtSignal);
}

TEST(InputDialog, DecliningEmitsNothing)
{
    InputDialog d;
    SignalSpy spy(&d, &InputDialog::textEdited);
    auto *box = d.findChild<QDialogButtonBox *>("buttonBox");
    modal::answer("buttonBox", [&](QWidget *) { box->button(QDialogButtonBox::No)->click(); });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    modal::answer("buttonBox", [&](QWidget *w) {
        EXPECT_TRUE(keyfocus::pressKey(keyfocus::keyTarget(w), Qt::Key_Escape));
    });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    d.done(0);
    // done with 0, Rejected, or any other code but Accepted emits nothing.
    d.done(5);
    EXPECT_EQ(spy.count(), 0);
    d.done(QDialog::Accepted); // the hidden, empty field still answers
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "");
}

TEST(InputDialog, FieldLengthAndLabelCentring)
{
    InputDialog d;
    auto *field = d.findChild<QLineEdit *>("lineEdit");
    EXPECT_TRUE(field->isHidden());
    d.setText(QString(40, QLatin1Char('x')));
    // 40 characters are cut to 25.
    EXPECT_EQ(d.text().size(), 25);
    d.setLabelText("Short");
    auto *label = d.findChild<QLabel *>("textLabel");
    // Centred in the 400-wide dialog.
    EXPECT_EQ(label->x(), (400 - label->width()) / 2);
    EXPECT_TRUE(d.isModal());
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
}

/*
 * Tests OutputProgressDialog with gtest: its minimum visible time, the deferred hide that a new
 * job cancels, the wrap of increase, and the cancel question. FakeClock hands the dialog a clock
 * lambda, so elapsed time is set by hand instead of waited for; it is installed before the first
 * update. In these tests update(0) starts a job and shows the dialog, update(100) finishes it and
 * hides it at once or after a delay, and update(-1) ends it. Cancel tests arm modal::answer before
 * clicking cancel, because the click returns only once the question is answered.
 */
#include "modalanswer.h"
#include "outputprogressdialog.h"
#include "testutil.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include "signalspy.h"
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{
struct FakeClock
{
    qint64 now = 1000000;
    OutputProgressDialog::Clock clock()
    {
        // The lambda reads now through this, so moving now forward changes what the dialog sees on
        // its next call.
        return [this] { return now; };
    }
};

template <class T>
T *part(QWidget &d, const char *name)
{
    // findChild returns null when no child of type T has that object name.
    return d.findChild<T *>(QString::fromLatin1(name));
}
} // namespace

TEST(OutputProgressDialog, MinimumVisibleTime)
{
    struct Case
    {
        qint64 runMs;
        bool hidesAtOnce;
        int delay;
    };
    // The dialog stays up at least 3000 ms from the start: a 500 ms run leaves 3000 - 500 = 2500
    // ms of hide delay, and from 3000 ms on it hides with nothing pending.
    const Case cases[] = {{0, false, 3000}, {500, false, 2500}, {2999, false, 1}, {3000, true, 0},
                          {4000, true, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.runMs);
        FakeClock clock;
        OutputProgressDialog d;
        d.setClock(clock.clock());
        d.update(0);
        EXPECT_TRUE(d.isVisible());
        clock.now += k.runMs;
        d.update(100);
        EXPECT_EQ(d.isVisible(), !k.hidesAtOnce);
        EXPECT_EQ(d.isHidePending(), !k.hidesAtOnce);
        if (!k.hidesAtOnce)
            EXPECT_EQ(d.hideDelay(), k.delay);
    }
}

TEST(OutputProgressDialog, NextJobWithinHideDelayStaysVisible)
{
    FakeClock clock;
    OutputProgressDialog d;
    d.setClock(clock.clock());
    d.update(0);
    clock.now += 100;
    d.update(100); // would hide in 2900 ms
    ASSERT_TRUE(d.isHidePending());
    // Starting a job while the hide is pending cancels that hide.
    d.update(0); // the next job starts at once
    EXPECT_FALSE(d.isHidePending());
    d.update(50);
    EXPECT_TRUE(d.isVisible());

    // The same with the real timer, shortened: nothing hides the new job.
    OutputProgressDialog fast;
    FakeClock late;
    fast.setClock(late.clock());
    fast.update(0);
    // 2990 ms leaves a 10 ms timer; the 50 ms wait lets it fire if update(0) had not stopped it.
    late.now += 2990; // 10 ms left
    fast.update(100);
    fast.update(0);
    QTest::qWait(50);
    EXPECT_TRUE(fast.isVisible());
}

TEST(OutputProgressDialog, HideTimerHidesAfterTheRest)
{
    FakeClock clock;
    OutputProgressDialog d;
    d.setClock(clock.clock());
    d.update(0);
    // 2980 ms leaves 20 ms, so the real timer hides the dialog while waitFor polls.
    clock.now += 2980;
    d.update(100);
    ASSERT_TRUE(d.isVisible());
    EXPECT_TRUE(testutil::waitFor([&d] { return !d.isVisible(); }));
}

TEST(OutputProgressDialog, FinishBeforeAnyStartMeasuresFromConstruction)
{
    FakeClock clock;
    // Without setClock the start is measured from construction, so finishing at once leaves almost
    // the full 3000 ms.
    OutputProgressDialog d; // real clock at construction
    d.update(100);
    EXPECT_TRUE(d.isHidePending());
    EXPECT_GT(d.hideDelay(), 2500);
}

TEST(OutputProgressDialog, IncreaseWrapsAbove100)
{
    struct Case
    {
        int start, delta, expected;
    };
    // 80 + 30 = 110 is above 100 and gives 0; 80 + 20 = 100 is kept; increase never shows the
    // dialog.
    const Case cases[] = {{80, 30, 0}, {80, 20, 100}, {0, 5, 5}};
    for (const Case &k : cases) {
        OutputProgressDialog d;
        d.setProgressValue(k.start);
        d.increase(k.delta);
        EXPECT_EQ(d.progressValue(), k.expected) << k.start << "+" << k.delta;
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(OutputProgressDialog, DecliningTheQuestionKeepsTheJobLayout)
{
    OutputProgressDialog d;
    d.setCancelVisible(true);
    d.update(0);
    d.setTitleText("Converting recordings");
    d.setProgressText(true, "file 2 of 5");
    d.update(40);
    SignalSpy confirmed(&d, &OutputProgressDialog::cancelConfirmed);
    bool questionSeen = false;
    // The callback runs while the question is open, the only moment isConfirming can be seen true
    // before the answer.
    modal::answer("buttonReject", [&](QWidget *question) {
        questionSeen = true;
        EXPECT_EQ(question->findChild<QLabel *>("label")->text(), "Confirm");
        EXPECT_EQ(question->findChild<QPushButton *>("buttonAccept")->text(), "Yes");
        EXPECT_TRUE(d.isConfirming());
        d.update(-1); // ignored while the question is open
        EXPECT_TRUE(d.isVisible());
    });
    part<QToolButton>(d, "cancel")->click();
    EXPECT_TRUE(questionSeen);
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_FALSE(d.isConfirming());
    EXPECT_EQ(d.progressValue(), 40);
    EXPECT_TRUE(d.isVisible());
    // The progress layout is back: bar shown, no "Ok" button, the job's texts.
    EXPECT_FALSE(part<QProgressBar>(d, "progressBar")->isHidden());
    EXPECT_TRUE(part<QPushButton>(d, "buttonAccept")->isHidden());
    EXPECT_EQ(part<QLabel>(d, "label")->text(), "Converting recordings");
    EXPECT_EQ(d.questionText(), "file 2 of 5");
    d.update(-1);
    EXPECT_FALSE(d.isVisible());
}

TEST(OutputProgressDialog, YesConfirmsOnceAndHides)
{
    OutputProgressDialog d;
    d.setCancelVisible(true);
    d.update(0);
    d.update(70);
    SignalSpy confirmed(&d, &OutputProgressDialog::cancelConfirmed);
    // Yes emits cancelConfirmed once, hides and zeroes progress, but isConfirming stays true until
    // update(0) begins a new run.
    modal::answer("buttonAccept");
    part<QToolButton>(d, "cancel")->click();
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.progressValue(), 0);
    EXPECT_TRUE(d.isConfirming());
    d.update(-1); // still confirming: nothing
    d.update(0);  // a new run
    EXPECT_FALSE(d.isConfirming());
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(part<QProgressBar>(d, "progressBar")->isHidden());
}

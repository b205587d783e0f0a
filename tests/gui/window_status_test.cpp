// Link statistics, the streaming-server box and the input folder.
#include "windowtesthelpers.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include "signalspy.h"
#include <QTextEdit>

#include "debuginfo.h"

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Looks for a visible statistics dialog among the application's top-level widgets. It gives
// nullptr while none is shown, which is what the test expects before the first update.
debugInfo *shownStatistics()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<debugInfo *>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Reads a label by its object name, such as label_2 for the sampling rate line.
QString labelText(debugInfo *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

// Sends one histogram report with fixed burst values. The expected text reads 4, 7 and 1 from it
// as the burst average, maximum and minimum. rate and rate2 feed the two sampling-rate lines, and
// lost out of total feeds the packet-loss line.
void update(GUI &window, int rate, float rate2, int lost = 0, int total = 1000)
{
    window.onNewHistogramData({1, 2}, {3}, {10}, rate, rate2, {4}, 7, 1, total, 250, lost, {});
}
} // namespace

TEST(WindowStatus, StatisticsAverageAndExtremes)
{
    auto window = makeWindow();
    EXPECT_EQ(shownStatistics(), nullptr);
    // The first report opens the statistics dialog by itself.
    update(*window, 500, 499.5f);
    debugInfo *dialog = shownStatistics();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelText(dialog, "label_2"),
              QStringLiteral("EEG sampling rate: 500 samples/sec.; Avg. 500 samples/sec.; Max. 500 samples/sec.; "
                             "Min. 500 samples/sec."));
    EXPECT_EQ(labelText(dialog, "label_2v2"),
              QStringLiteral("EEG sampling rate2: 499.5 samples/sec.; Avg. 499.5 samples/sec.; Max. 499.5 "
                             "samples/sec.; Min. 499.5 samples/sec."));
    EXPECT_TRUE(labelText(dialog, "label_3").endsWith(QStringLiteral("Time: 1 secs.")));
    EXPECT_EQ(labelText(dialog, "label"), QStringLiteral("EEG samples per burst: Avg. 4 ; Max. 7 ; Min. 1 "));

    // Averages, extremes and time now cover both reports: the average of 500 and 498 is 499, the
    // maximum 500, the minimum 498. Time counts reports, so it reads 2 secs, and 3 lost of 1000
    // reads 0.3%.
    update(*window, 498, 497.5f, 3);
    EXPECT_EQ(labelText(dialog, "label_2"),
              QStringLiteral("EEG sampling rate: 498 samples/sec.; Avg. 499 samples/sec.; Max. 500 samples/sec.; "
                             "Min. 498 samples/sec."));
    EXPECT_EQ(labelText(dialog, "label_3"), QStringLiteral("Packets lost 3/1000  0.3% \t\tTime: 2 secs."));

    // Closing the dialog does not stop the statistics: the next update shows it again.
    dialog->close();
    // The time goes on to 3 secs, so closing the dialog kept the running totals.
    update(*window, 500, 500.0f);
    EXPECT_EQ(shownStatistics(), dialog);
    EXPECT_TRUE(labelText(dialog, "label_3").endsWith(QStringLiteral("Time: 3 secs.")));
}

TEST(WindowStatus, ResetClearsAndTellsTheController)
{
    auto window = makeWindow();
    update(*window, 480, 480.0f);
    // The window relays the dialog's reset signal as its own, which the spy counts.
    SignalSpy reset(window.get(), &GUI::resetDebugInfo);
    debugInfo *dialog = shownStatistics();
    ASSERT_NE(dialog, nullptr);
    emit dialog->resetDebugInfo();
    EXPECT_EQ(reset.count(), 1);
    // After the reset, the average, extremes and time start again from this report alone.
    update(*window, 510, 510.0f);
    EXPECT_EQ(labelText(dialog, "label_2"),
              QStringLiteral("EEG sampling rate: 510 samples/sec.; Avg. 510 samples/sec.; Max. 510 samples/sec.; "
                             "Min. 510 samples/sec."));
    EXPECT_TRUE(labelText(dialog, "label_3").endsWith(QStringLiteral("Time: 1 secs.")));
}

TEST(WindowStatus, ZeroCountsPrintNonFiniteNumbers)
{
    auto window = makeWindow();
    // With every count zero, the expected text holds nan, including nan% for the loss ratio of 0
    // lost out of 0.
    window->onNewHistogramData({}, {}, {}, 0, 0.0f, {}, 0, 0, 0, 0, 0, {});
    debugInfo *dialog = shownStatistics();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(labelText(dialog, "label").contains(QStringLiteral("nan")));
    EXPECT_TRUE(labelText(dialog, "label_3").contains(QStringLiteral("nan%")));
}

TEST(WindowStatus, ServerBox)
{
    auto window = makeWindow();
    auto *bar = widget<QProgressBar>(*window, "pgbTCP");
    window->updateTCPProgressBar(90);
    EXPECT_EQ(bar->value(), 90);
    // Without a value, the bar moves on by one step: 90 goes to 0, then 0 goes to 10.
    window->updateTCPProgressBar();
    EXPECT_EQ(bar->value(), 0);
    window->updateTCPProgressBar();
    EXPECT_EQ(bar->value(), 10);
    window->updateTCPProgressBar(35);
    EXPECT_EQ(bar->value(), 35);
    // The second argument sets the bar back to 0 whatever value is passed.
    window->updateTCPProgressBar(35, true);
    EXPECT_EQ(bar->value(), 0);

    auto *clients = widget<QLabel>(*window, "clientIP");
    // The client addresses are shown one per line.
    window->setTCPClientsInfo({QStringLiteral("127.0.0.1:50000"), QStringLiteral("127.0.0.1:50001")});
    EXPECT_EQ(clients->text(), QStringLiteral("127.0.0.1:50000\n127.0.0.1:50001"));
    window->updateTCPProgressBar(40);
    // An empty client list blanks the label and also resets the bar from 40 to 0.
    window->setTCPClientsInfo({});
    EXPECT_EQ(clients->text(), QString());
    EXPECT_EQ(bar->value(), 0);

    window->setServerInfo(QStringLiteral("127.0.0.1:1234"));
    EXPECT_EQ(widget<QLabel>(*window, "serverIP")->text(), QStringLiteral("127.0.0.1:1234"));
    window->setServerInfo(QString());
    EXPECT_EQ(widget<QLabel>(*window, "serverIP")->text(), QString());

    // The folder shows as plain text, so the markup in it stays as written.
    window->setInputDirectory(QStringLiteral("/data/<b>recordings</b>"));
    EXPECT_EQ(widget<QTextEdit>(*window, "lEInputFile")->toPlainText(), QStringLiteral("/data/<b>recordings</b>"));
}

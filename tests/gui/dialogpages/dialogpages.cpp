// Draws the window's message boxes for a person to look at: the report's abort box, the
// refusal of an online stimulation change while another one runs, the report's
// confirmation question as the Generate Report button brings it, a message longer than
// the screen (the box stops at the screen and scrolls), and the Placement tab with its
// head picture. Run by the dialog_pages target under a virtual X server; writes
// <out>/<name>.png.
#include "gui.h"

#include "modalanswer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimeEdit>
#include <QtTest/QTest>

#include <cstdio>

namespace
{
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

bool save(QWidget *w, const QString &path)
{
    settle();
    if (!w || !w->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The one message box on screen (the window's message boxes are windows of their own).
QWidget *shownBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("Dialog"))
            return w;
    return nullptr;
}

void closeBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("Dialog"))
            w->close();
    settle();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("dialog-pages");
    if (!QDir().mkpath(folder))
        return 1;
    int failures = 0;
    GUI window(nullptr, false);
    window.setVersion(QStringLiteral("v1.4.10"));
    window.resize(1032, 788);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    window.showMessage(5, QStringLiteral("Report generation aborted"),
                       QStringLiteral("Check integrity of required input files (.easy, .info)"));
    failures += save(shownBox(), folder + QStringLiteral("/report-aborted.png")) ? 0 : 1;
    closeBoxes();

    // The answer to an online amplitude change asked for while another change or a peak runs.
    window.showMessage(5, QStringLiteral("Device is currently performing change. Please wait"));
    failures += save(shownBox(), folder + QStringLiteral("/change-in-progress.png")) ? 0 : 1;
    closeBoxes();

    // The confirmation question, as the button brings it for an open 8-channel recording.
    window.onNewFileOpen(8, 60 * 500, false, false, 500);
    window.findChild<QTimeEdit *>(QStringLiteral("timeEditFrom"))->setTime(QTime(0, 0, 5));
    window.findChild<QTimeEdit *>(QStringLiteral("timeEditTo"))->setTime(QTime(0, 1, 0));
    bool grabbed = false;
    modal::answer(QStringLiteral("buttonReject"), [&](QWidget *box) {
        grabbed = save(box, folder + QStringLiteral("/report-confirmation.png"));
    });
    window.findChild<QPushButton *>(QStringLiteral("btnGenerateReport"))->click();
    failures += grabbed ? 0 : 1;

    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines << QStringLiteral("Line %1 of a message longer than the screen").arg(i);
    window.showMessage(5, lines.join(QLatin1Char('\n')), QStringLiteral("Its question stays readable below it."));
    failures += save(shownBox(), folder + QStringLiteral("/long-message.png")) ? 0 : 1;
    closeBoxes();

    auto *setup = window.findChild<QTabWidget *>(QStringLiteral("tabMonitoring_2"));
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    if (!setup || !tabs)
        return 1;
    tabs->setCurrentIndex(0);
    setup->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tabPlacement_2")));
    failures += save(&window, folder + QStringLiteral("/placement.png")) ? 0 : 1;
    return failures == 0 ? 0 : 1;
}

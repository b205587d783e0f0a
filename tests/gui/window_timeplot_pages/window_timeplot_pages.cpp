// Draws the time plot for a person to look at: a generated 32-channel recording
// opened through the reader and played for 3 s with its markers in view, and the
// 20-channel device set-up shown in the longitudinal montage, and an 8-channel
// recording whose channel names hold markup (drawn as written), and a recording
// with a pulse at every marker after a typed 13-s window and a page forward, then
// the window after a header whose recording is missing was opened.
#include "window_timeplot_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace
{
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

bool save(GUI &window, const QString &path)
{
    settle(200);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window-timeplot-pages");
    QTemporaryDir work;
    if (!QDir().mkpath(folder) || !work.isValid())
        return 1;
    int failures = 0;
    {
        GUI window(nullptr, false);
        window.setVersion(QStringLiteral("v1.4.10"));
        window.setAdditionalChannel(false);
        timeplotfixture::Chain chain(&window);
        timeplotfixture::Recording recording;
        recording.channels = 32;
        recording.seconds = 20;
        for (int i = 0; i < 9; ++i)
            recording.triggers[3000 + 400 * i] = i + 1; // 6.0 s to 13.2 s
        recording.triggers[5600] = 201;
        const QString path = recording.write(work.filePath(QStringLiteral("session32")));
        if (path.isEmpty() || !chain.open(path))
            return 1;
        window.findChild<QSlider *>(QStringLiteral("sliderFile"))->setValue(8);
        chain.settle();
        QMetaObject::invokeMethod(&window, "on_btnStart_clicked");
        settle(3000);
        failures += save(window, folder + QStringLiteral("/timeplot-32-channels-playing.png")) ? 0 : 1;
        QMetaObject::invokeMethod(&window, "on_btnStop_clicked");
        chain.settle();
    }
    {
        GUI window(nullptr, false);
        window.setVersion(QStringLiteral("v1.4.10"));
        window.setAdditionalChannel(false);
        window.onNewDeviceConnected(0, 20);
        window.findChild<QComboBox *>(QStringLiteral("comboRefChan"))->setCurrentIndex(22);
        failures += save(window, folder + QStringLiteral("/timeplot-20-channels-longitudinal.png")) ? 0 : 1;
    }
    {
        GUI window(nullptr, false);
        window.setVersion(QStringLiteral("v1.4.10"));
        window.setAdditionalChannel(false);
        timeplotfixture::Chain chain(&window);
        timeplotfixture::Recording recording;
        recording.seconds = 5;
        recording.names = QStringList{"<b>Fp1</b>", "<img src=\"x.png\">", "C3", "C4", "P3", "P4", "O1", "<i>O2</i>"};
        const QString path = recording.write(work.filePath(QStringLiteral("markup8")));
        if (path.isEmpty() || !chain.open(path))
            return 1;
        failures += save(window, folder + QStringLiteral("/timeplot-8-channels-markup-names.png")) ? 0 : 1;
    }
    {
        // Pulses at their markers after a typed window length and a page forward:
        // each pulse must stand under its marker bar.
        GUI window(nullptr, false);
        window.setVersion(QStringLiteral("v1.4.10"));
        window.setAdditionalChannel(false);
        timeplotfixture::Chain chain(&window);
        chain.displayFilter().disable();
        timeplotfixture::Recording recording;
        recording.seconds = 40;
        recording.pulsesAtTriggers = true;
        recording.pulseSamples = 40;
        for (int k = 300; k < recording.seconds * 500 - 40; k += 685)
            recording.triggers[k] = 1 + (k / 685) % 9;
        const QString path = recording.write(work.filePath(QStringLiteral("pulses8")));
        if (path.isEmpty() || !chain.open(path))
            return 1;
        window.show();
        window.findChild<QLineEdit *>(QStringLiteral("txtTimeD"))->setText(QStringLiteral("13"));
        QMetaObject::invokeMethod(&window, "on_txtTimeD_editingFinished");
        chain.settle();
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnPgUp")), Qt::LeftButton);
        chain.settle();
        failures += save(window, folder + QStringLiteral("/timeplot-pulses-13s-paged.png")) ? 0 : 1;

        // A header whose recording is missing, opened after it: nothing is shown as
        // open (no times, no position, no channel).
        timeplotfixture::Recording broken;
        broken.names = QStringList{"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"};
        const QString brokenPath = broken.write(work.filePath(QStringLiteral("broken")));
        if (brokenPath.isEmpty() || !QFile::remove(work.filePath(QStringLiteral("broken.easy")))
            || !chain.open(brokenPath))
            return 1;
        failures += save(window, folder + QStringLiteral("/timeplot-failed-open.png")) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

// Draws the time plot for a person to look at: a generated 32-channel recording
// opened through the reader and played for 3 s with its markers in view, and the
// 20-channel device set-up shown in the longitudinal montage, and an 8-channel
// recording whose channel names hold markup (drawn as written).
#include "window_timeplot_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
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
    return failures == 0 ? 0 : 1;
}

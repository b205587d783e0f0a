// A separate process that publishes streams through LSLManager (and one raw outlet through
// the C functions) for the tests, driven by one command per line on standard input.
// Each command answers one line on standard output, starting with "ok".
//   name N                    the outlet name
//   eeg COUNT RATE SOURCE [NAMES...]   configureEEGStream
//   acc COUNT RATE SOURCE     configureAccelerometerStream
//   quality RATE SOURCE       configureQualityStream
//   push-eeg MS V1 ... Vn     onNewEEGData; answers the LSL seconds of MS
//   push-acc MS V1 ... Vn     onNewAccelerometerData
//   raw NAME                  a float32 2-channel outlet made with the C functions
//   raw-push V1 V2            pushes to it; answers lsl_have_consumers after the push
//   raw-consumers             answers lsl_have_consumers
//   quit
#include "lslmanager.h"
#include "timebase.h"

#include <lsl_c.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    LSLManager manager;
    lsl_outlet raw = nullptr;
    std::string line;
    auto answer = [](const QString &text) {
        std::cout << text.toStdString() << std::endl;
    };
    while (std::getline(std::cin, line)) {
        QStringList w = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        if (w.isEmpty())
            continue;
        const QString cmd = w.takeFirst();
        if (cmd == "name" && !w.isEmpty()) {
            manager.setOutletName(w.join(' '));
            answer("ok");
        } else if (cmd == "eeg" && w.size() >= 3) {
            uint count = w.takeFirst().toUInt(), rate = w.takeFirst().toUInt();
            QString source = w.takeFirst();
            manager.configureEEGStream(count, rate, source, w);
            answer("ok");
        } else if (cmd == "acc" && w.size() >= 3) {
            manager.configureAccelerometerStream(w[0].toUInt(), w[1].toUInt(), w[2], QStringList());
            answer("ok");
        } else if (cmd == "quality" && w.size() >= 2) {
            manager.configureQualityStream(4, w[0].toUInt(), w[1], QStringList());
            answer("ok");
        } else if ((cmd == "push-eeg" || cmd == "push-acc") && !w.isEmpty()) {
            ChannelData data;
            data.timeStamp = w.takeFirst().toLongLong();
            for (int k = 0; k < w.size() && k < 32; k++)
                data.data[k] = w[k].toInt();
            if (cmd == "push-eeg")
                manager.onNewEEGData(data);
            else
                manager.onNewAccelerometerData(data);
            answer(QStringLiteral("ok %1").arg(timeStampToLocalClock(data.timeStamp), 0, 'g', 17));
        } else if (cmd == "raw" && !w.isEmpty()) {
            lsl_streaminfo info = lsl_create_streaminfo(w[0].toUtf8().constData(), "EEG", 2, 100.0, cft_float32,
                                                        "helper-raw");
            raw = lsl_create_outlet(info, 0, 360);
            lsl_destroy_streaminfo(info);
            answer(raw ? "ok" : "failed");
        } else if (cmd == "raw-push" && raw && w.size() >= 2) {
            float values[2] = {w[0].toFloat(), w[1].toFloat()};
            lsl_push_sample_ft(raw, values, 0.0);
            answer(QStringLiteral("ok %1").arg(lsl_have_consumers(raw)));
        } else if (cmd == "raw-consumers" && raw) {
            answer(QStringLiteral("ok %1").arg(lsl_have_consumers(raw)));
        } else if (cmd == "quit") {
            answer("ok");
            break;
        } else {
            answer("unknown");
        }
    }
    if (raw)
        lsl_destroy_outlet(raw);
    return 0;
}

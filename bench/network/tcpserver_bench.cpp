// Streaming throughput of the data-streaming server: 32-channel samples with trigger
// and time fields packed and sent to one loopback client that reads everything.
#include "tcpserver.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

static void BM_StreamToOneClient(benchmark::State &state)
{
    // QCoreApplication takes argc by reference, so it must outlive the application object. An
    // application is created only when none exists yet, so the second argument's run reuses the
    // first one, and each run deletes only the object it created itself.
    int argc = 0;
    QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, nullptr);
    TCPServer server(false, 0, 5);
    server.startListening();
    server.setNumberOfChannels(32);
    server.includeTimestamps(true);
    server.includeTriggers(state.range(0) != 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(server.getPort()));
    client.waitForConnected(3000);
    // Waits until the server has accepted the connection so that no sample is sent before a client
    // exists. The loop has no timeout.
    while (server.getNumberOfClients() < 1)
        QCoreApplication::processEvents();

    ChannelData sample;
    sample.mask = 0xFFFFFFFFu;
    for (int ch = 0; ch < 32; ++ch)
        sample.data[ch] = ch * 1000 - 7;
    qint64 received = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            ++sample.timeStamp;
            server.onNewData(sample);
        }
        // Lets the socket move the 1000 queued samples. readAll takes only what has arrived so
        // far, so received can trail what was sent.
        QCoreApplication::processEvents();
        received += client.readAll().size();
    }
    benchmark::DoNotOptimize(received);
    state.SetItemsProcessed(state.iterations() * 1000);
    // Counts 32 four-byte channel values plus 4 and 8 bytes per sample, which is 144 bytes per
    // sample and 144000 per iteration. This is the same for both arguments, even when triggers are
    // left out.
    state.SetBytesProcessed(state.iterations() * 1000 * (32 * 4 + 4 + 8));
    server.stopListening();
    delete app;
}
BENCHMARK(BM_StreamToOneClient)->Arg(0)->Arg(1);

BENCHMARK_MAIN();

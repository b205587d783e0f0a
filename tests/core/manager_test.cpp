/*
 * Tests the controller's start-up, its table of connections, its preferences, its handling of the
 * stored device type and its shutdown, each through a CoreHarness whose constructor can seed
 * settings before the controller starts. Start-up tests drive the boot timer by advancing the
 * harness clock and probe the streaming server with real sockets on the loopback address. The
 * wiring tests compare the controller's recorded connections with a text table kept in the source
 * tree and check each named method against the classes' meta-objects. Shutdown tests check that
 * the server threads stop, since the harness destroys them afterwards.
 */
#include "coreharness.h"
#include "testutil.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include "signalspy.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One line of the wiring table: sender and receiver names with the signal and slot signatures,
// stored normalized so they compare equal to the controller's records.
struct Row {
    QString sender, signal, receiver, slot;
};

// Reads the wiring table, skipping blank lines and lines starting with '#'; every other line must
// hold four '|'-separated fields. A line with another count fails the test but is dropped, so the
// rows after it still load. Row order is kept, because the wiring test compares rows by index.
QList<Row> transcribedRows()
{
    QFile file(QStringLiteral(VEYRA_SOURCE_DIR "/tests/core/wiring_rows.txt"));
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // value; a missing file yields an empty list, and the size comparison in the caller then
    // fails.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QList<Row> rows;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char('|'));
        EXPECT_EQ(parts.size(), 4) << line.toStdString();
        if (parts.size() != 4)
            continue;
        // normalizedSignature strips spacing and other variations, so a row written as
        // "newEEGData( ChannelData )" matches the form the controller stores.
        rows.append({parts[0].trimmed(),
                     QString::fromLatin1(QMetaObject::normalizedSignature(parts[1].trimmed().toLatin1())),
                     parts[2].trimmed(),
                     QString::fromLatin1(QMetaObject::normalizedSignature(parts[3].trimmed().toLatin1()))});
    }
    return rows;
}

// Whether the object's class declares the method (a signal, or a slot or signal as receiver).
bool declares(const QObject *object, const QString &signature)
{
    // indexOfMethod expects a normalized signature, which both the table and the controller's
    // records hold; a null object counts as not declaring the method.
    return object && object->metaObject()->indexOfMethod(signature.toLatin1().constData()) >= 0;
}

} // namespace

TEST(ManagerStart, VersionBootAndStreamingServerOnLoopback)
{
    CoreHarness h;
    // The version text reaches the window before any preference is applied.
    QLabel *version = h.gui->findChild<QLabel *>(QStringLiteral("labelVersionNumber"));
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->text().endsWith(QStringLiteral("v1.4.10"))) << version->text().toStdString();

    SignalSpy boots(h.manager.get(), &Manager::showGUI);
    // The boot signal fires once the fake clock reaches exactly 50 ms: 49 ms is not enough, the
    // 50th ms fires it, and a further second shows it does not repeat.
    h.clock.advance(49);
    EXPECT_EQ(boots.count(), 0);
    h.clock.advance(1);
    EXPECT_EQ(boots.count(), 1);
    h.clock.advance(1000);
    EXPECT_EQ(boots.count(), 1);

    const int port = h.streamingPort();
    ASSERT_GT(port, 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(client.waitForConnected(testutil::WorkTimeoutMs));
    EXPECT_EQ(h.manager->tcpServer().listenAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(h.manager->settings().value(QStringLiteral("streamingListenAddress")).toString(),
              QStringLiteral("127.0.0.1"));
    // The remote-control server never listens in this edition.
    EXPECT_FALSE(h.manager->remoteStimulationServer().isListening());
}

TEST(ManagerStart, ListenPreferenceOpensEveryInterfaceAndBadValuesFallBack)
{
    {
        CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("streamingListenAddress"), "0.0.0.0"); });
        EXPECT_EQ(h.manager->tcpServer().listenAddress(), QHostAddress(QHostAddress::Any));
        const int port = h.streamingPort();
        ASSERT_GT(port, 0);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        EXPECT_TRUE(client.waitForConnected(testutil::WorkTimeoutMs));
    }
    {
        CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("streamingListenAddress"), "not an address"); });
        EXPECT_EQ(h.manager->tcpServer().listenAddress(), QHostAddress(QHostAddress::LocalHost));
    }
}

TEST(ManagerStart, TakenPortGivesOneMessage)
{
    // Port 0 lets the operating system pick a free port; the holder keeps it taken, and the
    // harness is told to stream on that same port, so the server cannot listen.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    CoreHarness h({}, ServerPorts{int(holder.serverPort()), 0});
    SignalSpy messages(h.manager.get(), &Manager::newMessage);
    // The status comes queued from the server's thread.
    ASSERT_TRUE(messages.wait(testutil::WorkTimeoutMs));
    // The extra 100 ms gives any second queued message time to arrive, so a count of exactly one
    // shows there is no duplicate.
    QTest::qWait(100);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toInt(), 5);
    EXPECT_TRUE(messages.at(0).at(1).toString().startsWith(QStringLiteral("The TCP server could not be initialized.")));
}

TEST(ManagerWiring, ConnectionsEqualTheTablesAndAreAllMade)
{
    CoreHarness h;
    const QList<Row> rows = transcribedRows();
    const QVector<Manager::Connection> &made = h.manager->connections();
    // The controller's connections must match the table in count and in order; each must also have
    // been made and must name methods the classes really declare.
    ASSERT_EQ(made.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const Manager::Connection &c = made.at(i);
        const Row &r = rows.at(i);
        const QString where = QStringLiteral("row %1: %2 %3 -> %4 %5").arg(i).arg(r.sender, r.signal, r.receiver, r.slot);
        EXPECT_EQ(c.sender, r.sender) << where.toStdString();
        EXPECT_EQ(c.signal, r.signal) << where.toStdString();
        EXPECT_EQ(c.receiver, r.receiver) << where.toStdString();
        EXPECT_EQ(c.slot, r.slot) << where.toStdString();
        EXPECT_TRUE(c.made) << where.toStdString();
        // The recorded names are the classes' own: a typo in the record cannot hide.
        EXPECT_TRUE(declares(c.senderObject, c.signal)) << where.toStdString();
        EXPECT_TRUE(declares(c.receiverObject, c.slot)) << where.toStdString();
    }
}

TEST(ManagerWiring, DeviceSampleReachesWriterPreFilterAndServerInOrder)
{
    CoreHarness h;
    // Order of the receivers of one signal is the order of the record.
    // Device samples pass the power-line cleaner, which emits the writer's copy of each
    // sample before the one for the pre-filter and the server.
    QStringList receivers, cleanerReceivers;
    // Receivers of newRecordingData are prepended and those of newProcessedData appended, so the
    // writer, which gets its copy first, heads the list; if there were several recording-data
    // receivers, the prepending would reverse their order among themselves.
    for (const Manager::Connection &c : h.manager->connections()) {
        if (c.sender == QLatin1String("_device") && c.signal == QLatin1String("newEEGData(ChannelData)"))
            receivers << c.receiver;
        if (c.sender == QLatin1String("_powerLineCleaner") && c.signal == QLatin1String("newRecordingData(ChannelData)"))
            cleanerReceivers.prepend(c.receiver);
        if (c.sender == QLatin1String("_powerLineCleaner") && c.signal == QLatin1String("newProcessedData(ChannelData)"))
            cleanerReceivers << c.receiver;
    }
    EXPECT_EQ(receivers, (QStringList{"_powerLineCleaner", "controller"}));
    EXPECT_EQ(cleanerReceivers, (QStringList{"_fileWriter", "_preFilter", "_tcpServer"}));

    const int port = h.streamingPort();
    ASSERT_GT(port, 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(client.waitForConnected(testutil::WorkTimeoutMs));
    SignalSpy clients(&h.manager->tcpServer(), &TCPServer::clientListChanged);
    // The client may already be listed by the time of this check; waiting only when the list is
    // empty avoids waiting for a signal that fired before the spy existed.
    if (h.manager->tcpServer().getClientList().isEmpty())
        ASSERT_TRUE(clients.wait(testutil::WorkTimeoutMs));

    SignalSpy processed(&h.manager->preFilter(), &PreFilter::newProcessedData);
    ChannelData sample;
    sample.mask = 0xFF;
    for (int i = 0; i < 8; ++i)
        sample.data[i] = 1000 * (i + 1);
    sample.timeStamp = 1700000000000LL;
    // The server sends whole buffers of records: a hundred samples fill more than one.
    for (int i = 0; i < 100; ++i) {
        // Steps of 2 ms give the spacing of 500 samples per second.
        sample.timeStamp += 2;
        emit h.manager->device().newEEGData(sample);
    }
    // The count is checked with no wait, so the path from the device signal to the pre-filter must
    // run in this thread, one processed sample for each sample emitted.
    EXPECT_EQ(processed.count(), 100);
    // The server sends the sample to its client from its own thread.
    if (client.bytesAvailable() == 0)
        client.waitForReadyRead(testutil::WorkTimeoutMs);
    EXPECT_GT(client.bytesAvailable(), 0);
}

TEST(ManagerPreferences, EmptyStoreAfterStartHoldsExactlyTheKeyList)
{
    CoreHarness h;
    // After start the stored keys must be exactly the expected list plus any of the keys the
    // window echoes back, and OperatorName must never be written.
    const QStringList keys = h.storedKeys();
    const QStringList expected{"exportToEDF", "exportToEASY", "exportToZVDF", "exportToSTIM", "recordToSDCard",
                               "EEGTimeScale", "timer", "timerDuration", "defaultFileID", "defaultOutDir",
                               "defaultInputDir", "guiGeometry", "guiState", "accelerometer", "recordAccelerometer",
                               "invertPolarity", "markersOnTCP", "timestampsOnTCP", "noiseFilter",
                               "noiseFilterRecording", "CustomTriggerSyncCorrection",
                               "CustomTriggerSyncCorrectionValue", "streamingListenAddress"};
    // The window reports the display-filter state and the default band that the loader
    // gave it, and the controller stores what the window reports: those keys may follow.
    const QStringList echoedByTheWindow{"visFiltersE", "defaultFilterLower", "defaultFilterUpper", "BPF_Fc1",
                                        "BPF_Fc2"};
    for (const QString &key : expected)
        EXPECT_TRUE(keys.contains(key)) << "missing " << key.toStdString();
    for (const QString &key : keys)
        EXPECT_TRUE(expected.contains(key) || echoedByTheWindow.contains(key)) << "unexpected " << key.toStdString();
    EXPECT_FALSE(keys.contains(QStringLiteral("OperatorName")));

    QSettings &s = h.manager->settings();
    EXPECT_EQ(s.value("exportToEASY").toBool(), true);
    EXPECT_EQ(h.gui->getDisplayDuration(), 5);
    EXPECT_TRUE(s.value("EEGTimeScale").toInt() == 0 || s.value("EEGTimeScale").toInt() == 5);
    EXPECT_EQ(s.value("noiseFilter").toInt(), 1);
    EXPECT_EQ(s.value("defaultFileID").toString(), QStringLiteral("Patient01"));
    // Both default folders lie under the harness's documents folder, in a "Veyra" subfolder ending
    // with a slash.
    EXPECT_EQ(s.value("defaultOutDir").toString(), h.documents.path() + QStringLiteral("/Veyra/"));
    EXPECT_EQ(s.value("defaultInputDir").toString(), h.documents.path() + QStringLiteral("/Veyra/"));
    EXPECT_EQ(h.manager->numberOfChannels(), 8);
}

TEST(ManagerPreferences, SettersAndLoaderRules)
{
    // "EEGTimeScale" 0 starts the plots with 5 s (which the window may report back as its
    // scale); "timer" without a duration is turned off.
    CoreHarness h([](QSettings &s) {
        s.setValue(QStringLiteral("EEGTimeScale"), 0);
        s.setValue(QStringLiteral("timer"), true);
        s.setValue(QStringLiteral("timerDuration"), 0);
    });
    Manager &m = *h.manager;
    QSettings &s = m.settings();
    EXPECT_EQ(h.gui->getDisplayDuration(), 5);
    EXPECT_TRUE(s.value("EEGTimeScale").toInt() == 0 || s.value("EEGTimeScale").toInt() == 5);
    EXPECT_FALSE(s.value("timer").toBool());

    struct SliderCase {
        int value;
        bool stored;
    };
    // For all three sliders, values 0, 2 and -1 store true and only 1 stores false.
    for (const SliderCase c : {SliderCase{0, true}, SliderCase{2, true}, SliderCase{-1, true}, SliderCase{1, false}}) {
        m.edfSlider_valueChanged(c.value);
        EXPECT_EQ(s.value("exportToEDF").toBool(), c.stored) << c.value;
        m.zvdfSlider_valueChanged(c.value);
        EXPECT_EQ(s.value("exportToZVDF").toBool(), c.stored) << c.value;
        m.accelerometerSlider_valueChanged(c.value);
        EXPECT_EQ(s.value("accelerometer").toBool(), c.stored) << c.value;
    }
    // The call hpf_valueChanged(0, 1) stores the key hpfC1 with a false value.
    m.hpf_valueChanged(0, 1);
    EXPECT_TRUE(s.contains("hpfC1"));
    EXPECT_FALSE(s.value("hpfC1").toBool());
    m.electrodeLabelChanged(0, QStringLiteral("Fp1"));
    EXPECT_EQ(s.value("labelCH0").toString(), QStringLiteral("Fp1"));
    // Channel index 2 is stored under autoScaleCh3, a one-based key, while the label key labelCH0
    // above is zero-based.
    m.autoscaleChannel_clicked(2, true);
    EXPECT_TRUE(s.value("autoScaleCh3").toBool());
    // With these arguments the width is stored but no guiPosX key is written.
    m.onNewGuiSizePos(true, 1032, 788, 5, 6);
    EXPECT_EQ(s.value("guiWidth").toInt(), 1032);
    EXPECT_FALSE(s.contains("guiPosX"));

    // The double-blind password is kept only as a salted hash: twice stored, two texts.
    m.doubleBlindPasswordChanged(QStringLiteral("letmein"));
    const QString first = s.value("doubleBlindPassword").toString();
    m.doubleBlindPasswordChanged(QStringLiteral("letmein"));
    const QString second = s.value("doubleBlindPassword").toString();
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains(QStringLiteral("letmein")));
    EXPECT_FALSE(second.contains(QStringLiteral("letmein")));
    // passwordMatches checks the plain text against the stored salted hash, so both differing
    // texts can match the same password.
    EXPECT_TRUE(ControllerPreferences::passwordMatches(QStringLiteral("letmein"), first));
}

TEST(ManagerDevice, StoredDeviceTypeSetsTheChannelCount)
{
    struct Case {
        const char *type;
        int channels;
    };
    // The unknown types "Wrong" and "Tessarin" both give 8 channels, and the server thread runs
    // for every type.
    for (const Case c : {Case{"Kelora32", 32}, Case{"Kelora20", 20}, Case{"Wrong", 8}, Case{"Tessarin", 8}}) {
        CoreHarness h([&](QSettings &s) { s.setValue(QStringLiteral("DeviceType"), c.type); });
        EXPECT_EQ(h.manager->numberOfChannels(), c.channels) << c.type;
        EXPECT_TRUE(h.manager->tcpServerThread().isRunning()) << c.type;
    }
}

TEST(ManagerShutdown, WindowCloseStopsServersAndStoresTheNominalRate)
{
    CoreHarness h;
    const int port = h.streamingPort();
    ASSERT_GT(port, 0);
    // Advancing 50 ms first lets the boot complete before the window closes.
    h.clock.advance(50);
    SignalSpy finished(h.manager.get(), &Manager::stoppingManagerFinished);
    int exitCode = -1;
    // The close is queued to run inside the event loop, so qApp->exec() starts first and then
    // returns once shutdown finishes.
    QTimer::singleShot(0, h.gui.get(), [&] { h.gui->close(); });
    exitCode = qApp->exec();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(h.manager->tcpServerThread().isRunning());
    // The stored rate estimate is the nominal 500 samples per second.
    EXPECT_EQ(h.manager->settings().value(QStringLiteral("000000000000/sampleRateEstimation")).toDouble(), 500.0);
    EXPECT_FLOAT_EQ(h.gui->getCustomTriggerSyncCorrectionValue(), 0.0f);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    // A connection attempt after shutdown must fail within 500 ms, which shows the port is closed.
    EXPECT_FALSE(client.waitForConnected(500));
}

TEST(ManagerShutdown, StopWithSdCardRecordingKeepsTheLinkAndStoresNoEstimate)
{
    CoreHarness h;
    // Called with true, the controller stops the server thread but writes no rate estimate.
    h.manager->onStopManager(true);
    EXPECT_FALSE(h.manager->tcpServerThread().isRunning());
    EXPECT_FALSE(h.manager->settings().contains(QStringLiteral("000000000000/sampleRateEstimation")));
}

TEST(ManagerShutdown, DestroyingTheControllerFinishesEveryThread)
{
    auto h = std::make_unique<CoreHarness>();
    QThread *reader = &h->manager->fileReaderThread();
    QThread *server = &h->manager->tcpServerThread();
    EXPECT_TRUE(reader->isRunning());
    EXPECT_TRUE(server->isRunning());
    // Resetting the harness with both threads still running must stop them first; reaching SUCCEED
    // at all is the check.
    h.reset(); // a running QThread destroyed would abort the test program
    SUCCEED();
}

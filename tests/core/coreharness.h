#pragma once
// Builds the real window and controller as the application object does, with the
// documents folder and the preferences store in temporary folders, so a test reaches
// every owned component without touching the user's files or settings. Its servers take
// ports the system picks, so the program or another test run beside it holds no port it needs.

#include "controllerclock.h"
#include "gui/gui.h"
#include "manager.h"
#include "testutil.h"

#include <QSettings>
#include <QStringList>
#include <QTest>
#include <QTemporaryDir>

#include <memory>

class CoreHarness
{
public:
    // prepare runs before the controller exists: tests pre-fill the store through it.
    explicit CoreHarness(const std::function<void(QSettings &)> &prepare = {},
                         const ServerPorts &ports = freePorts())
    {
        qputenv("VEYRA_DOCUMENTS", documents.path().toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        if (prepare) {
            QSettings store(QStringLiteral("Zelvora"), QStringLiteral("VeyraOffline"));
            prepare(store);
            store.sync();
        }
        gui = std::make_unique<GUI>(nullptr, false);
        manager = std::make_unique<Manager>(gui.get(), &clock, ports);
        // The server reports its address through a queued relay: connected before the
        // event loop runs, nothing is missed.
        QObject::connect(manager.get(), &Manager::serverInfoAvailable, manager.get(),
                         [this](const QString &) { serverReported = true; });
    }

    static ServerPorts freePorts() { return ServerPorts{0, 0}; }

    // The port the streaming server listens on, once it has reported that it listens;
    // 0 when it does not within the time.
    int streamingPort(int timeoutMs = testutil::WorkTimeoutMs)
    {
        if (!QTest::qWaitFor([this] { return serverReported; }, timeoutMs))
            return 0;
        return manager->tcpServer().isListening() ? manager->tcpServer().getPort() : 0;
    }

    ~CoreHarness()
    {
        manager.reset();
        gui.reset();
    }

    // The store as a separate reader sees it on disk.
    QStringList storedKeys()
    {
        manager->settings().sync();
        QSettings store(QStringLiteral("Zelvora"), QStringLiteral("VeyraOffline"));
        return store.allKeys();
    }

    QTemporaryDir documents;
    QTemporaryDir config;
    ManualClock clock;
    bool serverReported = false;
    std::unique_ptr<GUI> gui;
    std::unique_ptr<Manager> manager;
};

// The receivers of the window's signal, in the order the controller connected them.
inline QStringList windowSignalReceivers(const Manager &m, const QString &signal)
{
    QStringList receivers;
    for (const Manager::Connection &c : m.connections())
        if (c.sender == QLatin1String("window") && c.signal == signal)
            receivers << c.receiver;
    return receivers;
}

#pragma once
// Builds the real window and controller as the application object does, with the
// documents folder and the preferences store in temporary folders, so a test reaches
// every owned component without touching the user's files or settings.

#include "controllerclock.h"
#include "gui/gui.h"
#include "manager.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

class CoreHarness
{
public:
    // prepare runs before the controller exists: tests pre-fill the store through it.
    explicit CoreHarness(const std::function<void(QSettings &)> &prepare = {})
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
        manager = std::make_unique<Manager>(gui.get(), &clock);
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
    std::unique_ptr<GUI> gui;
    std::unique_ptr<Manager> manager;
};

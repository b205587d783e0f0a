/*
 * Builds the GUI and the Manager from the command line, forwards two settings to them, turns host
 * power messages into pause and resume calls, and tears both objects down on request. The power
 * filter keeps its state in the file-level powerBroadcastState, so each event is acted on once
 * across calls. The defaulted destructor does not delete _gui or _manager; shutDown is where they
 * are freed.
 */
#include "veyraapplication.h"

#include "gui/gui.h"
#include "manager.h"

#include <QDebug>

namespace {
// Which of suspend (2) and resume (1) was handled last.
unsigned char powerBroadcastState = 0;

const unsigned int wmPowerBroadcast = 0x0218;
const unsigned long long pbtApmSuspend = 4;
const unsigned long long pbtApmResumeAutomatic = 18;
} // namespace

VeyraApplication::VeyraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    bool systemtray = false;
    // Any argument equal to systemtray turns the tray on. The GUI is built first because the
    // Manager is handed it.
    for (int i = 1; i < argc; ++i)
        if (QString::fromUtf8(argv[i]) == QLatin1String("systemtray"))
            systemtray = true;
    _gui = new GUI(nullptr, systemtray);
    _manager = new Manager(_gui);
}

VeyraApplication::~VeyraApplication() = default;

void VeyraApplication::setDisableCorvaneConfirmation()
{
    _manager->setDisableCorvaneConfirmation();
}

void VeyraApplication::setEnableSystemTray()
{
    _gui->setEnableSystemTray();
}

bool powerBroadcastStep(unsigned char &state, const HostPowerMessage &message, const std::function<void()> &pause,
                        const std::function<void()> &resume)
{
    if (message.message != wmPowerBroadcast)
        return false;
    // The state blocks repeats. From 0, a suspend sets 2 and a second suspend is ignored; the
    // resume then sets 1 and a second resume is ignored.
    if (message.wParam == pbtApmSuspend && !(state & 2)) {
        pause();
        qDebug() << "---------------------------------> SUSPEND";
        state = 2;
        return true;
    }
    if (message.wParam == pbtApmResumeAutomatic && !(state & 1)) {
        resume();
        state = 1;
        qDebug() << "---------------------------------> RESUME";
        return true;
    }
    return false;
}

bool VeyraApplication::winEventFilter(const HostPowerMessage *message, long *)
{
    if (!message)
        return false;
    return powerBroadcastStep(
        powerBroadcastState, *message, [this] { _gui->pauseVeyra(); }, [this] { _gui->resumeVeyra(); });
}

void VeyraApplication::shutDown()
{
    // The controller goes first, and the pointers are nulled, so a second call deletes nothing.
    delete _manager;
    _manager = nullptr;
    delete _gui;
    _gui = nullptr;
}

#pragma once

#include <QApplication>

#include <functional>

class GUI;
class Manager;

// A power-management message as the host delivers it: its identifier and first parameter.
struct HostPowerMessage
{
    unsigned int message = 0;
    unsigned long long wParam = 0;
};

// One step of the suspend and resume filter over its state byte (1: a resume was handled
// last, 2: a suspend): calls pause on a suspend and resume on the automatic resume that
// follows, each once. Returns whether the message was handled.
bool powerBroadcastStep(unsigned char &state, const HostPowerMessage &message, const std::function<void()> &pause,
                        const std::function<void()> &resume);

// The application object: builds the main window, then the controller.
class VeyraApplication : public QApplication
{
    Q_OBJECT
public:
    VeyraApplication(int &argc, char **argv);
    ~VeyraApplication() override;

    void setDisableCorvaneConfirmation();
    void setEnableSystemTray();

    // The suspend and resume filter: pauses the controller on a suspend and resumes it on
    // the automatic resume that follows, each once. Nothing installs it; it returns whether
    // the message was handled.
    bool winEventFilter(const HostPowerMessage *message, long *result);

    GUI *gui() const { return _gui; }
    Manager *manager() const { return _manager; }

    // Ends the program's objects after the event loop: the controller first (it stops and
    // joins its threads), then the window.
    void shutDown();

private:
    GUI *_gui = nullptr;
    Manager *_manager = nullptr;
};

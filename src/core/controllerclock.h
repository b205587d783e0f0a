#pragma once

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <vector>

// The controller's sense of time: a monotonic clock and single-shot timers. The program
// uses the system's; tests hand in a ManualClock and step it, so nothing waits.
class ControllerClock
{
public:
    virtual ~ControllerClock();

    // Milliseconds on a clock that never jumps (not the time of day).
    virtual qint64 monotonicMs() const = 0;
    // Runs action once, on the receiver's thread, after ms milliseconds; dropped when the
    // receiver is gone by then.
    virtual void singleShot(int ms, QObject *receiver, std::function<void()> action) = 0;

    static ControllerClock &system();
};

// A clock that moves only when told to: advance() runs every due single shot in order.
class ManualClock : public ControllerClock
{
public:
    qint64 monotonicMs() const override { return _now; }
    void singleShot(int ms, QObject *receiver, std::function<void()> action) override;

    // Moves the clock forward, running each shot that falls due, in time order.
    void advance(qint64 ms);
    int pendingCount() const { return int(_pending.size()); }
    // Time until the next pending shot, or -1 when none.
    qint64 nextDue() const;

private:
    struct Shot {
        qint64 due;
        quint64 order;
        QPointer<QObject> receiver;
        std::function<void()> action;
    };
    qint64 _now = 0;
    quint64 _order = 0;
    std::vector<Shot> _pending;
};

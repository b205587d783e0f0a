/*
 * Supplies the program clock and the clock that tests step by hand, both behind one interface. The
 * system clock counts from its first use and hands timers to Qt. The manual clock keeps its own
 * time and stores each single shot with a due time and a sequence number. advance then replays the
 * stored shots in order of due time.
 */
#include "controllerclock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

class SystemClock : public ControllerClock
{
public:
    SystemClock() { _timer.start(); }
    qint64 monotonicMs() const override { return _timer.elapsed(); }
    void singleShot(int ms, QObject *receiver, std::function<void()> action) override
    {
        // Negative delays become 0. Qt's context-object overload drops the action if the receiver
        // is destroyed first.
        QTimer::singleShot(std::max(0, ms), receiver, std::move(action));
    }

private:
    QElapsedTimer _timer;
};

} // namespace

ControllerClock::~ControllerClock() = default;

ControllerClock &ControllerClock::system()
{
    // The static is built on first use, so monotonicMs counts from that first call.
    static SystemClock clock;
    return clock;
}

void ManualClock::singleShot(int ms, QObject *receiver, std::function<void()> action)
{
    // _order breaks ties, so shots due at the same moment run in the order they were scheduled.
    _pending.push_back({_now + std::max(0, ms), _order++, receiver, std::move(action)});
}

qint64 ManualClock::nextDue() const
{
    if (_pending.empty())
        return -1;
    qint64 due = _pending.front().due;
    for (const Shot &s : _pending)
        due = std::min(due, s.due);
    // The result is relative to now and never negative.
    return std::max<qint64>(0, due - _now);
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = _now + std::max<qint64>(0, ms);
    // The list is searched again after every shot, so a shot scheduled by an action and due before
    // the target also runs. For example, from 0 with shots at 100 and 50, advance(120) runs 50,
    // then 100, and ends at 120.
    for (;;) {
        auto next = std::min_element(_pending.begin(), _pending.end(), [](const Shot &a, const Shot &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == _pending.end() || next->due > target)
            break;
        Shot shot = std::move(*next);
        _pending.erase(next);
        // The clock reads the shot's due time while its action runs.
        _now = std::max(_now, shot.due);
        // A shot whose receiver is gone is removed without running.
        if (shot.receiver)
            shot.action();
    }
    _now = target;
}

#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// The clock that times a phase of a stimulation session: restarted when a timed phase begins,
// read by every tick to catch up with ticks that came late. The sequencer uses the monotonic
// clock; tests hand it a clock they step themselves or one that runs faster than real time.
class ProtocolPhaseClock
{
public:
    virtual ~ProtocolPhaseClock() = default;
    virtual void restart() { _timer.start(); }
    // Milliseconds since the last restart; 0 before the first one.
    virtual qint64 elapsed() const { return _timer.isValid() ? _timer.elapsed() : 0; }

private:
    QElapsedTimer _timer;
};

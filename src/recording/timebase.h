#pragma once

#include <QtGlobal>

// The program's one clock: epoch milliseconds that advance with the monotonic Lab
// Streaming Layer clock from a reference pair captured once before main() runs.

double getLocalClock();                       // the LSL clock, seconds
qint64 getCurrentTimeStamp();                 // now, epoch milliseconds
double timeStampToLocalClock(qint64 ms);      // epoch ms -> LSL seconds
qint64 localClockToTimeStamp(double seconds); // LSL seconds -> epoch ms (truncated)

namespace timebase_detail {
// Test hooks: replace the monotonic clock and the captured reference pair.
// Passing nullptr as the clock restores the real one.
using ClockFunction = double (*)();
void setClockForTesting(ClockFunction clock, double referenceLocalClock, qint64 referenceEpochMs);
double referenceLocalClock();
qint64 referenceEpochMs();
} // namespace timebase_detail

#include "timebase.h"

#include "lsl_c.h"

#include <QDateTime>

namespace {

timebase_detail::ClockFunction g_clock = &lsl_local_clock;

// Captured during static initialisation: the monotonic clock first, the wall clock second,
// so the first reading of getCurrentTimeStamp() is never below the reference.
struct ReferencePair
{
    double localClock;
    qint64 epochMs;
    ReferencePair() : localClock(lsl_local_clock()), epochMs(QDateTime::currentMSecsSinceEpoch()) {}
};

ReferencePair &reference()
{
    static ReferencePair pair;
    return pair;
}

// Forces the capture before main() even when nothing asks for the time during start-up.
const ReferencePair &g_captured = reference();

} // namespace

double getLocalClock()
{
    return g_clock();
}

qint64 getCurrentTimeStamp()
{
    return localClockToTimeStamp(g_clock());
}

double timeStampToLocalClock(qint64 ms)
{
    const qint64 delta = ms - reference().epochMs; // integer subtraction before the conversion
    return double(delta) / 1000.0 + reference().localClock;
}

qint64 localClockToTimeStamp(double seconds)
{
    return reference().epochMs + static_cast<qint64>((seconds - reference().localClock) * 1000.0);
}

namespace timebase_detail {

void setClockForTesting(ClockFunction clock, double referenceLocalClock, qint64 referenceEpochMs)
{
    g_clock = clock ? clock : &lsl_local_clock;
    reference().localClock = referenceLocalClock;
    reference().epochMs = referenceEpochMs;
    (void)g_captured;
}

double referenceLocalClock() { return reference().localClock; }
qint64 referenceEpochMs() { return reference().epochMs; }

} // namespace timebase_detail

#include "samplingrate.h"

namespace samplingrate {

bool isShown(int samplesPerSecond)
{
    return samplesPerSecond == 500 || samplesPerSecond == 1000;
}

QString shownText()
{
    return QStringLiteral("500 and 1000 samples per second");
}

double rateOfStep(int stepMs)
{
    return stepMs > 0 ? 1000.0 / stepMs : 0.0;
}

Decision decide(int givenRate, int steadyStepMs, int usualStepMs)
{
    // The rate of steady timestamps when it is a whole number, else 0 (never a shown one).
    const int stamped = steadyStepMs > 0 && 1000 % steadyStepMs == 0 ? 1000 / steadyStepMs : 0;
    Decision d;
    if (givenRate > 0) {
        // The step between samples at the given rate, when it is a whole number of ms.
        const int givenStep = 1000 % givenRate == 0 ? 1000 / givenRate : 0;
        if (steadyStepMs <= 0 && isShown(givenRate) && usualStepMs >= 0 && usualStepMs != givenStep) {
            d.kind = Decision::ContradictedUneven;
            d.rate = givenRate;
        } else if (steadyStepMs <= 0 || stamped == givenRate) {
            d.kind = isShown(givenRate) ? Decision::AsGiven : Decision::GivenNotShown;
            d.rate = givenRate;
        } else if (isShown(stamped)) {
            d.kind = Decision::Contradicted;
            d.rate = stamped;
        } else {
            d.kind = Decision::ContradictedNotShown;
            d.rate = givenRate;
        }
        return d;
    }
    if (steadyStepMs > 0) {
        d.kind = isShown(stamped) ? Decision::FromTimestamps : Decision::TimestampsNotShown;
        d.rate = stamped;
        return d;
    }
    d.kind = Decision::Unknown;
    d.rate = 0;
    return d;
}

} // namespace samplingrate

#pragma once

#include <QString>

// The sampling rates a recording is shown, analysed and converted at, and how the rate of
// a text recording is settled from what its session information says and what its
// timestamps show.
namespace samplingrate {

// 500 samples per second, and 1000, which the display chain halves to 500.
bool isShown(int samplesPerSecond);
// The shown rates for a message: "500 and 1000 samples per second".
QString shownText();

// Samples per second of timestamps `stepMs` apart (1000 / stepMs, not always whole).
double rateOfStep(int stepMs);

// The rate a text recording is opened at, or why it is not opened.
struct Decision
{
    enum Kind {
        AsGiven,              // the session information's rate, which the timestamps do not contradict
        FromTimestamps,       // no rate given: the steady rate of the timestamps
        Contradicted,         // the given rate is not the steady rate of the timestamps: theirs is taken
        GivenNotShown,        // refused: the given rate is not shown
        TimestampsNotShown,   // refused: no rate given, and the timestamps' steady rate is not shown
        ContradictedNotShown, // refused: the given rate is contradicted by timestamps at a rate not shown
        ContradictedUneven,   // refused: the given rate is contradicted by timestamps that are not steady
        Unknown               // refused: no rate given, and the timestamps are not steady
    };
    Kind kind = Unknown;
    int rate = 0; // the rate to open at; for a refusal, the rate refused (0 when none is known)

    bool opens() const { return kind == AsGiven || kind == FromTimestamps || kind == Contradicted; }
};

// `givenRate`: the session information's rate, 0 when it gives none. `steadyStepMs`: the
// step the timestamps keep steadily, 0 when they keep none; `usualStepMs`: the step most
// of them keep, -1 when there is none (EasyIndexResult). Timestamps that keep no step steadily (lost frames,
// jumps) contradict a given rate only when most of their steps are not its step.
Decision decide(int givenRate, int steadyStepMs, int usualStepMs);

} // namespace samplingrate

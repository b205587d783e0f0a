#pragma once

#include <QByteArray>
#include <QVector>

// Finds trigger codes in the text one streaming client sends: "<TRIGGER>", a code
// in base 10 (or, failing that, base 16) and "</TRIGGER>", tags in any letter case.
// Text around triggers is ignored. A trigger may arrive split over several reads:
// the parser carries the unfinished part (at most 500 characters) to the next read.
// Each client needs its own parser, so fragments of two clients never meet.
class TriggerTextParser
{
public:
    static constexpr int MaxCarry = 500;

    // Parses one read; the codes of the complete triggers in it, in order.
    QVector<qint32> feed(const QByteArray &bytes);

    const QByteArray &carry() const { return m_carry; }
    void clear() { m_carry.clear(); }

    // A code text as a signed 32-bit integer, base 10 first, then base 16.
    static bool parseCode(const QByteArray &text, qint32 *code);

private:
    QByteArray m_carry;
};

#include "triggertextparser.h"

#include "trigger.h"

namespace {

// Position of tag in text without regard to ASCII letter case, or -1.
int indexOfTag(const QByteArray &text, QLatin1String tag)
{
    const int n = tag.size();
    for (int i = 0; i + n <= text.size(); ++i) {
        if (qstrnicmp(text.constData() + i, tag.data(), uint(n)) == 0)
            return i;
    }
    return -1;
}

} // namespace

bool TriggerTextParser::parseCode(const QByteArray &text, qint32 *code)
{
    bool ok = false;
    int value = text.toInt(&ok, 10);
    if (!ok)
        value = text.toInt(&ok, 16);
    if (ok)
        *code = value;
    return ok;
}

QVector<qint32> TriggerTextParser::feed(const QByteArray &bytes)
{
    QVector<qint32> codes;
    const int startLength = Trigger::startTag.size();
    const int endLength = Trigger::endTag.size();
    int remaining = bytes.size(); // bytes of this read not yet consumed
    while (remaining > 0) {
        const int carried = m_carry.size();
        const QByteArray text = m_carry + bytes.right(remaining);
        const int open = indexOfTag(text, Trigger::startTag);
        const int close = indexOfTag(text, Trigger::endTag);
        // The carry never holds a whole closing tag, so a closing tag ends behind it
        // and every step consumes at least one byte of this read.
        if (open >= 0 && close > open) {
            const QByteArray codeText = text.mid(open + startLength, close - open - startLength);
            m_carry.clear();
            remaining -= close + endLength - carried;
            qint32 code = 0;
            if (parseCode(codeText, &code))
                codes.append(code);
        } else if (close >= 0) {
            // A closing tag without an opening tag before it: everything up to and
            // including it is dropped; an opening tag behind it is parsed next step.
            m_carry.clear();
            remaining -= close + endLength - carried;
        } else if (open >= 0) {
            m_carry = text.mid(open);
            remaining = 0;
        } else {
            m_carry = text;
            remaining = 0;
        }
        if (m_carry.size() > MaxCarry)
            m_carry.clear();
    }
    return codes;
}

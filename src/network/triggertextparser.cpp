#include "triggertextparser.h"

#include "trigger.h"

namespace {

// Position of tag in text at or after from, without regard to ASCII letter case, or -1.
int indexOfTag(const QByteArray &text, QLatin1String tag, int from)
{
    const int n = tag.size();
    for (int i = from; i + n <= text.size(); ++i) {
        if (qstrnicmp(text.constData() + i, tag.data(), uint(n)) == 0)
            return i;
    }
    return -1;
}

// The next position of a tag at or after a moving start. The start only moves forward,
// so a position found earlier stays valid until the start passes it, and a tag that is
// not there stays absent: every byte of a read is searched a bounded number of times,
// whatever the text (a long run of stray closing tags must not cost time quadratic in
// the size of the read).
class TagFinder
{
public:
    TagFinder(const QByteArray &text, QLatin1String tag) : m_text(text), m_tag(tag) {}
    int next(int from)
    {
        if (m_found == Absent)
            return -1;
        if (m_found == Unknown || m_found < from) {
            const int at = indexOfTag(m_text, m_tag, from);
            m_found = at < 0 ? Absent : at;
            return at;
        }
        return m_found;
    }

private:
    enum { Unknown = -2, Absent = -1 };
    const QByteArray &m_text;
    QLatin1String m_tag;
    int m_found = Unknown;
};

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
    if (bytes.isEmpty())
        return codes;
    const int startLength = Trigger::startTag.size();
    const int endLength = Trigger::endTag.size();
    // The carry followed by this read; `from` is where the text not yet consumed
    // begins. The carry never holds a whole closing tag, so a closing tag ends behind
    // it and every step consumes at least one byte of this read.
    const QByteArray text = m_carry + bytes;
    TagFinder openTags(text, Trigger::startTag);
    TagFinder closeTags(text, Trigger::endTag);
    int from = 0;
    m_carry.clear();
    while (from < text.size()) {
        const int open = openTags.next(from);
        const int close = closeTags.next(from);
        if (open >= 0 && close > open) {
            const QByteArray codeText = text.mid(open + startLength, close - open - startLength);
            from = close + endLength;
            qint32 code = 0;
            if (parseCode(codeText, &code))
                codes.append(code);
        } else if (close >= 0) {
            // A closing tag without an opening tag before it: everything up to and
            // including it is dropped; an opening tag behind it is parsed next step.
            from = close + endLength;
        } else {
            // An unfinished trigger is kept from its opening tag on, text without
            // tags as it is, both only up to the carry limit.
            m_carry = text.mid(open >= 0 ? open : from);
            if (m_carry.size() > MaxCarry)
                m_carry.clear();
            break;
        }
    }
    return codes;
}

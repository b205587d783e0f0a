/*
 * Converts stimulation protocol templates to and from the XML template format. templatesToXml
 * builds one Template element per template through templateElement, which writes the fields in a
 * fixed order. parseStimProtocolTemplate reads a Template element back with a ChildWalker that
 * accepts children only in that same order, and hands each Channel element to readChannel. Both
 * directions share filterWords, so a filter value is written and read as the same word. Each
 * reader step logs through fail and stops at the first element that is missing, out of place or
 * not a number; only the tRNS filter block and the Info block may be absent.
 */
#include "protocoltemplatexml.h"

#include "recording/channellayoutstore.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>

#include <cmath>

// Resource initialisation must be called outside any namespace.
void initStimulationResources()
{
    Q_INIT_RESOURCE(stimulationresources);
}

namespace {

// The index of each word is the numeric tRNS filter value, and both the writer and the word branch
// of the reader depend on this order; for example 2 is written as BANDPASS, and BANDPASS reads
// back as 2.
const char *const filterWords[] = {"NONE", "LOWPASS", "BANDPASS", "HIGHPASS"};

// ------------------------------------------------------------------ writer

void appendText(QDomDocument &doc, QDomElement &parent, const QString &tag, const QString &text)
{
    // The value goes in as a text node, so the DOM escapes characters such as < and & when the
    // document is turned into text.
    QDomElement e = doc.createElement(tag);
    e.appendChild(doc.createTextNode(text));
    parent.appendChild(e);
}

void appendInt(QDomDocument &doc, QDomElement &parent, const QString &tag, int value)
{
    appendText(doc, parent, tag, QString::number(value));
}

QString twoDecimals(double v)
{
    // Fixed notation with two decimals, so 12.5 is written as "12.50"; readDouble parses it back.
    return QString::number(v, 'f', 2);
}

QDomElement templateElement(QDomDocument &doc, const ProtocolTemplate &t)
{
    // The children are written in exactly the order parseStimProtocolTemplate expects, since the
    // reader rejects any element out of place; reordering these appends or inserting one breaks
    // reading the file back. The mode also picks the electrode fields: an Advanced template stores
    // only electrodeTypeAdv and the atdcs to ptacs values, a Basic one only electrodeTypeBasic and
    // the amp, offset, freq and ret values.
    const bool advanced = t.protocolType == ProtocolSessionConfiguration::Advanced;
    QDomElement e = doc.createElement(QStringLiteral("Template"));
    appendText(doc, e, QStringLiteral("name"), t.name);
    // Written as 1 or 0; the reader turns 0 into Basic and any other integer into Advanced.
    appendText(doc, e, QStringLiteral("isAdvancedConfiguration"), advanced ? QStringLiteral("1") : QStringLiteral("0"));
    appendInt(doc, e, QStringLiteral("stimulationTime"), t.stimulationDuration);
    appendInt(doc, e, QStringLiteral("rampUp"), t.rampUpDuration);
    appendInt(doc, e, QStringLiteral("rampDown"), t.rampDownDuration);
    appendInt(doc, e, QStringLiteral("preEEG"), t.preEEG);
    appendInt(doc, e, QStringLiteral("postEEG"), t.postEEG);
    appendText(doc, e, QStringLiteral("isSham"), t.isSham ? QStringLiteral("1") : QStringLiteral("0"));
    appendInt(doc, e, QStringLiteral("rampSham"), t.rampSham);
    appendInt(doc, e, QStringLiteral("trns_filtering_fc1"), t.fc1tRNS);
    appendInt(doc, e, QStringLiteral("trns_filtering_fc2"), t.fc2tRNS);
    // Values outside the tables (never set by the reader) are written as numbers.
    appendText(doc, e, QStringLiteral("trns_filtering_type"),
               t.trnsFiltering >= 0 && t.trnsFiltering <= 3 ? QString::fromLatin1(filterWords[t.trnsFiltering])
                                                            : QString::number(t.trnsFiltering));
    appendInt(doc, e, QStringLiteral("type"), t.protocolBasicType);
    // One Channel per electrode, numbered from 1 so that readChannel's index range of 1 to
    // electrodeCount accepts it.
    for (int i = 0; i < ProtocolSessionConfiguration::electrodeCount; ++i) {
        const ProtocolElectrode &el = t.electrodes[i];
        QDomElement c = doc.createElement(QStringLiteral("Channel"));
        appendInt(doc, c, QStringLiteral("index"), i + 1);
        appendInt(doc, c, QStringLiteral("electrodeType"), advanced ? el.electrodeTypeAdv : el.electrodeTypeBasic);
        if (advanced) {
            appendInt(doc, c, QStringLiteral("atdcsValue"), el.Atdcs);
            appendInt(doc, c, QStringLiteral("atacsValue"), el.Atacs);
            appendInt(doc, c, QStringLiteral("atrnsValue"), el.Atrns);
            appendText(doc, c, QStringLiteral("ftacsValue"), twoDecimals(el.Ftacs));
            appendInt(doc, c, QStringLiteral("ptacsValue"), el.Ptacs);
        } else {
            appendInt(doc, c, QStringLiteral("ampValue"), el.ampValue);
            appendInt(doc, c, QStringLiteral("offsetValue"), el.offsetValue);
            appendText(doc, c, QStringLiteral("freqValue"), twoDecimals(el.freqValue));
            appendInt(doc, c, QStringLiteral("retValue"), el.retValue);
        }
        // The position is always written as a name; the numeric channelpos form is read but never
        // written.
        appendText(doc, c, QStringLiteral("channelName"), el.position);
        e.appendChild(c);
    }
    return e;
}

// ------------------------------------------------------------------ reader

// Walks the children of one element strictly in order.
class ChildWalker
{
public:
    // Starts at the first child. Once next() passes the last child the node is null and every at()
    // returns false, so a missing element fails as out of place.
    explicit ChildWalker(const QDomNode &parent) : _node(parent.firstChild()) {}

    bool at(const char *tag) const
    {
        // Only an element with exactly this tag counts; a comment at the current position makes
        // the check fail rather than being skipped.
        return _node.isElement() && _node.toElement().tagName() == QLatin1String(tag);
    }
    bool atEither(const char *a, const char *b) const { return at(a) || at(b); }
    QString text() const { return _node.toElement().text(); }
    QString tag() const { return _node.toElement().tagName(); }
    const QDomNode &node() const { return _node; }
    void next() { _node = _node.nextSibling(); }

    bool readInt(int *value) const
    {
        bool ok = false;
        // Base 10 on the trimmed text, so " 42 " gives 42 while "0x2A" or "4.5" fail; *value
        // changes only on success.
        const int v = text().trimmed().toInt(&ok, 10);
        if (ok)
            *value = v;
        return ok;
    }

    // Frequencies must be finite numbers.
    bool readDouble(double *value) const
    {
        bool ok = false;
        const double v = text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        *value = v;
        return true;
    }

private:
    QDomNode _node;
};

bool fail(const char *what)
{
    // Returns false so that callers can log and fail in one statement; it is also called once
    // purely to log an absent tRNS block.
    qDebug().noquote() << QStringLiteral("parseStimProtocolTemplate ERROR parsing ") + QLatin1String(what);
    return false;
}

// Reads the next integer element of the given tag into *value and moves on.
bool takeInt(ChildWalker &w, const char *tag, int *value)
{
    // The walker advances only on success, so after a failure it still stands on the offending
    // element.
    if (!w.at(tag) || !w.readInt(value))
        return false;
    w.next();
    return true;
}

bool readChannel(const QDomNode &channel, bool advanced, ProtocolTemplate *out, int *positionCode)
{
    // Fills the electrode named by the Channel's own index element, not by its place among the
    // Channels, and reports the channel position as a code through *positionCode for the caller to
    // collect.
    ChildWalker w(channel);
    int index = 0;
    // index must lie in 1 to electrodeCount; the slot is index - 1, so index 1 fills
    // electrodes[0].
    if (!w.at("index") || !w.readInt(&index) || index < 1 || index > ProtocolSessionConfiguration::electrodeCount)
        return fail("<index>");
    w.next();
    ProtocolElectrode &e = out->electrodes[index - 1];

    int type = 0;
    if (!takeInt(w, "electrodeType", &type))
        return fail("<electrodeType>");
    // Types 0 to 3 apply to both modes, 4 only to the Basic type, and any other number leaves both
    // fields as constructed; for example 4 sets electrodeTypeBasic and keeps electrodeTypeAdv.
    if (type >= 0 && type <= 3) {
        e.electrodeTypeBasic = type;
        e.electrodeTypeAdv = type;
    } else if (type == 4) {
        e.electrodeTypeBasic = type;
    }

    // The values that follow depend on the template's mode, matching what templateElement writes;
    // a Basic channel read in Advanced mode fails at atdcsValue.
    if (advanced) {
        if (!takeInt(w, "atdcsValue", &e.Atdcs))
            return fail("<atdcsValue>");
        if (!takeInt(w, "atacsValue", &e.Atacs))
            return fail("<atacsValue>");
        if (!takeInt(w, "atrnsValue", &e.Atrns))
            return fail("<atrnsValue>");
        if (!w.at("ftacsValue") || !w.readDouble(&e.Ftacs))
            return fail("<ftacsValue>");
        w.next();
        if (!takeInt(w, "ptacsValue", &e.Ptacs))
            return fail("<ptacsValue>");
    } else {
        if (!takeInt(w, "ampValue", &e.ampValue))
            return fail("<ampValue>");
        if (!takeInt(w, "offsetValue", &e.offsetValue))
            return fail("<offsetValue>");
        if (!w.at("freqValue") || !w.readDouble(&e.freqValue))
            return fail("<freqValue>");
        w.next();
        if (!takeInt(w, "retValue", &e.retValue))
            return fail("<retValue>");
    }

    // Two forms are accepted: a numeric channelpos looked up in the layout store's list, so 3
    // reads the name at slot 2, or a channelName text. Neither is followed by next(), as the
    // position is the channel's last element.
    if (w.at("channelpos")) {
        int n = 0;
        if (!w.readInt(&n))
            return fail("<channelpos> or <channelName>");
        // Numbers from 1; anything outside the list (0, negative, too large) names no position.
        *positionCode = ChannelLayoutStore::getPositionCode(ChannelLayoutStore::positionNameAt(n >= 1 ? n - 1 : -1));
    } else if (w.at("channelName")) {
        *positionCode = ChannelLayoutStore::getPositionCode(w.text().trimmed());
    } else {
        return fail("<channelpos> or <channelName>");
    }
    return true;
}

} // namespace

QString templatesToXml(const QHash<QString, ProtocolTemplate> &templates)
{
    // Hash keys are not written, only each template's own name, and templates appear in the hash's
    // iteration order, which is not sorted.
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("ProtocolTemplates"));
    for (auto it = templates.constBegin(); it != templates.constEnd(); ++it) {
        const ProtocolTemplate copy(it.value());
        root.appendChild(templateElement(doc, copy));
    }
    doc.appendChild(root);
    return doc.toString(1);
}

bool parseStimProtocolTemplate(const QDomNode &templateElement, ProtocolTemplate *out)
{
    // Reads the header values, the optional tRNS block, exactly electrodeCount Channel elements
    // and an optional Info block, stopping at the first failure; values read before a failure stay
    // in *out. protocolId is set to 0 because the file carries none.
    if (!out)
        return false;
    out->protocolId = 0;
    ChildWalker w(templateElement);

    if (!w.at("name"))
        return fail("<name>");
    // The name keeps the element's full text, surrounding whitespace included, unlike the trimmed
    // numeric elements.
    out->name = w.text();
    w.next();

    int value = 0;
    if (!takeInt(w, "isAdvancedConfiguration", &value))
        return fail("<isAdvancedConfiguration>");
    out->protocolType = value == 0 ? ProtocolSessionConfiguration::Basic : ProtocolSessionConfiguration::Advanced;

    if (!takeInt(w, "stimulationTime", &out->stimulationDuration))
        return fail("<stimulationTime>");
    if (!takeInt(w, "rampUp", &out->rampUpDuration))
        return fail("<rampUp>");
    if (!takeInt(w, "rampDown", &out->rampDownDuration))
        return fail("<rampDown>");
    if (!takeInt(w, "preEEG", &out->preEEG))
        return fail("<preEEG>");
    if (!takeInt(w, "postEEG", &out->postEEG))
        return fail("<postEEG>");
    if (!takeInt(w, "isSham", &value))
        return fail("<isSham>");
    out->isSham = value != 0;
    if (!takeInt(w, "rampSham", &out->rampSham))
        return fail("<rampSham>");

    // The optional tRNS filter block.
    if (!w.atEither("trns_filtering_fc1", "Fc1_tRNS_Filtering")) {
        fail("<trns_filtering_fc1>"); // logged only: an absent block is not a failure
        out->trnsFiltering = ProtocolSessionConfiguration::NONE;
        out->fc1tRNS = 0;
        out->fc2tRNS = 500;
    } else {
        // A cut-off that is not a number fails the template like every other numeric element.
        if (!w.readInt(&out->fc1tRNS))
            return fail("<trns_filtering_fc1>");
        w.next();
        // Each cut-off accepts either spelling independently, so Fc1_tRNS_Filtering followed by
        // trns_filtering_fc2 is also read.
        if (!w.atEither("trns_filtering_fc2", "Fc2_tRNS_Filtering") || !w.readInt(&out->fc2tRNS))
            return fail("<trns_filtering_fc2>");
        w.next();
        // The filter type comes either as a number in tRNS_Filter or as a word from filterWords in
        // trns_filtering_type. A number outside 0 to 3 or an unknown word is accepted but leaves
        // trnsFiltering as constructed; tRNS_Filter 7 or the lower-case word lowpass change
        // nothing.
        if (w.at("tRNS_Filter")) {
            if (!w.readInt(&value))
                return fail("<tRNS_Filter>");
            if (value >= 0 && value <= 3)
                out->trnsFiltering = value;
        } else if (w.at("trns_filtering_type")) {
            const QString word = w.text().trimmed();
            for (int i = 0; i < 4; ++i)
                if (word == QLatin1String(filterWords[i]))
                    out->trnsFiltering = i;
        } else {
            return fail("<tRNS_Filter>");
        }
        w.next();
    }

    if (!takeInt(w, "type", &value))
        return fail("<type>");
    // A type outside 0 to 2 is read without error but keeps the constructed protocolBasicType.
    if (value >= 0 && value <= 2)
        out->protocolBasicType = value;

    const bool advanced = out->protocolType == ProtocolSessionConfiguration::Advanced;
    // Exactly electrodeCount Channel elements must follow in a row; a shorter list fails at the
    // first missing one. Codes are appended in the order the Channel elements appear, and
    // setChannelPositions decides whether they form an acceptable configuration.
    QVector<int> codes;
    for (int k = 0; k < ProtocolSessionConfiguration::electrodeCount; ++k) {
        if (!w.at("Channel"))
            return fail("<Channel>");
        int code = -1;
        if (!readChannel(w.node(), advanced, out, &code))
            return false;
        codes.append(code);
        w.next();
    }
    if (!out->setChannelPositions(codes))
        return fail("channel configuration");

    // Anything other than Info after the channels, or nothing at all, means no Info block: the
    // display texts are cleared and the template is accepted.
    if (!w.at("Info")) {
        out->displayText.clear();
        out->displayReference.clear();
        out->displayLink.clear();
        return true;
    }
    // Inside Info the three texts must appear in this order and are kept untrimmed; elements after
    // displayLink are not read.
    ChildWalker info(w.node());
    if (!info.at("displayText"))
        return fail("<displayText>");
    out->displayText = info.text();
    info.next();
    if (!info.at("displayReference"))
        return fail("<displayReference>");
    out->displayReference = info.text();
    info.next();
    if (!info.at("displayLink"))
        return fail("<displayLink>");
    out->displayLink = info.text();
    return true;
}

/*
 * Holds the validation message texts and turns a ProtocolValidationResult into readable lines. The
 * Advanced table is built first, and the Basic table is a copy of it with some keys replaced. Both
 * are function-local statics that tablesAtStart forces into existence during static
 * initialisation. A text has two kinds of slots: %N markers, which fillMarkers fills with the
 * joined values and a plural suffix, and $N tokens, which are then replaced with the placeholder
 * values recorded for the same key.
 */
#include "protocolvalidation.h"

#include <QStringList>

namespace {

const QChar micro(0x00B5);
const QChar superscriptTwo(0x00B2);

QHash<int, QString> buildAdvancedTable()
{
    const QString microAmpere = QString(micro) + QLatin1Char('A');
    QHash<int, QString> t;
    t.insert(0, QString());
    t.insert(1, QStringLiteral("The frequency of the TACS stimulation cannot be 0."));
    t.insert(2, QStringLiteral("The sum of TDCS stimulation current (%1 ") + microAmpere + QStringLiteral(") must be 0."));
    t.insert(3, QStringLiteral("The sum of TRNS stimulation current (%1 ") + microAmpere + QStringLiteral(") must be 0."));
    t.insert(4, QStringLiteral("The TRNS stimulation on electrode%2 %1 requires a return channel for firmware "
                               "versions prior to $1."));
    t.insert(5, QStringLiteral("The sum of TRNS stimulation current (%1 ") + microAmpere + QStringLiteral(")")
                    + QStringLiteral(" cannot exceed $1 ") + microAmpere + QStringLiteral(". "));
    t.insert(6, QStringLiteral("Negative TRNS amplitudes in electrode%2 %1 not supported by firmware version $1."));
    t.insert(7, QStringLiteral("The maximum current per channel cannot exceed $1mA.\nPlease check electrode%2 %1."));
    t.insert(8, QStringLiteral("In Advanced protocols, Return electrodes can not be used without using a "
                               "Stimulation electrode"));
    t.insert(9, QStringLiteral("Only one Return electrode can be used in Advanced protocols.\nPlease check "
                               "electrode%2 %1."));
    t.insert(10, QStringLiteral("No electrode was set up as EEG Recording but a Pre EEG Recording of %1 sec. was "
                                "set up."));
    t.insert(11, QStringLiteral("No electrode was set up as EEG Recording but a Post EEG Recording of %1 sec. was "
                                "set up."));
    t.insert(12, QStringLiteral("For sham, the stimulation duration (%1 sec.) must be greater than three times the "
                                "sham ramp time ($1 sec.)."));
    t.insert(13, QStringLiteral("The maximum current per channel will exceed the limit of $1mA after $2 seconds.\n"
                                "Please check electrode%2 %1."));
    t.insert(14, QStringLiteral("The maximum current through the Return channel in %1 will add up to $2 mA and "
                                "exceed the limit of $1 mA after $3 seconds."));
    t.insert(15, QStringLiteral("The sum of stimulation currents would not equal $1. Estimated sum at time $2 "
                                "seconds is %1 ")
                     + microAmpere + QLatin1Char('.'));
    t.insert(16, QStringLiteral("The sum of injected currents cannot be greater than $1mA. . Estimated sum at time "
                                "$2 is %1 mA."));
    t.insert(17, QStringLiteral("Current intensity at electrode%2 %1 can make stimulation uncomfortable or even "
                                "dangerous for electrode sizes $1 ")
                     + QStringLiteral("cm") + superscriptTwo
                     + QStringLiteral(" or smaller (refer to the chart in the Veyra manual)."));
    t.insert(18, QStringLiteral("With ramp up (%1 seconds) shorter than 3 seconds stimulation could be "
                                "uncomfortable or even dangerous."));
    t.insert(19, QStringLiteral("With ramp down (%1 seconds) shorter than 3 seconds stimulation could be "
                                "uncomfortable or even dangerous."));
    return t;
}

QHash<int, QString> buildBasicTable(const QHash<int, QString> &advanced)
{
    // Starting from the Advanced texts means every key not replaced here reads the same in both
    // tables; keys 2, 3 and 15 share one percentage text, with %1 for the sum and $1 and $2 for
    // the range.
    QHash<int, QString> t = advanced;
    const QString percentages = QStringLiteral("Return percentages add up to %1%. They must add to $1% - $2%.");
    t.insert(2, percentages);
    t.insert(3, percentages);
    t.insert(15, percentages);
    t.insert(8, QStringLiteral("In a Basic protocol, a Stimulation electrode can not be used without using at "
                               "least one Return electrode."));
    t.insert(9, QStringLiteral("Only one Stimulation electrode can be used in a Basic protocol.\nPlease check "
                               "electrode%2 %1."));
    t.insert(14, QStringLiteral("The maximum current through the Stimulation channel in %1 will add up to $2 and "
                                "exceed the limit of $1mA after $3 seconds."));
    return t;
}

// Finds the "%N" markers (N from 1 to 99) of a text, as QString::arg understands them.
struct Marker
{
    int position;
    int length;
    int number;
};

QVector<Marker> findMarkers(const QString &text)
{
    // One or two digits after % are read, so "%12" is marker 12, and "%1%." is marker 1 followed
    // by a literal "%."; "%0" is skipped.
    QVector<Marker> markers;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%') || i + 1 >= text.size() || !text.at(i + 1).isDigit())
            continue;
        int number = text.at(i + 1).digitValue();
        int length = 2;
        if (i + 2 < text.size() && text.at(i + 2).isDigit()) {
            number = number * 10 + text.at(i + 2).digitValue();
            length = 3;
        }
        if (number > 0)
            markers.append({i, length, number});
    }
    return markers;
}

// Replaces the lowest-numbered marker by first and the next one by second, in one pass over
// the table text, so that inserted values are never taken for markers themselves.
QString fillMarkers(const QString &text, const QString &first, const QString &second)
{
    // Only the two lowest marker numbers are filled, at every occurrence, and higher markers stay
    // as text. Example: "electrode%2 %1" with first "A,B" and second "s" becomes "electrodes A,B";
    // a text with only %1 leaves next at 100, so nothing else matches.
    const QVector<Marker> markers = findMarkers(text);
    if (markers.isEmpty())
        return text;
    int lowest = 100, next = 100;
    for (const Marker &m : markers)
        lowest = qMin(lowest, m.number);
    for (const Marker &m : markers)
        if (m.number > lowest)
            next = qMin(next, m.number);
    QString out;
    int from = 0;
    // Markers come in text order, so copying the gap before each one from from rebuilds the text
    // left to right.
    for (const Marker &m : markers) {
        if (m.number != lowest && m.number != next)
            continue;
        out += text.midRef(from, m.position - from);
        out += m.number == lowest ? first : second;
        from = m.position + m.length;
    }
    out += text.midRef(from);
    return out;
}

// Filled before main() runs, like the other process-wide tables of the program.
struct TablesAtStart
{
    TablesAtStart()
    {
        // basicValidationMessages itself calls advancedValidationMessages, whose static is built
        // on first use, so these two tables do not depend on the order of static initialisation
        // across source files.
        advancedValidationMessages();
        basicValidationMessages();
    }
} tablesAtStart;

} // namespace

const QHash<int, QString> &advancedValidationMessages()
{
    static const QHash<int, QString> table = buildAdvancedTable();
    return table;
}

const QHash<int, QString> &basicValidationMessages()
{
    static const QHash<int, QString> table = buildBasicTable(advancedValidationMessages());
    return table;
}

bool renderValidationMessages(int protocolType, const ProtocolValidationResult &result, QString &out)
{
    // Each key in result gives one line: its text from the table for the protocol type, empty for
    // an unknown key; %1 filled with the values joined by commas and %2 with "s" when there are
    // several; then each recorded $N token replaced by its values joined by commas. Example: key 7
    // with value Fp1 and $1 = 2 gives "The maximum current per channel cannot exceed 2mA." and
    // "Please check electrode Fp1." on two lines.
    const QHash<int, QString> &table = protocolType == ProtocolSessionConfiguration::Advanced
                                           ? advancedValidationMessages()
                                           : basicValidationMessages();
    for (auto it = result.messageValues.constBegin(); it != result.messageValues.constEnd(); ++it) {
        const QStringList &values = it.value();
        out += fillMarkers(table.value(it.key()), values.join(QLatin1Char(',')),
                           values.size() > 1 ? QStringLiteral("s") : QString());
        const auto pairs = result.placeholderValues.value(it.key());
        for (const auto &pair : pairs)
            out.replace(pair.first, pair.second.join(QLatin1Char(',')), Qt::CaseSensitive);
        out += QLatin1Char('\n');
    }
    return !out.isEmpty();
}

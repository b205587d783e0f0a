/*
 * Reads tables of expected widgets and checks a built window against them, returning every
 * mismatch or syntax error as a line of text. readFormTable gathers the *.tbl files of a folder;
 * parseFormTable splits each row with tokenize and parses its key=value fields through parseValue
 * and unquote. checkFormTree finds each row's object by name, checks class, parent, page and
 * geometry, then compares what describe reads from the widget against the row, or against
 * defaultsFor's snapshot of a fresh widget for keys the row omits. formFileObjectNames and
 * slotsWithoutObject match a .ui file's object names against a class's on_ slots.
 */
#include "formtree.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <memory>

// A scalar yields its single value, or an empty string when values is empty; a list is rendered as
// ["a", "b"], with each element wrapped in quotes but inner quotes left unescaped.
QString FormValue::text() const
{
    if (!isList)
        return values.value(0);
    QStringList quoted;
    for (const QString &v : values)
        quoted << QLatin1Char('"') + v + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Rows with the same name collapse into one entry.
QSet<QString> FormTable::names() const
{
    QSet<QString> set;
    for (const FormRow &row : rows)
        set.insert(row.name);
    return set;
}

namespace {

// Splits a row into blank-separated tokens; blanks inside "..." or [...] belong to the token.
bool tokenize(const QString &line, QStringList *tokens, QString *error)
{
    QString current;
    bool inQuote = false;
    int depth = 0;
    // Tracks whether current holds anything, so runs of blanks produce no empty tokens.
    bool any = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuote) {
            current += c;
            // Inside a string a backslash copies the next character too, so \" does not end it;
            // escapes stay raw for unquote to translate.
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                current += line.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuote = false;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']')) {
            // A ] with no open [ fails at once rather than at the end of the row.
            if (--depth < 0) {
                *error = QStringLiteral("unbalanced ]");
                return false;
            }
        } else if (c.isSpace() && depth == 0) {
            if (any)
                tokens->append(current);
            current.clear();
            any = false;
            continue;
        }
        current += c;
        any = true;
    }
    // An open string or bracket at the end of the row rejects the whole row.
    if (inQuote || depth != 0) {
        *error = inQuote ? QStringLiteral("unterminated string") : QStringLiteral("unterminated list");
        return false;
    }
    if (any)
        tokens->append(current);
    return true;
}

bool unquote(const QString &raw, QString *out, QString *error)
{
    // Surrounding blanks are dropped, which also trims list elements cut at commas; an unquoted
    // value is returned as is.
    const QString s = raw.trimmed();
    if (!s.startsWith(QLatin1Char('"'))) {
        *out = s;
        return true;
    }
    // A lone quote character fails here, while "" gives an empty string.
    if (s.size() < 2 || !s.endsWith(QLatin1Char('"'))) {
        *error = QStringLiteral("bad string %1").arg(s);
        return false;
    }
    QString result;
    for (int i = 1; i < s.size() - 1; ++i) {
        QChar c = s.at(i);
        if (c == QLatin1Char('\\') && i + 1 < s.size() - 1) {
            const QChar n = s.at(++i);
            if (n == QLatin1Char('n'))
                result += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                result += QLatin1Char('\t');
            else
                result += n;
        } else if (c == QLatin1Char('"')) {
            *error = QStringLiteral("unescaped quote in %1").arg(s);
            return false;
        } else {
            result += c;
        }
    }
    *out = result;
    return true;
}

bool parseValue(const QString &raw, FormValue *value, QString *error)
{
    // Anything not starting with [ is a scalar, quoted or bare.
    if (!raw.startsWith(QLatin1Char('['))) {
        QString v;
        if (!unquote(raw, &v, error))
            return false;
        value->values = QStringList{v};
        return true;
    }
    value->isList = true;
    // Drops the first and last characters, taken to be the brackets.
    const QString inner = raw.mid(1, raw.size() - 2);
    QString current;
    bool inQuote = false;
    bool any = false;
    auto flush = [&]() -> bool {
        QString v;
        if (!unquote(current, &v, error))
            return false;
        value->values << v;
        current.clear();
        return true;
    };
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (inQuote) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < inner.size())
                current += inner.at(++i);
            else if (c == QLatin1Char('"'))
                inQuote = false;
            continue;
        }
        // No continue after an opening quote: the quote itself is appended below, so unquote later
        // sees the quoted form.
        if (c == QLatin1Char('"'))
            inQuote = true;
        // Commas outside strings end an element: [a, "b,c"] gives a and b,c.
        if (c == QLatin1Char(',')) {
            if (!flush())
                return false;
            continue;
        }
        current += c;
        if (!c.isSpace())
            any = true;
    }
    // any is not reset after a comma, so once a non-blank character has appeared the text after
    // the last comma is always flushed: [a,] gives a and an empty string, while [] and [ ] give an
    // empty list.
    if (any || !value->values.isEmpty())
        return flush();
    return true;
}

// Keys describe can report; each one it reports for a widget is compared even when the row omits
// it.
const QStringList &alwaysKeys()
{
    static const QStringList keys{QStringLiteral("text"), QStringLiteral("tip"), QStringLiteral("enabled"),
                                  QStringLiteral("checked"), QStringLiteral("min"), QStringLiteral("max"),
                                  QStringLiteral("step"), QStringLiteral("value"), QStringLiteral("decimals"),
                                  QStringLiteral("page"), QStringLiteral("items"), QStringLiteral("index")};
    return keys;
}

// Keys checked only when a row names them; prop:NAME reads any property by name.
bool isOptionalKey(const QString &key)
{
    static const QStringList keys{QStringLiteral("font"), QStringLiteral("suffix"), QStringLiteral("prefix"),
                                  QStringLiteral("format"), QStringLiteral("visible"), QStringLiteral("minsize")};
    return keys.contains(key) || key.startsWith(QLatin1String("prop:"));
}

// Qt::mightBeRichText is a guess from the markup; when it fires, the HTML is rendered to plain
// text so rows can state the visible text.
QString plain(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

FormValue scalar(const QString &v)
{
    FormValue value;
    value.values = QStringList{v};
    return value;
}

// Twelve significant digits keep binary noise out of the text: 0.1 prints as 0.1 and 2147483647 in
// full, while 1e12 prints as 1e+12.
FormValue number(double v)
{
    return scalar(QString::number(v, 'g', 12));
}

QString timeText(const QTime &t)
{
    // Whole seconds only, so milliseconds never cause a mismatch.
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// The values of the always-compared keys that apply to this widget's class.
QMap<QString, FormValue> describe(QWidget *w)
{
    QMap<QString, FormValue> d;
    d[QStringLiteral("tip")] = scalar(plain(w->toolTip()));
    // WA_ForceDisabled is set only by setEnabled(false) on this widget itself, so a widget
    // disabled merely through a disabled ancestor still reads 1.
    d[QStringLiteral("enabled")] = scalar(w->testAttribute(Qt::WA_ForceDisabled) ? QStringLiteral("0") : QStringLiteral("1"));
    if (auto *label = qobject_cast<QLabel *>(w))
        d[QStringLiteral("text")] = scalar(plain(label->text()));
    // Later casts overwrite earlier keys; the text-bearing classes tested here do not overlap, and
    // QTextBrowser is covered as a QTextEdit.
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        d[QStringLiteral("text")] = scalar(button->text());
        d[QStringLiteral("checked")] = scalar(button->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        d[QStringLiteral("text")] = scalar(edit->text());
    if (auto *edit = qobject_cast<QTextEdit *>(w))
        d[QStringLiteral("text")] = scalar(edit->toPlainText());
    if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
        d[QStringLiteral("text")] = scalar(edit->toPlainText());
    if (auto *box = qobject_cast<QGroupBox *>(w)) {
        d[QStringLiteral("text")] = scalar(box->title());
        d[QStringLiteral("checked")] = scalar(box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        FormValue items;
        items.isList = true;
        for (int i = 0; i < combo->count(); ++i)
            items.values << combo->itemText(i);
        d[QStringLiteral("items")] = items;
        d[QStringLiteral("index")] = number(combo->currentIndex());
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(w))
        d[QStringLiteral("index")] = number(tabs->currentIndex());
    if (auto *stack = qobject_cast<QStackedWidget *>(w))
        d[QStringLiteral("index")] = number(stack->currentIndex());
    if (auto *box = qobject_cast<QToolBox *>(w))
        d[QStringLiteral("index")] = number(box->currentIndex());
    if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        d[QStringLiteral("min")] = number(spin->minimum());
        d[QStringLiteral("max")] = number(spin->maximum());
        d[QStringLiteral("step")] = number(spin->singleStep());
        d[QStringLiteral("value")] = number(spin->value());
    }
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(w)) {
        d[QStringLiteral("min")] = number(spin->minimum());
        d[QStringLiteral("max")] = number(spin->maximum());
        d[QStringLiteral("step")] = number(spin->singleStep());
        d[QStringLiteral("value")] = number(spin->value());
        d[QStringLiteral("decimals")] = number(spin->decimals());
    }
    if (auto *edit = qobject_cast<QDateTimeEdit *>(w)) {
        // QTimeEdit derives from QDateTimeEdit, so it is told apart to report times alone;
        // QDateEdit and QDateTimeEdit report full ISO date-times.
        if (qobject_cast<QTimeEdit *>(w)) {
            d[QStringLiteral("min")] = scalar(timeText(edit->minimumTime()));
            d[QStringLiteral("max")] = scalar(timeText(edit->maximumTime()));
            d[QStringLiteral("value")] = scalar(timeText(edit->time()));
        } else {
            d[QStringLiteral("min")] = scalar(edit->minimumDateTime().toString(Qt::ISODate));
            d[QStringLiteral("max")] = scalar(edit->maximumDateTime().toString(Qt::ISODate));
            d[QStringLiteral("value")] = scalar(edit->dateTime().toString(Qt::ISODate));
        }
    }
    // Covers QSlider, QScrollBar and QDial through their common base.
    if (auto *slider = qobject_cast<QAbstractSlider *>(w)) {
        d[QStringLiteral("min")] = number(slider->minimum());
        d[QStringLiteral("max")] = number(slider->maximum());
        d[QStringLiteral("step")] = number(slider->singleStep());
        d[QStringLiteral("page")] = number(slider->pageStep());
        d[QStringLiteral("value")] = number(slider->value());
    }
    if (auto *bar = qobject_cast<QProgressBar *>(w)) {
        d[QStringLiteral("min")] = number(bar->minimum());
        d[QStringLiteral("max")] = number(bar->maximum());
        d[QStringLiteral("value")] = number(bar->value());
    }
    return d;
}

using Factory = std::function<QWidget *()>;

// Standard classes whose fresh instances supply default values; each factory returns a parentless
// widget that the caller must delete.
const QHash<QString, Factory> &factories()
{
    static const QHash<QString, Factory> map{
        {QStringLiteral("QWidget"), [] { return new QWidget; }},
        {QStringLiteral("QMainWindow"), [] { return new QMainWindow; }},
        {QStringLiteral("QFrame"), [] { return new QFrame; }},
        {QStringLiteral("QLabel"), [] { return new QLabel; }},
        {QStringLiteral("QPushButton"), [] { return new QPushButton; }},
        {QStringLiteral("QToolButton"), [] { return new QToolButton; }},
        {QStringLiteral("QCheckBox"), [] { return new QCheckBox; }},
        {QStringLiteral("QRadioButton"), [] { return new QRadioButton; }},
        {QStringLiteral("QComboBox"), [] { return new QComboBox; }},
        {QStringLiteral("QLineEdit"), [] { return new QLineEdit; }},
        {QStringLiteral("QTextEdit"), [] { return new QTextEdit; }},
        {QStringLiteral("QTextBrowser"), [] { return new QTextBrowser; }},
        {QStringLiteral("QPlainTextEdit"), [] { return new QPlainTextEdit; }},
        {QStringLiteral("QSpinBox"), [] { return new QSpinBox; }},
        {QStringLiteral("QDoubleSpinBox"), [] { return new QDoubleSpinBox; }},
        {QStringLiteral("QTimeEdit"), [] { return new QTimeEdit; }},
        {QStringLiteral("QDateEdit"), [] { return new QDateEdit; }},
        {QStringLiteral("QDateTimeEdit"), [] { return new QDateTimeEdit; }},
        {QStringLiteral("QSlider"), [] { return new QSlider; }},
        {QStringLiteral("QScrollBar"), [] { return new QScrollBar; }},
        {QStringLiteral("QDial"), [] { return new QDial; }},
        {QStringLiteral("QProgressBar"), [] { return new QProgressBar; }},
        {QStringLiteral("QTabWidget"), [] { return new QTabWidget; }},
        {QStringLiteral("QStackedWidget"), [] { return new QStackedWidget; }},
        {QStringLiteral("QToolBox"), [] { return new QToolBox; }},
        {QStringLiteral("QGroupBox"), [] { return new QGroupBox; }},
        {QStringLiteral("QTableWidget"), [] { return new QTableWidget; }},
        {QStringLiteral("QListWidget"), [] { return new QListWidget; }},
        {QStringLiteral("QTreeWidget"), [] { return new QTreeWidget; }},
        {QStringLiteral("QStatusBar"), [] { return new QStatusBar; }},
    };
    return map;
}

// What a freshly made widget of the object's class (or of its nearest standard
// base class) reports: the expectation for every key a row leaves out.
QMap<QString, FormValue> defaultsFor(const QMetaObject *meta)
{
    // Filled once per class name and kept for the whole process, so each baseline widget is built
    // at most once.
    static QHash<QString, QMap<QString, FormValue>> cache;
    // Walks up the class chain to the first listed class: a QPushButton subclass not in the map
    // gets QPushButton's defaults, and the test window gets QMainWindow's.
    for (const QMetaObject *m = meta; m; m = m->superClass()) {
        const QString cls = QString::fromLatin1(m->className());
        const auto it = factories().find(cls);
        if (it == factories().end())
            continue;
        auto cached = cache.find(cls);
        if (cached == cache.end()) {
            // The temporary widget is deleted as soon as it has been described.
            std::unique_ptr<QWidget> fresh((*it)());
            cached = cache.insert(cls, describe(fresh.get()));
        }
        return *cached;
    }
    // Reached only when no class in the chain is listed, which cannot happen for a widget since
    // QWidget is listed; every default then reads as empty.
    return {};
}

bool sameValue(const FormValue &expected, const FormValue &actual)
{
    // List elements must match exactly and in order; a missing key's empty FormValue never equals
    // a one-value scalar, so it shows as a difference.
    if (expected.isList != actual.isList || expected.values.size() != actual.values.size())
        return false;
    for (int i = 0; i < expected.values.size(); ++i) {
        const QString &e = expected.values.at(i);
        const QString &a = actual.values.at(i);
        if (e == a)
            continue;
        if (expected.isList)
            return false;
        // Scalars that differ as text still match when both parse as numbers within a relative
        // 1e-9 of the expected value, measured against at least 1: 5 matches 5.0 and 1e3 matches
        // 1000.
        bool okE = false;
        bool okA = false;
        const double de = e.toDouble(&okE);
        const double da = a.toDouble(&okA);
        if (!okE || !okA || std::fabs(de - da) > 1e-9 * std::max(1.0, std::fabs(de)))
            return false;
    }
    return true;
}

// Builds family,size,bold-or-normal with an optional fourth part for italic, such as
// Arial,10,bold,upright; pointSize is -1 for fonts sized in pixels.
QString fontText(const QFont &font, bool withItalic)
{
    QString s = QStringLiteral("%1,%2,%3").arg(font.family()).arg(font.pointSize())
                    .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"));
    if (withItalic)
        s += font.italic() ? QStringLiteral(",italic") : QStringLiteral(",upright");
    return s;
}

// Quotes a scalar for messages and escapes its newlines so each difference stays on one line;
// lists already carry their own quotes.
QString quoted(const FormValue &v)
{
    if (v.isList)
        return v.text();
    QString s = v.text();
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QList<QObject *> objectsNamed(QWidget *window, const QString &name)
{
    // findChildren searches all descendants by default; the window itself is added first when its
    // own name matches, so callers can demand exactly one hit.
    QList<QObject *> found = window->findChildren<QObject *>(name);
    if (window->objectName() == name)
        found.prepend(window);
    return found;
}

} // namespace

// Rows are blank-separated: NAME CLASS PARENT GEOMETRY followed by key=value fields. A bad row
// adds one error naming its file and first line and is skipped, while the other rows still parse.
FormTable parseFormTable(const QString &text, const QString &fileName)
{
    FormTable table;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString pending;
    int pendingLine = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Blank and # lines are skipped only between rows; inside a continued row they are
        // appended, so a blank line ends the continuation.
        if (pending.isEmpty() && (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))))
            continue;
        if (pending.isEmpty())
            pendingLine = i + 1;
        // A trailing backslash, alone or after a blank, joins the next line with a single space.
        if (trimmed.endsWith(QLatin1String(" \\")) || trimmed == QLatin1String("\\")) {
            pending += trimmed.left(trimmed.size() - 1) + QLatin1Char(' ');
            // On the last line there is nothing to join, so whatever is pending is parsed now.
            if (i + 1 < lines.size())
                continue;
        } else {
            pending += trimmed;
        }
        const QString row = pending;
        pending.clear();
        const QString where = QStringLiteral("%1:%2: ").arg(fileName).arg(pendingLine);

        QStringList tokens;
        QString error;
        if (!tokenize(row, &tokens, &error)) {
            table.errors << where + error;
            continue;
        }
        if (tokens.size() < 4) {
            table.errors << where + QStringLiteral("a row needs NAME CLASS PARENT GEOMETRY");
            continue;
        }
        FormRow r;
        r.file = fileName;
        r.line = pendingLine;
        r.name = tokens.at(0);
        r.className = tokens.at(1);
        r.parent = tokens.at(2);
        const int hash = r.parent.indexOf(QLatin1Char('#'));
        // PARENT written as tabs#2 means page 2 of the container tabs; hash > 0 keeps a name that
        // starts with # intact, and a non-number or negative index is an error.
        if (hash > 0) {
            bool ok = false;
            r.pageIndex = r.parent.mid(hash + 1).toInt(&ok);
            r.parent = r.parent.left(hash);
            if (!ok || r.pageIndex < 0) {
                table.errors << where + QStringLiteral("bad page index in %1").arg(tokens.at(2));
                continue;
            }
        }
        r.geometry = tokens.at(3);
        // Geometry is - to skip the check, x,y,w,h with x and y possibly negative, or WxH to check
        // only the size, as in 10,-5,200,30 or 640x480.
        static const QRegularExpression geometryPattern(
            QStringLiteral("^(-|-?\\d+,-?\\d+,\\d+,\\d+|\\d+x\\d+)$"));
        if (!geometryPattern.match(r.geometry).hasMatch()) {
            table.errors << where + QStringLiteral("%1: bad geometry %2").arg(r.name, r.geometry);
            continue;
        }
        bool good = true;
        for (int t = 4; t < tokens.size(); ++t) {
            const int eq = tokens.at(t).indexOf(QLatin1Char('='));
            // eq <= 0 rejects both a field without = and one starting with =.
            if (eq <= 0) {
                table.errors << where + QStringLiteral("%1: expected key=value, got %2").arg(r.name, tokens.at(t));
                good = false;
                break;
            }
            const QString key = tokens.at(t).left(eq);
            // The first bad field drops the whole row, so later fields on it go unchecked.
            if (!alwaysKeys().contains(key) && !isOptionalKey(key)) {
                table.errors << where + QStringLiteral("%1: unknown key %2").arg(r.name, key);
                good = false;
                break;
            }
            if (r.fields.contains(key)) {
                table.errors << where + QStringLiteral("%1: key %2 given twice").arg(r.name, key);
                good = false;
                break;
            }
            FormValue value;
            // A field such as text= with nothing after it parses as an empty string.
            if (!parseValue(tokens.at(t).mid(eq + 1), &value, &error)) {
                table.errors << where + QStringLiteral("%1: %2").arg(r.name, error);
                good = false;
                break;
            }
            r.fields.insert(key, value);
        }
        if (good)
            table.rows << r;
    }
    return table;
}

FormTable readFormTable(const QString &folder)
{
    FormTable all;
    const QDir dir(folder);
    // Sorted by name, so when two files define the same object the one earlier alphabetically
    // keeps the row and the later one is reported.
    const QStringList files = dir.entryList(QStringList{QStringLiteral("*.tbl")}, QDir::Files, QDir::Name);
    // A folder without tables is an error, but the empty table is still returned.
    if (files.isEmpty())
        all.errors << QStringLiteral("%1: no *.tbl files").arg(folder);
    QHash<QString, QString> seen;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            all.errors << QStringLiteral("%1: cannot read").arg(name);
            continue;
        }
        const FormTable part = parseFormTable(QString::fromUtf8(file.readAll()), name);
        // Parse errors of each file are kept even when its good rows are used.
        all.errors << part.errors;
        for (const FormRow &row : part.rows) {
            const QString where = QStringLiteral("%1:%2").arg(row.file).arg(row.line);
            if (seen.contains(row.name)) {
                all.errors << QStringLiteral("%1: %2 already has a row at %3").arg(where, row.name, seen.value(row.name));
                continue;
            }
            seen.insert(row.name, where);
            all.rows << row;
        }
    }
    return all;
}

QStringList checkFormTree(QWidget *window, const QVector<FormRow> &rows)
{
    QStringList diffs;
    // Fonts inherited through style-sheet parents are resolved when a widget is polished.
    window->ensurePolished();
    for (const FormRow &row : rows) {
        const QString &n = row.name;
        const QList<QObject *> found = objectsNamed(window, n);
        // A name that matches no object, or several, skips every other check on that row.
        if (found.size() != 1) {
            diffs << QStringLiteral("%1: %2 objects of that name").arg(n).arg(found.size());
            continue;
        }
        QObject *obj = found.first();
        const QString cls = QString::fromLatin1(obj->metaObject()->className());
        // The window itself only has to inherit the row's class, so a row can name a base class
        // such as QMainWindow; every other object must have exactly that class.
        if (obj == window ? !obj->inherits(row.className.toLatin1().constData()) : cls != row.className)
            diffs << QStringLiteral("%1: class: expected %2, found %3").arg(n, row.className, cls);

        auto *w = qobject_cast<QWidget *>(obj);
        QString pageText;
        bool isTabPage = false;
        if (row.parent == QLatin1String("-")) {
            if (obj->parent())
                diffs << QStringLiteral("%1: parent: expected none, found %2").arg(n, obj->parent()->objectName());
        } else if (row.pageIndex >= 0) {
            const QList<QObject *> containers = objectsNamed(window, row.parent);
            QWidget *container = containers.size() == 1 ? qobject_cast<QWidget *>(containers.first()) : nullptr;
            // -2 marks a container that has no pages, which cannot be confused with the -1 indexOf
            // returns for a widget not among the pages.
            int index = -2;
            // Pages are located through the container's indexOf rather than their parent, since
            // QTabWidget and QToolBox keep their pages inside internal child widgets.
            if (auto *tabs = qobject_cast<QTabWidget *>(container)) {
                index = tabs->indexOf(w);
                isTabPage = true;
                pageText = tabs->tabText(index);
            } else if (auto *stack = qobject_cast<QStackedWidget *>(container)) {
                index = stack->indexOf(w);
            } else if (auto *box = qobject_cast<QToolBox *>(container)) {
                index = box->indexOf(w);
                isTabPage = true;
                pageText = box->itemText(index);
            }
            if (index == -2)
                diffs << QStringLiteral("%1: parent: %2 is no page container").arg(n, row.parent);
            else if (index != row.pageIndex)
                diffs << QStringLiteral("%1: parent: expected page %3 of %2, found index %4")
                             .arg(n, row.parent).arg(row.pageIndex).arg(index);
        } else {
            // Parents are compared by object name, with (none) for a parentless object.
            const QString actual = obj->parent() ? obj->parent()->objectName() : QStringLiteral("(none)");
            if (actual != row.parent)
                diffs << QStringLiteral("%1: parent: expected %2, found %3").arg(n, row.parent, actual);
        }

        if (row.geometry != QLatin1String("-")) {
            if (!w) {
                diffs << QStringLiteral("%1: geometry: not a widget").arg(n);
            } else if (row.geometry.contains(QLatin1Char('x'))) {
                const QString actual = QStringLiteral("%1x%2").arg(w->width()).arg(w->height());
                if (actual != row.geometry)
                    diffs << QStringLiteral("%1: size: expected %2, found %3").arg(n, row.geometry, actual);
            } else {
                const QRect g = w->geometry();
                const QString actual = QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
                if (actual != row.geometry)
                    diffs << QStringLiteral("%1: geometry: expected %2, found %3").arg(n, row.geometry, actual);
            }
        }

        // Non-widgets such as layouts support only prop: keys; any other key on them is reported.
        if (!w) {
            for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it) {
                if (it.key().startsWith(QLatin1String("prop:"))) {
                    const QString actual = obj->property(it.key().mid(5).toLatin1().constData()).toString();
                    if (!sameValue(it.value(), scalar(actual)))
                        diffs << QStringLiteral("%1: %2: expected %3, found \"%4\"").arg(n, it.key(), quoted(it.value()), actual);
                } else {
                    diffs << QStringLiteral("%1: %2: not a widget").arg(n, it.key());
                }
            }
            continue;
        }

        QMap<QString, FormValue> actual = describe(w);
        QMap<QString, FormValue> defaults = defaultsFor(obj->metaObject());
        // On a tab or tool box page, text means the page's label, expected to be empty unless the
        // row sets it.
        if (isTabPage) {
            actual[QStringLiteral("text")] = scalar(pageText);
            defaults[QStringLiteral("text")] = scalar(QString());
        }
        // Every key describe reports is compared, taking the row's value or else the default: a
        // QPushButton row without enabled still expects 1.
        for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
            const FormValue expected = row.fields.contains(it.key()) ? row.fields.value(it.key())
                                                                      : defaults.value(it.key());
            if (!sameValue(expected, it.value()))
                diffs << QStringLiteral("%1: %2: expected %3, found %4").arg(n, it.key(), quoted(expected), quoted(it.value()));
        }
        for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it) {
            const QString &key = it.key();
            const FormValue &expected = it.value();
            // Keys describe already handled were compared above; what remains are optional keys
            // and always-keys that do not apply to this class, such as items on a QLabel, which
            // end up as does not apply.
            if (actual.contains(key))
                continue;
            QString found;
            bool applies = true;
            if (key == QLatin1String("font")) {
                // The italic part is compared only when the expected text has four parts. If it
                // ends in ,normal and the font is upright, found's ,upright (eight characters)
                // becomes ,normal: expecting Arial,10,normal,normal turns a found
                // Arial,10,normal,upright into a match.
                const bool withItalic = expected.text().count(QLatin1Char(',')) >= 3;
                found = fontText(w->font(), withItalic);
                if (withItalic && !w->font().italic() && expected.text().endsWith(QLatin1String(",normal")))
                    found.replace(found.lastIndexOf(QLatin1String(",upright")), 8, QStringLiteral(",normal"));
            } else if (key == QLatin1String("suffix") || key == QLatin1String("prefix")) {
                // Spin boxes only; QDateTimeEdit derives from QAbstractSpinBox yet is excluded.
                applies = qobject_cast<QAbstractSpinBox *>(w) && !qobject_cast<QDateTimeEdit *>(w);
                found = w->property(key.toLatin1().constData()).toString();
            } else if (key == QLatin1String("format")) {
                if (auto *edit = qobject_cast<QDateTimeEdit *>(w))
                    found = edit->displayFormat();
                else if (auto *bar = qobject_cast<QProgressBar *>(w))
                    found = bar->format();
                else
                    applies = false;
            } else if (key == QLatin1String("visible")) {
                // isVisibleTo tells whether the widget would show once the window is shown, so
                // this works on a window that has never been shown.
                found = w->isVisibleTo(window) ? QStringLiteral("1") : QStringLiteral("0");
            } else if (key == QLatin1String("minsize")) {
                found = QStringLiteral("%1x%2").arg(w->minimumWidth()).arg(w->minimumHeight());
            } else if (key.startsWith(QLatin1String("prop:"))) {
                const QVariant v = w->property(key.mid(5).toLatin1().constData());
                // An invalid QVariant means the widget has no such property, reported as not
                // applying; a valid one is compared as text, so numbers still get sameValue's
                // tolerance.
                applies = v.isValid();
                found = v.toString();
            } else {
                applies = false;
            }
            if (!applies)
                diffs << QStringLiteral("%1: %2: does not apply to %3").arg(n, key, cls);
            else if (!sameValue(expected, scalar(found)))
                diffs << QStringLiteral("%1: %2: expected %3, found \"%4\"").arg(n, key, quoted(expected), found);
        }
    }
    return diffs;
}

// Collects the name attribute of every widget and layout element at any depth of a .ui file; error
// may be null. If the file cannot be opened the set is empty, and on an XML error the names read
// before it are still returned.
QSet<QString> formFileObjectNames(const QString &uiPath, QString *error)
{
    QSet<QString> names;
    QFile file(uiPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(uiPath);
        return names;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("widget") || xml.name() == QLatin1String("layout")) {
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    if (xml.hasError() && error)
        *error = xml.errorString();
    return names;
}

// Iterates from 0, so slots inherited from base classes are included; signatures come back
// normalized, such as on_cbxSChan1_currentIndexChanged(QString).
QStringList byNameSlots(const QMetaObject *windowClass)
{
    QStringList result;
    for (int i = 0; i < windowClass->methodCount(); ++i) {
        const QMetaMethod m = windowClass->method(i);
        if (m.methodType() == QMetaMethod::Slot && m.name().startsWith("on_"))
            result << QString::fromLatin1(m.methodSignature());
    }
    return result;
}

// Reports each on_ slot whose object, the text between on_ and the last underscore, is missing
// from objectNames.
QStringList slotsWithoutObject(const QMetaObject *windowClass, const QSet<QString> &objectNames)
{
    QStringList result;
    for (const QString &signature : byNameSlots(windowClass)) {
        const QString name = signature.left(signature.indexOf(QLatin1Char('(')));
        const int last = name.lastIndexOf(QLatin1Char('_'));
        // For on_btnDelta_3_clicked() the object is btnDelta_3; a name such as on_clicked has last
        // <= 3 and is always reported.
        const QString object = name.mid(3, last - 3);
        if (last <= 3 || !objectNames.contains(object))
            result << signature;
    }
    return result;
}

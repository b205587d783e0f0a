#include "qdotteddoublespinbox.h"

#include <QLocale>

#include <algorithm>

QDottedDoubleSpinBox::QDottedDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
}

QDottedDoubleSpinBox::~QDottedDoubleSpinBox() = default;

QString QDottedDoubleSpinBox::dotted(const QString &text, int decimals, QChar point)
{
    QString t = text;
    const int i = t.indexOf(QLatin1Char(','));
    if (i < 0)
        return t;
    t[i] = point;
    // Remove every later comma, keeping the one just replaced in place.
    for (int k = t.size() - 1; k > i; --k)
        if (t.at(k) == QLatin1Char(','))
            t.remove(k, 1);
    const int surplus = t.size() - (i + 1 + decimals);
    if (surplus > 0)
        t.chop(surplus);
    return t;
}

QString QDottedDoubleSpinBox::dottedNumber(const QString &text, QChar point) const
{
    QString head;
    QString body = text;
    QString tail;
    if (!prefix().isEmpty() && body.startsWith(prefix())) {
        head = prefix();
        body.remove(0, head.size());
    }
    if (!suffix().isEmpty() && body.endsWith(suffix())) {
        tail = suffix();
        body.chop(tail.size());
    }
    // A comma stands for the decimal point only where one can stand: the
    // box shows decimals and the number has no point of its own. Otherwise
    // it is a digit-group mark, as in the box's own text with group
    // separators shown ("1,234.50"), and the base class reads it.
    if (decimals() <= 0 || body.contains(point))
        return text;
    return head + dotted(body, decimals(), point) + tail;
}

double QDottedDoubleSpinBox::valueFromText(const QString &text) const
{
    const QChar point = QLocale().decimalPoint();
    // Where the comma is the locale's own decimal point the text needs no help.
    if (point == QLatin1Char(','))
        return QDoubleSpinBox::valueFromText(text);
    return QDoubleSpinBox::valueFromText(dottedNumber(text, point));
}

QString QDottedDoubleSpinBox::textFromValue(double value) const
{
    return QDoubleSpinBox::textFromValue(value);
}

QValidator::State QDottedDoubleSpinBox::validate(QString &input, int &pos) const
{
    const QChar point = QLocale().decimalPoint();
    if (point == QLatin1Char(',') || !input.contains(QLatin1Char(',')))
        return QDoubleSpinBox::validate(input, pos);
    QString t = dottedNumber(input, point);
    int p = std::min(pos, t.size());
    const QValidator::State state = QDoubleSpinBox::validate(t, p);
    return state;
}

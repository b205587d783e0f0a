#pragma once

#include <QDoubleSpinBox>

// A double spin box that also takes a comma as the decimal separator when the
// user types a number ("1,5" is 1.5); values are shown with the locale's point.
class QDottedDoubleSpinBox : public QDoubleSpinBox
{
public:
    explicit QDottedDoubleSpinBox(QWidget *parent = nullptr);
    ~QDottedDoubleSpinBox() override;

    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;
    // The typed text is judged as valueFromText will read it, so the comma
    // is not refused while typing.
    QValidator::State validate(QString &input, int &pos) const override;

    // The text with its first comma made the decimal point, later commas
    // dropped and digits beyond the precision cut off (cut, not rounded).
    static QString dotted(const QString &text, int decimals, QChar point);

private:
    // dotted() applied to the number alone: a prefix or suffix in the text
    // stays as it is and does not count as digits. A text whose number has
    // the locale's point already, or a box without decimals, keeps its commas
    // as digit-group marks.
    QString dottedNumber(const QString &text, QChar point) const;
};

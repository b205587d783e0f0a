#include "scaledrawbar.h"

#include <QString>

QwtText ScaleDrawBar::label(double value) const
{
    QString text = QString::number(value, 'g', 6);
    QwtText result(text);
    while (text.length() < 4) {
        text.insert(0, QLatin1Char(' '));
        // No MathML engine is installed, so this renders as the plain text.
        result = QwtText(text, QwtText::MathMLText);
    }
    return result;
}

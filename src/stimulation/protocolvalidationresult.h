#pragma once

#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// What the protocol checks found: message keys with the values for their "%1" marker, the
// values for their "$1".."$3" placeholders, and whether errors or warnings were recorded.
// The checks only add to a result; the caller starts with an empty one.
class ProtocolValidationResult
{
public:
    enum Flag : quint32 { ErrorFlag = 1u << 0, WarningFlag = 1u << 1 };

    QMap<int, QStringList> messageValues;
    QHash<int, QVector<QPair<QString, QStringList>>> placeholderValues;
    quint32 flags = 0;

    bool hasError() const { return flags & ErrorFlag; }
    bool hasWarning() const { return flags & WarningFlag; }

    // Helpers used by the checks.
    void addValue(int key, const QString &value) { messageValues[key].append(value); }
    void addPlaceholder(int key, const QString &placeholder, const QString &value)
    {
        placeholderValues[key].append(qMakePair(placeholder, QStringList(value)));
    }
    void recordError() { flags |= ErrorFlag; }
    void recordWarning() { flags |= WarningFlag; }
};

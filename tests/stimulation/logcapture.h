#pragma once
// Collects the debug-log lines written while an instance lives.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        _previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }

    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    bool contains(const QString &line) const { return lines().contains(line); }
    // Lines that start with the given prefix.
    QStringList withPrefix(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : lines())
            if (l.startsWith(prefix))
                out << l;
        return out;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
    QtMessageHandler _previous = nullptr;
};

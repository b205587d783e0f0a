#pragma once
// Collects the program's debug messages while an instance lives, so a test can check
// what was logged; the messages are kept off the test output. Messages may come from
// any thread. One capture at a time is active; an inner one hands back to the outer
// one when it ends.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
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
        std::lock_guard<std::mutex> lock(s_mutex);
        _outer = s_current;
        s_current = this;
        _previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        qInstallMessageHandler(_previous);
        s_current = _outer;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return _lines;
    }
    // Whether some line contains the text.
    bool contains(const QString &text) const { return count(text) > 0; }
    // Lines that contain the text.
    int count(const QString &text) const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        int n = 0;
        for (const QString &line : _lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    // Whether some line is exactly this text.
    bool hasLine(const QString &line) const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return _lines.contains(line);
    }
    // Lines that start with the prefix.
    QStringList withPrefix(const QString &prefix) const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        QStringList out;
        for (const QString &line : _lines)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        _lines.clear();
    }
    // Drops the messages instead of keeping them, for runs that log a lot.
    void setKeep(bool keep)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        _keep = keep;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        LogCapture *self = s_current;
        // Bounded, so a flood of log lines costs no more than this.
        if (self && self->_keep && self->_lines.size() < 100000)
            self->_lines.append(message);
    }

    static inline std::mutex s_mutex;
    static inline LogCapture *s_current = nullptr;
    LogCapture *_outer = nullptr;
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
    bool _keep = true;
};

#pragma once
// Collects the program's debug messages while it lives, so tests can check what was
// logged (and keep noisy runs quiet).

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    LogCapture() : _previous(qInstallMessageHandler(&LogCapture::handler)) { s_current = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        s_current = nullptr;
    }

    const QStringList &messages() const { return _messages; }
    bool contains(const QString &text) const
    {
        for (const QString &m : _messages)
            if (m.contains(text))
                return true;
        return false;
    }
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &m : _messages)
            n += m.contains(text) ? 1 : 0;
        return n;
    }
    void clear() { _messages.clear(); }
    // Keeps only a count, for runs that log a lot.
    void setKeep(bool keep) { _keep = keep; }
    int total() const { return _total; }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (!s_current)
            return;
        ++s_current->_total;
        if (s_current->_keep)
            s_current->_messages << message;
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler _previous;
    QStringList _messages;
    bool _keep = true;
    int _total = 0;
};

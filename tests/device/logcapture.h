#pragma once
// Collects the program's debug messages while it lives, so tests can check what was
// logged (and keep noisy runs quiet). Messages may come from any thread.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class LogCapture
{
public:
    LogCapture() : _previous(qInstallMessageHandler(&LogCapture::handler))
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_current = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        std::lock_guard<std::mutex> lock(s_mutex);
        s_current = nullptr;
    }

    QStringList messages() const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return _messages;
    }
    bool contains(const QString &text) const { return count(text) > 0; }
    int count(const QString &text) const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        int n = 0;
        for (const QString &m : _messages)
            n += m.contains(text) ? 1 : 0;
        return n;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        _messages.clear();
    }
    // Keeps only a count, for runs that log a lot.
    void setKeep(bool keep)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        _keep = keep;
    }
    int total() const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return _total;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_current)
            return;
        ++s_current->_total;
        if (s_current->_keep)
            s_current->_messages << message;
    }

    static inline std::mutex s_mutex;
    static inline LogCapture *s_current = nullptr;
    QtMessageHandler _previous;
    QStringList _messages;
    bool _keep = true;
    int _total = 0;
};

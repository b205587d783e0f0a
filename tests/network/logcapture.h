#pragma once
// Captures the debug log of a test while it lives.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the debug log while it lives (and keeps it off the test output).
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int count(const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const QString &line : qAsConst(m_lines))
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (LogCapture *self = s_current) {
            QMutexLocker lock(&self->m_mutex);
            // Bounded, so a flood of log lines costs no more than this.
            if (self->m_lines.size() < 100000)
                self->m_lines.append(message);
        }
    }
    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    QStringList m_lines;
};

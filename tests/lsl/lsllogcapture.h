/*
 * Captures Qt log messages for a test. The constructor makes this object the static current target
 * and installs a handler that appends each message under a mutex, up to 100000 lines; lines, count
 * and clear read or reset that list. The destructor reinstalls the handler found at construction
 * and clears the current target.
 */
#pragma once
// Collects the debug log of a test while it lives (and keeps it off the test output).

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LslLogCapture
{
public:
    LslLogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LslLogCapture::handler);
    }
    ~LslLogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines()
    {
        QMutexLocker lock(&m_mutex);
        // Returns a copy, so callers can use it without holding the lock.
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
        if (LslLogCapture *self = s_current) {
            QMutexLocker lock(&self->m_mutex);
            if (self->m_lines.size() < 100000)
                self->m_lines.append(message);
        }
    }
    static inline LslLogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    QStringList m_lines;
};

#pragma once
// A signal spy that records in the thread that made it.
//
// Qt's own spy connects directly, so a signal emitted on another thread (the reader's,
// the EDF export's, a server's, a device poll) grows its list on that thread while the
// test reads it on its own: a data race that the sanitizer reports as a use after free
// and a plain build meets as a rare crash or a wrong count. This spy connects with
// Qt::AutoConnection: a signal from the spy's own thread is recorded at once, as Qt's
// spy does, and one from another thread reaches the spy as a queued call, recorded when
// the test's thread runs its events (wait(), QTest::qWait, an event loop). Its
// interface is that of QSignalSpy, which the tests do not use.

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <cstdio>

class SignalSpy : public QObject, public QList<QList<QVariant>>
{
public:
    // A signal named as SIGNAL(name(types)) or as its bare signature.
    SignalSpy(const QObject *sender, const char *signal)
    {
        if (!sender || !signal) {
            std::fprintf(stderr, "SignalSpy: no sender or no signal\n");
            return;
        }
        QByteArray signature(signal);
        if (!signature.isEmpty() && signature.at(0) == '0' + QSIGNAL_CODE)
            signature.remove(0, 1);
        const int index = sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature.constData()));
        if (index < 0) {
            std::fprintf(stderr, "SignalSpy: %s has no signal %s\n", sender->metaObject()->className(),
                         signature.constData());
            return;
        }
        attach(sender, sender->metaObject()->method(index));
    }

    // A signal named by its member function: &Class::signal.
    template <typename Func>
    SignalSpy(const typename QtPrivate::FunctionPointer<Func>::Object *sender, Func signal)
    {
        static_assert(QtPrivate::FunctionPointer<Func>::IsPointerToMemberFunction, "SignalSpy takes a signal");
        attach(sender, QMetaMethod::fromSignal(signal));
    }

    SignalSpy(const SignalSpy &) = delete;
    SignalSpy &operator=(const SignalSpy &) = delete;

    bool isValid() const { return _signal.isValid(); }
    QByteArray signal() const { return _signal.isValid() ? _signal.methodSignature() : QByteArray(); }

    // Runs the test thread's events until one more emission is recorded or the time-out
    // passes; true when one was.
    bool wait(int timeoutMs = 5000)
    {
        if (_loop)
            return false; // a wait inside a wait on the same spy
        const int before = size();
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        _loop = &loop;
        loop.exec();
        _loop = nullptr;
        return size() > before;
    }

    // The spy's one slot, beyond QObject's own: the meta-object system calls it with the
    // signal's arguments, on the spy's thread.
    int qt_metacall(QMetaObject::Call call, int id, void **args) override
    {
        id = QObject::qt_metacall(call, id, args);
        if (id < 0)
            return id;
        if (call == QMetaObject::InvokeMetaMethod) {
            if (id == 0)
                record(args);
            --id;
        }
        return id;
    }

private:
    void attach(const QObject *sender, const QMetaMethod &signal)
    {
        if (!sender || !signal.isValid() || signal.methodType() != QMetaMethod::Signal) {
            std::fprintf(stderr, "SignalSpy: not a signal of that sender\n");
            return;
        }
        // The slot index just past QObject's own methods is the one qt_metacall answers.
        if (!QMetaObject::connect(sender, signal.methodIndex(), this, QObject::staticMetaObject.methodCount(),
                                  Qt::AutoConnection, nullptr)) {
            std::fprintf(stderr, "SignalSpy: could not connect to %s\n", signal.methodSignature().constData());
            return;
        }
        _signal = signal;
    }

    void record(void **args)
    {
        QList<QVariant> values;
        for (int i = 0; i < _signal.parameterCount(); ++i) {
            int type = _signal.parameterType(i);
            if (type == QMetaType::UnknownType)
                type = QMetaType::type(_signal.parameterTypes().at(i).constData());
            if (type == QMetaType::QVariant)
                values << *reinterpret_cast<const QVariant *>(args[i + 1]);
            else if (type != QMetaType::UnknownType)
                values << QVariant(type, args[i + 1]);
            else
                values << QVariant();
        }
        append(values);
        if (_loop)
            _loop->quit();
    }

    QMetaMethod _signal;
    QEventLoop *_loop = nullptr;
};

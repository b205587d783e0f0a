#pragma once

#include <QtGlobal>

// Mirror of one device register: its last value and whether a fresh value arrived
// since it was last taken.
class RegisterCell
{
public:
    void clear();
    void store(qint32 value);
    qint32 take();
    bool isPending() const { return _pending; }
    qint32 value() const { return _value; }

private:
    bool _pending = false;
    qint32 _value = 0;
};

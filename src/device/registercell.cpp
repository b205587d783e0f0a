/*
 * store sets the value and the pending flag; take clears only the flag and returns the value.
 */
#include "registercell.h"

void RegisterCell::clear()
{
    _pending = false;
    _value = 0;
}

void RegisterCell::store(qint32 value)
{
    _value = value;
    _pending = true;
}

qint32 RegisterCell::take()
{
    _pending = false;
    return _value;
}

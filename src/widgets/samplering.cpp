/*
 * Keeps a window of doubles in a circular array, where _start marks the oldest slot, _count is the
 * number of points held and physical() maps a logical position onto the array. Once the window is
 * full, push overwrites the oldest slot and moves _start on. setCapacity and reset rebuild the
 * array with _start at 0.
 */
#include "samplering.h"

#include <algorithm>

void SampleRing::reset(int capacity)
{
    capacity = std::max(0, capacity);
    _data.fill(0.0, capacity);
    _start = 0;
    _count = 0;
}

void SampleRing::setCapacity(int capacity)
{
    capacity = std::max(0, capacity);
    if (capacity == _data.size())
        return;
    // For example, squeezing 5 points into capacity 3 gives keep 3, and at(2), at(3) and at(4)
    // move to slots 0 to 2.
    const int keep = std::min(_count, capacity);
    QVector<double> next(capacity, 0.0);
    for (int i = 0; i < keep; ++i)
        next[i] = at(_count - keep + i);
    _data = next;
    _start = 0;
    _count = keep;
}

void SampleRing::push(double v, int limit)
{
    if (limit != _data.size())
        setCapacity(limit);
    const int cap = _data.size();
    if (cap == 0)
        return;
    if (_count < cap) {
        _data[physical(_count)] = v;
        ++_count;
    } else {
        _data[_start] = v;
        _start = (_start + 1 == cap) ? 0 : _start + 1;
    }
}

void SampleRing::fill(double v)
{
    for (int i = 0; i < _count; ++i)
        _data[physical(i)] = v;
}

void SampleRing::resize(int n, double v)
{
    n = std::max(0, n);
    if (n > _data.size())
        setCapacity(n);
    if (n < _count) {
        _count = n;
        return;
    }
    while (_count < n) {
        _data[physical(_count)] = v;
        ++_count;
    }
}

QVector<double> SampleRing::toVector() const
{
    QVector<double> out(_count);
    for (int i = 0; i < _count; ++i)
        out[i] = at(i);
    return out;
}

#pragma once

#include <QVector>

#include <algorithm>

// A fixed-capacity window of samples, oldest first. Appending to a full window
// drops its oldest point, so every push is O(1) whatever the window length.
// Position 0 is always the oldest point held.
class SampleRing
{
public:
    SampleRing() = default;

    int count() const { return _count; }
    int capacity() const { return _data.size(); }
    bool isEmpty() const { return _count == 0; }

    // Empties the window and gives it room for capacity points.
    void reset(int capacity);
    // Keeps the newest points that fit into the new capacity.
    void setCapacity(int capacity);
    // Appends v; once the window holds more than limit points the oldest goes.
    // A limit other than the capacity first resizes the window to it.
    void push(double v, int limit);
    // Every point held becomes v; the count is kept.
    void fill(double v);
    // The window holds exactly n points afterwards: points are added at the
    // newest end as `v`, or the newest surplus is cut.
    void resize(int n, double v);

    double at(int i) const { return _data.at(physical(i)); }
    void set(int i, double v) { _data[physical(i)] = v; }
    double newest(int back = 0) const { return at(_count - 1 - back); }

    // The points oldest first as two contiguous runs (the second may be empty).
    void segments(const double **first, int *firstCount, const double **second, int *secondCount) const
    {
        const int cap = _data.size();
        const int head = std::min(_count, cap - _start);
        *first = _data.constData() + _start;
        *firstCount = head;
        *second = _data.constData();
        *secondCount = _count - head;
    }

    // The points oldest first, as one vector.
    QVector<double> toVector() const;

private:
    int physical(int i) const
    {
        int p = _start + i;
        const int cap = _data.size();
        return p >= cap ? p - cap : p;
    }

    QVector<double> _data;
    int _start = 0;
    int _count = 0;
};

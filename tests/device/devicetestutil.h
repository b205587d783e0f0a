#pragma once
// Helpers shared by the device-link tests.

#include "simulator/deviceframeencoder.h"

#include <QByteArray>

#include <initializer_list>
#include <vector>

namespace devicetest {

inline QByteArray toBytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

// "SOF" + bytes + "EOF" (host to device) or "EOF\n" (device to host).
inline QByteArray hostFrame(std::initializer_list<int> inner)
{
    QByteArray f("SOF");
    for (int b : inner)
        f.append(char(b));
    f.append("EOF");
    return f;
}

inline QByteArray deviceFrame(std::initializer_list<int> inner)
{
    QByteArray f("SOF");
    for (int b : inner)
        f.append(char(b));
    f.append("EOF\n");
    return f;
}

} // namespace devicetest

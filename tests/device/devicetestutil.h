#pragma once
// Helpers shared by the device-link tests.

#include "simulator/deviceframeencoder.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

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

// A real-time stimulation file "wave.txt" in the folder: line i holds i * 10 on the first
// channel, -i on the last and "*" between; line `badLine` holds a value that is no number.
inline QString writeStimFile(const QTemporaryDir &dir, int lines, int badLine = -1)
{
    const QString path = dir.filePath("wave.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < lines; ++i) {
        if (i == badLine)
            f.write("12a\t0\t0\t0\t0\t0\t0\t0\n");
        else
            f.write(QByteArray::number(i * 10) + "\t*\t*\t*\t*\t*\t*\t" + QByteArray::number(-i) + "\n");
    }
    return path;
}

} // namespace devicetest

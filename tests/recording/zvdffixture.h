#pragma once
// Byte-level builders of ZVDF and SD-card files for the reader's tests, written from the
// record tables (not from the reader's decoder).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

namespace zvdffixture {

inline void put24(QByteArray &out, qint32 v)
{
    out.append(char((v >> 16) & 0xFF));
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}
inline void put16(QByteArray &out, qint32 v)
{
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}
inline void put32(QByteArray &out, qint32 v)
{
    out.append(char((v >> 24) & 0xFF));
    put24(out, v);
}

// A flat header of the given version ("" for none) and facts.
inline QByteArray flatHeader(const QString &version, int channels, int records, int rate, bool accelerometer,
                             bool stimulation, const QString &extra = QString())
{
    QString h = QStringLiteral("<_S_20200101000000>\n");
    if (!version.isEmpty())
        h += QStringLiteral(" <ZVDFversion>%1</ZVDFversion>\n").arg(version);
    h += QStringLiteral(" <StartDateEEG>1600000000000</StartDateEEG>\n");
    if (stimulation)
        h += QStringLiteral(" <StartDateStimulation>1600000000100</StartDateStimulation>\n");
    h += QStringLiteral(" <TotalNumberOfChannels>%1</TotalNumberOfChannels>\n").arg(channels);
    h += QStringLiteral(" <NumberOfRecordsOfEEG>%1</NumberOfRecordsOfEEG>\n").arg(records);
    h += QStringLiteral(" <EEGSamplingRate>%1</EEGSamplingRate>\n").arg(rate);
    if (accelerometer)
        h += QStringLiteral(" <NumberOfChannelsOfAccelerometer>3</NumberOfChannelsOfAccelerometer>\n");
    h += extra;
    h += QStringLiteral("</_S_20200101000000>\n");
    return h.toUtf8();
}

// Known record contents.
inline qint32 code(int channel, qint64 record) { return qint32((record * 131 + channel * 7919) % 200000) - 100000; }
inline qint32 axis(int k, qint64 field) { return qint32((k + 1) * 100 + field % 300) * (k == 1 ? -1 : 1); }
inline qint32 marker(qint64 record) { return record == 7 ? 5 : record == 9 ? 300 : record == 11 ? -2 : record == 13 ? 254 : record == 15 ? 255 : 0; }

// Records from record 0, in the layout of "1.2"/"1.3" (current) or the old one.
inline QByteArray records(qint64 count, int channels, bool accelerometer, bool stimulation, bool current)
{
    QByteArray out;
    for (qint64 r = 0; r < count; ++r) {
        if (accelerometer && r % 5 == 0)
            for (int k = 0; k < 3; ++k) {
                if (current)
                    put16(out, axis(k, r / 5));
                else
                    put24(out, axis(k, r / 5));
            }
        for (int c = 0; c < channels; ++c)
            put24(out, code(c, r));
        if (stimulation)
            for (int s = 0; s < 2 * channels; ++s)
                put24(out, qint32(r % 1000) + s);
        if (current)
            put32(out, marker(r));
        else
            out.append(char(uchar(marker(r) & 0xFF)));
    }
    return out;
}

inline QByteArray file(const QByteArray &header, qint64 dataStart, const QByteArray &recordBytes)
{
    QByteArray out = header;
    out.append(QByteArray(int(dataStart - header.size()), '\0'));
    return out + recordBytes;
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace zvdffixture

namespace sdfixture {

// Known SD-card record contents.
inline qint32 code(int channel, qint64 record) { return qint32((record * 97 + channel * 1009) % 100000) - 50000; }
inline qint16 count(int k, qint64 record) { return qint16((record % 500) * (k == 0 ? 1 : -1) + k * 7); }

// An SD-card file: 12-byte header with the channel text, optional channel block,
// `records` records, then 7 trailing bytes. `channelText` is the 3-character count.
inline QByteArray file(const QByteArray &channelText, int channels, bool withBlock, quint32 absentMask, qint64 records,
                       int trailing = 7)
{
    QByteArray out = "SDRECORD " + channelText;
    out = out.left(12);
    if (withBlock) {
        out += "CHINFO";
        out.append(char(absentMask >> 24));
        out.append(char(absentMask >> 16));
        out.append(char(absentMask >> 8));
        out.append(char(absentMask));
    }
    for (qint64 r = 0; r < records; ++r) {
        for (int c = 0; c < channels; ++c)
            if (!(withBlock && (absentMask & (1u << c))))
                zvdffixture::put24(out, code(c, r));
        for (int k = 0; k < 3; ++k) {
            const quint16 v = quint16(count(k, r));
            out.append(char(v & 0xFF)); // little-endian
            out.append(char(v >> 8));
        }
    }
    out += QByteArray(trailing, '\x5A');
    return out;
}

// In `folder`: an SD-card recording of 1000 records of 8 channels, "20200913123456.sdeeg",
// and the session file "s.info" that names it, with `more` (lines ending in CR LF) after
// its first five lines.
inline bool writeSession(const QString &folder, const QByteArray &more = QByteArray())
{
    const QByteArray info = "StartDate (first EEG timestamp): 1600000000000\r\n"
                            "SDCard Filename: 20200913123456.sdeeg\r\n"
                            "Total number of channels: 8\r\n"
                            "Number of records of EEG: 5\r\n"
                            "EEG sampling rate: 500 Samples/second\r\n"
                            + more;
    QFile session(folder + QStringLiteral("/s.info"));
    return zvdffixture::write(folder + QStringLiteral("/20200913123456.sdeeg"), file("008", 8, false, 0, 1000))
           && session.open(QIODevice::WriteOnly | QIODevice::Truncate) && session.write(info) == info.size();
}

} // namespace sdfixture

#pragma once
// SD-card sessions the window tests write for themselves: a recording as the amplifier
// leaves it when it records to its card, the session file naming the card's file beside
// it, the ".easy" of the same session, and the card's file holding the same samples.
// Opened through the session file, the window asks which of the two to open; the
// answerer below says "SD file".

#include "timeplotrecordings.h"

#include "../gui/windowtesthelpers.h"
#include "../widgets/modalanswer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <cmath>

namespace sdcardsession
{
// While it lives, the window's question which file of an SD-card session to open is
// answered with the button `buttonName` that reads `text`; message boxes are left alone.
// The question waits for its answer in an event loop of its own, which a quit request
// left by an earlier test of the program (its exit paths) would end at once, as if "Easy
// file" were answered: the application's own loop, run once, clears that request first.
class AnswerSessionQuestion : public modal::QuestionAnswerer
{
public:
    AnswerSessionQuestion(const QString &buttonName, const QString &text) : modal::QuestionAnswerer(buttonName, text)
    {
        EXPECT_EQ(windowtest::runApplicationLoop([] { QCoreApplication::exit(0); }), 0);
    }
};

// Answers "SD file".
class AnswerSdFile : public AnswerSessionQuestion
{
public:
    AnswerSdFile() : AnswerSessionQuestion(QStringLiteral("buttonAccept"), QStringLiteral("SD file")) {}
};

// Answers "Easy file".
class AnswerEasyFile : public AnswerSessionQuestion
{
public:
    AnswerEasyFile() : AnswerSessionQuestion(QStringLiteral("buttonReject"), QStringLiteral("Easy file")) {}
};

// The card's file of `channels` channels holding the EEG values (nanovolts) of every
// line of the text recording `easy`: a 12-byte header naming the channel count, records
// of 24-bit EEG codes (big-endian, 400000000 / 8388607 nV a step) and three 16-bit
// accelerometer counts (little-endian), and 7 trailing bytes. Empty when `easy` cannot
// be read.
inline QByteArray cardFileOf(const QString &easy, int channels)
{
    QFile text(easy);
    if (!text.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray out = "SDRECORD " + QByteArray::number(channels).rightJustified(3, '0');
    qint64 record = 0;
    for (const QByteArray &line : text.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < channels + 2)
            continue;
        for (int c = 0; c < channels; ++c) {
            const qint64 code = std::llround(fields.at(c).toLongLong() * 8388607.0 / 400000000.0);
            out.append(char((code >> 16) & 0xFF)).append(char((code >> 8) & 0xFF)).append(char(code & 0xFF));
        }
        for (int k = 0; k < 3; ++k) {
            const quint16 count = quint16(qint16((record % 500) * (k == 1 ? -1 : 1)));
            out.append(char(count & 0xFF)).append(char(count >> 8));
        }
        ++record;
    }
    return out + QByteArray(7, '\x5A');
}

// Writes `recording` as an SD-card session: base + ".info" naming `cardName` beside it,
// base + ".easy", and `cardName` with the same samples. A rate other than 500 or 1000 is
// written into the session file by hand, as the program records at those only. The
// session file's path, empty on failure.
inline QString write(timeplotfixture::Recording recording, const QString &base, const QString &cardName,
                     int statedRate = 0)
{
    recording.sdCardFileName = cardName;
    const QString info = recording.write(base);
    if (info.isEmpty())
        return QString();
    const QByteArray card = cardFileOf(base + QStringLiteral(".easy"), recording.channels);
    QFile cardFile(QFileInfo(info).absolutePath() + QLatin1Char('/') + cardName);
    if (card.size() <= 19 || !cardFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || cardFile.write(card) != card.size())
        return QString();
    if (statedRate > 0 && statedRate != recording.rate) {
        QFile session(info);
        if (!session.open(QIODevice::ReadOnly))
            return QString();
        QByteArray text = session.readAll();
        session.close();
        const QByteArray given = "EEG sampling rate: " + QByteArray::number(recording.rate) + " Samples/second\r\n";
        if (!text.contains(given))
            return QString();
        text.replace(given, "EEG sampling rate: " + QByteArray::number(statedRate) + " Samples/second\r\n");
        if (!session.open(QIODevice::WriteOnly | QIODevice::Truncate) || session.write(text) != text.size())
            return QString();
    }
    return info;
}

} // namespace sdcardsession

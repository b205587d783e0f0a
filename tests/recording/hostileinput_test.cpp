// Damaged recordings of every kind: bytes changed and files cut at arbitrary places.
// Opening, playing, seeking and converting them must end in a result or a message,
// never read outside what the file holds (the sanitizer build checks that).

#include "easyfixture.h"
#include "filereader.h"
#include "sessionfixtures.h"
#include "sessionwriters.h"
#include "zvdffixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Changes a few bytes among the first `span` (the whole file for 0) and/or cuts it.
QByteArray damaged(const QByteArray &good, std::mt19937 &random, int span = 0)
{
    QByteArray bytes = good;
    std::uniform_int_distribution<int> kind(0, 2);
    const int k = kind(random);
    if (k != 1) { // change a few bytes
        std::uniform_int_distribution<int> at(0, (span > 0 ? qMin(span, int(bytes.size())) : int(bytes.size())) - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int n = 0; n < 8; ++n)
            bytes[at(random)] = char(value(random));
    }
    if (k != 0) { // cut
        std::uniform_int_distribution<int> at(0, int(bytes.size()));
        bytes.truncate(at(random));
    }
    return bytes;
}

// Everything a user can do with an open recording, in one go.
void exercise(FileReader &reader, const QString &folder)
{
    reader.setDisplayedTime(2);
    if (reader.isBinaryFile())
        reader.readMilliSecondsBinary(300);
    else if (reader.isSDCardFile())
        reader.readMilliSecondsSDCard(300);
    else
        reader.readMilliSeconds(300);
    for (int second : {0, 1, 3, 100000})
        reader.goToSecond(second, 0);
    reader.setIsAccelerometerVisible(0);
    reader.exportToFile(folder + QStringLiteral("/out.easy"));
    reader.exportToFile(folder + QStringLiteral("/out.zvdf"));
    reader.createTemporaryFile(0, 2);
    reader.deleteTemporaryFile();
}

} // namespace

TEST(HostileInput, DamagedRecordingsOpenOrRefuseAndNeverReadOutside)
{
    registerRecordingMetaTypes();
    EasyFixture text;
    text.samples = 1500;
    text.accelerometer = true;
    text.triggers[10] = 3;
    QTemporaryDir source;
    ASSERT_TRUE(text.write(source.path() + "/t.easy"));
    QFile t(source.path() + "/t.easy");
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray textBytes = t.readAll();
    t.close();

    SessionFacts facts = sessionfixtures::amplifier();
    QString error;
    ASSERT_TRUE(writeInfoFile(source.path() + "/t.info", facts, &error));
    QFile i(source.path() + "/t.info");
    ASSERT_TRUE(i.open(QIODevice::ReadOnly));
    const QByteArray infoBytes = i.readAll();
    i.close();

    const QString zvdfPath = source.path() + "/z.zvdf";
    ASSERT_TRUE(zvdffixture::write(zvdfPath, zvdffixture::file(QByteArray(), 10240,
                                                               zvdffixture::records(1500, 8, true, false, true))));
    ASSERT_TRUE(writeZvdfHeader(zvdfPath, facts));
    QFile z(zvdfPath);
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    const QByteArray zvdfBytes = z.readAll();
    z.close();

    const QByteArray sdBytes = sdfixture::file("008", 8, true, 0x05, 1500);

    std::mt19937 random(20261214);
    int opened = 0; // damage that leaves a recording openable still plays and converts
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString d = dir.path();
        // A text recording opened directly and through its session file.
        ASSERT_TRUE(zvdffixture::write(d + "/r.easy", damaged(textBytes, random)));
        ASSERT_TRUE(zvdffixture::write(d + "/r.info", damaged(infoBytes, random)));
        for (const char *name : {"/r.easy", "/r.info"}) {
            FileReader reader;
            if (reader.startOpening(d + name, false, true))
                exercise(reader, d), ++opened;
        }
        // ZVDF: damaged in its header every other round, anywhere in the others.
        ASSERT_TRUE(zvdffixture::write(d + "/z.zvdf", damaged(zvdfBytes, random, round % 2 ? 3000 : 0)));
        {
            FileReader reader;
            if (reader.startOpening(d + "/z.zvdf"))
                exercise(reader, d), ++opened;
        }
        // SD card: directly and through a session file that names it.
        ASSERT_TRUE(zvdffixture::write(d + "/20200913123456.sdeeg", damaged(sdBytes, random, round % 2 ? 64 : 0)));
        ASSERT_TRUE(zvdffixture::write(d + "/s.info", "StartDate (first EEG timestamp): 1600000000000\r\n"
                                                      "SDCard Filename: 20200913123456.sdeeg\r\n"
                                                      "Total number of channels: 8\r\n"
                                                      "EEG sampling rate: 500 Samples/second\r\n"));
        for (const char *name : {"/20200913123456.sdeeg", "/s.info"}) {
            FileReader reader;
            if (reader.startOpening(d + name, true, false))
                exercise(reader, d), ++opened;
        }
    }
    EXPECT_GE(opened, 40);
}

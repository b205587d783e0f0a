// A ZVDF header that leaves out its channel count, its record count, its montage or its
// marker texts, opened after another recording: what it does not give is the default or
// what its records hold, never what the recording before had.
#include "filereader.h"
#include "zvdffixture.h"

#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Cuts the first element of that name, from the blank before its opening tag through the newline
// after its closing tag, which is element.size() + 4 bytes long; for "NumberOfRecordsOfEEG" (20
// characters) that is 24 bytes. If either tag is missing the header comes back unchanged, which
// the guard in the loop below catches.
QByteArray without(QByteArray header, const QByteArray &element)
{
    const int start = header.indexOf(" <" + element + '>');
    const int end = header.indexOf("</" + element + ">\n", start);
    if (start >= 0 && end > start)
        header.remove(start, end + element.size() + 4 - start);
    return header;
}

// Gives "Ch1" to "ChN", the labels expected when a header has no montage; zero channels gives an
// empty list.
QStringList defaultNames(int channels)
{
    QStringList names;
    for (int k = 1; k <= channels; ++k)
        names << QStringLiteral("Ch%1").arg(k);
    return names;
}

} // namespace

TEST(ZvdfOpeningDefaults, WhatTheHeaderLeavesOutIsNotTheRecordingBefore)
{
    QTemporaryDir dir;
    // The recording before: 20 channels, 3000 records, named channels and markers.
    QByteArray montage = " <EEGMontage>\n";
    // E1 to E20 and the marker text "Eyes open" differ from every default, so any label or marker
    // carried over from this recording makes the comparisons below fail.
    for (int c = 1; c <= 20; ++c)
        montage += "  <Channel" + QByteArray::number(c) + ">E" + QByteArray::number(c) + "</Channel"
                   + QByteArray::number(c) + ">\n";
    montage += " </EEGMontage>\n <TriggerInformation>\n  <Trigger1>Eyes open</Trigger1>\n </TriggerInformation>\n";
    const QString before = dir.filePath(QStringLiteral("before.zvdf"));
    const QByteArray named = zvdffixture::flatHeader("1.2", 20, 3000, 500, false, false, QString::fromLatin1(montage));
    ASSERT_TRUE(
        zvdffixture::write(before, zvdffixture::file(named, 10240, zvdffixture::records(3000, 20, false, false, true))));

    struct Case
    {
        const char *name;
        QByteArray header;
        qint64 dataStart;
        QByteArray records;
        int channels, samples;
    };
    // Each case leaves out one count; the expected channels and samples are what the records hold,
    // 8 and the written record count. The last case has no version, so its data start at 5120 and
    // its records use the old layout with one-byte markers.
    const Case cases[] = {
        {"no channel count",
         without(zvdffixture::flatHeader("1.2", 8, 1200, 500, false, false), "TotalNumberOfChannels"), 10240,
         zvdffixture::records(1200, 8, false, false, true), 8, 1200},
        {"no record count", without(zvdffixture::flatHeader("1.2", 8, 1234, 500, false, false), "NumberOfRecordsOfEEG"),
         10240, zvdffixture::records(1234, 8, false, false, true), 8, 1234},
        {"no record count, accelerometer, stimulation",
         without(zvdffixture::flatHeader("1.2", 8, 777, 1000, true, true), "NumberOfRecordsOfEEG"), 10240,
         zvdffixture::records(777, 8, true, true, true), 8, 777},
        {"no record count, older layout",
         without(zvdffixture::flatHeader("", 8, 501, 500, true, false), "NumberOfRecordsOfEEG"), 5120,
         zvdffixture::records(501, 8, true, false, false), 8, 501},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure without() removed an element, so no case passes with a complete header.
        ASSERT_FALSE(c.header.contains("TotalNumberOfChannels") && c.header.contains("NumberOfRecordsOfEEG"));
        const QString path = dir.filePath(QStringLiteral("after.zvdf"));
        ASSERT_TRUE(zvdffixture::write(path, zvdffixture::file(c.header, c.dataStart, c.records)));
        FileReader reader;
        // Opening the 20-channel recording first gives the reader state that the second opening
        // must not reuse.
        ASSERT_TRUE(reader.startOpening(before));

        // The spies attach after the first opening, so they catch only what the second opening
        // emits.
        SignalSpy finished(&reader, &FileReader::openingFinished);
        SignalSpy labels(&reader, &FileReader::updateElectrodeLabel);
        SignalSpy markers(&reader, &FileReader::setMarkers);
        ASSERT_TRUE(reader.startOpening(path));
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(1).toInt(), c.channels);
        EXPECT_EQ(finished.at(0).at(2).toInt(), c.samples);
        QStringList named;
        for (const QList<QVariant> &label : labels)
            named << label.at(1).toString();
        EXPECT_EQ(named, defaultNames(c.channels));
        ASSERT_EQ(markers.count(), 1);
        // Nine empty marker texts: "Eyes open" from the recording before must not remain.
        EXPECT_EQ(markers.at(0).at(0).value<QVector<QString>>(), QVector<QString>(9));
    }
}

/*
 * Checks that FileReader::convertToInfo turns the header of a ZVDF recording into a
 * CRLF-terminated text info file. Each case creates a zero-filled 10240-byte file, writes a
 * session header from fixture facts, opens it with startOpening and converts it. The output is
 * compared byte for byte with a golden text, or searched for one channel block where no golden
 * exists. The info file is then reopened by a second FileReader whose updateElectrodeLabel and
 * setMarkers emissions are captured by SignalSpy, so labels and trigger descriptions are checked
 * after the round trip. The second test covers a header longer than the read window and a source
 * deleted before conversion.
 */
#include "filereader.h"
#include "sessionfixtures.h"
#include "sessionwriters.h"
#include "testutil.h"
#include "zvdffixture.h"

#include <QFile>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Turns every LF into CRLF so the goldens can be written with plain "\n" and still match the
// converter's line endings. The argument is taken by value, so the caller's bytes are not changed.
QByteArray crlf(QByteArray lines)
{
    lines.replace("\n", "\r\n");
    return lines;
}

// Expected output for an amplifier-only session. The packets-lost line gives the count and its
// share of the records: 12 of 5000 is 0.24%. In the trigger table, codes with no description still
// keep the tab and an empty field.
const QByteArray amplifierGolden = crlf("StartDate (first EEG timestamp): 1600000000000\n"
                                        "Device class: Kelora8\n"
                                        "Device MAC: 00:11:22:33:44:AB\n"
                                        "Veyra version: v1.4.10\n"
                                        "Operative system: Windows 7\n"
                                        "Firmware version: 12\n"
                                        "Line filter status: 50 Hz\n"
                                        "Additional channel status: OFF\n"
                                        "EOG correction status: OFF\n"
                                        "Total number of channels: 8\n"
                                        "Number of EEG channels: 8\n"
                                        "Number of records of EEG: 5000\n"
                                        "Number of packets lost: 12(0.24%)\n"
                                        "EEG sampling rate: 500 Samples/second\n"
                                        "EEG units: nV\n"
                                        "EEG montage:\n"
                                        "\tChannel 1: Fp1\n\tChannel 2: Fp2\n\tChannel 3: C3\n\tChannel 4: C4\n"
                                        "\tChannel 5: P3\n\tChannel 6: P4\n\tChannel 7: O1\n\tChannel 8: O2\n"
                                        "\n"
                                        "Trigger information:\n"
                                        "\tCode\tDescription\n"
                                        "\t1\tEyes open\n\t2\tEyes closed\n\t3\t\n\t4\t\n\t5\t\n\t6\t\n\t7\t\n\t8\t\n\t9\tEnd\n");

// Expected output for a stimulating session in the standard configuration. Each channel's lines
// depend on its type: anodal and cathodal channels list amplitude, offset and frequency, the
// return channel lists a percentage, and the others list only position and type. The trigger table
// adds codes 201 and 202 and a trailing entry for code 7.
const QByteArray standardGolden =
    crlf("StartDate (first EEG timestamp): 1600000000000\n"
         "StartDate (first STIM timestamp): 1600000000500\n"
         "Device class: Tessarin\n"
         "Device MAC: A0:B1:C2:D3:E4:F5\n"
         "Veyra version: v1.4.10\n"
         "Operative system: Windows\n"
         "Firmware version: 3\n"
         "Line filter status: 60 Hz\n"
         "Additional channel status: OFF\n"
         "EOG correction status: OFF\n"
         "Total number of channels: 8\n"
         "Number of EEG channels: 1\n"
         "Number of records of EEG: 1000\n"
         "Number of packets lost: 0(0.00%)\n"
         "EEG sampling rate: 500 Samples/second\n"
         "EEG units: nV\n"
         "\n"
         "Number of stimulation channels: 0\n"
         "Number of records of Stimulation: 2000\n"
         "Protocol selected: Protocol A\n"
         "Stimulation sampling rate: 1000 Samples/second\n"
         "Stimulation units: uA\n"
         "Ramp up duration (s): 30\n"
         "Ramp down duration (s): 30\n"
         "Sham ramp duration (s): 15\n"
         "Stimulation duration (s): 600\n"
         "tRNS Filter None \n"
         "Fc1 tRNS Filter (Hz): 0\n"
         "Fc2 tRNS Filter (Hz): 0\n"
         "Type of stimulation: tACS+\n"
         "Stimulation parameters:\n"
         "\tChannel 1:\n\t\tPosition: F3\n\t\tType: Stimulation Anodal\n"
         "\t\tAmplitude (uA): 1000\n\t\tOffset (uA): 50\n\t\tFrequency (Hz): 10.5\n"
         "\tChannel 2:\n\t\tPosition: F4\n\t\tType: Stimulation Cathodal\n"
         "\t\tAmplitude (uA): 1000\n\t\tOffset (uA): 0\n\t\tFrequency (Hz): 10.5\n"
         "\tChannel 3:\n\t\tPosition: Cz\n\t\tType: Return\n\t\tPercentage return: 100%\n"
         "\tChannel 4:\n\t\tPosition: Pz\n\t\tType: EEG Recording\n"
         "\tChannel 5:\n\t\tPosition: O1\n\t\tType: Not used\n"
         "\tChannel 6:\n\t\tPosition: O2\n\t\tType: Not used\n"
         "\tChannel 7:\n\t\tPosition: T7\n\t\tType: Not used\n"
         "\tChannel 8:\n\t\tPosition: T8\n\t\tType: Not used\n"
         "\n"
         "Trigger information:\n"
         "\tCode\tDescription\n"
         "\t1\tEyes open\n\t2\tEyes closed\n\t3\t\n\t4\t\n\t5\t\n\t6\t\n\t7\t\n\t8\t\n\t9\tEnd\n"
         "\t201\tStart Stimulation\n\t202\tStop Stimulation\n\t7\t\n");

// Returns an empty array when the file cannot be opened, so a missing output fails the comparison
// instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ConvertToInfo, OutputEqualsTheGoldenFilesAndLabelsDoNotShift)
{
    QTemporaryDir dir;
    // One row per session kind. An empty golden switches the check to a substring search, and
    // labels holds the expected electrode for indexes 0 to 7.
    struct Case
    {
        const char *name;
        SessionFacts facts;
        QByteArray golden;
        QStringList labels;
    };
    const Case cases[] = {
        {"amp", sessionfixtures::amplifier(), amplifierGolden, {"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"}},
        {"stim", sessionfixtures::stimulating(SessionFacts::StandardConfiguration), standardGolden,
         {"F3", "F4", "Cz", "Pz", "O1", "O2", "T7", "T8"}},
        {"adv", sessionfixtures::stimulating(SessionFacts::AdvancedConfiguration), QByteArray(),
         {"F3", "F4", "Cz", "Pz", "O1", "O2", "T7", "T8"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString zvdf = dir.path() + "/" + c.name + ".zvdf";
        // Creates the zero-filled file that the header is written into in the next step.
        ASSERT_TRUE(zvdffixture::write(zvdf, QByteArray(10240, '\0')));
        ASSERT_TRUE(writeZvdfHeader(zvdf, c.facts));
        FileReader reader;
        ASSERT_TRUE(reader.startOpening(zvdf));
        const QString info = dir.path() + "/" + c.name + ".info";
        ASSERT_TRUE(reader.convertToInfo(info));
        // The advanced configuration has no golden, so only its first channel block is checked,
        // and the whole file is printed if the check fails.
        if (!c.golden.isEmpty())
            EXPECT_TRUE(testutil::bytesEqual(readAll(info), c.golden));
        else // the advanced channel block, the phase unit as the bytes C2 BA
            EXPECT_TRUE(readAll(info).contains(crlf("\tChannel 1:\n\t\tPosition: F3\n\t\tType: Stimulation\n"
                                                    "\t\tAtdcs (uA): 500\n\t\tAtacs (uA): 200\n\t\tFtacs (Hz): 10.5\n"
                                                    "\t\tPtacs (\xC2\xBA): 90\n\t\tAtrns (uA): 0\n\tChannel 2:\n")))
                << readAll(info).toStdString();

        // Read back: every channel keeps its own label.
        FileReader back;
        SignalSpy labels(&back, &FileReader::updateElectrodeLabel);
        SignalSpy markers(&back, &FileReader::setMarkers);
        back.startOpening(info, false, true);
        QStringList got;
        // Pre-filling eight empty slots makes a label that is never emitted show up as an empty
        // entry. Indexes outside 0 to 7 are dropped rather than growing or shifting the list.
        for (int i = 0; i < 8; ++i)
            got << QString();
        for (const QList<QVariant> &a : labels)
            if (a.at(0).toInt() >= 0 && a.at(0).toInt() < 8)
                got[a.at(0).toInt()] = a.at(1).toString();
        EXPECT_EQ(got, c.labels);
        // Exactly one setMarkers emission is expected. Its first argument holds the descriptions
        // indexed by code minus one, so index 8 is code 9, "End".
        ASSERT_EQ(markers.count(), 1);
        EXPECT_EQ(markers.at(0).at(0).value<QVector<QString>>().at(8), QStringLiteral("End"));
    }
}

TEST(ConvertToInfo, CutHeaderConvertsTheLeadingElementsAndMissingSourceWritesNothing)
{
    QTemporaryDir dir;
    SessionFacts f = sessionfixtures::amplifier();
    f.notes = QString(2900, QLatin1Char('n')); // pushes the header past the 3000-byte window
    const QString zvdf = dir.path() + "/cut.zvdf";
    ASSERT_TRUE(zvdffixture::write(zvdf, QByteArray(10240, '\0')));
    ASSERT_TRUE(writeZvdfHeader(zvdf, f));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(zvdf));
    ASSERT_TRUE(reader.convertToInfo(dir.path() + "/cut.info"));
    const QByteArray text = readAll(dir.path() + "/cut.info");
    // Even when the header runs past the window, the leading fields are still converted: the first
    // start-date line and the trigger section appear, but the notes field does not.
    EXPECT_TRUE(text.startsWith("StartDate (first EEG timestamp): 1600000000000\r\n"));
    EXPECT_TRUE(text.contains("Trigger information:"));
    EXPECT_FALSE(text.contains("User notes:"));

    // Once the source file is gone, the same reader must report failure and must not create the
    // destination file.
    QFile::remove(zvdf);
    EXPECT_FALSE(reader.convertToInfo(dir.path() + "/none.info"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/none.info"));
}

// EDF / EDF+ export: files read back with Debian's EDFlib, header bytes, annotation
// bytes, time alignment, and the ways an export ends without a file.

#include "edfwriter.h"
#include "edftestdata.h"
#include "testutil.h"

#include <edflib.h>

#include <QDir>
#include "signalspy.h"
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

using namespace edftest;

namespace {

// Result of one runExport: success, how often completed fired, the message texts, and the file
// bytes.
struct Export
{
    bool ok = false;
    int completed = 0;
    QStringList messages;
    QByteArray file;
};

// Runs the export synchronously. The spies are created before run() so that they catch every
// signal it emits.
Export runExport(EDFWriter &w, const QString &input, const QDateTime &start, int channels, bool acc,
                 bool add, const QString &output, double rate = 500,
                 const QStringList &labels = QStringList())
{
    Export e;
    SignalSpy completed(&w, &EDFWriter::completed);
    SignalSpy messages(&w, &EDFWriter::newMessage);
    const int columns = channels + (acc ? 3 : 0) + (add ? 1 : 0);
    w.setParameters(input, start, channels, columns, rate, "nV", labels, output, acc, add);
    w.run();
    e.ok = w.succeeded();
    e.completed = completed.count();
    for (const auto &m : messages) {
        // Every message must have type 5; any other type fails the test.
        EXPECT_EQ(m.at(0).toInt(), 5);
        e.messages << m.at(1).toString();
    }
    // Empty when no file was written, so tests can tell from the bytes whether output exists.
    e.file = readFile(output);
    return e;
}

// Filtered copy of a recording, made by a separate pre-filter, as rows of ints.
QVector<QVector<qint64>> filteredRows(const QString &input, int channels, bool acc, bool add)
{
    edffilter f;
    // The copy is written beside the input and deleted once it has been parsed.
    const QString copy = input + ".reference";
    f.setParameters(input, channels, acc, add, copy);
    QVector<int> flags(channels, 0);
    EXPECT_TRUE(f.filter(flags.data()));
    QVector<QVector<qint64>> rows;
    // Each non-empty line becomes one row, and every tab-separated field in it is parsed with
    // toLongLong. Row index s then matches EDF signal s for the EEG and accelerometer columns.
    for (const QByteArray &line : readFile(copy).split('\n')) {
        if (line.isEmpty())
            continue;
        QVector<qint64> row;
        for (const QByteArray &v : line.split('\t'))
            row << v.toLongLong();
        rows << row;
    }
    QFile::remove(copy);
    return rows;
}

QByteArray headerField(const QByteArray &file, int offset, int width)
{
    // Bytes of a fixed main-header field of EDF. For example, offset 184 with width 8 is the
    // header size, and 236 with width 8 is the record count.
    return file.mid(offset, width);
}

// Field `index` (0-based signal) of a signal-header field that starts at `fieldOffset`
// within the signal header block, for ns signals.
QByteArray signalField(const QByteArray &file, int ns, int fieldOffset, int width, int index)
{
    // EDF stores each signal-header field for all ns signals one after another. fieldOffset is
    // therefore the sum of the earlier per-signal widths, and it is scaled by ns. For example, the
    // physical minimum of signal 7 with ns 12 lies at 256 + 12 * 104 + 7 * 8.
    return file.mid(256 + ns * fieldOffset + index * width, width);
}

} // namespace

TEST(EdfWriter, ExportsEdfPlusThatEdflibReadsWithTheFilteredValues)
{
    QTemporaryDir dir;
    EasySpec recipe;
    recipe.channels = 8;
    recipe.accelerometer = true;
    recipe.lines = 5000;
    recipe.firstTimeStamp = 1700000000346; // 2023-11-14 22:13:20.346 UTC
    // 7 and 300 are exported; 254 and 255 are not; line 100 lies in the filter's lead-in.
    recipe.triggers = {{100, 3}, {1000, 7}, {2000, 300}, {2001, 254}, {3000, 255}, {4100, 12}};
    recipe.eeg = [](int line, int ch) -> qint64 {
        if (ch == 7) // one deep spike: clamped to -32768000, a shortened physical minimum
            return line == 2500 ? -40000000 : defaultEeg(line, ch);
        return defaultEeg(line, ch);
    };
    const QString in = dir.filePath("rec.easy");
    ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
    const QString out = dir.filePath("rec.edf");
    // The start given is the first input sample; the header is expected to show the first whole
    // second of the copy instead.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(recipe.firstTimeStamp, Qt::UTC);

    EDFWriter w;
    // Spies on both progress overloads. The two-argument one is expected to end at 50 and the
    // one-argument one at 100.
    SignalSpy forced(&w, QOverload<int, bool>::of(&EDFWriter::progress));
    SignalSpy plain(&w, QOverload<int>::of(&EDFWriter::progress));
    const QStringList labels = {"Fp1", "Fp2", "F3", "F4", "C3", "C4", "P3", "P4"};
    const Export e = runExport(w, in, start, 8, true, false, out, 500, labels);
    ASSERT_TRUE(e.ok) << e.messages.join("; ").toStdString();
    EXPECT_EQ(e.completed, 1);
    EXPECT_TRUE(e.messages.isEmpty());
    EXPECT_EQ(forced.last().at(0).toInt(), 50);
    EXPECT_EQ(plain.last().at(0).toInt(), 100);
    EXPECT_EQ(w.getInputFileName(), in);
    // derivedOutputName is the pre-filter's own copy, which must no longer exist after the export.
    EXPECT_FALSE(QFile::exists(edffilter::derivedOutputName(in))); // the copy is gone

    // The copy's first line is input line 255 (22:13:20.856); the export starts at the
    // first line on a whole second, 22:13:21.000 = copy line 72; 4418 lines = 8 records.
    const int first = 72;
    const int records = 8;
    // 8 EEG signals, 3 accelerometer signals and the annotation signal make 12 header signals.
    // EDFlib reports 11 because it leaves out the annotation signal.
    const int ns = 12;
    // The header is 256 * 13 = 3328 bytes. Each record holds 11 signals of 500 two-byte samples
    // plus 300 annotation bytes.
    ASSERT_EQ(e.file.size(), 256 * (ns + 1) + records * (11 * 500 * 2 + 300));
    EXPECT_EQ(headerField(e.file, 184, 8), "3328    ");
    // Start date as dd.mm.yy followed directly by start time as hh.mm.ss, read as one 16-byte
    // span.
    EXPECT_EQ(headerField(e.file, 168, 16), "14.11.2322.13.21");
    // The reserved field begins with EDF+C, marking a continuous EDF+ file.
    EXPECT_EQ(headerField(e.file, 192, 5), "EDF+C");
    // The EDF+ recording field holds Startdate, the date, and X for each unknown subfield.
    EXPECT_EQ(headerField(e.file, 88, 34), "Startdate 14-NOV-2023 X X X       ");
    // Physical minimum of signal 7 in 8 characters: -3.277e7 lies below the clamped -32768000, so
    // the range still covers it.
    EXPECT_EQ(signalField(e.file, ns, 16 + 80 + 8, 8, 7), "-3.277e7"); // clamped minimum
    // Only the channel with the clamped spike gets Clipped added to its prefilter text.
    EXPECT_EQ(signalField(e.file, ns, 16 + 80 + 8 + 8 * 4, 80, 7).trimmed(), "HP:0.1Hz Clipped");
    EXPECT_EQ(signalField(e.file, ns, 16 + 80 + 8 + 8 * 4, 80, 6).trimmed(), "HP:0.1Hz");

    edf_hdr_struct hdr;
    ASSERT_EQ(edfopen_file_readonly(out.toLocal8Bit().constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0)
        << "EDFlib error " << hdr.filetype;
    EXPECT_EQ(hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
    EXPECT_EQ(hdr.edfsignals, 11);
    EXPECT_EQ(hdr.datarecords_in_file, records);
    // The file starts on a whole second, so there is no subsecond offset.
    EXPECT_EQ(hdr.starttime_subsecond, 0);
    EXPECT_EQ(hdr.starttime_hour * 3600 + hdr.starttime_minute * 60 + hdr.starttime_second,
              22 * 3600 + 13 * 60 + 21);
    EXPECT_STREQ(hdr.signalparam[0].label, "Fp1             ");
    // Signal 8 is the first accelerometer signal, labelled X with unit mm/s2.
    EXPECT_STREQ(hdr.signalparam[8].label, "X               ");
    EXPECT_STREQ(hdr.signalparam[8].physdimension, "mm/s2   ");

    const auto rows = filteredRows(in, 8, true, false);
    ASSERT_GE(rows.size(), first + records * 500);
    std::vector<double> buf(size_t(records) * 500);
    for (int s = 0; s < 11; ++s) {
        const edf_param_struct &p = hdr.signalparam[s];
        // One digital step in physical units. Read-back values may be off by a step from
        // quantisation, plus a tiny margin.
        const double step = (p.phys_max - p.phys_min) / (p.dig_max - p.dig_min);
        ASSERT_EQ(edfread_physical_samples(hdr.handle, s, records * 500, buf.data()), records * 500);
        for (int i = 0; i < records * 500; ++i)
            ASSERT_NEAR(buf[size_t(i)], double(rows[first + i][s]), step * 1.0001)
                << "signal " << s << " sample " << i;
    }

    // Trigger onsets relative to the header's start time are the triggers' own times.
    const qint64 startMs = 1700000001000;
    ASSERT_EQ(hdr.annotations_in_file, 3);
    const int lines[] = {1000, 2000, 4100};
    const char *texts[] = {"Trigger#7", "Trigger#300", "Trigger#12"};
    for (int a = 0; a < 3; ++a) {
        edf_annotation_struct ann;
        ASSERT_EQ(edf_get_annotation(hdr.handle, a, &ann), 0);
        EXPECT_EQ(ann.onset, (recipe.firstTimeStamp + 2 * lines[a] - startMs) * 10000) << a;
        EXPECT_STREQ(ann.annotation, texts[a]);
    }
    edfclose_file(hdr.handle);
}

TEST(EdfWriter, AnnotationBytesPlainEdfAndHeaderFields)
{
    QTemporaryDir dir;
    // First input line 490 ms before a whole second: copy line 0 (input line 255) lies
    // on 07:05:03.000, so the export starts with it.
    const QDateTime second(QDate(2025, 1, 9), QTime(7, 5, 3), Qt::UTC);
    EasySpec recipe;
    recipe.lines = 255 + 5 * 500 + 255 + 300; // 5 records and 300 lines left over
    recipe.firstTimeStamp = second.toMSecsSinceEpoch() - 510;
    // Channel 2 is held constant so that each of its exported samples is predictable.
    recipe.eeg = [](int line, int ch) -> qint64 { return ch == 2 ? 5000 : defaultEeg(line, ch); };
    recipe.triggers = {{255 + 3 * 500 + 250, 7}};
    const QString in = dir.filePath("rec.easy");
    ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(recipe.firstTimeStamp, Qt::UTC);
    // Only four labels for eight channels, and the third is longer than the 16-byte field. The
    // test expects both the overlong and the missing labels to become ChannelN, with N counting
    // from 1.
    QStringList labels = {"Fp1", "Fp2", "A23456789012345678", "F4"};

    EDFWriter w;
    // No accelerometer or additional channel: ns is 8 plus the annotation signal.
    const Export e = runExport(w, in, start, 8, false, false, dir.filePath("a.edf"), 500, labels);
    ASSERT_TRUE(e.ok) << e.messages.join("; ").toStdString();
    const int ns = 9;
    EXPECT_EQ(headerField(e.file, 168, 16), "09.01.2507.05.03");
    // Record count 5; the 300 leftover lines do not fill a record.
    EXPECT_EQ(headerField(e.file, 236, 8), "5       ");
    EXPECT_EQ(signalField(e.file, ns, 0, 16, 2), "Channel3        ");
    EXPECT_EQ(signalField(e.file, ns, 0, 16, 4), "Channel5        ");
    // the constant channel: filtered to 0, physical range -1 .. 0, every sample 32767
    EXPECT_EQ(signalField(e.file, ns, 104, 8, 2), "-1      ");
    EXPECT_EQ(signalField(e.file, ns, 112, 8, 2), "0       ");
    const int recordSize = 8 * 500 * 2 + 300;
    const int headerSize = 256 * (ns + 1);
    ASSERT_EQ(e.file.size(), headerSize + 5 * recordSize);
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(e.file.mid(headerSize + r * recordSize + (2 * 500 + i) * 2, 2), QByteArray("\xff\x7f"));
    // Record 3's annotations: the time-keeping entry +3.0, then the trigger at +3.500 with its
    // text. Each entry ends in 20 and 0 bytes, 26 bytes in all, followed by zero padding to 300.
    QByteArray expected("+3.0\x14\x14\0+3.500\x14Trigger#7\x14\0", 26);
    expected.append(QByteArray(300 - expected.size(), '\0'));
    // The annotation signal starts 8000 bytes into a record, after the 8 * 500 * 2 sample bytes.
    EXPECT_TRUE(testutil::bytesEqual(e.file.mid(headerSize + 3 * recordSize + 8000, 300), expected));
    // Record 0 begins with the +0.0 time-keeping entry.
    EXPECT_TRUE(testutil::bytesEqual(e.file.mid(headerSize + 8000, 7), QByteArray("+0.0\x14\x14\0", 7)));

    // Without exported triggers (only 0, 254 and 255): plain EDF.
    recipe.triggers = {{600, 254}, {700, 255}, {10, 9}};
    ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
    // The same EDFWriter object runs a second export, this time without labels.
    const Export p = runExport(w, in, start, 8, false, false, dir.filePath("p.edf"));
    ASSERT_TRUE(p.ok);
    // Plain EDF header: version 0, with the patient and recording fields N/A.
    EXPECT_EQ(headerField(p.file, 0, 8), "0       ");
    EXPECT_EQ(headerField(p.file, 8, 80).trimmed(), "N/A");
    EXPECT_EQ(headerField(p.file, 88, 80).trimmed(), "N/A");
    // 2304 = 256 * 9: 8 signals and no annotation signal.
    EXPECT_EQ(headerField(p.file, 184, 8), "2304    ");
    EXPECT_EQ(headerField(p.file, 192, 44), "Reserved field of 44 characters             ");
    EXPECT_EQ(headerField(p.file, 252, 4), "8   ");
    // With no annotation signal, each record is only 8 * 500 * 2 bytes.
    EXPECT_EQ(p.file.size(), 256 * 9 + 5 * 8 * 500 * 2);
    edf_hdr_struct hdr;
    ASSERT_EQ(edfopen_file_readonly(dir.filePath("p.edf").toLocal8Bit().constData(), &hdr,
                                    EDFLIB_READ_ALL_ANNOTATIONS), 0) << hdr.filetype;
    EXPECT_EQ(hdr.filetype, EDFLIB_FILETYPE_EDF);
    EXPECT_EQ(hdr.edfsignals, 8);
    edfclose_file(hdr.handle);

    // The 21-column layout (20 channels, no trigger column): the timestamp is not taken
    // for a trigger, so the file is plain EDF that starts on the whole second.
    EasySpec twenty;
    twenty.channels = 20;
    twenty.triggerColumn = false;
    twenty.lines = recipe.lines;
    twenty.firstTimeStamp = recipe.firstTimeStamp;
    const QString in20 = dir.filePath("twenty.easy");
    ASSERT_TRUE(writeFile(in20, makeEasy(twenty)));
    const Export t = runExport(w, in20, start, 20, false, false, dir.filePath("t.edf"));
    ASSERT_TRUE(t.ok) << t.messages.join("; ").toStdString();
    EXPECT_EQ(headerField(t.file, 168, 16), "09.01.2507.05.03");
    EXPECT_EQ(headerField(t.file, 252, 4), "20  ");
    // 21 header blocks of 256 bytes (main header plus 20 signals) and 5 records of samples alone.
    EXPECT_EQ(t.file.size(), 256 * 21 + 5 * 20 * 500 * 2);
}

TEST(EdfWriter, KeepsEveryTriggerOfABusySecondAndUsesTheRecordingsRate)
{
    QTemporaryDir dir;
    EasySpec recipe;
    recipe.channels = 20;
    recipe.additional = true;
    recipe.periodMs = 1;
    recipe.lines = 255 + 3000 + 255;
    recipe.firstTimeStamp = 1700000000000 - 255;
    for (int k = 0; k < 40; ++k)
        recipe.triggers[255 + 1000 + 20 * k] = 100 + k; // 40 triggers in the second record
    const QString in = dir.filePath("busy.easy");
    ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
    EDFWriter w;
    const QString out = dir.filePath("busy.edf");
    const Export e = runExport(w, in, QDateTime::fromMSecsSinceEpoch(recipe.firstTimeStamp, Qt::UTC), 20,
                               false, true, out, 1000);
    ASSERT_TRUE(e.ok) << e.messages.join("; ").toStdString();
    // The high-pass corner follows the rate: 0.2 Hz at 1000.
    EXPECT_EQ(signalField(e.file, 21, 16 + 80 + 8 + 8 * 4, 80, 0).trimmed(), "HP:0.2Hz");
    // Samples per record equal the rate, 1000 here.
    EXPECT_EQ(signalField(e.file, 21, 16 + 80 + 8 + 8 * 4 + 80, 8, 0), "1000    ");
    edf_hdr_struct hdr;
    ASSERT_EQ(edfopen_file_readonly(out.toLocal8Bit().constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0)
        << hdr.filetype;
    // The header has 21 signals, but EDFlib counts the 20 data signals without the annotation
    // signal.
    EXPECT_EQ(hdr.edfsignals, 20);
    EXPECT_EQ(hdr.datarecords_in_file, 3);
    ASSERT_EQ(hdr.annotations_in_file, 40);
    for (int k = 0; k < 40; ++k) {
        edf_annotation_struct ann;
        ASSERT_EQ(edf_get_annotation(hdr.handle, k, &ann), 0);
        EXPECT_EQ(ann.onset, (1000 + 20 * k) * 10000LL);
        EXPECT_EQ(QByteArray(ann.annotation), "Trigger#" + QByteArray::number(100 + k));
    }
    edfclose_file(hdr.handle);
}

// A recording whose clock starts outside the years EDF's two-digit dates stand for
// (1985 to 2084; a device whose clock was never set starts in 1970): its file is one
// EDFlib reads, with the nearest date the header can hold and, in EDF+, the date given as
// unknown, and its samples and annotations are those of the same recording started in
// 1990, whose file gives its date exactly.
TEST(EdfWriter, AStartOutsideEdfsYearsGivesAFileWithTheSameData)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QDateTime start;             // of the recording's first sample
        QByteArray date, time;       // the header's start date and time (a second later:
                                     // the first whole second of the filtered copy)
        QByteArray edfPlusRecording; // recording identification with triggers
    };
    auto utc = [](int year, int month, int day) {
        return QDateTime(QDate(year, month, day), QTime(10, 20, 30), Qt::UTC);
    };
    // The 1990 recording comes first: the others are compared with it.
    const Case cases[] = {
        {"1990", utc(1990, 6, 15), "15.06.90", "10.20.31", "Startdate 15-JUN-1990 X X X"},
        {"1970", QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC), "01.01.85", "00.00.02", "Startdate X X X X"},
        {"1984", utc(1984, 12, 31), "01.01.85", "10.20.31", "Startdate X X X X"},
        {"2090", utc(2090, 6, 15), "31.12.84", "10.20.31", "Startdate X X X X"},
    };
    struct Content
    {
        QVector<QVector<double>> samples; // per signal
        QVector<QPair<long long, QByteArray>> annotations;
    };
    for (const bool withTriggers : {true, false}) {
        SCOPED_TRACE(withTriggers ? "EDF+" : "EDF");
        Content reference;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EasySpec recipe;
            recipe.accelerometer = true;
            // 2510 lines, of which 3 whole one-second records are exported.
            recipe.lines = 255 + 4 * 500 + 255; // 3 whole seconds from the first one
            recipe.firstTimeStamp = c.start.toMSecsSinceEpoch();
            if (withTriggers)
                recipe.triggers = {{700, 5}, {1401, 9}};
            const QString in = dir.filePath(QStringLiteral("rec%1.easy").arg(QLatin1String(c.name)));
            ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
            // arg(withTriggers) appends 1 or 0, so the EDF+ and plain EDF runs write separate
            // files.
            const QString out = dir.filePath(QStringLiteral("rec%1%2.edf").arg(QLatin1String(c.name)).arg(withTriggers));
            EDFWriter w;
            const Export e = runExport(w, in, c.start, 8, true, false, out);
            ASSERT_TRUE(e.ok) << e.messages.join("; ").toStdString();
            EXPECT_EQ(headerField(e.file, 168, 8), c.date);
            EXPECT_EQ(headerField(e.file, 176, 8), c.time);
            // The patient field is X X X X in EDF+ and N/A in plain EDF.
            EXPECT_EQ(headerField(e.file, 8, 80).trimmed(), withTriggers ? "X X X X" : "N/A");
            EXPECT_EQ(headerField(e.file, 88, 80).trimmed(), withTriggers ? c.edfPlusRecording : "N/A");

            edf_hdr_struct hdr;
            ASSERT_EQ(edfopen_file_readonly(out.toLocal8Bit().constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0)
                << "EDFlib error " << hdr.filetype;
            EXPECT_EQ(hdr.filetype, withTriggers ? EDFLIB_FILETYPE_EDFPLUS : EDFLIB_FILETYPE_EDF);
            EXPECT_EQ(hdr.datarecords_in_file, 3);
            // Only the 1990 file is expected to carry its real date.
            if (QByteArray(c.name) == "1990") {
                EXPECT_EQ(hdr.startdate_day, 15);
                EXPECT_EQ(hdr.startdate_month, 6);
                EXPECT_EQ(hdr.startdate_year, 1990);
            }
            Content content;
            for (int s = 0; s < 11; ++s) {
                // 3 records of 500 samples for each signal.
                QVector<double> buf(3 * 500);
                EXPECT_EQ(edfread_physical_samples(hdr.handle, s, buf.size(), buf.data()), buf.size());
                content.samples << buf;
            }
            for (long long a = 0; a < hdr.annotations_in_file; ++a) {
                edf_annotation_struct ann;
                ASSERT_EQ(edf_get_annotation(hdr.handle, int(a), &ann), 0);
                content.annotations << qMakePair(ann.onset, QByteArray(ann.annotation));
            }
            edfclose_file(hdr.handle);
            EXPECT_EQ(content.annotations.size(), withTriggers ? 2 : 0);
            // The first case, 1990, becomes the reference that every later case must match.
            if (reference.samples.isEmpty()) {
                reference = content;
                continue;
            }
            EXPECT_EQ(content.annotations, reference.annotations);
            for (int s = 0; s < 11; ++s)
                EXPECT_EQ(content.samples[s], reference.samples[s]) << "signal " << s;
        }
    }
}

TEST(EdfWriter, PhysicalValueTextAndPrefilterText)
{
    struct Case { qint64 v; bool max; const char *text; };
    const Case cases[] = {
        {32768000, true, "32768000"},   {-32768001, false, "-3.277e7"}, {-32768000, false, "-3.277e7"},
        {-9999999, false, "-9999999"},  {123449999, true, "1.235e8"},   {123449999, false, "1.234e8"},
        {999999999, true, "1e+09"},     {-2147483648LL, false, "-2.148e9"}, {2147483647, true, "2.148e9"},
        {-32768000, true, "-3.276e7"},  {100000000, true, "1e+08"},
    };
    for (const Case &c : cases) {
        // Text for an 8-character physical minimum or maximum field. The checks below require it
        // to cover the value: a maximum rounds up and a minimum rounds down. For example,
        // 123449999 gives 1.235e8 as a maximum and 1.234e8 as a minimum.
        const QByteArray t = EDFWriter::physicalValueText(c.v, c.max);
        EXPECT_EQ(t, c.text) << c.v;
        EXPECT_LE(t.size(), 8);
        if (c.max)
            EXPECT_GE(t.toDouble(), double(c.v));
        else
            EXPECT_LE(t.toDouble(), double(c.v));
    }
    // The high-pass corner is rate / 5000: 500 gives 0.1, 1000 gives 0.2 and 250 gives 0.05.
    EXPECT_EQ(EDFWriter::prefilterText(500, false), "HP:0.1Hz");
    EXPECT_EQ(EDFWriter::prefilterText(500, true), "HP:0.1Hz Clipped");
    EXPECT_EQ(EDFWriter::prefilterText(1000, false), "HP:0.2Hz");
    EXPECT_EQ(EDFWriter::prefilterText(250, false), "HP:0.05Hz");
}

TEST(EdfWriter, FailureAndCancelLeaveNoFileAndTellTheUser)
{
    QTemporaryDir dir;
    EasySpec recipe;
    recipe.lines = 6000;
    const QString in = dir.filePath("rec.easy");
    ASSERT_TRUE(writeFile(in, makeEasy(recipe)));
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(recipe.firstTimeStamp, Qt::UTC);
    const QString out = dir.filePath("out.edf");

    {   // cancelled while the records are written
        EDFWriter w;
        // Cancels at the first one-argument progress value in 61..99.
        QObject::connect(&w, QOverload<int>::of(&EDFWriter::progress), &w, [&w](int v) {
            if (v > 60 && v < 100)
                w.cancel();
        });
        const Export e = runExport(w, in, start, 8, false, false, out);
        EXPECT_FALSE(e.ok);
        // A cancelled run still emits completed exactly once.
        EXPECT_EQ(e.completed, 1);
        ASSERT_EQ(e.messages.size(), 1);
        EXPECT_TRUE(e.messages[0].contains("cancelled"));
        EXPECT_FALSE(QFile::exists(out));
    }
    {   // cancelled while filtering
        EDFWriter w;
        QObject::connect(w.getEdfFilter(), QOverload<int>::of(&edffilter::progress), &w, [&w](int v) {
            if (v > 10 && v < 100)
                w.cancel();
        });
        const Export e = runExport(w, in, start, 8, false, false, out);
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.completed, 1);
        EXPECT_EQ(e.messages.size(), 1);
        EXPECT_FALSE(QFile::exists(out));
    }
    struct Case { const char *name; QByteArray text; const char *says; };
    QByteArray cut = makeEasy(recipe);
    // Inserts a four-column line after the first line end past byte 30000, so one line has too few
    // columns.
    cut.insert(cut.indexOf('\n', 30000) + 1, "12\t13\t14\t15\n");
    EasySpec shortSpec;
    shortSpec.lines = 1000; // 490 filtered lines: less than a second
    const Case cases[] = {
        {"cut.easy", cut, "columns"},
        {"short.easy", makeEasy(shortSpec), "whole second"},
        {"narrow.easy", "1\t2\t3\t4\t5\n", "columns"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(writeFile(path, c.text));
        EDFWriter w;
        const Export e = runExport(w, path, start, 8, false, false, out);
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.completed, 1);
        ASSERT_EQ(e.messages.size(), 1);
        EXPECT_TRUE(e.messages[0].contains(c.says)) << e.messages[0].toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    {   // an EDF file that cannot be written, as its folder cannot: the message names both
        EDFWriter w;
        // The folder does not exist, so the file cannot be created there.
        const Export e = runExport(w, in, start, 8, false, false, dir.filePath("no/such/folder/x.edf"));
        EXPECT_FALSE(e.ok);
        ASSERT_EQ(e.messages.size(), 1);
        EXPECT_TRUE(e.messages[0].startsWith(
            QStringLiteral("EDF export failed: the EDF file x.edf cannot be written: the folder %1 cannot be written (")
                .arg(QDir::toNativeSeparators(dir.filePath("no/such/folder")))))
            << e.messages[0].toStdString();
    }
    {   // missing recording, and an output that would replace the recording
        EDFWriter w;
        EXPECT_FALSE(runExport(w, dir.filePath("missing.easy"), start, 8, false, false, out).ok);
        // Output path equal to the input: the export must fail and leave the recording byte for
        // byte unchanged.
        const Export same = runExport(w, in, start, 8, false, false, in);
        EXPECT_FALSE(same.ok);
        EXPECT_EQ(same.messages.size(), 1);
        EXPECT_EQ(readFile(in), makeEasy(recipe));
    }
    // Only the four written recordings remain, so none of the failed runs left an EDF file or a
    // copy behind.
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"cut.easy", "narrow.easy", "rec.easy", "short.easy"}));
}

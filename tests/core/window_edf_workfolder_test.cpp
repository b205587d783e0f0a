// The EDF+ export's working folder, as a user's export with the window's Export button
// leaves it: the exporter filters the recording into a working copy in a folder of its
// own beside the EDF file, and that folder is gone by the time the exporter reports its
// end, whether the export succeeded or failed. The folder is looked at on the exporter's
// own thread at the moment it reports its end, so whoever waits for that end finds
// nothing of it, however slow the machine.
#include "windowviews.h"

#include <QDir>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

using namespace windowviews;

namespace
{
QStringList everythingIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

using EdfWorkingFolder = ShownWindow;
} // namespace

TEST_F(EdfWorkingFolder, IsGoneWhenTheExportReportsItsEnd)
{
    struct Case
    {
        const char *name;
        int rate;
        int seconds;
        bool exported; // a recording of two seconds keeps less than a whole second once filtered
    };
    const Case cases[] = {
        {"rec500", 500, 8, true},
        {"rec1000", 1000, 8, true},
        {"short", 500, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        timeplotfixture::Recording recording;
        recording.rate = c.rate;
        recording.seconds = c.seconds;
        const QString info = recording.write(dir.filePath(QLatin1String(c.name)));
        ASSERT_FALSE(info.isEmpty());
        ASSERT_TRUE(clickOpen(h, info));
        const QString folder = dir.filePath(QStringLiteral("out-") + QLatin1String(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));

        // What the EDF file's folder holds when the exporter reports its end, looked at on
        // its thread before the report goes on.
        std::mutex lock;
        QStringList atTheEnd;
        int ends = 0;
        QObject context;
        QObject::connect(&h.manager->edfWriter(), &EDFWriter::completed, &context,
                         [&] {
                             std::lock_guard<std::mutex> held(lock);
                             atTheEnd = everythingIn(folder);
                             ++ends;
                         },
                         Qt::DirectConnection);
        const QString edf = QLatin1String(c.name) + QStringLiteral(".edf");
        ASSERT_TRUE(exportByClick(h, QStringLiteral(".edf"), folder + QLatin1Char('/') + edf));

        EXPECT_EQ(h.manager->edfWriter().succeeded(), c.exported)
            << h.manager->edfWriter().errorString().toStdString();
        std::lock_guard<std::mutex> held(lock);
        EXPECT_EQ(ends, 1);
        const std::string left = c.exported ? edf.toStdString() : std::string();
        EXPECT_EQ(atTheEnd.join(QLatin1Char(' ')).toStdString(), left) << "the folder when the end is reported";
        EXPECT_EQ(everythingIn(folder).join(QLatin1Char(' ')).toStdString(), left);
        windowtest::closeMessageBoxes(*h.gui);
    }
}

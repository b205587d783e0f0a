// The PDF printer: A4 output, the temporary page removed only when asked, the zoom of
// the moment of printing, and an end-of-print signal that reports failures.
#include "asyncviewprinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString writePage(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("<html><body><h1>Printed page</h1></body></html>");
    return path;
}

} // namespace

TEST(AsyncViewPrinter, DefaultsAndPrintsKeepingOrRemovingThePage)
{
    AsyncViewPrinter printer;
    EXPECT_EQ(printer.pageWidth(), -1.0);
    EXPECT_EQ(printer.pageHeight(), -1.0);
    EXPECT_EQ(printer.zoom(), 1.0);

    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a #b ?c")));
    for (bool remove : {false, true}) {
        const QString html = writePage(dir.filePath("a #b ?c/page.html"));
        const QString pdf = dir.filePath(remove ? "a #b ?c/removed.pdf" : "a #b ?c/kept.pdf");
        QSignalSpy done(&printer, &AsyncViewPrinter::printFinished);
        printer.printToPDF(html, pdf, remove);
        printer.setParams(1.5); // set before loading ends: used for this print
        ASSERT_TRUE(done.wait(20000));
        EXPECT_EQ(done.first().at(0).toString(), pdf);
        EXPECT_TRUE(done.first().at(1).toBool());
        EXPECT_GT(QFileInfo(pdf).size(), 0);
        EXPECT_EQ(QFileInfo::exists(html), !remove);
        EXPECT_EQ(printer.pageWidth(), 210.0);
        EXPECT_EQ(printer.pageHeight(), 297.0);
        EXPECT_EQ(printer.zoom(), 1.5);
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(5) == "%PDF-");
    }
}

TEST(AsyncViewPrinter, AFailedPrintIsReported)
{
    QTemporaryDir dir;
    const QString html = writePage(dir.filePath("page.html"));
    AsyncViewPrinter printer;
    QSignalSpy done(&printer, &AsyncViewPrinter::printFinished);
    printer.printToPDF(html, dir.filePath("no/such/folder/out.pdf"), true);
    ASSERT_TRUE(done.wait(20000));
    EXPECT_FALSE(done.first().at(1).toBool());
    EXPECT_FALSE(QFileInfo::exists(html)); // removed after a failed print as well
}

// The PDF printer: A4 output, the temporary page removed only when asked, the zoom of
// the moment of printing, and an end-of-print signal that reports failures.
#include "asyncviewprinter.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include "signalspy.h"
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

// Pages of a PDF: its page objects.
int pdfPageCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
    return text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)")));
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
        SignalSpy done(&printer, &AsyncViewPrinter::printFinished);
        printer.printToPDF(html, pdf, remove);
        printer.setParams(1.5); // set before loading ends: used for this print
        ASSERT_TRUE(done.wait(testutil::WorkTimeoutMs));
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
    SignalSpy done(&printer, &AsyncViewPrinter::printFinished);
    printer.printToPDF(html, dir.filePath("no/such/folder/out.pdf"), true);
    ASSERT_TRUE(done.wait(testutil::WorkTimeoutMs));
    EXPECT_FALSE(done.first().at(1).toBool());
    EXPECT_FALSE(QFileInfo::exists(html)); // removed after a failed print as well
}

// The zoom set while the page loads is the zoom of the print: a block that fits on one
// A4 page at zoom 1 needs two at 1.5 and three at 3.
TEST(AsyncViewPrinter, TheZoomSetDuringLoadingScalesThePrintedPage)
{
    QTemporaryDir dir;
    const QString html = dir.filePath("tall.html");
    {
        QFile f(html);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body style=\"margin:0\"><div style=\"height:1200px;background:#000\"></div>"
                "</body></html>");
    }
    AsyncViewPrinter printer;
    const struct
    {
        double zoom;
        int pages;
    } cases[] = {{1.0, 1}, {1.5, 2}, {1.0, 1}, {3.0, 3}};
    for (const auto &c : cases) {
        const QString pdf = dir.filePath(QStringLiteral("zoom %1.pdf").arg(c.zoom));
        SignalSpy done(&printer, &AsyncViewPrinter::printFinished);
        printer.printToPDF(html, pdf, false);
        printer.setParams(c.zoom);
        ASSERT_TRUE(done.wait(testutil::WorkTimeoutMs));
        ASSERT_TRUE(done.first().at(1).toBool());
        EXPECT_EQ(pdfPageCount(pdf), c.pages) << "zoom " << c.zoom;
    }
}

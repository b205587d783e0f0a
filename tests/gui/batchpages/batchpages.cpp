// Draws the box that closes a folder batch for a person to look at: Folder Processing
// clicked on a folder whose recordings fail in the ways a batch meets (a missing text
// file, an output that cannot be written, a header the reader refuses, in a sub-folder)
// beside one converted with a message and one converted cleanly, and on a folder where
// thirty recordings fail. The real reader converts; the EDF+ step is answered by the
// report fixture. Run by the batch_pages target under a virtual X server; writes
// <out>/batch-closing-box.png and <out>/batch-closing-box-thirty-failed.png.
#include "window_report_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>

#include <cstdio>

namespace
{
QList<QWidget *> shownBoxes()
{
    QList<QWidget *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("Dialog") && !w->inherits("OutputProgressDialog"))
            boxes << w;
    return boxes;
}

bool append(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}


// A recording whose header names 40 channels, which the reader refuses.
bool writeRefusedHeader(const QString &base)
{
    timeplotfixture::Recording r;
    r.seconds = 2;
    const QString path = r.write(base);
    QFile header(path);
    if (path.isEmpty() || !header.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = header.readAll();
    header.close();
    text.replace("Total number of channels: 8\r\n", "Total number of channels: 40\r\n");
    return header.open(QIODevice::WriteOnly | QIODevice::Truncate) && header.write(text) == text.size();
}

bool writeRecording(const QString &base)
{
    timeplotfixture::Recording r;
    r.seconds = 2;
    return !r.write(base).isEmpty();
}

// Recordings failing in the ways a batch meets (a missing text file, an output that
// cannot be written, a header the reader refuses, in a sub-folder) beside one converted
// with a message and one converted cleanly.
bool writeMixedFolder(const QString &folder)
{
    return writeRecording(folder + QStringLiteral("/a_good")) && writeRecording(folder + QStringLiteral("/b_noeasy"))
           && QFile::remove(folder + QStringLiteral("/b_noeasy.easy"))
           && writeRecording(folder + QStringLiteral("/c_blocked"))
           && QDir().mkpath(folder + QStringLiteral("/c_blocked.infoConverted.zvdf"))
           && writeRecording(folder + QStringLiteral("/d_cut"))
           && append(folder + QStringLiteral("/d_cut.easy"), "12\t-5\t7\n")
           && QDir().mkpath(folder + QStringLiteral("/session 2"))
           && writeRefusedHeader(folder + QStringLiteral("/session 2/e_bad"));
}

// Thirty recordings that fail, numbered 1 to 30 (the box lists 2 before 10), half of
// them in a sub-folder, and two that convert.
bool writeThirtyFailedFolder(const QString &folder)
{
    if (!QDir().mkpath(folder + QStringLiteral("/day 2")) || !writeRecording(folder + QStringLiteral("/control 1"))
        || !writeRecording(folder + QStringLiteral("/control 2")))
        return false;
    for (int i = 1; i <= 30; ++i) {
        const QString base = folder + (i % 2 ? QStringLiteral("/") : QStringLiteral("/day 2/"))
                             + QStringLiteral("subject %1").arg(i);
        bool written = false;
        switch (i % 3) {
        case 0: // its text file is missing
            written = writeRecording(base) && QFile::remove(base + QStringLiteral(".easy"));
            break;
        case 1: // a folder stands where its ZVDF file goes
            written = writeRecording(base) && QDir().mkpath(base + QStringLiteral(".infoConverted.zvdf"));
            break;
        default: // a header the reader refuses
            written = writeRefusedHeader(base);
            break;
        }
        if (!written)
            return false;
    }
    return true;
}

// Runs Folder Processing on `folder` by a click and saves the one box that closes it.
bool drawClosingBox(GUI &window, reportfixture::ReportChain &chain, const QString &folder, const QString &path)
{
    FileDialogs dialogs;
    dialogs.folder = [folder](QWidget *, const QString &, const QString &) { return folder; };
    window.setFileDialogs(dialogs);
    auto *batch = window.findChild<QAbstractButton *>(QStringLiteral("btnOpen_2"));
    if (!batch)
        return false;
    batch->click();
    QElapsedTimer waited;
    waited.start();
    while (shownBoxes().isEmpty() && waited.elapsed() < testutil::WorkTimeoutMs)
        QTest::qWait(20);
    chain.settle();
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    const QList<QWidget *> boxes = shownBoxes();
    if (boxes.size() != 1) {
        std::fprintf(stderr, "%d boxes on screen, not one\n", int(boxes.size()));
        return false;
    }
    if (!boxes.first()->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    boxes.first()->close();
    QApplication::processEvents();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("batch-pages");
    if (!QDir().mkpath(out))
        return 1;

    QTemporaryDir dir;
    const QString mixed = dir.path() + QStringLiteral("/recordings");
    const QString thirty = dir.path() + QStringLiteral("/study");
    if (!QDir().mkpath(mixed) || !QDir().mkpath(thirty) || !writeMixedFolder(mixed) || !writeThirtyFailedFolder(thirty))
        return 1;

    GUI window(nullptr, false);
    window.setVersion(QStringLiteral("v1.4.10"));
    window.resize(1032, 788);
    reportfixture::ReportChain chain(&window);
    if (!chain.linked())
        return 1;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    if (!drawClosingBox(window, chain, mixed, out + QStringLiteral("/batch-closing-box.png"))
        || !drawClosingBox(window, chain, thirty, out + QStringLiteral("/batch-closing-box-thirty-failed.png")))
        return 1;
    return 0;
}

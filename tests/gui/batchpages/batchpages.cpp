// Draws the box that closes a folder batch for a person to look at: Folder Processing
// clicked on a folder whose recordings fail in the ways a batch meets (a missing text
// file, an output that cannot be written, a header the reader refuses, in a sub-folder)
// beside one converted with a message and one converted cleanly. The real reader
// converts; the EDF+ step is answered by the report fixture. Run by the batch_pages
// target under a virtual X server; writes <out>/batch-closing-box.png.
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
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("batch-pages");
    if (!QDir().mkpath(out))
        return 1;

    QTemporaryDir dir;
    const QString folder = dir.path();
    auto recording = [&folder](const QString &name) {
        timeplotfixture::Recording r;
        r.seconds = 2;
        return r.write(folder + QLatin1Char('/') + name);
    };
    if (recording(QStringLiteral("a_good")).isEmpty() || recording(QStringLiteral("b_noeasy")).isEmpty()
        || !QFile::remove(folder + QStringLiteral("/b_noeasy.easy"))
        || recording(QStringLiteral("c_blocked")).isEmpty()
        || !QDir().mkpath(folder + QStringLiteral("/c_blocked.infoConverted.zvdf"))
        || recording(QStringLiteral("d_cut")).isEmpty()
        || !append(folder + QStringLiteral("/d_cut.easy"), "12\t-5\t7\n")
        || !QDir().mkpath(folder + QStringLiteral("/session 2")))
        return 1;
    const QString bad = recording(QStringLiteral("session 2/e_bad"));
    QFile header(bad);
    if (bad.isEmpty() || !header.open(QIODevice::ReadOnly))
        return 1;
    QByteArray text = header.readAll();
    header.close();
    text.replace("Total number of channels: 8\r\n", "Total number of channels: 40\r\n");
    if (!header.open(QIODevice::WriteOnly | QIODevice::Truncate) || header.write(text) != text.size())
        return 1;
    header.close();

    GUI window(nullptr, false);
    window.setVersion(QStringLiteral("v1.4.10"));
    window.resize(1032, 788);
    reportfixture::ReportChain chain(&window);
    if (!chain.linked())
        return 1;
    FileDialogs dialogs;
    dialogs.folder = [folder](QWidget *, const QString &, const QString &) { return folder; };
    window.setFileDialogs(dialogs);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    auto *batch = window.findChild<QAbstractButton *>(QStringLiteral("btnOpen_2"));
    if (!batch)
        return 1;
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
        return 1;
    }
    const QString path = out + QStringLiteral("/batch-closing-box.png");
    if (!boxes.first()->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}

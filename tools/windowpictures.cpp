// Draws the main window for a person to look at: every main tab and every page of
// the analysis tab, first at the form's size (1032 x 788), then after a resize to
// the whole screen. Run by the window_pictures target under a virtual X server;
// writes <out>/<size>-<tab>[-<page>].png.
#include "gui.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QThread>

#include <cstdio>

namespace
{
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

QString fileName(const QString &text)
{
    QString name = text.toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return name;
}

int drawAll(GUI &window, const QString &folder, const QString &sizeName)
{
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *analysis = window.findChild<QTabWidget *>(QStringLiteral("tabMonitoring"));
    if (!tabs || !analysis)
        return 1;
    int failures = 0;
    auto save = [&](const QString &name) {
        settle();
        const QString path = folder + QLatin1Char('/') + sizeName + QLatin1Char('-') + name + QStringLiteral(".png");
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    };
    for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        const QString tabName = fileName(tabs->tabText(t));
        if (tabs->widget(t) == analysis->parentWidget() || tabs->widget(t)->isAncestorOf(analysis)) {
            for (int p = 0; p < analysis->count(); ++p) {
                analysis->setCurrentIndex(p);
                save(tabName + QLatin1Char('-') + fileName(analysis->tabText(p)));
            }
        } else {
            save(tabName);
        }
    }
    tabs->setCurrentIndex(0);
    return failures;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window-pictures");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    GUI window(nullptr, false);
    window.setVersion(QStringLiteral("v1.4.10"));
    settle();
    int failures = drawAll(window, folder, QStringLiteral("%1x%2").arg(window.width()).arg(window.height()));

    const QSize screen = QGuiApplication::primaryScreen()->size();
    window.resize(screen);
    settle();
    failures += drawAll(window, folder, QStringLiteral("%1x%2").arg(window.width()).arg(window.height()));
    return failures == 0 ? 0 : 1;
}

// Writes a picture of the bare main form (no window logic) for every page and
// every tab of the pages' sub-tab widgets, for a person to compare with the
// intended layout. Run under a virtual X server; see formpages.cmake.

#include "ui_gui.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTabWidget>

#include <cstdio>

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

bool save(QMainWindow &window, const QDir &dir, const QString &name)
{
    settle();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The sub-tab widgets of a page: tab widgets whose nearest tab-widget ancestor is the page's own.
QList<QTabWidget *> subTabs(QWidget *page, QTabWidget *owner)
{
    QList<QTabWidget *> result;
    for (QTabWidget *tabs : page->findChildren<QTabWidget *>()) {
        QWidget *p = tabs->parentWidget();
        while (p && !qobject_cast<QTabWidget *>(p))
            p = p->parentWidget();
        if (p == owner)
            result << tabs;
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    QDir dir;
    if (!dir.mkpath(QString::fromLocal8Bit(argv[1])) || !dir.cd(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    QMainWindow window;
    Ui_GUI ui;
    ui.setupUi(&window);
    window.show();

    bool ok = true;
    QTabWidget *pages = ui.tabWidget;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QWidget *page = pages->widget(i);
        const QString pageName = QStringLiteral("form-%1-%2").arg(i + 1).arg(page->objectName());
        const QList<QTabWidget *> subs = subTabs(page, pages);
        if (subs.isEmpty()) {
            ok = save(window, dir, pageName) && ok;
            continue;
        }
        for (QTabWidget *sub : subs) {
            const int initial = sub->currentIndex();
            for (int j = 0; j < sub->count(); ++j) {
                sub->setCurrentIndex(j);
                const QString subName = QStringLiteral("%1-%2-%3").arg(pageName).arg(j + 1).arg(sub->widget(j)->objectName());
                ok = save(window, dir, subName) && ok;
                // Stacked pages inside a sub-tab (the form's own, not Qt's internal ones): one picture each.
                for (QStackedWidget *stack : sub->widget(j)->findChildren<QStackedWidget *>()) {
                    if (stack->objectName().startsWith(QLatin1String("qt_")) || stack->count() < 2)
                        continue;
                    const int shown = stack->currentIndex();
                    for (int k = 0; k < stack->count(); ++k) {
                        stack->setCurrentIndex(k);
                        ok = save(window, dir, QStringLiteral("%1-%2-%3").arg(subName, stack->objectName()).arg(k + 1)) && ok;
                    }
                    stack->setCurrentIndex(shown);
                }
            }
            sub->setCurrentIndex(initial);
        }
    }
    return ok ? 0 : 1;
}

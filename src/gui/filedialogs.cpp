/*
 * Gives each chooser a default that passes its arguments unchanged to the matching static
 * QFileDialog function and returns its result, which is an empty string when the user cancels.
 */
#include "filedialogs.h"

#include <QFileDialog>

FileDialogs::FileDialogs()
    : openFile([](QWidget *parent, const QString &caption, const QString &directory, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    })
    , saveFile([](QWidget *parent, const QString &caption, const QString &directory, const QString &filter) {
        return QFileDialog::getSaveFileName(parent, caption, directory, filter);
    })
    , folder([](QWidget *parent, const QString &caption, const QString &directory) {
        // getExistingDirectory takes no filter, hence Folder's three parameters.
        return QFileDialog::getExistingDirectory(parent, caption, directory);
    })
{
}

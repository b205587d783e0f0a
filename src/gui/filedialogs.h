#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file and folder choosers of the main window. Each defaults to the matching
// QFileDialog call; tests replace them so that no dialog opens.
class FileDialogs
{
public:
    using OpenFile = std::function<QString(QWidget *parent, const QString &caption, const QString &directory,
                                           const QString &filter)>;
    using SaveFile = OpenFile;
    using Folder = std::function<QString(QWidget *parent, const QString &caption, const QString &directory)>;

    FileDialogs();

    OpenFile openFile;
    SaveFile saveFile;
    Folder folder;
};

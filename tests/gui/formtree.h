#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QMetaObject;
class QWidget;

// The object table of the main form: rows typed by hand in tests/gui/formtable/*.tbl
// (format in forms/gui/README.md) and the checks that compare a built window with it.

struct FormValue
{
    bool isList = false;
    QStringList values; // one entry for a scalar
    QString text() const;
};

struct FormRow
{
    QString file;
    int line = 0;
    QString name;
    QString className;
    QString parent;     // object name, "-" for none, or the container of a page
    int pageIndex = -1; // >= 0 when parent was written "CONTAINER#INDEX"
    QString geometry;   // "x,y,w,h", "WxH" or "-"
    QMap<QString, FormValue> fields;
};

struct FormTable
{
    QVector<FormRow> rows;
    QStringList errors; // "file:line: message"
    QSet<QString> names() const;
};

// Parses one table file's text.
FormTable parseFormTable(const QString &text, const QString &fileName);
// Reads every *.tbl file of a folder, sorted by name; repeated names are errors.
FormTable readFormTable(const QString &folder);

// Compares the window's object tree with the rows; one message per difference,
// each beginning with the object's name.
QStringList checkFormTree(QWidget *window, const QVector<FormRow> &rows);

// Names of all <widget> and <layout> elements of a Qt Designer file.
QSet<QString> formFileObjectNames(const QString &uiPath, QString *error = nullptr);

// Signatures of the window's by-name slots (on_OBJECT_signal), e.g. "on_btnOpen_clicked()".
QStringList byNameSlots(const QMetaObject *windowClass);
// The by-name slots whose OBJECT is not among the given names: exactly these must
// stay unbound after connectSlotsByName.
QStringList slotsWithoutObject(const QMetaObject *windowClass, const QSet<QString> &objectNames);

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "protocoltemplate.h"

// The stimulation template library: the predefined templates shipped with the program and the
// user's own templates, of which it offers those whose channel count fits the device in use.
//
// Order of use: loadAllTemplates(), then setChannelCount() with the device's channel count, then
// queries and changes, and saveTemplates() after each change that must reach the user file.
// setChannelCount() must be called again after loadAllTemplates() or a device change, since
// only it rebuilds the offered set.
//
// Template files are XML written as UTF-8; a file that is not valid UTF-8 (written by older
// versions in the Windows 8-bit code page) is read as Windows-1252.
class ProtocolTemplateManager
{
public:
    ProtocolTemplateManager();

    // Reads the predefined file and the user file, adding to what the tables hold. Always true.
    bool loadAllTemplates();

    // Rebuilds the offered set for 8, 18, 20 or 32 channels; true when it is not empty.
    // Any other count returns false with an empty offered set and the count unchanged.
    bool setChannelCount(unsigned channels);
    int channelCount() const;

    bool setTemplate(const ProtocolTemplate &t);
    bool removeTemplate(const QString &name);
    bool removeTemplate(const ProtocolTemplate &t);
    bool getTemplate(const QString &name, ProtocolTemplate &out) const;
    bool contains(const QString &name) const;
    int numberOfTemplates() const;
    QStringList templateNames() const;
    bool isPredefined(const ProtocolTemplate &t) const;

    // Reads a template file and stores its (first) template among the user's templates, renamed
    // to "<name> copy", "<name> copy (1)", ... when a different template of that name exists and
    // overwrite is false. Returns 0 when nothing could be read, otherwise the channel count of the
    // template read; a count other than the device's is refused and nothing is stored.
    int importTemplate(const QString &fileName, ProtocolTemplate &out, bool overwrite);
    bool exportTemplate(const QString &name, const QString &fileName);

    // Writes the user's templates to the user file.
    bool saveTemplates();
    // Reads a template file into the user's templates.
    bool loadTemplates(const QString &fileName);

    // Reads a template file into table; true when the file could be opened.
    static bool loadTemplates(const QString &fileName, QHash<QString, ProtocolTemplate> &table);
    // Writes table as a template file. The old file is replaced only once the new one is
    // complete, so a failed write keeps it.
    static bool saveTemplates(const QHash<QString, ProtocolTemplate> &table, const QString &fileName);
    // Adds the templates of an XML text to table; the number of entries afterwards, 0 when the
    // text is not XML.
    static int parseTemplates(const QString &xml, QHash<QString, ProtocolTemplate> &table);

    void userTemplatesFile(QString &path) const;
    void predefinedTemplatesFile(QString &path) const;

private:
    QHash<QString, ProtocolTemplate> _templates;
    QHash<QString, ProtocolTemplate> _predefinedTemplates;
    QHash<QString, ProtocolTemplate> _userTemplates;
    int _channelCount = 0;
};

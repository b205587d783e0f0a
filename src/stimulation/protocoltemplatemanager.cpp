/*
 * Keeps three name-keyed tables: the predefined templates read from the program's resources, the
 * user's own read from and written to a file in the documents folder, and the offered set filtered
 * from both by channel count. Loading fills the first two, setChannelCount rebuilds the offered
 * set, and lookups and export read the offered set while edits go to the user table and the
 * offered set together. Files are XML, parsed by parseStimProtocolTemplate and written by
 * templatesToXml.
 */
#include "protocoltemplatemanager.h"

#include "platform/platform.h"
#include "protocoltemplatexml.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>

namespace {

const QString userTemplatesFileName = QStringLiteral("protocols.tdb");
const QString predefinedTemplatesFileName = QStringLiteral("classicProtocols.tdb");

// Template files are UTF-8; older versions wrote them in the Windows 8-bit code page, so a
// file that is not valid UTF-8 is read as Windows-1252 (Latin-1 where that codec is missing).
QString decodeTemplateFile(const QByteArray &bytes)
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // Only a conversion with no invalid and no leftover partial bytes counts as UTF-8; any other
    // result reads the whole file again in the 8-bit code page.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    if (QTextCodec *cp1252 = QTextCodec::codecForName("windows-1252"))
        return cp1252->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}

void ensureResources()
{
    // A function-local static is initialised once, so initStimulationResources runs only on the
    // first construction of any manager, before the built-in file path is read.
    static const bool initialised = [] {
        initStimulationResources();
        return true;
    }();
    Q_UNUSED(initialised);
}

} // namespace

ProtocolTemplateManager::ProtocolTemplateManager()
{
    ensureResources();
}

bool ProtocolTemplateManager::loadAllTemplates()
{
    QString path;
    predefinedTemplatesFile(path);
    // A missing file is only logged and the method still returns true; the tables keep their
    // earlier entries, a template of the same name being replaced.
    if (!loadTemplates(path, _predefinedTemplates))
        qDebug() << "Error loading Predefined templates. Has any been defined yet?";
    userTemplatesFile(path);
    if (!loadTemplates(path, _userTemplates))
        qDebug() << "Error loading User templates. Has any been defined yet?";
    return true;
}

bool ProtocolTemplateManager::setChannelCount(unsigned channels)
{
    // The offered set is emptied first, so an unsupported count leaves nothing offered.
    _templates.clear();
    if (channels != 8 && channels != 18 && channels != 20 && channels != 32)
        return false;
    _channelCount = int(channels);
    for (auto it = _predefinedTemplates.cbegin(); it != _predefinedTemplates.cend(); ++it)
        if (it.value().channelPositionCount() == _channelCount)
            _templates.insert(it.key(), it.value());
    // User templates go in after predefined ones, so a user template replaces a predefined one of
    // the same name in the offered set.
    for (auto it = _userTemplates.cbegin(); it != _userTemplates.cend(); ++it)
        if (it.value().channelPositionCount() == _channelCount)
            _templates.insert(it.key(), it.value());
    return !_templates.isEmpty();
}

int ProtocolTemplateManager::channelCount() const
{
    return _channelCount;
}

bool ProtocolTemplateManager::setTemplate(const ProtocolTemplate &t)
{
    // Before setChannelCount the count is 0, so only a template without positions passes.
    if (t.channelPositionCount() != _channelCount) {
        qDebug() << "Attempted setTemplate with incorrect number of channels";
        return false;
    }
    // Stored in both tables under its name, replacing any template of that name.
    _userTemplates.insert(t.name, t);
    _templates.insert(t.name, t);
    return true;
}

bool ProtocolTemplateManager::removeTemplate(const QString &name)
{
    // The result reflects only the offered set: a predefined name is dropped from it and returns
    // true while the user table is unchanged, and it comes back at the next setChannelCount.
    _userTemplates.remove(name);
    return _templates.remove(name) > 0;
}

bool ProtocolTemplateManager::removeTemplate(const ProtocolTemplate &t)
{
    return removeTemplate(t.name);
}

bool ProtocolTemplateManager::getTemplate(const QString &name, ProtocolTemplate &out) const
{
    // Looks only in the offered set, so templates of another channel count are not found.
    const auto it = _templates.constFind(name);
    if (it == _templates.cend())
        return false;
    out = it.value();
    return true;
}

bool ProtocolTemplateManager::contains(const QString &name) const
{
    return _templates.contains(name);
}

int ProtocolTemplateManager::numberOfTemplates() const
{
    return _templates.size();
}

QStringList ProtocolTemplateManager::templateNames() const
{
    return _templates.keys();
}

bool ProtocolTemplateManager::isPredefined(const ProtocolTemplate &t) const
{
    const QList<ProtocolTemplate> predefined = _predefinedTemplates.values();
    for (int i = predefined.size() - 1; i >= 0; --i) {
        const ProtocolTemplate &p = predefined.at(i);
        // A match needs the same positions, the same delivered stimulation and the same name; the
        // loop order does not change the result.
        if (p.channelPositions == t.channelPositions && isSameProtocolConfiguration(p, t) && p.name == t.name)
            return true;
    }
    return false;
}

int ProtocolTemplateManager::importTemplate(const QString &fileName, ProtocolTemplate &out, bool overwrite)
{
    QHash<QString, ProtocolTemplate> read;
    if (!loadTemplates(fileName, read) || read.isEmpty())
        return 0;
    // With several templates in the file, the one taken is the first in hash order, not file
    // order.
    out = read.begin().value();
    const int n = out.channelPositionCount();
    if (n != _channelCount) {
        qDebug().noquote() << QStringLiteral("Attempted to load a %1 channel template while using a %2 device")
                                  .arg(n)
                                  .arg(_channelCount);
        // When the device count is not 0, a template without positions also returns 0 here, like a
        // failed read.
        return n;
    }
    if (!overwrite) {
        const auto existing = _userTemplates.constFind(out.name);
        if (existing != _userTemplates.cend()) {
            const ProtocolTemplate &e = existing.value();
            // An identical template of the same name is simply replaced by the import; only a
            // differing one is renamed.
            const bool same = e.channelPositions == out.channelPositions && isSameProtocolConfiguration(e, out)
                              && e.name == out.name;
            if (!same) {
                const QString base = out.name + QStringLiteral(" copy");
                QString name = base;
                // Only user template names are checked: with "Demo copy" taken the name becomes
                // "Demo copy (1)", then "Demo copy (2)", and so on.
                for (int k = 1; _userTemplates.contains(name); ++k)
                    name = base + QStringLiteral(" (") + QString::number(k) + QStringLiteral(")");
                out.name = name;
            }
        }
    }
    // With overwrite true an existing user template of the same name is replaced without
    // comparison.
    _userTemplates.insert(out.name, out);
    _templates.insert(out.name, out);
    return _channelCount;
}

bool ProtocolTemplateManager::exportTemplate(const QString &name, const QString &fileName)
{
    const auto it = _templates.constFind(name);
    if (it == _templates.cend()) {
        qDebug().noquote() << QStringLiteral("Template ") + name + QStringLiteral(" could not be exported (not found)");
        return false;
    }
    QHash<QString, ProtocolTemplate> one;
    one.insert(it.key(), it.value());
    return saveTemplates(one, fileName);
}

bool ProtocolTemplateManager::saveTemplates()
{
    QString path;
    userTemplatesFile(path);
    return saveTemplates(_userTemplates, path);
}

bool ProtocolTemplateManager::loadTemplates(const QString &fileName)
{
    // Fills only the user table; the offered set changes at the next setChannelCount.
    return loadTemplates(fileName, _userTemplates);
}

bool ProtocolTemplateManager::loadTemplates(const QString &fileName, QHash<QString, ProtocolTemplate> &table)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("ProtocolTemplateManager::loadTemplates --> file ") + fileName
                                  + QStringLiteral(" does not exist");
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // Text that does not parse still returns true; the logged size is the table's total, earlier
    // entries included.
    const int count = parseTemplates(decodeTemplateFile(bytes), table);
    qDebug().noquote() << fileName + QStringLiteral(" Size: ") + QString::number(count);
    return true;
}

bool ProtocolTemplateManager::saveTemplates(const QHash<QString, ProtocolTemplate> &table, const QString &fileName)
{
    const QString xml = templatesToXml(table);
    qDebug().noquote() << xml;

    const QFileInfo info(fileName);
    if (info.isDir()) {
        // QDir::rmdir removes only an empty directory, so a non-empty one stays and the open below
        // fails.
        qDebug() << "ProtocolTemplateManager::saveTemplates --> a directory called templates/protocols.tdb exists!!";
        QDir().rmdir(info.absoluteFilePath());
    }

    // The new text goes to a temporary file beside the target, which replaces the target only
    // once it is complete: a failed write leaves the user's earlier templates in place.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug().noquote() << "ProtocolTemplateManager::saveTemplates --> file cannot be opened" << fileName;
        const QDir folder = info.absoluteDir();
        // The folder is created only when missing; if it exists, the open failure has another
        // cause and is not retried.
        if (folder.exists())
            return false;
        qDebug().noquote() << "Directory does not exist" << folder.absolutePath();
        QDir().mkpath(folder.absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            qDebug().noquote() << "ProtocolTemplateManager::saveTemplates --> file cannot be opened" << fileName;
            return false;
        }
    }
    const QByteArray bytes = xml.toUtf8();
    // A short write or a failed commit discards the temporary file, leaving the target as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug().noquote() << "ProtocolTemplateManager::saveTemplates --> file cannot be written" << fileName << file.errorString();
        file.cancelWriting();
        return false;
    }
    qDebug().noquote() << QStringLiteral("Template file saved to ") + fileName;
    return true;
}

int ProtocolTemplateManager::parseTemplates(const QString &xml, QHash<QString, ProtocolTemplate> &table)
{
    QDomDocument doc;
    // Invalid XML returns 0 and leaves the table as it was.
    if (!doc.setContent(xml)) {
        qDebug() << "ProtocolTemplateManager::loadTemplates --> error loading XML";
        return 0;
    }
    // Each child of the root element is one template; a node that fails to parse is skipped, and a
    // later template replaces an earlier one of the same name.
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        ProtocolTemplate t;
        if (parseStimProtocolTemplate(node, &t)) {
            table.insert(t.name, t);
            qDebug().noquote() << QStringLiteral(" ProtocolTemplate found: ") + t.name;
        }
    }
    return table.size();
}

void ProtocolTemplateManager::userTemplatesFile(QString &path) const
{
    path = Platform::documentsFolder() + QStringLiteral("/Veyra/templates/") + userTemplatesFileName;
}

void ProtocolTemplateManager::predefinedTemplatesFile(QString &path) const
{
    // The ":/" prefix names Qt's resource system, so the predefined file is built into the program
    // and read-only.
    path = QStringLiteral(":/myfiles/files/") + predefinedTemplatesFileName;
}

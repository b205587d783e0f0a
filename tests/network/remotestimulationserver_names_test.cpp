// Patient and template names from a remote-control client stay names: wired to the real
// recording writer and template library as the controller wires them, hostile names
// create, open or change nothing outside the documents folder.
#include "remotestimulationserver.h"

#include "filewriter.h"
#include "platform.h"
#include "protocoltemplatemanager.h"
#include "remoteclient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every file and folder below root: relative path -> size and content digest.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Maps each relative path to a value: folders are stored with a trailing '/' and an empty
    // value, files with the hex SHA-1 of their content, so any change of content shows as a
    // changed value.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            files.insert(relative + '/', QByteArray());
            continue;
        }
        QFile file(path);
        // A file that cannot be read still gets a fixed value, so it is compared like any other.
        QByteArray digest = "unreadable";
        if (file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        files.insert(relative, digest);
    }
    return files;
}

// Sets an environment variable for its lifetime and on destruction restores the earlier value, or
// unsets the variable if it had none.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char *name, const QByteArray &value) : m_name(name)
    {
        // Kept apart from the value so that a variable set to an empty value is restored as set,
        // not removed.
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is stored, so the name must outlive the object; here it is a string
    // literal.
    const char *m_name;
    bool m_had = false;
    QByteArray m_old;
};

TEST(RemoteControlNames, NamesStayNames)
{
    LogCapture log;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // root/work/docs is the documents folder; files beside and above it are what a name
    // that climbs out of it would reach.
    const QString work = root.path() + "/work";
    const QString docs = work + "/docs";
    ASSERT_TRUE(QDir().mkpath(docs + "/Veyra/templates"));
    ASSERT_TRUE(QDir().mkpath(root.path() + "/outside"));
    // Files named "x" at three levels, plus the bare name with the .easy and .zvdf endings, are
    // what a climbing or absolute name would overwrite; each holds known content for the later
    // comparison.
    for (const QString &victim : { root.path() + "/x", work + "/x", docs + "/x", root.path() + "/outside/victim",
                                   root.path() + "/outside/victim.easy", root.path() + "/outside/victim.zvdf" }) {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    // The documents folder comes from VEYRA_DOCUMENTS; the assertion checks that Platform reads
    // it.
    EnvironmentOverride documents("VEYRA_DOCUMENTS", docs.toLocal8Bit());
    ASSERT_EQ(Platform::documentsFolder(), docs);

    // The recording writer and the template library, wired as the controller wires them.
    FileWriter writer(false, QStringLiteral("Patient"), QString());
    // Recordings go to the program folder, which the final checks expect directly inside
    // docs/Veyra.
    ASSERT_TRUE(writer.setOutputDirectory(Platform::programFolder()));
    ProtocolTemplateManager library;
    library.loadAllTemplates();
    library.setChannelCount(8);
    // At least one template must exist, so the last check has a known name to find.
    ASSERT_GT(library.numberOfTemplates(), 0);

    RemoteStimulationServer server(false, nullptr, 0);
    server.startListening();
    server.disableCorvaneConfirmation();
    server.onDeviceON(true);
    QStringList baseNames;
    int recordings = 0;
    // Mirrors the controller: the patient name becomes the base file name, the name the writer
    // actually kept is recorded, and a recording is started and stopped at once so its files
    // appear on disk.
    QObject::connect(&server, &RemoteStimulationServer::startEEGRequest, &server,
                     [&](const QString &patientName, bool recordEasy, bool recordEDF) {
                         Q_UNUSED(recordEDF)
                         writer.setBaseFileName(patientName);
                         baseNames << writer.getBaseFileName();
                         writer.setIsRecordingEASY(recordEasy);
                         writer.setIsRecordingZVDF(true);
                         if (writer.startWriting())
                             ++recordings;
                         writer.stopWriting();
                     });
    QStringList foundTemplates;
    // A template found by the requested name is recorded; none of the hostile names is expected to
    // match.
    QObject::connect(&server, &RemoteStimulationServer::loadStimulationTemplate, &server,
                     [&](const QString &templateName) {
                         ProtocolTemplate t;
                         if (library.getTemplate(templateName, t))
                             foundTemplates << t.name;
                     });

    // Taken before any request; the working folder is listed too, because a relative name could
    // land there.
    const QMap<QString, QByteArray> before = snapshot(root.path());
    const QStringList cwdBefore = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Unix relative climbs, an absolute path, Windows drive and backslash forms, and the bare "."
    // and "..".
    const QStringList names = { "../../x",
                                "../../../x",
                                "../../../outside/victim",
                                root.path() + "/outside/victim",
                                "C:\\x",
                                "..\\..\\x",
                                "C:\\..\\..\\outside\\victim",
                                "..",
                                "." };
    RemoteClient client;
    ASSERT_TRUE(client.connectTo(server.getPort()));
    EXPECT_TRUE(client.ask("status").startsWith("status 241"));
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // Each name is sent twice: as the patient field of a START_EEG line
        // "name;recordEasy;recordEDF", and as a template name.
        EXPECT_EQ(client.ask("cmd START_EEG"), "ok");
        EXPECT_EQ(client.ask("line " + name + ";true;true"), "ok");
        EXPECT_EQ(client.ask("cmd LOAD_TEMPLATE"), "ok");
        EXPECT_EQ(client.ask("line " + name), "ok");
        EXPECT_TRUE(client.ask("status").startsWith("status 234"));
    }
    // A name of the library is still found by its name.
    const QString known = library.templateNames().value(0);
    EXPECT_EQ(client.ask("cmd LOAD_TEMPLATE"), "ok");
    EXPECT_EQ(client.ask("line " + known), "ok");
    EXPECT_TRUE(client.ask("status").startsWith("status 234"));
    // Exactly one template was found, the known one, so every hostile name failed to match.
    EXPECT_EQ(foundTemplates, QStringList { known });

    // Every name reached the writer only as a plain file name, if at all.
    EXPECT_EQ(baseNames.size(), names.size());
    for (const QString &base : qAsConst(baseNames)) {
        // A kept base name holds no separator or drive colon and is not "..", so it cannot leave
        // its folder.
        EXPECT_FALSE(base.contains('/') || base.contains('\\') || base.contains(':')) << base.toStdString();
        EXPECT_NE(base, "..");
    }
    EXPECT_GT(recordings, 0);

    // Nothing outside the documents folder changed, appeared or went.
    const QMap<QString, QByteArray> after = snapshot(root.path());
    // Every earlier entry must still exist with the same value; "gone" stands in for a missing
    // entry, so it never equals a digest.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key(), "gone"), it.value()) << it.key().toStdString();
    int created = 0;
    // New entries must lie under work/docs/Veyra/ with exactly three '/' in the key, as in
    // "work/docs/Veyra/name", so nothing lands in a subfolder.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.contains(it.key()))
            continue;
        ++created;
        EXPECT_TRUE(it.key().startsWith("work/docs/Veyra/")) << it.key().toStdString();
        // Recordings lie directly in the program folder.
        EXPECT_EQ(it.key().count('/'), 3) << it.key().toStdString();
    }
    // At least one new file shows that recordings were written, so the checks above were not
    // vacuous.
    EXPECT_GT(created, 0);
    // The working folder's listing must be unchanged.
    EXPECT_EQ(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cwdBefore);
}

} // namespace

#include "platform.h"
#include "trigger.h"

#include <QCoreApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvora"));
    QCoreApplication::setApplicationName(QStringLiteral("VeyraOffline"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1"));
    registerRecordingMetaTypes();
    Platform::programFolder();
    return 0;
}

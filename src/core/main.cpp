/*
 * Turns the command line into start options, skipping the program name. It creates the program
 * folder under the documents folder and, on request, routes debug output into a log there. It then
 * runs the application and shuts it down after its event loop ends.
 */
#include "messagehandler.h"
#include "platform/platform.h"
#include "veyraapplication.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    const StartOptions options = parseStartOptions(arguments);

    // The program's own folder below the user's documents folder.
    const QString programFolder = Platform::documentsFolder() + QStringLiteral("/Veyra");
    if (!QDir(programFolder).exists()) {
        QDir().mkpath(programFolder);
        qDebug() << "Does not exist" << programFolder + QLatin1Char('/');
    }
    // The log and handler are set before the application object exists, so messages from its
    // construction reach the file too.
    if (options.debugFile) {
        openDebugLog(programFolder, QDateTime::currentDateTime());
        qInstallMessageHandler(messageHandler);
    }

    VeyraApplication app(argc, argv);
    if (options.disableCorvaneConfirmation)
        app.setDisableCorvaneConfirmation();
    if (options.systemtray)
        app.setEnableSystemTray();
    const int exitCode = app.exec();
    // Runs after exec returns but while app still exists.
    app.shutDown();
    return exitCode;
}

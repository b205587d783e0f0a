/*
 * Builds a report test harness on top of the time-plot chain. It adds the offline engine and wires
 * reader, engine and window together with the same signal and slot signatures the window uses.
 * Every failed connection is recorded as readable text, so a test can assert `linked()` and print
 * `linkFailures()`. The harness answers the EDF+ export itself, and `Browser` catches "file" URLs
 * for as long as it exists.
 */
#pragma once
// The report chain as the controller wires it: the recording reader (through the
// time-plot chain) and the offline engine, connected to a real window by the
// signature strings of the window's wiring. The browser is a URL handler for "file".

#include "window_timeplot_fixture.h"

#include "processing/offlineprocessing.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace reportfixture
{
// Collects the URLs handed to the system's browser while it exists.
class Browser : public QObject
{
    Q_OBJECT
public:
    // Qt invokes the named slot by its name, so `openUrl` must stay declared as a slot with this
    // exact signature.
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl"); }
    // Removes the handler again so that no later "file" URL is sent to a destroyed object.
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    // Each URL is kept in arrival order; duplicates are appended again.
    void openUrl(const QUrl &url) { urls.append(url); }
};

class ReportChain : public timeplotfixture::Chain
{
    Q_OBJECT
public:
    // The base `Chain` already holds the reader and its time-plot links; this constructor only
    // adds the report and conversion links.
    explicit ReportChain(GUI *window) : timeplotfixture::Chain(window)
    {
        // Registered before any link is made, so that signals carrying the engine's types, such as
        // `Parameterization`, can be delivered through queued connections.
        IOfflineProcessing::registerMetaTypes();
        link(window, SIGNAL(requestCreateTemporaryFile(int,int)), reader, SLOT(createTemporaryFile(int,int)));
        link(window, SIGNAL(requestDeleteTemporaryFile()), reader, SLOT(deleteTemporaryFile()));
        link(reader, SIGNAL(reducedFileFinished(QString,int,bool,bool)), window,
             SLOT(onReducedFileFinished(QString,int,bool,bool)));
        // A pointer-to-member connection, whose failure is recorded under a hand-written
        // description instead of the string signatures that `link` uses.
        if (!connect(reader, &FileReader::temporaryFileFailed, window, &GUI::onTemporaryFileFailed))
            _linkFailures << QStringLiteral("temporaryFileFailed(QString) -> onTemporaryFileFailed(QString)");
        link(window, SIGNAL(requestOfflineParametersUpdate(IOfflineProcessing::Parameterization)), &engine,
             SLOT(onUpdateParameterization(IOfflineProcessing::Parameterization)));
        link(window, SIGNAL(requestOfflineProcessing(QString,int,bool)), &engine,
             SLOT(onOfflineProcessingRequest(QString,int,bool)));
        link(window, SIGNAL(requestCancelOfflineProcessing()), &engine, SLOT(abortProcess()));
        link(window, SIGNAL(requestOfflineProcessingData(uint)), &engine, SLOT(onDataRequest(uint)));
        link(window, SIGNAL(offlineProcessingClearData()), &engine, SLOT(onClearData()));
        link(&engine, SIGNAL(processingFinished(bool)), window, SLOT(onOfflineProcessingFinished(bool)));
        link(&engine, SIGNAL(processProgress(int,int,QString)), window, SLOT(updateOfflineReportProgress(int,int,QString)));
        link(&engine, SIGNAL(calculatedAverageFFT(QVector<QVector<double> >,QVector<double>,QVector<double>)), window,
             SLOT(updateOfflineReportAverageFFT(QVector<QVector<double> >,QVector<double>,QVector<double>)));
        link(&engine, SIGNAL(calculatedBandPower(QVector<QVector<double> >,QVector<QVector<double> >,QVector<double>)),
             window, SLOT(updateOfflineReportAverageBP(QVector<QVector<double> >,QVector<QVector<double> >,QVector<double>)));
        link(&engine, SIGNAL(rawEEG(QVector<QVector<double> >,int)), window,
             SLOT(updateOfflineReportRawEEG(QVector<QVector<double> >,int)));
        link(&engine, SIGNAL(filteredEEG(QVector<QVector<double> >,int)), window,
             SLOT(updateOfflineReportFilteredEEG(QVector<QVector<double> >,int)));
        link(&engine, SIGNAL(eogCorrectedEEG(QVector<QVector<double> >,int)), window,
             SLOT(updateOfflineReportEOGCorrEEG(QVector<QVector<double> >,int)));
        // Conversions: the reader's side; the EDF+ leg is the controller's, answered here.
        link(window, SIGNAL(exportToFile(QString)), reader, SLOT(exportToFile(QString)));
        // The EDF+ leg goes to this fixture instead of the reader: `onExportToEDF` records the
        // request and reports completion at once.
        link(window, SIGNAL(exportToEDF(QString,QString)), this, SLOT(onExportToEDF(QString,QString)));
        if (!connect(reader, &FileReader::conversionFailed, window, &GUI::conversionFailed))
            _linkFailures << QStringLiteral("conversionFailed() -> conversionFailed()");
        link(reader, SIGNAL(conversionFinished()), window, SLOT(conversionFinished()));
        // The window receives the same `conversionFinished` slot for both the reader's conversions
        // and the fixture's EDF+ answer.
        link(this, SIGNAL(edfConversionFinished()), window, SLOT(conversionFinished()));
        link(reader, SIGNAL(progress(int)), window, SLOT(updateCorrectorTaskProgress(int)));
    }

    // True only when the base chain's links and every link added here connected.
    bool linked() const { return allWired() && _linkFailures.isEmpty(); }
    // The base chain's failures come first, followed by this harness's failures, so a single
    // message shows all of them.
    QStringList linkFailures() const { return failed() + _linkFailures; }

    OfflineProcessing engine;
    // One entry per EDF+ export, such as "out.edf|rec" for output "out.edf" and recording "rec".
    QStringList edfExports; // "output|recording"

signals:
    void edfConversionFinished();

private slots:
    void onExportToEDF(QString output, QString recording)
    {
        edfExports << output + QStringLiteral("|") + recording;
        // Emitted synchronously inside the slot, so the window sees the conversion finish before
        // `exportToEDF` returns to its emitter.
        emit edfConversionFinished();
    }

private:
    void link(QObject *sender, const char *signal, QObject *receiver, const char *slot)
    {
        // With string signatures, `connect` returns false when either signature does not exist or
        // the two do not match. The failure is then kept as "signal -> slot" for the test's
        // message.
        if (!connect(sender, signal, receiver, slot))
            _linkFailures << QString::fromLatin1(signal) + QStringLiteral(" -> ") + QString::fromLatin1(slot);
    }
    QStringList _linkFailures;
};
} // namespace reportfixture

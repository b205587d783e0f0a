#pragma once
// Recordings, engine runs and scalp pictures for the report tests and the sample tool.

#include "../processing/offlinefixture.h"

#include "asyncviewprinter.h"
#include "iofflineprocessing.h"
#include "offlineprocessing.h"
#include "offlinesessionreport.h"
#include "recording/sessionfacts.h"
#include "recording/sessionwriters.h"
#include "testutil.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include "signalspy.h"

namespace reportfixture {

using Table = QVector<QVector<double> >;

// What the offline engine hands the window for one report.
struct EngineResults
{
    Table avgFFT, bandMean, bandSte, raw, filtered, eog;
    QVector<double> freqs, artifacts;
    int decimation = 0;
    bool ok = false;
};

// Runs the real offline engine (on its own thread) over a ".easy" recording.
inline EngineResults runEngine(const QString &easyPath, const IOfflineProcessing::Parameterization &p,
                               int timeoutMs = testutil::WorkTimeoutMs)
{
    EngineResults r;
    OfflineProcessing engine;
    QObject::connect(&engine, &IOfflineProcessing::calculatedAverageFFT,
                     [&r](Table a, QVector<double> f, QVector<double> art) { r.avgFFT = a, r.freqs = f, r.artifacts = art; });
    QObject::connect(&engine, &IOfflineProcessing::calculatedBandPower,
                     [&r](Table m, Table s, QVector<double>) { r.bandMean = m, r.bandSte = s; });
    QObject::connect(&engine, &IOfflineProcessing::rawEEG, [&r](Table t, int d) { r.raw = t, r.decimation = d; });
    QObject::connect(&engine, &IOfflineProcessing::filteredEEG, [&r](Table t, int) { r.filtered = t; });
    QObject::connect(&engine, &IOfflineProcessing::eogCorrectedEEG, [&r](Table t, int) { r.eog = t; });
    SignalSpy done(&engine, &IOfflineProcessing::processingFinished);
    engine.onUpdateParameterization(p);
    engine.onOfflineProcessingRequest(easyPath, p.channels, false);
    if (!done.wait(timeoutMs) || done.first().first().toBool())
        return r;
    SignalSpy last(&engine, &IOfflineProcessing::eogCorrectedEEG);
    engine.onDataRequest(31);
    if (!last.wait(timeoutMs))
        return r;
    r.ok = true;
    return r;
}

// Writes `seconds` of an EEG-like signal; one channel carries large artefacts in part of
// the recording so the quality table shows every level.
inline bool writeRecording(const QString &path, int channels, int seconds, unsigned seed = 7)
{
    offlinefixture::EegSignal eeg(seed);
    return offlinefixture::writeEasy(path, channels, seconds, [&](int ch, int k) {
        double v = eeg(ch, k);
        const double t = k / 500.0;
        if (ch == 1 && t < seconds * 0.9)
            v += 200.0 * std::sin(2 * M_PI * 3.0 * t); // channel 2: mostly artefacts
        if (ch == 3 && t < seconds * 0.62)
            v += 200.0 * std::sin(2 * M_PI * 3.0 * t); // channel 4: many
        return v;
    });
}

inline SessionFacts amplifierFacts(int channels, const QStringList &labels)
{
    SessionFacts f;
    f.hasDeviceType = true;
    f.deviceType = channels > 8 ? QStringLiteral("Kelora20") : QStringLiteral("Kelora8");
    f.deviceAddress = 0x0007800A1B2Cull;
    f.firmwareVersion = 1234;
    f.numberOfChannels = channels;
    f.eegRecords = 30000;
    f.packetsLost = 150; // 0.5 %
    f.electrodeLabels = labels;
    f.recordingFileName = QStringLiteral("sub01_20261214.zvdf");
    f.firstEEGTimeStamp = 1700000000000ull;
    for (int i = 0; i < 9; ++i)
        f.markerDescriptions << QString();
    return f;
}

// Five scalp pictures as the window grabs them (746 x 480), one colour pattern per band.
inline QVector<QPixmap> scalpPictures()
{
    QVector<QPixmap> out;
    const QColor hot[5] = {QColor(230, 20, 0), QColor(255, 140, 0), QColor(255, 240, 0), QColor(0, 230, 255),
                           QColor(0, 40, 255)};
    for (int b = 0; b < 5; ++b) {
        QPixmap picture(746, 480);
        picture.fill(QColor(78, 80, 88));
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(300 + 30 * b, 200 + 10 * b), 220);
        g.setColorAt(0, hot[b]);
        g.setColorAt(1, QColor(0, 0, 110));
        painter.setBrush(g);
        painter.setPen(QPen(QColor(59, 60, 65), 4));
        painter.drawEllipse(QPointF(373, 240), 190, 210);
        out << picture;
    }
    return out;
}

// Hands everything to the report in the window's order (session information first, the
// traces moved) and writes the report folder with the snapshots.
inline void fillReport(OfflineSessionReport &report, const QString &recordingPath,
                       const IOfflineProcessing::Parameterization &p, EngineResults r, const QString &folder)
{
    report.readSessionInfo(recordingPath);
    report.setParameterization(p);
    report.setAverageFFT(r.avgFFT, r.freqs);
    report.setBandPower(r.bandMean, r.bandSte);
    report.setArtifacts(r.artifacts);
    report.setRawEEG(r.raw, r.decimation);
    report.setFilteredEEG(r.filtered, r.decimation);
    report.setEOGCorrectedEEG(r.eog, r.decimation);
    report.setReportDirectory(folder);
    report.setDate(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 5)));
    report.generateDirectoryStructure();
    const QVector<QPixmap> pictures = scalpPictures();
    for (int i = 0; i < pictures.size(); ++i)
        report.saveSnapshot(i + 1, pictures.at(i));
}

// Starts a PDF and waits for the printer's end-of-print signal; the print's success.
inline bool generateWithPdf(OfflineSessionReport &report, bool directoryReady, int timeoutMs = testutil::WorkTimeoutMs)
{
    SignalSpy printed(report.printer(), &AsyncViewPrinter::printFinished);
    if (!report.generateReport(directoryReady, true))
        return false;
    if (printed.isEmpty() && !printed.wait(timeoutMs))
        return false;
    return printed.first().at(1).toBool();
}

} // namespace reportfixture

#include "offlinesessionreport.h"

#include "asyncviewprinter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QWebElement>

OfflineSessionReport::OfflineSessionReport()
    : _parameterization(0)
{
    _templateFileName = QStringLiteral("/offlinetemplate.html");
}

OfflineSessionReport::~OfflineSessionReport() = default;

void OfflineSessionReport::setParameterization(const IOfflineProcessing::Parameterization &parameterization)
{
    _parameterization = parameterization;
}

void OfflineSessionReport::setAverageFFT(const QVector<QVector<double> > &spectra, const QVector<double> &bins)
{
    _averageFFT = spectra;
    _fftBins = bins;
}

void OfflineSessionReport::setBandPower(const QVector<QVector<double> > &mean, const QVector<QVector<double> > &ste)
{
    _bandPowerMean = mean;
    _bandPowerSte = ste;
}

void OfflineSessionReport::setArtifacts(const QVector<double> &artifacts)
{
    _artifacts = artifacts;
}

void OfflineSessionReport::setRawEEG(QVector<QVector<double> > &traces, int decimation)
{
    _decimation = decimation;
    takeTraces(traces, _rawEEG);
}

void OfflineSessionReport::setRawEEG(const QVector<QVector<double> > &traces, int decimation)
{
    _decimation = decimation;
    _rawEEG = traces;
}

void OfflineSessionReport::setFilteredEEG(QVector<QVector<double> > &traces, int decimation)
{
    _decimation = decimation;
    takeTraces(traces, _filteredEEG);
}

void OfflineSessionReport::setEOGCorrectedEEG(QVector<QVector<double> > &traces, int decimation)
{
    _decimation = decimation;
    takeTraces(traces, _eogCorrectedEEG);
}

void OfflineSessionReport::takeTraces(QVector<QVector<double> > &source, QVector<QVector<double> > &target)
{
    target.resize(source.size());
    for (int i = target.size() - 1; i >= 0; --i) {
        target[i] = source.last();
        source.removeLast();
    }
    source.clear();
}

bool OfflineSessionReport::saveSnapshot(int drawIndex, const QPixmap &image)
{
    const QString path = _reportDirectory + QStringLiteral("/plot/scalp") + QString::number(drawIndex - 1)
                         + QStringLiteral("_avg.png");
    qDebug() << "OfflineSessionReport::saveSnapshot save to" << path;
    const bool saved = image.save(path, "PNG");
    if (!saved)
        addFailure(path);
    return saved;
}

bool OfflineSessionReport::readSessionInfo(const QString &recordingPath)
{
    Q_UNUSED(recordingPath)
    _infoFileName.clear();
    _zvdfFileName.clear();
    _packetLoss.clear();
    _channelNames.clear();
    _deviceClass.clear();
    _deviceMac.clear();
    _firmwareVersion.clear();
    _softwareVersion.clear();
    return false;
}

void OfflineSessionReport::generateDirectoryStructure()
{
    for (const QString &failed : copyResourceDirectory(_templateDirectory + QStringLiteral("/css"),
                                                       _reportDirectory + QStringLiteral("/css")))
        addFailure(failed);
    copyResourceFile(QStringLiteral("images/ZV_logo.png"), _reportDirectory);
    copyResourceFile(QStringLiteral("images/ZV_report_header.png"), _reportDirectory);
    copyResourceFile(QStringLiteral("images/ZV_Cap.png"), _reportDirectory);
    const QString plotFolder = _reportDirectory + QStringLiteral("/plot");
    if (!QDir().mkpath(plotFolder)) {
        qDebug().noquote() << QStringLiteral("%1:%2 %3: Unable to create plot directory at%4")
                                  .arg(QStringLiteral("offlinesessionreport.cpp")).arg(__LINE__)
                                  .arg(QStringLiteral("generateDirectoryStructure"), plotFolder);
        addFailure(plotFolder);
    }
}

void OfflineSessionReport::fillTemplate(QWebElement &document)
{
    fillProfile(document);
}

bool OfflineSessionReport::createHTMLFile(QWebElement &document)
{
    return SessionReport::createHTMLFile(document);
}

void OfflineSessionReport::exportPDF(const QString &htmlFile, const QString &pdfFile)
{
    // The page is printed from a temporary copy beside it, removed after printing.
    QString tempFile = htmlFile;
    const int dot = tempFile.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        tempFile.insert(dot, QStringLiteral(".temp"));
    if (tempFile != htmlFile) {
        QFile::remove(tempFile);
        if (!QFile::copy(htmlFile, tempFile)) {
            addFailure(tempFile);
            emit _printer->printFinished(pdfFile, false);
            return;
        }
    }
    _printer->setParams(1.2);
    _printer->printToPDF(tempFile, pdfFile, tempFile != htmlFile);
}

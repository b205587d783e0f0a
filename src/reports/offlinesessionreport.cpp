/*
 * Collects the results of one offline analysis run and the session information of its recording,
 * then turns them into the report page, its plots and a PDF. The setters store spectra, band
 * powers, artifact shares and EEG traces, and readSessionInfo refills the device and channel
 * fields from a recording's ".info" text or ZVDF header. The base class drives generation:
 * generateDirectoryStructure prepares the folder, fillTemplate writes every section and then
 * renders the plots, and exportPDF prints a temporary copy of the page. Every path that could not
 * be written is collected through addFailure.
 */
#include "offlinesessionreport.h"

#include "asyncviewprinter.h"
#include "offlinereporthtml.h"
#include "sessioninformation.h"

#include "recording/zvdfheader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QWebElement>

#include <cmath>

OfflineSessionReport::OfflineSessionReport()
    : _parameterization(0)
{
    // Set after the base constructor has chosen its own template name, so loadTemplate reads this
    // offline template from the same template directory.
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
    // All three trace sets share this one decimation value, so the setter called last decides it
    // for every trace plot.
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
    // Walks from the back so each removeLast drops the element just taken: with three channels
    // target[2] gets the last one, then target[1], then target[0], which keeps the channel order
    // while the source shrinks.
    for (int i = target.size() - 1; i >= 0; --i) {
        target[i] = source.last();
        source.removeLast();
    }
    source.clear();
}

bool OfflineSessionReport::saveSnapshot(int drawIndex, const QPixmap &image)
{
    // The index is shifted by one, so drawIndex 1 writes "plot/scalp0_avg.png", the same name that
    // reportfiles::scalp(0) gives the page.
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
    // A report never shows what an earlier recording left behind.
    _infoFileName.clear();
    _zvdfFileName.clear();
    _packetLoss.clear();
    _channelNames.clear();
    // The device fields belong to the base class, so a session read here replaces whatever
    // setDeviceInfo stored before.
    _deviceClass.clear();
    _deviceMac.clear();
    _firmwareVersion.clear();
    _softwareVersion.clear();

    if (recordingPath.endsWith(QStringLiteral(".info"))) {
        readInfoFile(recordingPath);
    } else if (recordingPath.endsWith(QStringLiteral(".easy"))) {
        // The ".easy" ending guarantees a dot, so "/data/s1.easy" becomes "/data/s1.info".
        readInfoFile(recordingPath.left(recordingPath.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".info"));
    } else if (recordingPath.endsWith(QStringLiteral(".zvdf"))) {
        readZvdfHeader(recordingPath);
    } else {
        // Any other extension reads nothing, but the fields above stay cleared.
        return false;
    }
    // True when any of these three fields came back filled; a header that parsed but held none of
    // them also counts as nothing read.
    return !_deviceClass.isEmpty() || !_channelNames.isEmpty() || !_packetLoss.isEmpty();
}

void OfflineSessionReport::readInfoFile(const QString &path)
{
    // The name is kept even when opening fails, so the page still names the file the report came
    // from.
    _infoFileName = sessioninformation::fileNameOf(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Unabled to read info file";
        return;
    }
    // The ".info" text is small; a damaged huge file is read no further than a header can be.
    const SessionInformation info = sessioninformation::fromInfoText(file.read(4 * 1024 * 1024));
    file.close();
    storeSessionInformation(info);
}

void OfflineSessionReport::readZvdfHeader(const QString &path)
{
    _zvdfFileName = sessioninformation::fileNameOf(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "OfflineSessionReport::readZvdfHeader Unabled to read zvdf header";
        return;
    }
    // Only the header's opening window is read, never the whole recording.
    const SessionInformation info = sessioninformation::fromZvdfHeader(file.read(zvdfheader::OpeningWindow));
    file.close();
    storeSessionInformation(info);
}

void OfflineSessionReport::storeSessionInformation(const SessionInformation &info)
{
    // An unreadable header leaves the fields as readSessionInfo cleared them; when readInfoFile or
    // readZvdfHeader is called directly, earlier values stay instead.
    if (!info.read)
        return;
    _deviceClass = info.deviceClass;
    _deviceMac = info.deviceMac;
    _softwareVersion = info.softwareVersion;
    _firmwareVersion = info.firmwareVersion;
    _packetLoss = info.packetLoss;
    _channelNames = info.channelNames;
}

int OfflineSessionReport::analysedChannelCount() const
{
    // A positive configured count wins; with channels at 0 and 8 averaged spectra the count is 8.
    if (_parameterization.channels > 0)
        return _parameterization.channels;
    return _averageFFT.size();
}

QStringList OfflineSessionReport::analysedChannelNames() const
{
    return offlinereporthtml::matchedChannelNames(_channelNames, analysedChannelCount());
}

void OfflineSessionReport::generateDirectoryStructure()
{
    // Files already in the report folder are kept, not overwritten. Each css file that failed is
    // recorded here, while copyResourceFile records its own failures.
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
    using namespace offlinereporthtml;
    const QStringList names = analysedChannelNames();
    fillProfile(document);
    // A ZVDF file name wins over an ".info" file name when both are set.
    fillFileNameAndPacketLoss(document, _zvdfFileName.isEmpty() ? _infoFileName : _zvdfFileName, _packetLoss);
    fillProcessingSettings(document, _parameterization, names);
    fillEEGElectrodeMap(document, names.size(), names);
    fillTemporalPlots(document, bandPassCaptionText(_parameterization.highPass, _parameterization.lowPass));

    QVector<int> channels;
    QVector<int> levels;
    // Quality rows follow the analysed names, not the artifact list: with 8 names and 6 artifact
    // values, channels 6 and 7 get NaN and a quality level from NaN, and any values beyond the
    // eighth are dropped.
    for (int i = 0; i < names.size(); ++i) {
        channels << i;
        const double p = _artifacts.value(i, std::nan(""));
        levels << qualityLevel(p);
    }
    QVector<double> artifacts = _artifacts.mid(0, names.size());
    while (artifacts.size() < names.size())
        artifacts << std::nan("");
    fillQualityReportTable(document, channels, names, artifacts, levels);
    fillSpectralPlots(document, channels, names);

    QStringList bandNames;
    for (const FrequencyBand &band : _parameterization.bands)
        bandNames << band.name;
    fillBandPowerPlots(document, bandNames);

    // Rendered last, because generateAllPlots may still remove the EOG section from the filled
    // page.
    generateAllPlots(document);
}

bool OfflineSessionReport::createHTMLFile(QWebElement &document)
{
    return SessionReport::createHTMLFile(document);
}

void OfflineSessionReport::exportPDF(const QString &htmlFile, const QString &pdfFile)
{
    // The page is printed from a temporary copy beside it, removed after printing.
    QString tempFile = htmlFile;
    // "report.html" becomes "report.temp.html"; a name without a dot is printed in place, and the
    // last argument below tells the printer whether a copy was made.
    const int dot = tempFile.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        tempFile.insert(dot, QStringLiteral(".temp"));
    if (tempFile != htmlFile) {
        // QFile::copy does not overwrite an existing file, so a leftover temporary copy is removed
        // first.
        QFile::remove(tempFile);
        if (!QFile::copy(htmlFile, tempFile)) {
            addFailure(tempFile);
            // The finished signal is still raised, with false, so whatever waits on the printer
            // learns that the export ended.
            emit _printer->printFinished(pdfFile, false);
            return;
        }
    }
    _printer->setParams(1.2);
    _printer->printToPDF(tempFile, pdfFile, tempFile != htmlFile);
}

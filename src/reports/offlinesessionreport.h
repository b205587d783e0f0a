#pragma once

#include "sessionreport.h"

#include "iofflineprocessing.h"
#include "sessioninformation.h"

#include <QPixmap>

class QWebElement;
#include <QString>
#include <QStringList>
#include <QVector>

// The report of one offline analysis run: the engine's results, the run's parameters and
// the session information of the analysed recording, rendered into "report.html" with its
// plots. Held by value by the main window and refilled for every report.
class OfflineSessionReport : public SessionReport
{
public:
    OfflineSessionReport();
    ~OfflineSessionReport() override;

    void setParameterization(const IOfflineProcessing::Parameterization &parameterization);
    void setAverageFFT(const QVector<QVector<double> > &spectra, const QVector<double> &bins);
    void setBandPower(const QVector<QVector<double> > &mean, const QVector<QVector<double> > &ste);
    void setArtifacts(const QVector<double> &artifacts);

    // The moving forms take over the caller's traces (the caller's vector ends empty).
    void setRawEEG(QVector<QVector<double> > &traces, int decimation);
    void setRawEEG(const QVector<QVector<double> > &traces, int decimation); // copies
    void setFilteredEEG(QVector<QVector<double> > &traces, int decimation);
    void setEOGCorrectedEEG(QVector<QVector<double> > &traces, int decimation);

    // Saves a scalp picture as "plot/scalp<drawIndex - 1>_avg.png"; false when not saved.
    bool saveSnapshot(int drawIndex, const QPixmap &image);

    // Reads the session information of a recording (".info", ".easy" through its ".info",
    // ".zvdf" through its header). Every session field is cleared first; false when
    // nothing could be read.
    bool readSessionInfo(const QString &recordingPath);

    void readInfoFile(const QString &path);
    void readZvdfHeader(const QString &path);

    void generateDirectoryStructure() override;
    void fillTemplate(QWebElement &document) override;
    bool createHTMLFile(QWebElement &document) override;
    void exportPDF(const QString &htmlFile, const QString &pdfFile) override;

    // Renders every plot into the "plot" folder (after the page has been filled).
    void generateAllPlots(QWebElement &document);
    void generateSignalPlot(const QString &title, const QVector<QVector<double> > &traces, double timeStep,
                            const QString &timeAxisTitle, double spacing, const QStringList &channelNames,
                            const QString &channelAxisTitle, int width, int height, const QString &fileName);
    void generateSpectrumPlot(const QString &titlePattern, const QVector<QVector<double> > &spectra,
                              double frequencyStep, const QString &valueAxisTitle, const QStringList &binLabels,
                              const QString &frequencyAxisTitle, int width, int height,
                              const QString &fileNamePattern, const QVector<double> &binTicks = QVector<double>());
    void generateBandPowerPlot(const QString &titlePattern, const QVector<QVector<double> > &means,
                               const QVector<QVector<double> > &ste, double channelStep,
                               const QString &valueAxisTitle, const QStringList &channelLabels,
                               const QString &channelAxisTitle, int width, int height,
                               const QString &fileNamePattern);

    // The number of analysed channels, which every loop of the page and the plots follows,
    // and their names (the recording's names matched to that count).
    int analysedChannelCount() const;
    QStringList analysedChannelNames() const;

    // Read back what the report holds.
    const IOfflineProcessing::Parameterization &parameterization() const { return _parameterization; }
    const QVector<QVector<double> > &rawEEG() const { return _rawEEG; }
    const QVector<QVector<double> > &filteredEEG() const { return _filteredEEG; }
    const QVector<QVector<double> > &eogCorrectedEEG() const { return _eogCorrectedEEG; }
    double decimation() const { return _decimation; }
    QString infoFileName() const { return _infoFileName; }
    QString zvdfFileName() const { return _zvdfFileName; }
    QString packetLoss() const { return _packetLoss; }
    QStringList channelNames() const { return _channelNames; }
    QString deviceClass() const { return _deviceClass; }
    QString deviceMac() const { return _deviceMac; }
    QString firmwareVersion() const { return _firmwareVersion; }
    QString softwareVersion() const { return _softwareVersion; }

    // Moves source's channels into target in their order; source ends empty.
    static void takeTraces(QVector<QVector<double> > &source, QVector<QVector<double> > &target);

private:
    void storeSessionInformation(const SessionInformation &info);

    QVector<QVector<double> > _rawEEG;
    QVector<QVector<double> > _filteredEEG;
    QVector<QVector<double> > _eogCorrectedEEG;
    double _decimation = 0.0;
    QVector<QVector<double> > _averageFFT;
    QVector<double> _fftBins;
    QVector<QVector<double> > _bandPowerMean;
    QVector<QVector<double> > _bandPowerSte;
    QVector<double> _artifacts;
    IOfflineProcessing::Parameterization _parameterization;
    QString _infoFileName;
    QString _zvdfFileName;
    QString _packetLoss;
    QStringList _channelNames;
};

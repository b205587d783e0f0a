#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class AsyncViewPrinter;
class QWebElement;
class QWebPage;

// Abstract base of the HTML session reports: loads a template from the resources into an
// off-screen page, lets the subclass fill its document tree, writes "report.html" into
// the report folder and can print that page to PDF. Runs on the caller's (main) thread.
//
// Failures are values: generateReport returns false when the page cannot be loaded or
// written, and failures() lists the plots, copies and snapshots of the current report
// that could not be written (a copy skipped because its target exists is not a failure).
class SessionReport
{
public:
    SessionReport();
    virtual ~SessionReport();
    SessionReport(const SessionReport &) = delete;
    SessionReport &operator=(const SessionReport &) = delete;

    void setOperatorAndSubject(const QString &op, const QString &subject);
    void setDeviceInfo(const QString &deviceClass, const QString &deviceMac,
                       const QString &firmwareVersion, const QString &softwareVersion);
    void setDate(const QDateTime &date);
    // Starts a new report: sets the report and PDF folders and clears the failure list.
    void setReportDirectory(const QString &folder);
    QString reportDirectory() const;
    QString pdfDirectory() const;

    void fillProfile(QWebElement &document);
    void fillOperatorAndSubject(QWebElement &document);

    // Copies one resource (path with a folder part, such as "images/ZV_logo.png") into
    // targetFolder. False only when the copy failed; an existing target is kept.
    bool copyResourceFile(const QString &relativePath, const QString &targetFolder);
    // Copies the plain files of a folder into targetFolder; existing files are kept.
    // Returns the targets that could not be written.
    static QStringList copyResourceDirectory(const QString &sourceFolder, const QString &targetFolder);

    bool loadTemplate(QWebPage *page);

    // The whole run; see the class comment for the result.
    bool generateReport(bool directoryReady, bool withPdf);

    virtual void generateDirectoryStructure() = 0;
    virtual void fillTemplate(QWebElement &document) = 0;
    // Writes the page as UTF-8 "report.html"; false when it cannot be written.
    virtual bool createHTMLFile(QWebElement &document);
    virtual void exportPDF(const QString &htmlFile, const QString &pdfFile);

    // Files of the current report that could not be written (plots, copies, snapshots).
    QStringList failures() const;
    // The printer of this report; its printFinished signal ends a PDF export.
    AsyncViewPrinter *printer() const;

protected:
    void addFailure(const QString &path);
    // Writes the page (its root element and everything inside) as UTF-8 to path.
    static bool writeDocument(QWebElement &document, const QString &path);

    QString _reportDirectory;
    QString _pdfDirectory;
    QString _htmlFileName;
    QString _pdfFileName;
    QString _templateDirectory;
    QString _templateFileName;
    QString _resourcePrefix;
    QByteArray _templateData;
    AsyncViewPrinter *_printer = nullptr;
    QString _operator;
    QString _subject;
    QDateTime _date;
    QString _softwareVersion;
    QString _deviceClass;
    QString _deviceMac;
    QString _firmwareVersion;

private:
    QStringList _failures;
};

/*
 * Base of the session reports. It holds the profile fields shown on every report, the template
 * location, the folder paths and a PDF printer that it owns. generateReport runs a fixed sequence:
 * build the folder unless it is ready, load the template into a page, let the subclass fill it,
 * write the page as HTML and, when asked, print it to PDF. Each copy or write that fails adds its
 * target path to a failure list, which setReportDirectory empties for the next report.
 */
#include "sessionreport.h"

#include "asyncviewprinter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

namespace {

// Text from recordings and parameters goes into the page as text, never as markup.
QString asText(const QString &text)
{
    // Escaping turns <, > and & into entities, so a subject typed as "a<b" shows exactly as typed.
    return text.toHtmlEscaped();
}

void setElementText(QWebElement &document, const QString &selector, const QString &text)
{
    QWebElement element = document.findFirst(selector);
    // A selector that the template lacks is skipped without error.
    if (!element.isNull())
        element.setInnerXml(asText(text));
}

// Qt copies resources read-only; a report folder must stay movable and deletable.
void makeWritable(const QString &path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

// Copies one file unless the target exists. False only when a copy was due and failed.
bool copyKeepingExisting(const QString &source, const QString &target)
{
    // An existing target counts as success and is left untouched, even when it differs from the
    // resource.
    if (QFileInfo::exists(target))
        return true;
    if (!QFile::copy(source, target))
        return false;
    makeWritable(target);
    return true;
}

} // namespace

// The printer created here is owned by the report and deleted in the destructor.
SessionReport::SessionReport()
    : _htmlFileName(QStringLiteral("/report.html")),
      _pdfFileName(QStringLiteral("/report.pdf")),
      _templateDirectory(QStringLiteral(":/myfiles/files/reports")),
      _templateFileName(QStringLiteral("/template.html")),
      _resourcePrefix(QStringLiteral(":reports/")),
      _printer(new AsyncViewPrinter)
{
}

SessionReport::~SessionReport()
{
    delete _printer;
}

void SessionReport::setOperatorAndSubject(const QString &op, const QString &subject)
{
    _operator = op;
    _subject = subject;
}

void SessionReport::setDeviceInfo(const QString &deviceClass, const QString &deviceMac,
                                  const QString &firmwareVersion, const QString &softwareVersion)
{
    _deviceClass = deviceClass;
    _deviceMac = deviceMac;
    _firmwareVersion = firmwareVersion;
    _softwareVersion = softwareVersion;
}

void SessionReport::setDate(const QDateTime &date)
{
    _date = date;
}

void SessionReport::setReportDirectory(const QString &folder)
{
    _reportDirectory = folder;
    // PDFs go to the report folder, and the failure list starts empty for each new folder.
    _pdfDirectory = folder;
    _failures.clear();
}

QString SessionReport::reportDirectory() const
{
    return _reportDirectory;
}

QString SessionReport::pdfDirectory() const
{
    return _pdfDirectory;
}

void SessionReport::fillProfile(QWebElement &document)
{
    // Day, month and year followed by 24-hour time; an invalid date gives an empty string.
    setElementText(document, QStringLiteral("#Profile_Date"), _date.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    // With neither field set, this still shows " - ".
    setElementText(document, QStringLiteral("#Profile_DeviceID"), _deviceClass + QStringLiteral(" - ") + _deviceMac);
    setElementText(document, QStringLiteral("#Profile_FWVersion"), _firmwareVersion);
    setElementText(document, QStringLiteral("#Profile_SWVersion"), _softwareVersion);
}

void SessionReport::fillOperatorAndSubject(QWebElement &document)
{
    // Text is cut at the first NUL character, so "abc\0xyz" shows as "abc".
    auto cutAtNul = [](const QString &text) {
        const int nul = text.indexOf(QChar(0));
        return nul < 0 ? text : text.left(nul);
    };
    setElementText(document, QStringLiteral("#Profile_Operator"), cutAtNul(_operator));
    setElementText(document, QStringLiteral("#Profile_Subject"), cutAtNul(_subject));
}

bool SessionReport::copyResourceFile(const QString &relativePath, const QString &targetFolder)
{
    // "images/logo.png" gives the folder part "images", which is created under the target folder
    // before copying.
    const QString folderPart = relativePath.left(relativePath.lastIndexOf(QLatin1Char('/')));
    const QString folder = targetFolder + QLatin1Char('/') + folderPart;
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString target = targetFolder + QLatin1Char('/') + relativePath;
    // Resources are read below the ":reports/" prefix, and an existing target is kept.
    if (copyKeepingExisting(_resourcePrefix + relativePath, target))
        return true;
    addFailure(target);
    return false;
}

QStringList SessionReport::copyResourceDirectory(const QString &sourceFolder, const QString &targetFolder)
{
    QStringList failed;
    if (!QDir(targetFolder).exists())
        QDir().mkpath(targetFolder);
    // Only plain files are copied, not subfolders. Failed targets are returned rather than
    // recorded, so the caller decides whether to record them.
    const QStringList names = QDir(sourceFolder).entryList(QDir::Files, QDir::Unsorted);
    for (const QString &name : names) {
        const QString target = targetFolder + QLatin1Char('/') + name;
        if (!copyKeepingExisting(sourceFolder + QLatin1Char('/') + name, target))
            failed << target;
    }
    return failed;
}

bool SessionReport::loadTemplate(QWebPage *page)
{
    // The template is read once and cached for later reports; an empty file counts as a failure,
    // so a blank page is never filled.
    if (_templateData.isEmpty()) {
        QFile file(_templateDirectory + _templateFileName);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug() << "Unable to load template document file";
            return false;
        }
        _templateData = file.readAll();
        file.close();
        if (_templateData.isEmpty()) {
            qDebug() << "Unable to load template document file";
            return false;
        }
    }
    page->mainFrame()->setContent(_templateData, QString(), QUrl());
    return true;
}

bool SessionReport::generateReport(bool directoryReady, bool withPdf)
{
    if (!directoryReady)
        generateDirectoryStructure();

    QWebPage page;
    if (!loadTemplate(&page))
        return false;
    QWebElement document = page.mainFrame()->documentElement();
    if (document.isNull())
        return false;

    // The page is filled before it is written, and a failed write skips the PDF.
    fillTemplate(document);
    if (!createHTMLFile(document))
        return false;

    // The return value covers the HTML file only; the outcome of printing is not part of it.
    if (withPdf)
        exportPDF(_reportDirectory + _htmlFileName, _pdfDirectory + _pdfFileName);
    return true;
}

bool SessionReport::createHTMLFile(QWebElement &document)
{
    const QString fileName = _reportDirectory + _htmlFileName;
    if (!writeDocument(document, fileName)) {
        qDebug() << "SessionReport::createHTMLFile error opening" << fileName;
        return false;
    }
    return true;
}

bool SessionReport::writeDocument(QWebElement &document, const QString &path)
{
    // Written through QSaveFile, which replaces the target only on commit, so a failed write
    // leaves any earlier report page as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << document.toOuterXml();
    stream.flush();
    // The stream status is checked before committing; without a commit the partly written data is
    // discarded.
    return stream.status() == QTextStream::Ok && file.commit();
}

void SessionReport::exportPDF(const QString &htmlFile, const QString &pdfFile)
{
    _printer->printToPDF(htmlFile, pdfFile, false);
}

QStringList SessionReport::failures() const
{
    return _failures;
}

AsyncViewPrinter *SessionReport::printer() const
{
    return _printer;
}

void SessionReport::addFailure(const QString &path)
{
    // Each path is listed once, in the order of its first failure.
    if (!_failures.contains(path))
        _failures << path;
}

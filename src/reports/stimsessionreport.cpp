/*
 * Builds the stimulation session report on top of SessionReport. generateDirectoryStructure copies
 * the stylesheets and images, generateEFieldSnapshotsDirectory makes the "snapshots" folder, and
 * saveSnapshot writes each field picture there and records its view in _savedViews. fillTemplate
 * fills the shared profile, then the protocol parts through stimreporthtml, and points one image
 * per saved view at its file; with no saved view it removes the field sections. createHTMLFile
 * writes "report.html" and then a ".temp" copy with a top margin on the field section, which
 * exportPDF prints. The snapshot label must be set before saveSnapshot, since both the saved file
 * name and the src written by fillTemplate are recomputed from the current label.
 */
#include "stimsessionreport.h"

#include "asyncviewprinter.h"
#include "stimreporthtml.h"

#include <QDebug>
#include <QDir>
#include <QWebElement>

namespace {

const QString snapshotsFolder = QStringLiteral("/snapshots");

struct ViewEntry
{
    const char *id;
    const char *prefix;
};

// Indexed by StimView, so the rows keep the enum order Top=0 through Right=5.
const ViewEntry viewTable[] = {
    {"#StimViewTop", "/top_"},   {"#StimViewBottom", "/bottom_"}, {"#StimViewFront", "/front_"},
    {"#StimViewBack", "/back_"}, {"#StimViewLeft", "/left_"},     {"#StimViewRight", "/right_"},
};

bool isView(int view)
{
    return view >= 0 && view < int(sizeof(viewTable) / sizeof(viewTable[0]));
}

} // namespace

StimSessionReport::StimSessionReport()
{
    // The default template has already taken the layout store's channel order when it
    // holds exactly eight positions.
    _templateFileName = QStringLiteral("/stimtemplate.html");
}

StimSessionReport::~StimSessionReport() = default;

void StimSessionReport::setProtocolTemplate(const ProtocolTemplate &protocolTemplate)
{
    _template = protocolTemplate;
}

void StimSessionReport::setSnapshotLabel(const QString &label)
{
    _snapshotLabel = label;
}

QString StimSessionReport::viewId(int view)
{
    return isView(view) ? QLatin1String(viewTable[view].id) : QString();
}

QString StimSessionReport::viewFilePrefix(int view)
{
    return isView(view) ? QLatin1String(viewTable[view].prefix) : QString();
}

// Removes every "/", "\\" and NUL, then the leading dots: "../a/b" becomes "..ab" and then "ab";
// "..." becomes empty.
QString StimSessionReport::plainLabel(const QString &label)
{
    QString plain = label;
    plain.remove(QLatin1Char('/'));
    plain.remove(QLatin1Char('\\'));
    plain.remove(QChar(0));
    int dots = 0;
    while (dots < plain.size() && plain.at(dots) == QLatin1Char('.'))
        ++dots;
    return plain.mid(dots);
}

QString StimSessionReport::snapshotRelativePath(int view) const
{
    if (!isView(view))
        return QString();
    // Relative to the report folder: the folder name without its leading slash.
    return (snapshotsFolder + viewFilePrefix(view) + plainLabel(_snapshotLabel).toHtmlEscaped()
            + QStringLiteral(".png"))
        .mid(1);
}

QString StimSessionReport::temporaryPagePath(const QString &htmlFile)
{
    // The last dot anywhere in the path is used: "/r/report.html" becomes "/r/report.temp.html", a
    // path without a dot is returned unchanged, and a dot only in a folder name, as in
    // "/a.b/report", gives "/a.temp.b/report".
    QString path = htmlFile;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        path.insert(dot, QStringLiteral(".temp"));
    return path;
}

void StimSessionReport::generateDirectoryStructure()
{
    for (const QString &failed : copyResourceDirectory(_templateDirectory + QStringLiteral("/css"),
                                                       _reportDirectory + QStringLiteral("/css")))
        addFailure(failed);
    copyResourceFile(QStringLiteral("images/ZV_logo.png"), _reportDirectory);
    copyResourceFile(QStringLiteral("images/ZV_report_header.png"), _reportDirectory);
    copyResourceFile(QStringLiteral("images/ZV_Cap.png"), _reportDirectory);
}

bool StimSessionReport::generateEFieldSnapshotsDirectory()
{
    const QString folder = _reportDirectory + snapshotsFolder;
    // mkpath also succeeds when the folder already exists.
    if (QDir().mkpath(folder))
        return true;
    qDebug().noquote() << QStringLiteral("stimsessionreport.cpp | %1 | generateEFieldSnapshotsDirectory | "
                                         "Unable to create snapshots directory at%2")
                              .arg(__LINE__)
                              .arg(folder);
    addFailure(folder);
    return false;
}

bool StimSessionReport::saveSnapshot(int view, const QPixmap &snapshot)
{
    if (!isView(view))
        return false;
    const QString path = _reportDirectory + QLatin1Char('/') + snapshotRelativePath(view);
    // A view saved twice is appended twice, and fillTemplate then sets its image twice with the
    // same values.
    const bool saved = snapshot.save(path, "PNG", -1);
    if (saved)
        _savedViews.append(view);
    else
        addFailure(path);
    return saved;
}

void StimSessionReport::fillTemplate(QWebElement &document)
{
    fillProfile(document);
    fillOperatorAndSubject(document);
    stimreporthtml::fillProtocolTemplateProfile(document, _template);
    stimreporthtml::fillStimulationInfo(document, _template.channelPositionCount(), _template);
    for (int view : qAsConst(_savedViews))
        fillElectricFieldView(document, view);
    // With no saved view the field sections are removed rather than left with empty images.
    if (_savedViews.isEmpty())
        stimreporthtml::removeElectricFieldSections(document);
}

void StimSessionReport::fillElectricFieldView(QWebElement &document, int view)
{
    stimreporthtml::setElectricFieldView(document, snapshotRelativePath(view), viewId(view), _snapshotLabel);
}

bool StimSessionReport::createHTMLFile(QWebElement &document)
{
    // A failed "report.html" stops here and the ".temp" copy is not written.
    if (!SessionReport::createHTMLFile(document))
        return false;
    const QString tempFile = temporaryPagePath(_reportDirectory + _htmlFileName);
    // The margin is added only after "report.html" has been written, so only the printable copy
    // carries it; the document keeps the change afterwards.
    stimreporthtml::setElectricFieldPageMargin(document);
    if (!writeDocument(document, tempFile)) {
        qDebug() << "StimSessionReport::createHTMLFile error opening" << tempFile;
        addFailure(tempFile);
    }
    // A failed ".temp" copy is recorded in failures() but still counts as success.
    return true;
}

void StimSessionReport::exportPDF(const QString &htmlFile, const QString &pdfFile)
{
    _printer->setParams(1.25);
    // Prints the ".temp" copy derived from htmlFile, not htmlFile itself.
    _printer->printToPDF(temporaryPagePath(htmlFile), pdfFile, true);
}

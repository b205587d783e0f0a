#pragma once

#include "sessionreport.h"

#include "protocoltemplate.h"

#include <QPixmap>
#include <QString>
#include <QVector>

// The report of one stimulation session: the protocol that ran (name, kind, timing,
// electrode map and stimulation table) and up to six pictures of the electric field it
// made, one per viewing direction. Besides "report.html" it writes a ".temp" copy with a
// page break before the field views, which its PDF export prints and removes.
// A report object serves one report: saved views are never cleared.
class StimSessionReport : public SessionReport
{
public:
    // Viewing directions of the field pictures.
    enum StimView { Top = 0, Bottom = 1, Front = 2, Back = 3, Left = 4, Right = 5 };

    StimSessionReport();
    ~StimSessionReport() override;

    void setProtocolTemplate(const ProtocolTemplate &protocolTemplate);
    const ProtocolTemplate &protocolTemplate() const { return _template; }
    // Names the snapshot files and captions the views; set before the first saveSnapshot.
    void setSnapshotLabel(const QString &label);
    QString snapshotLabel() const { return _snapshotLabel; }
    QVector<int> savedViews() const { return _savedViews; }

    void generateDirectoryStructure() override;
    bool generateEFieldSnapshotsDirectory();
    // Writes one view's picture into "snapshots"; false (view not listed) when not written.
    bool saveSnapshot(int view, const QPixmap &snapshot);

    void fillTemplate(QWebElement &document) override;
    bool createHTMLFile(QWebElement &document) override;
    void exportPDF(const QString &htmlFile, const QString &pdfFile) override;

    // The snapshot file of a view relative to the report folder ("snapshots/front_L1.png");
    // empty for an unknown view.
    QString snapshotRelativePath(int view) const;
    // Path of the printable copy: ".temp" before the last "." of htmlFile.
    static QString temporaryPagePath(const QString &htmlFile);
    // The label as a plain file-name part: no folder separators, no leading dots.
    static QString plainLabel(const QString &label);

    static QString viewId(int view);         // "#StimViewFront"
    static QString viewFilePrefix(int view); // "/front_"

private:
    void fillElectricFieldView(QWebElement &document, int view);

    ProtocolTemplate _template;
    QVector<int> _savedViews;
    QString _snapshotLabel;
};

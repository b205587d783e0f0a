#pragma once

#include <QObject>
#include <QString>
#include <QWebView>

// Prints an HTML file to an A4 PDF. The file is loaded into an off-screen web view and
// printed once the view has finished loading, so printToPDF returns at once and the PDF
// is written later from the event loop. printFinished tells the caller how it went.
class AsyncViewPrinter : public QObject
{
    Q_OBJECT
public:
    AsyncViewPrinter();
    ~AsyncViewPrinter() override;

    // Starts loading htmlFile; the PDF goes to pdfFile. With removeHtml the HTML file is
    // deleted after printing (after a failed print as well).
    void printToPDF(const QString &htmlFile, const QString &pdfFile, bool removeHtml);

    double pageWidth() const { return _pageWidth; }
    double pageHeight() const { return _pageHeight; }
    double zoom() const { return _zoom; }

signals:
    // End of one print: the PDF file, and whether it was written.
    void printFinished(const QString &pdfFile, bool ok);

public slots:
    void printPDF(bool loaded);
    void setParams(double zoom);

private:
    double _pageWidth = -1.0;  // mm
    double _pageHeight = -1.0; // mm
    QWebView _view;
    double _zoom = 1.0;
    bool _removeHtml = false;
    QString _htmlFile;
    QString _pdfFile;
};

#include "asyncviewprinter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QUrl>
#include <QWebElement>
#include <QWebFrame>

AsyncViewPrinter::AsyncViewPrinter()
{
    connect(&_view, &QWebView::loadFinished, this, &AsyncViewPrinter::printPDF);
}

AsyncViewPrinter::~AsyncViewPrinter() = default;

void AsyncViewPrinter::printToPDF(const QString &htmlFile, const QString &pdfFile, bool removeHtml)
{
    _htmlFile = htmlFile;
    _pdfFile = pdfFile;
    _removeHtml = removeHtml;
    _pageWidth = 210.0;
    _pageHeight = 297.0;
    // A local path as a URL: "#" and "?" in folder names stay part of the path.
    _view.load(QUrl::fromLocalFile(htmlFile));
}

void AsyncViewPrinter::printPDF(bool loaded)
{
    Q_UNUSED(loaded)
    const QString pdfFile = _pdfFile;
    // A stale file must not pass for this print's result.
    if (QFileInfo::exists(pdfFile))
        QFile::remove(pdfFile);

    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QSizeF(_pageWidth, _pageHeight), QPageSize::Millimeter));
    printer.setResolution(72);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFile);
    _view.setZoomFactor(_zoom);
    // The web engine lays a page out for print without the view's zoom, so the
    // document itself carries the zoom as well; a fresh load starts without it.
    _view.page()->mainFrame()->documentElement().setStyleProperty(QStringLiteral("zoom"), QString::number(_zoom));
    _view.print(&printer);

    const QFileInfo written(pdfFile);
    const bool ok = printer.printerState() != QPrinter::Error && written.exists() && written.size() > 0;
    if (!ok)
        qDebug() << "Error printing PDF report";
    if (_removeHtml)
        QFile::remove(_htmlFile);
    emit printFinished(pdfFile, ok);
}

void AsyncViewPrinter::setParams(double zoom)
{
    _zoom = zoom;
}

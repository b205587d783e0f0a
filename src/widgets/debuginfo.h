#pragma once

#include <QDialog>
#include <QVector>

class Ui_debugInfo;
class QwtPlotCurve;

// Diagnostic window for the amplifier link: four small plots and four text lines
// about how the samples arrive in bursts. The main window computes the
// statistics and passes them in; the Reset button asks it to clear them.
class debugInfo : public QDialog
{
    Q_OBJECT

public:
    explicit debugInfo(QWidget *parent = nullptr);
    ~debugInfo() override;

    void setLabelText(const QString &text);
    void setLabel2Text(const QString &text);
    void setLabel2v2Text(const QString &text);
    void setLabel3Text(const QString &text);

    void updatePlotDebug(QVector<int> counts);
    void updatePlotDebug2(QVector<int> counts);
    void updatePlotDebug3(QVector<int> sizes, QVector<qint64> times);
    void updatePlotDebug4(QVector<qint64> processed, QVector<qint64> plotted);

    // The points each update computes, as pure functions (tests call them directly).
    static QVector<QPointF> histogramPoints(const QVector<int> &counts, int xStep, bool leadingOrigin);
    static int lastNonZero(const QVector<int> &counts);
    static QVector<QPointF> burstPoints(const QVector<int> &sizes, const QVector<qint64> &times);
    static QVector<QPointF> instantPoints(const QVector<qint64> &instants, double mark);

signals:
    void resetDebugInfo();

public slots:
    void on_pushButton_clicked();

private:
    Ui_debugInfo *ui;
    QwtPlotCurve *_curveDebug = nullptr;
    QwtPlotCurve *_curveDebug2 = nullptr;
    QwtPlotCurve *_curveDebug3 = nullptr;
    QwtPlotCurve *_curveProcessed = nullptr;
    QwtPlotCurve *_curvePlotted = nullptr;
};

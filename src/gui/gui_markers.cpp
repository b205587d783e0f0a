// Markers table and the plot markers met during playback.
#include "gui.h"

#include "ui_gui.h"

#include "timeplotmath.h"

#include <QDebug>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

namespace
{
void fillMarkerTable(QTableWidget *table, const QVector<QString> &descriptions)
{
    // Blocked signals keep the rebuild from reporting each new cell as an edited marker.
    const QSignalBlocker blocker(table);
    table->setRowCount(0);
    for (int r = 0; r < descriptions.size(); ++r) {
        table->insertRow(r);
        // The code column counts from 1 and cannot be edited; only the description can.
        auto *code = new QTableWidgetItem(QString::number(r + 1));
        code->setFlags(code->flags() & ~Qt::ItemIsEditable);
        table->setItem(r, 0, code);
        table->setItem(r, 1, new QTableWidgetItem(descriptions.at(r)));
    }
    table->setColumnWidth(1, 300);
}
} // namespace

void GUI::initMarkers()
{
    // Nine rows with empty descriptions, numbered 1 to 9.
    fillMarkerTable(ui->tableMarkers, QVector<QString>(9));
}

void GUI::setMarkers(QVector<QString> markers)
{
    fillMarkerTable(ui->tableMarkers, markers);
}

void GUI::onItemChanged(QTableWidgetItem *item)
{
    if (!item)
        return;
    QTableWidget *table = item->tableWidget();
    // An item that is not in a table reports row and column -1.
    emit modifiedMarker(table ? item->row() : -1, table ? item->column() : -1, item->text());
}

void GUI::on_tableMarkers_itemChanged(QTableWidgetItem *item)
{
    if (!item)
        return;
    QTableWidget *table = item->tableWidget();
    const int row = table ? item->row() : -1;
    const int column = table ? item->column() : -1;
    emit modifiedMarker(row, column, item->text());
    qDebug() << "GUI::on_tableMarkers_itemChanged" << row << column << item->text();
}

void GUI::onNewMarker(int id, double markerTime)
{
    qDebug() << "GUI::onNewMarker" << id << "markerTime" << markerTime << "currentDisplayedTime"
             << ui->txtTimeD->text() << "currentTime" << ui->sliderFile->value();
    // A marker whose time exactly matches a stored one is ignored; the search runs newest first.
    for (int i = _markerTimes.size() - 1; i >= 0; --i) {
        if (_markerTimes.at(i) == markerTime) {
            qDebug() << "\tMarker repeated";
            return;
        }
    }
    if (_markerTimes.size() != _markerIds.size())
        qDebug() << "\t ERROR in structure sizes" << _markerTimes.size() << _markerIds.size()
                 << _markerLabelOffsets.size();
    _markerTimes.append(markerTime);
    _markerIds.append(id);
    // Labels are staggered: each offset is 50 pixels below the last and restarts at 70 once past
    // the canvas height. With a 300-pixel canvas the offsets run 70, 120, …, 270, then 70 again.
    _markerLabelOffsets.append(_markerLabelOffset);
    _markerLabelOffset += 50;
    if (_markerLabelOffset > ui->plotEEG->canvas()->height())
        _markerLabelOffset = 70;
}

void GUI::onNewMarker(int, QString) {}

void GUI::dropPlotMarkers()
{
    _markerDisplayX.clear();
    _markerDisplayY.clear();
    _markerTimes.clear();
    _markerIds.clear();
    _markerLabelOffsets.clear();
    qDeleteAll(_markerLabels);
    _markerLabels.clear();
    _markerLabelOffset = 70;
    // Zero samples empty the marker curve, and the label offset restarts at 70.
    _markerCurve->setSamples(_markerDisplayX.constData(), _markerDisplayY.constData(), 0);
}

/*
 * Keeps the marker descriptions as a settings array that is loaded lazily and rewritten whole on
 * each edit. A key press whose text is a marker number from 1 to the list size emits a trigger
 * stamped at that moment and the matching description.
 */
#include "manager.h"

#include "recording/timebase.h"

#include <QDebug>

namespace {
const char *const markersArray = "markers";
const char *const descriptionKey = "description";
constexpr int defaultMarkerCount = 9;
} // namespace

// Reads the marker descriptions from the store, once: a store with 8 or fewer entries
// is replaced by nine empty descriptions first.
QVector<QString> Manager::_loadMarkers()
{
    // The flag is set before reading, so a later call returns the cached list even when the read
    // found nothing.
    if (_markersLoaded)
        return _markerDescriptions;
    _markersLoaded = true;

    const QString array = QLatin1String(markersArray);
    const int stored = _settings.beginReadArray(array);
    _settings.endArray();
    if (stored <= 8) {
        _settings.remove(array);
        _settings.beginWriteArray(array);
        for (int i = 0; i < defaultMarkerCount; ++i) {
            _settings.setArrayIndex(i);
            _settings.setValue(QLatin1String(descriptionKey), QString());
        }
        _settings.endArray();
    }
    // Reads again after a possible reset and appends to the list already held.
    const int size = _settings.beginReadArray(array);
    for (int i = 0; i < size; ++i) {
        _settings.setArrayIndex(i);
        _markerDescriptions.append(_settings.value(QLatin1String(descriptionKey)).toString());
    }
    _settings.endArray();
    return _markerDescriptions;
}

void Manager::_storeMarkers()
{
    const QString array = QLatin1String(markersArray);
    // The old array is removed first, so a shorter list leaves no stale entries; sync writes it
    // out at once.
    _settings.remove(array);
    _settings.beginWriteArray(array);
    for (int i = 0; i < _markerDescriptions.size(); ++i) {
        _settings.setArrayIndex(i);
        _settings.setValue(QLatin1String(descriptionKey), _markerDescriptions.at(i));
    }
    _settings.endArray();
    _settings.sync();
}

void Manager::onModifiedMarker(int row, QString content)
{
    if (row >= _markerDescriptions.size()) {
        // The stored descriptions come first, so an edit never writes over the others;
        // a list still shorter than the row grows to the nine default markers.
        _loadMarkers();
        if (_markerDescriptions.size() < defaultMarkerCount)
            _markerDescriptions.resize(defaultMarkerCount);
    }
    // Negative rows, and rows still past the end after growing, are rejected without a store.
    if (row < 0 || row >= _markerDescriptions.size()) {
        qDebug() << "Manager::onModifiedMarker ignores row" << row << "of" << _markerDescriptions.size();
        return;
    }
    _markerDescriptions[row] = content;
    _storeMarkers();
}

void Manager::onNewKeyPressEvent(QString keySeq)
{
    qDebug() << "Manager::onNewKeyPressEvent" << keySeq;
    int code = 0;
    // Only exact texts "1" to the list size match. With nine markers "9" gives code 9 and
    // description index 8, while "0" or "10" emit nothing.
    for (int i = 1; i <= _markerDescriptions.size(); ++i) {
        if (QString::number(i) == keySeq) {
            code = i;
            break;
        }
    }
    if (code == 0)
        return;
    qDebug() << "new trigger";
    // The trigger carries the time of the key press.
    const qint64 now = getCurrentTimeStamp();
    qDebug() << "Timestamp: " << now;
    const Trigger trigger(code, now);
    emit newTrigger(trigger);
    emit newMarker(code, _markerDescriptions.at(code - 1));
}

/*
 * Keeps the per-electrode impedance state and runs the manual impedance check. newImpedanceData
 * decodes each channel's word and stores the usable readings. Once an electrode has four, it takes
 * the one with the smallest impedance and either adopts it or blends it 70/30 into the smoothed
 * values, then reports it. The manual check visits the selected electrodes one at a time:
 * onManualImpedanceCheckRequest asks for the first, and each device end report handled by
 * stimulationFinished moves on through _nextManualElectrode.
 */
#include "protocolmanager.h"

#include "impedancereading.h"

#include <QDebug>
#include <QStringList>

#include <cmath>

// Values, seeds and collected lists are reset together, so no stale reading can be mixed into a
// new session; the constructor and every session start call this.
void ProtocolManager::resetImpedanceData()
{
    for (int n = 0; n < electrodeCount; ++n) {
        _impedanceValue[n] = impedanceUnknown;
        _isTestValue[n] = 0;
        _vlTestValue[n] = 0;
        _impedanceReadings[n].clear();
        _isReadings[n].clear();
        _vlReadings[n].clear();
    }
}

void ProtocolManager::setImpedanceValue(int index, int value)
{
    if (index >= 0 && index < electrodeCount)
        _impedanceValue[index] = value;
}

int ProtocolManager::impedanceValue(int index) const
{
    return index >= 0 && index < electrodeCount ? _impedanceValue[index] : 0;
}

void ProtocolManager::newImpedanceData(ChannelData data, qulonglong timeStamp)
{
    for (int n = 0; n < electrodeCount; ++n) {
        const quint32 word = quint32(data.data[n]);
        if (word == 0)
            continue;
        const ImpedanceReading r = readImpedanceWord(word);
        // The first nonzero decoded value seeds the smoothed current and voltage, even when that
        // reading is then discarded.
        if (_isTestValue[n] == 0)
            _isTestValue[n] = r.current;
        if (_vlTestValue[n] == 0)
            _vlTestValue[n] = r.voltage;
        // Discarded readings do not count toward the four that a report needs.
        if (r.discarded) {
            qDebug() << "We discard impedance in electrode" << n + 1 << std::fabs(r.current * 1000000)
                     << std::fabs(r.voltage);
            continue;
        }
        // A zero-current reading is still kept, with the clamped impedance that readImpedanceWord
        // gives it.
        if (r.zeroCurrent)
            qDebug() << "**************ERROR: If current=0 then impedance calculation fails Is" << r.current << "Vl"
                     << r.voltage << "_isTestValue[i]" << 1000000 * _isTestValue[n] << "_vlTestValue[i]"
                     << _vlTestValue[n];
        _impedanceReadings[n].append(r.impedance);
        _isReadings[n].append(r.current);
        _vlReadings[n].append(r.voltage);
        // Fewer than four kept readings stay stored across calls until the fourth arrives.
        if (_impedanceReadings[n].size() < 4)
            continue;

        // The strict less-than keeps the earliest of equal minima. The current and voltage are
        // then taken from that same reading, so all three values stay consistent.
        int best = 0;
        for (int k = 1; k < _impedanceReadings[n].size(); ++k)
            if (_impedanceReadings[n].at(k) < _impedanceReadings[n].at(best))
                best = k;
        const int zMin = _impedanceReadings[n].at(best);
        float isMin = _isReadings[n].at(best);
        float vlMin = _vlReadings[n].at(best);

        const bool manual = _currentState == ManualImpedanceCheck;
        // In the manual check, an electrode still at impedanceUnknown takes the minimum directly,
        // so its first result is not pulled toward the placeholder.
        if (manual && _impedanceValue[n] == impedanceUnknown) {
            _isTestValue[n] = isMin;
            _vlTestValue[n] = vlMin;
            _impedanceValue[n] = zMin;
        } else {
            // During a stimulation with alternating or noise parts, the magnitudes are blended, so
            // samples of either sign move the averages the same way.
            if (!manual && _isTACSorTRNS) {
                isMin = std::fabs(isMin);
                vlMin = std::fabs(vlMin);
            }
            // Example: a smoothed impedance of 5000 and zMin of 2000 give 0.7 x 5000 + 0.3 x 2000
            // = 4100; the int cast truncates any fraction.
            _isTestValue[n] = float(0.7 * _isTestValue[n] + 0.3 * isMin);
            _vlTestValue[n] = float(0.7 * _vlTestValue[n] + 0.3 * vlMin);
            _impedanceValue[n] = int(0.7 * _impedanceValue[n] + 0.3 * zMin);
        }
        emit reportImpedanceTest(n, _impedanceValue[n], _isTestValue[n], _vlTestValue[n], timeStamp);
        if (!manual)
            _debugLine(__LINE__, "newImpedanceData", "Reporting impedances");
        // Each report starts a fresh set of four readings.
        _impedanceReadings[n].clear();
        _isReadings[n].clear();
        _vlReadings[n].clear();
    }
}

// Electrodes are numbered from 1, so electrode 1 reads entry 0.
bool ProtocolManager::_isElectrodeSelected(int electrode) const
{
    // A selection shorter than eight entries leaves the missing electrodes unselected.
    return electrode >= 1 && electrode <= _electrodesToCheck.size() && _electrodesToCheck.at(electrode - 1);
}

// _currentElectrode is left on the electrode just requested; the next end report's increment moves
// past it.
bool ProtocolManager::_nextManualElectrode()
{
    while (_currentElectrode >= 1 && _currentElectrode <= electrodeCount) {
        if (_isElectrodeSelected(_currentElectrode)) {
            emit checkElectrodeImpedance(_currentElectrode, _electrodesToCheck);
            emit currentElectrodeCheckedLabel(QStringLiteral("Checking Electrode ") + QString::number(_currentElectrode));
            return true;
        }
        ++_currentElectrode;
    }
    return false;
}

void ProtocolManager::onManualImpedanceCheckRequest(QVector<bool> checkElectrode)
{
    qDebug() << "ManualImpedanceCheck Request";
    _currentState = ManualImpedanceCheck;
    _electrodesToCheck = checkElectrode;
    // If no electrode is selected, nothing is emitted and the state stays ManualImpedanceCheck
    // until a device end report arrives.
    _currentElectrode = 1;
    _nextManualElectrode();
}

void ProtocolManager::onStopManualImpedanceCheckRequest()
{
    qDebug() << "ProtocolManager::onStopManualImpedanceCheckRequest" << _currentState;
    // 100 lies past electrode 8, so the next end report's increment finds no electrode and closes
    // the check to Idle; the state is not changed here.
    _currentElectrode = 100;
    emit stopImpedanceChecking();
}

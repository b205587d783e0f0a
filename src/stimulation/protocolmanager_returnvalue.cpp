/*
 * Computes the Advanced return current in 64 bits, so the sums cannot overflow before the result
 * is clamped to the int range. Example: S = 1000 and R = 100 give |1300| and |700|, so the result
 * is -(1000 + 300) = -1300.
 */
#include "protocolmanager.h"

#include <QDebug>

#include <limits>

int ProtocolManager::calculateReturnValue(const ProtocolSessionConfiguration &configuration)
{
    qint64 s = 0, r = 0;
    for (const ProtocolElectrode &e : configuration.electrodes) {
        if (e.electrodeTypeAdv != ProtocolElectrode::AdvancedStimulation)
            continue;
        s += qint64(e.Atdcs) + qint64(e.Atacs);
        r += e.Atrns;
    }
    const qint64 c = qAbs(s + 3 * r);
    const qint64 d = qAbs(s - 3 * r);
    qDebug() << "ProtocolManager::calculateReturnValue()" << -c << -d;
    const qint64 result = c < d ? 3 * r - s : -3 * r - s;
    return int(qBound<qint64>(std::numeric_limits<int>::min(), result, std::numeric_limits<int>::max()));
}

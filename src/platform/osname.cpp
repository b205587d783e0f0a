/*
 * Turns the host's identity into a display name for the program: on Windows the version code from
 * QSysInfo goes through a fixed table, and elsewhere Qt's pretty product name is used, falling
 * back to the bare product type when it is empty.
 */
#include "osname.h"

#include <QSysInfo>

namespace Platform {

QString windowsVersionName(int code)
{
    switch (code) {
    case 0x0003:
        return QStringLiteral("Windows 98");
    case 0x0030:
        return QStringLiteral("Windows XP");
    case 0x0080:
        return QStringLiteral("Windows Vista");
    case 0x0090:
        return QStringLiteral("Windows 7");
    case 0x00a0:
        return QStringLiteral("Windows 8");
    case 0x00b0:
        return QStringLiteral("Windows 8.1");
    default:
        return QStringLiteral("Windows");
    }
}

QString operatingSystemName()
{
#if defined(Q_OS_WIN)
// QSysInfo::windowsVersion() is deprecated, so the deprecation warning is turned off for this one
// call only.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    return windowsVersionName(int(QSysInfo::windowsVersion()));
QT_WARNING_POP
#else
    const QString name = QSysInfo::prettyProductName();
    return name.isEmpty() ? QSysInfo::productType() : name;
#endif
}

} // namespace Platform

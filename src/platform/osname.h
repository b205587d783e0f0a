#pragma once

#include <QString>

// The name of the operating system the program runs on, as the session files write it.
namespace Platform {

// Names of the Windows version codes that QSysInfo::windowsVersion() returns: 0x0003
// "Windows 98", 0x0030 "Windows XP", 0x0080 "Windows Vista", 0x0090 "Windows 7", 0x00a0
// "Windows 8", 0x00b0 "Windows 8.1", any other code "Windows".
QString windowsVersionName(int code);

// On Windows the name of the running version (windowsVersionName); elsewhere the host's
// own product name (for example "Debian GNU/Linux 12 (bookworm)").
QString operatingSystemName();

} // namespace Platform

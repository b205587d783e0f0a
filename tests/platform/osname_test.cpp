/*
 * Checks that Windows version codes map to display names, with unknown codes such as 0, 0x0004,
 * 0x00c0 and -1 falling back to plain Windows, and that the host's system name is one non-empty
 * line, equal to Qt's pretty product name off Windows.
 */
#include "osname.h"

#include <QSysInfo>

#include <gtest/gtest.h>

TEST(OsName, WindowsVersionCodesAndTheFallback)
{
    const struct {
        int code;
        const char *name;
    } rows[] = {
        {0x0003, "Windows 98"}, {0x0030, "Windows XP"}, {0x0080, "Windows Vista"}, {0x0090, "Windows 7"},
        {0x00a0, "Windows 8"},  {0x00b0, "Windows 8.1"}, {0x00c0, "Windows"},     {0, "Windows"},
        {0x0004, "Windows"},    {-1, "Windows"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Platform::windowsVersionName(row.code).toStdString(), row.name) << row.code;
}

TEST(OsName, HostNameIsOneLineAndNotEmpty)
{
    const QString name = Platform::operatingSystemName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.contains(QLatin1Char('\n')));
    EXPECT_FALSE(name.contains(QLatin1Char('\r')));
#if !defined(Q_OS_WIN)
    EXPECT_EQ(name, QSysInfo::prettyProductName());
#endif
}

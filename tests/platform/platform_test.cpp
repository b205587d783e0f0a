/*
 * Checks that the documents folder follows the VEYRA_DOCUMENTS environment variable with its
 * trailing slash dropped and that the program folder is created inside it, and that
 * lsl_local_clock never goes backwards over a thousand quick reads.
 */
#include "lsl_c.h"
#include "platform.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Platform, DocumentsFolderFollowsEnvironmentOverrideAndCreatesProgramFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray old = qgetenv("VEYRA_DOCUMENTS");
    qputenv("VEYRA_DOCUMENTS", (dir.path() + "/").toUtf8());
    EXPECT_EQ(Platform::documentsFolder(), dir.path());
    const QString program = Platform::programFolder();
    EXPECT_EQ(program, dir.path() + "/Veyra");
    EXPECT_TRUE(QDir(program).exists());
    // Restores the earlier value so later tests see the original environment.
    qputenv("VEYRA_DOCUMENTS", old);
}

TEST(Platform, LocalClockIsMonotonicSeconds)
{
    const double a = lsl_local_clock();
    double b = a;
    for (int i = 0; i < 1000; ++i) {
        const double c = lsl_local_clock();
        EXPECT_GE(c, b);
        b = c;
    }
    EXPECT_LT(b - a, 1.0);
}

// Texts of the main window as pure functions.
#include "guiformat.h"

#include <gtest/gtest.h>

#include <QGLFormat>

// The cases expect a question longer than 48 characters with no newline among its first 49
// characters to get a newline inserted at index 47. A text of exactly 48 characters stays as it
// is. A newline that already sits after index 48 is kept, and the inserted one is added in front
// of it, as the 'f' case shows.
TEST(GuiFormat, QuestionLineBreak)
{
    // Sixty characters run past the limit, so the expected text is 47 characters, a newline, then
    // the remaining 13.
    const QString sixty(60, QLatin1Char('a'));
    QString expected = sixty;
    expected.insert(47, QLatin1Char('\n'));
    const struct {
        QString question;
        QString expected;
    } cases[] = {
        {sixty, expected},
        {QString(48, QLatin1Char('b')), QString(48, QLatin1Char('b'))},
        {QString(49, QLatin1Char('c')), QString(47, QLatin1Char('c')) + QStringLiteral("\ncc")},
        // A break at index 48 (within the first 49 characters) keeps the text.
        {QString(48, QLatin1Char('d')) + QStringLiteral("\n") + QString(20, QLatin1Char('d')),
         QString(48, QLatin1Char('d')) + QStringLiteral("\n") + QString(20, QLatin1Char('d'))},
        {QStringLiteral("early\n") + QString(60, QLatin1Char('e')), QStringLiteral("early\n") + QString(60, QLatin1Char('e'))},
        // A break only after index 48 does not count.
        {QString(49, QLatin1Char('f')) + QStringLiteral("\nf"),
         QString(47, QLatin1Char('f')) + QStringLiteral("\nff\nf")},
        {QString(), QString()},
    };
    // On a failure the question is streamed out, so the failing case can be told apart from the
    // others.
    for (const auto &c : cases)
        EXPECT_EQ(GuiFormat::breakQuestion(c.question), c.expected) << c.question.toStdString();
}

// The cases expect: three parts keep the first two without the leading "v", "v2.0" shortens to
// "2", and a single number or an empty string gives an empty result.
TEST(GuiFormat, ShortVersion)
{
    EXPECT_EQ(GuiFormat::shortVersion(QStringLiteral("v1.4.10")), QStringLiteral("1.4"));
    EXPECT_EQ(GuiFormat::shortVersion(QStringLiteral("v2.0")), QStringLiteral("2"));
    EXPECT_EQ(GuiFormat::shortVersion(QStringLiteral("v14")), QString());
    EXPECT_EQ(GuiFormat::shortVersion(QString()), QString());
}

TEST(GuiFormat, OpenGLVersionText)
{
    using F = QGLFormat;
    // Every flag from 1.1 through 2.1 is set, so the highest unbroken run of versions ends at 2.1.
    const int upTo21 = F::OpenGL_Version_1_1 | F::OpenGL_Version_1_2 | F::OpenGL_Version_1_3 | F::OpenGL_Version_1_4
                       | F::OpenGL_Version_1_5 | F::OpenGL_Version_2_0 | F::OpenGL_Version_2_1;
    // No flags at all gives the fixed text rather than a version number.
    EXPECT_EQ(GuiFormat::openGLVersionText(0), QStringLiteral("Not supported"));
    EXPECT_EQ(GuiFormat::openGLVersionText(F::OpenGL_Version_1_1), QStringLiteral("1.1"));
    EXPECT_EQ(GuiFormat::openGLVersionText(upTo21), QStringLiteral("2.1"));
    EXPECT_EQ(GuiFormat::openGLVersionText(upTo21 | F::OpenGL_Version_3_0), QStringLiteral("3.0 or higher"));
    // A gap ends the search at the version before it.
    EXPECT_EQ(GuiFormat::openGLVersionText(F::OpenGL_Version_1_1 | F::OpenGL_Version_1_2 | F::OpenGL_Version_2_0),
              QStringLiteral("1.2"));
}

TEST(GuiFormat, StatisticsLines)
{
    // The average is 10 / 4 = 2.5, while the maximum and minimum are printed as passed.
    EXPECT_EQ(GuiFormat::burstLine(10, 4, 5, 1), QStringLiteral("EEG samples per burst: Avg. 2.5 ; Max. 5 ; Min. 1 "));
    EXPECT_EQ(GuiFormat::rateLine(500, 500, 1, 500, 500),
              QStringLiteral("EEG sampling rate: 500 samples/sec.; Avg. 500 samples/sec.; Max. 500 samples/sec.; "
                             "Min. 500 samples/sec."));
    // The average is 998 / 2 = 499, which lies between the current 498 and the maximum 500.
    EXPECT_EQ(GuiFormat::rateLine(498, 998, 2, 500, 498),
              QStringLiteral("EEG sampling rate: 498 samples/sec.; Avg. 499 samples/sec.; Max. 500 samples/sec.; "
                             "Min. 498 samples/sec."));
    EXPECT_EQ(GuiFormat::rate2Line(499.5f, 499.5f, 1.0f, 499.5f, 499.5f),
              QStringLiteral("EEG sampling rate2: 499.5 samples/sec.; Avg. 499.5 samples/sec.; Max. 499.5 "
                             "samples/sec.; Min. 499.5 samples/sec."));
    // The percentage is 3 / 1000 = 0.3%, and the time is printed as passed.
    EXPECT_EQ(GuiFormat::lossLine(3, 1000, 1), QStringLiteral("Packets lost 3/1000  0.3% \t\tTime: 1 secs."));
    // Divisions by zero print the non-finite number and fail nothing.
    EXPECT_TRUE(GuiFormat::burstLine(10, 0, 5, 1).contains(QStringLiteral("Avg. inf ;")));
    EXPECT_TRUE(GuiFormat::lossLine(0, 0, 1).contains(QStringLiteral("nan%")));
}

TEST(GuiFormat, TcpProgressAndClients)
{
    // The cases expect: with -1 as the second argument, 90 gives 0 and 0 gives 10; with 35 the
    // result is 35; and with the flag set it is 0 whatever the other values are.
    EXPECT_EQ(GuiFormat::tcpProgressValue(90, -1, false), 0);
    EXPECT_EQ(GuiFormat::tcpProgressValue(0, -1, false), 10);
    EXPECT_EQ(GuiFormat::tcpProgressValue(50, 35, false), 35);
    EXPECT_EQ(GuiFormat::tcpProgressValue(50, 35, true), 0);
    // Clients are joined with single newlines and no trailing one, and an empty list gives an
    // empty string.
    EXPECT_EQ(GuiFormat::clientsText({QStringLiteral("127.0.0.1:5000"), QStringLiteral("::1:6000")}),
              QStringLiteral("127.0.0.1:5000\n::1:6000"));
    EXPECT_EQ(GuiFormat::clientsText({}), QString());
}

// Each case passes 2 as the upper limit of decimals. The expected value is the fewest decimals at
// which the labels still differ, or the limit itself when none up to it does. For example, 0.7 and
// 1.0 both read "1" with no decimals, so that row needs 1.
TEST(GuiFormat, SeparatingDecimals)
{
    const struct
    {
        QVector<double> values;
        int expected;
    } cases[] = {
        {{0, 10, 20, 30, 40, 50, 60, 64}, 0},
        {{0, 1, 2, 3, 4, 5, 6, 6.4}, 1},             // whole numbers read 6 twice
        {{0.4, 0.7, 1.0, 1.3, 1.6, 1.9, 2.2, 2.3}, 1},
        {{0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08}, 2},
        {{0.001, 0.002, 0.003}, 2},                  // nothing up to 2 separates them: 2
        {{5, 5}, 2},
        {{7}, 0},
        {{}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GuiFormat::separatingDecimals(c.values, 2), c.expected) << c.values.size();
}

// The trigger text parser on its own: reads fed as byte strings, codes out.
#include "triggertextparser.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

struct ParserCase {
    const char *name;
    QList<QByteArray> reads;
    QList<QVector<qint32>> codes; // per read
};

TEST(TriggerTextParser, Cases)
{
    const QByteArray longText(600, 'x');
    const ParserCase cases[] = {
        { "mixed case tags", { "<trigger>12</TrIgGeR>" }, { { 12 } } },
        { "base 16 when base 10 fails", { "<TRIGGER>1F</TRIGGER>" }, { { 31 } } },
        { "base 10 first", { "<TRIGGER>10</TRIGGER>" }, { { 10 } } },
        { "negative code", { "<TRIGGER>-5</TRIGGER>" }, { { -5 } } },
        { "empty code", { "<TRIGGER></TRIGGER><TRIGGER>2</TRIGGER>" }, { { 2 } } },
        { "non-numeric code", { "<TRIGGER>zz</TRIGGER>", "<TRIGGER>3</TRIGGER>" }, { {}, { 3 } } },
        { "code beyond 32 bits", { "<TRIGGER>99999999999</TRIGGER>" }, { {} } },
        { "text around triggers", { "hello<TRIGGER>4</TRIGGER>world\n" }, { { 4 } } },
        { "two in one read, in order", { "<TRIGGER>1</TRIGGER>junk<TRIGGER>2</TRIGGER>" }, { { 1, 2 } } },
        { "opening tag split", { "abc<TRIGG", "ER>7</TRIGGER>" }, { {}, { 7 } } },
        { "closing tag split", { "<TRIGGER>7</TRIG", "GER>" }, { {}, { 7 } } },
        { "code split", { "<TRIGGER>1", "2", "3</TRIGGER>" }, { {}, {}, { 123 } } },
        { "stray closing tag first", { "</TRIGGER><TRIGGER>5</TRIGGER>" }, { { 5 } } },
        // A stray closing tag before an unfinished trigger must not fire it early
        // and then once more when its own closing tag arrives.
        { "stray closing tag before unfinished", { "</TRIGGER><TRIGGER>12", "</TRIGGER>" }, { {}, { 12 } } },
        { "unterminated then new", { "<TRIGGER>8<TRIGGER>9</TRIGGER>" }, { {} } },
        { "NUL bytes are characters", { QByteArray("\0<TRIGGER>6</TRIGGER>\0", 22) }, { { 6 } } },
        { "untagged text dropped past 500", { longText, "</TRIGGER>" }, { {}, {} } },
        { "unclosed trigger dropped past 500", { "<TRIGGER>" + longText, "3</TRIGGER>" }, { {}, {} } },
    };
    for (const ParserCase &c : cases) {
        SCOPED_TRACE(c.name);
        TriggerTextParser parser;
        ASSERT_EQ(c.reads.size(), c.codes.size());
        for (int i = 0; i < c.reads.size(); ++i)
            EXPECT_EQ(parser.feed(c.reads[i]), c.codes[i]) << "read " << i;
        EXPECT_LE(parser.carry().size(), TriggerTextParser::MaxCarry);
    }
}

TEST(TriggerTextParser, CarryIsBoundedAndKeepsOnlyAnOpenTrigger)
{
    TriggerTextParser parser;
    parser.feed("lots of text <TRIGGER>4");
    EXPECT_EQ(parser.carry(), QByteArray("<TRIGGER>4"));
    parser.feed("2</TRIGGER> tail");
    EXPECT_EQ(parser.carry(), QByteArray(" tail"));
    parser.feed(QByteArray(499, 'y'));
    EXPECT_EQ(parser.carry().size(), 0) << "504 characters exceed the carry limit";
}

// One large read (a client that sent a lot while the server was busy) is parsed in
// time proportional to its size. A long run of stray closing tags, or of text in which
// one tag kind never appears, used to be searched again from the start for every tag
// found: 400 kB of stray closing tags then took the server's thread half a minute.
TEST(TriggerTextParser, LargeReadsGiveEveryTriggerInOrder)
{
    QByteArray strays;
    for (int i = 0; i < 40000; ++i)
        strays += "</TRIGGER>";
    TriggerTextParser parser;
    EXPECT_EQ(parser.feed(strays + "<TRIGGER>9</TRIGGER><TRIGGER>1"), QVector<qint32>{9});
    EXPECT_EQ(parser.carry(), QByteArray("<TRIGGER>1"));
    EXPECT_EQ(parser.feed("2</trigger>"), QVector<qint32>{12});

    QByteArray many;
    QVector<qint32> expected;
    for (int i = 0; i < 40000; ++i) {
        many += "<TRIGGER>" + QByteArray::number(i) + "</TRIGGER>, ";
        expected.append(i);
    }
    EXPECT_EQ(parser.feed(many), expected);
    EXPECT_EQ(parser.carry(), QByteArray(", "));
}

} // namespace

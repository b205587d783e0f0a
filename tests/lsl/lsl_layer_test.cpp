// Our Lab Streaming Layer layer's own rules: arguments, description trees, the query subset,
// and outlets facing hostile datagrams.
#include "lsltestsupport.h"

#include <lsl_c.h>
#include <lsl_cpp.h>

#include <gtest/gtest.h>

#ifndef VEYRA_HAVE_REAL_LSL
#include "lsl_internal.h"
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Each case goes to lsl_create_streaminfo and must yield a handle exactly when valid is true. An
// empty name, a negative channel count, a negative rate and the formats 8 and -1 are refused,
// while a channel count of 0 is accepted.
TEST(LslLayer, StreamInfoArgumentsAndDescriptionTree)
{
    struct Case { const char *name; int32_t count; double rate; int format; bool valid; } cases[] = {
        {"A", 1, 0.0, cft_int32, true},    {"A", 0, 500.0, cft_float32, true}, {"", 1, 0.0, cft_int32, false},
        {"A", -1, 0.0, cft_int32, false},  {"A", 1, -1.0, cft_int32, false},   {"A", 1, 0.0, 8, false},
        {"A", 1, 0.0, -1, false},
    };
    for (const Case &c : cases) {
        lsl_streaminfo info =
            lsl_create_streaminfo(c.name, "", c.count, c.rate, static_cast<lsl_channel_format_t>(c.format), "");
        EXPECT_EQ(info != nullptr, c.valid) << c.name << " " << c.count << " " << c.rate << " " << c.format;
        lsl_destroy_streaminfo(info);
    }
    // The C++ constructor reports the empty name with std::invalid_argument rather than returning
    // a null handle.
    EXPECT_THROW(lsl::stream_info("", "EEG"), std::invalid_argument);

    // A default-constructed info carries the name untitled, an undefined format and no channels.
    lsl::stream_info defaults;
    EXPECT_EQ(defaults.name(), "untitled");
    EXPECT_EQ(defaults.channel_format(), lsl::cf_undefined);
    EXPECT_EQ(defaults.channel_count(), 0);

    lsl_streaminfo info = lsl_create_streaminfo("Tree", "EEG", 1, 0.0, cft_float32, "");
    lsl_xml_ptr desc = lsl_get_desc(info);
    lsl_xml_ptr channel = lsl_append_child(desc, "channel");
    EXPECT_STREQ(lsl_name(channel), "channel");
    // lsl_append_child_value returns the element it was called on, not the new child, so further
    // calls can be chained on channel.
    EXPECT_EQ(lsl_append_child_value(channel, "name", "a<b&c"), channel);
    EXPECT_STREQ(lsl_child_value_n(channel, "name"), "a<b&c");
    char *xml = lsl_get_xml(info);
    // The stored value stays raw; only the XML text escapes the angle bracket and the ampersand.
    EXPECT_NE(std::string(xml).find("<name>a&lt;b&amp;c</name>"), std::string::npos);
    lsl_destroy_string(xml);

    // copies share one description; clone() is deep
    lsl::stream_info shared(lsl_copy_streaminfo(info));
    lsl::stream_info copy = shared;
    lsl::stream_info deep = shared.clone();
    copy.desc().append_child_value("extra", "1");
    EXPECT_STREQ(shared.desc().child_value("extra"), "1");
    EXPECT_TRUE(deep.desc().child("extra").empty());
    lsl_destroy_streaminfo(info);
}

#ifndef VEYRA_HAVE_REAL_LSL
// Runs queries against the internal StreamInfo matcher. An empty query matches, string comparisons
// are case-sensitive, numbers match with or without quotes, desc/ paths reach description
// children, and a query that fails to parse or names an unknown function counts as no match.
TEST(LslLayer, DiscoveryQueriesMatchAsPeersExpect)
{
    lslimpl::StreamInfo s;
    s.name = "TestEEG";
    s.type = "EEG";
    s.channelCount = 8;
    s.nominalSrate = 500;
    s.format = cft_float32;
    s.sourceId = "dev-1";
    s.sessionId = "default";
    s.uid = "abc";
    s.desc->appendChild("manufacturer")->text = "Zelvora";
    struct Case { std::string query; bool match; } cases[] = {
        {"", true},
        {"session_id='default'", true},
        {"session_id='default' and name='TestEEG'", true},
        {"session_id='default' and name='testeeg'", false},
        {"session_id='other' and name='TestEEG'", false},
        {"name!='TestEEG'", false},
        {"channel_count='8' and name='TestEEG' and type='EEG' and source_id='dev-1' and channel_format='float32'", true},
        {"channel_count=8", true},
        {"nominal_srate>100 and nominal_srate<=500", true},
        {"starts-with(name,'Test')", true},
        {"contains(name,'EE') and not(type='Markers')", true},
        {"desc/manufacturer='Zelvora'", true},
        {"desc/manufacturer='Other' or (type='EEG' and name='TestEEG')", true},
        {"desc/missing='x'", false},
        {"name='TestEEG' and", false},      // an error counts as no match
        {"unknown-function(name)", false},
        {std::string(10000, '(') + "name='TestEEG'" + std::string(10000, ')'), false},
    };
    // The case with 10000 levels of nesting must come back false; the failure message prints only
    // the first 80 characters of each query.
    for (const Case &c : cases)
        EXPECT_EQ(s.matches(c.query), c.match) << c.query.substr(0, 80);
}
#endif

// Checks that an outlet survives malformed discovery datagrams and refused feed requests, and can
// still be resolved and read afterwards.
TEST(LslLayer, OutletKeepsAnsweringAfterHostileDatagramsAndBadRequests)
{
    const std::string name = lsltest::uniqueName("Hostile").toStdString();
    lsl::stream_info info(name, "EEG", 2, 100.0, lsl::cf_float32, "hostile-src");
    lsl::stream_outlet outlet(info);
    lsl::stream_info published = outlet.info();
    std::string xml = published.as_xml();
    // The port is read from the outlet's own XML: 16 is the length of the opening tag, and atoi
    // stops at the following '<'.
    size_t at = xml.find("<v4service_port>");
    ASSERT_NE(at, std::string::npos);
    int port = std::atoi(xml.c_str() + at + 16);
    ASSERT_GT(port, 0);

    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The datagrams are a query of 60000 open parentheses, a reply line without a number, a
    // request with no line ending, a time request without a body, 1000 NUL bytes and an
    // out-of-range port; the socket is closed without reading any answer.
    std::string deep = "LSL:shortinfo\r\n" + std::string(60000, '(') + "\r\n1 2\r\n";
    const std::string bad[] = {deep, "LSL:shortinfo\r\n\r\nnot-a-port x\r\n", "LSL:shortinfo", "LSL:timedata\r\n",
                               std::string(1000, '\0'), "LSL:shortinfo\r\nname='x'\r\n99999999 1\r\n"};
    for (const std::string &d : bad)
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    ::close(fd);

    // a feed request for another uid gets 404; a version 2 request gets 505
    for (const auto &req : {std::string("LSL:streamfeed/110 00000000-0000-0000-0000-000000000000\r\n\r\n"),
                            std::string("LSL:streamfeed/210 ") + published.uid() + "\r\n\r\n"}) {
        // 13 is the length of the data port's opening tag.
        size_t dp = xml.find("<v4data_port>");
        int dataPort = std::atoi(xml.c_str() + dp + 13);
        int t = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(dataPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(t, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ASSERT_EQ(::send(t, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
        char buf[256] = {0};
        ssize_t n = ::recv(t, buf, sizeof buf - 1, 0);
        ::close(t);
        ASSERT_GT(n, 0);
        std::string status(buf);
        // rfind with position 0 checks that the reply starts with the expected status line.
        EXPECT_TRUE(status.rfind(req.find("/210") != std::string::npos ? "LSL/110 505" : "LSL/110 404", 0) == 0)
            << status;
    }
    // Both feed requests were refused, so no consumer was counted.
    EXPECT_FALSE(outlet.have_consumers());

    std::vector<lsl::stream_info> found = lsl::resolve_stream("name", name, 1, lsltest::WorkTimeoutS);
    ASSERT_EQ(found.size(), 1u);
    lsl::stream_inlet inlet(found[0]);
    std::vector<int32_t> wrong(3);
    // Asking for 3 values from a 2-channel stream throws instead of reading.
    EXPECT_THROW(inlet.pull_sample(wrong.data(), 3, 0.0), std::invalid_argument);
}

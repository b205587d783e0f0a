#pragma once
// Internals of our Lab Streaming Layer layer: the description tree, stream descriptions,
// configuration, sockets and the protocol's pieces. Not part of the public interface.

#include "lsl_c.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lslimpl {

// ---- a small XML element tree ----
struct XmlNode
{
    std::string name;
    std::string text; // the element's own character data
    XmlNode *parent = nullptr;
    std::vector<std::unique_ptr<XmlNode>> children;

    XmlNode *appendChild(const std::string &childName);
    XmlNode *child(const std::string &childName) const;
    XmlNode *nextSibling(const std::string &siblingName = std::string()) const;
    std::string childText(const std::string &childName) const;
    std::unique_ptr<XmlNode> clone(XmlNode *newParent = nullptr) const;
    void write(std::string &out, int depth) const;
};

std::string xmlEscape(const std::string &text);
// Parses a document; returns null on malformed input.
std::unique_ptr<XmlNode> parseXml(const std::string &text);
// Evaluates a query (the XPath subset LSL peers use) with `context` as the context node.
// An empty query matches; an error counts as no match.
bool evaluateQuery(const std::string &query, const XmlNode &context);
std::string formatDouble(double value); // 16 significant digits with a decimal point

// ---- stream descriptions ----
const char *formatName(int format);
int formatFromName(const std::string &name); // -1 when unknown
int formatValueSize(int format);              // bytes per value; 0 for strings

struct StreamInfo
{
    std::string name, type, sourceId, uid, sessionId, hostname, v4address, v6address;
    int32_t channelCount = 0;
    double nominalSrate = 0.0;
    int format = cft_undefined;
    int version = 110;
    double createdAt = 0.0;
    int v4dataPort = 0, v4servicePort = 0, v6dataPort = 0, v6servicePort = 0;
    std::unique_ptr<XmlNode> desc{new XmlNode{"desc", "", nullptr, {}}};
    std::string scratch; // keeps strings handed out through the C interface alive

    StreamInfo() = default;
    StreamInfo(const StreamInfo &other) { *this = other; }
    StreamInfo &operator=(const StreamInfo &other);

    std::string toXml(bool full) const;
    // Reads a shortinfo or fullinfo document; false with `error` set when it is invalid.
    bool fromXml(const std::string &xml, std::string *error);
    bool matches(const std::string &query) const;
};

// ---- configuration (lsl_api.cfg) ----
struct Config
{
    int multicastPort = 16571;
    int basePort = 16572;
    int portRange = 32;
    bool allowRandomPorts = true;
    std::string resolveScope = "site";
    std::vector<std::string> machineAddresses{"127.0.0.1"};
    std::vector<std::string> linkAddresses{"255.255.255.255", "224.0.0.1", "224.0.0.183"};
    std::vector<std::string> siteAddresses{"239.255.172.215"};
    std::vector<std::string> organizationAddresses, globalAddresses, addressesOverride;
    int ttlOverride = -1;
    std::vector<std::string> knownPeers;
    std::string sessionId = "default";
    std::string listenAddress;
    double multicastMinRTT = 0.5, multicastMaxRTT = 3.0, unicastMinRTT = 0.75, unicastMaxRTT = 5.0;
    double continuousResolveInterval = 0.5;
    double timeUpdateInterval = 2.0, timeProbeInterval = 0.064, timeProbeMaxRTT = 0.128;
    int timeProbeCount = 8, timeUpdateMinProbes = 6;
    double watchdogTimeThreshold = 15.0;
    std::string sourcePath; // the file the values came from, empty for the defaults

    bool machineOnly() const { return resolveScope == "machine"; }
    std::vector<std::string> discoveryAddresses() const; // the scope's addresses
    int multicastTtl() const;
    // Reads one file; false when it is unreadable or rejected.
    bool load(const std::string &path, std::string *error);
};

const Config &config();

// ---- errors ----
void setLastError(const std::string &text);

// ---- sockets ----
struct Socket
{
    int fd = -1;
    Socket() = default;
    explicit Socket(int fd) : fd(fd) {}
    ~Socket();
    Socket(Socket &&other) noexcept : fd(other.fd) { other.fd = -1; }
    Socket &operator=(Socket &&other) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    void close();
    bool valid() const { return fd >= 0; }
};

// Binds a TCP listener and a UDP socket on one port number, the first free one of
// BasePort..BasePort+PortRange-1 (or any if allowed), to `address`.
bool bindPortPair(const std::string &address, Socket &tcp, Socket &udp, int *port);
// Waits until `fd` is readable; false on time-out.
bool waitReadable(int fd, double seconds);
bool sendAll(int fd, const char *data, size_t size);
int connectTcp(const std::string &address, int port, double timeout); // -1 on failure
// Reads one line ending in LF (CR trimmed) within the time-out.
bool readLine(int fd, std::string &buffer, std::string &line, double timeout);
double nowSeconds();

// ---- samples ----
struct Sample
{
    double timestamp = 0.0;
    std::vector<double> numbers;     // numeric formats
    std::vector<int64_t> integers;   // int64 keeps every bit
    std::vector<std::string> texts;  // string format
};

void testPattern(const StreamInfo &info, int offset, Sample &sample);
// Appends one protocol 1.10 sample (little-endian) to `out`.
void encodeSample(const StreamInfo &info, const Sample &sample, bool deduced, std::string &out);

// ---- discovery ----
struct Resolved
{
    StreamInfo info;
    double lastSeen = 0.0;
};

// One discovery session: sends query waves and merges replies by uid.
class Discovery
{
public:
    explicit Discovery(const std::string &query);
    ~Discovery();
    bool valid() const { return m_socket.valid(); }
    void sendWave();
    // Listens for replies until `until` (LSL clock) or until `stop` turns true.
    void listen(double until, const std::atomic<bool> *stop = nullptr);
    std::vector<Resolved> results(double forgetAfter) const;

private:
    std::string m_query, m_id;
    Socket m_socket;
    mutable std::mutex m_mutex;
    std::vector<Resolved> m_found;
};

} // namespace lslimpl

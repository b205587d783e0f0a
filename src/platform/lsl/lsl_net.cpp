// Configuration, sockets, sample encoding and discovery of our Lab Streaming Layer layer.
#ifndef VEYRA_HAVE_REAL_LSL
#include "lsl_internal.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace lslimpl {

// ---------------------------------------------------------------- configuration

namespace {
// Strips spaces, tabs, CR and LF from both ends; a string made only of these comes back empty.
std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Reads a brace-wrapped, comma-separated list such as "{a, b,,c}" into {"a","b","c"}, dropping
// empty items. A value without both braces yields an empty list, and that empty list still
// replaces the caller's default.
std::vector<std::string> readList(const std::string &value)
{
    std::vector<std::string> out;
    if (value.size() < 2 || value.front() != '{' || value.back() != '}')
        return out;
    std::stringstream in(value.substr(1, value.size() - 2));
    std::string item;
    while (std::getline(in, item, ',')) {
        item = trim(item);
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}
} // namespace

// Reads an INI-style file into section-qualified keys, then overlays the known keys onto a fresh
// default Config. Unknown keys are ignored. Any parse or validation error returns false before
// *this is touched, so a rejected file leaves the previous values in place. An unopenable file
// returns false without setting `error`.
bool Config::load(const std::string &path, std::string *error)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::map<std::string, std::string> values;
    std::string section, line;
    while (std::getline(in, line)) {
        // Only a ';' in the very first column marks a comment; the check runs before trimming.
        if (!line.empty() && line[0] == ';')
            continue;
        std::string t = trim(line);
        if (t.empty())
            continue;
        // A bracketed line switches the section, and the section prefixes every later key. Keys
        // before any section header become ".Key".
        if (t.front() == '[' && t.back() == ']') {
            section = trim(t.substr(1, t.size() - 2));
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos) {
            *error = "line without '=': " + t;
            return false;
        }
        // "BasePort = 16600" under [ports] is stored as key "ports.BasePort" with value "16600".
        std::string key = section + "." + trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
        // The file is rejected when a value is empty or when the same section.key appears twice.
        if (value.empty() || values.count(key)) {
            *error = "empty or repeated key " + key;
            return false;
        }
        values[key] = value;
    }
    // The lambdas below write into `c` only when the key exists, so absent keys keep the defaults.
    // atof and atoi turn non-numeric text into 0 without reporting it.
    Config c;
    auto num = [&](const char *key, double &target) {
        auto it = values.find(key);
        if (it != values.end())
            target = std::atof(it->second.c_str());
    };
    auto integer = [&](const char *key, int &target) {
        auto it = values.find(key);
        if (it != values.end())
            target = std::atoi(it->second.c_str());
    };
    auto list = [&](const char *key, std::vector<std::string> &target) {
        auto it = values.find(key);
        if (it != values.end())
            target = readList(it->second);
    };
    integer("ports.MulticastPort", c.multicastPort);
    integer("ports.BasePort", c.basePort);
    integer("ports.PortRange", c.portRange);
    // Only the exact text "1" enables random ports; any other present value disables them.
    if (values.count("ports.AllowRandomPorts"))
        c.allowRandomPorts = values["ports.AllowRandomPorts"] == "1";
    // This value is only checked, not stored. Any word other than the three listed rejects the
    // whole file.
    if (values.count("ports.IPv6")) {
        const std::string &v = values["ports.IPv6"];
        if (v != "allow" && v != "disable" && v != "force") {
            *error = "unknown IPv6 word " + v;
            return false;
        }
    }
    // The scope must be one of the five words, because discoveryAddresses and multicastTtl compare
    // against exactly these strings.
    if (values.count("multicast.ResolveScope")) {
        c.resolveScope = values["multicast.ResolveScope"];
        static const char *scopes[] = {"machine", "link", "site", "organization", "global"};
        bool known = false;
        for (const char *s : scopes)
            known = known || c.resolveScope == s;
        if (!known) {
            *error = "unknown scope " + c.resolveScope;
            return false;
        }
    }
    list("multicast.MachineAddresses", c.machineAddresses);
    list("multicast.LinkAddresses", c.linkAddresses);
    list("multicast.SiteAddresses", c.siteAddresses);
    list("multicast.OrganizationAddresses", c.organizationAddresses);
    list("multicast.GlobalAddresses", c.globalAddresses);
    list("multicast.AddressesOverride", c.addressesOverride);
    integer("multicast.TTLOverride", c.ttlOverride);
    if (values.count("multicast.ListenAddress"))
        c.listenAddress = values["multicast.ListenAddress"];
    list("lab.KnownPeers", c.knownPeers);
    if (values.count("lab.SessionID"))
        c.sessionId = values["lab.SessionID"];
    num("tuning.MulticastMinRTT", c.multicastMinRTT);
    num("tuning.MulticastMaxRTT", c.multicastMaxRTT);
    num("tuning.UnicastMinRTT", c.unicastMinRTT);
    num("tuning.UnicastMaxRTT", c.unicastMaxRTT);
    num("tuning.ContinuousResolveInterval", c.continuousResolveInterval);
    num("tuning.TimeUpdateInterval", c.timeUpdateInterval);
    num("tuning.TimeProbeInterval", c.timeProbeInterval);
    num("tuning.TimeProbeMaxRTT", c.timeProbeMaxRTT);
    integer("tuning.TimeProbeCount", c.timeProbeCount);
    integer("tuning.TimeUpdateMinProbes", c.timeUpdateMinProbes);
    num("tuning.WatchdogTimeThreshold", c.watchdogTimeThreshold);
    // The whole result is copied in only at the end, after every check has passed.
    c.sourcePath = path;
    *this = c;
    return true;
}

std::vector<std::string> Config::discoveryAddresses() const
{
    if (!addressesOverride.empty())
        return addressesOverride;
    std::vector<std::string> out = machineAddresses;
    auto add = [&out](const std::vector<std::string> &v) { out.insert(out.end(), v.begin(), v.end()); };
    if (resolveScope == "machine")
        return out;
    add(linkAddresses);
    if (resolveScope == "link")
        return out;
    add(siteAddresses);
    if (resolveScope == "site")
        return out;
    add(organizationAddresses);
    if (resolveScope == "organization")
        return out;
    add(globalAddresses);
    return out;
}

// A non-negative TTLOverride wins. Otherwise each scope word maps to a fixed TTL, and "global" or
// any other word falls to 255.
int Config::multicastTtl() const
{
    if (ttlOverride >= 0)
        return ttlOverride;
    if (resolveScope == "machine") return 0;
    if (resolveScope == "link") return 1;
    if (resolveScope == "site") return 24;
    if (resolveScope == "organization") return 32;
    return 255;
}

const Config &config()
{
    // The function-local static is built once, on first use, and is thread-safe under C++11. Later
    // edits to the file are not seen.
    static const Config c = [] {
        Config result;
        std::vector<std::string> candidates;
        if (const char *env = std::getenv("LSLAPICFG"))
            candidates.push_back(env);
        candidates.push_back("lsl_api.cfg");
        if (const char *home = std::getenv("HOME"))
            candidates.push_back(std::string(home) + "/lsl_api/lsl_api.cfg");
        candidates.push_back("/etc/lsl_api/lsl_api.cfg");
        // The candidates are tried in order: LSLAPICFG, the working directory, $HOME/lsl_api, then
        // /etc/lsl_api. The first file that loads wins. If none loads, `result` keeps the built-in
        // defaults and an empty sourcePath.
        for (const std::string &path : candidates) {
            std::string error;
            if (result.load(path, &error))
                break;
        }
        return result;
    }();
    return c;
}

// ---------------------------------------------------------------- sockets

Socket::~Socket() { close(); }

// The self-check keeps `a = std::move(a)` from closing the descriptor it would then keep.
// Otherwise the old descriptor is closed before ownership is taken over.
Socket &Socket::operator=(Socket &&other) noexcept
{
    if (this != &other) {
        close();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

// Idempotent: after the first call fd is -1, so a second call or the destructor does nothing.
void Socket::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

double nowSeconds() { return lsl_local_clock(); }

// Builds an IPv4 endpoint. Only dotted-quad text is accepted; host names make inet_pton fail and
// the function return false.
static bool makeAddress(const std::string &address, int port, sockaddr_in &sa)
{
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    // An empty address means INADDR_ANY, i.e. all local interfaces.
    if (address.empty())
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return false;
    return true;
}

// On success `tcp` and `udp` own sockets bound to the same port number. On failure both are left
// as they were, because the attempt's sockets are locals closed by their destructors.
bool bindPortPair(const std::string &address, Socket &tcp, Socket &udp, int *port)
{
    const Config &c = config();
    // A candidate port counts only if both the TCP and the UDP bind succeed on it. A port whose
    // TCP side is free but whose UDP side is busy is skipped.
    auto attempt = [&](int p) -> bool {
        Socket t(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        Socket u(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!t.valid() || !u.valid())
            return false;
        int one = 1;
        setsockopt(t.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa;
        if (!makeAddress(address, p, sa))
            return false;
        if (::bind(t.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
            return false;
        socklen_t len = sizeof sa;
        // Reads back the bound address so that, for p == 0, the UDP socket binds to the exact port
        // the kernel picked for TCP.
        getsockname(t.fd, reinterpret_cast<sockaddr *>(&sa), &len);
        if (::bind(u.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
            return false;
        if (::listen(t.fd, 16) != 0)
            return false;
        *port = ntohs(sa.sin_port);
        tcp = std::move(t);
        udp = std::move(u);
        return true;
    };
    // With the defaults this scans 16572 through 16603.
    for (int p = c.basePort; p < c.basePort + c.portRange; p++)
        if (attempt(p))
            return true;
    // Up to eight kernel-chosen ports are tried, since the UDP port with the same number may be
    // taken and force another attempt.
    if (c.allowRandomPorts)
        for (int k = 0; k < 8; k++)
            if (attempt(0))
                return true;
    return false;
}

// Returns true only when poll reports the descriptor ready, whether readable or in error or
// hang-up. A non-positive wait polls once without blocking.
bool waitReadable(int fd, double seconds)
{
    pollfd p{fd, POLLIN, 0};
    // Rounds up to whole milliseconds so that short waits do not become zero; 0.0004 s becomes 1
    // ms.
    int ms = seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000.0));
    int r;
    // An interrupted poll is restarted with the full time-out again, not the time remaining.
    do
        r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// Loops over partial sends until every byte is out. The first real error returns false, leaving an
// unknown number of bytes already sent.
bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer produce an error return instead of SIGPIPE.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Connects with a bounded wait by making the socket non-blocking, then returns it in blocking mode
// for plain reads and writes. The caller owns the returned descriptor.
int connectTcp(const std::string &address, int port, double timeout)
{
    sockaddr_in sa;
    // A port of 0 or below is refused even if the address parses.
    if (!makeAddress(address, port, sa) || port <= 0)
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int r = ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    // A non-blocking connect normally reports EINPROGRESS. Writability within the time-out then
    // signals completion, and SO_ERROR tells success from a refused or failed connection.
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(timeout * 1000)) <= 0) {
            ::close(fd);
            return -1;
        }
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        r = err == 0 ? 0 : -1;
    }
    if (r != 0) {
        ::close(fd);
        return -1;
    }
    // Back to blocking mode so later recv and send calls wait instead of returning EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// `buffer` carries bytes received past the returned line into the next call on the same
// descriptor, so callers must pass the same buffer for every line of a connection. The time-out is
// one deadline for the whole line.
bool readLine(int fd, std::string &buffer, std::string &line, double timeout)
{
    double end = nowSeconds() + timeout;
    for (;;) {
        size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        // Gives up once more than 64 KiB have arrived without any LF.
        if (buffer.size() > 65536)
            return false;
        // Each wait uses only the time left until the shared deadline.
        double left = end - nowSeconds();
        if (left <= 0 || !waitReadable(fd, left))
            return false;
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// ---------------------------------------------------------------- samples

void testPattern(const StreamInfo &info, int offset, Sample &sample)
{
    // Fills a deterministic sample from the stream's format and channel count. Odd channels are
    // negated. Example: float32 with offset 4 yields 4, -5, 6, -7 and so on. The string format
    // yields "10", "-11", "12" and so on, independent of the offset.
    sample = Sample();
    sample.timestamp = 123456.789;
    for (int k = 0; k < info.channelCount; k++) {
        double sign = k % 2 ? -1.0 : 1.0;
        switch (info.format) {
        case cft_float32: sample.numbers.push_back(sign * (k + offset)); break;
        case cft_double64: sample.numbers.push_back(sign * (k + offset + 16777217.0)); break;
        case cft_int8: sample.numbers.push_back(sign * ((k + offset + 1) % 127)); break;
        case cft_int16: sample.numbers.push_back(sign * ((k + offset + 257) % 32767)); break;
        case cft_int32: sample.numbers.push_back(sign * ((k + offset + 65537LL) % 2147483647LL)); break;
        case cft_int64: {
            int64_t v = k + offset + 2147483649LL;
            sample.integers.push_back(k % 2 ? -v : v);
            // int64 keeps the exact value in `integers` for encoding and a double copy in
            // `numbers`.
            sample.numbers.push_back(static_cast<double>(k % 2 ? -v : v));
            break;
        }
        case cft_string:
            sample.texts.push_back((k % 2 ? "-" : "") + std::to_string(k + 10));
            break;
        default: break;
        }
    }
}

// Appends the value's in-memory bytes unchanged, with no byte-order conversion.
template <typename T> static void put(std::string &out, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

// Each sample starts with a tag byte: 1 when the time stamp is deduced and omitted, 2 when an
// 8-byte double time stamp follows. Channel values come next in channel order. Missing channel
// values are written as 0 or as an empty string.
void encodeSample(const StreamInfo &info, const Sample &sample, bool deduced, std::string &out)
{
    if (deduced) {
        out += '\x01';
    } else {
        out += '\x02';
        put<double>(out, sample.timestamp);
    }
    for (int k = 0; k < info.channelCount; k++) {
        // Every numeric format except int64 is written from `numbers`, truncated by the cast to
        // the channel's width.
        double v = k < static_cast<int>(sample.numbers.size()) ? sample.numbers[k] : 0.0;
        switch (info.format) {
        case cft_float32: put<float>(out, static_cast<float>(v)); break;
        case cft_double64: put<double>(out, v); break;
        case cft_int32: put<int32_t>(out, static_cast<int32_t>(v)); break;
        case cft_int16: put<int16_t>(out, static_cast<int16_t>(v)); break;
        case cft_int8: put<int8_t>(out, static_cast<int8_t>(v)); break;
        case cft_int64:
            // int64 prefers the exact `integers` entry and falls back to the double only when the
            // entry is missing.
            put<int64_t>(out, k < static_cast<int>(sample.integers.size()) ? sample.integers[k]
                                                                            : static_cast<int64_t>(v));
            break;
        case cft_string: {
            const std::string t = k < static_cast<int>(sample.texts.size()) ? sample.texts[k] : std::string();
            // A string is written as a width byte (1, 4 or 8), its length in that many bytes, then
            // the raw characters. Example: "abc" becomes 01 03 'a' 'b' 'c'.
            if (t.size() <= 0xFF) {
                out += '\x01';
                put<uint8_t>(out, static_cast<uint8_t>(t.size()));
            } else if (t.size() <= 0xFFFFFFFFu) {
                out += '\x04';
                put<uint32_t>(out, static_cast<uint32_t>(t.size()));
            } else {
                out += '\x08';
                put<uint64_t>(out, static_cast<uint64_t>(t.size()));
            }
            out += t;
            break;
        }
        default: break;
        }
    }
}

// ---------------------------------------------------------------- discovery

Discovery::Discovery(const std::string &query) : m_query(query)
{
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // The shift keeps the 64-bit random value positive, so the decimal id has no sign. Replies are
    // matched against this id in listen().
    m_id = std::to_string(gen() >> 1);
    const Config &c = config();
    m_socket = Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!m_socket.valid())
        return;
    sockaddr_in sa;
    // Binds an ephemeral port; the port number is announced inside each wave so replies come back
    // here. Under machine scope the socket binds only to loopback.
    makeAddress(c.machineOnly() ? "127.0.0.1" : "", 0, sa);
    if (::bind(m_socket.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        m_socket.close();
        return;
    }
    int one = 1;
    if (!c.machineOnly())
        setsockopt(m_socket.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    int ttl = c.multicastTtl();
    setsockopt(m_socket.fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    // Multicast loopback lets outlets on this same host hear the waves.
    unsigned char loop = 1;
    setsockopt(m_socket.fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
}

Discovery::~Discovery() = default;

// Sends one query datagram to every scope address on the multicast port, and to every port of the
// base range on each known peer. With the defaults that is 32 datagrams per peer. Send failures
// are ignored.
void Discovery::sendWave()
{
    if (!m_socket.valid())
        return;
    const Config &c = config();
    sockaddr_in self;
    socklen_t len = sizeof self;
    getsockname(m_socket.fd, reinterpret_cast<sockaddr *>(&self), &len);
    // The wave has three lines: "LSL:shortinfo", the query, then "<reply port> <id>".
    std::string msg = "LSL:shortinfo\r\n" + m_query + "\r\n" + std::to_string(ntohs(self.sin_port)) + " " + m_id + "\r\n";
    auto sendTo = [&](const std::string &address, int port, bool scoped) {
        sockaddr_in sa;
        if (!makeAddress(address, port, sa))
            return;
        // The machine scope never sends its waves off this host; known peers are named on purpose.
        if (scoped && c.machineOnly() && (ntohl(sa.sin_addr.s_addr) >> 24) != 127)
            return;
        ::sendto(m_socket.fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    };
    // These scoped sends are filtered by the machine-scope rule in sendTo.
    for (const std::string &a : c.discoveryAddresses())
        sendTo(a, c.multicastPort, true);
    for (const std::string &peer : c.knownPeers)
        for (int p = c.basePort; p < c.basePort + c.portRange; p++)
            sendTo(peer, p, false);
}

// Waits in slices of at most 50 ms, so a set `stop` flag is noticed within about 50 ms even while
// replies keep arriving. The caller is expected to have sent a wave first; this only gathers
// replies.
void Discovery::listen(double until, const std::atomic<bool> *stop)
{
    if (!m_socket.valid())
        return;
    for (;;) {
        if (stop && stop->load())
            return;
        double left = until - nowSeconds();
        if (left <= 0)
            return;
        // The cap applies to each wait only. A datagram that arrives still goes through the full
        // parse before the deadline is checked again.
        if (!waitReadable(m_socket.fd, std::min(left, 0.05)))
            continue;
        char buf[65536];
        sockaddr_in from;
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_socket.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n <= 0)
            continue;
        std::string data(buf, static_cast<size_t>(n));
        // A reply is the id line followed by the shortinfo XML. Datagrams without a newline are
        // dropped.
        size_t nl = data.find('\n');
        if (nl == std::string::npos)
            continue;
        std::string first = data.substr(0, nl);
        while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
            first.pop_back();
        // Replies carrying another session's id are ignored, which keeps concurrent discoveries
        // apart.
        if (first != m_id)
            continue;
        StreamInfo info;
        if (!info.fromXml(data.substr(nl + 1), nullptr))
            continue;
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        // A reply that names no IPv4 address gets the sender's address, so a later connect has a
        // target.
        if (info.v4address.empty())
            info.v4address = ip;
        // The lock guards m_found against results() called from another thread while listen runs.
        std::lock_guard<std::mutex> lock(m_mutex);
        bool merged = false;
        // A uid already seen only has its lastSeen refreshed; the info stored first is kept.
        for (Resolved &r : m_found)
            if (r.info.uid == info.uid) {
                r.lastSeen = nowSeconds();
                merged = true;
            }
        if (!merged)
            m_found.push_back(Resolved{info, nowSeconds()});
    }
}

// Returns a copy taken under the lock. Entries last seen longer than `forgetAfter` seconds ago are
// left out, and a non-positive value returns all entries.
std::vector<Resolved> Discovery::results(double forgetAfter) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Resolved> out;
    double now = nowSeconds();
    for (const Resolved &r : m_found)
        if (forgetAfter <= 0 || now - r.lastSeen <= forgetAfter)
            out.push_back(r);
    return out;
}

} // namespace lslimpl
#endif

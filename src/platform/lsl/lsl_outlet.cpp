// Outlets of our Lab Streaming Layer layer: discovery answers, the data server with its
// per-consumer senders, and time-correction answers.
#ifndef VEYRA_HAVE_REAL_LSL
#include "lsl_internal.h"

#include <arpa/inet.h>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace lslimpl {

namespace {

// Builds a random identifier in the 8-4-4-4-12 hex layout of a UUID. The masks force the version
// nibble to 4 and the top two bits of `b` to binary 10.
std::string newUid()
{
    std::random_device rd;
    std::mt19937_64 gen(rd());
    uint64_t a = gen(), b = gen();
    a = (a & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
    b = (b & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return buf;
}

std::string hostName()
{
    char buf[256] = {0};
    // Reading one byte short of the zeroed buffer keeps a terminating NUL even if the name is
    // truncated.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return "localhost";
    return buf;
}

// Lower-cases first, then strips spaces and tabs (not CR or LF) from both ends.
std::string lowerTrim(const std::string &s)
{
    std::string out;
    for (char c : s)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t a = out.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    return out.substr(a, out.find_last_not_of(" \t") - a + 1);
}

} // namespace

// Per-connection send queue. The pushing thread appends encoded samples and the connection's
// thread drains them; both sides lock `mutex`. `dead` is set only during outlet teardown to
// release the waiting sender. `maxQueue` bounds the backlog.
struct Consumer
{
    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> queue;
    size_t maxQueue = 1;
    bool dead = false;
};

// `done` is set as serveConnection's last step, so ioLoop may join and free the entry without
// blocking.
struct Connection
{
    Socket socket;
    std::thread thread;
    std::atomic<bool> done{false};
};

class Outlet
{
public:
    // Holds its own copy of the description. Nothing listens until start() succeeds, and push()
    // does nothing while no consumer is registered.
    Outlet(const StreamInfo &info, int32_t maxBuffered);
    ~Outlet();
    bool start();
    int haveConsumers();
    void push(const Sample &sample, double timestamp);
    const StreamInfo &info() const { return m_info; }

private:
    void ioLoop();
    void handleDatagram(int fd, bool service);
    void serveConnection(Connection *c);
    void runFeed(Connection *c, const std::string &requestLine, const std::map<std::string, std::string> &headers);

    StreamInfo m_info;
    std::string m_shortInfo, m_fullInfo;
    size_t m_maxQueue;
    Socket m_tcp, m_service, m_discovery;
    // Self-pipe: the destructor writes to end 1 so the poll in ioLoop wakes at once instead of
    // waiting out its 1 s time-out.
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_io;
    std::mutex m_connMutex;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::mutex m_consumerMutex;
    std::vector<std::shared_ptr<Consumer>> m_consumers;
    // Mirrors m_consumers.size() so that push() and haveConsumers() can skip the mutex on the
    // common idle path.
    std::atomic<int> m_consumerCount{0};
};

// The queue bound is max_buffered seconds times the rate, with 100 Hz used for irregular streams,
// rounded up, at least 1 and at most 1e7. Example: 360 s at 250 Hz gives 90000 samples; 0 gives 1.
Outlet::Outlet(const StreamInfo &info, int32_t maxBuffered) : m_info(info)
{
    double rate = info.nominalSrate > 0 ? info.nominalSrate : 100.0;
    double n = std::max(1.0, std::ceil(std::max(0, maxBuffered) * rate));
    m_maxQueue = static_cast<size_t>(std::min(n, 1e7));
}

bool Outlet::start()
{
    const Config &c = config();
    std::string bindAddress = c.machineOnly() ? "127.0.0.1" : "";
    int port = 0;
    // One number serves both the TCP data port and the UDP service port, which is why both ports
    // below are set to `port`.
    if (!bindPortPair(bindAddress, m_tcp, m_service, &port)) {
        setLastError("no free port for the outlet");
        return false;
    }
    m_info.uid = newUid();
    m_info.createdAt = lsl_local_clock();
    m_info.sessionId = c.sessionId;
    m_info.hostname = hostName();
    m_info.v4address.clear();
    m_info.v4dataPort = port;
    m_info.v4servicePort = port;
    m_info.v6address.clear();
    m_info.v6dataPort = 0;
    m_info.v6servicePort = 0;
    m_info.version = 110;
    // Both XML forms are built once here and reused by every reply.
    m_shortInfo = m_info.toXml(false);
    m_fullInfo = m_info.toXml(true);

    // The shared discovery port; a busy or refused port only costs multicast discovery.
    Socket d(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (d.valid()) {
        int one = 1;
        setsockopt(d.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // SO_REUSEPORT lets several outlets on one host bind the same multicast port and each
        // receive the waves.
        setsockopt(d.fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(c.multicastPort));
        std::string listen = c.machineOnly() ? "127.0.0.1" : c.listenAddress;
        if (listen.empty() || inet_pton(AF_INET, listen.c_str(), &sa.sin_addr) != 1)
            sa.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(d.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) {
            if (!c.machineOnly()) {
                setsockopt(d.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
                // join each multicast group of the scope on every interface that is up and can multicast
                ifaddrs *list = nullptr;
                getifaddrs(&list);
                for (const std::string &a : c.discoveryAddresses()) {
                    in_addr group;
                    // Broadcast and unicast entries of the scope list are skipped; only multicast
                    // groups can be joined.
                    if (inet_pton(AF_INET, a.c_str(), &group) != 1 || !IN_MULTICAST(ntohl(group.s_addr)))
                        continue;
                    for (ifaddrs *i = list; i; i = i->ifa_next) {
                        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
                            !(i->ifa_flags & IFF_MULTICAST))
                            continue;
                        ip_mreq m;
                        m.imr_multiaddr = group;
                        m.imr_interface = reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr;
                        setsockopt(d.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
                    }
                }
                if (list)
                    freeifaddrs(list);
            }
            m_discovery = std::move(d);
        }
    }
    // The pipe is created after the sockets. On failure the sockets stay open until the Outlet is
    // deleted.
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        setLastError("pipe failed");
        return false;
    }
    // From here the I/O thread uses `this`, so the Outlet must not move and must outlive the
    // thread; the destructor joins it.
    m_io = std::thread(&Outlet::ioLoop, this);
    return true;
}

// The shutdown order matters. Joining the I/O thread first guarantees no new connections are
// added. Marking consumers dead releases senders blocked on their queues. Shutting down the
// sockets unblocks readLine and recv in the other threads. Only then can every connection thread
// be joined.
Outlet::~Outlet()
{
    m_stop = true;
    if (m_wake[1] >= 0) {
        char x = 1;
        (void)!::write(m_wake[1], &x, 1);
    }
    if (m_io.joinable())
        m_io.join();
    {
        std::lock_guard<std::mutex> lock(m_consumerMutex);
        for (auto &c : m_consumers) {
            std::lock_guard<std::mutex> l(c->mutex);
            c->dead = true;
            c->wake.notify_all();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_connMutex);
        for (auto &c : m_connections)
            if (c->socket.valid())
                ::shutdown(c->socket.fd, SHUT_RDWR);
    }
    // No lock is needed here, because the only other writer of m_connections, the I/O thread, has
    // already been joined.
    for (auto &c : m_connections)
        if (c->thread.joinable())
            c->thread.join();
    if (m_wake[0] >= 0)
        ::close(m_wake[0]);
    if (m_wake[1] >= 0)
        ::close(m_wake[1]);
}

// Single poll loop for the wake pipe, the TCP listener, the service socket and the optional
// discovery socket. Datagrams are answered inline; each accepted connection gets its own thread.
void Outlet::ioLoop()
{
    while (!m_stop) {
        pollfd fds[4] = {{m_wake[0], POLLIN, 0}, {m_tcp.fd, POLLIN, 0}, {m_service.fd, POLLIN, 0},
                         {m_discovery.fd, POLLIN, 0}};
        // An invalid discovery socket is left out of the poll set instead of being polled with fd
        // -1.
        int n = m_discovery.valid() ? 4 : 3;
        if (::poll(fds, static_cast<nfds_t>(n), 1000) <= 0)
            continue;
        // Any event on the wake pipe ends the loop; its content is never read.
        if (fds[0].revents)
            break;
        if (fds[2].revents & POLLIN)
            handleDatagram(m_service.fd, true);
        if (n == 4 && (fds[3].revents & POLLIN))
            handleDatagram(m_discovery.fd, false);
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(m_tcp.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> lock(m_connMutex);
            // reap finished connections
            for (size_t k = 0; k < m_connections.size();) {
                if (m_connections[k]->done) {
                    m_connections[k]->thread.join();
                    m_connections.erase(m_connections.begin() + static_cast<long>(k));
                } else {
                    k++;
                }
            }
            std::unique_ptr<Connection> c(new Connection);
            c->socket = Socket(fd);
            // The raw pointer stays valid because the vector entry owns the Connection until it is
            // reaped, and reaping requires `done`, which the thread sets as its last step.
            Connection *raw = c.get();
            m_connections.push_back(std::move(c));
            raw->thread = std::thread(&Outlet::serveConnection, this, raw);
        }
    }
}

// Answers a discovery query (shortinfo) on either UDP socket, and a time probe (timedata) only on
// the service socket. Malformed or unknown requests are dropped silently.
void Outlet::handleDatagram(int fd, bool service)
{
    // The receive time is taken before recvfrom so the time-probe reply carries the earliest local
    // stamp.
    double t1 = lsl_local_clock();
    char buf[65536];
    sockaddr_in from;
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr *>(&from), &len);
    if (n <= 0)
        return;
    std::string data(buf, static_cast<size_t>(n));
    std::vector<std::string> lines;
    size_t pos = 0;
    // At most three lines are split off. Each is trimmed of leading spaces and tabs and of
    // trailing spaces, tabs and CR.
    while (pos <= data.size() && lines.size() < 3) {
        size_t nl = data.find('\n', pos);
        std::string l = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t'))
            l.pop_back();
        size_t a = l.find_first_not_of(" \t");
        lines.push_back(a == std::string::npos ? std::string() : l.substr(a));
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    if (lines.empty())
        return;
    if (lines[0] == "LSL:shortinfo" && lines.size() >= 3) {
        char portText[16] = {0}, id[256] = {0};
        unsigned port = 0;
        // The third line must be "<port> <id>". The reply goes to the sender's address at that
        // port, with the id as its first line, which Discovery::listen checks.
        if (std::sscanf(lines[2].c_str(), "%15s %255s", portText, id) != 2)
            return;
        char *end = nullptr;
        port = static_cast<unsigned>(std::strtoul(portText, &end, 10));
        if (*end || port == 0 || port > 65535)
            return;
        if (!m_info.matches(lines[1]))
            return;
        std::string reply = std::string(id) + "\r\n" + m_shortInfo;
        sockaddr_in to = from;
        to.sin_port = htons(static_cast<uint16_t>(port));
        if (to.sin_addr.s_addr == htonl(INADDR_ANY))
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    } else if (service && lines[0] == "LSL:timedata" && lines.size() >= 2) {
        char id[128] = {0}, t0[64] = {0};
        // Example: a request line "7 100.5" arrives at t1 = 200.1 and the reply is " 7 100.5 200.1
        // <now>". It echoes the probe's id and send time with the receive time and the send time.
        if (std::sscanf(lines[1].c_str(), "%127s %63s", id, t0) != 2)
            return;
        char tail[128];
        std::snprintf(tail, sizeof tail, " %.16g %.16g", t1, lsl_local_clock());
        std::string reply = std::string(" ") + id + " " + t0 + tail;
        ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
    }
}

void Outlet::serveConnection(Connection *c)
{
    std::string buffer, line;
    int fd = c->socket.fd;
    // Each request line, and each header line after it, has its own 5 s limit. A peer that sends
    // nothing gets the connection closed after 5 s.
    if (readLine(fd, buffer, line, 5.0)) {
        size_t a = line.find_first_not_of(" \t");
        line = a == std::string::npos ? std::string() : line.substr(a);
        if (line == "LSL:fullinfo") {
            sendAll(fd, m_fullInfo.data(), m_fullInfo.size());
        } else if (line == "LSL:shortinfo") {
            std::string query;
            if (readLine(fd, buffer, query, 5.0) && m_info.matches(query))
                sendAll(fd, m_shortInfo.data(), m_shortInfo.size());
        } else if (line.compare(0, 15, "LSL:streamfeed/") == 0) {
            std::map<std::string, std::string> headers;
            std::string h;
            bool complete = false;
            // Headers are read up to the first empty line. Text after ';' is dropped, and names
            // and values are lower-cased, so "Value-Size: 4" becomes key "value-size" with value
            // "4". A time-out before the blank line skips the feed.
            while (readLine(fd, buffer, h, 5.0)) {
                if (h.empty()) {
                    complete = true;
                    break;
                }
                size_t semi = h.find(';');
                if (semi != std::string::npos)
                    h.erase(semi);
                h = lowerTrim(h);
                size_t colon = h.find(':');
                if (colon != std::string::npos)
                    headers[lowerTrim(h.substr(0, colon))] = lowerTrim(h.substr(colon + 1));
            }
            if (complete)
                runFeed(c, line, headers);
        }
        // The old "LSL:streamfeed" request (protocol 1.00) is not served: the connection closes.
    }
    ::shutdown(fd, SHUT_RDWR);
    // Set last: once ioLoop sees `done` it may join and destroy this Connection.
    c->done = true;
}

// Handles "LSL:streamfeed/<ver> [<uid>]". It validates the request, sends the response header plus
// two test-pattern samples, then streams queued samples until the outlet shuts down or a send
// fails.
void Outlet::runFeed(Connection *c, const std::string &requestLine, const std::map<std::string, std::string> &headers)
{
    int fd = c->socket.fd;
    // "LSL:streamfeed/<ver> [<uid>]"
    std::string rest = requestLine.substr(15);
    size_t sp = rest.find(' ');
    int version = std::atoi(rest.substr(0, sp).c_str());
    std::string uid = sp == std::string::npos ? std::string() : lowerTrim(rest.substr(sp + 1));
    // A uid that names another stream gets 404. Without a uid any outlet on this port answers.
    if (!uid.empty() && uid != m_info.uid) {
        const char *r = "LSL/110 404 Not found\r\n\r\n";
        sendAll(fd, r, std::strlen(r));
        return;
    }
    // Versions of 200 or higher, and non-positive ones, are refused here. The stricter check below
    // then accepts 110 only.
    if (version / 100 > 1 || version <= 0) {
        const char *r = "LSL/110 505 Version not supported\r\n\r\n";
        sendAll(fd, r, std::strlen(r));
        return;
    }
    auto header = [&headers](const char *key) {
        auto it = headers.find(key);
        return it == headers.end() ? std::string() : it->second;
    };
    // A value-size header that disagrees with this format's byte width is refused. String streams
    // skip this check, and a missing header passes.
    int valueSize = std::atoi(header("value-size").c_str());
    bool ieee = header("has-ieee754-floats").empty() || header("has-ieee754-floats") == "1";
    if (version > 110 || version < 110 ||
        (m_info.format != cft_string && !header("value-size").empty() && valueSize != formatValueSize(m_info.format)) ||
        !ieee) {
        // Our outlets speak protocol 1.10 only.
        const char *r = "LSL/110 505 Version not supported\r\n\r\n";
        sendAll(fd, r, std::strlen(r));
        return;
    }
    bool floats = m_info.format == cft_float32 || m_info.format == cft_double64;
    bool suppress = floats && header("supports-subnormals") == "0";
    // A missing max-buffer-length means a queue of one sample. Zero or a negative value means
    // header and test patterns only.
    long maxBuffer = header("max-buffer-length").empty() ? 1 : std::atol(header("max-buffer-length").c_str());

    std::string out = "LSL/110 200 OK\r\nUID: " + m_info.uid + "\r\nByte-Order: 1234\r\nSuppress-Subnormals: " +
                      (suppress ? "1" : "0") + "\r\nData-Protocol-Version: 110\r\n\r\n";
    Sample pattern;
    // Two patterns with offsets 4 and 2 follow the header, each with its time stamp written in
    // full.
    testPattern(m_info, 4, pattern);
    encodeSample(m_info, pattern, false, out);
    testPattern(m_info, 2, pattern);
    encodeSample(m_info, pattern, false, out);

    if (maxBuffer <= 0) {
        sendAll(fd, out.data(), out.size());
        // header and test patterns only; keep the connection until the peer leaves
        char x[256];
        while (!m_stop && ::recv(fd, x, sizeof x, 0) > 0) {
        }
        return;
    }
    auto consumer = std::make_shared<Consumer>();
    consumer->fd = fd;
    // The consumer's bound is the smaller of the outlet's limit and the peer's request.
    consumer->maxQueue = std::min(m_maxQueue, static_cast<size_t>(maxBuffer));
    {
        // Registered before the header goes out, so every sample pushed from now on reaches it.
        std::lock_guard<std::mutex> lock(m_consumerMutex);
        // The m_stop check under the lock keeps a late consumer from being registered after the
        // destructor has already marked the existing ones dead.
        if (m_stop)
            return;
        m_consumers.push_back(consumer);
        m_consumerCount = static_cast<int>(m_consumers.size());
    }
    bool ok = sendAll(fd, out.data(), out.size());
    std::deque<std::string> batch;
    while (ok) {
        {
            std::unique_lock<std::mutex> lock(consumer->mutex);
            // Waits until teardown or until at least one sample is queued. The whole queue is
            // taken with one swap, so the send happens outside the lock and a slow peer never
            // blocks push().
            consumer->wake.wait(lock, [&] { return consumer->dead || !consumer->queue.empty(); });
            if (consumer->dead)
                break;
            batch.swap(consumer->queue);
        }
        std::string chunk;
        for (const std::string &s : batch)
            chunk += s;
        batch.clear();
        ok = sendAll(fd, chunk.data(), chunk.size());
    }
    // Unregisters on every exit from the loop, so m_consumerCount falls back and push() can return
    // early once no one is left.
    std::lock_guard<std::mutex> lock(m_consumerMutex);
    for (size_t k = 0; k < m_consumers.size(); k++)
        if (m_consumers[k] == consumer) {
            m_consumers.erase(m_consumers.begin() + static_cast<long>(k));
            break;
        }
    m_consumerCount = static_cast<int>(m_consumers.size());
}

int Outlet::haveConsumers() { return m_consumerCount.load() > 0 ? 1 : 0; }

// Encodes once and shares the bytes with every consumer. A full queue drops its oldest sample:
// with maxQueue 2 and queue [a, b], pushing c leaves [b, c].
void Outlet::push(const Sample &sample, double timestamp)
{
    // The relaxed, unlocked check only skips work. A consumer registering at that moment is caught
    // on the next push.
    if (m_consumerCount.load(std::memory_order_relaxed) == 0)
        return;
    Sample s = sample;
    // Every sample goes out with its own time stamp; a deduced one is stamped now.
    s.timestamp = (timestamp == 0.0 || timestamp == LSL_DEDUCED_TIMESTAMP) ? lsl_local_clock() : timestamp;
    std::string encoded;
    encodeSample(m_info, s, false, encoded);
    std::lock_guard<std::mutex> lock(m_consumerMutex);
    for (auto &c : m_consumers) {
        std::lock_guard<std::mutex> l(c->mutex);
        if (c->dead)
            continue;
        if (c->queue.size() >= c->maxQueue)
            c->queue.pop_front();
        c->queue.push_back(encoded);
        c->wake.notify_one();
    }
}

} // namespace lslimpl

using namespace lslimpl;

namespace {
// Handle casts: a C handle is the address of the internal object.
Outlet *O(lsl_outlet o) { return reinterpret_cast<Outlet *>(o); }
StreamInfo *S(lsl_streaminfo i) { return reinterpret_cast<StreamInfo *>(i); }

// Converts one sample of any numeric type into the stream's format. For a string stream, whole
// values below 1e15 are printed without decimals (3.0 becomes "3") and others with 9 significant
// digits (0.5 becomes "0.5"). `data` must hold channelCount values. With no consumers this returns
// success without reading `data`.
template <typename T> int32_t pushNumbers(lsl_outlet out, const T *data, double timestamp)
{
    if (!out || !data)
        return lsl_argument_error;
    Outlet *o = O(out);
    if (!o->haveConsumers())
        return lsl_no_error;
    const StreamInfo &info = o->info();
    Sample s;
    if (info.format == cft_string) {
        for (int k = 0; k < info.channelCount; k++) {
            double v = static_cast<double>(data[k]);
            char buf[64];
            if (v == std::floor(v) && std::fabs(v) < 1e15)
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
            else
                std::snprintf(buf, sizeof buf, "%.9g", v);
            s.texts.push_back(buf);
        }
    } else {
        s.numbers.reserve(static_cast<size_t>(info.channelCount));
        for (int k = 0; k < info.channelCount; k++)
            s.numbers.push_back(static_cast<double>(data[k]));
        // int64 also keeps exact integers, since the double copy can lose bits for large values.
        if (info.format == cft_int64)
            for (int k = 0; k < info.channelCount; k++)
                s.integers.push_back(static_cast<int64_t>(data[k]));
    }
    try {
        o->push(s, timestamp);
    } catch (const std::exception &e) {
        setLastError(e.what());
        return lsl_internal_error;
    }
    return lsl_no_error;
}
} // namespace

extern "C" {

// Returns null on a null info, when start() fails (the unique_ptr then deletes the half-built
// outlet), or on an exception, whose text is recorded with setLastError.
lsl_outlet lsl_create_outlet(lsl_streaminfo info, int32_t chunk_size, int32_t max_buffered)
{
    (void)chunk_size;
    if (!info)
        return nullptr;
    try {
        std::unique_ptr<Outlet> o(new Outlet(*S(info), max_buffered));
        if (!o->start())
            return nullptr;
        return reinterpret_cast<lsl_outlet>(o.release());
    } catch (const std::exception &e) {
        setLastError(e.what());
        return nullptr;
    }
}

void lsl_destroy_outlet(lsl_outlet out) { delete O(out); }
int32_t lsl_have_consumers(lsl_outlet out) { return out ? O(out)->haveConsumers() : 0; }
int32_t lsl_push_sample_ft(lsl_outlet out, const float *data, double timestamp) { return pushNumbers(out, data, timestamp); }
int32_t lsl_push_sample_dt(lsl_outlet out, const double *data, double timestamp) { return pushNumbers(out, data, timestamp); }
int32_t lsl_push_sample_it(lsl_outlet out, const int32_t *data, double timestamp) { return pushNumbers(out, data, timestamp); }

// Fills texts, numbers and integers from each string, so the sample encodes in any channel format.
// Example: "12" gives the text "12", the number 12 and the integer 12. A null entry counts as an
// empty string, which parses as 0.
int32_t lsl_push_sample_strt(lsl_outlet out, const char **data, double timestamp)
{
    if (!out || !data)
        return lsl_argument_error;
    Outlet *o = O(out);
    if (!o->haveConsumers())
        return lsl_no_error;
    const StreamInfo &info = o->info();
    Sample s;
    for (int k = 0; k < info.channelCount; k++) {
        std::string t = data[k] ? data[k] : "";
        s.texts.push_back(t);
        s.numbers.push_back(std::atof(t.c_str()));
        s.integers.push_back(std::atoll(t.c_str()));
    }
    o->push(s, timestamp);
    return lsl_no_error;
}

// Returns a fresh heap copy of the outlet's description, including the uid, ports and host filled
// in by start(). The outlet keeps no reference to it.
lsl_streaminfo lsl_get_info(lsl_outlet out)
{
    return out ? reinterpret_cast<lsl_streaminfo>(new StreamInfo(O(out)->info())) : nullptr;
}

} // extern "C"
#endif

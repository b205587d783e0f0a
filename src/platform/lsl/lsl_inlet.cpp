// Inlets of our Lab Streaming Layer layer: the data feed with its handshake and test
// patterns, full descriptions, time correction and recovery after a broken connection.
#ifndef VEYRA_HAVE_REAL_LSL
#include "lsl_internal.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace lslimpl {

namespace {

// Lowercases every byte, then strips leading and trailing spaces and tabs; for example, "
// Byte-Order\t" becomes "byte-order". Input made only of blanks yields an empty string.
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

// Reads exactly n bytes from a blocking socket, with what is already buffered first.
struct FeedReader
{
    // Not owned: the Inlet closes it and can shut it down to unblock a waiting recv.
    int fd;
    // Received bytes; those before pos are already consumed.
    std::string buffer;
    size_t pos = 0;
    // Set when the peer's byte order differs, so that multi-byte values are reversed into host
    // order.
    bool swap = false;

    // Drops the consumed prefix before each recv, so the buffer holds only unread data. Returns
    // false when the peer closes, an error occurs, or a shutdown from another thread ends the
    // blocking recv; partial data then stays buffered.
    bool need(size_t n)
    {
        while (buffer.size() - pos < n) {
            if (pos > 0) {
                buffer.erase(0, pos);
                pos = 0;
            }
            char chunk[65536];
            ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }
    // Single-byte values reverse to themselves, so swapping only affects wider types.
    template <typename T> bool get(T &value)
    {
        if (!need(sizeof(T)))
            return false;
        char raw[sizeof(T)];
        std::memcpy(raw, buffer.data() + pos, sizeof(T));
        if (swap)
            std::reverse(raw, raw + sizeof(T));
        std::memcpy(&value, raw, sizeof(T));
        pos += sizeof(T);
        return true;
    }
    bool bytes(size_t n, std::string &out)
    {
        // The cap is 64 MiB (67108864 bytes); larger lengths count as a broken feed, so a bad
        // length cannot trigger an enormous allocation.
        if (n > (64u << 20))
            return false; // refuses absurd lengths
        if (!need(n))
            return false;
        out.assign(buffer.data() + pos, n);
        pos += n;
        return true;
    }
};

// When the peer suppresses subnormals, those values become zero with the same sign: float 1e-40
// becomes 0.0 and -1e-40 becomes -0.0. All other values are only widened to double.
template <typename T> double flushed(T v, bool suppress)
{
    if (suppress && std::fpclassify(v) == FP_SUBNORMAL)
        return std::signbit(v) ? -0.0 : 0.0;
    return static_cast<double>(v);
}

// Reads one sample: a tag byte, an optional timestamp, then one value per channel in the stream's
// format. Any short read or unknown tag returns false, and the caller treats that as the end of
// the feed. previous carries the last timestamp between calls.
bool readSample(FeedReader &r, const StreamInfo &info, bool suppress, double &previous, Sample &s)
{
    s = Sample();
    uint8_t tag = 0;
    if (!r.get(tag))
        return false;
    if (tag == 2) {
        if (!r.get(s.timestamp))
            return false;
    } else if (tag == 1) {
        // A tag of 1 means the timestamp is deduced from the rate: previous 10.0 at 250 Hz gives
        // 10.004. At an irregular rate the previous timestamp repeats.
        s.timestamp = info.nominalSrate > 0 ? previous + 1.0 / info.nominalSrate : previous;
    } else {
        return false;
    }
    previous = s.timestamp;
    for (int k = 0; k < info.channelCount; k++) {
        switch (info.format) {
        case cft_float32: { float v; if (!r.get(v)) return false; s.numbers.push_back(flushed(v, suppress)); break; }
        case cft_double64: { double v; if (!r.get(v)) return false; s.numbers.push_back(flushed(v, suppress)); break; }
        case cft_int32: { int32_t v; if (!r.get(v)) return false; s.numbers.push_back(v); break; }
        case cft_int16: { int16_t v; if (!r.get(v)) return false; s.numbers.push_back(v); break; }
        case cft_int8: { int8_t v; if (!r.get(v)) return false; s.numbers.push_back(v); break; }
        // int64 values are kept exactly in integers as well, because a double holds integers
        // exactly only up to 2^53.
        case cft_int64: {
            int64_t v;
            if (!r.get(v))
                return false;
            s.integers.push_back(v);
            s.numbers.push_back(static_cast<double>(v));
            break;
        }
        // A string is a width byte of 1, 2, 4 or 8, a length of that many bytes, then the text;
        // any other width fails the read.
        case cft_string: {
            uint8_t width = 0;
            if (!r.get(width))
                return false;
            uint64_t len = 0;
            if (width == 1) { uint8_t l; if (!r.get(l)) return false; len = l; }
            else if (width == 2) { uint16_t l; if (!r.get(l)) return false; len = l; }
            else if (width == 4) { uint32_t l; if (!r.get(l)) return false; len = l; }
            else if (width == 8) { uint64_t l; if (!r.get(l)) return false; len = l; }
            else return false;
            std::string t;
            if (!r.bytes(static_cast<size_t>(len), t))
                return false;
            s.texts.push_back(t);
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Exact equality, timestamps and doubles included, because the test pattern must arrive bit for
// bit.
bool samePattern(const Sample &a, const Sample &b)
{
    return a.timestamp == b.timestamp && a.numbers == b.numbers && a.texts == b.texts && a.integers == b.integers;
}

} // namespace

// Two background threads serve an Inlet. The feed thread fills m_queue from the TCP feed, and the
// time thread measures the clock offset. Every shared field is guarded by m_mutex, and m_cv is
// notified on each change that a waiter checks.
class Inlet
{
public:
    Inlet(const StreamInfo &info, int32_t maxBuflen, bool recover);
    ~Inlet();
    int32_t fullInfo(double timeout, StreamInfo &out);
    int32_t openStream(double timeout);
    void closeStream();
    int32_t timeCorrection(double timeout, double &out);
    // Waits for a sample; 1 with a sample, 0 without, negative error codes.
    int32_t pull(double timeout, Sample &out);
    uint32_t available();
    const StreamInfo &declared() const { return m_declared; }

private:
    void feedLoop();
    bool connectFeed(FeedReader &reader, bool &suppress);
    bool recoverStream();
    void timeLoop();
    bool sleepFor(double seconds);
    StreamInfo current();

    StreamInfo m_declared; // what the caller gave, for the channel count and format
    StreamInfo m_target;   // where the stream is now (changes on recovery)
    bool m_recover;
    // Maximum number of queued samples; when the queue is full, the oldest sample is dropped.
    size_t m_maxQueue;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Sample> m_queue;
    // m_feedStop stops only the feed thread (closeStream), while m_stop stops both threads
    // (destructor). m_lost stays set once the stream is given up.
    bool m_connected = false, m_lost = false, m_feedRunning = false, m_feedStop = false, m_stop = false;
    // Kept under the lock so that closeStream and the destructor can shut it down and wake a recv
    // that is blocked in the feed thread.
    int m_fd = -1;
    std::thread m_feed, m_time;
    bool m_haveCorrection = false, m_timeRunning = false;
    double m_correction = 0.0;
};

// Recovery is possible only when the stream has a source id, because re-discovery needs a stable
// identity.
Inlet::Inlet(const StreamInfo &info, int32_t maxBuflen, bool recover)
    : m_declared(info), m_target(info), m_recover(recover && !info.sourceId.empty())
{
    double rate = info.nominalSrate > 0 ? info.nominalSrate : 100.0;
    // maxBuflen is in seconds and is turned into a sample count at the nominal rate, or at 100 Hz
    // for irregular streams, clamped to the range 1 to 1e7. Examples: 360 s at 500 Hz gives
    // 180000, an irregular stream gives 36000, and 0 gives 1.
    m_maxQueue = static_cast<size_t>(std::min(1e7, std::max(1.0, std::ceil(std::max(0, maxBuflen) * rate))));
}

// Flags and shutdown are set under the lock so a blocked recv returns and both loops see the stop.
// The joins happen after the lock is released, because the threads need the lock to finish.
Inlet::~Inlet()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_feedStop = true;
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        m_cv.notify_all();
    }
    if (m_feed.joinable())
        m_feed.join();
    if (m_time.joinable())
        m_time.join();
}

// Returns a copy, because recoverStream may replace m_target from the feed thread at any time.
StreamInfo Inlet::current()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

// Returns false if a stop was requested during the wait, and true after the full wait.
bool Inlet::sleepFor(double seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stop || m_feedStop; });
    return !(m_stop || m_feedStop);
}

// Each try connects, sends the request and reads until the peer closes or the deadline passes,
// then parses the collected XML. Without recovery, a failed connect means lost; otherwise the
// method retries every 100 ms until less than 0.1 s is left, then reports a timeout.
int32_t Inlet::fullInfo(double timeout, StreamInfo &out)
{
    double end = nowSeconds() + std::max(0.0, timeout);
    for (;;) {
        StreamInfo t = current();
        // The connect timeout is clamped between 0.05 and 2 seconds, so one try neither fails
        // instantly nor uses up a long deadline.
        int fd = connectTcp(t.v4address, t.v4dataPort, std::max(0.05, std::min(2.0, end - nowSeconds())));
        if (fd >= 0) {
            const char *req = "LSL:fullinfo\r\n";
            std::string xml;
            if (sendAll(fd, req, std::strlen(req))) {
                while (nowSeconds() < end && waitReadable(fd, end - nowSeconds())) {
                    char chunk[8192];
                    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        break;
                    xml.append(chunk, static_cast<size_t>(n));
                }
            }
            ::close(fd);
            StreamInfo parsed;
            // A nonzero creation time is taken as proof of a complete description. The address
            // used to connect replaces the parsed one.
            if (parsed.fromXml(xml, nullptr) && parsed.createdAt != 0.0) {
                parsed.v4address = t.v4address;
                out = parsed;
                return lsl_no_error;
            }
        } else if (!m_recover) {
            return lsl_lost_error;
        }
        if (nowSeconds() + 0.1 >= end)
            return lsl_timeout_error;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_cv.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop; }))
            return lsl_lost_error;
    }
}

bool Inlet::connectFeed(FeedReader &reader, bool &suppress)
{
    StreamInfo t = current();
    int fd = connectTcp(t.v4address, t.v4dataPort, 2.0);
    if (fd < 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked after connecting, so an inlet that is closing never adopts a new socket that
        // nothing would shut down.
        if (m_stop || m_feedStop) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
    }
    auto fail = [&]() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ::close(m_fd);
        m_fd = -1;
        return false;
    };
    // The request announces host byte order 1234 and the value size; string streams announce 32.
    int valueSize = t.format == cft_string ? 32 : formatValueSize(t.format);
    bool floats = t.format == cft_float32 || t.format == cft_double64;
    long maxBuffer = static_cast<long>(m_maxQueue);
    char hostname[256] = {0};
    gethostname(hostname, sizeof hostname - 1);
    std::string req = "LSL:streamfeed/110 " + t.uid + "\r\nNative-Byte-Order: 1234\r\nEndian-Performance: 0\r\n"
                      "Has-IEEE754-Floats: 1\r\nSupports-Subnormals: " + std::string(floats ? "1" : "0") +
                      "\r\nValue-Size: " + std::to_string(valueSize) +
                      "\r\nData-Protocol-Version: 110\r\nMax-Buffer-Length: " + std::to_string(maxBuffer) +
                      "\r\nMax-Chunk-Length: 0\r\nHostname: " + hostname + "\r\nSource-Id: " + t.sourceId +
                      "\r\nSession-Id: " + config().sessionId + "\r\n\r\n";
    if (!sendAll(fd, req.data(), req.size()))
        return fail();
    std::string buffer, line;
    if (!readLine(fd, buffer, line, 5.0))
        return fail();
    // "LSL/<version> <code> <text>"
    int serverVersion = 0, code = 0;
    // Accepts status codes below 300 and protocol versions below 200. For example, "LSL/110 200
    // OK" passes, while a server version of 200 or more fails.
    if (std::sscanf(line.c_str(), "LSL/%d %d", &serverVersion, &code) != 2 || code >= 300 || serverVersion / 100 > 1)
        return fail();
    std::map<std::string, std::string> headers;
    for (;;) {
        if (!readLine(fd, buffer, line, 5.0))
            return fail();
        if (line.empty())
            break;
        // Parameters after ';' are dropped, then names and values are lowercased and trimmed, so
        // header matching ignores case and spacing.
        size_t semi = line.find(';');
        if (semi != std::string::npos)
            line.erase(semi);
        line = lowerTrim(line);
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            headers[lowerTrim(line.substr(0, colon))] = lowerTrim(line.substr(colon + 1));
    }
    if (headers["data-protocol-version"] != "110")
        return fail(); // the portable-archive protocol 1.00 is not read by this layer
    // A uid that differs from the target's means a different stream answered; a missing uid is
    // accepted.
    if (!headers["uid"].empty() && headers["uid"] != t.uid)
        return fail();
    // The reader starts with the bytes already buffered during header reading, so sample data that
    // arrived with the headers is not lost.
    reader = FeedReader{fd, buffer, 0, headers["byte-order"] == "4321"};
    suppress = headers["suppress-subnormals"] == "1";
    double previous = 0.0;
    // Two test-pattern samples, at offsets 4 and then 2, must arrive exactly as expected before
    // the feed is trusted. They share previous, so deduced timestamps are checked in sequence.
    for (int offset : {4, 2}) {
        Sample got, expected;
        testPattern(t, offset, expected);
        if (!readSample(reader, t, suppress, previous, got) || !samePattern(got, expected))
            return fail();
    }
    return true;
}

// Builds a query on channel count and format, adding name, type and source id only when they are
// set, with each value quoted. It then listens 0.5 s for answers.
bool Inlet::recoverStream()
{
    StreamInfo t = current();
    auto q = [](const std::string &s) { return "'" + s + "'"; };
    std::string query = "channel_count=" + q(std::to_string(t.channelCount));
    if (!t.name.empty())
        query += " and name=" + q(t.name);
    if (!t.type.empty())
        query += " and type=" + q(t.type);
    if (!t.sourceId.empty())
        query += " and source_id=" + q(t.sourceId);
    query += std::string(" and channel_format=") + q(formatName(t.format));
    Discovery d(query);
    std::atomic<bool> stop{false};
    d.sendWave();
    d.listen(nowSeconds() + 0.5, &stop);
    std::vector<Resolved> found = d.results(0);
    // The stream with the original uid is still there, so the target is kept.
    for (const Resolved &r : found)
        if (r.info.uid == t.uid)
            return true;
    // Exactly one other match is adopted as the new target; with none, or several, the target
    // stays unchanged and the feed loop tries again later.
    if (found.size() == 1) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = found[0].info;
        return true;
    }
    return false;
}

// Runs on the feed thread until a stop or a final loss. Each pass connects, streams samples into
// the queue until the feed breaks, and then, with recovery, waits 0.5 s and re-discovers the
// stream before connecting again.
void Inlet::feedLoop()
{
    bool everConnected = false;
    while (true) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop || m_feedStop)
                break;
        }
        FeedReader reader{-1, std::string(), 0, false};
        bool suppress = false;
        if (!connectFeed(reader, suppress)) {
            if (!m_recover && !everConnected) {
                // without recovery the first failure is final only once the outlet is gone
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lost = true;
                m_cv.notify_all();
                break;
            }
            if (!m_recover) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lost = true;
                m_cv.notify_all();
                break;
            }
            if (!sleepFor(0.5))
                break;
            recoverStream();
            continue;
        }
        // m_connected wakes openStream callers that are waiting for the first connection.
        everConnected = true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connected = true;
            m_cv.notify_all();
        }
        StreamInfo t = current();
        double previous = 0.0;
        Sample s;
        // When the queue is full, the oldest sample is dropped, so a slow reader sees the newest
        // m_maxQueue samples.
        while (readSample(reader, t, suppress, previous, s)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.size() >= m_maxQueue)
                m_queue.pop_front();
            m_queue.push_back(std::move(s));
            m_cv.notify_all();
        }
        {
            // The socket is closed under the lock, so closeStream and the destructor never shut
            // down a descriptor that is already closed.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connected = false;
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
            if (m_stop || m_feedStop)
                break;
            if (!m_recover) {
                m_lost = true;
                m_cv.notify_all();
                break;
            }
        }
        if (!sleepFor(0.5))
            break;
        recoverStream();
    }
}

// Starts the feed thread if none is running; a thread that ended earlier is joined first, with the
// lock released so it can finish. A timeout of zero or less returns at once, which is how pull
// starts the feed.
int32_t Inlet::openStream(double timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_feedRunning is cleared only by closeStream, so after a loss this does not start another
    // feed thread.
    if (!m_feedRunning) {
        if (m_feed.joinable()) {
            lock.unlock();
            m_feed.join();
            lock.lock();
        }
        m_feedStop = false;
        m_feedRunning = true;
        m_feed = std::thread(&Inlet::feedLoop, this);
    }
    if (timeout <= 0)
        return lsl_no_error;
    bool done = m_cv.wait_for(lock, std::chrono::duration<double>(std::min(timeout, 1e7)),
                              [this] { return m_connected || m_lost || m_stop; });
    // Loss wins over connection, and m_lost is never reset, so every later call reports lost.
    if (m_lost)
        return lsl_lost_error;
    return done ? lsl_no_error : lsl_timeout_error;
}

// Stops and joins only the feed thread, then discards queued samples; the time thread keeps
// running.
void Inlet::closeStream()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_feedStop = true;
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        m_cv.notify_all();
    }
    if (m_feed.joinable())
        m_feed.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_feedRunning = false;
    m_queue.clear();
}

// Queued samples are delivered even after the stream is lost. A timeout of zero or less polls
// without waiting.
int32_t Inlet::pull(double timeout, Sample &out)
{
    openStream(0);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_queue.empty() && timeout > 0)
        m_cv.wait_for(lock, std::chrono::duration<double>(std::min(timeout, 1e7)),
                      [this] { return !m_queue.empty() || m_lost || m_stop; });
    if (!m_queue.empty()) {
        out = std::move(m_queue.front());
        m_queue.pop_front();
        return 1;
    }
    // 0 means the wait ended without a sample and without a loss.
    return m_lost ? lsl_lost_error : 0;
}

uint32_t Inlet::available()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_queue.size());
}

// Each round opens a fresh UDP socket to the service port and sends timeProbeCount probes spaced
// by timeProbeInterval. The offset from the reply with the smallest round trip is kept. A new
// round starts after timeUpdateInterval, or after 0.25 s while no correction exists yet.
void Inlet::timeLoop()
{
    const Config &c = config();
    std::random_device rd;
    std::mt19937 gen(rd());
    while (true) {
        StreamInfo t = current();
        Socket sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in to;
        std::memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(t.v4servicePort));
        bool addressOk = inet_pton(AF_INET, t.v4address.c_str(), &to.sin_addr) == 1 && t.v4servicePort > 0;
        if (sock.valid() && addressOk) {
            // A random round id lets replies from earlier rounds be recognised and skipped.
            std::string wave = std::to_string(gen() & 0x7FFFFFFF);
            double bestRtt = 1e300, bestOffset = 0;
            int replies = 0;
            // The round lasts long enough for every probe plus one maximum round trip after the
            // last.
            double roundEnd = nowSeconds() + c.timeProbeCount * c.timeProbeInterval + c.timeProbeMaxRTT;
            double nextProbe = nowSeconds();
            int sent = 0;
            while (nowSeconds() < roundEnd) {
                if (sent < c.timeProbeCount && nowSeconds() >= nextProbe) {
                    char msg[128];
                    std::snprintf(msg, sizeof msg, "LSL:timedata\r\n%s %.16g\r\n", wave.c_str(), lsl_local_clock());
                    ::sendto(sock.fd, msg, std::strlen(msg), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
                    sent++;
                    nextProbe += c.timeProbeInterval;
                }
                // Waits only until the next probe is due, so probes leave on schedule while
                // replies are read.
                double until = sent < c.timeProbeCount ? nextProbe : roundEnd;
                if (!waitReadable(sock.fd, std::max(0.0, std::min(until, roundEnd) - nowSeconds())))
                    continue;
                char buf[512];
                ssize_t n = ::recv(sock.fd, buf, sizeof buf - 1, 0);
                double t3 = lsl_local_clock();
                if (n <= 0)
                    continue;
                buf[n] = 0;
                char id[128] = {0};
                double t0, t1, t2;
                if (std::sscanf(buf, " %127s %lf %lf %lf", id, &t0, &t1, &t2) != 4 || wave != id)
                    continue;
                // With t0 = 100.000, t1 = 150.010, t2 = 150.011 and t3 = 100.021, rtt is 0.020 and
                // offset is 50.000, so the correction becomes -50.0.
                double rtt = (t3 - t0) - (t2 - t1);
                double offset = ((t1 - t0) + (t2 - t3)) / 2.0;
                replies++;
                if (rtt < bestRtt) {
                    bestRtt = rtt;
                    bestOffset = offset;
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    return;
            }
            // A round counts only when it got enough replies; the lower bound is capped at the
            // number of probes sent.
            if (replies >= std::min(c.timeUpdateMinProbes, c.timeProbeCount)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_correction = -bestOffset;
                m_haveCorrection = true;
                m_cv.notify_all();
            }
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        double wait = m_haveCorrection ? c.timeUpdateInterval : 0.25;
        if (m_cv.wait_for(lock, std::chrono::duration<double>(wait), [this] { return m_stop; }))
            return;
    }
}

// The first call starts the time thread. After the first correction exists, every call returns the
// latest value at once.
int32_t Inlet::timeCorrection(double timeout, double &out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_timeRunning) {
        m_timeRunning = true;
        m_time = std::thread(&Inlet::timeLoop, this);
    }
    if (!m_haveCorrection && timeout > 0)
        m_cv.wait_for(lock, std::chrono::duration<double>(std::min(timeout, 1e7)),
                      [this] { return m_haveCorrection || m_lost || m_stop; });
    if (m_haveCorrection) {
        out = m_correction;
        return lsl_no_error;
    }
    return m_lost ? lsl_lost_error : lsl_timeout_error;
}

} // namespace lslimpl

using namespace lslimpl;

namespace {
// Handles are Inlet pointers cast to the C type.
Inlet *I(lsl_inlet i) { return reinterpret_cast<Inlet *>(i); }
void setEc(int32_t *ec, int32_t v)
{
    if (ec)
        *ec = v;
}

// n must equal the declared channel count, or the call fails with an argument error. When pull
// returns 0, ec stays no_error and 0.0 is returned, so a zero timestamp means no sample. Missing
// channels read as 0.
template <typename T>
double pullNumbers(lsl_inlet in, T *buffer, int32_t n, double timeout, int32_t *ec)
{
    setEc(ec, lsl_no_error);
    if (!in || !buffer || n != I(in)->declared().channelCount) {
        setEc(ec, lsl_argument_error);
        return 0.0;
    }
    Sample s;
    int32_t r = I(in)->pull(timeout, s);
    if (r <= 0) {
        setEc(ec, r);
        return 0.0;
    }
    int format = I(in)->declared().format;
    for (int32_t k = 0; k < n; k++) {
        // String channels are parsed with strtod and then cast: "3.5" read into int32_t gives 3,
        // and unparsable text gives 0.
        if (format == cft_string) {
            const std::string &t = k < static_cast<int32_t>(s.texts.size()) ? s.texts[k] : std::string();
            buffer[k] = static_cast<T>(std::strtod(t.c_str(), nullptr));
        } else if (format == cft_int64 && k < static_cast<int32_t>(s.integers.size())) {
            buffer[k] = static_cast<T>(s.integers[k]);
        } else {
            buffer[k] = static_cast<T>(k < static_cast<int32_t>(s.numbers.size()) ? s.numbers[k] : 0.0);
        }
    }
    return s.timestamp;
}
} // namespace

extern "C" {

// max_chunklen is ignored. The Inlet keeps its own copy of the StreamInfo, and an exception
// becomes a null return with the last error text recorded.
lsl_inlet lsl_create_inlet(lsl_streaminfo info, int32_t max_buflen, int32_t max_chunklen, int32_t recover)
{
    (void)max_chunklen;
    if (!info)
        return nullptr;
    try {
        return reinterpret_cast<lsl_inlet>(new Inlet(*reinterpret_cast<StreamInfo *>(info), max_buflen, recover != 0));
    } catch (const std::exception &e) {
        setLastError(e.what());
        return nullptr;
    }
}

// Deleting runs the destructor, which stops and joins the inlet's threads before returning.
void lsl_destroy_inlet(lsl_inlet in) { delete I(in); }

lsl_streaminfo lsl_get_fullinfo(lsl_inlet in, double timeout, int32_t *ec)
{
    setEc(ec, lsl_no_error);
    if (!in) {
        setEc(ec, lsl_argument_error);
        return nullptr;
    }
    StreamInfo out;
    int32_t r = I(in)->fullInfo(timeout, out);
    if (r != lsl_no_error) {
        setEc(ec, r);
        return nullptr;
    }
    // The caller owns the new StreamInfo; the C++ wrapper hands it to stream_info, which destroys
    // it later.
    return reinterpret_cast<lsl_streaminfo>(new StreamInfo(out));
}

void lsl_open_stream(lsl_inlet in, double timeout, int32_t *ec)
{
    setEc(ec, in ? I(in)->openStream(timeout) : lsl_argument_error);
}

void lsl_close_stream(lsl_inlet in)
{
    if (in)
        I(in)->closeStream();
}

double lsl_time_correction(lsl_inlet in, double timeout, int32_t *ec)
{
    double out = 0.0;
    // out stays 0.0 whenever the call fails.
    setEc(ec, in ? I(in)->timeCorrection(timeout, out) : lsl_argument_error);
    return out;
}

double lsl_pull_sample_f(lsl_inlet in, float *b, int32_t n, double t, int32_t *ec) { return pullNumbers(in, b, n, t, ec); }
double lsl_pull_sample_d(lsl_inlet in, double *b, int32_t n, double t, int32_t *ec) { return pullNumbers(in, b, n, t, ec); }
double lsl_pull_sample_l(lsl_inlet in, int64_t *b, int32_t n, double t, int32_t *ec) { return pullNumbers(in, b, n, t, ec); }
double lsl_pull_sample_i(lsl_inlet in, int32_t *b, int32_t n, double t, int32_t *ec) { return pullNumbers(in, b, n, t, ec); }
double lsl_pull_sample_s(lsl_inlet in, int16_t *b, int32_t n, double t, int32_t *ec) { return pullNumbers(in, b, n, t, ec); }
double lsl_pull_sample_c(lsl_inlet in, char *b, int32_t n, double t, int32_t *ec) { return pullNumbers(in, b, n, t, ec); }

// Every channel gets its own strdup copy, which the caller must release; the C++ wrapper does this
// with lsl_destroy_string. On any failure, buffer is left untouched.
double lsl_pull_sample_str(lsl_inlet in, char **buffer, int32_t n, double timeout, int32_t *ec)
{
    setEc(ec, lsl_no_error);
    if (!in || !buffer || n != I(in)->declared().channelCount) {
        setEc(ec, lsl_argument_error);
        return 0.0;
    }
    Sample s;
    int32_t r = I(in)->pull(timeout, s);
    if (r <= 0) {
        setEc(ec, r);
        return 0.0;
    }
    int format = I(in)->declared().format;
    for (int32_t k = 0; k < n; k++) {
        std::string t;
        if (format == cft_string)
            t = k < static_cast<int32_t>(s.texts.size()) ? s.texts[k] : std::string();
        else if (format == cft_int64 && k < static_cast<int32_t>(s.integers.size()))
            t = std::to_string(s.integers[k]);
        else {
            double v = k < static_cast<int32_t>(s.numbers.size()) ? s.numbers[k] : 0.0;
            char buf[64];
            // Float formats print with nine significant digits, so 0.1f stored as a double prints
            // as "0.100000001". Integer formats print the value as a whole number.
            if (format == cft_float32 || format == cft_double64)
                std::snprintf(buf, sizeof buf, "%.9g", v);
            else
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
            t = buf;
        }
        buffer[k] = strdup(t.c_str());
    }
    return s.timestamp;
}

// A null inlet reports no samples.
uint32_t lsl_samples_available(lsl_inlet in) { return in ? I(in)->available() : 0; }

} // extern "C"
#endif

/*
 * Bridges a BluetoothStack to the library's device and connection calls. The constructor registers
 * this object as the stack's event sink and reads the paired list. Inquiry and service discovery
 * are started on the stack and then waited for on m_eventDone, while the stack's callbacks fill
 * the shared state under m_eventMutex. Device queries walk the stack's records afresh on each call
 * and cut returned names to MaxName characters. openConnection finds the peer's RFCOMM channel,
 * opens a port and files it in m_ports under a never-reused handle; closing takes the port out of
 * the map under m_portsMutex and closes it after that lock is released.
 */
#include "widcomminterface.h"

#include "quenlink.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quenlink {

namespace {

// classListed compares only the second and third bytes, so the first byte here matters only where
// walkDevices uses the whole value as a filter.
constexpr DeviceClass ListedClass { 0x00, 0x1F, 0x00 };
constexpr std::size_t MaxName = 247;
constexpr std::uint16_t MaxFrameSize = 127;
constexpr int PurgeBoth = 3;

// Handles are never reused, so a stale handle cannot reach a newer connection.
std::atomic<std::uintptr_t> nextHandle { 1 };

// For example, class {0x5A, 0x1F, 0x00} is listed, while {0x00, 0x1F, 0x04} is not.
bool classListed(const DeviceClass &deviceClass)
{
    return deviceClass[1] == ListedClass[1] && deviceClass[2] == ListedClass[2];
}

void say(const char *message)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
}

// An unset or empty variable falls back silently. Trailing characters, zero, negatives or values
// above 3600000 print a notice and fall back. For example, "1500" gives 1500, but "1500ms" gives
// the fallback. An overflowing value clamps to LLONG_MAX and is rejected.
long long millisecondsFromEnvironment(const char *name, long long fallback)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value <= 0 || value > 3600000) {
        std::printf("%s ignored: not a time in milliseconds\n", name);
        std::fflush(stdout);
        return fallback;
    }
    return value;
}

// pair() keeps this object on its own stack, so the context pointer handed to bond is valid only
// until pair() returns.
struct PairingContext {
    std::string pin;
};

} // namespace

BridgeSettings BridgeSettings::fromEnvironment()
{
    BridgeSettings settings;
    // For example, "0420" is kept, while "420" or "04a0" prints a notice and leaves the default
    // PIN.
    if (const char *pin = std::getenv("QUENLINK_PAIRING_PIN"); pin && *pin) {
        const bool digits = std::strlen(pin) == 4
                            && std::all_of(pin, pin + 4, [](char c) { return c >= '0' && c <= '9'; });
        if (digits)
            settings.pairingPin = pin;
        else
            say("QUENLINK_PAIRING_PIN ignored: not 4 decimal digits\n");
    }
    settings.inquiryTimeout = std::chrono::milliseconds(
            millisecondsFromEnvironment("QUENLINK_INQUIRY_TIMEOUT_MS", settings.inquiryTimeout.count()));
    settings.discoveryTimeout = std::chrono::milliseconds(
            millisecondsFromEnvironment("QUENLINK_DISCOVERY_TIMEOUT_MS", settings.discoveryTimeout.count()));
    return settings;
}

// The categories are ORed, so a device is listed once if any selected category fits it.
bool DeviceSelection::matches(const DeviceRecord &device) const
{
    return (authenticated && device.paired) || (remembered && device.remembered)
           || (unknown && !device.remembered && !device.paired) || (connected && device.connected);
}

// The sink is set before readPairedList, so stack events can already arrive while the list is
// being read.
WIDCOMMInterface::WIDCOMMInterface(BluetoothStack &stack, BridgeSettings settings)
    : m_stack(stack), m_settings(std::move(settings))
{
    m_stack.setEventSink(this);
    readPairedList();
}

// The running flags are cleared first, so that late inquiry or discovery callbacks are ignored.
// The sink is removed only after every port is closed.
WIDCOMMInterface::~WIDCOMMInterface()
{
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_notPaired.clear();
        m_inquiryRunning = m_discoveryRunning = false;
    }
    m_paired.clear();
    std::map<QuenlinkPort *, std::shared_ptr<WIDCOMMRFCOMMPort>> ports;
    {
        std::lock_guard<std::mutex> lock(m_portsMutex);
        ports.swap(m_ports);
    }
    for (auto &port : ports)
        port.second->close();
    m_stack.setEventSink(nullptr);
}

bool WIDCOMMInterface::stackRunning() { return m_stack.serverRunning(); }

// State is reset and m_inquiryRunning is set before the start. The lock is dropped around
// startInquiry, so a callback made from inside that call does not block on m_eventMutex. The
// result is 1 only if a successful completion arrives within inquiryTimeout.
int WIDCOMMInterface::runInquiry()
{
    std::unique_lock<std::mutex> lock(m_eventMutex);
    m_notPaired.clear();
    m_inquiryDone = false;
    m_inquiryOk = false;
    m_inquiryRunning = true;
    lock.unlock();
    const bool started = m_stack.startInquiry();
    lock.lock();
    if (!started) {
        m_inquiryRunning = false;
        say("Failed to start inquiry\n");
        return -1;
    }
    const bool done = m_eventDone.wait_for(lock, m_settings.inquiryTimeout, [this] { return m_inquiryDone; });
    // Cleared before returning, so responses or a completion arriving after a timeout are
    // discarded.
    m_inquiryRunning = false;
    if (!done) {
        say("Inquiry did not complete in time\n");
        return -1;
    }
    return m_inquiryOk ? 1 : -1;
}

void WIDCOMMInterface::deviceResponded(const DeviceRecord &device)
{
    // The class and bond checks run before the lock is taken. Among duplicates, only the first
    // response for an address is kept.
    if (!classListed(device.deviceClass) || m_stack.isBonded(device.address))
        return;
    std::lock_guard<std::mutex> lock(m_eventMutex);
    if (!m_inquiryRunning)
        return;
    const bool known = std::any_of(m_notPaired.begin(), m_notPaired.end(),
                                   [&](const DeviceRecord &d) { return d.address == device.address; });
    if (known)
        return;
    DeviceRecord record = device;
    // Cuts the name at its first NUL, then to MaxName characters; for example, a 300-character
    // name keeps 247.
    record.name = record.name.substr(0, std::min(MaxName, std::strlen(record.name.c_str())));
    m_notPaired.push_back(std::move(record));
}

void WIDCOMMInterface::inquiryComplete(bool success, int)
{
    std::lock_guard<std::mutex> lock(m_eventMutex);
    if (!m_inquiryRunning)
        return;
    m_inquiryOk = success;
    m_inquiryDone = true;
    m_eventDone.notify_all();
}

void WIDCOMMInterface::discoveryComplete(const Address &address, int resultCode)
{
    std::lock_guard<std::mutex> lock(m_eventMutex);
    // Ignores completions for another address or ones arriving after openConnection stopped
    // waiting. Only result code 0 counts as success.
    if (!m_discoveryRunning || address != m_discoveryAddress)
        return;
    m_discoveryOk = resultCode == 0;
    m_discoveryDone = true;
    m_eventDone.notify_all();
}

// Rebuilds m_paired without taking a lock. The count returned covers whatever was collected even
// if the walk failed; only walkOk reports whether it ended with End.
int WIDCOMMInterface::readPairedList(bool *walkOk)
{
    m_paired.clear();
    std::vector<DeviceRecord> devices;
    const WalkResult result = m_stack.walkDevices(&ListedClass, devices);
    for (auto &device : devices) {
        if (device.paired) {
            device.name.resize(std::min(MaxName, std::strlen(device.name.c_str())));
            m_paired.push_back(std::move(device));
        }
    }
    if (walkOk)
        *walkOk = result == WalkResult::End;
    return static_cast<int>(m_paired.size());
}

bool WIDCOMMInterface::pairedDevice(int index, DeviceRecord *out)
{
    // Re-reads the list on every call, so the index refers to the stack's current state and not to
    // an earlier count.
    readPairedList();
    if (index < 0 || static_cast<std::size_t>(index) >= m_paired.size())
        return false;
    *out = m_paired[static_cast<std::size_t>(index)];
    return true;
}

int WIDCOMMInterface::notPairedCount()
{
    std::lock_guard<std::mutex> lock(m_eventMutex);
    return static_cast<int>(m_notPaired.size());
}

bool WIDCOMMInterface::notPairedDevice(int index, DeviceRecord *out)
{
    std::lock_guard<std::mutex> lock(m_eventMutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_notPaired.size())
        return false;
    *out = m_notPaired[static_cast<std::size_t>(index)];
    return true;
}

// Accepts every request and supplies the PIN only for a Pin request.
AuthReply WIDCOMMInterface::answerAuthentication(void *context, AuthRequest request)
{
    AuthReply reply;
    reply.accept = true;
    if (request == AuthRequest::Pin)
        reply.pin = static_cast<PairingContext *>(context)->pin;
    return reply;
}

int WIDCOMMInterface::pair(const Address &address, const char *pin)
{
    // An explicit pin overrides settings.pairingPin. The result is 1 only when bond returns 0.
    PairingContext context { pin ? std::string(pin) : m_settings.pairingPin };
    return m_stack.bond(address, &WIDCOMMInterface::answerAuthentication, &context) == 0 ? 1 : -1;
}

int WIDCOMMInterface::allDevicesCount(const DeviceSelection &selection)
{
    std::vector<DeviceRecord> devices;
    if (m_stack.walkDevices(nullptr, devices) == WalkResult::Error)
        return -1;
    return static_cast<int>(std::count_if(devices.begin(), devices.end(),
                                          [&](const DeviceRecord &d) { return selection.matches(d); }));
}

// Returns -1 on a walk error, 0 for a negative index or one past the last match, and 1 with out
// filled. For example, index 2 yields the third matching device.
int WIDCOMMInterface::allDevice(int index, const DeviceSelection &selection, DeviceRecord *out)
{
    std::vector<DeviceRecord> devices;
    if (m_stack.walkDevices(nullptr, devices) == WalkResult::Error)
        return -1;
    if (index < 0)
        return 0;
    int seen = 0;
    for (auto &device : devices) {
        if (!selection.matches(device))
            continue;
        if (seen++ == index) {
            device.name.resize(std::min(MaxName, std::strlen(device.name.c_str())));
            *out = std::move(device);
            return 1;
        }
    }
    return 0;
}

bool WIDCOMMInterface::removeBond(const Address &address) { return m_stack.removeBond(address); }

// Discovery follows the same start-then-wait pattern as runInquiry, but it is keyed by address and
// bounded by discoveryTimeout.
int WIDCOMMInterface::openConnection(const Address &address, QuenlinkPort **handle)
{
    std::unique_lock<std::mutex> lock(m_eventMutex);
    m_discoveryDone = false;
    m_discoveryOk = false;
    m_discoveryAddress = address;
    m_discoveryRunning = true;
    lock.unlock();
    const bool started = m_stack.startDiscovery(address);
    lock.lock();
    if (!started) {
        m_discoveryRunning = false;
        return -1;
    }
    const bool done = m_eventDone.wait_for(lock, m_settings.discoveryTimeout, [this] { return m_discoveryDone; });
    m_discoveryRunning = false;
    const bool ok = m_discoveryOk;
    lock.unlock();
    if (!done) {
        say("Service discovery did not complete in time\n");
        return -1;
    }
    if (!ok)
        return -1;

    // Only the first service record is requested, and a non-positive channel ends the attempt.
    const std::vector<ServiceRecord> records = m_stack.discoveryRecords(address, 1);
    const ServiceRecord record = records.empty() ? ServiceRecord() : records.front();
    if (record.rfcommChannel <= 0)
        return -1;
    if (!m_stack.assignChannel(record.serviceClass, record.rfcommChannel, std::string())) {
        say("error on AssignScnValue()\n");
        return -1;
    }
    if (!m_stack.setSecurityLevel(record.serviceName, 0, true)) {
        say("Failed To Set Security Level\n");
        return -1;
    }
    auto port = std::make_shared<WIDCOMMRFCOMMPort>();
    const int result = port->openClient(m_stack, record.rfcommChannel, address, MaxFrameSize);
    if (result != 0) {
        say("Failed To Connect RFCOMM\n");
        // Only an invalid-argument result is passed through; every other failure becomes -1.
        return result == QUENLINK_INVALID_ARGUMENT ? QUENLINK_INVALID_ARGUMENT : -1;
    }
    // The counter value is only a map key cast to a pointer and is never dereferenced.
    QuenlinkPort *id = reinterpret_cast<QuenlinkPort *>(nextHandle.fetch_add(1));
    {
        std::lock_guard<std::mutex> portsLock(m_portsMutex);
        m_ports[id] = port;
    }
    // The purge runs after the port is registered and before its handle is given to the caller.
    port->purge(PurgeBoth);
    if (handle)
        *handle = id;
    return 1;
}

std::shared_ptr<WIDCOMMRFCOMMPort> WIDCOMMInterface::connection(QuenlinkPort *handle)
{
    std::lock_guard<std::mutex> lock(m_portsMutex);
    auto it = m_ports.find(handle);
    // Returning a shared_ptr keeps the port alive for the caller even if closeConnection removes
    // it meanwhile.
    return it == m_ports.end() ? nullptr : it->second;
}

bool WIDCOMMInterface::closeConnection(QuenlinkPort *handle)
{
    std::shared_ptr<WIDCOMMRFCOMMPort> port;
    {
        std::lock_guard<std::mutex> lock(m_portsMutex);
        auto it = m_ports.find(handle);
        if (it == m_ports.end())
            return false;
        port = it->second;
        // Erasing under the lock means a second close with the same handle returns false.
        m_ports.erase(it);
    }
    port->close();
    return true;
}

} // namespace quenlink

/*
 * Simulates a Bluetooth stack whose notifications reach the bridge on a thread of its own. Every
 * operation and scripting call takes m_mutex, changes the device, link and fault tables, and may
 * queue Events. run, on the stack's thread, pops them one at a time and calls the stack sink, a
 * port sink or a peer handler with the lock released. Counters of posted and delivered events and
 * the in-flight markers let flush, setEventSink and portClose wait for the notifications they care
 * about. Dropping a link removes its queued data, so nothing reaches a closed port.
 */
#include "simulatedstack.h"

#include <algorithm>
#include <chrono>

namespace quenlink {

namespace {

// Result codes of the simulated operations; 0 is the success that discoveryComplete and bond
// report.
constexpr int ResultSuccess = 0;
constexpr int ResultFailure = 1;
// peerSend splits data into chunks of at most this size, so each fits the 16-bit length of
// dataReceived.
constexpr std::size_t MaxChunk = 0xFFFF;
// Longest name kept; with the terminator it matches QUENLINK_NAME_CHARS.
constexpr std::size_t MaxName = 247;
// A device with flow control whose host reads nothing for this long stops waiting:
// its own buffer is full, so what it holds goes out and the host's ring overflows.
constexpr auto FlowStallLimit = std::chrono::seconds(5);
// How often a flow-controlled delivery rechecks a zero window.
constexpr auto FlowPoll = std::chrono::milliseconds(1);

// A port is only a link id; each operation goes back to the stack, which takes its lock. Id 0
// marks a closed port, so close runs once and write and purge fail afterwards.
class SimulatedPort : public StackPort {
public:
    SimulatedPort(SimulatedStack &stack, std::uint64_t link) : m_stack(stack), m_link(link) { }
    // Destroying an open port closes its link, which waits out any delivery to it in progress.
    ~SimulatedPort() override { close(); }

    bool write(const std::uint8_t *bytes, std::uint16_t length, std::uint16_t *written) override
    {
        const bool ok = m_link != 0 && m_stack.portWrite(m_link, bytes, length);
        if (written)
            *written = ok ? length : 0;
        return ok;
    }
    bool purge(int flags) override
    {
        if (m_link == 0)
            return false;
        m_stack.portPurge(m_link, flags);
        return true;
    }
    void close() override
    {
        if (m_link != 0)
            m_stack.portClose(m_link);
        m_link = 0;
    }

private:
    SimulatedStack &m_stack;
    std::uint64_t m_link;
};

} // namespace

// Every user of the stack layer in the library gets this one instance.
BluetoothStack &systemStack() { return SimulatedStack::instance(); }

// A function-local static, created on first use and destroyed at exit after any static created
// later.
SimulatedStack &SimulatedStack::instance()
{
    static SimulatedStack stack;
    return stack;
}

// run starts here and uses m_mutex, m_queue and other members, so they must be initialised before
// m_thread, and C++ initialises members in declaration order.
SimulatedStack::SimulatedStack() : m_thread([this] { run(); }) { }

// m_stop is set under the lock so run's wait sees it; queued events not yet delivered are dropped,
// and a running deliver stops at its next loop check.
SimulatedStack::~SimulatedStack()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Holds m_mutex except while calling out. Before each call it records what is in flight, so
// waitIdle can tell whether a stack notification or a given link's data is still running.
// m_delivered rises by one per event, which flush compares with m_posted.
void SimulatedStack::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            break;
        Event event = std::move(m_queue.front());
        m_queue.pop_front();
        m_inFlight = true;
        m_inFlightStack = event.kind == Event::Stack;
        m_inFlightLink = event.kind == Event::Port ? event.link : 0;
        if (event.kind == Event::Port) {
            // Port events unlock inside deliver, between pieces.
            deliver(lock, event);
        } else {
            // The sink is read under the lock, so a sink removed after this point still gets this
            // event; setEventSink(null) waits for it to end.
            StackEventSink *sink = m_sink;
            lock.unlock();
            if (event.kind == Event::Stack) {
                if (sink)
                    event.stackCall(sink);
            } else {
                event.handler(event.user, event.address.data(), event.bytes.data(),
                              static_cast<unsigned>(event.bytes.size()));
            }
            lock.lock();
        }
        m_inFlight = false;
        m_inFlightStack = false;
        m_inFlightLink = 0;
        ++m_delivered;
        m_idle.notify_all();
    }
}

// Hands one chunk to the link's sink in pieces, looking the link up again after every unlock
// because the host may close it meanwhile. With flow control, each piece is capped by the sink's
// window: 20000 bytes against a window of 8000 go out as 8000, then whatever the window allows
// after the host reads. A zero window waits in 1 ms steps.
void SimulatedStack::deliver(std::unique_lock<std::mutex> &lock, const Event &event)
{
    const std::size_t size = event.bytes.size();
    std::size_t done = 0;
    auto progress = std::chrono::steady_clock::now();
    while (done < size && !m_stop) {
        auto link = m_links.find(event.link);
        if (link == m_links.end() || !link->second.sink)
            return; // closed or dropped: the rest is lost with the link
        PortEventSink *sink = link->second.sink;
        std::size_t piece = size - done;
        const Device *device = find(link->second.address);
        if (device && device->flowControl) {
            // Credit-based flow control: the device hands over only what the host's
            // window takes and waits for the host to read the rest.
            const std::size_t window = sink->receiveWindow();
            if (window > 0) {
                piece = std::min(piece, window);
            } else if (std::chrono::steady_clock::now() - progress < FlowStallLimit) {
                m_wake.wait_for(lock, FlowPoll);
                continue;
            }
        }
        lock.unlock();
        // Port chunks never exceed MaxChunk, so the cast keeps every piece's length.
        sink->dataReceived(event.bytes.data() + done, static_cast<std::uint16_t>(piece));
        lock.lock();
        done += piece;
        // The stall limit counts from the last piece delivered, not from the start of the chunk.
        progress = std::chrono::steady_clock::now();
    }
}

// The caller holds m_mutex. m_posted counts every event ever queued, including ones later removed,
// which is why each removal adds to m_delivered.
void SimulatedStack::post(Event event)
{
    m_queue.push_back(std::move(event));
    ++m_posted;
    m_wake.notify_one();
}

// Waits on m_idle until nothing matching is in flight: stackEvent waits out a running stack
// notification, and link waits out a running delivery to that link; other events do not block. On
// the stack's own thread it returns at once, because the event in flight is the caller itself and
// the wait would never end.
void SimulatedStack::waitIdle(std::unique_lock<std::mutex> &lock, bool stackEvent, std::uint64_t link)
{
    if (onStackThread())
        return;
    m_idle.wait(lock, [&] {
        if (!m_inFlight)
            return true;
        if (stackEvent && m_inFlightStack)
            return false;
        if (link != 0 && m_inFlightLink == link)
            return false;
        return true;
    });
}

SimulatedStack::Device *SimulatedStack::find(const Address &address)
{
    auto it = m_devices.find(address);
    return it == m_devices.end() ? nullptr : &it->second;
}

std::uint64_t SimulatedStack::linkOf(const Address &address)
{
    // 0 when the device has no link.
    std::uint64_t found = 0;
    for (const auto &link : m_links)
        if (link.second.address == address)
            found = link.first; // the newest link to the device
    return found;
}

// The caller holds m_mutex. Queued Port events of the link are removed and counted as delivered,
// so flush's target is still reached. The device loses QLSIM_CONNECTED only when no other link to
// it remains. A delivery already running stops at its next lookup.
void SimulatedStack::dropLink(std::uint64_t link)
{
    auto it = m_links.find(link);
    if (it == m_links.end())
        return;
    const Address address = it->second.address;
    m_links.erase(it);
    // Undelivered data of a dropped link is lost with it.
    const auto before = m_queue.size();
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [link](const Event &e) { return e.kind == Event::Port && e.link == link; }),
                  m_queue.end());
    m_delivered += before - m_queue.size();
    if (Device *device = find(address); device && linkOf(address) == 0)
        device->flags &= ~QLSIM_CONNECTED;
    m_idle.notify_all();
}

// A fault set to 0 stays in the map but counts as cleared.
bool SimulatedStack::faulty(int fault) const
{
    auto it = m_faults.find(fault);
    return it != m_faults.end() && it->second != 0;
}

// --- BluetoothStack --------------------------------------------------------

void SimulatedStack::setEventSink(StackEventSink *sink)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_sink = sink;
    // Removing the sink waits out a stack notification in progress, so the old sink may be
    // destroyed once this returns; setting a sink does not wait.
    if (!sink)
        waitIdle(lock, true, 0);
}

bool SimulatedStack::serverRunning()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !faulty(QLSIM_FAULT_SERVER);
}

// Queues every response and the completion at once, so after this returns true the sink sees them
// in that order on the stack's thread. Example: two devices answering once and one answering three
// times give responses = 5. A silent fault returns true and queues nothing. Each in-range device
// is marked seenByInquiry, which keeps it in walkDevices afterwards.
bool SimulatedStack::startInquiry()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (faulty(QLSIM_FAULT_INQUIRY_START) || faulty(QLSIM_FAULT_SERVER))
        return false;
    if (faulty(QLSIM_FAULT_INQUIRY_SILENT))
        return true;
    int responses = 0;
    for (auto &entry : m_devices) {
        Device &device = entry.second;
        if (!(device.flags & QLSIM_IN_RANGE))
            continue;
        device.seenByInquiry = true;
        DeviceRecord record = device.record;
        record.paired = device.flags & QLSIM_BONDED;
        record.connected = device.flags & QLSIM_CONNECTED;
        record.remembered = device.flags & QLSIM_REMEMBERED;
        for (int i = 0; i < device.inquiryResponses; ++i) {
            Event event;
            event.stackCall = [record](StackEventSink *sink) { sink->deviceResponded(record); };
            post(std::move(event));
            ++responses;
        }
    }
    // A result fault still queues every response; only the completion reports failure.
    const bool success = !faulty(QLSIM_FAULT_INQUIRY_RESULT);
    Event done;
    done.stackCall = [success, responses](StackEventSink *sink) { sink->inquiryComplete(success, responses); };
    post(std::move(done));
    return true;
}

bool SimulatedStack::isBonded(const Address &address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device *device = find(address);
    return device && (device->flags & QLSIM_BONDED);
}

// The completion is queued even for an unknown or out-of-range device, then with ResultFailure.
// Only success marks the device discovered, which discoveryRecords needs.
bool SimulatedStack::startDiscovery(const Address &address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (faulty(QLSIM_FAULT_DISCOVERY_START) || faulty(QLSIM_FAULT_SERVER))
        return false;
    if (faulty(QLSIM_FAULT_DISCOVERY_SILENT))
        return true;
    Device *device = find(address);
    int result = ResultFailure;
    if (device && (device->flags & QLSIM_IN_RANGE) && !faulty(QLSIM_FAULT_DISCOVERY_RESULT)) {
        device->discovered = true;
        result = ResultSuccess;
    }
    Event event;
    event.stackCall = [address, result](StackEventSink *sink) { sink->discoveryComplete(address, result); };
    post(std::move(event));
    return true;
}

// Returns at most one record whenever max is above 0: the serial service on the device's channel,
// or, for channel 0, a record whose rfcommChannel is 0.
std::vector<ServiceRecord> SimulatedStack::discoveryRecords(const Address &address, int max)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ServiceRecord> records;
    const Device *device = find(address);
    if (!device || !device->discovered || max <= 0)
        return records;
    ServiceRecord record;
    if (device->channel > 0) {
        record.serviceName = "Serial Port";
        record.serviceClass = 0x1101;
        record.rfcommChannel = device->channel;
    } else {
        record.serviceName = "Device Information";
        record.serviceClass = 0x1200;
    }
    records.push_back(record);
    return records;
}

// Only channels 1 to 30 succeed; the class and name are not looked at.
bool SimulatedStack::assignChannel(std::uint16_t, int channel, const std::string &)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return channel > 0 && channel <= 30 && !faulty(QLSIM_FAULT_ASSIGN_CHANNEL);
}

bool SimulatedStack::setSecurityLevel(const std::string &, int, bool)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !faulty(QLSIM_FAULT_SECURITY);
}

// A connect fault fails with its own value as result code, so a script chooses the code the bridge
// sees. Otherwise the device must be in range, with its channel equal to the one asked for.
// Opening marks the device connected and remembered and empties what the host wrote to it before.
std::unique_ptr<StackPort> SimulatedStack::openClientPort(int channel, const Address &address, std::uint16_t,
                                                          PortEventSink *sink, int *result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto fail = [result](int code) {
        if (result)
            *result = code;
        return std::unique_ptr<StackPort>();
    };
    if (auto it = m_faults.find(QLSIM_FAULT_CONNECT); it != m_faults.end() && it->second != 0)
        return fail(it->second);
    Device *device = find(address);
    if (!device || !(device->flags & QLSIM_IN_RANGE) || device->channel != channel || !sink)
        return fail(ResultFailure);
    const std::uint64_t id = m_nextLink++;
    m_links[id] = Link { address, sink };
    device->flags |= QLSIM_CONNECTED | QLSIM_REMEMBERED;
    device->fromHost.clear();
    if (result)
        *result = ResultSuccess;
    return std::make_unique<SimulatedPort>(*this, id);
}

// m_mutex is released across the callback, so the callback may call back into the stack; the
// device is looked up again afterwards because a reset may have removed it. A device with a PIN
// needs a reply with exactly that PIN, and one without needs only acceptance.
int SimulatedStack::bond(const Address &address, AuthCallback callback, void *context)
{
    std::optional<std::string> pin;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device *device = find(address);
        if (!device || !(device->flags & QLSIM_IN_RANGE))
            return ResultFailure;
        pin = device->pin;
    }
    // The stack asks while bonding; the answer comes back without our lock held.
    const AuthReply reply = callback(context, pin ? AuthRequest::Pin : AuthRequest::Confirm);
    if (!reply.accept || (pin && reply.pin != *pin))
        return ResultFailure;
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    if (!device)
        return ResultFailure;
    device->flags |= QLSIM_BONDED | QLSIM_REMEMBERED;
    return ResultSuccess;
}

// A device is listed once an inquiry has seen it, or while it is bonded, remembered or connected.
// out is appended to, not cleared. The filter compares class bytes 1 and 2 only, so a filter of xx
// 1F 00 matches any first byte.
WalkResult SimulatedStack::walkDevices(const DeviceClass *classFilter, std::vector<DeviceRecord> &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (faulty(QLSIM_FAULT_DEVICE_WALK))
        return WalkResult::Error;
    for (const auto &entry : m_devices) {
        const Device &device = entry.second;
        const bool known = device.seenByInquiry || (device.flags & (QLSIM_BONDED | QLSIM_REMEMBERED | QLSIM_CONNECTED));
        if (!known)
            continue;
        if (classFilter && (device.record.deviceClass[1] != (*classFilter)[1]
                            || device.record.deviceClass[2] != (*classFilter)[2]))
            continue;
        DeviceRecord record = device.record;
        record.paired = device.flags & QLSIM_BONDED;
        record.connected = device.flags & QLSIM_CONNECTED;
        record.remembered = device.flags & QLSIM_REMEMBERED;
        out.push_back(record);
    }
    return WalkResult::End;
}

// Fails for a device that is neither bonded nor remembered. QLSIM_CONNECTED and seenByInquiry
// stay, so the device can still appear in walkDevices.
bool SimulatedStack::removeBond(const Address &address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    if (!device || !(device->flags & (QLSIM_BONDED | QLSIM_REMEMBERED)))
        return false;
    device->flags &= ~(QLSIM_BONDED | QLSIM_REMEMBERED);
    return true;
}

// --- ports -------------------------------------------------------------------

bool SimulatedStack::portWrite(std::uint64_t link, const std::uint8_t *bytes, std::uint16_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(link);
    if (it == m_links.end() || faulty(QLSIM_FAULT_WRITE))
        return false;
    Device *device = find(it->second.address);
    if (!device)
        return false;
    device->fromHost.insert(device->fromHost.end(), bytes, bytes + length);
    if (device->handler && length > 0) {
        Event event;
        event.kind = Event::Peer;
        event.address = it->second.address;
        event.bytes.assign(bytes, bytes + length);
        event.handler = device->handler;
        event.user = device->handlerUser;
        post(std::move(event));
    }
    return true;
}

// Only flag 2 acts: the link's queued received data is removed and counted as delivered. A
// delivery already running is not stopped.
void SimulatedStack::portPurge(std::uint64_t link, int flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!(flags & 2))
        return;
    const auto before = m_queue.size();
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [link](const Event &e) { return e.kind == Event::Port && e.link == link; }),
                  m_queue.end());
    m_delivered += before - m_queue.size();
    m_idle.notify_all();
}

// Waiting after the drop keeps StackPort's rule that no notification reaches the sink after close
// returns.
void SimulatedStack::portClose(std::uint64_t link)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    dropLink(link);
    waitIdle(lock, false, link);
}

// --- scripting ---------------------------------------------------------------

void SimulatedStack::reset()
{
    // Link ids are copied out first, because dropLink erases from m_links. Unlike portClose, reset
    // does not wait for a delivery in progress.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::uint64_t> links;
    for (const auto &link : m_links)
        links.push_back(link.first);
    for (auto link : links)
        dropLink(link);
    // Inquiry and discovery notifications still queued stay queued: the library
    // ignores those it no longer waits for. Peer handlers of removed devices go.
    const auto before = m_queue.size();
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [](const Event &e) { return e.kind == Event::Peer; }),
                  m_queue.end());
    m_delivered += before - m_queue.size();
    m_devices.clear();
    m_faults.clear();
    m_idle.notify_all();
}

bool SimulatedStack::addDevice(const Address &address, const DeviceClass &deviceClass, const std::string &name,
                               unsigned flags)
{
    // Replacing a device starts it from a fresh Device, so its PIN, channel, handler and
    // seenByInquiry go. QLSIM_CONNECTED in flags is ignored; it is set only while a link to the
    // address is open.
    std::lock_guard<std::mutex> lock(m_mutex);
    Device device;
    device.record.address = address;
    device.record.deviceClass = deviceClass;
    device.record.name = name.substr(0, std::min(name.size(), MaxName));
    device.flags = flags & ~QLSIM_CONNECTED;
    if (linkOf(address) != 0)
        device.flags |= QLSIM_CONNECTED;
    m_devices[address] = std::move(device);
    return true;
}

bool SimulatedStack::setFlags(const Address &address, unsigned flags)
{
    // Stores flags as given, QLSIM_CONNECTED included, without checking open links.
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    if (!device)
        return false;
    device->flags = flags;
    return true;
}

int SimulatedStack::flags(const Address &address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device *device = find(address);
    return device ? static_cast<int>(device->flags) : -1;
}

bool SimulatedStack::setPin(const Address &address, const char *pin)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    if (!device)
        return false;
    device->pin = pin ? std::optional<std::string>(pin) : std::nullopt;
    return true;
}

bool SimulatedStack::setChannel(const Address &address, int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    if (!device)
        return false;
    device->channel = channel;
    return true;
}

bool SimulatedStack::setInquiryResponses(const Address &address, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    // A negative count is rejected; 0 makes the device silent.
    if (!device || count < 0)
        return false;
    device->inquiryResponses = count;
    return true;
}

void SimulatedStack::setFault(int fault, int value)
{
    // A value of 0 clears the fault.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[fault] = value;
}

bool SimulatedStack::peerSend(const Address &address, const std::uint8_t *bytes, std::size_t length)
{
    // Queues one Port event per MaxChunk bytes for the newest link and returns before any is
    // delivered: 150000 bytes become 65535, 65535 and 18930.
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t link = linkOf(address);
    if (link == 0)
        return false;
    for (std::size_t done = 0; done < length;) {
        const std::size_t chunk = std::min(MaxChunk, length - done);
        Event event;
        event.kind = Event::Port;
        event.link = link;
        event.bytes.assign(bytes + done, bytes + done + chunk);
        post(std::move(event));
        done += chunk;
    }
    return true;
}

int SimulatedStack::peerRead(const Address &address, std::uint8_t *buffer, std::size_t length)
{
    // Gives the oldest bytes first, at most length of them.
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    if (!device)
        return -1;
    const std::size_t count = std::min(length, device->fromHost.size());
    std::copy_n(device->fromHost.begin(), count, buffer);
    device->fromHost.erase(device->fromHost.begin(), device->fromHost.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<int>(count);
}

bool SimulatedStack::setPeerHandler(const Address &address, QlsimPeerHandler handler, void *user)
{
    // Writes already queued keep the handler they were posted with; only later writes use the new
    // one.
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    if (!device)
        return false;
    device->handler = handler;
    device->handlerUser = user;
    return true;
}

bool SimulatedStack::setFlowControl(const Address &address, bool on)
{
    // deliver reads this flag before each piece, so a change takes effect in the middle of a
    // chunk.
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *device = find(address);
    if (!device)
        return false;
    device->flowControl = on;
    return true;
}

bool SimulatedStack::peerDisconnect(const Address &address)
{
    // Drops only the newest link to the device and does not wait for a delivery in progress, which
    // stops at its next lookup.
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint64_t link = linkOf(address);
    if (link == 0)
        return false;
    dropLink(link);
    return true;
}

int SimulatedStack::linkCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_links.size());
}

void SimulatedStack::flush()
{
    // Snapshots m_posted and waits until as many events count as delivered, whether run or
    // removed. Events posted during the wait, such as a peer handler's answer, are not waited for.
    // On the stack's own thread it returns at once.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (onStackThread())
        return;
    const std::uint64_t target = m_posted;
    m_idle.wait(lock, [&] { return m_delivered >= target; });
}

} // namespace quenlink

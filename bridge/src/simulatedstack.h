// The Bluetooth stack built into the library: a simulation scripted through
// quenlink_sim.h. Its notifications run on a thread of its own, one at a time,
// never while its own lock is held.
#pragma once

#include "bluetoothstack.h"

#include "quenlink_sim.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace quenlink {

class SimulatedStack : public BluetoothStack {
public:
    SimulatedStack();
    ~SimulatedStack() override;

    static SimulatedStack &instance();

    // BluetoothStack
    void setEventSink(StackEventSink *sink) override;
    bool serverRunning() override;
    bool startInquiry() override;
    bool isBonded(const Address &address) override;
    bool startDiscovery(const Address &address) override;
    std::vector<ServiceRecord> discoveryRecords(const Address &address, int max) override;
    bool assignChannel(std::uint16_t serviceClass, int channel, const std::string &serviceName) override;
    bool setSecurityLevel(const std::string &serviceName, int level, bool client) override;
    std::unique_ptr<StackPort> openClientPort(int channel, const Address &address, std::uint16_t maxFrameSize,
                                              PortEventSink *sink, int *result) override;
    int bond(const Address &address, AuthCallback callback, void *context) override;
    WalkResult walkDevices(const DeviceClass *classFilter, std::vector<DeviceRecord> &out) override;
    bool removeBond(const Address &address) override;

    // Scripting (quenlink_sim.h)
    void reset();
    bool addDevice(const Address &address, const DeviceClass &deviceClass, const std::string &name,
                   unsigned flags);
    bool setFlags(const Address &address, unsigned flags);
    int flags(const Address &address);
    bool setPin(const Address &address, const char *pin);
    bool setChannel(const Address &address, int channel);
    bool setInquiryResponses(const Address &address, int count);
    void setFault(int fault, int value);
    bool peerSend(const Address &address, const std::uint8_t *bytes, std::size_t length);
    int peerRead(const Address &address, std::uint8_t *buffer, std::size_t length);
    bool setPeerHandler(const Address &address, QlsimPeerHandler handler, void *user);
    bool setFlowControl(const Address &address, bool on);
    bool peerDisconnect(const Address &address);
    int linkCount();
    void flush();

    // Used by the ports.
    bool portWrite(std::uint64_t link, const std::uint8_t *bytes, std::uint16_t length);
    void portPurge(std::uint64_t link, int flags);
    void portClose(std::uint64_t link);

private:
    struct Device {
        DeviceRecord record;
        unsigned flags = 0;
        std::optional<std::string> pin;
        int channel = 1;
        int inquiryResponses = 1;
        bool seenByInquiry = false;
        bool discovered = false;
        std::deque<std::uint8_t> fromHost;
        QlsimPeerHandler handler = nullptr;
        void *handlerUser = nullptr;
        bool flowControl = false; // sends only what the host's receive window takes
    };
    struct Link {
        Address address {};
        PortEventSink *sink = nullptr;
    };
    struct Event {
        enum Kind { Stack, Port, Peer } kind = Stack;
        std::function<void(StackEventSink *)> stackCall; // Stack
        std::uint64_t link = 0;                          // Port
        std::vector<std::uint8_t> bytes;                 // Port, Peer
        Address address {};                              // Peer
        QlsimPeerHandler handler = nullptr;              // Peer
        void *user = nullptr;                            // Peer
    };

    void run();
    void post(Event event);                    // with m_mutex held
    void deliver(std::unique_lock<std::mutex> &lock, const Event &event); // a Port event, m_mutex held
    void waitIdle(std::unique_lock<std::mutex> &lock, bool stackEvent, std::uint64_t link);
    Device *find(const Address &address);      // with m_mutex held
    std::uint64_t linkOf(const Address &address); // with m_mutex held; 0 for none
    void dropLink(std::uint64_t link);         // with m_mutex held
    bool faulty(int fault) const;              // with m_mutex held
    bool onStackThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    std::mutex m_mutex;
    std::condition_variable m_wake;  // the thread: new events or stop
    std::condition_variable m_idle;  // waiters: an event was delivered
    std::map<Address, Device> m_devices;
    std::map<std::uint64_t, Link> m_links;
    std::uint64_t m_nextLink = 1;
    std::map<int, int> m_faults;
    StackEventSink *m_sink = nullptr;
    std::deque<Event> m_queue;
    std::uint64_t m_posted = 0;
    std::uint64_t m_delivered = 0;
    bool m_inFlight = false;
    bool m_inFlightStack = false;
    std::uint64_t m_inFlightLink = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace quenlink

// The library's stack interface: the device lists, the inquiry and discovery state
// fed by the stack's notifications, and the open connections.
#pragma once

#include "bluetoothstack.h"
#include "widcommrfcommport.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

struct QuenlinkPort;

namespace quenlink {

struct BridgeSettings {
    std::string pairingPin = "0000";
    std::chrono::milliseconds inquiryTimeout { 60000 };
    std::chrono::milliseconds discoveryTimeout { 30000 };

    // The defaults, overridden by the environment (see quenlink.h).
    static BridgeSettings fromEnvironment();
};

// Selection flags of the stack's device list.
struct DeviceSelection {
    bool authenticated = false;
    bool remembered = false;
    bool unknown = false;
    bool connected = false;
    bool matches(const DeviceRecord &device) const;
};

class WIDCOMMInterface : public StackEventSink {
public:
    WIDCOMMInterface(BluetoothStack &stack, BridgeSettings settings);
    ~WIDCOMMInterface() override;
    WIDCOMMInterface(const WIDCOMMInterface &) = delete;
    WIDCOMMInterface &operator=(const WIDCOMMInterface &) = delete;

    bool stackRunning();

    // 1 when an inquiry completed successfully, else -1.
    int runInquiry();
    // Re-reads the paired list: its size after the walk, and whether the walk ended cleanly.
    int readPairedList(bool *walkOk = nullptr);
    bool pairedDevice(int index, DeviceRecord *out);
    int notPairedCount();
    bool notPairedDevice(int index, DeviceRecord *out);
    int pair(const Address &address, const char *pin);
    int allDevicesCount(const DeviceSelection &selection);
    int allDevice(int index, const DeviceSelection &selection, DeviceRecord *out);
    bool removeBond(const Address &address);

    // Connections. open gives 1, QUENLINK_INVALID_ARGUMENT or -1.
    int openConnection(const Address &address, QuenlinkPort **handle);
    std::shared_ptr<WIDCOMMRFCOMMPort> connection(QuenlinkPort *handle);
    bool closeConnection(QuenlinkPort *handle);

    // StackEventSink, on the stack's thread.
    void deviceResponded(const DeviceRecord &device) override;
    void inquiryComplete(bool success, int responses) override;
    void discoveryComplete(const Address &address, int resultCode) override;

private:
    static AuthReply answerAuthentication(void *context, AuthRequest request);

    BluetoothStack &m_stack;
    const BridgeSettings m_settings;

    // Lists and completion flags, written by the stack's notifications.
    std::mutex m_eventMutex;
    std::condition_variable m_eventDone;
    std::vector<DeviceRecord> m_notPaired;
    bool m_inquiryRunning = false;
    bool m_inquiryDone = false;
    bool m_inquiryOk = false;
    bool m_discoveryRunning = false;
    Address m_discoveryAddress {};
    bool m_discoveryDone = false;
    bool m_discoveryOk = false;

    // The paired list belongs to the caller's thread (the library serialises its callers).
    std::vector<DeviceRecord> m_paired;

    std::mutex m_portsMutex;
    std::map<QuenlinkPort *, std::shared_ptr<WIDCOMMRFCOMMPort>> m_ports;
};

} // namespace quenlink

// The stack layer: what the bridge needs of a Bluetooth stack. The bridge talks only
// to this interface; the stack built into the library is SimulatedStack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenlink {

using Address = std::array<std::uint8_t, 6>;     // stack order, most significant byte first
using DeviceClass = std::array<std::uint8_t, 3>; // stack order

// One device as the stack reports it: from an inquiry or from its device list.
struct DeviceRecord {
    Address address {};
    DeviceClass deviceClass {};
    std::string name;        // 8-bit characters
    bool paired = false;     // the stack holds a bond
    bool connected = false;
    bool remembered = false; // the stack remembers it (not only seen by an inquiry)
};

// One service record found by a service discovery.
struct ServiceRecord {
    std::string serviceName;
    std::uint16_t serviceClass = 0; // 16-bit service class identifier
    int rfcommChannel = 0;          // 0: the service has no RFCOMM server channel
};

// Notifications of the stack, delivered on the stack's own thread.
class StackEventSink {
public:
    virtual ~StackEventSink() = default;
    virtual void deviceResponded(const DeviceRecord &device) = 0;
    virtual void inquiryComplete(bool success, int responses) = 0;
    virtual void discoveryComplete(const Address &address, int resultCode) = 0; // 0: success
};

// Notifications of one client port, delivered on the stack's own thread.
class PortEventSink {
public:
    virtual ~PortEventSink() = default;
    virtual void dataReceived(const std::uint8_t *bytes, std::uint16_t length) = 0;
    // Bytes the port can take now without losing any: the window a stack with flow
    // control lets the far end fill. Never called from within dataReceived.
    virtual std::size_t receiveWindow() const { return SIZE_MAX; }
};

// Requests the stack makes while bonding.
enum class AuthRequest { Pin, Confirm };
struct AuthReply {
    bool accept = true;
    std::string pin; // for a PIN request
};
using AuthCallback = AuthReply (*)(void *context, AuthRequest request);

// An RFCOMM client port. After close() returns no notification reaches its sink.
class StackPort {
public:
    virtual ~StackPort() = default;
    virtual bool write(const std::uint8_t *bytes, std::uint16_t length, std::uint16_t *written) = 0;
    virtual bool purge(int flags) = 0; // 1: transmit queue, 2: receive queue
    virtual void close() = 0;
};

enum class WalkResult { End, Error };

class BluetoothStack {
public:
    virtual ~BluetoothStack() = default;

    // Registers the sink of stack notifications, or removes it (null). When removal
    // returns, no notification is running or will run for the old sink.
    virtual void setEventSink(StackEventSink *sink) = 0;

    virtual bool serverRunning() = 0;
    virtual bool startInquiry() = 0;
    virtual bool isBonded(const Address &address) = 0;
    virtual bool startDiscovery(const Address &address) = 0;
    // Records found by the last discovery on the device, at most max.
    virtual std::vector<ServiceRecord> discoveryRecords(const Address &address, int max) = 0;
    virtual bool assignChannel(std::uint16_t serviceClass, int channel, const std::string &serviceName) = 0;
    virtual bool setSecurityLevel(const std::string &serviceName, int level, bool client) = 0;
    // Opens a client port; on failure null and the stack's result code in *result.
    virtual std::unique_ptr<StackPort> openClientPort(int channel, const Address &address,
                                                      std::uint16_t maxFrameSize, PortEventSink *sink,
                                                      int *result) = 0;
    // Bonds with a device, asking callback for the PIN; 0 on success.
    virtual int bond(const Address &address, AuthCallback callback, void *context) = 0;
    // The stack's remote-device list. classFilter: keep devices whose class has the
    // filter's last two bytes (null keeps all).
    virtual WalkResult walkDevices(const DeviceClass *classFilter, std::vector<DeviceRecord> &out) = 0;
    virtual bool removeBond(const Address &address) = 0;
};

// The stack the library uses.
BluetoothStack &systemStack();

} // namespace quenlink

// The scripting calls of the simulated stack (quenlink_sim.h).
#include "quenlink_sim.h"

#include "simulatedstack.h"

#include <cstring>

using namespace quenlink;

namespace {

SimulatedStack &sim() { return SimulatedStack::instance(); }

// Copies exactly result.size() bytes from the caller's pointer, so a non-null argument must point
// at a whole address. A null pointer gives a zero-filled Address, but every caller below rejects a
// null address before it gets here.
Address address(const unsigned char *bytes)
{
    Address result {};
    if (bytes)
        std::memcpy(result.data(), bytes, result.size());
    return result;
}

// Maps a scripting call's success to 1 and its failure to -1. A rejected null argument also
// returns -1, so a C caller cannot tell the two cases apart.
int result(bool ok) { return ok ? 1 : -1; }

} // namespace

extern "C" {

void qlsim_reset(void) { sim().reset(); }

// Reads exactly three bytes from deviceClass. A null name is stored as an empty name instead of
// being rejected.
int qlsim_add_device(const unsigned char *stackAddress, const unsigned char *deviceClass, const char *name,
                     unsigned int flags)
{
    if (!stackAddress || !deviceClass)
        return -1;
    DeviceClass cls { deviceClass[0], deviceClass[1], deviceClass[2] };
    return result(sim().addDevice(address(stackAddress), cls, name ? name : "", flags));
}

int qlsim_set_device_flags(const unsigned char *stackAddress, unsigned int flags)
{
    return stackAddress ? result(sim().setFlags(address(stackAddress), flags)) : -1;
}

// Passes the value from flags() through unchanged instead of mapping it with result(), so -1 from
// this wrapper's own check means only a null address.
int qlsim_device_flags(const unsigned char *stackAddress)
{
    return stackAddress ? sim().flags(address(stackAddress)) : -1;
}

int qlsim_set_device_pin(const unsigned char *stackAddress, const char *pin)
{
    return stackAddress ? result(sim().setPin(address(stackAddress), pin)) : -1;
}

int qlsim_set_rfcomm_channel(const unsigned char *stackAddress, int channel)
{
    return stackAddress ? result(sim().setChannel(address(stackAddress), channel)) : -1;
}

int qlsim_set_inquiry_responses(const unsigned char *stackAddress, int count)
{
    return stackAddress ? result(sim().setInquiryResponses(address(stackAddress), count)) : -1;
}

void qlsim_set_fault(int fault, int value) { sim().setFault(fault, value); }

// A null byte pointer is accepted only when length is 0, so an empty send still reaches the stack.
int qlsim_peer_send(const unsigned char *stackAddress, const unsigned char *bytes, unsigned int length)
{
    if (!stackAddress || (!bytes && length > 0))
        return -1;
    return result(sim().peerSend(address(stackAddress), bytes, length));
}

// Returns the stack's own count unmapped and uses the same null rule as qlsim_peer_send.
int qlsim_peer_read(const unsigned char *stackAddress, unsigned char *buffer, unsigned int length)
{
    if (!stackAddress || (!buffer && length > 0))
        return -1;
    return sim().peerRead(address(stackAddress), buffer, length);
}

int qlsim_set_peer_handler(const unsigned char *stackAddress, QlsimPeerHandler handler, void *user)
{
    return stackAddress ? result(sim().setPeerHandler(address(stackAddress), handler, user)) : -1;
}

// Any nonzero value turns flow control on.
int qlsim_set_flow_control(const unsigned char *stackAddress, int on)
{
    return stackAddress ? result(sim().setFlowControl(address(stackAddress), on != 0)) : -1;
}

int qlsim_peer_disconnect(const unsigned char *stackAddress)
{
    return stackAddress ? result(sim().peerDisconnect(address(stackAddress))) : -1;
}

int qlsim_link_count(void) { return sim().linkCount(); }

void qlsim_flush(void) { sim().flush(); }

} // extern "C"

/*
 * Scripting interface of Quenlink's simulated Bluetooth stack.
 *
 * The library drives its Bluetooth stack through a small stack layer; the stack
 * built into this library is a simulation whose notifications (device responded,
 * inquiry complete, discovery complete, data received) arrive on a thread of its
 * own, as a vendor stack's would. Tests and demos script it through these calls:
 * they place devices in range, give them names, classes, bonds and PINs, make
 * chosen stack operations fail, and act as the far end of RFCOMM links.
 *
 * Addresses in this header are in the stack's order (most significant byte first),
 * the reverse of the bridge interface's order. A class of device is 3 bytes in the
 * stack's order; the bridge lists devices whose class is xx 1F 00.
 *
 * All calls are thread-safe. Results: 1 (or a count) for success, -1 for an unknown
 * device or link.
 */
#ifndef QUENLINK_SIM_H
#define QUENLINK_SIM_H

#include "quenlink.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Device flags. */
#define QLSIM_IN_RANGE    0x01u /* answers inquiries and connections */
#define QLSIM_BONDED      0x02u /* the stack holds a bond (paired) */
#define QLSIM_REMEMBERED  0x04u /* the stack remembers the device */
#define QLSIM_CONNECTED   0x08u /* the stack reports a connection (set while a link is open) */

/* Faults: a stack operation made to fail until the fault is cleared (value 0). */
enum QlsimFault {
    QLSIM_FAULT_INQUIRY_START = 1,      /* the stack refuses to start an inquiry */
    QLSIM_FAULT_INQUIRY_SILENT,         /* an inquiry starts but never completes */
    QLSIM_FAULT_INQUIRY_RESULT,         /* an inquiry completes with failure */
    QLSIM_FAULT_DISCOVERY_START,        /* the stack refuses to start a service discovery */
    QLSIM_FAULT_DISCOVERY_SILENT,       /* a discovery starts but never completes */
    QLSIM_FAULT_DISCOVERY_RESULT,       /* a discovery completes with an error code */
    QLSIM_FAULT_ASSIGN_CHANNEL,         /* assigning the channel to the service fails */
    QLSIM_FAULT_SECURITY,               /* setting the security level fails */
    QLSIM_FAULT_CONNECT,                /* opening the port fails with the fault's value as code */
    QLSIM_FAULT_WRITE,                  /* port writes fail */
    QLSIM_FAULT_DEVICE_WALK,            /* walking the stack's device list reports an error */
    QLSIM_FAULT_SERVER                  /* the stack's server process is not running */
};

/* Forgets every device, link and fault; the stack runs. Links still open in the
 * library go dead (reads give 0, writes fail). */
QUENLINK_API void qlsim_reset(void);

/* Adds (or replaces) a device. name: 8-bit text, any length (the stack keeps 247
 * characters). flags: QLSIM_* above. It starts without PIN, with its serial service
 * on RFCOMM channel 1, and answers each inquiry once. */
QUENLINK_API int qlsim_add_device(const unsigned char *stackAddress, const unsigned char *deviceClass,
                                  const char *name, unsigned int flags);
QUENLINK_API int qlsim_set_device_flags(const unsigned char *stackAddress, unsigned int flags);
/* The device's flags, or -1 for an unknown device. */
QUENLINK_API int qlsim_device_flags(const unsigned char *stackAddress);
/* The PIN the device asks for when bonding; null for none (plain confirmation). */
QUENLINK_API int qlsim_set_device_pin(const unsigned char *stackAddress, const char *pin);
/* RFCOMM channel of the serial service; 0 for a device without one. */
QUENLINK_API int qlsim_set_rfcomm_channel(const unsigned char *stackAddress, int channel);
/* How many times the device answers one inquiry (0 for never). */
QUENLINK_API int qlsim_set_inquiry_responses(const unsigned char *stackAddress, int count);

/* Sets (value nonzero) or clears (0) a fault. */
QUENLINK_API void qlsim_set_fault(int fault, int value);

/* The far end of a link: sends bytes to the host, as one data-received notification
 * per 65535 bytes on the stack's thread. -1 when no link to the device is open. */
QUENLINK_API int qlsim_peer_send(const unsigned char *stackAddress, const unsigned char *bytes,
                                 unsigned int length);
/* Takes up to length bytes the host wrote to the device; the count. */
QUENLINK_API int qlsim_peer_read(const unsigned char *stackAddress, unsigned char *buffer,
                                 unsigned int length);
/* Called on the stack's thread with each write the host makes to the device; the
 * handler may answer with qlsim_peer_send. Null removes it. */
typedef void (*QlsimPeerHandler)(void *user, const unsigned char *stackAddress,
                                 const unsigned char *bytes, unsigned int length);
QUENLINK_API int qlsim_set_peer_handler(const unsigned char *stackAddress, QlsimPeerHandler handler,
                                        void *user);
/* Flow control of the device's links (on: nonzero; a new device starts without). With
 * it, the stack hands the host only what its receive ring takes and holds the rest
 * until the host reads, as an RFCOMM link's credits would; qlsim_peer_send still
 * returns at once. When the host reads nothing for 5 seconds the held bytes go out
 * anyway and the ring overflows. Without it, every chunk is handed over whole and
 * what the ring cannot take is dropped. */
QUENLINK_API int qlsim_set_flow_control(const unsigned char *stackAddress, int on);
/* Drops the link from the device's side. */
QUENLINK_API int qlsim_peer_disconnect(const unsigned char *stackAddress);
/* Number of open links. */
QUENLINK_API int qlsim_link_count(void);

/* Waits until the stack's thread has delivered every notification queued so far. */
QUENLINK_API void qlsim_flush(void);

/* Bytes a connection dropped because its receive ring was full; -1 for an unknown handle. */
QUENLINK_API long long qlsim_dropped_bytes(QuenlinkPort *handle);

#ifdef __cplusplus
}
#endif

#endif /* QUENLINK_SIM_H */

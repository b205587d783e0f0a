/*
 * Quenlink: the Bluetooth bridge library.
 *
 * A small C interface through which the program finds, pairs and connects its
 * amplifiers, stimulators and sensors over Bluetooth RFCOMM. Every function is
 * safe to call from any thread, never throws and returns the documented codes:
 * 1 (or a count) for success and -1 for failure unless stated otherwise.
 *
 * Bluetooth addresses cross this interface as 6 bytes, least significant byte
 * first. Device names come back as NUL-terminated wide strings in buffers that
 * the caller owns, with room for QUENLINK_NAME_CHARS characters (the terminator
 * included). An open connection is an opaque handle that the library creates
 * and owns: the caller passes it back to read, write and close and never frees
 * it. A handle is never reused, so a closed handle stays invalid.
 *
 * Settings, read from the environment when iniBTSockets creates the stack
 * interface:
 *   QUENLINK_PAIRING_PIN           4 decimal digits answered to a PIN request when
 *                                  pairDevice is given no PIN (default "0000")
 *   QUENLINK_INQUIRY_TIMEOUT_MS    longest wait for an inquiry (default 60000)
 *   QUENLINK_DISCOVERY_TIMEOUT_MS  longest wait for a service discovery (default 30000)
 */
#ifndef QUENLINK_H
#define QUENLINK_H

#include <stddef.h>
#include <wchar.h>

#if defined(_WIN32)
#  if defined(QUENLINK_BUILDING)
#    define QUENLINK_API __declspec(dllexport)
#  else
#    define QUENLINK_API __declspec(dllimport)
#  endif
#else
#  define QUENLINK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Room of a caller's name buffer, in wide characters, terminator included. */
#define QUENLINK_NAME_CHARS 248
/* Result of openRFCOMM when the stack refuses the connection for an invalid argument. */
#define QUENLINK_INVALID_ARGUMENT 10022

/* An open RFCOMM connection. Opaque: only the library looks inside. */
typedef struct QuenlinkPort QuenlinkPort;

/* Creates the stack interface. 1 when it was created and the Bluetooth stack runs;
 * -1 when an interface already exists (the first one stays), or when the stack is not
 * running (the new interface stays: call closeBTSockets before trying again). */
QUENLINK_API int iniBTSockets(void);

/* Closes every open connection and destroys the stack interface. */
QUENLINK_API void closeBTSockets(void);

/* Runs an inquiry and rebuilds the not-paired list from the devices that answer.
 * 1 when the inquiry completed successfully; -1 otherwise (also when it did not
 * complete within the inquiry time-out). */
QUENLINK_API int scanNeighborhood(void);

/* Re-reads the paired list; its size, or -1 without interface. */
QUENLINK_API int getNumPairedDevices(void);

/* Re-reads the paired list and fills the buffers (each may be null) from entry index.
 * 1, or -1 for an index at or beyond the end (buffers untouched) or without interface. */
QUENLINK_API int getInfoPairedDevice(int index, wchar_t *name, unsigned char *address);

/* Size of the not-paired list of the last inquiry, or -1 without interface. */
QUENLINK_API int getNumNotPairedDevices(void);

/* As getInfoPairedDevice, from the not-paired list of the last inquiry. */
QUENLINK_API int getInfoNotPairedDevice(int index, wchar_t *name, unsigned char *address);

/* Bonds with a device. pin: the PIN text to answer a PIN request with, or null for the
 * library's pairing PIN setting. 1 when bonding succeeded, -1 otherwise. */
QUENLINK_API int pairDevice(const unsigned char *address, const char *pin);

/* Always 0. */
QUENLINK_API int getSerialPort(void);

/* Number of devices in the stack's device list that are authenticated (bonded),
 * remembered, unknown (seen by an inquiry, not remembered) or connected, for each
 * flag that is nonzero. -1 without interface. */
QUENLINK_API int getNumAllDevices(unsigned char authenticated, unsigned char remembered,
                                  unsigned char unknown, unsigned char connected);

/* The index-th device of that selection: fills name (may be null) and address (may be
 * null) and returns 1; 0 when the index is at or beyond the end; -1 without interface. */
QUENLINK_API int getInfoAllDevices(int index, wchar_t *name, unsigned char *address,
                                   unsigned char authenticated, unsigned char remembered,
                                   unsigned char unknown, unsigned char connected);

/* Removes a device's pairing from the stack. Nonzero when it was removed, 0 otherwise. */
QUENLINK_API int removeDevice(const unsigned char *address);

/* Opens an RFCOMM connection to the serial service of a device. 1 and *handle set on
 * success; QUENLINK_INVALID_ARGUMENT when the stack refused the connection for an
 * invalid argument; -1 on any other failure. Does not wait for the link to come up. */
QUENLINK_API int openRFCOMM(const unsigned char *address, QuenlinkPort **handle);

/* Copies up to length received bytes into buffer, waiting up to timeoutUs microseconds
 * for length bytes to arrive (no wait below 10000). The number of bytes copied, 0 when
 * none arrived; -1 without interface or for an unknown or closed handle. */
QUENLINK_API int readRFCOMM(QuenlinkPort *handle, unsigned char *buffer, unsigned int length,
                            unsigned int timeoutUs);

/* Hands bytes to the connection. 1 when the port accepted them (not a count), else -1. */
QUENLINK_API int writeRFCOMM(QuenlinkPort *handle, const unsigned char *bytes, unsigned int length);

/* Closes and destroys a connection. 1 when it was found and closed, -1 otherwise. */
QUENLINK_API int closeRFCOMM(QuenlinkPort *handle);

#ifdef __cplusplus
}
#endif

#endif /* QUENLINK_H */

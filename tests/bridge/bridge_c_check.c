/* The bridge's C interface used from C: this file is compiled as C and linked
 * against the shared library; bridge_test.cpp runs it. */
#include "quenlink.h"
#include "quenlink_sim.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* Counts and prints a failed expectation instead of stopping, so every check still runs. */
#define CHECK(expr)                                                        \
    do {                                                                   \
        if (!(expr)) {                                                     \
            printf("C check failed at line %d: %s\n", __LINE__, #expr);    \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

/* Returns the number of failed checks. The steps run in order, and each relies on the state the
   earlier ones left. */
int quenlink_c_checks(void)
{
    int failures = 0;
    const unsigned char stackAddress[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 };
    const unsigned char callerAddress[6] = { 0x55, 0x44, 0x33, 0x22, 0x11, 0x00 };
    const unsigned char cls[3] = { 0x00, 0x1F, 0x00 };
    const unsigned char hello[3] = { 'a', 'b', 'c' };
    unsigned char address[6];
    unsigned char buffer[16];
    wchar_t name[QUENLINK_NAME_CHARS];
    QuenlinkPort *handle = NULL;

    /* Starts with no interface and an empty simulated stack, where reads and inquiries answer -1
       and a second initialisation is refused. */
    closeBTSockets();
    qlsim_reset();
    CHECK(readRFCOMM(NULL, buffer, sizeof buffer, 0) == -1);
    CHECK(scanNeighborhood() == -1);
    CHECK(iniBTSockets() == 1);
    CHECK(iniBTSockets() == -1);
    CHECK(getSerialPort() == 0);

    /* The device is added in the stack's byte order, and the interface reports its address
       reversed, as callerAddress. */
    CHECK(qlsim_add_device(stackAddress, cls, "ZV-KELORA8-0001", QLSIM_IN_RANGE) == 1);
    CHECK(scanNeighborhood() == 1);
    CHECK(getNumNotPairedDevices() == 1);
    memset(address, 0, sizeof address);
    CHECK(getInfoNotPairedDevice(0, name, address) == 1);
    CHECK(memcmp(address, callerAddress, 6) == 0);
    CHECK(wcscmp(name, L"ZV-KELORA8-0001") == 0);
    CHECK(getInfoNotPairedDevice(1, name, address) == -1);

    /* Pairing and connecting take the caller's byte order. */
    CHECK(pairDevice(callerAddress, NULL) == 1);
    CHECK(getNumPairedDevices() == 1);
    CHECK(getInfoPairedDevice(0, NULL, NULL) == 1);

    CHECK(openRFCOMM(callerAddress, &handle) == 1);
    CHECK(handle != NULL);
    CHECK(writeRFCOMM(handle, hello, 3) == 1);
    CHECK(qlsim_peer_read(stackAddress, buffer, sizeof buffer) == 3);
    CHECK(memcmp(buffer, hello, 3) == 0);
    /* Bytes from the peer reach the read only after qlsim_flush; before that the read returns 0. */
    CHECK(readRFCOMM(handle, buffer, sizeof buffer, 0) == 0);
    CHECK(qlsim_peer_send(stackAddress, hello, 3) == 1);
    qlsim_flush();
    CHECK(readRFCOMM(handle, buffer, sizeof buffer, 0) == 3);
    CHECK(closeRFCOMM(handle) == 1);
    /* A closed handle is refused on a second close and on a write. */
    CHECK(closeRFCOMM(handle) == -1);
    CHECK(writeRFCOMM(handle, hello, 3) == -1);

    /* After closeBTSockets, queries answer -1 and removal answers 0. The final reset leaves the
       stack empty for the caller. */
    closeBTSockets();
    CHECK(getNumPairedDevices() == -1);
    CHECK(removeDevice(callerAddress) == 0);
    qlsim_reset();
    return failures;
}

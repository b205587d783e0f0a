// The C interface of the bridge. One lock serialises the calls that create or
// destroy the stack interface, run inquiries and discoveries, read the lists, pair
// and open or close connections; reads and writes on open connections only look
// their connection up, so they run beside those calls and beside each other.
#include "quenlink.h"
#include "quenlink_sim.h"

#include "simulatedstack.h"
#include "widcomminterface.h"

#include <cstdio>
#include <memory>
#include <mutex>

using namespace quenlink;

namespace {

// Every call that replaces the interface slot or runs a stack operation takes this lock.
// readRFCOMM, writeRFCOMM and qlsim_dropped_bytes never take it, so a read waiting for data does
// not hold up a scan, a pairing or an open.
std::mutex &apiMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guards only the slot itself and is held just long enough to copy or swap the shared pointer.
// This lets the lock-free read and write paths reach the interface while another call holds
// apiMutex through a long inquiry.
std::mutex &stateMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The one stack interface, or none. Guarded by stateMutex(); replaced only under apiMutex().
std::shared_ptr<WIDCOMMInterface> &interfaceSlot()
{
    // The stack is made first so that it outlives an interface still open at exit.
    (void)systemStack();
    static std::shared_ptr<WIDCOMMInterface> slot;
    return slot;
}

// Returns a copy of the pointer, so the interface stays alive for this caller even if
// closeBTSockets empties the slot meanwhile; an empty pointer means no interface.
std::shared_ptr<WIDCOMMInterface> currentInterface()
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return interfaceSlot();
}

// Flushes at once so each message is out before the call returns.
void say(const char *message)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
}

// The caller's address (least significant byte first) in the stack's order.
Address toStack(const unsigned char *address)
{
    // Reverses the byte order: caller bytes 01 02 03 04 05 06 become stack bytes 06 05 04 03 02
    // 01. Reads exactly 6 bytes; every caller checks the address for null first.
    Address result {};
    for (int i = 0; i < 6; ++i)
        result[static_cast<std::size_t>(i)] = address[5 - i];
    return result;
}

// Inverse of toStack; out must have room for 6 bytes.
void toCaller(const Address &address, unsigned char *out)
{
    for (int i = 0; i < 6; ++i)
        out[i] = address[static_cast<std::size_t>(5 - i)];
}

// Names are 8-bit text in the host's code page, taken as Latin-1.
void toWide(const std::string &name, wchar_t *out)
{
    // Stops at QUENLINK_NAME_CHARS - 1 = 247 characters so the terminator always fits: a
    // 300-character name ends with out[247] = L'\0'. Each byte becomes the wide character of the
    // same value.
    std::size_t i = 0;
    for (; i < name.size() && i + 1 < QUENLINK_NAME_CHARS; ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    out[i] = L'\0';
}

void fill(const DeviceRecord &record, wchar_t *name, unsigned char *address)
{
    if (name)
        toWide(record.name, name);
    if (address)
        toCaller(record.address, address);
}

// Turns any exception into onError after a message, so none crosses the C interface. onError has
// f's return type, so each entry point names its own failure code.
template<typename F>
auto guarded(F &&f, decltype(f()) onError) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        say("quenlink: internal error\n");
        return onError;
    }
}

} // namespace

extern "C" {

// The check and the replacement happen under apiMutex, so two concurrent calls cannot both create
// an interface. The interface is stored before stackRunning is asked, so after -1 for a stopped
// stack it stays, and later calls return -1 until closeBTSockets.
int iniBTSockets(void)
{
    return guarded([] {
        std::lock_guard<std::mutex> api(apiMutex());
        if (currentInterface())
            return -1;
        auto created = std::make_shared<WIDCOMMInterface>(systemStack(), BridgeSettings::fromEnvironment());
        {
            std::lock_guard<std::mutex> lock(stateMutex());
            interfaceSlot() = created;
        }
        return created->stackRunning() ? 1 : -1;
    }, -1);
}

// The slot is swapped empty under stateMutex, but old is released only after that lock ends. The
// interface's teardown therefore runs outside stateMutex, and concurrent reads and writes just see
// an empty slot.
void closeBTSockets(void)
{
    guarded([] {
        std::lock_guard<std::mutex> api(apiMutex());
        std::shared_ptr<WIDCOMMInterface> old;
        {
            std::lock_guard<std::mutex> lock(stateMutex());
            old.swap(interfaceSlot());
        }
        old.reset(); // closes every connection; a reader still inside returns -1
        return 0;
    }, 0);
}

// apiMutex is held through the whole inquiry, so every other serialised call waits for it to
// finish.
int scanNeighborhood(void)
{
    return guarded([] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        return bt ? bt->runInquiry() : -1;
    }, -1);
}

int getNumPairedDevices(void)
{
    return guarded([] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        return bt ? bt->readPairedList() : -1;
    }, -1);
}

// index is passed on unchecked and the interface decides the range; fill runs only after success,
// so on -1 neither buffer is written.
int getInfoPairedDevice(int index, wchar_t *name, unsigned char *address)
{
    return guarded([&] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        DeviceRecord record;
        if (!bt || !bt->pairedDevice(index, &record))
            return -1;
        fill(record, name, address);
        return 1;
    }, -1);
}

int getNumNotPairedDevices(void)
{
    return guarded([] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        return bt ? bt->notPairedCount() : -1;
    }, -1);
}

int getInfoNotPairedDevice(int index, wchar_t *name, unsigned char *address)
{
    return guarded([&] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        DeviceRecord record;
        if (!bt || !bt->notPairedDevice(index, &record))
            return -1;
        fill(record, name, address);
        return 1;
    }, -1);
}

// A null pin is passed through for the interface to replace with its setting; pair's result is
// returned unchanged.
int pairDevice(const unsigned char *address, const char *pin)
{
    return guarded([&] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        if (!bt || !address)
            return -1;
        return bt->pair(toStack(address), pin);
    }, -1);
}

int getSerialPort(void) { return 0; }

// Each nonzero byte becomes true, so a flag of 2 selects the same as 1.
int getNumAllDevices(unsigned char authenticated, unsigned char remembered, unsigned char unknown,
                     unsigned char connected)
{
    return guarded([&] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        if (!bt)
            return -1;
        return bt->allDevicesCount({ authenticated != 0, remembered != 0, unknown != 0, connected != 0 });
    }, -1);
}

// The buffers are filled only for a positive result, so the 0 and -1 results leave them untouched.
int getInfoAllDevices(int index, wchar_t *name, unsigned char *address, unsigned char authenticated,
                      unsigned char remembered, unsigned char unknown, unsigned char connected)
{
    return guarded([&] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        if (!bt)
            return -1;
        DeviceRecord record;
        const int result = bt->allDevice(index, { authenticated != 0, remembered != 0, unknown != 0, connected != 0 },
                                         &record);
        if (result > 0)
            fill(record, name, address);
        return result;
    }, -1);
}

// Failure here is 0 rather than -1, also when an internal error is caught.
int removeDevice(const unsigned char *address)
{
    return guarded([&] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        if (!bt || !address)
            return 0;
        return bt->removeBond(toStack(address)) ? 1 : 0;
    }, 0);
}

// openConnection's code is returned unchanged, QUENLINK_INVALID_ARGUMENT included.
int openRFCOMM(const unsigned char *address, QuenlinkPort **handle)
{
    return guarded([&] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        if (!bt || !address || !handle)
            return -1;
        return bt->openConnection(toStack(address), handle);
    }, -1);
}

// Takes no apiMutex, so a read that waits up to timeoutUs runs beside scans, opens and other
// reads.
int readRFCOMM(QuenlinkPort *handle, unsigned char *buffer, unsigned int length, unsigned int timeoutUs)
{
    return guarded([&] {
        auto bt = currentInterface();
        if (!bt) {
            say("stack not initialized\n");
            return -1;
        }
        auto port = bt->connection(handle);
        // Only port is held across the wait; this read keeps no reference to the interface while
        // closeBTSockets releases it.
        bt.reset();
        if (!port) {
            say("handle not valid\n");
            return -1;
        }
        // A null buffer is accepted only with length 0.
        if (!buffer && length > 0)
            return -1;
        return port->read(buffer, length, timeoutUs);
    }, -1);
}

// Success gives 1 however many bytes were handed over, never a count.
int writeRFCOMM(QuenlinkPort *handle, const unsigned char *bytes, unsigned int length)
{
    return guarded([&] {
        auto bt = currentInterface();
        auto port = bt ? bt->connection(handle) : nullptr;
        bt.reset();
        if (!port)
            return -1;
        return port->write(bytes, length) ? 1 : -1;
    }, -1);
}

// Unlike read and write, closing takes apiMutex, so it is serialised with opens and with
// closeBTSockets.
int closeRFCOMM(QuenlinkPort *handle)
{
    return guarded([&] {
        std::lock_guard<std::mutex> api(apiMutex());
        auto bt = currentInterface();
        return bt && bt->closeConnection(handle) ? 1 : -1;
    }, -1);
}

long long qlsim_dropped_bytes(QuenlinkPort *handle)
{
    return guarded([&] {
        auto bt = currentInterface();
        auto port = bt ? bt->connection(handle) : nullptr;
        return port ? port->droppedBytes() : -1LL;
    }, -1LL);
}

} // extern "C"

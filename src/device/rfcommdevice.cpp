/*
 * Counts live objects under one mutex, so the bridge's sockets are set up by the first
 * construction and shut down by the last destruction. It also turns the bridge's open, close, read
 * and write results into the class's error states. The state records only failures, and no success
 * resets it.
 */
#include "rfcommdevice.h"

#include "quenlink.h"

#include <QDebug>

#include <mutex>

namespace {
// A function-local static is created on first use, so it exists even for objects built during
// static initialisation.
std::mutex &instanceMutex()
{
    static std::mutex m;
    return m;
}
int s_instances = 0;
} // namespace

RFCOMMDevice::RFCOMMDevice() : QObject(nullptr)
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (s_instances++ == 0)
        iniBTSockets();
}

RFCOMMDevice::~RFCOMMDevice()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (--s_instances == 0)
        closeBTSockets();
}

int RFCOMMDevice::instanceCount()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    return s_instances;
}

int RFCOMMDevice::open(const unsigned char *address)
{
    QuenlinkPort *handle = nullptr;
    const int result = openRFCOMM(address, &handle);
    // The bridge signals success with 1. On failure the handle keeps its previous value.
    if (result == 1) {
        _handle = handle;
        return NoError;
    }
    _state.store(result == QUENLINK_INVALID_ARGUMENT ? OpenRefused : OpenFailed);
    qDebug() << "ERROR IN RFCOMMDevice::open" << result;
    return _state.load();
}

int RFCOMMDevice::close()
{
    if (closeRFCOMM(_handle) > 0)
        return NoError;
    _state.store(CloseFailed);
    return CloseFailed;
}

int RFCOMMDevice::read(unsigned char *buffer, unsigned int length)
{
    const int timeout = _timeoutUs.load();
    // A negative time-out is passed to the bridge as zero.
    const int result = readRFCOMM(_handle, buffer, length, timeout < 0 ? 0u : unsigned(timeout));
    if (result < 0)
        _state.store(ReadFailed);
    return result;
}

int RFCOMMDevice::write(const unsigned char *bytes, unsigned int length)
{
    const int result = writeRFCOMM(_handle, bytes, length);
    if (result < 0)
        _state.store(WriteFailed);
    return result;
}

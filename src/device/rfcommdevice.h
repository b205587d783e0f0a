#pragma once

#include <QObject>

#include <atomic>

struct QuenlinkPort;

// The program's handle on one Bluetooth RFCOMM connection through the bridge library.
// The first object of the process initialises the bridge, the last one shuts it down.
// Each object wraps one connection handle: open by address, read with a time-out,
// write, close, and the error state of the most recent failure.
class RFCOMMDevice : public QObject
{
    Q_OBJECT

public:
    enum ErrorState {
        NoError = 0,
        OpenFailed = 1,
        CloseFailed = 2,
        ReadFailed = 5,
        WriteFailed = 6,
        OpenRefused = 9 // the stack refused the connection with its invalid-argument code
    };

    static constexpr int DefaultTimeoutUs = 100000;

    RFCOMMDevice();
    ~RFCOMMDevice() override;

    // address: 6 bytes, least significant first. 0 on success, else the new error state.
    int open(const unsigned char *address);
    // 0 on success, 2 on failure. The handle keeps its value.
    int close();
    // Bytes copied (0 when none arrived within the time-out), or -1.
    int read(unsigned char *buffer, unsigned int length);
    // 1 when the bridge accepted the bytes, else -1.
    int write(const unsigned char *bytes, unsigned int length);

    // Read time-out in microseconds (100000 unless changed).
    void setTimeout(int timeoutUs) { _timeoutUs.store(timeoutUs); }
    int timeout() const { return _timeoutUs.load(); }
    int state() const { return _state.load(); }
    int bytesAvailable() const { return 0; }

    // Live objects of the process.
    static int instanceCount();

private:
    std::atomic<int> _state {NoError};
    QuenlinkPort *_handle = nullptr;
    std::atomic<int> _timeoutUs {DefaultTimeoutUs};
};

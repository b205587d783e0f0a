#pragma once
// A stand-in for the program's controller, for tests: it answers the sequencer's requests
// through a real DeviceManager the way the controller does (programs the stimulation
// registers, starts and stops stimulation and impedance measurement, runs the manual check's
// test stimulation) and turns the device's stimulation status bit into the sequencer's
// device start and end, all on a clock that runs `speed` times faster than real time.

#include "devicemanager.h"
#include "protocolmanager.h"

#include <QObject>
#include <QStringList>
#include <QVector>

class StandInController : public QObject
{
public:
    struct Session
    {
        int rampUp = 0;
        int rampDown = 0;
        int stimulation = 0; // full-intensity seconds
        int rampSham = 0;
    };

    StandInController(DeviceManager &device, ProtocolManager &sequencer, double speed);

    void setSession(const Session &s) { _session = s; }
    // The window's stop: the sequencer is told to abort (it ramps down) and the device to stop.
    void stopAndAbort();
    // Events the sequencer caused here, in order (recording requests, full-intensity marks).
    QStringList events;
    int refusedStarts = 0;

    // The electrode currents of a session: electrode 1 stimulates with 1000 uA, electrode 2
    // is its return.
    static constexpr unsigned char channelInfo = 0x03;
    static constexpr unsigned char channelFree = 0x02;

private:
    void _onDeviceStatus(int status);
    bool _write(int address, const QVector<unsigned char> &bytes);
    void _writeDurations(int rampUp, int rampDown, int plateau);
    void _start(int rampUp, int rampDown, int plateau);
    void _startSecondSham(int rampSham);
    void _doImpedanceCheck();
    void _stopImpedanceCheck();
    void _checkElectrodeImpedance(int index, QVector<bool> selection);
    int _scaled(int deviceMs) const;

    DeviceManager &_device;
    ProtocolManager &_sequencer;
    double _speed;
    Session _session;
    bool _stimulating = false;
};

// The stimulation commands a simulated device received, one line each: "write <address>:
// <bytes in hex>", "start", "stop", "impedance on", "impedance off". Reads and keep-alives
// are left out.
namespace devicesim {
struct HostFrame;
}
QStringList stimulationCommands(const std::vector<devicesim::HostFrame> &frames);

#pragma once
#include <QStringList>

class QCommandLineParser;

// The device choices of the command line.
struct DeviceOptions {
    bool virtualPedal = false;  // --virtual-pedal: list the in-process virtual pedal
    QStringList ports;          // --port PATH: list this serial port (a pseudo-terminal will do)
};

// Installs the backends of the FT device layer for a run of the editor:
// `serial` (FTDI adapters and the given ports), `d2xx` (when the vendor's
// library is installed) and, when asked for, `virtual`.
void InstallDeviceBackends(const DeviceOptions& options);

// Installs the in-process virtual pedal and its `virtual` backend; the
// virtual pedal's library puts its installer here (pedal::UseVirtualPedal),
// so the core knows no pedal model.
using VirtualPedalInstaller = void (*)();
extern VirtualPedalInstaller VirtualPedalBackendInstaller;

// The command-line options --virtual-pedal and --port PATH.
void AddDeviceOptions(QCommandLineParser& parser);
DeviceOptions DeviceOptionsFrom(const QCommandLineParser& parser);

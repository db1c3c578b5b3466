/*
 * Installs the device backends and reads the command-line options that choose them. `serial` is
 * added before `d2xx`, and the device layer asks backends in that order. An adapter that both
 * backends see is therefore opened through `serial` first, with `d2xx` as the fallback.
 */
#include "usb/DeviceBackends.h"

#include <QCommandLineParser>

#include "usb/D2xxBackend.h"
#include "usb/SerialBackend.h"

// Stays null unless the virtual pedal's library sets it; `--virtual-pedal` then has no effect.
VirtualPedalInstaller VirtualPedalBackendInstaller = nullptr;

void InstallDeviceBackends(const DeviceOptions& options)
{
    ft::AddBackend(std::make_shared<ft::SerialBackend>(options.ports));
    ft::AddBackend(std::make_shared<ft::D2xxBackend>());
    if (options.virtualPedal && VirtualPedalBackendInstaller) VirtualPedalBackendInstaller();
}

void AddDeviceOptions(QCommandLineParser& parser)
{
    parser.addOption({"virtual-pedal", "List the built-in virtual pedal as a device."});
    parser.addOption({"port", "List the serial port PATH as a device (a pseudo-terminal will do).", "PATH"});
}

DeviceOptions DeviceOptionsFrom(const QCommandLineParser& parser)
{
    DeviceOptions options;
    options.virtualPedal = parser.isSet("virtual-pedal");
    // Every `--port` given is kept, in order.
    options.ports = parser.values("port");
    return options;
}

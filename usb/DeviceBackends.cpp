/*
 * Sets up the device backends from command-line options: AddDeviceOptions declares the flags,
 * DeviceOptionsFrom reads them after parsing, and InstallDeviceBackends adds the serial and D2XX
 * backends, plus the virtual one when requested.
 */
#include "usb/DeviceBackends.h"

#include <QCommandLineParser>

#include "pedal/VirtualPedal.h"
#include "usb/D2xxBackend.h"
#include "usb/SerialBackend.h"
#include "usb/VirtualBackend.h"

void InstallDeviceBackends(const DeviceOptions& options)
{
    ft::AddBackend(std::make_shared<ft::SerialBackend>(options.ports));
    ft::AddBackend(std::make_shared<ft::D2xxBackend>());
    if (options.virtualPedal) {
        // One pedal for the whole run, as a real one stays plugged in.
        static pedal::VirtualPedal runPedal;
        // The pointer stays valid until the program exits, since the pedal is static.
        pedal::InstallVirtualPedal(&runPedal);
        ft::AddBackend(std::make_shared<ft::VirtualBackend>());
    }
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
    // Each repeated --port adds one path; with none the list is empty.
    options.ports = parser.values("port");
    return options;
}

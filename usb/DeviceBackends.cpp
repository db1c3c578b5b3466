#include "usb/DeviceBackends.h"

#include "usb/D2xxBackend.h"
#include "usb/SerialBackend.h"

void InstallDeviceBackends(const DeviceOptions& options)
{
    ft::AddBackend(std::make_shared<ft::SerialBackend>(options.ports));
    ft::AddBackend(std::make_shared<ft::D2xxBackend>());
}

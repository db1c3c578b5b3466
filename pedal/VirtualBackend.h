#pragma once
#include "usb/FtBackend.h"

namespace ft {

// `virtual` backend: the in-process virtual pedal (pedal::InstalledVirtualPedal),
// listed while one is installed and plugged in.  The editor installs one when
// it starts with --virtual-pedal; tests install their own.
class VirtualBackend final : public FtBackend {
public:
    QString name() const override { return QStringLiteral("virtual"); }
    QList<FtDeviceEntry> listDevices() override;
    FT_STATUS open(const FtDeviceEntry& device, std::unique_ptr<FtPort>& port) override;
};

}  // namespace ft

namespace pedal {
// Makes --virtual-pedal work: InstallDeviceBackends then installs one
// virtual pedal for the whole run, as a real one stays plugged in, and the
// `virtual` backend.
void UseVirtualPedal();
}  // namespace pedal

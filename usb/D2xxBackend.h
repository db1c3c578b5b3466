#pragma once
#include <QLibrary>

#include "usb/FtBackend.h"

namespace ft {

// `d2xx` backend: the vendor's D2XX library, loaded at run time when it is
// installed (libftd2xx.so, libftd2xx.dylib, ftd2xx.dll).  Without it the
// backend lists nothing and the editor works through the other backends.
class D2xxBackend final : public FtBackend {
public:
    D2xxBackend();
    ~D2xxBackend() override;
    QString name() const override { return QStringLiteral("d2xx"); }
    QList<FtDeviceEntry> listDevices() override;
    FT_STATUS open(const FtDeviceEntry& device, std::unique_ptr<FtPort>& port) override;

    bool loaded() const { return api != nullptr; }

    struct Api;

private:
    QLibrary library;
    std::unique_ptr<Api> api;
};

}  // namespace ft

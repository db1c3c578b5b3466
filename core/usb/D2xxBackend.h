#pragma once
#include <QLibrary>

#include "usb/FtBackend.h"

namespace ft {

// The library's calls use the Windows API calling convention, which is not
// the compiler's default on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define FT_CALL __stdcall
#else
#define FT_CALL
#endif

// `d2xx` backend: the vendor's D2XX library, loaded at run time when it is
// installed (libftd2xx.so, libftd2xx.dylib, ftd2xx.dll).  Without it the
// backend lists nothing and the editor works through the other backends.
class D2xxBackend final : public FtBackend {
public:
    // The library's entry points, resolved by name.  The library's handle
    // type is a pointer and its DWORD/ULONG are 32 bits on every platform it
    // ships for.
    struct Api {
        using ListDevicesFn = FT_STATUS(FT_CALL*)(void*, void*, DWORD);
        using OpenExFn = FT_STATUS(FT_CALL*)(void*, DWORD, FT_HANDLE*);
        using HandleFn = FT_STATUS(FT_CALL*)(FT_HANDLE);
        using ReadWriteFn = FT_STATUS(FT_CALL*)(FT_HANDLE, void*, DWORD, DWORD*);
        using UlongFn = FT_STATUS(FT_CALL*)(FT_HANDLE, ULONG);
        using CharsFn = FT_STATUS(FT_CALL*)(FT_HANDLE, UCHAR, UCHAR, UCHAR);
        using TimeoutsFn = FT_STATUS(FT_CALL*)(FT_HANDLE, ULONG, ULONG);
        using QueueFn = FT_STATUS(FT_CALL*)(FT_HANDLE, DWORD*);
        using SetLatencyFn = FT_STATUS(FT_CALL*)(FT_HANDLE, UCHAR);
        using GetLatencyFn = FT_STATUS(FT_CALL*)(FT_HANDLE, UCHAR*);

        ListDevicesFn listDevices = nullptr;
        OpenExFn openEx = nullptr;
        HandleFn close = nullptr;
        ReadWriteFn read = nullptr;
        ReadWriteFn write = nullptr;
        HandleFn resetDevice = nullptr;
        UlongFn setBaudRate = nullptr;
        CharsFn setDataCharacteristics = nullptr;
        UlongFn purge = nullptr;
        TimeoutsFn setTimeouts = nullptr;
        QueueFn getQueueStatus = nullptr;
        // Optional: a library without them leaves the latency timer alone.
        SetLatencyFn setLatencyTimer = nullptr;
        GetLatencyFn getLatencyTimer = nullptr;
    };

    // Loads the library when it is installed.
    D2xxBackend();
    // Uses these entry points instead of the library's (tests).
    explicit D2xxBackend(const Api& entryPoints);
    ~D2xxBackend() override;
    QString name() const override { return QStringLiteral("d2xx"); }
    QList<FtDeviceEntry> listDevices() override;
    FT_STATUS open(const FtDeviceEntry& device, std::unique_ptr<FtPort>& port) override;

    bool loaded() const { return api != nullptr; }

private:
    QLibrary library;
    std::unique_ptr<Api> api;
};

}  // namespace ft

#pragma once
#include <QByteArray>
#include <QString>
#include <array>

#include "usb/FtDevice.h"

// The driver wrapper: one operation per FT_* call, the buffers and state
// every exchange shares, and one rule for failures.  Each wrapper returns the
// library's status (the count, for UsbRead and UsbWrite) and, when the status
// is not 0 and ShowDriverErrors is on, shows its label followed by the
// status's text in a message box.

constexpr int UsbBufferSize = 65536;
constexpr int ListBufferSize = 64;
constexpr int OpenBufferSize = ft::FT_OPEN_TEXT_LIMIT + 1;

struct TLinkParameters {
    quint32 BaudRate = 0;
    quint8 WordLength = 0;
    quint8 StopBits = 0;
    quint8 Parity = 0;
};

extern ft::FT_HANDLE DeviceHandle;      // handle of the device opened last
extern ft::FT_STATUS LastDriverStatus;  // status of the last UsbRead or UsbWrite
extern ft::DWORD RxQueueCount;          // as stored by UsbGetQueueStatus
extern ft::DWORD DeviceCount;           // as stored by GetFTDeviceCount
extern QByteArray DeviceString;         // text of the last successful listing call
extern std::array<quint8, UsbBufferSize> TxBuffer;
// Bytes of the last read start at RxBuffer[0]; RxCount says how many there
// are.  Bytes after them are left over from earlier reads and mean nothing.
extern std::array<quint8, UsbBufferSize> RxBuffer;
extern int RxCount;
extern TLinkParameters LinkParameters;
extern bool ShowDriverErrors;

// The text the error dialog shows after the label; statuses the library
// added later read " - Unknown error (status N)...".
QString DriverStatusText(ft::FT_STATUS status);
// Shows label + text in a modal box when ShowDriverErrors is on and status
// is not 0.
void ReportDriverStatus(const QString& label, ft::FT_STATUS status);

ft::FT_STATUS GetFTDeviceCount();
ft::FT_STATUS GetFTDeviceSerialNo(int index);
ft::FT_STATUS GetFTDeviceDescription(int index);
ft::FT_STATUS Open_USB_Device_By_Serial_Number(const QString& serial);
ft::FT_STATUS UsbOpenFirst();
ft::FT_STATUS UsbClose();
// Reads every waiting byte (at most 65,536) into RxBuffer from [0] and
// returns the count; `n` is not used (callers pass 65,536).
int UsbRead(int n);
// Writes TxBuffer[0..n-1]; returns the count the driver wrote.
int UsbWrite(int n);
ft::FT_STATUS UsbResetDevice();
ft::FT_STATUS UsbSetBaudRate();
ft::FT_STATUS UsbSetDataCharacteristics();
ft::FT_STATUS UsbPurgeRx();
ft::FT_STATUS UsbPurgeTx();
ft::FT_STATUS UsbSetTimeouts(quint32 readMs, quint32 writeMs);
ft::FT_STATUS UsbGetQueueStatus();

// Handle value as the console shows it: eight upper-case hexadecimal digits.
QString DeviceHandleText();
// The adapter's latency timer; refusals are returned, not shown (only a
// device that went away is reported, as by every call).
ft::FT_STATUS UsbSetLatencyTimer(quint8 ms);
ft::FT_STATUS UsbGetLatencyTimer(quint8* ms);

// Called by the first call on the open device that fails with "device not
// found" or an I/O error (an unplugged adapter, a vanished port).  It
// returns true when it takes the failure as an unplug: that call and every
// later failing call on the device then show no driver-error box, until the
// next successful open.  The link unit installs it; it takes the failure
// only while the editor is linked.
using DeviceGoneHandler = bool (*)(const QString& label, ft::FT_STATUS status);
extern DeviceGoneHandler DeviceGoneHook;
// True from an unplug taken by DeviceGoneHook until the next open.
bool DeviceGone();

// Back to the start values (tests).
void ResetD2XXUnit();

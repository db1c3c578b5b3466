/*
 * Wraps each D2XX driver call on the shared DeviceHandle and holds the buffers, counts and last
 * status that exchanges share. Listing and opening calls report any failure through
 * ReportDriverStatus. Calls on the open device go through reportDeviceCall, which hands the first
 * device-gone failure to DeviceGoneHook and, once the hook takes it, stays silent until a
 * successful open by serial number. A read takes only the bytes the driver says are waiting.
 * ResetD2XXUnit returns every value to its start.
 */
#include "usb/D2XXUnit.h"

#include <cstring>

#include "platform/Dialogs.h"

using namespace ft;

FT_HANDLE DeviceHandle = nullptr;
FT_STATUS LastDriverStatus = FT_OK;
DWORD RxQueueCount = 0;
DWORD DeviceCount = 0;
QByteArray DeviceString;
std::array<quint8, UsbBufferSize> TxBuffer{};
std::array<quint8, UsbBufferSize> RxBuffer{};
int RxCount = 0;
TLinkParameters LinkParameters;
bool ShowDriverErrors = true;
DeviceGoneHandler DeviceGoneHook = nullptr;

namespace {

std::array<char, ListBufferSize> serialListBuffer{};
std::array<char, ListBufferSize> descriptionListBuffer{};
std::array<char, OpenBufferSize> openBuffer{};
// Set only when DeviceGoneHook accepts a failure; cleared by a successful
// Open_USB_Device_By_Serial_Number and by ResetD2XXUnit.
bool deviceGone = false;

bool meansDeviceGone(FT_STATUS status)
{
    return status == FT_DEVICE_NOT_FOUND || status == FT_IO_ERROR;
}

// The report of a call on the open device.  The first failure that says the
// device went away is handed to DeviceGoneHook; once it is taken as an
// unplug, the calls that fail after it show no box of their own, or a single
// pulled cable would open one box per call.
void reportDeviceCall(const char* label, FT_STATUS status)
{
    if (status == FT_OK) return;
    // Once the device is taken as gone, every later failure is silent, including failures of other
    // kinds.
    if (deviceGone) return;
    // With no hook installed, or one that returns false, the failure falls through to the ordinary
    // box.
    if (meansDeviceGone(status) && DeviceGoneHook && DeviceGoneHook(QString::fromLatin1(label), status)) {
        deviceGone = true;
        return;
    }
    ReportDriverStatus(QString::fromLatin1(label), status);
}

QByteArray listText(const std::array<char, ListBufferSize>& buffer)
{
    // If the driver filled all 64 bytes with no NUL, the whole buffer is taken as the text.
    const void* end = std::memchr(buffer.data(), 0, buffer.size());
    const qsizetype length = end ? static_cast<const char*>(end) - buffer.data() : qsizetype(buffer.size());
    return QByteArray(buffer.data(), length);
}

}  // namespace

QString DriverStatusText(FT_STATUS status)
{
    static const char* const texts[] = {
        "",
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    // Statuses index the table directly; a status past its end, such as 40, reads " - Unknown
    // error (status 40)...".
    if (status < std::size(texts)) return QString::fromLatin1(texts[status]);
    return QStringLiteral(" - Unknown error (status %1)...").arg(status);
}

void ReportDriverStatus(const QString& label, FT_STATUS status)
{
    if (!ShowDriverErrors || status == FT_OK) return;
    platform::ShowMessage(label + DriverStatusText(status));
}

FT_STATUS GetFTDeviceCount()
{
    // With FT_LIST_NUMBER_ONLY the driver stores the device count in DeviceCount.
    const FT_STATUS status = FT_ListDevices(&DeviceCount, nullptr, FT_LIST_NUMBER_ONLY);
    ReportDriverStatus("GetFTDeviceCount", status);
    return status;
}

FT_STATUS GetFTDeviceSerialNo(int index)
{
    // Zeroing first lets listText find the end of a shorter string the driver writes.
    serialListBuffer.fill(0);
    // FT_LIST_BY_INDEX takes the device index in the pointer argument, hence the cast.
    const FT_STATUS status = FT_ListDevices(reinterpret_cast<void*>(quintptr(index)), serialListBuffer.data(),
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
    // DeviceString changes only on success, so a failed listing keeps the previous text.
    if (status == FT_OK) DeviceString = listText(serialListBuffer);
    ReportDriverStatus("GetFTDeviceSerialNo", status);
    return status;
}

FT_STATUS GetFTDeviceDescription(int index)
{
    descriptionListBuffer.fill(0);
    const FT_STATUS status = FT_ListDevices(reinterpret_cast<void*>(quintptr(index)), descriptionListBuffer.data(),
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    if (status == FT_OK) DeviceString = listText(descriptionListBuffer);
    ReportDriverStatus("GetFTDeviceDescription", status);
    return status;
}

FT_STATUS Open_USB_Device_By_Serial_Number(const QString& serial)
{
    // The serial is cut to leave room for a terminating zero, which the fill below supplies.
    const QByteArray bytes = serial.toLocal8Bit().left(OpenBufferSize - 1);
    openBuffer.fill(0);
    std::memcpy(openBuffer.data(), bytes.constData(), size_t(bytes.size()));
    const FT_STATUS status = FT_OpenEx(openBuffer.data(), FT_OPEN_BY_SERIAL_NUMBER, &DeviceHandle);
    if (status == FT_OK) deviceGone = false;
    ReportDriverStatus("Open_USB_Device_By_Serial_Number", status);
    return status;
}

FT_STATUS UsbOpenFirst()
{
    // Opens device index 0 and leaves deviceGone as it was.
    const FT_STATUS status = FT_Open(0, &DeviceHandle);
    ReportDriverStatus("FT_Open", status);
    return status;
}

FT_STATUS UsbClose()
{
    const FT_STATUS status = FT_Close(DeviceHandle);
    ReportDriverStatus("FT_Close", status);
    return status;
}

int UsbRead(int n)
{
    Q_UNUSED(n);
    DWORD waiting = 0;
    // A failed query leaves nothing to ask for; the read's own status says why.
    if (FT_GetQueueStatus(DeviceHandle, &waiting) != FT_OK) waiting = 0;
    DWORD count = 0;
    // The request never exceeds the buffer or what is already waiting, so the read does not wait
    // for more bytes.
    const FT_STATUS status = FT_Read(DeviceHandle, RxBuffer.data(), qMin<DWORD>(waiting, DWORD(UsbBufferSize)), &count);
    // A failed read reports 0 bytes; the count is also clamped to the buffer size.
    RxCount = status == FT_OK ? int(qMin<DWORD>(count, DWORD(UsbBufferSize))) : 0;
    LastDriverStatus = status;
    reportDeviceCall("FT_Read", status);
    return RxCount;
}

int UsbWrite(int n)
{
    // The count is clamped to the buffer, so 70000 sends 65536 and -1 sends nothing.
    n = qBound(0, n, UsbBufferSize);
    DWORD count = 0;
    const FT_STATUS status = FT_Write(DeviceHandle, TxBuffer.data(), DWORD(n), &count);
    LastDriverStatus = status;
    reportDeviceCall("FT_Write", status);
    // The driver's count is returned even on failure; LastDriverStatus tells the caller which case
    // it was.
    return int(count);
}

FT_STATUS UsbResetDevice()
{
    const FT_STATUS status = FT_ResetDevice(DeviceHandle);
    reportDeviceCall("FT_ResetDevice", status);
    return status;
}

FT_STATUS UsbSetBaudRate()
{
    // LinkParameters must be filled first; all of its fields start at zero.
    const FT_STATUS status = FT_SetBaudRate(DeviceHandle, LinkParameters.BaudRate);
    reportDeviceCall("FT_SetBaudRate", status);
    return status;
}

FT_STATUS UsbSetDataCharacteristics()
{
    const FT_STATUS status = FT_SetDataCharacteristics(DeviceHandle, LinkParameters.WordLength, LinkParameters.StopBits,
                                                       LinkParameters.Parity);
    reportDeviceCall("FT_SetDataCharacteristics", status);
    return status;
}

FT_STATUS UsbPurgeRx()
{
    const FT_STATUS status = FT_Purge(DeviceHandle, FT_PURGE_RX);
    reportDeviceCall("FT_Purge RX", status);
    return status;
}

FT_STATUS UsbPurgeTx()
{
    const FT_STATUS status = FT_Purge(DeviceHandle, FT_PURGE_TX);
    reportDeviceCall("FT_Purge TX", status);
    return status;
}

FT_STATUS UsbSetTimeouts(quint32 readMs, quint32 writeMs)
{
    const FT_STATUS status = FT_SetTimeouts(DeviceHandle, readMs, writeMs);
    reportDeviceCall("FT_SetTimeouts", status);
    return status;
}

FT_STATUS UsbSetLatencyTimer(quint8 ms)
{
    const FT_STATUS status = FT_SetLatencyTimer(DeviceHandle, ms);
    // A refusal (a port without a timer, a value the chip does not take) is
    // the caller's to judge; only a device that went away is reported.
    if (meansDeviceGone(status)) reportDeviceCall("FT_SetLatencyTimer", status);
    return status;
}

FT_STATUS UsbGetLatencyTimer(quint8* ms)
{
    const FT_STATUS status = FT_GetLatencyTimer(DeviceHandle, ms);
    if (meansDeviceGone(status)) reportDeviceCall("FT_GetLatencyTimer", status);
    return status;
}

FT_STATUS UsbGetQueueStatus()
{
    // The waiting byte count lands in RxQueueCount.
    const FT_STATUS status = FT_GetQueueStatus(DeviceHandle, &RxQueueCount);
    reportDeviceCall("FT_GetQueueStatus", status);
    return status;
}

QString DeviceHandleText()
{
    // Shows the handle's low 32 bits as eight zero-padded upper-case digits; a null handle gives
    // "00000000".
    return QStringLiteral("%1").arg(quint32(reinterpret_cast<quintptr>(DeviceHandle)), 8, 16, QChar('0')).toUpper();
}

void ResetD2XXUnit()
{
    DeviceHandle = nullptr;
    LastDriverStatus = FT_OK;
    RxQueueCount = 0;
    DeviceCount = 0;
    DeviceString.clear();
    TxBuffer.fill(0);
    RxBuffer.fill(0);
    RxCount = 0;
    LinkParameters = TLinkParameters{};
    ShowDriverErrors = true;
    serialListBuffer.fill(0);
    descriptionListBuffer.fill(0);
    openBuffer.fill(0);
    deviceGone = false;
}

bool DeviceGone()
{
    return deviceGone;
}

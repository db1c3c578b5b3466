#pragma once
#include <QtGlobal>

// The FTDI device layer: the FT_* calls the driver wrapper (D2XXUnit) makes,
// with the statuses and constants of the vendor's D2XX library, declared here
// by this program.  Behind the calls sit the backends (usb/FtBackend.h):
// `serial` (Qt Serial Port), `d2xx` (the vendor library, loaded at run time)
// and `virtual` (the in-process virtual pedal).  The device list is the union
// of what the installed backends find; nothing above this header knows which
// backend serves a handle.
namespace ft {

using DWORD = quint32;
using ULONG = quint32;
using UCHAR = quint8;
using FT_STATUS = quint32;
using FT_HANDLE = void*;

// Statuses as the library numbers them.
enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
};

// FT_ListDevices flags and FT_OpenEx modes.
constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000;
constexpr DWORD FT_LIST_BY_INDEX = 0x40000000;
constexpr DWORD FT_LIST_ALL = 0x20000000;
constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;

// FT_Purge masks.
constexpr ULONG FT_PURGE_RX = 1;
constexpr ULONG FT_PURGE_TX = 2;

// FT_SetDataCharacteristics codes.
constexpr UCHAR FT_BITS_8 = 8;
constexpr UCHAR FT_BITS_7 = 7;
constexpr UCHAR FT_STOP_BITS_1 = 0;
constexpr UCHAR FT_STOP_BITS_2 = 2;
constexpr UCHAR FT_PARITY_NONE = 0;
constexpr UCHAR FT_PARITY_ODD = 1;
constexpr UCHAR FT_PARITY_EVEN = 2;
constexpr UCHAR FT_PARITY_MARK = 3;
constexpr UCHAR FT_PARITY_SPACE = 4;

// Length of the text buffers FT_ListDevices fills (serial number,
// description), terminator included.
constexpr int FT_LIST_TEXT_SIZE = 64;

// The most characters of a serial number an open call carries (the editor's
// open buffer holds 49 and the terminator).
constexpr int FT_OPEN_TEXT_LIMIT = 49;

// FT_LIST_NUMBER_ONLY: pvArg1 is a DWORD* that receives the device count
// (the list is taken afresh from the backends).  FT_LIST_BY_INDEX with
// FT_OPEN_BY_SERIAL_NUMBER or FT_OPEN_BY_DESCRIPTION: pvArg1 is the index
// (cast to a pointer), pvArg2 a buffer of FT_LIST_TEXT_SIZE bytes that
// receives the zero-terminated text.
FT_STATUS FT_ListDevices(void* pvArg1, void* pvArg2, DWORD dwFlags);
FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle);
// pvArg1: zero-terminated serial number or description, as dwFlags says.
FT_STATUS FT_OpenEx(void* pvArg1, DWORD dwFlags, FT_HANDLE* pHandle);
FT_STATUS FT_Close(FT_HANDLE ftHandle);
FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead, DWORD* lpBytesReturned);
FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite, DWORD* lpBytesWritten);
FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle);
FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG baudRate);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR wordLength, UCHAR stopBits, UCHAR parity);
FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG mask);
FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, ULONG readTimeout, ULONG writeTimeout);
FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* rxBytes);
// The latency timer: received bytes are held up to this many milliseconds
// (16 by default) before the adapter hands them over.  Most chips take 1 to
// 255; some refuse 1 (FT_INVALID_PARAMETER) and take 2 at the least.
FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR timer);
FT_STATUS FT_GetLatencyTimer(FT_HANDLE ftHandle, UCHAR* timer);

}  // namespace ft

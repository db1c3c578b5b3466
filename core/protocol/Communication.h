#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

// Message exchange with the pedal: how a command becomes bytes and how a
// reply is collected and decoded.  Every command goes through this unit.
//
// Sending
//   A message is hexadecimal text, two digits per byte, command code first
//   ("0200" is the device-information request).  SendHexMessage(text)
//   converts it into TxBuffer and writes it in one driver write.  Text that
//   is not hexadecimal, or longer than TxBuffer, is refused whole (console
//   line, nothing sent).
//   Log the text first with ConsolePrint, and purge the transmit queue first
//   with UsbPurgeTx, where the command's own description says so.
//
// Waiting for a reply
//   ReadReplyValues() waits for the pedal's decimal reply (one to three
//   ASCII digits per value, each ended by CR, with LF before or after it),
//   decodes it and, only when it is well-formed, stores it in ReplyValues.
//   ReadReplyText(text) hands back the reply's bytes instead.  Every wait is
//   bounded (ReplyWait); pieces are joined until the line has been quiet.
//   The result says what happened:
//     Ok         the reply arrived; ReplyValues / text hold exactly it.
//     NoReply    nothing arrived in time, or the link failed (unplugged).
//                ReplyValues / text are unchanged; the console says so.
//     Malformed  bytes arrived but are not a reply: nothing is applied;
//                the console names the fault, and ReadReplyValues shows it
//                in a message box too.  A reply still coming when
//                ReplyWait::totalMs ends is cut and Malformed.
//     Busy       another command is waiting for the pedal right now (see
//                below); nothing was sent or read.
//
// One exchange at a time
//   While a reply is awaited the window keeps handling events, so a click
//   can start a second command.  Its bytes would mix with the waiting
//   command's reply, so every call of this unit made from inside such a wait
//   is refused with a console line ("link busy: ...") and returns Busy /
//   false.  A command takes an ExchangeLock for its whole run: that refuses
//   it when it was started from inside another command's wait, and keeps the
//   periodic read off the link while it runs (also while one of its message
//   boxes is open).  A command that lets the window handle events on its own
//   does so through ProcessEventsWhileWaiting().
//
// The periodic read
//   Between commands Timer_USB_Read drains the receive queue
//   (protocol/PeriodicRead.h).  A command that waits for a reply stops it
//   first and starts it again afterwards: StopPeriodicRead() /
//   StartPeriodicRead(), or a PeriodicReadPause for the scope of the command.
//   Ticks that fall inside a wait are skipped anyway.
//
// A typical command (the device-information request works like this), with
// usb/D2XXUnit.h, protocol/PeriodicRead.h, platform/Timing.h and
// platform/Dialogs.h:
//
//   ExchangeLock lock("Request");
//   if (!lock.acquired())
//       return;                        // refused; the console says why
//   StopPeriodicRead();
//   UsbPurgeTx();
//   UsbPurgeRx();                      // the reply holds only what comes after the request
//   if (!SendHexMessage("0200"))
//       return;
//   platform::Sleep(200);
//   const ReplyResult reply = ReadReplyValues();
//   if (!reply.ok()) {                 // nothing of the old values is applied
//       if (reply.status == ReplyStatus::NoReply)
//           platform::ShowMessage("No reply from the pedal.");  // Malformed has shown its box
//       return;
//   }
//   ... use ReplyValues[0..] ...
//   StartPeriodicRead();

enum class ReplyStatus { Ok, NoReply, Malformed, Busy };

// Whether the bytes are one to four of the bootloader's ACK (79) and
// NOT ACK (1F) answers and nothing else.
bool IsBootloaderAnswer(const QByteArray& reply);
// The console line and the message box of a reply rejected whole.
void ReportMalformedReply(const QString& fault);

struct ReplyResult {
    ReplyStatus status = ReplyStatus::NoReply;
    QString problem;    // empty when Ok; otherwise the console line's text
    int byteCount = 0;  // bytes of this reply
    // Malformed, and the bytes are what the pedal's bootloader answers to a
    // command (ACK 79, NOT ACK 1F): ReadReplyValues has shown no box.
    bool bootloaderAnswer = false;
    bool ok() const { return status == ReplyStatus::Ok; }
};

// Limits of one wait.  The defaults suit the pedal firmware's replies.
struct ReplyWait {
    int firstByteMs = 2000;  // no byte by then: NoReply
    int quietMs = 50;        // a reply is complete once the line is quiet this long
    int totalMs = 10000;     // a reply that never ends is cut here (Malformed)
};

// The decoded values of the last well-formed reply, one byte each.
extern QVector<quint8> ReplyValues;

// Numbers as upper-case hexadecimal text of two, four and eight digits.
QString Hex2(quint32 byte);
QString Hex4(quint32 word);
QString Hex8(quint32 value);
// True when `text` is exactly `digits` hexadecimal digits (either case).
bool IsHexOfLength(const QString& text, int digits);

// Hexadecimal text to bytes: length(text) div 2 bytes, each pair read as a
// hexadecimal number.  A pair that is not one raises EditorError
// ("'XY' is not a valid hexadecimal value").
QByteArray HexToBytes(const QString& text);
// Same conversion, but stops at the first pair that is not hexadecimal: the
// result then holds the bytes converted before it (`complete` tells).
QByteArray HexToByteString(const QString& text, bool* complete = nullptr);
// Exclusive-or of the first n bytes of the message text (raises like
// HexToBytes).  XorChecksum("0FFF0102030405", 7) is 0xF1.
quint8 XorChecksum(const QString& text, int n);

// Converts the text into TxBuffer and writes length(text) div 2 bytes.
// False when the message did not go out whole: text not hexadecimal or
// longer than TxBuffer (65,536 bytes), link busy (console line), a failed
// write (the wrapper has reported it), or fewer bytes written (console line).
bool SendHexMessage(const QString& text);
// prefix + address (4 hex digits) + value (8 hex digits, two's complement),
// logged as "write to DSP msg: ..." and sent.
bool WriteDspMessage(const QString& prefix, quint16 address, qint64 value);
QString DspMessageText(const QString& prefix, quint16 address, qint64 value);

// The pure decoder: values of exactly these bytes.  Fails on a field that is
// not one to three decimal digits, a value above 255, bytes after the last
// value, or a reply without any value.
struct DecodedValues {
    bool ok = false;
    QVector<quint8> values;
    QString problem;
};
DecodedValues DecodeReplyValues(const QByteArray& reply);

ReplyResult ReadReplyValues(const ReplyWait& wait = {});
// Normal mode: the reply's bytes.  Firmware-upgrade mode: the first byte as
// two upper-case hexadecimal digits ("79" for an acknowledgement); the wait
// then ends with the first bytes, without waiting for quiet.  `text` is left
// as it was unless the result is Ok.
ReplyResult ReadReplyText(QByteArray& text, const ReplyWait& wait = {});

// Collects one reply: waits for its first byte, then joins pieces until the
// line is quiet (Malformed, with the bytes so far, when it never is).  Used
// by the two readers above and by commands with replies of their own form.
ReplyResult CollectReply(QByteArray& reply, const ReplyWait& wait, bool stopAtFirstBytes = false);

// True while a command waits for the pedal and the window is handling
// events: a command started now must not touch the link.
bool LinkBusy();
// True while a command holds the link or waits: the periodic read leaves the
// receive queue alone then.
bool PeriodicReadMustWait();
// Lets the window handle pending events during a wait; calls of this unit
// made from those events are refused.
void ProcessEventsWhileWaiting();

// A fixed pause of `ms` milliseconds inside a command (the pedal works
// meanwhile).  The window stays alive: it repaints and can be moved, shows a
// busy cursor and `step` in the main window's status line, and every command
// started meanwhile is refused as during a wait for the pedal; the periodic
// read waits too.  The status line shows its earlier text again afterwards.
void PauseWithWindowAlive(int ms, const QString& step);

// Held by a command for its whole run; refused (console line
// "link busy: <what> refused ...") while another command holds one or waits.
class ExchangeLock {
public:
    explicit ExchangeLock(const QString& what);
    ~ExchangeLock();
    ExchangeLock(const ExchangeLock&) = delete;
    ExchangeLock& operator=(const ExchangeLock&) = delete;
    bool acquired() const { return owns; }

private:
    bool owns = false;
};

// The device-information request, run by TformMain::Link after a successful
// open (unless LegacyUpgradeMode is set) and by the Request button.  The
// device-information unit installs it: RequestDeviceInfoHook = &RequestDeviceInfo;
using DeviceInfoRequest = void (*)();
extern DeviceInfoRequest RequestDeviceInfoHook;

// Back to the start values (tests).
void ResetCommunication();

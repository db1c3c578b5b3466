/*
 * Turns commands written as hexadecimal text into bytes in TxBuffer and writes them in one driver
 * write. Replies are gathered by polling the receive queue until the line goes quiet, then decoded
 * from CR-ended decimal fields into ReplyValues or handed back as raw bytes. Two depth counters
 * are shared by every function here. waitEventDepth is raised while the window handles events, so
 * LinkBusy refuses commands started from those events. exchangeDepth is raised by ExchangeLock and
 * by the readers' ExchangeScope; together with waitEventDepth it tells the periodic read to keep
 * off the link.
 */
#include "protocol/Communication.h"

#include "protocol/MainState.h"
#include "platform/FrontEnd.h"
#include "platform/ConsoleLog.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Timing.h"
#include "usb/D2XXUnit.h"
#include "usb/Link.h"

#include <QPointer>

// Replaced only by ReadReplyValues after a reply that decoded cleanly; a failed read leaves the
// previous values in place.
QVector<quint8> ReplyValues;
DeviceInfoRequest RequestDeviceInfoHook = nullptr;

namespace {

// Counters, not flags, so nested waits and scopes each undo only their own step on exit.
int waitEventDepth = 0;  // > 0 while a wait lets the window handle events
int exchangeDepth = 0;   // > 0 while a command holds the link

// A reply longer than this is not one of the pedal's.
constexpr int MaxReplyBytes = 1 << 20;

// Prefix of a Malformed problem text; ReadReplyValues strips exactly its length before handing the
// rest to ReportMalformedReply, so the box does not repeat it.
const QString MalformedLine = QStringLiteral("malformed reply: ");
constexpr qsizetype FieldExcerptBytes = 64;

}  // namespace

// Purging the receive queue drops the rest of the bad reply, so it cannot be read later as the
// start of the next one.
void ReportMalformedReply(const QString& fault)
{
    ConsolePrint(MalformedLine + fault);
    UsbPurgeRx();
    platform::ShowMessage(QStringLiteral("The pedal's reply is malformed (%1); nothing of it is used.").arg(fault));
}

namespace {

// Returns -1 for anything outside 0-9, A-F and a-f; callers treat a negative result as "not
// hexadecimal".
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// Field bytes as the console shows them: printable ASCII as is, others as
// <XX>.  A long field shows its start and its length: a box or console line
// holding a whole flood of bytes takes seconds to lay out.
QString showField(const QByteArray& field)
{
    // A field of 100 bytes shows its first 64 bytes, then "... (100 bytes)"; the recursive call
    // gets exactly 64 bytes, so it does not recurse again.
    if (field.size() > FieldExcerptBytes)
        return showField(field.left(FieldExcerptBytes)) + QStringLiteral("... (%1 bytes)").arg(field.size());
    QString text;
    for (char c : field) {
        const auto b = quint8(c);
        // A CR byte (0x0D) shows as <0D>.
        if (b >= 0x20 && b < 0x7F)
            text += QChar(b);
        else
            text += '<' + Hex2(b) + '>';
    }
    return text;
}

// True means the caller must stop; the console line is written here, so callers only return.
bool refuseWhenBusy(const QString& what)
{
    if (!LinkBusy()) return false;
    ConsolePrint(QStringLiteral("link busy: %1 refused while waiting for the pedal").arg(what));
    return true;
}

// Unlike ExchangeLock it never refuses: the readers test LinkBusy themselves before creating one.
struct ExchangeScope {
    ExchangeScope() { ++exchangeDepth; }
    ~ExchangeScope() { --exchangeDepth; }
};

// Another command holds the link: say so in the console and refuse.
ReplyResult refusedWhileBusy(const QString& what)
{
    ReplyResult r;
    r.status = ReplyStatus::Busy;
    r.problem = QStringLiteral("link busy: %1 refused while waiting for the pedal").arg(what);
    ConsolePrint(r.problem);
    return r;
}

}  // namespace

bool LinkBusy()
{
    // Holding an ExchangeLock alone does not make the link busy, so the lock holder's own sends
    // and reads still go through.
    return waitEventDepth > 0;
}

bool PeriodicReadMustWait()
{
    return waitEventDepth > 0 || exchangeDepth > 0;
}

// The depth is raised only for the duration of ProcessMessages, so only handlers run inside it see
// LinkBusy as true.
void ProcessEventsWhileWaiting()
{
    struct Depth {
        Depth() { ++waitEventDepth; }
        ~Depth() { --waitEventDepth; }
    } depth;
    platform::ProcessMessages();
}

void PauseWithWindowAlive(int ms, const QString& step)
{
    struct Depth {
        Depth() { ++waitEventDepth; }
        ~Depth() { --waitEventDepth; }
    } depth;
    FrontEnd& view = frontEnd();
    // Saved so the status line can show its earlier text again once the pause ends.
    const QString before = view.status();
    view.showStatus(step);
    view.busy(true);
    platform::PauseAlive(ms);
    view.busy(false);
    // A text set meanwhile (an upload's answer) stays.
    if (view.status() == step) view.showStatus(before);
}

// Refuses only when LinkBusy is true. On refusal owns stays false, so the destructor leaves
// exchangeDepth untouched.
ExchangeLock::ExchangeLock(const QString& what)
{
    if (refuseWhenBusy(what)) return;
    owns = true;
    ++exchangeDepth;
}

ExchangeLock::~ExchangeLock()
{
    if (owns) --exchangeDepth;
}

QByteArray HexToBytes(const QString& text)
{
    // A trailing odd digit is dropped: "ABC" gives one byte, 0xAB.
    const int n = int(text.size() / 2);
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i) bytes[i] = char(HexStrToUInt(text.mid(2 * i, 2)));
    return bytes;
}

QString Hex2(quint32 byte)
{
    // Only the low byte counts: Hex2(0x1AB) gives "AB". Hex4 masks to 16 bits in the same way;
    // Hex8 needs no mask.
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
QString Hex4(quint32 word)
{
    return QStringLiteral("%1").arg(word & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}
QString Hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

bool IsHexOfLength(const QString& text, int digits)
{
    // A length mismatch is rejected before any character is inspected.
    if (text.size() != digits) return false;
    for (QChar c : text)
        if (hexDigit(c) < 0) return false;
    return true;
}

// "0A1G" gives {0x0A} with complete false. "0A1" gives {0x0A} with complete true, because a lone
// last digit is never examined.
QByteArray HexToByteString(const QString& text, bool* complete)
{
    const int n = int(text.size() / 2);
    QByteArray bytes;
    bytes.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            if (complete) *complete = false;
            return bytes;
        }
        bytes.append(char(high * 16 + low));
    }
    if (complete) *complete = true;
    return bytes;
}

quint8 XorChecksum(const QString& text, int n)
{
    quint8 b = 0;
    // n counts bytes, not digits, so text must hold at least 2n digits.
    for (int i = 0; i < n; ++i) b ^= quint8(HexStrToUInt(text.mid(2 * i, 2)));
    return b;
}

bool SendHexMessage(const QString& text)
{
    if (refuseWhenBusy(QStringLiteral("message ") + text)) return false;
    // Checks run in order: busy, bootloader link, not hexadecimal, empty, too long. Nothing is
    // written until all have passed.
    if (LinkSetForBootloader()) {
        // The bootloader would take the bytes for commands and fall out of step.
        ConsolePrint(QStringLiteral("message not sent: %1: the link is set for the pedal's bootloader").arg(text));
        return false;
    }
    bool complete = false;
    const QByteArray bytes = HexToByteString(text, &complete);
    if (!complete) {
        // Half a message could be taken by the pedal as another command.
        ConsolePrint(QStringLiteral("message not sent: %1 is not hexadecimal text").arg(text));
        return false;
    }
    // Empty text is refused without a console line.
    if (bytes.isEmpty()) return false;
    if (bytes.size() > UsbBufferSize) {
        // More than TxBuffer holds; the driver would get only a part of it.
        ConsolePrint(QStringLiteral("message not sent: %1 bytes do not fit the transmit buffer of %2")
                         .arg(bytes.size())
                         .arg(UsbBufferSize));
        return false;
    }
    std::copy(bytes.cbegin(), bytes.cend(), TxBuffer.begin());
    const int written = UsbWrite(int(bytes.size()));
    if (LastDriverStatus != ft::FT_OK) return false;  // the wrapper has reported it
    if (written != bytes.size()) {
        // The driver took the write but not all of it; nothing has shown that
        // yet.  Its tail must not reach the pedal later as the start of
        // something else.
        ConsolePrint(QStringLiteral("message not sent whole: %1 of %2 bytes written").arg(written).arg(bytes.size()));
        // Purging drops the unwritten remainder so it cannot reach the pedal ahead of a later
        // command.
        UsbPurgeTx();
        return false;
    }
    return true;
}

QString DspMessageText(const QString& prefix, quint16 address, qint64 value)
{
    // The value is cast to 32 bits: address 0x12 with value -1 gives prefix + "0012FFFFFFFF".
    return prefix + QStringLiteral("%1").arg(address, 4, 16, QChar('0')).toUpper() +
           QStringLiteral("%1").arg(quint32(value), 8, 16, QChar('0')).toUpper();
}

bool WriteDspMessage(const QString& prefix, quint16 address, qint64 value)
{
    const QString text = DspMessageText(prefix, address, value);
    ConsolePrint("write to DSP msg: " + text);
    return SendHexMessage(text);
}

DecodedValues DecodeReplyValues(const QByteArray& reply)
{
    DecodedValues result;
    // Every failure returns a result with ok false and values cleared, so no partial values reach
    // the caller.
    const auto fail = [&result](const QString& problem) {
        result.ok = false;
        result.values.clear();
        result.problem = problem;
        return result;
    };
    const char* data = reply.constData();
    const qsizetype size = reply.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        // An LF is accepted only right after a CR, another LF or at the start. "12\n" fails as a
        // value not ended by CR.
        if (c == '\n') {
            if (i > start)
                return fail(QStringLiteral("value %1: \"%2\" is not ended by CR")
                                .arg(result.values.size())
                                .arg(showField(reply.mid(start, i - start))));
            start = i + 1;
        } else if (c == '\r') {
            const qsizetype length = i - start;
            const int index = int(result.values.size());
            // Two CRs in a row, as in "\r\r", fail here with "value 0 is empty".
            if (length == 0) return fail(QStringLiteral("value %1 is empty").arg(index));
            int value = 0;
            // A field longer than three characters fails without being parsed. Three digits reach
            // at most 999, which int holds before the check against 255.
            bool digits = length <= 3;
            for (qsizetype k = start; k < i && digits; ++k) {
                const char d = data[k];
                digits = d >= '0' && d <= '9';
                value = value * 10 + (d - '0');
            }
            if (!digits)
                return fail(QStringLiteral("value %1: \"%2\" is not one to three decimal digits")
                                .arg(index)
                                .arg(showField(reply.mid(start, length))));
            if (value > 255) return fail(QStringLiteral("value %1 is %2, above 255").arg(index).arg(value));
            result.values.append(quint8(value));
            start = i + 1;
        }
    }
    // "12\r\n34" fails here because "34" has no CR. "12\r\n255\r\n" decodes to {12, 255}.
    if (start < size)
        return fail(QStringLiteral("the reply ends inside value %1 (\"%2\")")
                        .arg(result.values.size())
                        .arg(showField(reply.mid(start))));
    if (result.values.isEmpty()) return fail(QStringLiteral("the reply holds no value"));
    result.ok = true;
    return result;
}

ReplyResult CollectReply(QByteArray& reply, const ReplyWait& wait, bool stopAtFirstBytes)
{
    ReplyResult result;
    reply.clear();
    const qint64 start = platform::NowMs();
    // The first byte.
    for (;;) {
        // A failing queue query means the link is gone, so status stays NoReply rather than
        // waiting out firstByteMs.
        if (UsbGetQueueStatus() != ft::FT_OK) {
            result.problem = QStringLiteral("no reply: the link to the pedal failed");
            return result;
        }
        if (RxQueueCount > 0) break;
        if (platform::NowMs() - start >= wait.firstByteMs) {
            result.problem = QStringLiteral("no reply from the pedal within %1 ms").arg(wait.firstByteMs);
            return result;
        }
        // Events are handled between polls, with LinkBusy true, so the window stays responsive
        // during the wait.
        ProcessEventsWhileWaiting();
        platform::Sleep(1);
    }
    // The pieces, until the line is quiet.
    qint64 lastData = platform::NowMs();
    for (;;) {
        const int n = UsbRead(UsbBufferSize);
        if (LastDriverStatus != ft::FT_OK) {
            result.problem = QStringLiteral("no reply: the link to the pedal failed while reading");
            return result;
        }
        const qint64 now = platform::NowMs();
        if (n > 0) {
            reply.append(reinterpret_cast<const char*>(RxBuffer.data()), n);
            lastData = now;
        } else if (stopAtFirstBytes || now - lastData >= wait.quietMs) {
            break;
        }
        // totalMs counts from the start of the first-byte wait. By default a reply still arriving
        // 10000 ms after the call is cut here.
        if (now - start >= wait.totalMs || reply.size() >= MaxReplyBytes) {
            // What came so far is not a whole reply, however well-formed it looks.
            result.status = ReplyStatus::Malformed;
            result.problem =
                MalformedLine + QStringLiteral("the pedal did not stop sending (cut after %1 bytes)").arg(reply.size());
            result.byteCount = int(reply.size());
            return result;
        }
        // The sleep follows only an empty read, so pieces already queued are read back to back.
        if (n == 0) {
            ProcessEventsWhileWaiting();
            platform::Sleep(1);
        }
    }
    if (reply.isEmpty()) {
        // The queue showed bytes, but no read brought any: the link failed
        // between the two (UsbRead does not report its own queue query).
        result.problem = QStringLiteral("no reply: the link to the pedal failed while reading");
        return result;
    }
    result.status = ReplyStatus::Ok;
    result.byteCount = int(reply.size());
    return result;
}

bool IsBootloaderAnswer(const QByteArray& reply)
{
    // "\x79\x1F" is a bootloader answer; five bytes never are, whatever their values.
    if (reply.isEmpty() || reply.size() > 4) return false;
    for (const char c : reply)
        if (quint8(c) != 0x79 && quint8(c) != 0x1F) return false;
    return true;
}

ReplyResult ReadReplyValues(const ReplyWait& wait)
{
    // The busy test comes before ExchangeScope, so a refused call never raises exchangeDepth.
    if (LinkBusy())
        return refusedWhileBusy(QStringLiteral("reading a reply"));
    ExchangeScope scope;
    QByteArray reply;
    ReplyResult result = CollectReply(reply, wait);
    if (result.status == ReplyStatus::Malformed) {
        ReportMalformedReply(result.problem.mid(MalformedLine.size()));
        return result;
    }
    if (!result.ok()) {
        ConsolePrint(result.problem);
        return result;
    }
    UsbPurgeTx();
    const DecodedValues decoded = DecodeReplyValues(reply);
    if (!decoded.ok) {
        result.status = ReplyStatus::Malformed;
        result.problem = MalformedLine + decoded.problem;
        // Only for a reply that failed to decode; the caller uses the flag to tell a pedal stuck
        // in its bootloader from a damaged report.
        result.bootloaderAnswer = IsBootloaderAnswer(reply);
        if (result.bootloaderAnswer) {
            // The caller decides: at link time this is a pedal waiting in
            // its bootloader, not a damaged report.
            ConsolePrint(result.problem + " (a bootloader's answer)");
            UsbPurgeRx();
        } else {
            ReportMalformedReply(decoded.problem);
        }
        return result;
    }
    // Replaced only here, after decoding succeeded, so a bad reply leaves the older values intact.
    ReplyValues = decoded.values;
    ConsolePrint("num of bytes received: " + QString::number(decoded.values.size()));
    ConsolePrint("received_bytes_array size: " + QString::number(ReplyValues.size()));
    for (int k = 0; k < ReplyValues.size(); ++k) ConsolePrint(QString::number(k) + ":    " + Hex2(ReplyValues[k]));
    // Receive bytes arriving after the reply are discarded so the next reply starts clean.
    UsbPurgeRx();
    return result;
}

ReplyResult ReadReplyText(QByteArray& text, const ReplyWait& wait)
{
    if (LinkBusy())
        return refusedWhileBusy(QStringLiteral("reading a reply"));
    ExchangeScope scope;
    QByteArray reply;
    // Read once, so the same mode governs both how long to wait and how the bytes are converted.
    const bool upgradeMode = mainState.FirmwareUpgradeMode;
    ReplyResult result = CollectReply(reply, wait, upgradeMode);
    if (!result.ok()) {
        ConsolePrint(result.problem);
        // After a cut reply its remaining bytes are purged; after NoReply there is nothing to
        // purge.
        if (result.status == ReplyStatus::Malformed) UsbPurgeRx();
        return result;
    }
    ConsolePrint("num of bytes received: " + QString::number(reply.size()));
    UsbPurgeRx();
    ConsolePrint(QStringLiteral("firmware_upgrade_mode: ") + (upgradeMode ? "True" : "False"));
    // An Ok result guarantees at least one byte, so reply[0] exists. A first byte of 0x79 gives
    // the text "79".
    text = upgradeMode ? Hex2(quint8(reply[0])).toLatin1() : reply;
    return result;
}

void ResetCommunication()
{
    ReplyValues.clear();
    // The hook is cleared too, so InstallDeviceInfoRequest must run again before the
    // device-information request can be reached through it.
    RequestDeviceInfoHook = nullptr;
    waitEventDepth = 0;
    exchangeDepth = 0;
}

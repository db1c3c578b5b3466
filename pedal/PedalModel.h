#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "pedal/AlgorithmImage.h"
#include "pedal/Stm32Bootloader.h"

namespace pedal {

// Serial frame format: word length 7 or 8, stop bits 0 (one) or 2 (two),
// parity 0 none, 1 odd, 2 even, 3 mark, 4 space (the FTDI library's codes).
struct LinkFormat {
    int wordLength = 8;
    int stopBits = 0;
    int parity = 0;
    bool operator==(const LinkFormat&) const = default;
    int bitsPerByte() const { return 1 + wordLength + (parity != 0 ? 1 : 0) + (stopBits == 2 ? 2 : 1); }
};

// Faults on demand.  The reply faults change the device-information reply;
// the link faults (silence, split replies) act on everything the pedal sends.
struct PedalFaults {
    bool silent = false;    // the pedal hears but never answers
    int shortReply = -1;    // device information with only this many values
    int garbledValue = -1;  // this value of the device information carries a non-digit
    char garbleChar = '?';
    int fourDigitValue = -1;     // this value is sent with four digits ...
    int fourDigitNumber = 1234;  // ... as this number
    int splitPieces = 1;         // every reply of more than one byte comes in this many pieces
    int splitGapMs = 0;          // with this much silence between them
};

enum class PedalMode {
    Firmware,    // the pedal firmware answers the editor's messages
    Bootloader,  // ST's system bootloader answers AN3155 commands
    Halted,      // nothing runs (Go without a valid image): silent until power returns
};

// What the pedal keeps while it runs.
struct PedalState {
    int firmware = 14;
    quint16 algorithmNumber = 0;  // 0: no algorithm loaded
    quint16 algorithmPedalNumber = 0;
    std::array<quint16, AlgorithmImage::kAddressWords> addressWords{};
    int effectNumber = 0;
    quint8 footswitchMode = 0;
    quint8 tuning = 0;
    qint8 semitoneVariation = 0;
    std::array<quint8, 2> noteFilter{0xFF, 0xFF};
    std::array<quint8, 5> assignmentFlags{};
    std::array<quint16, 5> assignmentAddresses{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    bool bypass = false;
    bool bypassStoring = false;
    quint8 instrumentRange = 0xFF;
    quint8 midiChannel = 0;
    bool rangeLimit = false;
    std::map<quint16, quint32> parameterMemory;  // DSP parameter memory by address
    QByteArray tuningData;                       // the 640 bytes of the last tuning data message
};

// Where the pedal keeps things in its 16 KiB EEPROM.  Erased bytes read 0xFF.
namespace eeprom {
constexpr int kSize = 16384;
constexpr quint8 kI2cAddress = 0x50;
constexpr int kAlgorithm = 0x0000;  // the stored algorithm image
constexpr int kAlgorithmMax = 0x2C00;
constexpr int kStoredParameters = 0x2C00;  // 40 bytes of the store message
constexpr int kAssignments = 0x2C28;       // 15 bytes of the assign message
constexpr int kFootswitch = 0x2C37;
constexpr int kTuning = 0x2C38;  // tuning, variation
constexpr int kMidiChannel = 0x2C3A;
constexpr int kBypassStoring = 0x2C3B;
constexpr int kBypass = 0x2C3C;
constexpr int kInstrumentRange = 0x2C3D;
constexpr int kRangeLimit = 0x2C3E;
constexpr int kNoteFilter = 0x2C3F;  // 2 bytes
constexpr int kTuningData = 0x3000;  // 640 bytes
}  // namespace eeprom

// The pedal's side of every exchange, independent of the wire: bytes come
// in with the time they arrived, answers go out with the time they are
// ready.  The link (VirtualPedal) adds wire time and latency.
class PedalModel {
public:
    static constexpr int kReplyValues = 106;
    static constexpr qint64 kMessageGapUs = 50000;      // a message that pauses this long is cut short
    static constexpr qint64 kEepromPageWriteUs = 5000;  // per 64-byte page
    static constexpr int kEepromPage = 64;
    static const QByteArray kBootloaderEntry;  // 73 25 39 79 59 29 83 23
    static const QByteArray kAlgorithmLoaded;  // "ALGORITHM LOADED!"
    static const QByteArray kAlgorithmError;   // "ALGORITHM ERROR!!"

    struct Output {
        qint64 readyUs = 0;
        QByteArray bytes;
        LinkFormat format;  // the frame format it is sent in
        quint32 baud = 0;   // the rate it is sent at; 0: the host's own (the bootloader measured it)
    };
    struct Event {
        qint64 us = 0;
        char kind = 'R';  // 'R' received, 'D' dropped, 'S' sent
        QByteArray bytes;
        QString note;
    };

    // A pedal as it leaves the factory: firmware `firmware` in flash with its
    // version record, the built-in algorithm `algorithm` (0015 when the
    // program carries it) in the EEPROM and the DSP.
    explicit PedalModel(int firmware = 14, int algorithm = 15);
    PedalModel(const PedalModel&) = delete;
    PedalModel& operator=(const PedalModel&) = delete;

    // Puts the factory state back (flash, EEPROM, settings) and powers up.
    void factoryReset(int firmware, int algorithm);

    // Power off and on: the firmware starts from flash and reloads the
    // EEPROM, or, with SHIFT held, the bootloader starts.
    void powerCycle();
    void setShiftHeld(bool held) { shift = held; }
    bool shiftHeld() const { return shift; }
    void enterBootloader();

    // A byte that arrived at `us`, sent at `baud` (0: not known).
    void receive(quint8 byte, qint64 us, quint32 baud = 0);
    // Time passes (ends messages that stopped half-way).
    void advance(qint64 us);
    // Answers produced since the last call, in order.
    std::vector<Output> takeOutput();

    // The frame format the running code expects on its serial port.
    LinkFormat expectedFormat() const;
    // The baud rate of that port: 115200 for the firmware; for the
    // bootloader the rate it measured from its synchronisation byte, 0 (any)
    // until then.
    static constexpr quint32 kFirmwareBaud = 115200;
    quint32 expectedBaud() const;
    // Whether bytes sent at `actual` baud are read correctly at `expected`
    // (0: any rate); a UART tolerates a few percent.
    static bool baudFits(quint32 actual, quint32 expected);
    // A byte lost to a format mismatch (parity or framing error).
    void lineError(quint8 byte, qint64 us, const QString& why = QStringLiteral("framing or parity error"));
    // `count` bytes lost at `us` because a buffer on the link was full; the
    // event carries the note only, so that a flood does not fill the record.
    void overrun(qint64 us, qint64 count, const QString& buffer);

    // Loads an algorithm into the DSP and stores it in the EEPROM, as a good upload does.
    void installAlgorithm(const AlgorithmImage& image);

    // The 106 values of the device-information reply, and that reply as sent.
    std::vector<int> deviceInformation() const;
    QByteArray deviceInformationReply() const;

    PedalMode mode() const { return runMode; }
    PedalState& state() { return st; }
    const PedalState& state() const { return st; }
    QByteArray& eepromBytes() { return eeprom; }
    Stm32Memory& memory() { return mem; }
    Stm32Bootloader& bootloader() { return boot; }
    PedalFaults& faults() { return fault; }

    // Everything received, dropped and sent, newest last; the oldest go
    // first once there are too many or they hold too many bytes.
    static constexpr qint64 kEventBytesLimit = 8 * 1024 * 1024;
    const QList<Event>& events() const { return log; }
    QList<Event> dropped() const;
    void clearEvents()
    {
        log.clear();
        logBytes = 0;
    }
    std::function<void(const Event&)> onEvent;

    // Reported step of Low Pass (24), High Pass (16) or Range (22) for a stored dial value.
    static int stepOf(quint32 value, int steps);

private:
    void record(char kind, qint64 us, const QByteArray& bytes, const QString& note = {});
    void send(qint64 readyUs, const QByteArray& bytes);
    void bootFirmware();
    void loadAlgorithm(const AlgorithmImage& image);
    void clearAlgorithm();
    void loadFromEeprom();
    void storeEeprom(int at, const QByteArray& bytes);
    int messageLength(const QByteArray& start) const;
    void dropPending(qint64 us, const QString& why);
    void handleMessage(const QByteArray& m, qint64 us);
    void handleUpload(const QByteArray& m, qint64 us);
    quint32 parameter(quint16 address) const;
    void applyStoredParameters(const QByteArray& values);

    PedalState st;
    QByteArray eeprom;
    Stm32Memory mem;
    Stm32Bootloader boot{mem};
    PedalFaults fault;
    PedalMode runMode = PedalMode::Firmware;
    bool shift = false;

    QByteArray pending;
    qint64 lastByteUs = 0;
    qint64 bootUs = 0;     // arrival time of the byte the bootloader is handling
    quint32 bootBaud = 0;  // rate measured from the synchronisation byte
    bool discarding = false;
    std::vector<Output> out;
    QList<Event> log;
    qint64 logBytes = 0;
};

// A stand-in for a firmware image when the program carries none: a vector
// table and code-like filler of `size` bytes.
QByteArray SyntheticFirmwareImage(int size, quint8 seed);
// The built-in firmware image FIRMWARE_n, if the program carries it.
std::optional<QByteArray> BuiltInFirmware(int number);

}  // namespace pedal

/*
 * Simulates the pedal at the far end of the serial link: flash and EEPROM contents, a bootloader
 * path, and a firmware path that assembles command messages byte by byte and acts on them. receive
 * takes each byte with its time and baud, advance drops messages left unfinished, and answers
 * queue as Output entries with the line format and baud of that moment, drained by takeOutput.
 * Received, dropped and sent items go to a bounded event log as 'R', 'D' or 'S'. factoryReset and
 * powerCycle rebuild memory and state; the fault settings withhold or distort replies.
 */
#include "pedal/PedalModel.h"

#include <cstdlib>

#include "platform/Resources.h"

namespace pedal {
namespace {

// First byte of each firmware command; messageLength gives the full length for each.
constexpr quint8 kUpload = 0x00;
constexpr quint8 kParameterWrite = 0x01;
constexpr quint8 kRequest = 0x02;
constexpr quint8 kStore = 0x03;
constexpr quint8 kAssign = 0x04;
constexpr quint8 kMidi = 0x07;
constexpr quint8 kFootswitch = 0x08;
constexpr quint8 kTuning = 0x09;
constexpr quint8 kEepromErase = 0x0B;
constexpr quint8 kEepromRead = 0x0C;
constexpr quint8 kBypass = 0x0D;
constexpr quint8 kTuningData = 0x0E;
constexpr quint8 kInstrument = 0x0F;
constexpr quint8 kBypassStoring = 0x10;
constexpr quint8 kRangeLimit = 0x11;
constexpr quint8 kBootloaderEntryFirst = 0x73;
constexpr quint8 kDumpMark = 0xAB;
// Event cap by count; kEventBytesLimit caps the logged payload bytes.
constexpr int kEventLimit = 20000;
constexpr int kParameterWords = 0x0400;  // the DSP's parameter memory

// Report order of the twenty effect parameters: index of the header's
// address word, or -1 for Range, which sits at address 0x0000.
constexpr std::array<int, 20> kReportWord = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
// Positions within the twenty-value report whose raw value is turned into a step count.
constexpr int kLowPass = 5, kHighPass = 6, kRange = 9;
// Address words 12-21 take the ten 4-byte values of the store command.
constexpr int kFirstAssignableWord = 12;

// Size of the synthetic image when no built-in firmware resource exists; unknown numbers get 53400
// bytes.
int firmwareSize(int number)
{
    static const std::map<int, int> sizes = {{5, 53840},  {6, 53640},  {7, 53700},  {8, 50720},  {9, 51152},
                                             {10, 51472}, {11, 52376}, {12, 53136}, {13, 53152}, {14, 53400}};
    const auto it = sizes.find(number);
    return it == sizes.end() ? 53400 : it->second;
}

quint16 be16(const QByteArray& b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}
quint32 be32(const QByteArray& b, int at)
{
    return (quint32(be16(b, at)) << 16) | be16(b, at + 2);
}

// Also true for an empty array, since a count of zero matches a size of zero.
bool allErased(const QByteArray& b)
{
    return b.count(char(0xFF)) == b.size();
}

// Two uppercase hex digits of the low byte: 0x0b gives "0x0B".
QString hex2(int v)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(v & 0xFF, 2, 16, QChar('0')).toUpper();
}

}  // namespace

const QByteArray PedalModel::kBootloaderEntry = QByteArray::fromHex("7325397959298323");
const QByteArray PedalModel::kAlgorithmLoaded = QByteArrayLiteral("ALGORITHM LOADED!");
const QByteArray PedalModel::kAlgorithmError = QByteArrayLiteral("ALGORITHM ERROR!!");

// Fills at least 0x200 bytes from a generator seeded by seed, so the same firmware number always
// yields the same image.
QByteArray SyntheticFirmwareImage(int size, quint8 seed)
{
    size = std::max(size, 0x200);
    QByteArray image(size, '\0');
    quint32 x = 0x9E3779B9u ^ seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        image[i] = char((x >> 24) % 0xFF);  // never 0xFF, so nothing reads as erased
    }
    // Writes v little-endian: 0x08000131 lands as 31 01 00 08.
    const auto put = [&](int at, quint32 v) {
        for (int k = 0; k < 4; ++k) image[at + k] = char((v >> (8 * k)) & 0xFF);
    };
    put(0, 0x20005000);      // initial stack pointer: top of the 20 KiB RAM
    put(4, 0x08000131);      // reset handler, Thumb
    image[size - 1] = seed;  // tell firmware numbers apart
    return image;
}

std::optional<QByteArray> BuiltInFirmware(int number)
{
    return platform::FindResource(QStringLiteral("FIRMWARE_%1").arg(number));
}

PedalModel::PedalModel(int firmware, int algorithm)
{
    // Frames are logged with bootUs, which receive sets before handing a byte to the bootloader.
    boot.onFrame = [this](const QByteArray& frame, const QString& note, bool accepted) {
        record(accepted ? 'R' : 'D', bootUs, frame, note);
    };
    factoryReset(firmware, algorithm);
}

void PedalModel::factoryReset(int firmware, int algorithm)
{
    mem = Stm32Memory{};
    // A built-in firmware resource wins; otherwise a synthetic image of the listed size, seeded
    // with the number.
    const QByteArray image =
        BuiltInFirmware(firmware).value_or(SyntheticFirmwareImage(firmwareSize(firmware), quint8(firmware)));
    // An image longer than flash is cut to fit; flash past a shorter image keeps its freshly reset
    // content.
    mem.flash.replace(0, std::min<int>(image.size(), mem.flash.size()), image.left(mem.flash.size()));
    // Eight-byte version record with the firmware number in its last byte: 00 … 00 0E for firmware
    // 14.
    QByteArray record(8, '\0');
    record[7] = char(firmware);
    mem.flash.replace(int(Stm32Memory::kVersionRecord - Stm32Memory::kFlashBase), 8, record);

    // Every byte erased to 0xFF, then the built-in algorithm, when one exists, is written at its
    // place.
    eeprom = QByteArray(eeprom::kSize, char(0xFF));
    if (const auto alg = BuiltInAlgorithm(algorithm)) eeprom.replace(eeprom::kAlgorithm, alg->bytes.size(), alg->bytes);
    // SHIFT released, so powerCycle starts the firmware.
    shift = false;
    powerCycle();
}

void PedalModel::powerCycle()
{
    // Partial messages and queued answers do not survive a power cycle.
    pending.clear();
    discarding = false;
    out.clear();
    boot.reset();
    if (shift)
        enterBootloader();
    else
        bootFirmware();
}

void PedalModel::enterBootloader()
{
    runMode = PedalMode::Bootloader;
    pending.clear();
    discarding = false;
    boot.reset();
}

void PedalModel::bootFirmware()
{
    pending.clear();
    discarding = false;
    // Without a valid vector table nothing runs, and receive drops every later byte.
    if (!mem.hasValidVectorTable()) {
        runMode = PedalMode::Halted;
        return;
    }
    runMode = PedalMode::Firmware;
    // Everything not restored from EEPROM starts from its default again.
    st = PedalState{};
    // Without a version record the firmware has no number to report; 0
    // makes the editor ask for an upgrade rather than trust an unknown build.
    st.firmware = mem.versionRecord().value_or(0);
    loadFromEeprom();
}

void PedalModel::clearAlgorithm()
{
    st.algorithmNumber = 0;
    st.algorithmPedalNumber = 0;
    st.addressWords.fill(0);
    st.parameterMemory.clear();
}

void PedalModel::loadAlgorithm(const AlgorithmImage& image)
{
    st.algorithmNumber = image.number;
    st.algorithmPedalNumber = image.pedalNumber;
    st.addressWords = image.addressWords;
    st.parameterMemory = image.parameterWords;
}

void PedalModel::installAlgorithm(const AlgorithmImage& image)
{
    loadAlgorithm(image);
    // The image goes to EEPROM as well, so the next boot loads it again.
    storeEeprom(eeprom::kAlgorithm, image.bytes);
}

void PedalModel::storeEeprom(int at, const QByteArray& bytes)
{
    // A write that would run past the EEPROM end is dropped whole, not truncated.
    if (at >= 0 && at + bytes.size() <= eeprom.size()) eeprom.replace(at, bytes.size(), bytes);
}

void PedalModel::applyStoredParameters(const QByteArray& values)
{
    // Ten big-endian 4-byte values map to address words 12-21: bytes 4-7 go to the address in word
    // 13.
    for (int j = 0; j < 10; ++j) {
        const quint16 address = st.addressWords[size_t(kFirstAssignableWord + j)];
        if (address != 0)  // an older algorithm without this parameter
            st.parameterMemory[address] = be32(values, 4 * j);
    }
}

void PedalModel::loadFromEeprom()
{
    clearAlgorithm();
    // The first three EEPROM bytes give the stored image's length; only an in-range length is
    // parsed, and an invalid image leaves no algorithm.
    const int length = (quint8(eeprom[0]) << 16) | (quint8(eeprom[1]) << 8) | quint8(eeprom[2]);
    if (length > AlgorithmImage::kHeaderSize && length <= eeprom::kAlgorithmMax)
        if (const auto image = ParseAlgorithmImage(eeprom.mid(eeprom::kAlgorithm, length))) loadAlgorithm(*image);

    const auto byte = [&](int at) { return quint8(eeprom[at]); };
    const QByteArray stored = eeprom.mid(eeprom::kStoredParameters, 40);
    if (!allErased(stored)) applyStoredParameters(stored);
    const QByteArray assign = eeprom.mid(eeprom::kAssignments, 15);
    // An erased block leaves the assignments as the boot's reset set them.
    if (!allErased(assign)) {
        for (int i = 0; i < 5; ++i) {
            st.assignmentFlags[size_t(i)] = quint8(assign[i]);
            st.assignmentAddresses[size_t(i)] = be16(assign, 5 + 2 * i);
        }
    }
    // Each setting is taken only when its byte is in range; otherwise the default from the reset
    // stays.
    if (byte(eeprom::kFootswitch) <= 3) st.footswitchMode = byte(eeprom::kFootswitch);
    if (byte(eeprom::kTuning) <= 8) {
        st.tuning = byte(eeprom::kTuning);
        st.semitoneVariation = qint8(byte(eeprom::kTuning + 1));
    }
    if (byte(eeprom::kMidiChannel) <= 16) st.midiChannel = byte(eeprom::kMidiChannel);
    st.bypassStoring = byte(eeprom::kBypassStoring) == 0x01;
    // The stored bypass counts only while bypass storing is on.
    st.bypass = st.bypassStoring && byte(eeprom::kBypass) == 0x01;
    if (byte(eeprom::kInstrumentRange) == 0xBA) st.instrumentRange = 0xBA;
    st.rangeLimit = byte(eeprom::kRangeLimit) == 0x01;
    st.noteFilter = {byte(eeprom::kNoteFilter), byte(eeprom::kNoteFilter + 1)};
    const QByteArray tuning = eeprom.mid(eeprom::kTuningData, 640);
    if (!allErased(tuning)) st.tuningData = tuning;
}

LinkFormat PedalModel::expectedFormat() const
{
    // The bootloader runs its USART with even parity; the firmware without.
    return runMode == PedalMode::Bootloader ? LinkFormat{8, 0, 2} : LinkFormat{8, 0, 0};
}

quint32 PedalModel::expectedBaud() const
{
    // Before the bootloader has synchronised, any baud fits (0); afterwards the baud seen at
    // synchronisation is expected.
    if (runMode == PedalMode::Bootloader) return boot.synchronised() ? bootBaud : 0;
    return kFirmwareBaud;
}

// Within 3 percent: for 115200 a difference of up to 3456 fits.
bool PedalModel::baudFits(quint32 actual, quint32 expected)
{
    if (expected == 0) return true;
    const qint64 diff = qint64(actual) - qint64(expected);
    return std::abs(diff) * 100 <= qint64(expected) * 3;
}

void PedalModel::record(char kind, qint64 us, const QByteArray& bytes, const QString& note)
{
    Event e{us, kind, bytes, note};
    // Trims when the count limit is reached or the new bytes would pass the byte limit.
    if (log.size() >= kEventLimit || logBytes + bytes.size() > kEventBytesLimit) {
        // Drop the oldest tenth of the events, or more until the new one fits.
        qsizetype drop = 0;
        qint64 dropped = 0;
        // Stops at the whole log, so one event larger than the byte limit empties it and is still
        // appended.
        while (drop < log.size() && (drop < log.size() / 10 || logBytes - dropped + bytes.size() > kEventBytesLimit)) {
            dropped += log[drop].bytes.size();
            ++drop;
        }
        log.erase(log.begin(), log.begin() + drop);
        logBytes -= dropped;
    }
    log.append(e);
    logBytes += bytes.size();
    // The listener sees each event after it is in the log.
    if (onEvent) onEvent(e);
}

QList<PedalModel::Event> PedalModel::dropped() const
{
    QList<Event> result;
    for (const Event& e : log)
        if (e.kind == 'D') result.append(e);
    return result;
}

void PedalModel::send(qint64 readyUs, const QByteArray& bytes)
{
    // A silence fault logs the answer as dropped and queues nothing.
    if (fault.silent) {
        record('D', readyUs, bytes, QStringLiteral("answer withheld (silence fault)"));
        return;
    }
    record('S', readyUs, bytes);
    // The format and baud are fixed when the answer is queued, so a later mode change leaves
    // queued answers as they were.
    out.push_back({readyUs, bytes, expectedFormat(), expectedBaud()});
}

std::vector<PedalModel::Output> PedalModel::takeOutput()
{
    std::vector<Output> result;
    // The swap hands over the queue and leaves it empty.
    result.swap(out);
    return result;
}

void PedalModel::lineError(quint8 byte, qint64 us, const QString& why)
{
    record('D', us, QByteArray(1, char(byte)), why);
}

void PedalModel::overrun(qint64 us, qint64 count, const QString& buffer)
{
    record('D', us, {}, QStringLiteral("%1 full: %2 bytes dropped").arg(buffer).arg(count));
}

// Full length of the message starting with m[0], command byte included; 0 for an unknown command,
// -1 for an upload whose length cannot be valid.
int PedalModel::messageLength(const QByteArray& m) const
{
    switch (quint8(m[0])) {
        // An upload is the image itself: its code 0x00 is also the top byte of the 24-bit length,
        // so the length is known after three bytes and stays under 65536.
        case kUpload: {
            if (m.size() < 3) return 3;
            const int length = (quint8(m[0]) << 16) | (quint8(m[1]) << 8) | quint8(m[2]);
            return (length <= AlgorithmImage::kHeaderSize || length > eeprom::kAlgorithmMax) ? -1 : length;
        }
        case kParameterWrite:
            return 7;
        case kRequest:
        case kMidi:
        case kBypass:
        case kBypassStoring:
        case kRangeLimit:
            return 2;
        case kStore:
            return 41;
        case kAssign:
            return 16;
        case kFootswitch:
        case kTuning:
            return 3;
        case kEepromErase:
            return 5;
        case kEepromRead:
            return 6;
        case kTuningData:
            return 641;
        case kInstrument:
        case kBootloaderEntryFirst:
            return 8;
        default:
            return 0;
    }
}

void PedalModel::dropPending(qint64 us, const QString& why)
{
    const QByteArray m = pending;
    pending.clear();
    record('D', us, m, why);
    // An upload cut off after its length field still gets the error answer.
    if (quint8(m[0]) == kUpload && m.size() >= 3) send(us, kAlgorithmError);
}

void PedalModel::advance(qint64 us)
{
    // A message left unfinished for longer than kMessageGapUs after its last byte is dropped,
    // dated at the moment the gap ran out.
    if (runMode == PedalMode::Firmware && !pending.isEmpty() && us - lastByteUs > kMessageGapUs)
        dropPending(lastByteUs + kMessageGapUs, QStringLiteral("message cut short"));
}

void PedalModel::receive(quint8 byte, qint64 us, quint32 baud)
{
    if (runMode == PedalMode::Halted) {
        record('D', us, QByteArray(1, char(byte)), QStringLiteral("nothing runs"));
        return;
    }
    if (runMode == PedalMode::Bootloader) {
        bootUs = us;
        const bool wasSynchronised = boot.synchronised();
        const auto answer = boot.receive(byte);
        // The baud in use when synchronisation happens becomes the expected one.
        if (!wasSynchronised && boot.synchronised()) bootBaud = baud;
        if (!answer.bytes.isEmpty()) send(us + answer.delayUs, answer.bytes);
        // A go to the flash base starts the firmware when the vector table is valid; any other
        // target halts the pedal.
        if (const auto go = boot.takeGo()) {
            if (*go == Stm32Memory::kFlashBase && mem.hasValidVectorTable())
                bootFirmware();
            else
                runMode = PedalMode::Halted;
        }
        return;
    }

    advance(us);
    // While discarding, bytes that stay within the gap extend the discard; the first byte after a
    // gap starts a fresh message.
    if (discarding) {
        if (us - lastByteUs <= kMessageGapUs) {
            lastByteUs = us;
            return;
        }
        discarding = false;
    }
    lastByteUs = us;
    pending.append(char(byte));
    // Checked after every byte; with fewer than three upload bytes the answer is 3, so the length
    // test waits.
    const int need = messageLength(pending);
    if (need == 0) {
        dropPending(us, QStringLiteral("unknown command %1").arg(hex2(byte)));
        return;
    }
    if (need < 0) {
        // An image of impossible length: refuse it and ignore the rest of it.
        dropPending(us, QStringLiteral("algorithm length out of range"));
        discarding = true;
        return;
    }
    if (pending.size() < need) return;
    const QByteArray m = pending;
    pending.clear();
    handleMessage(m, us);
}

quint32 PedalModel::parameter(quint16 address) const
{
    const auto it = st.parameterMemory.find(address);
    return it == st.parameterMemory.end() ? 0 : it->second;
}

int PedalModel::stepOf(quint32 value, int steps)
{
    // The value's top bits give a level of 0-1023, scaled with rounding: 0x00400000 gives level
    // 512 and step 12 of 24.
    const quint32 level = std::min<quint32>(value >> 13, 1023);
    return int((level * quint32(steps) + 511) / 1023);
}

std::vector<int> PedalModel::deviceInformation() const
{
    std::vector<int> v;
    v.reserve(kReplyValues);
    v.push_back(st.firmware & 0xFF);
    v.push_back(st.algorithmNumber >> 8);
    v.push_back(st.algorithmNumber & 0xFF);
    // The effect number goes out as BCD: 15 is reported as 0x15, that is 21.
    v.push_back(DecimalToBcd(st.effectNumber) & 0xFF);
    v.push_back(st.footswitchMode);
    v.push_back(st.tuning);
    // Negative variations go out as their unsigned byte: -5 as 251.
    v.push_back(quint8(st.semitoneVariation));
    for (quint8 flag : st.assignmentFlags) v.push_back(flag);
    for (quint16 address : st.assignmentAddresses) {
        v.push_back(address >> 8);
        v.push_back(address & 0xFF);
    }
    v.push_back(st.bypass ? 1 : 0);
    v.push_back(st.bypassStoring ? 1 : 0);
    v.push_back(st.instrumentRange);
    v.push_back(st.midiChannel);
    for (int k = 0; k < 20; ++k) {
        const int word = kReportWord[size_t(k)];
        // Range reads address 0x0000, the others read the address in their header word; an
        // unwritten address reads 0.
        quint32 value = parameter(word < 0 ? 0x0000 : st.addressWords[size_t(word)]);
        if (k == kLowPass)
            value = quint32(stepOf(value, 24));
        else if (k == kHighPass)
            value = quint32(stepOf(value, 16));
        else if (k == kRange)
            value = quint32(stepOf(value, 22));
        // Each of the twenty values adds its four big-endian bytes as separate values.
        for (int shift = 24; shift >= 0; shift -= 8) v.push_back(int((value >> shift) & 0xFF));
    }
    return v;
}

QByteArray PedalModel::deviceInformationReply() const
{
    const std::vector<int> values = deviceInformation();
    int count = int(values.size());
    // shortReply cuts the count, fourDigitValue replaces one value's number, and garbledValue
    // replaces the last character of one field.
    if (fault.shortReply >= 0) count = std::min(count, fault.shortReply);
    QByteArray reply;
    for (int i = 0; i < count; ++i) {
        QByteArray field = QByteArray::number(i == fault.fourDigitValue ? fault.fourDigitNumber : values[size_t(i)]);
        if (i == fault.garbledValue) field[field.size() - 1] = fault.garbleChar;
        // Each value is decimal text ending in CR LF, for example "14\r\n".
        reply += field + "\r\n";
    }
    return reply;
}

void PedalModel::handleUpload(const QByteArray& m, qint64 us)
{
    QString error;
    const auto image = ParseAlgorithmImage(m, &error);
    if (!image) {
        // Only the header of a refused image goes into the log.
        record('D', us, m.left(AlgorithmImage::kHeaderSize), QStringLiteral("algorithm refused: ") + error);
        send(us, kAlgorithmError);
        return;
    }
    record('R', us, m, QStringLiteral("algorithm %1").arg(image->number, 4, 16, QChar('0')));
    installAlgorithm(*image);
    // The answer is delayed by one page-write time per started EEPROM page of the image.
    const int pages = (m.size() + kEepromPage - 1) / kEepromPage;
    send(us + pages * kEepromPageWriteUs, kAlgorithmLoaded);
}

void PedalModel::handleMessage(const QByteArray& m, qint64 us)
{
    const quint8 code = quint8(m[0]);
    if (code == kUpload) {
        handleUpload(m, us);
        return;
    }
    // Refusals are logged and send no answer.
    const auto refuse = [&](const QString& why) { record('D', us, m, why); };
    const auto b = [&](int i) { return quint8(m[i]); };

    switch (code) {
        case kParameterWrite:
            // Address in bytes 1-2 and value in bytes 3-6, both big-endian.
            if (be16(m, 1) >= kParameterWords) return refuse(QStringLiteral("address outside parameter memory"));
            st.parameterMemory[be16(m, 1)] = be32(m, 3);
            break;
        case kRequest:
            if (b(1) != 0x00) return refuse(QStringLiteral("unknown request"));
            record('R', us, m);
            send(us, deviceInformationReply());
            return;
        case kStore:
            // The 40 bytes are stored and applied at once, as a boot would apply them from EEPROM.
            storeEeprom(eeprom::kStoredParameters, m.mid(1, 40));
            applyStoredParameters(m.mid(1, 40));
            break;
        case kAssign:
            for (int i = 0; i < 5; ++i) {
                st.assignmentFlags[size_t(i)] = b(1 + i);
                st.assignmentAddresses[size_t(i)] = be16(m, 6 + 2 * i);
            }
            storeEeprom(eeprom::kAssignments, m.mid(1, 15));
            break;
        case kMidi:
            if (b(1) > 16) return refuse(QStringLiteral("MIDI channel out of range"));
            st.midiChannel = b(1);
            storeEeprom(eeprom::kMidiChannel, m.mid(1, 1));
            break;
        case kFootswitch:
            if (b(1) > 1 || b(2) > 1) return refuse(QStringLiteral("footswitch action out of range"));
            // Two on/off bytes make a mode of 0-3: 01 00 gives 2.
            st.footswitchMode = quint8(2 * b(1) + b(2));
            storeEeprom(eeprom::kFootswitch, QByteArray(1, char(st.footswitchMode)));
            break;
        case kTuning:
            // Tuning and note filters share the code; a tuning has an index of
            // 0..8 and a variation of -5..+3, note codes are 0..7 or 0xFF.
            if (b(1) <= 8 && qint8(b(2)) >= -5 && qint8(b(2)) <= 3) {
                st.tuning = b(1);
                st.semitoneVariation = qint8(b(2));
                storeEeprom(eeprom::kTuning, m.mid(1, 2));
            } else if ((b(1) <= 7 || b(1) == 0xFF) && (b(2) <= 7 || b(2) == 0xFF)) {
                // Reached only when the pair is no tuning, as with 0xFF 0x03; a pair like 03 02
                // always counts as tuning.
                st.noteFilter = {b(1), b(2)};
                storeEeprom(eeprom::kNoteFilter, m.mid(1, 2));
            } else {
                return refuse(QStringLiteral("tuning out of range"));
            }
            break;
        case kEepromErase:
            if (b(1) != eeprom::kI2cAddress)
                return refuse(QStringLiteral("no EEPROM at I2C address %1").arg(hex2(b(1))));
            // Only the EEPROM is erased; the current settings stay until the next boot reads it.
            eeprom.fill(char(0xFF));
            break;
        case kEepromRead:
            if (b(1) != eeprom::kI2cAddress)
                return refuse(QStringLiteral("no EEPROM at I2C address %1").arg(hex2(b(1))));
            record('R', us, m);
            // The dump is the mark byte followed by the whole EEPROM.
            send(us, QByteArray(1, char(kDumpMark)) + eeprom);
            return;
        case kBypass:
            if (b(1) > 1) return refuse(QStringLiteral("bypass state out of range"));
            st.bypass = b(1) == 1;
            // Saved only while bypass storing is on.
            if (st.bypassStoring) storeEeprom(eeprom::kBypass, m.mid(1, 1));
            break;
        case kTuningData:
            st.tuningData = m.mid(1);
            storeEeprom(eeprom::kTuningData, st.tuningData);
            break;
        case kInstrument: {
            quint8 sum = 0;
            // Bytes 0-6 XORed together, command byte included, must equal byte 7.
            for (int i = 0; i < 7; ++i) sum ^= b(i);
            if (sum != b(7)) return refuse(QStringLiteral("instrument checksum wrong"));
            if (b(1) != 0xFF && b(1) != 0xBA) return refuse(QStringLiteral("unknown instrument range"));
            st.instrumentRange = b(1);
            storeEeprom(eeprom::kInstrumentRange, m.mid(1, 1));
            break;
        }
        case kBypassStoring:
            if (b(1) != 0x01 && b(1) != 0xFF) return refuse(QStringLiteral("bypass storing value out of range"));
            st.bypassStoring = b(1) == 0x01;
            storeEeprom(eeprom::kBypassStoring, m.mid(1, 1));
            // Turning storing on also saves the current bypass, so the next boot restores it.
            if (st.bypassStoring) storeEeprom(eeprom::kBypass, QByteArray(1, char(st.bypass ? 1 : 0)));
            break;
        case kRangeLimit:
            if (b(1) != 0x01 && b(1) != 0xFF) return refuse(QStringLiteral("range limit value out of range"));
            st.rangeLimit = b(1) == 0x01;
            storeEeprom(eeprom::kRangeLimit, m.mid(1, 1));
            break;
        case kBootloaderEntryFirst:
            // The exact eight bytes are needed, and SHIFT must be held.
            if (m != kBootloaderEntry) return refuse(QStringLiteral("not the bootloader entry message"));
            if (!shift) return refuse(QStringLiteral("bootloader entry without SHIFT held"));
            record('R', us, m, QStringLiteral("bootloader entry"));
            enterBootloader();
            return;
        default:
            return refuse(QStringLiteral("unknown command"));
    }
    // Commands without an answer end here, logged as received.
    record('R', us, m);
}

}  // namespace pedal

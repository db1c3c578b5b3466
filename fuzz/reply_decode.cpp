// The pedal's replies as the exchange layer decodes them: the decimal value
// reply, the bootloader's answers, the memory dump's verdict, and the
// report's assignment block and footswitch mode.
#include "FuzzSupport.h"

#include "editor/Assignments.h"
#include "editor/EffectEditor.h"
#include "protocol/Communication.h"
#include "protocol/PeriodicRead.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Init();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // A reply that decodes holds its values in the firmware's form, and that
    // form decodes to the same values again.
    const DecodedValues decoded = DecodeReplyValues(bytes);
    if (decoded.ok) {
        Check(!decoded.values.isEmpty(), "a reply without values decoded");
        Check(decoded.problem.isEmpty(), "a decoded reply has a problem", decoded.problem);
        QByteArray again;
        for (quint8 v : decoded.values) again += QByteArray::number(v) + "\r\n";
        const DecodedValues twice = DecodeReplyValues(again);
        Check(twice.ok && twice.values == decoded.values, "values do not decode back");
    } else {
        Check(!decoded.problem.isEmpty(), "a refused reply names no problem");
    }

    // The bootloader's answers: one to four ACK / NOT ACK bytes, nothing else.
    bool answers = bytes.size() >= 1 && bytes.size() <= 4;
    for (char c : bytes) answers = answers && (quint8(c) == 0x79 || quint8(c) == 0x1F);
    Check(IsBootloaderAnswer(bytes) == answers, "bootloader answer misjudged", QString(bytes.toHex()));

    // The footswitch mode and the assignment block of the report, at every
    // offset into the values the input spells.
    QVector<quint8> values(bytes.begin(), bytes.end());
    for (int mode = 0; mode < 256; mode += 37) {
        const auto presses = DecodeFootswitchMode(mode);
        Check(presses.has_value() == (mode <= 3), "footswitch mode range");
        if (presses) Check(2 * presses->shortChangePreset + presses->longBypass == mode, "footswitch presses");
    }
    if (!values.isEmpty()) {
        const auto presses = DecodeFootswitchMode(values[0]);
        Check(presses.has_value() == (values[0] <= 3), "footswitch mode range");
    }
    const EffectParameters& parameters = effectParameters();
    for (int offset : {-1, 0, 1, 7, int(values.size()) - 15, int(values.size()) - 14}) {
        const auto reported = DecodeReportedAssignments(values, offset, parameters);
        Check(reported.has_value() == (offset >= 0 && offset + 15 <= values.size()), "assignment block reach");
        if (!reported) continue;
        for (int entry = 0; entry < AssignEntryCount; ++entry) {
            const int item = reported->item[entry];
            Check(item >= -1 && item < AssignItems(entry).size(), "assignment item out of range",
                  QString::number(item));
            // "Not assigned" exactly when the flag is 0.
            Check((values[offset + entry] == 0) == (item == 0), "assignment flag and item disagree");
        }
    }

    // The memory dump: empty exactly when every byte after the mark is FF.
    QByteArray dump(MemoryDumpBytes, char(0xFF));
    dump[0] = char(MemoryDumpMark);
    fuzz::Input in(data, size);
    for (int i = 0; i < 8 && in.remaining() >= 3; ++i) {
        const int at = in.word() % (MemoryDumpBytes + 1);
        const char v = char(in.byte());
        if (at < dump.size())
            dump[at] = v;
        else if (at < MemoryDumpBytes)
            continue;
        else
            dump.chop(1 + quint8(v) % 3);  // a dump cut short
    }
    bool empty = dump.size() >= MemoryDumpBytes;
    for (qsizetype i = 1; i < dump.size(); ++i) empty = empty && quint8(dump[i]) == 0xFF;
    Check(MemoryIsEmpty(dump) == empty, "memory dump misjudged");
    return 0;
}

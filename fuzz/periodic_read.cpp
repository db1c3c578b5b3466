// The periodic read with whatever the pedal sends between commands, in
// pieces and at any pace: it never sends anything, and it calls the memory
// empty only after a mark followed by 16,384 erased bytes.
#include "FuzzSupport.h"

#include "protocol/MainState.h"
#include "protocol/PeriodicRead.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session s;
    mainState.DeviceLinked = true;
    fuzz::Input in(data, size);
    QByteArray all;
    while (!in.empty()) {
        const quint8 op = in.byte();
        if (op & 1) {
            // A piece; a long run of erased bytes costs the input two bytes.
            QByteArray piece = (op & 2) ? QByteArray(int(in.word() % (MemoryDumpBytes + 1)), char(0xFF)) : in.piece();
            if (op & 4) piece.prepend(char(MemoryDumpMark));
            all += piece;
            s.device->arrive(piece);
        }
        s.clock.now += qint64(op >> 3) * 200 * 1000;  // up to about six seconds between ticks
        PeriodicRead();
    }
    s.clock.now += 5'000'000;
    PeriodicRead();

    Check(s.device->writes.isEmpty(), "the periodic read sent something", QString(fuzz::Written(*s.device).toHex()));
    const QByteArray empty = QByteArray(1, char(MemoryDumpMark)) + QByteArray(MemoryBytes, char(0xFF));
    if (s.dialogs.messages.contains(QStringLiteral("Memory is empty")))
        Check(all.contains(empty), "memory called empty without a whole erased dump");
    Check(MemoryDumpCollected() >= 0 && MemoryDumpCollected() <= MemoryDumpBytes, "dump collected past its size");
    return 0;
}

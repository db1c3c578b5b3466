// The pedal's bootloader fed byte by byte: whatever it is sent, its flash
// changes only with an acknowledged write or erase, and its memories keep
// their size.
#include "FuzzSupport.h"

#include "pedal/Stm32Bootloader.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Init();
    fuzz::Input in(data, size);
    pedal::Stm32Memory memory;
    memory.flash.replace(0, 8, QByteArray::fromHex("0050002031010008"));
    pedal::Stm32Bootloader boot(memory);
    boot.readProtected = in.byte() == 0x5A;
    while (!in.empty()) {
        const quint8 byte = in.byte();
        const QByteArray flashBefore = memory.flash;
        const auto answer = boot.receive(byte);
        Check(memory.flash.size() == int(pedal::Stm32Memory::kFlashSize) &&
                  memory.ram.size() == int(pedal::Stm32Memory::kRamSize),
              "flash or RAM changed size");
        if (memory.flash != flashBefore)
            Check(!answer.bytes.isEmpty() && quint8(answer.bytes[0]) == pedal::Stm32Bootloader::kAck,
                  "the flash changed without an ACK");
        Check(answer.delayUs >= 0, "an answer before its question");
        boot.takeGo();
    }
    return 0;
}

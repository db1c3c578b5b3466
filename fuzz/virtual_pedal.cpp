// The virtual pedal fed as a client feeds its pseudo-terminal: any bytes,
// at any pace, to the firmware or to its bootloader, with the terminal's
// settings changing meanwhile.  The pedal answers or drops, and its buffers,
// its memories and its record stay within their bounds.
#include "FuzzSupport.h"

#include "pedal/PedalModel.h"
#include "pedal/VirtualPedal.h"

using fuzz::Check;

namespace {

// Run after every step and once more at the end; the record bound is the sum of the bytes of every
// logged event, not their count.
void checkBounds(pedal::VirtualPedal& vp)
{
    pedal::PedalModel& m = vp.model();
    Check(vp.hostAvailable() <= pedal::VirtualPedal::kBufferBytes, "the host's queue grew past its buffer");
    Check(m.eepromBytes().size() == pedal::eeprom::kSize, "the EEPROM changed size");
    Check(m.memory().flash.size() == int(pedal::Stm32Memory::kFlashSize) &&
              m.memory().ram.size() == int(pedal::Stm32Memory::kRamSize),
          "flash or RAM changed size");
    Check(m.state().tuningData.size() <= 640, "tuning data past its size");
    qint64 logged = 0;
    for (const auto& e : m.events()) logged += e.bytes.size();
    Check(logged <= pedal::PedalModel::kEventBytesLimit, "the record grew past its limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session s(false);
    fuzz::Input in(data, size);
    pedal::VirtualPedal vp;
    vp.setFormatChecked(false);
    // The first byte sets a latency of 0 to 16 ms, and the low bit of the second starts the pedal
    // in its bootloader.
    vp.setLatencyMs(in.byte() % 17);
    if (in.byte() & 1) vp.model().enterBootloader();
    qint64 read = 0;
    while (!in.empty()) {
        const quint8 op = in.byte();
        // Three of the eight op values write a piece, two advance the clock and read, and one each
        // changes the line settings, power-cycles and purges.
        switch (op % 8) {
            case 0:
            case 1:
            case 2:
                Check(vp.hostWrite(in.piece()) >= 0, "a present pedal refused a write");
                break;
            case 3:
            case 4:
                // The op's top bit chooses the step: byte 200 advances the clock 200,000 with op
                // 0x83 and 10,000 with op 0x03.
                s.clock.now += qint64(in.byte()) * (op & 0x80 ? 1000 : 50);
                read += vp.hostRead(vp.hostAvailable()).size();
                break;
            case 5: {
                const quint8 how = in.byte();
                if (how & 1) vp.setBaudRate((how & 2) ? 115200 : 57600);
                // The third argument runs from 0 to 4, taken from the upper four bits of `how`.
                if (how & 4) vp.setDataCharacteristics((how & 8) ? 7 : 8, 0, (how >> 4) % 5);
                break;
            }
            case 6:
                // The power cycle happens with the shift state just chosen, so both starts are
                // reached.
                vp.model().setShiftHeld(in.byte() & 1);
                vp.model().powerCycle();
                break;
            case 7:
                if (in.byte() & 1) vp.hostPurge(true, true);
                break;
        }
        checkBounds(vp);
    }
    // Everything in flight arrives.
    for (int i = 0; i < 1000; ++i) {
        // A negative time means nothing is left in flight; the clock only moves forward to each
        // pending event, and the 1000 rounds cap the drain.
        const qint64 next = vp.nextEventUs();
        if (next < 0) break;
        s.clock.now = qMax(s.clock.now, next);
        read += vp.hostRead(vp.hostAvailable()).size();
    }
    checkBounds(vp);
    Check(read >= 0 && vp.droppedToPedal() >= 0 && vp.droppedToHost() >= 0, "negative counts");
    return 0;
}

// The firmware upgrade against a bootloader whose answers the input
// garbles: answers come on time, late, cut, not at all, turned from ACK
// into NOT ACK, replaced by noise or followed by it.  The bootloader behind
// the link is the pedal's; nothing the input does makes an answer claim an
// ACK the bootloader did not give.  The upgrade may fail, but when it
// reports success the flash holds the image and the version record holds
// the firmware number.
#include "FuzzSupport.h"

#include "firmware/BootloaderProtocol.h"
#include "firmware/BootloaderSession.h"
#include "firmware/FirmwareUpgrader.h"
#include "pedal/PedalModel.h"
#include "pedal/Stm32Bootloader.h"
#include "protocol/MainState.h"
#include "usb/Link.h"

using fuzz::Check;

namespace {

// A byte of noise: anything but the bootloader's ACK.
char noise(quint8 b)
{
    return char(b == pedal::Stm32Bootloader::kAck ? 0x00 : b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session s;
    fuzz::Input in(data, size);
    const int imageBytes = 300 + in.byte() * 4;  // up to five frames and a piece
    const int firmwareNumber = in.byte() % 20;
    QByteArray image = pedal::SyntheticFirmwareImage(qMax(imageBytes, 64), quint8(firmwareNumber));
    image.truncate(imageBytes);

    // The pedal's flash holds an older firmware.
    pedal::Stm32Memory memory;
    const QByteArray old = pedal::SyntheticFirmwareImage(2048, 0xA5);
    memory.flash.replace(0, old.size(), old);
    memory.flash.replace(int(pedal::Stm32Memory::kVersionRecord - pedal::Stm32Memory::kFlashBase), 8,
                         QByteArray::fromHex("0000000000000007"));
    pedal::Stm32Bootloader boot(memory);
    boot.readProtected = in.byte() == 0x5A;
    boot.receive(0x7F);  // synchronised, as after the greeting

    fuzz::ReplyWith(*s.device, [&](const QByteArray& written) {
        QByteArray answer;
        qint64 delayUs = 100;
        for (char c : written) {
            const auto a = boot.receive(quint8(c));
            answer += a.bytes;
            delayUs += a.delayUs;
        }
        QList<fuzz::Piece> pieces;
        switch (in.empty() ? 0 : in.byte() % 12) {
            case 3:  // no answer
                return pieces;
            case 4:  // NOT ACK instead of ACK
                if (!answer.isEmpty() && quint8(answer[0]) == pedal::Stm32Bootloader::kAck)
                    answer[0] = char(pedal::Stm32Bootloader::kNack);
                break;
            case 5:  // noise instead of the answer
                answer = QByteArray(1 + in.byte() % 4, noise(in.byte()));
                break;
            case 6:  // cut short
                answer.truncate(in.byte() % qMax<qsizetype>(1, answer.size()));
                break;
            case 7:  // late, by up to about five seconds
                delayUs += qint64(in.byte()) * 20000;
                break;
            case 8: {  // followed by noise
                QByteArray tail = in.piece().left(8);
                for (char& c : tail) c = noise(quint8(c));
                answer += tail;
                break;
            }
            case 9:  // in two pieces with a gap
                if (answer.size() > 1) {
                    const qsizetype at = 1 + in.byte() % (answer.size() - 1);
                    pieces.append({delayUs, answer.left(at)});
                    pieces.append({qint64(in.byte()) * 1000, answer.mid(at)});
                    return pieces;
                }
                break;
            default:
                break;
        }
        if (!answer.isEmpty()) pieces.append({delayUs, answer});
        return pieces;
    });

    ApplyLinkParameters(BootloaderLinkMode);
    mainState.FirmwareUpgradeMode = true;
    FirmwareUpgrader upgrader;
    int lastValue = -1;
    upgrader.onProgress = [&](const FirmwareUpgrader::Progress& p) {
        Check(p.value >= lastValue && p.value <= p.maximum, "progress goes back or past its end");
        lastValue = p.value;
    };
    const BootResult result = upgrader.upgrade(image, firmwareNumber);
    if (!result.ok) {
        Check(!result.step.isEmpty() && !result.reason.isEmpty(), "a failure that names no step or reason");
        return 0;
    }
    const QString problem = FirmwareImageProblem(image);
    Check(problem.isEmpty(), "an image that cannot run reported written", problem);
    Check(memory.flash.left(image.size()) == image, "success reported, the flash does not hold the image");
    Check(memory.versionRecord() == firmwareNumber, "success reported, the version record is not the firmware's",
          QString::number(memory.versionRecord().value_or(-1)));
    Check(!boot.readProtected || upgrader.verifySkipped, "a read-protected flash reported verified");
    return 0;
}

// The device-information request over the link, with the input as the
// pedal's reply: a refused reply changes no label and sends nothing, a
// report that fails a gate applies nothing, and only a report of all 106
// values that passes both gates is applied.
#include "FuzzSupport.h"

#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "protocol/MainState.h"
#include "upload/EffectList.h"
#include "usb/D2XXUnit.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session s;
    fuzz::Input in(data, size);
    // The first byte: whether the reply comes in two pieces, and where.
    const quint8 split = in.byte();
    const QByteArray reply = in.rest();
    if (LoadResourceLines(QStringLiteral("octave"))) FillEffectList();
    mainState.RequiredAlgorithmNumber = RequiredAlgorithmNumberOf(s.front.effects);
    mainState.RequiredFirmwareVersion = 14;
    mainState.DeviceLinked = true;
    const QString firmwareBefore = mainState.DeviceFirmwareVersion;
    fuzz::ReplyWith(*s.device, [&](const QByteArray&) {
        QList<fuzz::Piece> pieces;
        if (split & 1) {
            const qsizetype at = reply.isEmpty() ? 0 : (split >> 1) % reply.size();
            pieces.append({1000, reply.left(at)});
            pieces.append({qint64(split >> 4) * 1000, reply.mid(at)});
        } else {
            pieces.append({1000, reply});
        }
        return pieces;
    });

    RequestDeviceInfo();

    const QByteArray request = QByteArray::fromHex("0200");
    Check(!s.device->writes.isEmpty() && s.device->writes.first() == request, "the request did not go out first");
    const DecodedValues decoded = DecodeReplyValues(reply);
    if (!decoded.ok) {
        // Refused whole: nothing shown, nothing sent, nothing applied.
        Check(s.front.labels.isEmpty(), "a refused reply changed a label", s.front.labels.join(", "));
        Check(s.device->writes.size() == 1, "a refused reply sent something",
              QString(fuzz::Written(*s.device).toHex()));
        Check(!DeviceInfoApplied(), "a refused reply was applied");
        Check(mainState.DeviceFirmwareVersion == firmwareBefore, "a refused reply changed the firmware version");
        return 0;
    }
    // A report is read, never answered: nothing goes to the pedal after the request.
    Check(s.device->writes.size() == 1, "the report intake sent something", QString(fuzz::Written(*s.device).toHex()));
    const QVector<quint8>& v = decoded.values;
    const bool whole = v.size() >= DeviceInfoValueCount;
    const bool firmwareGate = whole && v[0] >= mainState.RequiredFirmwareVersion;
    // The algorithm version is the two values' hexadecimal digits read as a decimal number.
    const QString algorithmDigits = v.size() > 2 ? Hex2(v[1]) + Hex2(v[2]) : QString();
    bool decimal = false;
    const int algorithm = algorithmDigits.toInt(&decimal, 10);
    if (!whole || !firmwareGate) {
        Check(!DeviceInfoApplied(), "a short report or an old firmware was applied");
        for (const QString& l : s.front.labels)
            Check(l.startsWith("firmware label") || l.startsWith("algorithm label"),
                  "a report that applies nothing showed more than the versions", l);
    }
    if (DeviceInfoApplied()) {
        Check(whole && firmwareGate, "applied without passing the gates");
        Check(s.front.labels.contains("values"), "an applied report showed no values");
        Check(!s.front.commandsEnabled.isEmpty() && s.front.commandsEnabled.last(), "applied with commands off");
        Check(decimal && algorithm >= mainState.RequiredAlgorithmNumber, "applied past the algorithm gate",
              algorithmDigits);
    }
    if (whole && !firmwareGate)
        Check(!s.front.commandsEnabled.isEmpty() && !s.front.commandsEnabled.last(),
              "the firmware gate left the pedal commands on");
    return 0;
}

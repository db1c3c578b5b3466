// The report intake and the pedal-wide settings, each at an offset the
// input picks into values the input spells: a slice the reply does not
// reach, or a value with no meaning, changes nothing and shows nothing; no
// intake sends anything to the pedal.
#include "FuzzSupport.h"

#include "editor/EffectEditor.h"
#include "protocol/MainState.h"
#include "protocol/PedalSettings.h"

using fuzz::Check;

namespace {

// One intake under test; `reach` is how the test judges whether a slice fits, so a count that
// differs from what the intake reads makes the checks below misfire rather than the intake.
struct Intake {
    const char* shows;  // the front end's record of it
    int reach;          // values it takes from the offset on
    void (*apply)(const QVector<quint8>&, int);
};

}  // namespace

// The first byte, plus one, asks for 1 to 256 reply values, and the rest of the input is a run of
// steps, each a byte that picks an intake and a word cast to a signed 16-bit offset, so offsets
// fall on both sides of the reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session s;
    mainState.DeviceLinked = true;
    fuzz::Input in(data, size);
    const QByteArray spelled = in.bytes(in.byte() + 1);
    const QVector<quint8> reply(spelled.begin(), spelled.end());
    // The casts pick, by the pointer type, which function of that name goes into the table.
    const Intake intakes[] = {
        {"bypass", 1, getBypassStatus},
        {"values", 4 * ParameterCount, ApplyReportedValues},
        {"footswitch", 1, ApplyReportedFootswitchMode},
        {"tuning", 2, ApplyReportedTuning},
        {"assignments", 15, ApplyReportedAssignments},
        {"bypass storing", 1, static_cast<void (*)(const QVector<quint8>&, int)>(ApplyBypassStoring)},
        {"instrument range", 1, static_cast<void (*)(const QVector<quint8>&, int)>(ApplyInstrumentRange)},
        {"midi channel", 1, static_cast<void (*)(const QVector<quint8>&, int)>(ApplyMidiChannel)},
    };
    while (!in.empty()) {
        // The modulo maps any byte onto the eight intakes: byte 10 gives index 2, the footswitch.
        const Intake& intake = intakes[in.byte() % std::size(intakes)];
        const int offset = qint16(in.word());
        // Snapshots from before the call, so that an intake whose slice falls outside the reply
        // can be shown to have changed nothing.
        const EffectParameters before = effectParameters();
        const PedalWideSettings settingsBefore = pedalWideSettings;
        const quint8 rangeBefore = mainState.InstrumentRangeCode;
        // Cleared before each call so the label check sees only what this intake showed.
        s.front.labels.clear();
        intake.apply(reply, offset);
        // Example: with 10 reply values the assignments (reach 15) fit at no offset, and offset -1
        // never fits; the sum is widened so it cannot wrap.
        const bool reaches = offset >= 0 && qint64(offset) + intake.reach <= reply.size();
        if (!reaches) {
            Check(s.front.labels.isEmpty(), "a slice past the reply's end was shown", intake.shows);
            Check(pedalWideSettings.midiChannel == settingsBefore.midiChannel &&
                      pedalWideSettings.bypassStoring == settingsBefore.bypassStoring &&
                      mainState.InstrumentRangeCode == rangeBefore,
                  "a slice past the reply's end changed a setting", intake.shows);
            for (int k = 0; k < ParameterCount; ++k)
                Check(effectParameters().value(k) == before.value(k), "a slice past the reply's end changed a value",
                      intake.shows);
            continue;
        }
        // Only the slice's first value decides whether the intake should show anything.
        const quint8 v = reply[offset];
        const QString shows = QString::fromLatin1(intake.shows);
        bool meaningful = true;
        // Values, tuning, assignments and MIDI channel keep `meaningful` true, so they must show
        // for any value that fits.
        if (shows == "bypass" || shows == "bypass storing") meaningful = v <= 1;
        if (shows == "footswitch") meaningful = v <= 3;
        if (shows == "instrument range") meaningful = v == InstrumentStandard || v == InstrumentLow;
        Check(s.front.labels.contains(shows) == meaningful, "shown or not shown against its value",
              shows + " " + QString::number(v));
        // The MIDI channel is kept and marked known for every value, even one above 16.
        if (shows == "midi channel")
            Check(pedalWideSettings.midiChannelKnown && pedalWideSettings.midiChannel == v, "midi channel not kept");
        if (shows == "bypass storing" && meaningful)
            Check(pedalWideSettings.bypassStoring == (v == 1), "bypass storing not kept");
    }
    // Across the whole run, no intake may have written to the device.
    Check(s.device->writes.isEmpty(), "the report intake sent something", QString(fuzz::Written(*s.device).toHex()));
    return 0;
}

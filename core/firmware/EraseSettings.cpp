#include "firmware/EraseSettings.h"

#include "editor/PresetCommands.h"
#include "firmware/EepromService.h"
#include "platform/Dialogs.h"
#include "protocol/Communication.h"

const char* const EraseSettingsQuestion =
    "Are you sure you want to delete all settings?\r\n"
    "This action will delete the Brontle MK3 algorithm and any other settings like presets and assignments\r\n"
    "Erase settings is suggested in the following cases:\r\n"
    "- the pedal is unresponsive/freezed after updates\r\n"
    "- you want to switch to the Korbex MultiEfx\r\n"
    "If you proceed with erasing you can always restore algorithm by:\r\n"
    "- uploading the Brontle MK3 algorithm once again from \"Upload Selected\" button\r\n"
    "- click Request\r\n"
    "- set tuning and assignments as desired\r\n"
    "- click Save Parameters, Set Tuning, Assign";

const QString MemoryCheckQuestion = QStringLiteral("Memory has been erased, do you want to make a memory check now?");

EraseSettingsOutcome EraseSettings()
{
    if (EepromServiceRefused(QStringLiteral("Erase Settings"))) {
        platform::ShowMessage(
            "The link is set for the pedal's bootloader (firmware upgrade). Erase the settings once the pedal runs its firmware again.");
        return EraseSettingsOutcome::Refused;
    }
    // Held through the questions and pauses: nothing else reaches the pedal
    // until the command is over.
    ExchangeLock lock(QStringLiteral("Erase Settings"));
    if (!lock.acquired()) return EraseSettingsOutcome::Refused;
    // Enter must never wipe a pedal.
    if (!platform::AskYesNo(QString::fromLatin1(EraseSettingsQuestion), platform::DefaultAnswer::No))
        return EraseSettingsOutcome::Declined;
    BackUpParameters(QStringLiteral("Erase Settings"));
    // An erase that did not go out must not be reported as done.
    if (!EraseEEPROM(QStringLiteral("50"))) return EraseSettingsOutcome::NotSent;
    PauseWithWindowAlive(4000, QStringLiteral("Erasing settings…"));
    if (!platform::AskYesNo(MemoryCheckQuestion)) return EraseSettingsOutcome::Erased;
    // The next tick of the periodic read judges the dump.
    return ReadEEPROM(QStringLiteral("50")) ? EraseSettingsOutcome::CheckStarted : EraseSettingsOutcome::CheckNotSent;
}

#pragma once
#include <QString>

// "Erase Settings": wipes the pedal's settings memory (I2C address 50) after
// the question, then offers the memory check, whose dump the periodic read
// judges ("Memory is empty" / "Memory is not empty").

// The text lines of the "Erase Settings" question, joined with CR LF.
extern const char* const EraseSettingsQuestion;
extern const QString MemoryCheckQuestion;

enum class EraseSettingsOutcome {
    Refused,       // the link is busy or set for the bootloader (said why); nothing sent
    Declined,      // No to the erase question; nothing sent
    NotSent,       // the erase did not go out whole
    Erased,        // erased; No to the memory check
    CheckStarted,  // erased, and the read message went out: the dump is queued for the periodic read
    CheckNotSent,  // erased, but the read message did not go out
};
EraseSettingsOutcome EraseSettings();

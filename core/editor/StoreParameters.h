#pragma once
#include <QString>

#include "editor/Parameters.h"

// "Save Parameters": the pedal keeps the current values of the ten
// assignable parameters (the store-settings message), after the question
// "Save Parameters to pedal?".
enum class StoreOutcome {
    Refused,   // the link is busy or set for the bootloader (console line); nothing sent
    Declined,  // No to the question; nothing sent
    Stored,    // the message went out whole
    NotSent,   // the write failed
};
StoreOutcome SaveParametersToPedal(const EffectParameters& parameters);

#pragma once
#include <QString>

#include "editor/Parameters.h"

// The store-settings message (41 bytes): 03, then the current values of the
// ten assignable parameters in report order (Input Level .. Attack), each as
// eight upper-case hexadecimal digits.  The pedal keeps them in its memory.
constexpr int StoreSettingsBytes = 41;
QString StoreSettingsMessage(const EffectParameters& parameters);

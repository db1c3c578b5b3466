#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

// What a user types for a parameter on the command line: its name, matched
// without regard to case, with blanks, dashes and underscores alike
// ("Noise Gate Threshold", noise-gate-threshold), and a value, 0x... hex or
// NN% of the parameter's range.

// Report-order index of the parameter `name`, or nullopt.
std::optional<int> ParameterIndexOfName(const QString& name);

// The value `text` means for parameter k, or nullopt with the reason: not a
// number, outside the parameter's range, or (for on/off parameters and the
// harmonic pitch) none of the values the parameter takes.
struct ParameterValueInput {
    std::optional<quint32> value;
    QString problem;
};
ParameterValueInput ParseParameterValue(int k, const QString& text);

// A value as percent of parameter k's range ("50%", "12.5%"); the step
// numbers of Low Pass, High Pass and Range as their share of the steps.
QString PercentOfRange(int k, quint32 value);

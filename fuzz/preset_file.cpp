// Preset files: whatever the bytes, a file that loads saves back to the
// same values, and the saved file loads again to them; a refused file names
// its reason.
#include "FuzzSupport.h"

#include "editor/PresetFile.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Init();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PresetParse parsed = ParsePresetBytes(bytes);
    if (!parsed.values) {
        Check(!parsed.problem.isEmpty(), "a refused preset names no reason");
        return 0;
    }
    Check(parsed.problem.isEmpty(), "a loaded preset has a problem", parsed.problem);
    Check(parsed.lines.size() == ParameterCount, "a loaded preset without its twenty lines");
    for (int k = 0; k < ParameterCount; ++k)
        Check(parsed.lines[k].toUInt(nullptr, 16) == (*parsed.values)[k], "a line and its value disagree",
              parsed.lines[k]);

    const QString text = PresetText(*parsed.values);
    const QByteArray saved = PresetFileBytes(text);
    const PresetParse again = ParsePresetBytes(saved);
    Check(again.values.has_value(), "a saved preset does not load", again.problem);
    Check(*again.values == *parsed.values, "a preset saves back to other values");
    Check(PresetFileBytes(PresetText(*again.values)) == saved, "saving twice gives other bytes");
    return 0;
}

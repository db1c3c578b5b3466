#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "editor/Parameters.h"

// Preset files: the twenty effect parameter values in report order, one line
// each of eight upper-case hexadecimal digits, lines joined by a single CR,
// UTF-8 with a byte-order mark.  All zeros make 182 bytes.

using PresetValues = std::array<quint32, ParameterCount>;

// A file larger than this is no preset and is not read.
constexpr qint64 PresetMaxBytes = 64 * 1024;

// The twenty lines joined by CR, nothing after the last.
QString PresetText(const PresetValues& values);
// What a preset file holds: the byte-order mark, then the text as UTF-8.
QByteArray PresetFileBytes(const QString& text);
// The name the file is saved under: ".txt" is appended unless the chosen
// name already ends in it (with this case; "a.TXT" becomes "a.TXT.txt").
QString PresetFileName(const QString& chosen);

// Reading: the byte-order mark is optional, lines may end in CR, LF or CR
// LF.  The first twenty lines must be exactly eight hexadecimal digits
// (either case); lines after the twentieth are ignored.  Anything else
// refuses the whole file, naming the line and text at fault.
struct PresetParse {
    std::optional<PresetValues> values;
    QStringList lines;  // the twenty lines as read, when valid
    QString problem;    // why the file was refused
};
PresetParse ParsePresetBytes(const QByteArray& bytes);

// Reads and parses a preset file; a file that cannot be read or is larger
// than PresetMaxBytes is refused with the reason.
PresetParse ReadPresetFile(const QString& path);

// Writes the preset atomically (temporary file, then a replace): on any
// failure an existing file keeps its contents.  Returns the system's reason
// for a failure, or an empty text.
QString WritePresetFile(const QString& path, const QString& text);

/*
 * Converts between the twenty parameter values and the bytes of a preset file. Writing goes
 * PresetText, then PresetFileBytes, then an atomic WriteWholeFile. Reading goes ReadFileUpTo with
 * a size cap, then ParsePresetBytes, which checks the line count, the hex format and each
 * parameter's value range before handing back values and lines.
 */
#include "editor/PresetFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include "settings/FunctionsUnit.h"

namespace {

// The UTF-8 byte-order mark: it is written before every preset and stripped from the start of a
// file when present.
const QByteArray Utf8Mark("\xEF\xBB\xBF", 3);

}  // namespace

QString PresetText(const PresetValues& values)
{
    QStringList lines;
    for (quint32 value : values) lines << Hex8(value);
    // Each line is eight characters, so twenty values joined by CR make 179 characters; with the
    // three-byte mark the file is 182 bytes.
    return lines.join('\r');
}

QByteArray PresetFileBytes(const QString& text)
{
    return Utf8Mark + text.toUtf8();
}

QString PresetFileName(const QString& chosen)
{
    return chosen.endsWith(QStringLiteral(".txt"), Qt::CaseSensitive) ? chosen : chosen + QStringLiteral(".txt");
}

PresetParse ParsePresetBytes(const QByteArray& bytes)
{
    PresetParse result;
    const QByteArray body = bytes.startsWith(Utf8Mark) ? bytes.mid(Utf8Mark.size()) : bytes;
    // CR LF is tried before CR and LF alone, so a CR LF ending counts as one line break rather
    // than producing an empty line.
    QStringList lines = QString::fromUtf8(body).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() < ParameterCount) {
        result.problem = QStringLiteral("line %1 is missing: the file has %2 lines; a preset has %3")
                             .arg(lines.size() + 1)
                             .arg(lines.size())
                             .arg(ParameterCount);
        return result;
    }
    PresetValues values{};
    for (int k = 0; k < ParameterCount; ++k) {
        const QString& line = lines[k];
        if (!IsHexOfLength(line, 8)) {
            result.problem =
                QStringLiteral("line %1 (\"%2\") is not eight hexadecimal digits").arg(k + 1).arg(line.left(40));
            return result;
        }
        // The digits were checked above, and eight hex digits always fit a quint32, so the
        // conversion cannot fail here.
        values[size_t(k)] = line.toUInt(nullptr, 16);
        // A value the parameter cannot hold would reach the pedal as it is.
        const auto [low, high] = ParameterValueRange(k);
        if (values[size_t(k)] < low || values[size_t(k)] > high) {
            result.problem = QStringLiteral("line %1 (\"%2\") is outside the range of %3 (%4 to %5)")
                                 .arg(k + 1)
                                 .arg(line)
                                 .arg(ParameterName(k))
                                 .arg(Hex8(low), Hex8(high));
            return result;
        }
    }
    // Lines after the twentieth are dropped here and in the values alike.
    result.lines = lines.mid(0, ParameterCount);
    result.values = values;
    return result;
}

PresetParse ReadPresetFile(const QString& path)
{
    PresetParse result;
    QByteArray bytes;
    if (const QString reason = ReadFileUpTo(path, PresetMaxBytes, &bytes); !reason.isEmpty()) {
        result.problem = reason;
        return result;
    }
    // A read that goes past the cap marks the file as too large; the message reports the larger of
    // the file's size on disk and the bytes read.
    if (bytes.size() > PresetMaxBytes) {
        result.problem = QStringLiteral("the file holds %1 bytes; a preset holds at most %2")
                             .arg(qMax(QFileInfo(path).size(), qint64(bytes.size())))
                             .arg(PresetMaxBytes);
        return result;
    }
    return ParsePresetBytes(bytes);
}

QString WritePresetFile(const QString& path, const QString& text)
{
    return WriteWholeFile(path, PresetFileBytes(text));
}

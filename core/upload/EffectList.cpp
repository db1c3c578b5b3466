/*
 * Keeps two program-wide values, the lines of the resource loaded last and the effect entry
 * selected last, and turns a selection into a resource load. A selection, whether by entry or by
 * row through the front end, is logged, keeps the entry text, maps it to a resource name with
 * ResourceNameOf and loads that resource's lines. RequiredAlgorithmNumberOf reads only the first
 * list entry's trailing number. ResetEffectList empties both values.
 */
#include "upload/EffectList.h"

#include "platform/FrontEnd.h"
#include "platform/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"

QStringList ResourceLines;
QString SelectedEffectName;

QStringList ResourceTextLines(const QByteArray& bytes)
{
    // The text stops at the first NUL byte; with no NUL the whole array is used.
    const qsizetype end = bytes.indexOf('\0');
    const QString text = QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one break, so "a\r\nb\n" gives "a" and "b" with no empty line between
        // them.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text after the last break becomes a line only when characters remain, so a closing break
    // adds no empty line.
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

bool LoadResourceLines(const QString& name)
{
    const std::optional<QByteArray> data = platform::FindResource(name);
    if (!data) {
        platform::ShowMessage("Error loading resource: " + QStringLiteral("Resource %1 not found").arg(name));
        return false;
    }
    ResourceLines = ResourceTextLines(*data);
    return true;
}

QString ResourceNameOf(const QString& entry)
{
    QString name = entry;
    // The replacements run in order and are case-sensitive, so only an upper-case "X" becomes
    // "mult"; "Brontle MK3 0015" becomes "Brontle_MK3_0015".
    name.replace(' ', '_');
    name.replace('-', '_');
    name.replace('+', QStringLiteral("plus"));
    name.replace('X', QStringLiteral("mult"));
    return name;
}

void FillEffectList()
{
    frontEnd().effectListFilled(ResourceLines);
}

std::optional<qint32> TrailingDecimalNumber(const QString& text)
{
    // Steps back over ASCII digits: in "Brontle MK3 0015" it stops at the '0', so "0015" is parsed
    // as 15.
    qsizetype first = text.size();
    while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9') --first;
    if (first == text.size()) return std::nullopt;
    bool ok = false;
    const qint32 number = text.mid(first).toInt(&ok, 10);
    // A digit run too long for a 32-bit int fails the conversion and gives nullopt.
    if (!ok) return std::nullopt;
    return number;
}

qint32 RequiredAlgorithmNumberOf(const QStringList& entries)
{
    if (entries.isEmpty()) {
        ConsolePrint(
            QStringLiteral("effect list is empty; required algorithm number stays %1").arg(BuiltInAlgorithmNumber));
        return BuiltInAlgorithmNumber;
    }
    const QString& entry = entries.first();
    if (const std::optional<qint32> number = TrailingDecimalNumber(entry)) return *number;
    ConsolePrint(QStringLiteral("effect list entry \"%1\" does not end in an algorithm number; "
                                "required algorithm number stays %2")
                     .arg(entry)
                     .arg(BuiltInAlgorithmNumber));
    return BuiltInAlgorithmNumber;
}

void SelectEffectEntry(int index, const std::optional<QString>& entry)
{
    ConsolePrint("efx index :" + QString::number(index));
    if (!entry) {
        // Nothing selected: keep the previous selection and its resource.
        ConsolePrint("no effect selected");
        return;
    }
    // The name is taken before the load, so a failed load leaves the new name beside the previous
    // resource's lines.
    SelectedEffectName = *entry;
    ConsolePrint("selected effect name: " + SelectedEffectName);
    const QString name = ResourceNameOf(SelectedEffectName);
    ConsolePrint("resource name: " + name);
    LoadResourceLines(name);
    // An empty resource logs an empty line.
    const QString first = ResourceLines.isEmpty() ? QString() : ResourceLines.first();
    ConsolePrint("filecontent (first 128 bytes): " + first.left(256));
}

void SelectEffectRow(int row)
{
    frontEnd().selectEffectRow(row);
    // A row outside the list, such as -1, passes nullopt and keeps the previous selection; the
    // front end is still told to select that row first.
    SelectEffectEntry(row, row >= 0 && row < frontEnd().effectCount() ? std::optional(frontEnd().effectEntry(row))
                                                                      : std::nullopt);
}

void ResetEffectList()
{
    ResourceLines.clear();
    SelectedEffectName.clear();
}

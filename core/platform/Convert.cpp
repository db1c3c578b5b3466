/*
 * Parses text strictly and raises EditorError naming the text wherever Qt's conversion would be
 * more lenient.
 */
#include "platform/Convert.h"

int StrToInt(const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const int value = trimmed.toInt(&ok, 10);
    // Comparing with the trimmed text refuses surrounding blanks, so " 5" fails.
    if (!ok || trimmed.isEmpty() || trimmed != text)
        throw EditorError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

quint32 HexStrToUInt(const QString& text)
{
    bool ok = false;
    const quint32 value = text.toUInt(&ok, 16);
    // A sign or a blank is refused here, so "+1F" fails.
    if (!ok || text.isEmpty() || text.startsWith('+') || text.startsWith('-') || text.contains(' '))
        throw EditorError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(text));
    return value;
}

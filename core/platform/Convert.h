#pragma once
#include <QString>
#include <stdexcept>

// Failures raised inside an event handler travel to the application's general
// error report, which shows their message and lets the editor go on.
class EditorError : public std::runtime_error {
public:
    explicit EditorError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Text-to-number conversions that raise "'abc' is not a valid integer value".
int StrToInt(const QString& text);
// Hexadecimal text (no prefix) to a number; raises on anything else.
quint32 HexStrToUInt(const QString& text);

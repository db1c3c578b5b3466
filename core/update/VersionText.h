#pragma once
#include <QByteArray>
#include <QString>

// Version texts as the editor and the maker's server write them: major
// number, ".", minor number ("1.20").  Two versions compare by their digits
// with the dots removed, read as one decimal number, so 1.100 (1100) is newer
// than 1.20 (120) while 2.0 (20) is not; the server's numbering relies on it.

// Only digits and dots, with at least one digit.
bool IsVersionText(const QString& text);
// `text` without its dots.
QString VersionDigits(const QString& text);
// True when `candidate` is newer than `current`.  Both must be version texts;
// the digit strings are compared as numbers of any length.
bool IsNewerVersion(const QString& candidate, const QString& current);

// The file version of a Windows program file as "%d.%d" (the upper and lower
// 16 bits of its most significant 32 bits, "1.20" for 1.20.0.0), read from
// the version resource in the file's bytes; empty when the file has none.
QString FileVersionText(const QByteArray& programFile);
// The same for the file at `path`; empty when it cannot be read.
QString ReadFileVersion(const QString& path);

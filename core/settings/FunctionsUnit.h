#pragma once
#include <QString>

// Per-user settings files, the looks, and the editor's own version text.

// Folder names under the user's documents folder.
inline const QString MakerFolderName = QStringLiteral("KAVRO");
inline const QString ProductFolderName = QStringLiteral("Brontle MK3");

// documents folder + "KAVRO"
QString MakerFolder();
// documents folder + "KAVRO" + "Brontle MK3"
QString SettingsFolder();

// Each shows "Error creating (sub)folder: " with the folder and the reason
// when it cannot, and returns false then.
bool CreateMakerFolder(const QString& name);
bool CreateSettingsFolder(const QString& maker, const QString& product);
// Creates `path` with any missing parents; false, with the system's reason,
// when it cannot.
bool CreateFolderPath(const QString& path, QString* reason);

// Writes `bytes` to `path` whole or not at all (a temporary file, then an
// atomic replace); the system's reason when it could not, else empty.  An
// existing file stays as it was on any failure.
QString WriteWholeFile(const QString& path, const QByteArray& bytes);

// Reads at most `limit` + 1 bytes of `path` into `bytes`, so that a caller
// sees a file larger than it takes without reading all of it; the system's
// reason when the file cannot be opened or read, else empty.
QString ReadFileUpTo(const QString& path, qint64 limit, QByteArray* bytes);

// Whole-file text write (UTF-8, no byte-order mark) and read (byte-order
// marks for UTF-8 and UTF-16 LE/BE; UTF-8 otherwise; the system 8-bit code
// page when the bytes are not valid UTF-8).  Both raise EditorError when the
// file cannot be written or read.
void WriteSettingText(const QString& path, const QString& text);
QString ReadSettingText(const QString& path);
// Decoding rule of ReadSettingText, on bytes already read.
QString DecodeSettingBytes(const QByteArray& bytes);

// SettingsFolder/fileName: created with `defaultValue` when missing.
QString ReadSettingWithDefault(const QString& fileName, const QString& defaultValue);

// Reads "ShowMessageVersionAtStartup.txt" and "ReportUSBErrors.txt" and sets
// the flags; the front end shows them (their menu check marks).  A file that cannot be created or
// read is reported once and its default is used; with `reportFailure` false
// (the folder's failure has been shown already) it is not reported.
void ReadPreferences(bool reportFailure = true);

// Whether the new-version notice may show at start-up; true until read.
extern bool ShowMessageVersionAtStartup;

// The editor's version as major.minor ("1.20").
QString GetAppVersion();

// The looks are the windows' (settings/Looks.h).

// Restores the state of this unit to its start values (tests).
void ResetFunctionsUnit();

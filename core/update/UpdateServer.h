#pragma once
#include <QString>
#include <QUrl>

// Addresses on the maker's web server.

inline const QString EditorVersionPath = QStringLiteral("/download/brontle-editor-version.php");
inline const QString UpdaterVersionPath = QStringLiteral("/download/update/Brontle_Win_Updater_Version.php");
inline const QString UpdaterDownloadPath = QStringLiteral("/download/update/Brontle_Win_Updater.exe");
inline const QString WhatsNewPath = QStringLiteral("/download/update/whatsnew.html");
inline const QString SupportPath = QStringLiteral("/contact-us/");

// The base address chosen when the editor was built.
QString DefaultUpdateServer();
// The base address in use: BRONTLE_UPDATE_SERVER from the environment when it
// is set, otherwise the built-in one; without a trailing "/".
QString UpdateServerBase();
// The base followed by `path`.  Empty (invalid) when the base is not an
// https:// address with a host: the editor never asks the server in clear text.
QUrl UpdateServerUrl(const QString& path);

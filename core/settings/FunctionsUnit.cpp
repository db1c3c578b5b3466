/*
 * Locates and creates the per-user settings folders under the documents folder, writes and reads
 * small text settings files, and turns two of them into start-up preferences. Folder creation
 * yields a reason string that the Create*Folder wrappers show in a message box. File writes go
 * through WriteWholeFile, which either replaces the file completely or leaves it as it was.
 * ReadPreferences reads through ReadSettingWithDefault, which writes the default when a file is
 * missing, so SettingsFolder must already exist or that write fails and the default is used.
 */
#include "settings/FunctionsUnit.h"

#include "protocol/MainState.h"
#include "platform/FrontEnd.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <filesystem>
#include <system_error>

bool ShowMessageVersionAtStartup = true;

namespace {

// An empty base yields the bare name, which is then a path relative to the working folder.
QString joinPath(const QString& base, const QString& name)
{
    if (base.isEmpty())
        return name;
    return QDir(base).filePath(name);
}

}  // namespace

bool CreateFolderPath(const QString& path, QString* reason)
{
    // An existing folder counts as success at once; an existing entry that is not a folder is
    // refused with the path in native separators.
    if (QFileInfo(path).isDir())
        return true;
    if (QFileInfo::exists(path)) {
        *reason = QStringLiteral("a file of that name is in the way: %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // std::filesystem, unlike QDir::mkpath, tells why it failed.
    std::error_code error;
    // The UTF-16 form keeps non-ASCII paths intact, and every missing parent is created along the
    // way.
    std::filesystem::create_directories(std::filesystem::path(path.toStdU16String()), error);
    // The isDir check also catches the case where no error code was set yet the folder is still
    // missing, which gives "unknown reason".
    if (error || !QFileInfo(path).isDir()) {
        *reason = QStringLiteral("cannot create %1: %2")
                      .arg(QDir::toNativeSeparators(path),
                           error ? QString::fromLocal8Bit(error.message()) : QStringLiteral("unknown reason"));
        return false;
    }
    return true;
}

QString MakerFolder() { return joinPath(platform::environment().documentsFolder(), MakerFolderName); }

QString SettingsFolder() { return joinPath(MakerFolder(), ProductFolderName); }

bool CreateMakerFolder(const QString& name)
{
    QString reason;
    // The path is built from the documents folder and the given name, not from MakerFolderName, so
    // the caller decides the folder.
    if (CreateFolderPath(joinPath(platform::environment().documentsFolder(), name), &reason)) return true;
    platform::ShowMessage("Error creating folder: " + reason);
    return false;
}

bool CreateSettingsFolder(const QString& maker, const QString& product)
{
    QString reason;
    // Two levels are joined: documents folder, then maker, then product.
    if (CreateFolderPath(joinPath(joinPath(platform::environment().documentsFolder(), maker), product), &reason))
        return true;
    platform::ShowMessage("Error creating subfolder: " + reason);
    return false;
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // An open failure returns at once, before the target file is touched.
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // Writes are buffered: only a flush shows whether the bytes reached the
    // temporary file, and commit() would replace the old file all the same.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        // Discards the temporary file, so the old file stays as it was.
        file.cancelWriting();
        return reason;
    }
    // The commit performs the replace and its failure is reported as well; an empty string means
    // success.
    if (!file.commit()) return file.errorString();
    return {};
}

QString ReadFileUpTo(const QString& path, qint64 limit, QByteArray* bytes)
{
    bytes->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    *bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        // On a read error the partial bytes are cleared, so the caller never gets part of a file
        // together with an error.
        bytes->clear();
        return file.errorString();
    }
    return {};
}

void WriteSettingText(const QString& path, const QString& text)
{
    // Any write failure becomes an EditorError that names the path in native separators.
    if (const QString reason = WriteWholeFile(path, text.toUtf8()); !reason.isEmpty())
        throw EditorError(
            QStringLiteral("Cannot write the settings file %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

QString DecodeSettingBytes(const QByteArray& bytes)
{
    // Byte-order marks are checked first and stripped before decoding: three bytes for UTF-8, two
    // for UTF-16.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16BE);
        return decoder(bytes.mid(2));
    }
    // Stateless decoding lets hasError tell whether the whole input was valid UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: the system's 8-bit code page; where that is UTF-8 too, Latin-1.
    QStringDecoder system(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QString local = system(bytes);
    if (!system.hasError())
        return local;
    // Latin-1 maps every byte value, so this last step cannot fail.
    return QString::fromLatin1(bytes);
}

QString ReadSettingText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EditorError(QStringLiteral("Cannot read the settings file %1: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    // The whole file is read here, with no size limit as in ReadFileUpTo.
    return DecodeSettingBytes(file.readAll());
}

QString ReadSettingWithDefault(const QString& fileName, const QString& defaultValue)
{
    const QString path = joinPath(SettingsFolder(), fileName);
    // A missing file is created with the default, and the default is returned; a failed write
    // throws before the return.
    if (!QFileInfo::exists(path)) {
        WriteSettingText(path, defaultValue);
        return defaultValue;
    }
    return ReadSettingText(path);
}

void ReadPreferences(bool reportFailure)
{
    // reported starts true when reportFailure is false, so the lambda then never shows a message.
    bool reported = !reportFailure;
    // A preference that cannot be read keeps its default; the user is told once.
    auto read = [&reported](const QString& fileName) -> QString {
        try {
            // A thrown error also yields "YES", so after a failure the flag is set to true.
            return ReadSettingWithDefault(fileName, "YES");
        } catch (const EditorError& e) {
            if (!reported)
                platform::ShowMessage(e.message() + "\nThe editor goes on with its default settings.");
            reported = true;
            return "YES";
        }
    };

    const QString show = read("ShowMessageVersionAtStartup.txt");
    // Text other than exactly YES or NO leaves the flag as it was, e.g. "yes" or "YES" followed by
    // a line break keeps the current value.
    if (show == "YES")
        ShowMessageVersionAtStartup = true;
    else if (show == "NO")
        ShowMessageVersionAtStartup = false;

    const QString report = read("ReportUSBErrors.txt");
    if (report == "YES")
        mainState.ReportUSBErrors = true;
    else if (report == "NO")
        mainState.ReportUSBErrors = false;
    // The front end is told only after both flags are set, so it sees their final values.
    frontEnd().preferencesRead();
}

QString GetAppVersion()
{
    // The build stamps the project version in; a build without it has none to show.
#ifdef BRONTLE_VERSION_TEXT
    return QStringLiteral(BRONTLE_VERSION_TEXT);
#else
    // Shown instead of a version when the build did not define the version text.
    return QStringLiteral("Version info not available");
#endif
}

void ResetFunctionsUnit()
{
    // Only this flag belongs to the unit; mainState.ReportUSBErrors is reset by ResetMainState.
    ShowMessageVersionAtStartup = true;
}

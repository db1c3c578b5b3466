#include "platform/Environment.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {
namespace {

class RealEnvironment final : public Environment {
public:
    QString documentsFolder() override
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    QString tempFolder() override
    {
        // Long form: resolve links and short names so the path can be compared and shown.
        const QString temp = QDir::tempPath();
        const QString canonical = QFileInfo(temp).canonicalFilePath();
        return canonical.isEmpty() ? temp : canonical;
    }
    bool openUrl(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
    bool startElevated(const QString& program, const QStringList& arguments) override
    {
#if defined(Q_OS_WIN)
        // The shell's "runas" verb is reached through PowerShell's Start-Process.
        QStringList quoted;
        for (const QString& a : arguments)
            quoted << "'\"" + QString(a).replace('\'', "''") + "\"'";
        const QString command = "Start-Process -Verb RunAs -FilePath '" + QString(program).replace('\'', "''") +
                                "'" + (quoted.isEmpty() ? QString() : " -ArgumentList " + quoted.join(','));
        return QProcess::startDetached("powershell", {"-NoProfile", "-Command", command});
#elif defined(Q_OS_MACOS)
        return QProcess::startDetached(program, arguments);
#else
        return QProcess::startDetached("pkexec", QStringList{program} + arguments);
#endif
    }
};

RealEnvironment realEnvironment;
Environment* current = &realEnvironment;

}  // namespace

Environment& environment() { return *current; }
void setEnvironment(Environment* replacement) { current = replacement ? replacement : &realEnvironment; }

}  // namespace platform

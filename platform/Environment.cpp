#include "platform/Environment.h"

#include <QCoreApplication>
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
    bool startElevated(const QString& program, const QString& parameterLine) override
    {
#if defined(Q_OS_WIN)
        // The shell's "runas" verb through PowerShell's Start-Process; a single
        // -ArgumentList string reaches the program as its command line as is.
        auto singleQuoted = [](QString text) { return "'" + text.replace('\'', "''") + "'"; };
        QString command = "Start-Process -Verb RunAs -FilePath " + singleQuoted(program);
        if (!parameterLine.isEmpty())
            command += " -ArgumentList " + singleQuoted(parameterLine);
        return QProcess::startDetached("powershell", {"-NoProfile", "-Command", command});
#elif defined(Q_OS_MACOS)
        return QProcess::startDetached(program, QProcess::splitCommand(parameterLine));
#else
        // pkexec wants an absolute program path.
        return QProcess::startDetached(
            "pkexec", QStringList{QFileInfo(program).absoluteFilePath()} + QProcess::splitCommand(parameterLine));
#endif
    }
};

RealEnvironment realEnvironment;
Environment* current = &realEnvironment;

}  // namespace

QString Environment::programFile() { return QCoreApplication::applicationFilePath(); }

Environment& environment() { return *current; }
void setEnvironment(Environment* replacement) { current = replacement ? replacement : &realEnvironment; }

}  // namespace platform

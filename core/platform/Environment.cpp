#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#include <shellapi.h>
#include <string>
#endif

namespace platform {
namespace {

std::function<bool(const QString&)>& urlOpener()
{
    // Without a desktop front end: the system's own opener.
    static std::function<bool(const QString&)> opener = [](const QString& url) {
#if defined(Q_OS_WIN)
        return QProcess::startDetached(QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("start"), QString(), url});
#elif defined(Q_OS_MACOS)
        return QProcess::startDetached(QStringLiteral("open"), {url});
#else
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url});
#endif
    };
    return opener;
}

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
    bool openUrl(const QString& url) override { return urlOpener()(url); }
    QString startElevated(const QString& program, const QString& parameterLine) override
    {
#if defined(Q_OS_WIN)
        // The shell's "runas" verb: it returns once the user has answered the
        // approval, and a result of 32 or less means the program did not start.
        const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
        const std::wstring parameters = parameterLine.toStdWString();
        const HINSTANCE result = ShellExecuteW(nullptr, L"runas", file.c_str(),
                                               parameters.empty() ? nullptr : parameters.c_str(), nullptr,
                                               SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(result) > 32) return {};
        if (GetLastError() == ERROR_CANCELLED) return QStringLiteral("the request was refused");
        switch (reinterpret_cast<INT_PTR>(result)) {
            case SE_ERR_FNF:
            case SE_ERR_PNF: return QStringLiteral("the program was not found");
            case SE_ERR_ACCESSDENIED: return QStringLiteral("the request was refused");
            default: return QStringLiteral("the system could not start it (code %1)").arg(reinterpret_cast<INT_PTR>(result));
        }
#elif defined(Q_OS_MACOS)
        if (QProcess::startDetached(program, QProcess::splitCommand(parameterLine))) return {};
        return QStringLiteral("the system could not start it");
#else
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty()) return QStringLiteral("pkexec is not installed");
        return startWithPkexec(pkexec, program, parameterLine);
#endif
    }

private:
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // pkexec asks for the approval, then runs a shell as administrator that
    // writes one byte and becomes the program: the byte tells an approved
    // start from a refused one (pkexec ends with 126 or 127 then).  The
    // program outlives the editor, so its process object is never deleted.
    static QString startWithPkexec(const QString& pkexec, const QString& program, const QString& parameterLine)
    {
        auto* process = new QProcess;
        process->setProgram(pkexec);
        process->setArguments(QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                          QStringLiteral("printf s; exec \"$0\" \"$@\" </dev/null >/dev/null 2>&1"),
                                          QFileInfo(program).absoluteFilePath()} +
                              QProcess::splitCommand(parameterLine));
        process->start();
        if (!process->waitForStarted(5000)) {
            const QString reason = process->errorString();
            delete process;
            return QStringLiteral("pkexec could not be started: %1").arg(reason);
        }
        // The player answers the approval meanwhile; the window stays alive.
        QElapsedTimer clock;
        clock.start();
        constexpr qint64 ApprovalLimitMs = 5 * 60 * 1000;
        while (process->bytesAvailable() == 0 && process->state() != QProcess::NotRunning &&
               clock.elapsed() < ApprovalLimitMs) {
            process->waitForReadyRead(20);
            QCoreApplication::processEvents();
        }
        if (process->bytesAvailable() > 0) return {};
        if (process->state() == QProcess::NotRunning) {
            const int code = process->exitCode();
            delete process;
            if (code == 126 || code == 127) return QStringLiteral("the request was refused");
            return QStringLiteral("pkexec ended with code %1").arg(code);
        }
        process->kill();
        process->waitForFinished(1000);
        delete process;
        return QStringLiteral("the request was not answered");
    }
#endif
};

RealEnvironment realEnvironment;
Environment* current = &realEnvironment;

}  // namespace

bool Environment::makersUpdaterRuns()
{
#if defined(Q_OS_WIN)
    return true;
#else
    return false;
#endif
}

QString Environment::programFile() { return QCoreApplication::applicationFilePath(); }

void setUrlOpener(std::function<bool(const QString&)> opener)
{
    if (opener) urlOpener() = std::move(opener);
}

Environment& environment() { return *current; }
void setEnvironment(Environment* replacement) { current = replacement ? replacement : &realEnvironment; }

}  // namespace platform

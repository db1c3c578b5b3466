#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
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
        // The shell's "runas" verb: it returns once the user has answered the
        // approval, and a result of 32 or less means the program did not start
        // (a refused approval among them).
        const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
        const std::wstring parameters = parameterLine.toStdWString();
        const HINSTANCE result = ShellExecuteW(nullptr, L"runas", file.c_str(),
                                               parameters.empty() ? nullptr : parameters.c_str(), nullptr,
                                               SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR>(result) > 32;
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

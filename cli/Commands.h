#pragma once
#include <QString>
#include <QStringList>

#include "Terminal.h"

// The commands of brontle-cli on the window-free core.  Each links the
// pedal the way "Scan And Link" does (or the port or virtual pedal named),
// does its work and returns the exit code: 0 done, 1 the pedal, the link or a
// file failed (one line on stderr names the step), 2 usage.

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct DeviceChoice {
    QString port;               // --port PATH
    bool virtualPedal = false;  // --virtual-pedal
};

// Ends a command: the exit code and the line for stderr.
struct CliFailure {
    int code;
    QString step;
    QString text;
};

class CliSession {
public:
    CliSession(const CliOptions& options, const DeviceChoice& device);
    ~CliSession();

    // Runs `command` with its arguments (already checked for usage by the
    // caller's parser); `flags` are the command's own options.
    int run(const QString& command, const QStringList& arguments, const QStringList& flags,
            const QString& optionValue);

private:
    void list();
    void info();
    void get(const QStringList& arguments);
    void set(const QStringList& arguments);
    void store();
    void presetSave(const QString& path);
    void presetLoad(const QString& path);
    void uploadAlgorithm(const QString& which);
    void uploadTuning();
    void upgrade(const QString& firmware, const QString& file);
    void eraseSettings(bool check);
    void eeprom(const QString& action, const QString& address);

    void link();
    void requireReport();
    void requireFirmware();
    void checkAnswered();
    QString judgeMemoryDump(QByteArray* dump);
    [[noreturn]] void fail(const QString& step, const QString& fallback);
    void step(const QString& text);

    const CliOptions& options;
    DeviceChoice device;
    CliDialogs dialogs;
    CliFrontEnd front;
    int messageMark = 0;
};

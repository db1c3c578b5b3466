/*
 * Runs one brontle-cli command against the pedal through the editor's own pedal logic.
 * CliSession's constructor installs global hooks (dialogs, front end, console view, silent-pedal
 * probe) and its destructor removes them, while run() dispatches a command and turns CliFailure
 * and EditorError into exit codes. Commands check their input first, then call link(), then
 * requireReport() or requireFirmware(), and set messageMark before each pedal step so fail() can
 * name the first dialog message that step produced. A memory dump is rebuilt from console lines
 * while capturingDump is set, and it is judged by the verdict message that the periodic read
 * shows.
 */
#include "Commands.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <optional>

#include "ParameterInput.h"
#include "protocol/MainState.h"
#include "platform/ConsoleLog.h"
#include "firmware/EepromService.h"
#include "editor/Assignments.h"
#include "editor/EffectEditor.h"
#include "editor/PresetCommands.h"
#include "editor/StoreParameters.h"
#include "editor/Tuning.h"
#include "firmware/BootloaderProtocol.h"
#include "firmware/BootloaderSession.h"
#include "firmware/EraseSettings.h"
#include "firmware/FirmwareUpgrader.h"
#include "platform/Convert.h"
#include "platform/Timing.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PeriodicRead.h"
#include "settings/FunctionsUnit.h"
#include "upload/AlgorithmUpload.h"
#include "upload/EffectList.h"
#include "upload/Tunings.h"
#include "upload/Uploads.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"
#include "usb/Link.h"

namespace {

// Set by the probe that a link runs when the pedal gives no report.
bool bootloaderWaiting = false;

// Installed as SilentPedalAtLinkHook; it records whether a pedal that stayed silent at link time
// was found in its bootloader, which requireFirmware() and upgrade() then act on.
bool probeSilentPedal()
{
    bootloaderWaiting = FindBootloaderAfterSilence();
    return bootloaderWaiting;
}

// Lines of the memory dump as the periodic read logs them ("100: 00").
QByteArray capturedDump;
// While true, the console view appends matching dump lines to capturedDump; judgeMemoryDump()
// turns it on only around its polling loop.
bool capturingDump = false;

void printJson(const QJsonObject& object)
{
    PrintLine(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

QString hexValue(quint32 value)
{
    return "0x" + Hex8(value);
}

// 1 gives "on" and 0 gives "off"; any other value is printed as its number, e.g. 2 gives "2".
QString onOff(int v)
{
    return v == 1 ? QStringLiteral("on") : v == 0 ? QStringLiteral("off") : QString::number(v);
}

// Upper bound in milliseconds for judgeMemoryDump()'s polling loop.
constexpr int MemoryVerdictWaitMs = 8000;

}  // namespace

CliSession::CliSession(const CliOptions& options, const DeviceChoice& device)
    : options(options), device(device), dialogs(options)
{
    // The CLI's dialogs object answers and records questions and messages; fail() and
    // checkAnswered() later read what it recorded.
    platform::setRealDialogs(&dialogs);
    setFrontEnd(&front);
    // Every console line goes here; only a memory dump is kept.
    SetConsoleView({[](const QString& text, bool) {
                        if (!capturingDump) return;
                        static const QRegularExpression line(QStringLiteral("^(\\d+): ([0-9A-F]{2})$"));
                        const auto m = line.match(text);
                        // A line counts only if its address equals the number of bytes captured so
                        // far, e.g. "0: FF" and then "1: 00"; lines that skip or repeat an address
                        // are ignored, so the capture stays in address order.
                        if (m.hasMatch() && m.captured(1).toInt() == capturedDump.size())
                            capturedDump.append(char(m.captured(2).toUInt(nullptr, 16)));
                    },
                    [] { return QStringList(); }});
    // Driver errors are shown during normal work; upgrade() turns them off before flashing.
    ShowDriverErrors = true;
    mainState.ReportUSBErrors = true;
    SetLinkParameters(NormalLinkMode);
    mainState.FirmwareUpgradeMode = false;
    // The effect list is filled only if the octave resource loads; RequiredAlgorithmNumberOf then
    // reads whatever list front holds.
    if (LoadResourceLines("octave")) FillEffectList();
    mainState.RequiredAlgorithmNumber = RequiredAlgorithmNumberOf(front.effects);
    mainState.RequiredFirmwareVersion = 14;
    InstallDeviceInfoRequest();
    // Lets link() run probeSilentPedal() when the pedal gives no report.
    SilentPedalAtLinkHook = &probeSilentPedal;
}

CliSession::~CliSession()
{
    // A busy link is left alone, so destruction does not unlink in the middle of an exchange.
    if (mainState.DeviceLinked && !LinkBusy()) UnlinkDevice();
    // Removes the constructor's global installs so that no hook or view still points at this
    // session once it is destroyed.
    SilentPedalAtLinkHook = nullptr;
    setFrontEnd(nullptr);
    platform::setRealDialogs(nullptr);
    SetConsoleView({});
}

void CliSession::step(const QString& text)
{
    // Progress lines are printed only with the verbose option.
    if (options.verbose) PrintError("brontle-cli: " + text);
}

// Always throws with ExitFailed. The text is the first dialog message recorded since messageMark,
// so callers must set messageMark before the step they guard; with no such message the fallback is
// used. Line breaks become spaces so the error stays on one line.
void CliSession::fail(const QString& step, const QString& fallback)
{
    // The first thing the pedal logic said since the step began names the fault.
    QString text = dialogs.messages.mid(messageMark).value(0);
    if (text.isEmpty()) text = fallback;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace('\n', ' ');
    throw CliFailure{ExitFailed, step, text};
}

void CliSession::checkAnswered()
{
    // Any question that got no answer ends the command with a usage exit, even when the step
    // itself returned a result.
    if (dialogs.unanswered.isEmpty()) return;
    throw CliFailure{ExitUsage, QStringLiteral("question"),
                     QStringLiteral("\"%1\" needs an answer: run on a terminal, or add --yes").arg(dialogs.unanswered)};
}

void CliSession::link()
{
    // Marks where the link's own messages begin, so a failed link is named by its first message.
    messageMark = int(dialogs.messages.size());
    if (!device.port.isEmpty()) {
        step("link: " + device.port);
        mainState.DeviceSerialNumber = device.port;
        front.showDeviceName(QStringLiteral("Serial port ") + device.port);
        LinkDevice();
    } else if (device.virtualPedal) {
        step("link: the virtual pedal");
        // Only the first listed device of each backend named virtual is linked, since the inner
        // loop breaks after one LinkDevice.
        for (const auto& backend : ft::Backends()) {
            if (backend->name() != QStringLiteral("virtual")) continue;
            for (const ft::FtDeviceEntry& entry : backend->listDevices()) {
                mainState.DeviceSerialNumber = entry.serialNumber;
                front.showDeviceName(entry.description);
                LinkDevice();
                break;
            }
        }
    } else {
        step("link: the first adapter found");
        ScanAndLink();
    }
    // Success is judged only by mainState.DeviceLinked, whichever of the three routes ran.
    if (!mainState.DeviceLinked) fail(QStringLiteral("link"), QStringLiteral("the pedal could not be opened"));
    step("linked: " + mainState.DeviceSerialNumber);
}

void CliSession::requireReport()
{
    requireFirmware();
    if (bootloaderWaiting)
        throw CliFailure{ExitFailed, QStringLiteral("device information"),
                         QStringLiteral("the pedal is waiting in its bootloader (an earlier firmware upgrade did not "
                                        "finish); run: brontle-cli upgrade")};
    // Stricter than requireFirmware(): the report must also have been applied.
    if (!DeviceInfoApplied()) fail(QStringLiteral("device information"), QStringLiteral("the pedal's report was not applied"));
}

void CliSession::requireFirmware()
{
    if (bootloaderWaiting)
        throw CliFailure{ExitFailed, QStringLiteral("device information"),
                         QStringLiteral("the pedal is waiting in its bootloader (an earlier firmware upgrade did not "
                                        "finish); run: brontle-cli upgrade")};
    // A firmware version of "0" or an empty reply means the link produced no device report.
    if (mainState.DeviceFirmwareVersion == "0" || ReplyValues.isEmpty())
        fail(QStringLiteral("device information"), QStringLiteral("no report from the pedal"));
    // Compared as integers, e.g. firmware "12" against the required 14 fails; a non-numeric
    // version converts to 0 and fails too.
    if (mainState.DeviceFirmwareVersion.toInt() < mainState.RequiredFirmwareVersion)
        throw CliFailure{ExitFailed, QStringLiteral("device information"),
                         QStringLiteral("the pedal runs firmware %1; firmware %2 is required: run brontle-cli upgrade")
                             .arg(mainState.DeviceFirmwareVersion)
                             .arg(mainState.RequiredFirmwareVersion)};
}

// Dispatches on the command name; an unknown name does nothing and returns ExitDone. A CliFailure
// keeps its own exit code, an EditorError gives ExitFailed, and either is printed as one line.
int CliSession::run(const QString& command, const QStringList& arguments, const QStringList& flags,
                    const QString& optionValue)
{
    try {
        if (command == "list") {
            list();
        } else if (command == "info") {
            info();
        } else if (command == "get") {
            get(arguments);
        } else if (command == "set") {
            set(arguments);
        } else if (command == "store") {
            store();
        } else if (command == "preset") {
            // Any first argument other than save loads, with the second argument as the path.
            if (arguments.value(0) == "save")
                presetSave(arguments.value(1));
            else
                presetLoad(arguments.value(1));
        } else if (command == "upload") {
            // Any first argument other than algorithm uploads tuning data.
            if (arguments.value(0) == "algorithm")
                uploadAlgorithm(arguments.value(1));
            else
                uploadTuning();
        } else if (command == "upgrade") {
            // The single option value serves whichever of firmware and file is flagged; when both
            // are flagged, upgrade() reads it as a file path, since it checks the file first.
            upgrade(flags.contains("firmware") ? optionValue : QString(), flags.contains("file") ? optionValue : QString());
        } else if (command == "erase-settings") {
            eraseSettings(flags.contains("check"));
        } else if (command == "eeprom") {
            // The EEPROM address defaults to "50" when no option value is given.
            eeprom(arguments.value(0), optionValue.isEmpty() ? QStringLiteral("50") : optionValue);
        }
    } catch (const CliFailure& failure) {
        PrintError(QStringLiteral("brontle-cli: %1: %2").arg(failure.step, failure.text));
        return failure.code;
    } catch (const EditorError& error) {
        PrintError(QStringLiteral("brontle-cli: %1").arg(error.message()));
        return ExitFailed;
    }
    return ExitDone;
}

// ---- list

void CliSession::list()
{
    // With JSON output the devices are collected and printed as one object at the end; otherwise
    // each device is printed as a tab-separated line.
    QJsonArray devices;
    for (const auto& backend : ft::Backends())
        for (const ft::FtDeviceEntry& entry : backend->listDevices()) {
            if (options.json)
                devices.append(QJsonObject{{"backend", backend->name()},
                                           {"serial", entry.serialNumber},
                                           {"description", entry.description}});
            else
                PrintLine(QStringLiteral("%1\t%2\t%3").arg(backend->name(), entry.serialNumber, entry.description));
        }
    if (options.json) printJson({{"devices", devices}});
}

// ---- info, get, set

void CliSession::info()
{
    link();
    requireReport();
    // Taken as a copy, so the values printed below stay as the report gave them.
    const QVector<quint8> reply = ReplyValues;
    const int effectRow = StrToInt(mainState.DeviceEffectNumber);
    const QString effectName = front.effectEntry(effectRow);
    const int instrument = reply.value(infoInstrumentRange);
    // 255 and 186 are the two named instrument ranges; any other byte is shown as its number.
    const QString instrumentText = instrument == 255   ? QStringLiteral("standard")
                                   : instrument == 186 ? QStringLiteral("low")
                                                       : QString::number(instrument);
    const int midi = reply.value(infoMidiChannel);
    // Both 0 and 255 are shown as OMNI.
    const QString midiText = (midi == 0 || midi == 255) ? QStringLiteral("OMNI") : QString::number(midi);
    // A mode byte that does not decode leaves presses empty; both press texts then stay empty, and
    // the raw byte is printed instead.
    const std::optional<FootswitchPresses> presses = DecodeFootswitchMode(reply.value(infoFootswitchMode));
    const QString shortPress = presses ? (presses->shortChangePreset ? "Change Preset" : "Bypass") : QString();
    const QString longPress = presses ? (presses->longBypass ? "Bypass" : "Change Preset") : QString();
    const int tuningIndex = reply.value(infoTuning);
    const QString tuning = GuitarTuningItems().value(tuningIndex, QString::number(tuningIndex));
    // The byte after the tuning index is read as signed, e.g. 254 gives -2.
    const int semitones = qint8(reply.value(infoTuning + 1));
    const EffectParameters& parameters = effectParameters();

    if (options.json) {
        QJsonObject values;
        for (int k = 0; k < ParameterCount; ++k) values.insert(ParameterName(k), double(parameters.value(k)));
        QJsonObject footswitch{{"mode", reply.value(infoFootswitchMode)}};
        if (presses) {
            footswitch.insert("shortPress", shortPress);
            footswitch.insert("longPress", longPress);
        }
        printJson({{"firmware", mainState.DeviceFirmwareVersion.toInt()},
                   {"algorithm", mainState.DeviceAlgorithmVersion},
                   {"effect", mainState.DeviceEffectNumber},
                   {"effectName", effectName},
                   {"bypass", reply.value(infoBypass) == 1},
                   {"storeBypassStatus", reply.value(infoBypassStoring) == 1},
                   {"instrument", instrumentText},
                   {"midiChannel", midiText},
                   {"footswitch", footswitch},
                   {"tuning", tuning},
                   {"semitoneVariation", semitones},
                   {"parameters", values}});
        return;
    }
    PrintLine("firmware: " + mainState.DeviceFirmwareVersion);
    PrintLine("algorithm: " + mainState.DeviceAlgorithmVersion);
    PrintLine("effect: " + mainState.DeviceEffectNumber + (effectName.isEmpty() ? QString() : " (" + effectName + ")"));
    PrintLine("bypass: " + onOff(reply.value(infoBypass)));
    PrintLine("store bypass status: " + onOff(reply.value(infoBypassStoring)));
    PrintLine("instrument: " + instrumentText);
    PrintLine("MIDI channel: " + midiText);
    PrintLine("footswitch mode: " + (presses ? "short press " + shortPress + ", long press " + longPress
                                             : QString::number(reply.value(infoFootswitchMode))));
    // A plus sign is added only for positive values, giving e.g. "+3", "-2" or "0".
    PrintLine(QStringLiteral("tuning: %1, semitones %2%3").arg(tuning, semitones > 0 ? "+" : "").arg(semitones));
    for (int k = 0; k < ParameterCount; ++k)
        PrintLine(QStringLiteral("%1: %2 %3")
                      .arg(ParameterName(k), hexValue(parameters.value(k)), PercentOfRange(k, parameters.value(k))));
}

void CliSession::get(const QStringList& arguments)
{
    std::optional<int> only;
    if (!arguments.isEmpty()) {
        // Arguments are joined with spaces so multi-word names need no quoting; an unknown name is
        // a usage error raised before the pedal is linked.
        only = ParameterIndexOfName(arguments.join(' '));
        if (!only)
            throw CliFailure{ExitUsage, QStringLiteral("get"), QStringLiteral("no parameter is named '%1'").arg(arguments.join(' '))};
    }
    link();
    requireReport();
    const EffectParameters& parameters = effectParameters();
    if (only) {
        const int k = *only;
        const quint32 v = parameters.value(k);
        if (options.json)
            printJson({{"name", ParameterName(k)}, {"value", double(v)}, {"hex", hexValue(v)}, {"percent", PercentOfRange(k, v)}});
        else
            PrintLine(QStringLiteral("%1: %2 %3").arg(ParameterName(k), hexValue(v), PercentOfRange(k, v)));
        return;
    }
    QJsonObject values;
    for (int k = 0; k < ParameterCount; ++k) {
        const quint32 v = parameters.value(k);
        if (options.json)
            values.insert(ParameterName(k), double(v));
        else
            PrintLine(QStringLiteral("%1: %2 %3").arg(ParameterName(k), hexValue(v), PercentOfRange(k, v)));
    }
    if (options.json) printJson({{"parameters", values}});
}

void CliSession::set(const QStringList& arguments)
{
    // The last argument is the value and all the ones before it form the name, e.g. "A B C" gives
    // the name "A B" and the value "C".
    const QString name = arguments.mid(0, arguments.size() - 1).join(' ');
    const std::optional<int> k = ParameterIndexOfName(name);
    if (!k) throw CliFailure{ExitUsage, QStringLiteral("set"), QStringLiteral("no parameter is named '%1'").arg(name)};
    // The value is parsed before linking, so a bad value leaves the pedal untouched.
    const ParameterValueInput input = ParseParameterValue(*k, arguments.last());
    if (!input.value) throw CliFailure{ExitUsage, QStringLiteral("set"), input.problem};
    link();
    requireReport();
    ExchangeLock lock(QStringLiteral("set"));
    // The set fails at once with "the link is busy" if the lock is not acquired.
    if (!lock.acquired()) fail(QStringLiteral("set"), QStringLiteral("the link is busy"));
    // Set after the lock so that fail() reports only messages from the write itself.
    messageMark = int(dialogs.messages.size());
    if (!SendParameterValue(*input.value, *k)) fail(QStringLiteral("set"), QStringLiteral("the parameter write did not go out"));
    // The local copy changes only after the write went out, keeping it in step with the pedal.
    effectParameters().setValue(*k, *input.value);
    step(QStringLiteral("set: %1 = %2").arg(ParameterName(*k), hexValue(*input.value)));
    if (options.json)
        printJson({{"name", ParameterName(*k)}, {"value", double(*input.value)}, {"hex", hexValue(*input.value)}});
}

// ---- store and presets

void CliSession::store()
{
    link();
    requireReport();
    messageMark = int(dialogs.messages.size());
    const StoreOutcome outcome = SaveParametersToPedal(effectParameters());
    // Runs before the outcome is looked at, so an unanswered question ends as a usage failure
    // rather than as Declined.
    checkAnswered();
    switch (outcome) {
        case StoreOutcome::Stored:
            if (options.json)
                printJson({{"stored", true}});
            else if (!options.quiet)
                PrintLine(QStringLiteral("Parameters stored in the pedal"));
            return;
        case StoreOutcome::Declined:
            throw CliFailure{ExitFailed, QStringLiteral("store"), QStringLiteral("not confirmed; nothing stored")};
        case StoreOutcome::Refused:
        case StoreOutcome::NotSent:
            // fail() throws, so these cases never reach the end of the switch.
            fail(QStringLiteral("store"), QStringLiteral("Parameters not stored in the pedal"));
    }
}

void CliSession::presetSave(const QString& path)
{
    link();
    requireReport();
    PresetValues values{};
    // The preset is built from the parameter values held locally after requireReport().
    for (int k = 0; k < ParameterCount; ++k) values[size_t(k)] = effectParameters().value(k);
    // WritePresetFile returns an empty string on success and the reason otherwise.
    if (const QString failure = WritePresetFile(path, PresetText(values)); !failure.isEmpty())
        throw CliFailure{ExitFailed, QStringLiteral("preset save"),
                         QStringLiteral("Error saving file: %1: %2").arg(path, failure)};
    if (options.json)
        printJson({{"file", QFileInfo(path).absoluteFilePath()}, {"saved", true}});
    else if (!options.quiet)
        PrintLine("File saved successfully: " + QFileInfo(path).absoluteFilePath());
}

void CliSession::presetLoad(const QString& path)
{
    // The whole file is checked before the pedal is touched.
    const PresetParse preset = ReadPresetFile(path);
    // values is empty on any problem, and problem names it.
    if (!preset.values)
        throw CliFailure{ExitFailed, QStringLiteral("preset load"),
                         QStringLiteral("Error loading file: %1: %2").arg(path, preset.problem)};
    link();
    requireReport();
    ExchangeLock lock(QStringLiteral("Load Preset"));
    if (!lock.acquired()) fail(QStringLiteral("preset load"), QStringLiteral("the link is busy"));
    messageMark = int(dialogs.messages.size());
    // The loaded lines are logged before the first write.
    LogLoadedPreset(preset.lines);
    if (!WritePresetValues(*preset.values))
        fail(QStringLiteral("preset load"), QStringLiteral("a parameter write did not go out; the pedal holds part of the preset"));
    if (options.json)
        printJson({{"file", QFileInfo(path).absoluteFilePath()}, {"loaded", true}});
    else if (!options.quiet)
        PrintLine("File loaded successfully: " + QFileInfo(path).absoluteFilePath());
}

// ---- uploads

void CliSession::uploadAlgorithm(const QString& which)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,4}$"));
    const bool builtIn = number.match(which).hasMatch();
    // One to four digits name a built-in image, padded to four digits, e.g. 7 gives "Brontle MK3
    // 0007"; anything else is treated as a file path.
    const QString name = builtIn ? ResourceNameOf(QStringLiteral("Brontle MK3 %1").arg(which.toInt(), 4, 10, QChar('0')))
                                 : which;
    // The image is checked before the pedal is touched.
    messageMark = int(dialogs.messages.size());
    // Messages from the image check count from messageMark, so fail() can name why the image was
    // refused.
    const std::optional<QByteArray> image = builtIn ? BuiltInAlgorithmForUpload(name) : AlgorithmFileForUpload(which);
    if (!image) fail(QStringLiteral("algorithm image"), QStringLiteral("the image cannot be uploaded"));
    link();
    requireFirmware();
    ExchangeLock lock(QStringLiteral("Upload Selected"));
    if (!lock.acquired()) fail(QStringLiteral("upload"), QStringLiteral("the link is busy"));
    // Periodic reads stop once the lock is held, before the question and the upload.
    StopPeriodicRead();
    const bool yes = platform::AskYesNo("Upload the selected algorithm?");
    checkAnswered();
    if (!yes) throw CliFailure{ExitFailed, QStringLiteral("upload"), QStringLiteral("not confirmed; nothing sent")};
    // The parameters are backed up only after a Yes, under a label that tells a built-in upload
    // from a file upload.
    BackUpParameters(builtIn ? QStringLiteral("Upload Selected") : QStringLiteral("Load Effect From File"));

    messageMark = int(dialogs.messages.size());
    step("upload: bypass on");
    SetPedalBypass(true);
    // The pause after bypass is 40 ms for a built-in image and 400 ms for a file.
    platform::Sleep(builtIn ? 40 : 400);
    ShowDriverErrors = true;
    Progress progress(options, QStringLiteral("upload"), image->size());
    QByteArray answer;
    AlgorithmUpload::Callbacks cb;
    cb.progress = [&](int percent) {
        // The percentage is turned into bytes for the progress line, e.g. 50 % of a 10,000-byte
        // image shows 5,000 bytes.
        progress.update(QStringLiteral("Writing"), percent, 100, qint64(image->size()) * percent / 100);
    };
    cb.stillNoAnswer = [this] { step("upload: still no answer from the pedal"); };
    cb.answer = [&answer](const QByteArray& text) { answer = text; };
    AlgorithmUpload upload(std::move(cb));
    upload.startWatch();
    int written = 0;
    AlgorithmUpload::Outcome outcome = upload.write(*image, &written);
    progress.finish();
    // The answer is awaited only when the whole image went out; any other outcome goes straight to
    // the switch.
    if (outcome == AlgorithmUpload::Outcome::Done) {
        step(QStringLiteral("upload: %1 bytes sent, waiting for the pedal's answer").arg(written));
        outcome = upload.waitForAnswer(&answer);
    }
    switch (outcome) {
        case AlgorithmUpload::Outcome::Done:
            break;
        case AlgorithmUpload::Outcome::WriteFailed:
            // fail() throws, so this case does not fall into the next one.
            fail(QStringLiteral("upload"), QStringLiteral("upload failed: the image did not go out whole"));
        case AlgorithmUpload::Outcome::LinkLost:
            throw CliFailure{ExitFailed, QStringLiteral("upload"), QStringLiteral("upload failed: the link to the pedal is gone")};
        case AlgorithmUpload::Outcome::NoAnswer:
            throw CliFailure{ExitFailed, QStringLiteral("upload"), QStringLiteral("upload failed: no answer from the pedal")};
    }
    const QString answerText = QString::fromLatin1(answer).trimmed();
    step("upload: the pedal answered " + answerText);
    // The algorithm's number and the gate follow the new image.
    messageMark = int(dialogs.messages.size());
    // A fresh report gives the new algorithm number; an empty version or reply means the pedal did
    // not report after the upload.
    RequestDeviceInfo();
    if (mainState.DeviceAlgorithmVersion.isEmpty() || ReplyValues.isEmpty())
        fail(QStringLiteral("device information after the upload"), QStringLiteral("no report from the pedal"));
    if (options.json)
        printJson({{"answer", answerText}, {"bytes", written}, {"algorithm", mainState.DeviceAlgorithmVersion}});
    else if (!options.quiet)
        PrintLine(QStringLiteral("%1 (algorithm %2)").arg(answerText, mainState.DeviceAlgorithmVersion));
}

void CliSession::uploadTuning()
{
    link();
    requireFirmware();
    messageMark = int(dialogs.messages.size());
    const TuningUploadOutcome outcome = UploadTuningData();
    checkAnswered();
    switch (outcome) {
        case TuningUploadOutcome::Sent:
            // The byte count is half the length of TuningDataMessage, counting two characters per
            // byte.
            if (options.json)
                printJson({{"sent", true}, {"bytes", int(TuningDataMessage().size() / 2)}});
            else if (!options.quiet)
                PrintLine(QStringLiteral("Tuning data sent"));
            return;
        case TuningUploadOutcome::Declined:
            throw CliFailure{ExitFailed, QStringLiteral("upload tuning"), QStringLiteral("not confirmed; nothing sent")};
        case TuningUploadOutcome::Refused:
        case TuningUploadOutcome::NotSent:
            fail(QStringLiteral("upload tuning"), QStringLiteral("the tuning data did not go out"));
    }
}

// ---- firmware upgrade

void CliSession::upgrade(const QString& firmware, const QString& file)
{
    // The image is read and checked before the pedal is touched.
    messageMark = int(dialogs.messages.size());
    // Firmware 14 is used unless the firmware option names another number from 0 to 255.
    int number = 14;
    std::optional<QByteArray> image;
    if (!file.isEmpty()) {
        QByteArray bytes;
        // At most MaxFirmwareImageBytes are read; a non-empty reason means the file could not be
        // used, and the pedal is never linked.
        if (const QString reason = ReadFileUpTo(file, MaxFirmwareImageBytes, &bytes); !reason.isEmpty())
            throw CliFailure{ExitFailed, QStringLiteral("firmware image"), QStringLiteral("Cannot open %1: %2").arg(file, reason)};
        image = bytes;
    } else {
        if (!firmware.isEmpty()) {
            bool ok = false;
            number = firmware.toInt(&ok);
            if (!ok || number < 0 || number > 255)
                throw CliFailure{ExitUsage, QStringLiteral("upgrade"), QStringLiteral("--firmware takes a firmware number, not '%1'").arg(firmware)};
        }
        // Built-in images are looked up as Firmware_ followed by the number, e.g. Firmware_14.
        image = LoadFirmwareImage(QStringLiteral("Firmware_%1").arg(number));
        if (!image) fail(QStringLiteral("firmware image"), QStringLiteral("no built-in firmware %1").arg(number));
    }
    // Images from a file and built-in images both pass this check before link().
    if (const QString problem = FirmwareImageProblem(*image); !problem.isEmpty())
        throw CliFailure{ExitFailed, QStringLiteral("firmware image"),
                         "The firmware image cannot be written: " + problem + "."};

    link();
    // probeSilentPedal() sets bootloaderWaiting during link(), so this choice depends on link()
    // having run just before.
    if (!bootloaderWaiting) {
        // A pedal running its firmware is sent into its bootloader the way
        // "Upgrade Mode" does it.
        if (mainState.DeviceFirmwareVersion == "0" || ReplyValues.isEmpty())
            fail(QStringLiteral("device information"), QStringLiteral("no report from the pedal"));
        step("bootloader entry: firmware " + mainState.DeviceFirmwareVersion);
        messageMark = int(dialogs.messages.size());
        // Upgrade mode is set before the entry message and cleared again only on a Legacy answer.
        mainState.FirmwareUpgradeMode = true;
        const BootloaderEntry entry = EnterBootloaderByMessage();
        checkAnswered();
        switch (entry) {
            case BootloaderEntry::Greeted:
                break;
            case BootloaderEntry::Legacy:
                mainState.FirmwareUpgradeMode = false;
                throw CliFailure{ExitFailed, QStringLiteral("bootloader entry"),
                                 QStringLiteral("firmware %1 cannot be sent into its bootloader by message: unplug the "
                                                "pedal, hold SHIFT while plugging it in, then run upgrade again")
                                     .arg(mainState.DeviceFirmwareVersion)};
            case BootloaderEntry::Declined:
                throw CliFailure{ExitFailed, QStringLiteral("bootloader entry"), QStringLiteral("not confirmed; nothing written")};
            case BootloaderEntry::Refused:
            case BootloaderEntry::NoAnswer:
                fail(QStringLiteral("bootloader entry"), QStringLiteral("Connection to bootloader failed"));
        }
    } else {
        // The editor's own question for a pedal found waiting in its
        // bootloader: erasing it is the player's call (--yes answers it).
        messageMark = int(dialogs.messages.size());
        const bool yes = platform::AskYesNo(BootloaderRecoveryQuestion);
        checkAnswered();
        if (!yes) throw CliFailure{ExitFailed, QStringLiteral("upgrade"), QStringLiteral("not confirmed; nothing written")};
        step("bootloader: the pedal waits in its bootloader; finishing its upgrade");
    }

    // From here on driver errors are not shown; the result of the flash is judged through
    // BootResult.
    ShowDriverErrors = false;
    messageMark = int(dialogs.messages.size());
    BootResult result;
    {
        // The lock covers only the flash and Go, and it is released before ReturnToNormalLink().
        ExchangeLock lock(QStringLiteral("Upgrade Firmware"));
        if (!lock.acquired()) fail(QStringLiteral("upgrade"), QStringLiteral("the link is busy"));
        // The progress total is twice the image size, because every frame is written and then read
        // back.
        Progress progress(options, QStringLiteral("upgrade"), qint64(image->size()) * 2);
        BackUpParameters(QStringLiteral("Firmware Upgrade"));
        FirmwareUpgrader upgrader;
        upgrader.onProgress = [&](const FirmwareUpgrader::Progress& p) {
            // Erase, every frame written, every frame read back, the record.
            const qint64 frames = qMax(0, p.value - 1);
            progress.update(p.step, p.value, p.maximum, qMin<qint64>(frames * ChunkBytes, qint64(image->size()) * 2));
        };
        result = upgrader.upgrade(*image, number);
        progress.finish();
        if (result.ok) {
            step("upgrade: starting the firmware");
            // Go runs only after a successful upgrade, and its result replaces the upgrade's
            // result.
            result = upgrader.go();
        }
    }
    // Only the first line of the failure text is kept, followed by the advice to run the upgrade
    // again.
    if (!result.ok)
        throw CliFailure{ExitFailed, QStringLiteral("upgrade"),
                         BootFailureText(result).section('\n', 0, 0) +
                             QStringLiteral(" The pedal waits in its bootloader; run brontle-cli upgrade again.")};
    step("upgrade: Firmware Upgrade Complete, device will now restart");
    messageMark = int(dialogs.messages.size());
    // The version reported after the return must equal number; for an image read from a file that
    // number is still 14.
    ReturnToNormalLink();
    if (mainState.DeviceFirmwareVersion.toInt() != number)
        fail(QStringLiteral("device information after the upgrade"),
             QStringLiteral("the pedal reports firmware %1").arg(mainState.DeviceFirmwareVersion));
    if (options.json)
        printJson({{"firmware", mainState.DeviceFirmwareVersion.toInt()}, {"upgraded", true}});
    else if (!options.quiet)
        PrintLine("Firmware Upgrade Complete: firmware " + mainState.DeviceFirmwareVersion);
}

// ---- settings memory

QString CliSession::judgeMemoryDump(QByteArray* dump)
{
    // The periodic read collects the dump and shows its verdict.
    capturedDump.clear();
    // Capture is on only during the polling loop; dump lines logged at other times are dropped.
    capturingDump = true;
    // Only messages recorded after mark are searched, so an earlier verdict is not picked up
    // again.
    const int mark = int(dialogs.messages.size());
    const qint64 end = platform::NowMs() + MemoryVerdictWaitMs;
    QString verdict;
    // Polls PeriodicRead every 20 ms for up to MemoryVerdictWaitMs until a message starting with
    // "Memory " appears, and the last such message wins. On timeout the verdict is empty, and dump
    // holds whatever lines arrived.
    while (verdict.isEmpty() && platform::NowMs() < end) {
        PeriodicRead();
        for (const QString& m : dialogs.messages.mid(mark))
            if (m.startsWith(QStringLiteral("Memory "))) verdict = m;
        if (verdict.isEmpty()) platform::Sleep(20);
    }
    capturingDump = false;
    if (dump) *dump = capturedDump;
    return verdict;
}

void CliSession::eraseSettings(bool check)
{
    link();
    requireFirmware();
    messageMark = int(dialogs.messages.size());
    // The memory check is the --check option's, not a question.
    dialogs.preset = [check](const QString& text) -> std::optional<bool> {
        // Only the memory check question gets a preset answer; nullopt leaves any other question
        // to the dialogs.
        if (text == MemoryCheckQuestion) return check;
        return std::nullopt;
    };
    step("erase-settings: erasing");
    const EraseSettingsOutcome outcome = EraseSettings();
    // Cleared right after EraseSettings, so the preset applies to that call only.
    dialogs.preset = nullptr;
    checkAnswered();
    switch (outcome) {
        case EraseSettingsOutcome::Declined:
            throw CliFailure{ExitFailed, QStringLiteral("erase-settings"), QStringLiteral("not confirmed; nothing erased")};
        case EraseSettingsOutcome::Refused:
        case EraseSettingsOutcome::NotSent:
            fail(QStringLiteral("erase-settings"), QStringLiteral("the erase message did not go out"));
        case EraseSettingsOutcome::CheckNotSent:
            fail(QStringLiteral("memory check"), QStringLiteral("the read message did not go out"));
        case EraseSettingsOutcome::Erased:
            if (options.json)
                printJson({{"erased", true}});
            else if (!options.quiet)
                PrintLine(QStringLiteral("Memory has been erased"));
            return;
        // Erased means no check was asked for; CheckStarted continues below to read the memory
        // dump.
        case EraseSettingsOutcome::CheckStarted:
            break;
    }
    step("memory check: reading the memory");
    const QString verdict = judgeMemoryDump(nullptr);
    if (verdict.isEmpty())
        throw CliFailure{ExitFailed, QStringLiteral("memory check"), QStringLiteral("no memory dump from the pedal")};
    // Any verdict other than exactly "Memory is empty" fails the check and is printed as the
    // reason.
    if (verdict != QStringLiteral("Memory is empty")) throw CliFailure{ExitFailed, QStringLiteral("memory check"), verdict};
    if (options.json)
        printJson({{"erased", true}, {"empty", true}});
    else if (!options.quiet)
        PrintLine(QStringLiteral("Memory has been erased; Memory is empty"));
}

void CliSession::eeprom(const QString& action, const QString& address)
{
    link();
    requireFirmware();
    messageMark = int(dialogs.messages.size());
    if (action == "erase") {
        // The question's default answer is No.
        const bool yes = platform::AskYesNo("Erase EEPROM now?", platform::DefaultAnswer::No);
        checkAnswered();
        if (!yes) throw CliFailure{ExitFailed, QStringLiteral("eeprom erase"), QStringLiteral("not confirmed; nothing erased")};
        if (!EraseEEPROM(address)) fail(QStringLiteral("eeprom erase"), QStringLiteral("the erase message did not go out"));
        if (options.json)
            printJson({{"address", address}, {"erased", true}});
        else if (!options.quiet)
            PrintLine("EEPROM " + address + " erased");
        return;
    }
    if (!ReadEEPROM(address)) fail(QStringLiteral("eeprom read"), QStringLiteral("the read message did not go out"));
    QByteArray dump;
    const QString verdict = judgeMemoryDump(&dump);
    // A verdict and a full dump of MemoryBytes bytes are both required, so a partial capture
    // fails.
    if (verdict.isEmpty() || dump.size() != MemoryBytes)
        fail(QStringLiteral("eeprom read"), QStringLiteral("no memory dump from the pedal"));
    if (options.json) {
        printJson({{"address", address},
                   {"bytes", int(dump.size())},
                   {"empty", verdict == QStringLiteral("Memory is empty")},
                   {"data", QString::fromLatin1(dump.toHex().toUpper())}});
        return;
    }
    // Printed 16 bytes per line after a four-digit hex offset, e.g. "0010: FF FF ...".
    for (int offset = 0; offset < dump.size(); offset += 16)
        PrintLine(QStringLiteral("%1: %2").arg(offset, 4, 16, QChar('0')).arg(QString::fromLatin1(dump.mid(offset, 16).toHex(' ').toUpper())));
    // Unless quiet, the verdict goes through PrintError, apart from the dump lines.
    if (!options.quiet) PrintError(verdict);
}

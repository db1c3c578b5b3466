// The whole firmware upgrade of FIRMWARE_14 (erase, write, verify, version
// record, Go) against brontle-virtual-pedal on its pseudo-terminal, three
// ways: the editor with the pedal answering after 1 ms (what the editor
// gets from an adapter it sets to its lowest latency; a pseudo-terminal has
// no latency timer of its own), stm32flash at the pedal's default 16 ms
// (what a stm32flash user gets, as it leaves the adapter's timer alone), and
// stm32flash at 1 ms.  Prints the times, their ratios, the link's limit at
// 1 ms (the time on the wire of every byte both ways, one turnaround per
// reply and the flash's own erase and programming time) and the goals.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "protocol/MainState.h"
#include "console/PrintConsole.h"
#include "firmware/BootloaderProtocol.h"
#include "firmware/FirmwareCommands.h"
#include "firmware/FirmwareUpgrader.h"
#include "pedal/PedalModel.h"
#include "pedal/Stm32Bootloader.h"
#include "platform/Resources.h"
#include "usb/D2XXUnit.h"
#include "usb/DeviceBackends.h"
#include "usb/FtBackend.h"
#include "usb/Link.h"

namespace {

constexpr int DefaultLatencyMs = 16;  // the pedal program's default turnaround (the adapter's default timer)
constexpr int LowLatencyMs = 1;       // an adapter set to its lowest timer
constexpr double BitsPerByte = 10;  // a pseudo-terminal carries 8N1
constexpr double Baud = 115200;

QString pedalProgram()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + "/../brontle-virtual-pedal").absoluteFilePath();
}

struct PedalProcess {
    explicit PedalProcess(const QStringList& arguments)
    {
        process.start(pedalProgram(), arguments);
        process.waitForStarted(10000);
        QByteArray line;
        for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
            process.waitForReadyRead(100);
            line += process.readAllStandardOutput();
        }
        path = QString::fromLocal8Bit(line.left(line.indexOf('\n')).trimmed());
    }
    ~PedalProcess()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(2000);
    }
    QProcess process;
    QString path;
};

// What the link cannot go below for this image, in seconds.
double linkLimitSeconds(int imageBytes, int latencyMs)
{
    const int frames = (imageBytes + 255) / 256;
    const int last = imageBytes - 256 * (frames - 1);
    double hostBytes = 2 + 2;  // erase command and global erase
    double replyBytes = 2;
    int replies = 2;
    double deviceUs = pedal::Stm32Bootloader::kMassEraseUs;
    for (int i = 0; i < frames; ++i) {
        const int n = i == frames - 1 ? last : 256;
        hostBytes += 2 + 5 + (n + 2);  // write: command, address, data frame
        replyBytes += 3;
        replies += 3;
        deviceUs += (n / 2) * pedal::Stm32Bootloader::kHalfWordProgramUs;
        hostBytes += 2 + 5 + 2;  // read back: command, address, count
        replyBytes += 3 + n;
        replies += 3;
    }
    hostBytes += 2 + 5 + 10 + 2 + 5 + 2 + 2 + 5;  // version record, its read-back, Go
    replyBytes += 3 + 3 + 8 + 2;
    replies += 3 + 3 + 2;
    deviceUs += 4 * pedal::Stm32Bootloader::kHalfWordProgramUs;
    const double wireS = (hostBytes + replyBytes) * BitsPerByte / Baud;
    return wireS + replies * latencyMs / 1000.0 + deviceUs / 1e6;
}

// The editor's upgrade through its serial backend; seconds, or -1 on failure.
double editorUpgradeSeconds(const QString& port, const QByteArray& image)
{
    DeviceOptions options;
    options.ports = {port};
    InstallDeviceBackends(options);
    mainState.DeviceSerialNumber = port;
    if (Open_USB_Device_By_Serial_Number(port) != ft::FT_OK) return -1;
    ApplyLinkParameters(BootloaderLinkMode);
    mainState.FirmwareUpgradeMode = true;
    TxBuffer[0] = 0x7F;
    UsbWrite(1);
    if (ReadBootloaderReply() != "79") return -1;

    QElapsedTimer clock;
    clock.start();
    FirmwareUpgrader upgrader;
    BootResult result = upgrader.upgrade(image, 14);
    if (result.ok) result = upgrader.go();
    const double seconds = clock.nsecsElapsed() / 1e9;
    UsbClose();
    ft::ResetDeviceLayer();
    ResetConsoleLog();
    if (!result.ok) std::fprintf(stderr, "%s\n", qPrintable(BootFailureText(result)));
    return result.ok ? seconds : -1;
}

double stm32flashSeconds(const QString& port, const QString& imagePath, const QStringList& extra)
{
    QProcess tool;
    QElapsedTimer clock;
    clock.start();
    tool.start("stm32flash", QStringList{"-m", "8n1"} + extra + QStringList{"-w", imagePath, "-v", "-g", "0x08000000", port});
    if (!tool.waitForFinished(300000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "stm32flash failed: %s\n", tool.readAll().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

void FirmwareUpgradeOverThePseudoTerminal(benchmark::State& state)
{
    const QByteArray image = platform::FindResource("FIRMWARE_14").value_or(QByteArray());
    if (image.isEmpty() || !QFileInfo::exists(pedalProgram())) {
        state.SkipWithError("FIRMWARE_14 or brontle-virtual-pedal missing");
        return;
    }
    QTemporaryDir dir;
    const QString imagePath = dir.filePath("FIRMWARE_14");
    {
        QFile f(imagePath);
        f.open(QIODevice::WriteOnly);
        f.write(image);
    }
    const bool haveTool = !QStandardPaths::findExecutable("stm32flash").isEmpty();
    const QStringList lowLatency{"--latency-ms", QString::number(LowLatencyMs)};
    const QStringList bootloader{"--bootloader", "--firmware", "12"};
    double editor = 0, tool16 = 0, tool1 = 0;
    for (auto _ : state) {
        {
            PedalProcess pedal(bootloader + lowLatency);
            editor = editorUpgradeSeconds(pedal.path, image);
        }
        if (haveTool) {
            PedalProcess pedal(bootloader);
            tool16 = stm32flashSeconds(pedal.path, imagePath, {"-b", "115200"});
        }
        if (haveTool) {
            PedalProcess pedal(bootloader + lowLatency);
            tool1 = stm32flashSeconds(pedal.path, imagePath, {"-b", "115200"});
        }
    }
    const double limit = linkLimitSeconds(int(image.size()), LowLatencyMs);
    state.counters["editor_1ms_s"] = editor;
    state.counters["stm32flash_16ms_s"] = tool16;
    state.counters["stm32flash_1ms_s"] = tool1;
    state.counters["link_limit_1ms_s"] = limit;
    const double vs16 = tool16 > 0 ? editor / tool16 : 0.0;
    const double vs1 = tool1 > 0 ? editor / tool1 : 0.0;
    const double aboveLimit = (editor / limit - 1) * 100;
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    std::printf("editor upgrade at %d ms (erase, write, verify, version record, Go): %.2f s\n", LowLatencyMs, editor);
    std::printf("stm32flash -b 115200 -m 8n1 -w FIRMWARE_14 -v -g 0x08000000 at %d ms: %.2f s, ratio editor/stm32flash %.2f "
                "(goal at most 0.47: %s)\n",
                DefaultLatencyMs, tool16, vs16, verdict(tool16 > 0 && vs16 <= 0.47));
    std::printf("stm32flash ... at %d ms: %.2f s, ratio editor/stm32flash %.2f (goal at most 1.05: %s)\n", LowLatencyMs,
                tool1, vs1, verdict(tool1 > 0 && vs1 <= 1.05));
    std::printf("link limit at 115200 baud 8N1, %d ms turnaround: %.2f s, editor %.1f %% above it (goal within 10 %%: %s)\n",
                LowLatencyMs, limit, aboveLimit, verdict(aboveLimit <= 10));
}
BENCHMARK(FirmwareUpgradeOverThePseudoTerminal)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

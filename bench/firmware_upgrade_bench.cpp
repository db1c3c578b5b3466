// The whole firmware upgrade of FIRMWARE_14 (erase, write, verify, version
// record, Go) against brontle-virtual-pedal on its pseudo-terminal at the
// pedal's default link timing, beside stm32flash writing and verifying the
// same image to the same program.  Prints both times, their ratio and the
// link's limit: the time on the wire of every byte both ways, one
// turnaround per reply and the flash's own erase and programming time.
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

constexpr int LatencyMs = 16;  // the pedal program's default turnaround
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
double linkLimitSeconds(int imageBytes)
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
    return wireS + replies * LatencyMs / 1000.0 + deviceUs / 1e6;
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
    double editor = 0, tool = 0, tool115200 = 0;
    for (auto _ : state) {
        {
            PedalProcess pedal({"--bootloader", "--firmware", "12"});
            editor = editorUpgradeSeconds(pedal.path, image);
        }
        if (haveTool) {
            PedalProcess pedal({"--bootloader", "--firmware", "12"});
            tool = stm32flashSeconds(pedal.path, imagePath, {});
        }
        if (haveTool) {
            PedalProcess pedal({"--bootloader", "--firmware", "12"});
            tool115200 = stm32flashSeconds(pedal.path, imagePath, {"-b", "115200"});
        }
    }
    const double limit = linkLimitSeconds(int(image.size()));
    state.counters["editor_s"] = editor;
    state.counters["stm32flash_s"] = tool;
    state.counters["stm32flash_115200_s"] = tool115200;
    state.counters["link_limit_s"] = limit;
    std::printf("editor upgrade (erase, write, verify, version record, Go): %.2f s\n", editor);
    std::printf("stm32flash -m 8n1 -w FIRMWARE_14 -v -g 0x08000000 (its default 57600 baud): %.2f s, ratio editor/stm32flash %.2f\n",
                tool, tool > 0 ? editor / tool : 0.0);
    std::printf("stm32flash ... -b 115200 (the editor's rate): %.2f s, ratio editor/stm32flash %.2f\n", tool115200,
                tool115200 > 0 ? editor / tool115200 : 0.0);
    std::printf("link limit at 115200 baud 8N1, %d ms turnaround: %.2f s, editor at %.1f %% above it\n", LatencyMs,
                limit, (editor / limit - 1) * 100);
}
BENCHMARK(FirmwareUpgradeOverThePseudoTerminal)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

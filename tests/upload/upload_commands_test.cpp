// "Upload Selected", "Load Effect From File" and "Upload Tuning Data",
// against the in-process virtual pedal and against a scripted device whose
// answers and faults a test chooses.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <functional>

#include "FakeFtDevice.h"
#include "VirtualPedalFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "pedal/PedalModel.h"
#include "protocol/Communication.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PeriodicRead.h"
#include "test_paths.h"
#include "upload/AlgorithmImage.h"
#include "upload/AlgorithmUpload.h"
#include "upload/EffectList.h"
#include "upload/Tunings.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"

namespace {

// The fixture's virtual clock, with a look at the main window after every
// round of event handling: what lblStatus showed, and a hook for acting in
// the middle of a command as a user (or an unplugged cable) could.
class WatchedTiming : public platform::Timing {
public:
    // Installs itself as the platform timing, so every sleep, event round and alive pause the
    // editor makes passes through look(); the destructor puts the fixture's clock back, which is
    // why TearDown resets the watch before the fixture tears down.
    explicit WatchedTiming(VirtualTiming& clock) : clock(clock) { platform::setTiming(this); }
    ~WatchedTiming() override { platform::setTiming(&clock); }
    // Each override forwards to the clock first and only then looks, so statuses and hooks see the
    // window as it stands after the time has passed.
    void sleep(int ms) override
    {
        clock.sleep(ms);
        look();
    }
    void processEvents() override
    {
        clock.processEvents();
        look();
    }
    // Reading the time drives no events, so there is nothing new to look at here.
    qint64 nowUs() override { return clock.nowUs(); }
    void pauseAlive(int ms) override
    {
        clock.pauseAlive(ms);
        look();
    }

    void look()
    {
        // Only a change is recorded: a text that stays up over many rounds is stored once, so
        // indexOf finds the first time it appeared. The formMain check covers rounds run before
        // the main window exists.
        if (formMain && (statuses.isEmpty() || statuses.last() != formMain->lblStatus->text())) {
            statuses << formMain->lblStatus->text();
            // Milliseconds of virtual time, kept at the same index as the text in statuses.
            statusTimesMs << clock.nowUs() / 1000;
        }
        // The hook runs after every round, not once, so each hook guards itself with a flag or a
        // state check to act only once.
        if (during) during();
    }

    QList<qint64> statusTimesMs;  // when each of `statuses` was first seen
    VirtualTiming& clock;
    QStringList statuses;  // every text lblStatus showed, in order
    std::function<void()> during;
};

// Decodes the first line of the named resource from hex; a resource with no lines gives an empty
// array.
QByteArray imageBytes(const QString& resourceName)
{
    LoadResourceLines(resourceName);
    return QByteArray::fromHex(ResourceLines.value(0).toLatin1());
}

TEST(AlgorithmImageBytesTest, WholePairsOnlyAndNoMoreThanTheBuffer)
{
    const struct {
        const char* name;
        QString text;
        int bytes;  // -1: refused
    } cases[] = {
        {"upper and lower case", "0010a0FF", 4},          {"odd digit count: the last digit is dropped", "0010A", 2},
        {"a non-hex pair in the middle", "0010ZZ00", -1}, {"a non-hex second digit", "000G", -1},
        {"65536 bytes", QString(2 * 65536, '7'), 65536},  {"65537 bytes", QString(2 * 65537, '7'), -1},
    };
    // A refused text must give no bytes and a problem message; an accepted one must give no
    // problem and exactly the expected count. For example, "0010A" has five digits, the lone A is
    // dropped, and two bytes remain.
    for (const auto& c : cases) {
        const ImageBytes image = AlgorithmImageBytes(c.text);
        if (c.bytes < 0) {
            EXPECT_TRUE(image.bytes.isEmpty()) << c.name;
            EXPECT_FALSE(image.problem.isEmpty()) << c.name;
        } else {
            EXPECT_TRUE(image.problem.isEmpty()) << c.name;
            EXPECT_EQ(image.bytes.size(), c.bytes) << c.name;
        }
    }
    // The message names the bad pair and its offset: "ZZ" is the third pair, so it sits at byte 2.
    EXPECT_TRUE(AlgorithmImageBytes("0010ZZ00").problem.contains("\"ZZ\" at byte 2"));
}

// ---- against the virtual pedal

class UploadPedalTest : public VirtualPedalFixture {
protected:
    // Links through a scan, selects the first effect and clears the pedal's events, so each test
    // sees only the traffic its own commands cause.
    void SetUp() override
    {
        VirtualPedalFixture::SetUp();
        startEditorRun();
        main = windows->main.get();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
        select(0);
        pedal->model().clearEvents();
    }
    void TearDown() override
    {
        watch.reset();
        VirtualPedalFixture::TearDown();
    }
    // Calls effetto_cliccato with the item itself, so the selection takes effect as a click on the
    // list would.
    void select(int row)
    {
        main->lstEffects->setCurrentRow(row);
        main->effetto_cliccato(main->lstEffects->item(row));
    }
    // Messages the pedal took in, in order, from the first bypass on (dial
    // writes of the link may still arrive before it).
    QList<pedal::PedalModel::Event> received() const
    {
        // Events of kind 'R' are skipped until the first one whose bytes are 0D01; from then on
        // every 'R' event is kept, in order.
        QList<pedal::PedalModel::Event> list;
        for (const auto& e : pedal->model().events())
            if (e.kind == 'R' && (!list.isEmpty() || e.bytes == QByteArray::fromHex("0D01"))) list << e;
        return list;
    }
    // The percentage lblStatus shows while the image goes out, or -1.
    int percentShown() const
    {
        // The 13 characters of "Uploading... " come before the number and the 2 of " %" after it:
        // "Uploading... 42 %" has 17 characters, giving mid(13, 2), which is "42". A status
        // without the " %" suffix gives -1.
        const QString s = main->lblStatus->text();
        if (!s.startsWith("Uploading... ") || !s.endsWith(" %")) return -1;
        return s.mid(13, s.size() - 15).toInt();
    }
    // Whether the pedal took in a bypass, an image or tuning data at all.
    bool tookUploadBytes() const
    {
        // More than 100 bytes counts as an image or tuning data, so short messages sent by the
        // link itself are not mistaken for an upload.
        for (const auto& e : pedal->model().events())
            if (e.kind == 'R' && (e.bytes == QByteArray::fromHex("0D01") || e.bytes.size() > 100)) return true;
        return false;
    }
    WatchedTiming& watched()
    {
        // Built on first use, so tests that never ask for it keep running on the plain clock.
        if (!watch) watch = std::make_unique<WatchedTiming>(timing);
        return *watch;
    }

    TformMain* main = nullptr;
    std::unique_ptr<WatchedTiming> watch;
};

TEST_F(UploadPedalTest, UploadSelectedSendsImage0015AfterTheBypassAndShowsTheAnswer)
{
    WatchedTiming& w = watched();
    // The window mid-upload, for a person to look at.
    QImage shot;
    // Grabs the window only once, in the first round that shows 30 percent or more.
    w.during = [&] {
        if (shot.isNull() && percentShown() >= 30) shot = main->grab().toImage();
    };
    dialogs.answerYes();
    clickButton("btnUpload");

    EXPECT_EQ(dialogs.questions, QStringList{"Upload the selected algorithm?"});
    const auto messages = received();
    // The first three messages are expected in order: the bypass, the image, then the
    // device-information request.
    ASSERT_GE(messages.size(), 3);
    EXPECT_EQ(messages[0].bytes.toHex().toUpper(), "0D01");
    const QByteArray image = messages[1].bytes;
    EXPECT_EQ(image.size(), 4256);
    EXPECT_EQ(image, imageBytes("Brontle_MK3_0015"));
    EXPECT_TRUE(image.startsWith(QByteArray::fromHex("0010A000270007")));
    // Event times are in microseconds, so 40000 is 40 ms.
    EXPECT_GE(messages[1].us - messages[0].us, 40000) << "the image follows the bypass after 40 ms";
    EXPECT_EQ(messages[2].bytes.toHex().toUpper(), "0200") << "then the device information";

    const QStringList log = ConsoleLines();
    for (const char* line : {"resource name: Brontle_MK3_0015", "size: 4256", "num of bytes: 4256", "write to device",
                             "received: ALGORITHM LOADED!"})
        EXPECT_TRUE(log.contains(line)) << line;
    // 128 bytes are 256 hex digits, so the log carries the first 256 characters of the resource
    // line.
    EXPECT_TRUE(log.contains("filecontent (first 128 bytes): " + ResourceLines.value(0).left(256)));
    EXPECT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!");
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 0015");
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    EXPECT_TRUE(main->Timer_USB_Read->isActive());

    // Progress on the wire: rising percentages up to 100, then the wait.
    QList<int> percents;
    // Parses each recorded status the same way percentShown() does.
    for (const QString& s : w.statuses)
        if (s.startsWith("Uploading... ") && s.endsWith(" %")) percents << s.mid(13, s.size() - 15).toInt();
    ASSERT_GE(percents.size(), 5) << w.statuses.join(" | ").toStdString();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LT(percents.first(), 50);
    EXPECT_EQ(percents.last(), 100);
    ASSERT_FALSE(shot.isNull());
    const QString folder = QStringLiteral(BRONTLE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/main_upload_progress.png"));
    // The bare "Uploading..." marks the wait for the answer. It must come after the 100 % line and
    // before the answer.
    const int waiting = int(w.statuses.indexOf("Uploading..."));
    EXPECT_GT(waiting, int(w.statuses.indexOf("Uploading... 100 %")));
    EXPECT_GT(int(w.statuses.indexOf("ALGORITHM LOADED!")), waiting);
}

TEST_F(UploadPedalTest, TheAlgorithmGateFollowsTheUploadedImage)
{
    // A second list row for image 0014, which select(1) then picks.
    main->lstEffects->addItem("Brontle MK3 0014");
    // The gate's warning comes as a message box, which the dialogs must accept.
    dialogs.expectMessages();
    select(1);
    dialogs.answerYes();
    clickButton("btnUpload");
    EXPECT_EQ(pedal->model().state().algorithmNumber, 0x0014);
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 0014");
    EXPECT_TRUE(dialogs.messages.join('\n').contains("Upload the latest version of Brontle MK3 algorithm"));
    EXPECT_FALSE(main->btnRequest->isEnabled()) << "the gate stops the pedal commands";
    EXPECT_TRUE(main->btnUpload->isEnabled());
    // The upload's own report is not a Request click: a gate stopping it
    // must not leave the window deaf to its controls.
    EXPECT_FALSE(mainState.LoadingFromPedal);

    // Uploading 0015 again must lift the gate without showing any message.
    select(0);
    dialogs.messages.clear();
    dialogs.answerYes();
    clickButton("btnUpload");
    EXPECT_EQ(pedal->model().state().algorithmNumber, 0x0015);
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 0015");
    EXPECT_TRUE(main->btnRequest->isEnabled()) << "the gate is gone";
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(UploadPedalTest, DeclinedOrImpossibleUploadsSendNothing)
{
    // Declining the question must send nothing and start the periodic read again.
    dialogs.answerNo();
    clickButton("btnUpload");
    EXPECT_FALSE(tookUploadBytes());
    EXPECT_TRUE(main->Timer_USB_Read->isActive()) << "No starts the periodic read again";
    EXPECT_FALSE(main->UploadCheckTimer->isActive());

    dialogs.answerNo();
    click("menuUploadTuningsData");
    EXPECT_FALSE(tookUploadBytes());
    // The tuning text is built and logged before the question, so it appears even though the
    // answer is No.
    EXPECT_TRUE(ConsoleLines().last().startsWith("tuning data: ")) << "logged before the question";

    // A selection whose entry names no image.
    SelectedEffectName = "Brontle MK3 0099";
    dialogs.expectMessages();
    dialogs.answerYes();
    clickButton("btnUpload");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Error loading resource: "));
    EXPECT_FALSE(tookUploadBytes()) << "not even the bypass";
    EXPECT_TRUE(main->Timer_USB_Read->isActive());
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    // The status line keeps the text the link set, since nothing was sent.
    EXPECT_EQ(main->lblStatus->text(), "Status: ");
}

TEST_F(UploadPedalTest, OtherCommandsAreRefusedWhileTheImageGoesOut)
{
    WatchedTiming& w = watched();
    bool clicked = false;
    // At the first round showing 50 percent or more, tries Request and Unlink once each; both must
    // be refused and logged while the link stays up.
    w.during = [&] {
        if (!clicked && percentShown() >= 50) {
            clicked = true;
            clickButton("btnRequest");
            click("menuDisconnect");
        }
    };
    dialogs.answerYes();
    clickButton("btnUpload");
    ASSERT_TRUE(clicked) << w.statuses.join(" | ").toStdString();
    const QStringList log = ConsoleLines();
    EXPECT_TRUE(log.contains("link busy: Request refused while waiting for the pedal"));
    EXPECT_TRUE(log.contains("link busy: Unlink refused while waiting for the pedal"));
    EXPECT_TRUE(mainState.DeviceLinked);
    const auto messages = received();
    ASSERT_GE(messages.size(), 2);
    // The image arrived as one message equal to the resource, with no other message between its
    // bytes.
    EXPECT_EQ(messages[1].bytes, imageBytes("Brontle_MK3_0015")) << "nothing came between the image's bytes";
    EXPECT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!");
}

TEST_F(UploadPedalTest, UnpluggingDuringTheWriteEndsTheUploadCleanly)
{
    WatchedTiming& w = watched();
    w.during = [&] {
        // Unplugs once, at 40 percent; present() going false stops the hook from acting again.
        if (pedal->present() && percentShown() >= 40) pedal->unplug();
    };
    dialogs.expectMessages();  // the driver's error box
    dialogs.answerYes();
    clickButton("btnUpload");
    EXPECT_FALSE(pedal->present());
    EXPECT_EQ(main->lblStatus->text(), "Upload Failed");
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    // The progress never reached 100 %, since the write broke off.
    EXPECT_FALSE(w.statuses.contains("Uploading... 100 %"));
    EXPECT_TRUE(ConsoleLines().last().startsWith("upload failed: "));
}

TEST_F(UploadPedalTest, UnlinkingDuringTheWaitEndsTheUploadWithoutThePeriodicRead)
{
    WatchedTiming& w = watched();
    // What the link layer does when it finds the pedal gone.
    w.during = [&] {
        // Fires on the bare "Uploading..." status, the wait for the answer. Clearing DeviceLinked
        // makes the hook act only once.
        if (mainState.DeviceLinked && main->lblStatus->text() == "Uploading...") {
            mainState.DeviceLinked = false;
            StopPeriodicRead();
        }
    };
    // With 3000 ms of latency the answer cannot arrive before the unlink ends the wait.
    pedal->setLatencyMs(3000);  // the answer would come late
    dialogs.answerYes();
    const qint64 start = timing.now;
    clickButton("btnUpload");
    // Virtual time is in microseconds: 2,000,000 is 2 s, well under the pedal's 3 s latency.
    EXPECT_LT(timing.now - start, 2'000'000) << "the wait ended at once";
    EXPECT_EQ(main->lblStatus->text(), "Upload Failed");
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    EXPECT_FALSE(main->Timer_USB_Read->isActive()) << "no periodic read on an unlinked pedal";
}

TEST_F(UploadPedalTest, TuningDataGoesOutAfterTheBypassAndThePedalKeepsIt)
{
    dialogs.answerYes();
    click("menuUploadTuningsData");
    EXPECT_EQ(dialogs.questions, QStringList{"Upload Tuning Data?"});
    // Moves virtual time 200 ms on, then tells the pedal the host is there before its events are
    // read.
    timing.advanceMs(200);
    pedal->hostAvailable();
    const auto messages = received();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].bytes.toHex().toUpper(), "0D01");
    const QByteArray data = messages[1].bytes;
    // One leading byte, then the 640 table bytes that TuningDataText spells out in 1280 hex
    // digits; mid(1) drops the leading byte before the comparison with what the pedal stored.
    ASSERT_EQ(data.size(), 641);
    EXPECT_TRUE(data.startsWith(QByteArray::fromHex("0E007FF5EC")));
    EXPECT_TRUE(data.endsWith(QByteArray::fromHex("FF8137C0")));
    // At least 400 ms of virtual time, 400000 microseconds, lies between the bypass and the data.
    EXPECT_GE(messages[1].us - messages[0].us, 400000);
    EXPECT_EQ(pedal->model().state().tuningData, data.mid(1));
    EXPECT_EQ(pedal->model().state().tuningData, QByteArray::fromHex(TuningTable().join("").toLatin1()));
    const QStringList log = ConsoleLines();
    EXPECT_TRUE(log.contains("num_of_bytes: 641"));
    EXPECT_TRUE(log.contains("tuning data: " + TuningTable().join("")));
    // The last two sleeps of the command are 400 ms and then 100 ms.
    EXPECT_EQ(timing.sleeps.mid(timing.sleeps.size() - 2), (QList<int>{400, 100}));
}

TEST_F(UploadPedalTest, TuningUploadKeepsTheWindowAliveAndTheSwitchShowsTheBypass)
{
    TformFXsettings* fx = windows->fxSettings.get();
    ASSERT_FALSE(fx->swtBypass->isChecked()) << "the pedal runs its effect after the link";
    // A leftover failure text, which the tuning upload must replace.
    main->lblStatus->setText("Upload Failed");
    timing.sleeps.clear();
    QStringList statusInPauses;
    // Runs in each alive pause: it records the status shown there and clicks Request, which must
    // be refused, so the message count below stays at two.
    timing.duringAlivePause = [&](int) {
        statusInPauses << main->lblStatus->text();
        clickButton("btnRequest");  // refused while the command runs
    };
    dialogs.answerYes();
    click("menuUploadTuningsData");
    timing.duringAlivePause = nullptr;
    timing.advanceMs(200);
    pedal->hostAvailable();

    // The same 400 ms and 100 ms waits, now taken as alive pauses, each showing its own status
    // text.
    EXPECT_EQ(timing.alivePauses, (QList<int>{400, 100}));
    EXPECT_EQ(statusInPauses, (QStringList{QStringLiteral("Switching the pedal to bypass\u2026"),
                                           QStringLiteral("Sending tuning data\u2026")}));
    EXPECT_EQ(main->lblStatus->text(), "Status: ") << "the earlier upload's failure is gone";
    EXPECT_TRUE(fx->swtBypass->isChecked()) << "the switch shows the bypass the upload left";
    EXPECT_TRUE(pedal->model().state().bypass);
    const auto messages = received();
    ASSERT_EQ(messages.size(), 2) << "the switch sent nothing of its own, the refused Request nothing either";
    EXPECT_EQ(messages[1].bytes.size(), 641);
}

TEST_F(UploadPedalTest, TheAlgorithmGateFollowsAnImageLoadedFromFile)
{
    // Writes the built-in 0014 image into the docs folder, so loading it from a file must behave
    // like uploading it.
    const QString file = QDir(environment.docs.path()).filePath("0014.dat");
    writeFile(file, imageBytes(ResourceNameOf("Brontle MK3 0014")));
    main->lblStatus->setText("Upload Failed");
    dialogs.expectMessages();
    dialogs.answerFile(file);
    dialogs.answerYes();
    timing.sleeps.clear();
    QString statusInPause;
    // Each pause overwrites the text, so it ends up holding what the last pause showed.
    timing.duringAlivePause = [&](int) { statusInPause = main->lblStatus->text(); };
    click("menuLoadAlgorithmFromFile");
    timing.duringAlivePause = nullptr;

    EXPECT_EQ(timing.alivePauses.value(0), 400);
    EXPECT_EQ(statusInPause, QStringLiteral("Switching the pedal to bypass\u2026"));
    EXPECT_EQ(pedal->model().state().algorithmNumber, 0x0014);
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 0014") << "the report followed the upload";
    EXPECT_TRUE(dialogs.messages.join('\n').contains("Upload the latest version of Brontle MK3 algorithm"));
    EXPECT_FALSE(main->btnRequest->isEnabled()) << "the gate stops the pedal commands";
    EXPECT_TRUE(main->btnUpload->isEnabled());
    EXPECT_FALSE(mainState.LoadingFromPedal);
}

TEST_F(UploadPedalTest, ANewLinkClearsTheStatusLine)
{
    // A leftover failure text, which the new link must clear.
    main->lblStatus->setText("Upload Failed");
    click("menuDisconnect");
    dialogs.expectMessages();
    click("menuScan");
    ASSERT_TRUE(mainState.DeviceLinked);
    EXPECT_EQ(main->lblStatus->text(), "Status: ");
}

// ---- against a scripted device

class UploadScriptedTest : public EditorFixture {
protected:
    // Installs the scripted device before the editor starts, opens it by serial number and marks
    // the link as up by hand, with the periodic read running, so each test starts linked without a
    // scan. The watch is created here, so every scripted test records statuses.
    void SetUp() override
    {
        EditorFixture::SetUp();
        fake = FakeFtDevice::install();
        startEditor();
        main = windows->main.get();
        ASSERT_EQ(Open_USB_Device_By_Serial_Number("BR000015"), ft::FT_OK);
        mainState.DeviceLinked = true;
        main->EnableUSBobjects(true);
        main->Timer_USB_Read->start();
        watch = std::make_unique<WatchedTiming>(timing);
        folder = environment.docs.path();
    }
    void TearDown() override
    {
        watch.reset();
        EditorFixture::TearDown();
    }
    FakeFtDevice::Device& device() { return fake->device(); }
    // Writes the bytes into the docs folder and returns the full path, for a dialog answer.
    QString writeDat(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(folder).filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // The report of a pedal that the upload left bypassed.
    static QByteArray bypassedReport()
    {
        // A fresh model with only bypass set, so the report shows the bypass the upload leaves
        // behind.
        pedal::PedalModel model;
        model.state().bypass = true;
        return model.deviceInformationReply();
    }
    // The pedal answers `answer` `afterMs` after the last byte of `size` bytes,
    // and the device-information request that follows the upload with its
    // report.
    void answerAfter(int size, const QByteArray& answer, int afterMs)
    {
        // The counter is shared, so every call of the stored lambda adds to the same total after
        // answerAfter returns.
        auto total = std::make_shared<int>(0);
        device().onWrite = [=](FakeFtDevice::Device& d, const QByteArray& bytes) {
            // The bypass and the device-information request do not count toward the image. Every
            // other write adds its size, and the answer is scheduled only when the total reaches
            // `size` exactly. For example, with size 300 the answer comes after the last piece,
            // and never if the total jumps past 300.
            if (bytes == QByteArray::fromHex("0D01")) return;
            if (bytes == QByteArray::fromHex("0200")) {
                d.arrive(bypassedReport());
                return;
            }
            *total += int(bytes.size());
            if (*total == size) d.arrive(answer, afterMs);
        };
    }
    QByteArray sentAfterBypass() const
    {
        QByteArray all;
        const auto& writes = fake->device().writes;
        // The device-information request ends the upload; what follows it
        // belongs to the report.
        for (int i = 1; i < writes.size() && writes[i] != QByteArray::fromHex("0200"); ++i) all += writes[i];
        return all;
    }
    // A well-formed algorithm image of `size` bytes (at least 135): the
    // header, one DSP write carrying a byte pattern, the closing byte.
    static QByteArray pattern(int size)
    {
        // The first three bytes hold the size, high byte first: 65536 gives 01 00 00, and 300
        // gives 00 01 2C.
        QByteArray b(size, '\0');
        b[0] = char(size >> 16);
        b[1] = char(size >> 8);
        b[2] = char(size);
        b[127] = 0x12;
        // n is the number of pattern bytes; bytes 129 and 130 hold n + 3, and 131 to 133 stay
        // zero. For size 300, n = 165, the field holds 168 and the closing byte sits at 299, the
        // last byte.
        const int n = size - 135;
        b[128] = 0x01;
        b[129] = char((n + 3) >> 8);
        b[130] = char(n + 3);
        // Adding i / 256 shifts each 256-byte block, so the pattern does not repeat block by
        // block.
        for (int i = 0; i < n; ++i) b[134 + i] = char((i * 7 + i / 256) & 0xFF);
        b[134 + n] = 0x06;
        return b;
    }

    std::shared_ptr<FakeFtDevice> fake;
    TformMain* main = nullptr;
    std::unique_ptr<WatchedTiming> watch;
    QString folder;
};

TEST_F(UploadScriptedTest, AFileOf65536BytesGoesOutWholeAndTheFolderIsRemembered)
{
    const QByteArray bytes = pattern(65536);
    const QString path = writeDat("full.dat", bytes);
    answerAfter(65536, "ALGORITHM LOADED!", 300);
    dialogs.answerFile(path);
    dialogs.answerYes();
    click("menuLoadAlgorithmFromFile");

    // The first open dialog has an empty start folder.
    EXPECT_EQ(dialogs.fileDialogs.value(0), "open|||Dat files (*.dat)");
    EXPECT_EQ(dialogs.questions, QStringList{"Upload the selected algorithm?"});
    ASSERT_FALSE(device().writes.isEmpty());
    EXPECT_EQ(device().writes[0], QByteArray::fromHex("0D01"));
    EXPECT_EQ(sentAfterBypass(), bytes);
    EXPECT_TRUE(timing.sleeps.contains(400));
    const QStringList log = ConsoleLines();
    EXPECT_TRUE(log.contains("Opening - " + path));
    EXPECT_TRUE(log.contains("65536 Bytes Sent ..."));
    // 17 is the length of "ALGORITHM LOADED!"; the second line, with 0, comes from a read that
    // found nothing more.
    EXPECT_TRUE(log.contains("num of bytes received from device: 17"));
    EXPECT_TRUE(log.contains("num of bytes received from device: 0"));
    EXPECT_TRUE(log.contains("received: ALGORITHM LOADED!"));
    EXPECT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!");
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    EXPECT_TRUE(main->Timer_USB_Read->isActive());
    // Like "Upload Selected", the report follows the new image.
    EXPECT_EQ(device().writes.count(QByteArray::fromHex("0200")), 1) << "device information after the upload";

    // The next dialog starts in the folder of the file chosen last.
    dialogs.answerFile(QString());
    click("menuLoadAlgorithmFromFile");
    EXPECT_EQ(dialogs.fileDialogs.value(1), "open||" + folder + "|Dat files (*.dat)");
}

TEST_F(UploadScriptedTest, ABareFileNameIsTakenFromTheRememberedFolder)
{
    const QByteArray first = pattern(300);
    const QByteArray second = pattern(600);
    answerAfter(300, "ALGORITHM LOADED!", 50);
    dialogs.answerFile(writeDat("first.dat", first));
    dialogs.answerYes();
    click("menuLoadAlgorithmFromFile");
    ASSERT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!");

    const QString secondPath = writeDat("second.dat", second);
    // The bare name cannot resolve in the working directory, so only the remembered folder can
    // explain the path logged below.
    ASSERT_FALSE(QFileInfo::exists(QDir::current().filePath("second.dat")));
    // Cleared so that sentAfterBypass() sees only the second upload.
    device().writes.clear();
    answerAfter(600, "ALGORITHM LOADED!", 50);
    dialogs.answerFile("second.dat");
    dialogs.answerYes();
    click("menuLoadAlgorithmFromFile");
    EXPECT_EQ(dialogs.fileDialogs.value(1), "open||" + folder + "|Dat files (*.dat)");
    EXPECT_TRUE(ConsoleLines().contains("Opening - " + secondPath));
    EXPECT_EQ(sentAfterBypass(), second);
    EXPECT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!");
}

TEST_F(UploadScriptedTest, FilesThatCannotGoOutWholeAreRefusedBeforeAnythingIsSent)
{
    dialogs.expectMessages();
    const struct {
        const char* name;
        QString path;
        const char* shown;
    } cases[] = {
        {"one byte too many", writeDat("big.dat", pattern(65537)), "at most 65536"},
        {"empty", writeDat("empty.dat", QByteArray()), "is empty"},
        {"missing", QDir(folder).filePath("gone.dat"), "Cannot read "},
    };
    // Each refusal shows exactly one message and asks no question, writes nothing, and leaves the
    // upload watchdog stopped and the periodic read running.
    for (const auto& c : cases) {
        dialogs.messages.clear();
        dialogs.answerFile(c.path);
        click("menuLoadAlgorithmFromFile");
        ASSERT_EQ(dialogs.messages.size(), 1) << c.name;
        EXPECT_TRUE(dialogs.messages[0].contains(c.shown)) << c.name << ": " << dialogs.messages[0].toStdString();
        EXPECT_TRUE(dialogs.questions.isEmpty()) << c.name;
        EXPECT_TRUE(device().writes.isEmpty()) << c.name;
        EXPECT_FALSE(main->UploadCheckTimer->isActive()) << c.name;
        EXPECT_TRUE(main->Timer_USB_Read->isActive()) << c.name;
    }
    // Declined and cancelled: nothing sent, the timers as they were.
    dialogs.answerFile(writeDat("ok.dat", pattern(300)));
    dialogs.answerNo();
    click("menuLoadAlgorithmFromFile");
    dialogs.answerFile(QString());
    click("menuLoadAlgorithmFromFile");
    EXPECT_TRUE(device().writes.isEmpty());
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    EXPECT_TRUE(main->Timer_USB_Read->isActive());
}

TEST_F(UploadScriptedTest, AnAnswerAfterSevenSecondsReplacesUploadFailed)
{
    // The answer comes 7 s after the last byte, after the status has already turned to "Upload
    // Failed".
    answerAfter(500, "ALGORITHM LOADED!", 7000);
    dialogs.answerFile(writeDat("late.dat", pattern(500)));
    dialogs.answerYes();
    click("menuLoadAlgorithmFromFile");
    const int failed = int(watch->statuses.indexOf("Upload Failed"));
    ASSERT_GE(failed, 0) << watch->statuses.join(" | ").toStdString();
    EXPECT_GT(int(watch->statuses.indexOf("ALGORITHM LOADED!")), failed);
    EXPECT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!");
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    EXPECT_TRUE(main->Timer_USB_Read->isActive());
}

TEST_F(UploadScriptedTest, ASilentPedalEndsTheWaitAfterTwentySeconds)
{
    dialogs.answerFile(writeDat("silent.dat", pattern(500)));
    dialogs.answerYes();
    qint64 sentAt = 0;
    // Records the time of every write, so sentAt ends as the time of the latest one and the wait
    // is measured from it.
    device().onWrite = [&](FakeFtDevice::Device&, const QByteArray&) { sentAt = timing.now; };
    click("menuLoadAlgorithmFromFile");
    const qint64 waited = timing.now - sentAt;
    // Between 19 and 21 s of virtual time, in microseconds.
    EXPECT_GE(waited, 19'000'000);
    EXPECT_LT(waited, 21'000'000);
    EXPECT_EQ(main->lblStatus->text(), "Upload Failed");
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    EXPECT_TRUE(main->Timer_USB_Read->isActive());
    EXPECT_TRUE(ConsoleLines().contains("upload failed: no answer from the pedal"));
}

TEST_F(UploadScriptedTest, TheAnswerIsShownAsSentNeverPaddedWithOlderBytes)
{
    // Filled with 'X' so that any older bytes padding the answer would show up in the status.
    RxBuffer.fill(quint8('X'));
    answerAfter(200, "OK", 10);
    dialogs.answerFile(writeDat("short.dat", pattern(200)));
    dialogs.answerYes();
    click("menuLoadAlgorithmFromFile");
    EXPECT_EQ(main->lblStatus->text(), "OK");
    EXPECT_TRUE(ConsoleLines().contains("received: OK"));

    // An answer in two pieces is shown whole.
    device().onWrite = nullptr;
    device().writes.clear();
    auto total = std::make_shared<int>(0);
    // Same scheme as answerAfter, but the answer arrives in two parts, 5 ms and 40 ms after the
    // last image byte.
    device().onWrite = [total](FakeFtDevice::Device& d, const QByteArray& bytes) {
        if (bytes == QByteArray::fromHex("0D01")) return;
        if (bytes == QByteArray::fromHex("0200")) {
            d.arrive(bypassedReport());
            return;
        }
        *total += int(bytes.size());
        if (*total == 200) {
            d.arrive("ALGORITHM", 5);
            d.arrive(" LOADED!", 40);
        }
    };
    dialogs.answerFile(writeDat("split.dat", pattern(200)));
    dialogs.answerYes();
    click("menuLoadAlgorithmFromFile");
    EXPECT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!");
}

TEST_F(UploadScriptedTest, AFailedWriteEndsTheUploadAtOnce)
{
    dialogs.expectMessages();                // the driver's box for FT_Write
    // The fake lets three FT_Write calls through before failing, and 3 calls are the bypass and
    // two pieces, so exactly two pieces follow the bypass.
    device().failuresAfter["FT_Write"] = 3;  // the bypass and two pieces go out
    dialogs.answerFile(writeDat("fail.dat", pattern(4000)));
    dialogs.answerYes();
    const qint64 start = timing.now;
    click("menuLoadAlgorithmFromFile");
    EXPECT_EQ(sentAfterBypass().size(), 2 * AlgorithmUpload::PieceBytes);
    EXPECT_TRUE(ConsoleLines().contains(QString::number(2 * AlgorithmUpload::PieceBytes) + " Bytes Sent ..."));
    EXPECT_EQ(main->lblStatus->text(), "Upload Failed");
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    EXPECT_TRUE(main->Timer_USB_Read->isActive());
    // Under 1 s of virtual time, in microseconds.
    EXPECT_LT(timing.now - start, 1'000'000) << "no wait for an answer to half an image";

    // A link that fails while waiting ends the wait too.
    device().failuresAfter.clear();
    device().failures.clear();
    device().calls.clear();
    // Any 200-byte write, the whole pattern(200) image, makes the device unplug itself 100 ms
    // later.
    device().onWrite = [](FakeFtDevice::Device& d, const QByteArray& bytes) {
        if (bytes.size() == 200) d.unplug(100);
    };
    dialogs.answerFile(writeDat("unplug.dat", pattern(200)));
    dialogs.answerYes();
    const qint64 again = timing.now;
    click("menuLoadAlgorithmFromFile");
    EXPECT_EQ(main->lblStatus->text(), "Upload Failed");
    EXPECT_LT(timing.now - again, 2'000'000);
    EXPECT_TRUE(ConsoleLines().contains("upload failed: the link to the pedal is gone"));
    EXPECT_FALSE(main->UploadCheckTimer->isActive()) << "the watchdog stops with the wait";
    EXPECT_TRUE(main->Timer_USB_Read->isActive()) << "still linked: the periodic read runs again";
}

}  // namespace

// Only a file that is a whole algorithm image reaches the pedal; anything
// else is named with its fault, and not even the bypass goes out.
TEST_F(UploadScriptedTest, AFileThatIsNoAlgorithmImageSendsNothing)
{
    // Fills the buffer with a deterministic byte sequence, the same on every run.
    QByteArray random(3000, '\0');
    for (int i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
    const QByteArray good = pattern(4000);
    // The program ends 32 bytes early; one byte of the zero padding is not zero.
    const auto paddedWithAOne = [&good] {
        QByteArray b = good;
        const int n = 4000 - 135 - 32;
        b[129] = char((n + 3) >> 8);
        b[130] = char(n + 3);
        b[134 + n] = 0x06;
        for (int i = 134 + n + 1; i < b.size(); ++i) b[i] = 0;
        b[3990] = 1;
        return b;
    };
    const auto changed = [&good](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* shown;
    } cases[] = {
        {"random bytes", random, "not an algorithm image"},
        {"shorter than a header", good.left(100), "too few for the 128-byte header"},
        {"length field off by one", changed(2, char(good[2] + 1)), "length of 4001 bytes"},
        {"cut short", good.left(3500), "holds 3500"},
        {"no 12 marker", changed(127, 0x13), "byte 127"},
        {"unknown message", changed(128, 0x02), "DSP program is damaged"},
        {"write for another device", changed(131, 0x01), "not for device 0"},
        {"no closing byte", changed(good.size() - 1, 0x00), "DSP program is damaged"},
        {"padding that is not zero", paddedWithAOne(), "not zero padding"},
    };
    dialogs.expectMessages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is named after the case, with spaces turned into dashes, so each case gets its
        // own path.
        const QString path = writeDat(QString::fromLatin1(c.name).replace(' ', '-') + ".dat", c.bytes);
        device().writes.clear();
        dialogs.messages.clear();
        dialogs.answerFile(path);
        click("menuLoadAlgorithmFromFile");
        ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
        EXPECT_TRUE(dialogs.messages[0].startsWith(path + " is not an algorithm image: ")) << dialogs.messages[0].toStdString();
        EXPECT_TRUE(dialogs.messages[0].contains(c.shown)) << dialogs.messages[0].toStdString();
        EXPECT_TRUE(device().writes.isEmpty()) << "sent: " << device().writes.size() << " writes";
        // The question list is never cleared in the loop, so only its last entry tells whether
        // this case asked to upload.
        EXPECT_TRUE(dialogs.questions.isEmpty() || dialogs.questions.last() != "Upload the selected algorithm?")
            << "no question for a file that cannot go";
    }
}

// The built-in images pass the same check, so "Upload Selected" is unchanged
// for them, and a file holding one goes out whole.
TEST(AlgorithmImageCheck, EveryBuiltInImagePasses)
{
    // The names are zero-padded to four digits: 8 gives Brontle_MK3_0008, and 15 gives
    // Brontle_MK3_0015.
    for (int n = 8; n <= 15; ++n) {
        const QString name = QStringLiteral("Brontle_MK3_%1").arg(n, 4, 10, QChar('0'));
        const auto image = LoadBuiltInAlgorithmImage(name);
        ASSERT_TRUE(image) << name.toStdString();
        // An empty problem text means the image passed the check.
        EXPECT_EQ(AlgorithmImageProblem(image->bytes), QString()) << name.toStdString();
    }
}

namespace {

// A driver write that takes only part of a piece ends the upload at once:
// no further piece goes out and no answer is awaited for half an image.
TEST_F(UploadScriptedTest, AShortWriteEndsTheUploadAtOnce)
{
    // The fake takes at most 100 bytes of any write, so the first piece already goes out short.
    device().writeLimit = 100;
    dialogs.answerFile(writeDat("short-write.dat", pattern(4000)));
    dialogs.answerYes();
    const qint64 start = timing.now;
    click("menuLoadAlgorithmFromFile");
    EXPECT_EQ(sentAfterBypass().size(), 100) << "nothing after the short piece";
    EXPECT_TRUE(ConsoleLines().contains("100 Bytes Sent ..."));
    EXPECT_TRUE(ConsoleLines().contains("upload failed: the image did not go out whole"));
    EXPECT_EQ(main->lblStatus->text(), "Upload Failed");
    EXPECT_FALSE(main->UploadCheckTimer->isActive());
    EXPECT_LT(timing.now - start, 1'000'000) << "no wait for an answer";
}

// "Upload Failed" marks a wait of 5 s without an answer: never earlier, and
// never for an answer that comes in time.
TEST_F(UploadScriptedTest, UploadFailedNeverComesBeforeFiveSeconds)
{
    const struct {
        int answerMs;
        bool marked;
    } rows[] = {{20, false}, {4800, false}, {5600, true}, {11000, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answerMs);
        // Cleared for each row, so indexOf and the recorded times refer only to this row's upload.
        watch->statuses.clear();
        watch->statusTimesMs.clear();
        device().writes.clear();
        answerAfter(500, "ALGORITHM LOADED!", row.answerMs);
        dialogs.answerFile(writeDat(QStringLiteral("t%1.dat").arg(row.answerMs), pattern(500)));
        dialogs.answerYes();
        // Taken before the click, so 837 measures from the start of the command, which is earlier
        // than the last byte going out.
        const qint64 startMs = timing.now / 1000;
        click("menuLoadAlgorithmFromFile");
        ASSERT_EQ(main->lblStatus->text(), "ALGORITHM LOADED!") << watch->statuses.join(" | ").toStdString();
        const int failed = int(watch->statuses.indexOf("Upload Failed"));
        EXPECT_EQ(failed >= 0, row.marked) << watch->statuses.join(" | ").toStdString();
        if (failed >= 0) {
            EXPECT_GE(watch->statusTimesMs[failed] - startMs, 5000) << "first marked after 5 s";
            EXPECT_GT(int(watch->statuses.indexOf("ALGORITHM LOADED!")), failed);
        }
    }
}

}  // namespace

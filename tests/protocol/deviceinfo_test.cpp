// The pedal's report: labels, console lines, the two gates and their texts,
// the apply order, and replies that are missing, short or malformed.
#include "protocol/DeviceInfo.h"

#include "LiveEditingFixture.h"
#include "console/PrintConsole.h"
#include "upload/AlgorithmImage.h"

namespace {
// The second dialog shown by the firmware gate; it is compared character for character, line
// breaks included.
const char* const SecondFirmwareMessage =
    "If current firmware is below 9 follow legacy firmware upgrade mode:\r\n"
    "1) close editor application and disconnect pedal from USB\r\n"
    "2) hold shift button while connecting pedal to USB\r\n"
    "3) start application, check Firmware Upgrade Mode in Firmware Upgrade menu\r\n"
    "4) clink Link under Connection menu\r\n"
    "5) go to Firmware Upgrade menu again and select Firmware Upgrade\r\n\r\n"
    "If current firmware is 9 or above go to Firmware Upgrade menu and follow instructions.";
}  // namespace

// Every test starts from a shown main window, a linked device and USB controls turned on, so any
// control found disabled afterwards was turned off by the reply.
class DeviceInfoTest : public LiveEditingFixture {
protected:
    void SetUp() override
    {
        LiveEditingFixture::SetUp();
        main->show();
        mainState.DeviceLinked = true;
        main->EnableUSBobjects(true);
        // The built-in image for algorithm 0015 is dereferenced without a check, so it must exist
        // for every test here.
        image = *LoadBuiltInAlgorithmImage("Brontle_MK3_0015");
    }
    // Gives the real address of a parameter in that image, so reports can carry addresses the
    // editor recognises.
    quint16 addressOf(int k) const { return *image.parameterAddress(k); }
    AlgorithmImage image;
    // The five pedal command buttons must all share one enabled state; a failure names the widget
    // that differs.
    void expectPedalCommands(bool enabled)
    {
        for (QWidget* w : {static_cast<QWidget*>(main->btnRequest), static_cast<QWidget*>(main->btnSaveParameters),
                           static_cast<QWidget*>(main->btnAssign), static_cast<QWidget*>(main->btnSetFootswitchMode),
                           static_cast<QWidget*>(main->btnSetTuning)})
            EXPECT_EQ(w->isEnabled(), enabled) << w->objectName().toStdString();
    }
};

TEST_F(DeviceInfoTest, RequestMessage)
{
    // The same message text that the exchange tests send to ask for a report.
    EXPECT_EQ(DeviceInfoRequestMessage(), "0200");
}

TEST_F(DeviceInfoTest, GoodReportFillsLabelsConsoleAndTheWindowAndStartsThePeriodicRead)
{
    // The report helper's arguments show as the firmware label 14 and the algorithm label 0015;
    // the two algorithm bytes are printed as hex digits.
    QVector<quint8> values = report(14, 0x00, 0x15, 0x00);
    values[4] = 3;     // footswitch mode
    values[5] = 1;     // Standard
    values[6] = 0xFF;  // -1
    values[7] = 1;
    // The address of Dry HPF is split into its high byte at index 12 and its low byte at index 13;
    // the reply maps it back to the "Dry HPF" entry checked below.
    values[12] = quint8(addressOf(parDryHPF) >> 8);
    values[13] = quint8(addressOf(parDryHPF));
    values[22] = 1;
    values[23] = 1;
    values[24] = 186;
    values[25] = 5;
    // 0x003FC000 is the value that the checks below expect to see as a dial angle of 90 and as the
    // log line "Dry: \t003FC000".
    setValue(values, parDry, 0x003FC000);
    setValue(values, parSplit, 1);
    ApplyDeviceInfoReply(values);

    EXPECT_EQ(main->lblFirmwareVersion->text(), "Device Firmware: 14");
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 0015");
    const QStringList log = ConsoleLines();
    const QStringList expected = {"Firmware Version: 14", "Algorithm version: 0015", "Current device firmware: 14",
                                  "Most recent firmware: 14", "Effect Number: 00"};
    // Each line is searched for after the previous match, so the lines must appear in this order;
    // a missing line gives -1 and fails EXPECT_GT.
    int at = -1;
    for (const QString& line : expected) {
        const int found = log.indexOf(line, at + 1);
        EXPECT_GT(found, at) << line.toStdString();
        at = found;
    }
    EXPECT_TRUE(fx->isVisible());
    // frameGeometry().right() is the last pixel column of the main window's frame, so +1 is the
    // first column next to it.
    EXPECT_EQ(fx->pos().x(), main->frameGeometry().right() + 1) << "opens beside the main window";
    EXPECT_EQ(main->lstEffects->currentRow(), 0);
    EXPECT_TRUE(fx->chkChangePresetShortPress->isChecked());
    EXPECT_EQ(fx->cmbGuitarTuning->currentIndex(), 1);
    EXPECT_EQ(fx->cmbSemitonesVariation->currentText(), "-1");
    EXPECT_EQ(fx->cmbAssignCtrlUNO->currentText(), "Dry HPF");
    EXPECT_TRUE(fx->swtBypass->isChecked());
    EXPECT_TRUE(main->menuStoreBypassStatus->isChecked());
    EXPECT_TRUE(main->menuLow->isChecked());
    EXPECT_TRUE(main->MidiChannelItems[5]->isChecked());
    EXPECT_EQ(fx->dialDry->angle(), 90);
    EXPECT_TRUE(fx->swtSplit->isChecked());
    EXPECT_TRUE(fx->dialDry->isEnabled());
    EXPECT_TRUE(main->Timer_USB_Read->isActive());
    expectPedalCommands(true);
    // Apply order in the log: footswitch, tuning, MIDI, values.
    const int footswitch = log.indexOf("Footswitch Mode: 3");
    const int tuning = log.indexOf("Current Tuning: 1");
    const int midi = log.indexOf("MIDI channel: 5");
    const int dry = log.indexOf("Dry: \t003FC000");
    // The index comparisons fail if any line is missing (-1) or if the log holds them in another
    // order.
    EXPECT_TRUE(footswitch >= 0 && footswitch < tuning && tuning < midi && midi < dry);
}

TEST_F(DeviceInfoTest, RequestButtonFillsTheOpenWindowWithoutEcho)
{
    // This first intake runs with LoadingFromPedal false.
    ApplyDeviceInfoReply(report());
    ASSERT_TRUE(fx->isVisible());
    // That intake ran without the Request button: its dial changes went
    // through the throttle like a user's.
    EXPECT_TRUE(fx->Timer1->isActive());
    // Firing the timer by hand sends the staged write, and sent is then cleared, so only writes
    // from the second intake can appear.
    fx->Timer1Timer();
    sent.clear();
    QVector<quint8> values = report();
    setValue(values, parDry, 0x007FE000);
    setValue(values, parInputLevel, 0x003FC000);
    values[22] = 1;
    mainState.LoadingFromPedal = true;  // as btnRequestClick sets it
    ApplyDeviceInfoReply(values);
    // 0x007FE000 gives -45 on the Dry dial, and 0x003FC000 gives 90 on Input Level, the same angle
    // it gave on Dry above.
    EXPECT_EQ(fx->dialDry->angle(), -45);
    EXPECT_EQ(fx->dialInputLevel->angle(), 90);
    EXPECT_TRUE(fx->swtBypass->isChecked());
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(fx->Timer1->isActive()) << "no dial write staged";
    EXPECT_FALSE(mainState.LoadingFromPedal);
    // Afterwards the dials send again.
    fx->dialDry->setAngle(0);
    EXPECT_TRUE(fx->Timer1->isActive());
}

TEST_F(DeviceInfoTest, AnOpenWindowTakesTheReportedEffectsAddresses)
{
    // A second list row, so that effect number 01 names an existing entry.
    main->lstEffects->addItem("Brontle MK3 0014");
    ApplyDeviceInfoReply(report(14, 0x00, 0x15, 0x00));
    ASSERT_TRUE(fx->isVisible());
    const auto older = LoadBuiltInAlgorithmImage("Brontle_MK3_0014");
    ASSERT_TRUE(older.has_value());
    // Only if the two images place Dry differently does the address check below show which image
    // was used.
    ASSERT_NE(*older->parameterAddress(parDry), addressOf(parDry)) << "the two images must differ for this test";
    // The same report with effect 01 selects row 1 and takes Dry's address from the 0014 image.
    ApplyDeviceInfoReply(report(14, 0x00, 0x15, 0x01));
    EXPECT_EQ(main->lstEffects->currentRow(), 1);
    EXPECT_EQ(fx->parameters.address(parDry), *older->parameterAddress(parDry));
    EXPECT_EQ(fx->windowTitle(), "Brontle MK3 0014") << "the caption names the effect being edited";
}

TEST_F(DeviceInfoTest, FirmwareGateShowsBothMessagesAndDisablesThePedalCommands)
{
    fx->show();
    dialogs.expectMessages();
    // Firmware 13 is below the 14 the dialog asks for.
    ApplyDeviceInfoReply(report(13));
    EXPECT_EQ(dialogs.messages,
              (QStringList{"A firmware upgrade is required. Upgrade to Firmware 14", SecondFirmwareMessage}));
    EXPECT_FALSE(fx->isVisible());
    expectPedalCommands(false);
    EXPECT_FALSE(main->btnUpload->isEnabled());
    EXPECT_FALSE(main->menuMIDI->isEnabled());
    EXPECT_FALSE(fx->dialDry->isEnabled());
    EXPECT_FALSE(main->Timer_USB_Read->isActive());
    EXPECT_EQ(main->lblFirmwareVersion->text(), "Device Firmware: 13");
}

TEST_F(DeviceInfoTest, AlgorithmGateLeavesOnlyTheUpload)
{
    fx->show();
    dialogs.expectMessages();
    // Algorithm 0014 is older than 0015, so only uploading stays possible: the upload button and
    // the effect list remain enabled.
    ApplyDeviceInfoReply(report(14, 0x00, 0x14));
    EXPECT_EQ(dialogs.messages,
              QStringList{"Upload the latest version of Brontle MK3 algorithm:\r\nUpload Brontle MK3 0015"});
    EXPECT_FALSE(fx->isVisible());
    expectPedalCommands(false);
    EXPECT_TRUE(main->btnUpload->isEnabled());
    EXPECT_TRUE(main->lstEffects->isEnabled());
    EXPECT_EQ(main->lstEffects->currentRow(), 0);
    EXPECT_FALSE(main->Timer_USB_Read->isActive());
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 0014");
}

TEST_F(DeviceInfoTest, NoReplyAppliesNothing)
{
    dialogs.expectMessages();
    mainState.LoadingFromPedal = true;
    // With the second argument false the call stands for a missing reply, and the empty value list
    // is not read.
    ApplyDeviceInfoReply({}, false);
    EXPECT_EQ(dialogs.messages, QStringList{"No reply from the pedal."});
    EXPECT_EQ(main->lblFirmwareVersion->text(), "Device Firmware:");
    EXPECT_FALSE(fx->isVisible());
    // The flag is cleared even though nothing was applied.
    EXPECT_FALSE(mainState.LoadingFromPedal) << "the window's controls must send again";
    EXPECT_TRUE(main->Timer_USB_Read->isActive());
}

// A reply longer than a report (an earlier reply's rest glued in front) is
// not read at all: neither the labels nor any value change.
TEST_F(DeviceInfoTest, AReplyLongerThanAReportIsRefusedWhole)
{
    dialogs.expectMessages();
    QVector<quint8> values = report(14, 0x00, 0x15);
    // One extra value in front makes 107, one more than the 106 of a report.
    values.prepend(6);
    ApplyDeviceInfoReply(values);
    EXPECT_EQ(dialogs.messages,
              QStringList{"The pedal's reply holds 107 values, more than the 106 of its report; nothing was applied."});
    EXPECT_EQ(main->lblFirmwareVersion->text(), "Device Firmware:");
    EXPECT_FALSE(fx->isVisible());
    EXPECT_TRUE(main->Timer_USB_Read->isActive()) << "the periodic read drains the link again";
}

TEST_F(DeviceInfoTest, ShortReplySetsTheLabelsItCoversAndSaysHowManyCame)
{
    dialogs.expectMessages();
    QVector<quint8> values = report(14, 0x00, 0x15);
    // resize keeps the first 30 values, so the version fields at the front still fill their
    // labels.
    values.resize(30);
    ApplyDeviceInfoReply(values);
    EXPECT_EQ(dialogs.messages, QStringList{"The pedal's reply holds 30 of 106 values; nothing was applied."});
    EXPECT_EQ(main->lblFirmwareVersion->text(), "Device Firmware: 14");
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 0015");
    EXPECT_FALSE(fx->isVisible());
    EXPECT_EQ(fx->cmbGuitarTuning->currentIndex(), 0);

    dialogs.messages.clear();
    // A single value covers only the firmware field; the algorithm label keeps its previous 0015.
    ApplyDeviceInfoReply(QVector<quint8>{13});
    EXPECT_EQ(dialogs.messages, QStringList{"The pedal's reply holds 1 of 106 values; nothing was applied."});
    EXPECT_EQ(main->lblFirmwareVersion->text(), "Device Firmware: 13");
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 0015") << "not covered: kept";
}

TEST_F(DeviceInfoTest, EffectNumberOutsideTheListAppliesNothing)
{
    // One built-in entry: 00 is the only row, and 01 (the list's size) is the
    // first number past its end.
    ASSERT_EQ(main->lstEffects->count(), 1);
    const struct {
        quint8 effect;
        const char* text;
    } cases[] = {{0x01, "01"}, {0x03, "03"}, {0x99, "99"}};
    for (const auto& c : cases) {
        dialogs.messages.clear();
        dialogs.expectMessages();
        QVector<quint8> values = report(14, 0x00, 0x15, c.effect);
        // A nonzero value at index 5, while the tuning box is checked below to stay at 0, shows
        // that nothing from the report was applied.
        values[5] = 4;
        ApplyDeviceInfoReply(values);
        EXPECT_EQ(dialogs.messages, QStringList{QString("The pedal reports effect number %1, which is not in the "
                                                        "effect list.")
                                                    .arg(c.text)});
        EXPECT_FALSE(fx->isVisible()) << c.text;
        EXPECT_EQ(fx->cmbGuitarTuning->currentIndex(), 0) << c.text;
        expectPedalCommands(false);
        EXPECT_TRUE(main->btnUpload->isEnabled()) << c.text;
    }
}

TEST_F(DeviceInfoTest, NonDecimalAlgorithmOrEffectDigitsAreReported)
{
    dialogs.expectMessages();
    // Algorithm byte 0x0F prints as "000F", which is not decimal digits, so the label shows it but
    // nothing else is applied.
    ApplyDeviceInfoReply(report(14, 0x00, 0x0F));
    EXPECT_EQ(dialogs.messages, QStringList{"'000F' is not a valid integer value"});
    EXPECT_EQ(main->lblAlgorithmVersion->text(), "Device Algorithm: 000F");
    EXPECT_FALSE(fx->isVisible());
    expectPedalCommands(false);

    dialogs.messages.clear();
    // Effect 0x0A prints as "0A" and fails the same way.
    ApplyDeviceInfoReply(report(14, 0x00, 0x15, 0x0A));
    EXPECT_EQ(dialogs.messages, QStringList{"'0A' is not a valid integer value"});
    EXPECT_FALSE(fx->isVisible());
}

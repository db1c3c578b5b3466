// Pedal-wide settings: MIDI channel, bypass-status storing, instrument range,
// range limit; the menu commands and the report's marks.
#include "protocol/Communication.h"
#include "protocol/PedalSettings.h"

#include "LiveEditingFixture.h"
#include "console/PrintConsole.h"

// Each caption's message is "07" followed by the channel as two hex digits, with OMNI sent as 00:
// channel 10 gives 0A and channel 16 gives 10.
TEST(PedalSettingsMessages, MidiChannel)
{
    const struct {
        const char* caption;
        const char* message;
    } cases[] = {{"OMNI", "0700"}, {"1", "0701"}, {"9", "0709"}, {"10", "070A"}, {"16", "0710"}};
    for (const auto& c : cases) EXPECT_EQ(MidiChannelMessage(c.caption), c.message);
}

TEST(PedalSettingsMessages, StoringRangeLimitAndInstrumentWithChecksum)
{
    // The on state is sent as 01 and the off state as FF after the command byte, for both bypass
    // storing (10) and range limit (11).
    EXPECT_EQ(BypassStoringMessage(true), "1001");
    EXPECT_EQ(BypassStoringMessage(false), "10FF");
    EXPECT_EQ(RangeLimitMessage(true), "1101");
    EXPECT_EQ(RangeLimitMessage(false), "11FF");
    // The two bodies differ in the second byte (FF or BA) and in the run of five bytes that
    // follows it.
    EXPECT_EQ(InstrumentMessageBody(InstrumentStandard), "0FFF0102030405");
    EXPECT_EQ(InstrumentMessageBody(InstrumentLow), "0FBA0203040506");
    // The expected checksums equal the XOR of the seven body bytes: 0F^FF=F0, then ^01^02^03^04^05
    // gives F1; for the low body 0F^BA=B5, then ^02^03^04^05^06 gives B3.
    EXPECT_EQ(XorChecksum("0FFF0102030405", 7), 0xF1);
    EXPECT_EQ(XorChecksum("0FBA0203040506", 7), 0xB3);
}

TEST(PedalSettingsMessages, ReportedChannelItem)
{
    const struct {
        int reported, item;
    } cases[] = {{0, 0}, {255, 0}, {1, 1}, {16, 16}, {17, -1}, {254, -1}};
    for (const auto& c : cases) EXPECT_EQ(MidiChannelItemOf(quint8(c.reported)), c.item) << c.reported;
}

class PedalSettingsTest : public LiveEditingFixture {
protected:
    void SetUp() override
    {
        // The base setup runs before EnableUSBobjects(true), which is called on main.
        LiveEditingFixture::SetUp();
        main->EnableUSBobjects(true);
    }
};

TEST_F(PedalSettingsTest, ChannelMenuHasOmniAndSixteenChannels)
{
    // Item 0 is OMNI and items 1 to 16 are the channels, and the menu holds exactly these actions
    // in this order, so an index into MidiChannelItems is also the channel number.
    ASSERT_EQ(main->MidiChannelItems.size(), 17);
    EXPECT_EQ(main->menuMIDIchannel->actions(),
              QList<QAction*>(main->MidiChannelItems.begin(), main->MidiChannelItems.end()));
    EXPECT_EQ(main->MidiChannelItems[0]->text(), "OMNI");
    EXPECT_EQ(main->MidiChannelItems[16]->text(), "16");
}

TEST_F(PedalSettingsTest, ChannelClickSendsAndLeavesTheMarks)
{
    // Item 10 sends 0A and item 0 sends 00, in click order; a click only logs and sends, and no
    // item gets a check mark, as the marks follow what the pedal reports (see ReportSetsTheMarks).
    main->MidiChannelItems[10]->trigger();
    main->MidiChannelItems[0]->trigger();
    EXPECT_EQ(sentHex(), (QStringList{"070A", "0700"}));
    EXPECT_TRUE(ConsoleLines().contains("Midi channel: 10"));
    EXPECT_TRUE(ConsoleLines().contains("Midi channel: OMNI"));
    for (QAction* item : main->MidiChannelItems) EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
}

TEST_F(PedalSettingsTest, BypassStoringItemsSwapTheirMarks)
{
    // The two bypass-storing items act as an exclusive pair, and every click sends its message,
    // even a click on the item already checked, hence the third 10FF.
    click("menuStoreBypassStatus");
    EXPECT_TRUE(main->menuStoreBypassStatus->isChecked());
    EXPECT_FALSE(main->menuDoNotStoreBypassStatus->isChecked());
    click("menuDoNotStoreBypassStatus");
    EXPECT_FALSE(main->menuStoreBypassStatus->isChecked());
    EXPECT_TRUE(main->menuDoNotStoreBypassStatus->isChecked());
    click("menuDoNotStoreBypassStatus");  // clicking the checked one keeps it checked
    EXPECT_TRUE(main->menuDoNotStoreBypassStatus->isChecked());
    EXPECT_EQ(sentHex(), (QStringList{"1001", "10FF", "10FF"}));
}

TEST_F(PedalSettingsTest, DecliningTheInstrumentChangeLeavesMarksRangeAndFile)
{
    // The editor must keep showing and storing the range the pedal has.
    const struct {
        quint8 pedal;
        const char* stored;
        const char* clicked;
        const char* checksumLine;
    } cases[] = {
        {InstrumentStandard, "GUITAR", "menuLow", "checksum byte: B3"},
        {InstrumentLow, "BASS", "menuStandard", "checksum byte: F1"},
    };
    // Each case sets the pedal's range from byte 24 of a reply, stores the matching file text,
    // then clicks the other instrument and answers No; sent is cleared so only messages from the
    // click count.
    for (const auto& c : cases) {
        QVector<quint8> reply(30, 0);
        reply[24] = c.pedal;
        ApplyInstrumentRange(reply, 24);
        writeFile(settingsPath("Instrument.txt"), c.stored);
        sent.clear();
        dialogs.answerNo();
        // The checksum of the clicked body is computed and logged before the question, so B3
        // appears for menuLow even though nothing is sent.
        click(c.clicked);
        EXPECT_EQ(main->menuStandard->isChecked(), c.pedal == InstrumentStandard) << c.clicked;
        EXPECT_EQ(main->menuLow->isChecked(), c.pedal == InstrumentLow) << c.clicked;
        EXPECT_EQ(mainState.InstrumentRangeCode, c.pedal) << c.clicked;
        EXPECT_EQ(readFile(settingsPath("Instrument.txt")), c.stored) << c.clicked;
        EXPECT_TRUE(ConsoleLines().contains(c.checksumLine)) << c.clicked;
        EXPECT_TRUE(sent.empty()) << c.clicked;
    }
    // One question is asked per case, so two in all.
    EXPECT_EQ(dialogs.questions, (QStringList{"Change current Instrument?", "Change current Instrument?"}));
}

TEST_F(PedalSettingsTest, ConfirmingTheInstrumentChangeMovesMarksRangeAndFile)
{
    // Yes lets the click move the check mark, store the low range code, rewrite Instrument.txt as
    // BASS and send the body with its checksum appended.
    dialogs.answerYes();
    click("menuLow");
    EXPECT_TRUE(main->menuLow->isChecked());
    EXPECT_FALSE(main->menuStandard->isChecked());
    EXPECT_EQ(mainState.InstrumentRangeCode, InstrumentLow);
    EXPECT_EQ(readFile(settingsPath("Instrument.txt")), "BASS");
    EXPECT_EQ(sentHex(), QStringList{"0FBA0203040506B3"});
}

// The sent message is the seven-byte body 0FFF0102030405 plus checksum F1, eight bytes in all, and
// the whole message is also written to the console.
TEST_F(PedalSettingsTest, InstrumentStandardThenYesSendsEightBytes)
{
    dialogs.answerYes();
    click("menuStandard");
    EXPECT_EQ(readFile(settingsPath("Instrument.txt")), "GUITAR");
    EXPECT_TRUE(ConsoleLines().contains("checksum byte: F1"));
    EXPECT_TRUE(ConsoleLines().contains("0FFF0102030405F1"));
    EXPECT_EQ(sentHex(), QStringList{"0FFF0102030405F1"});
}

TEST_F(PedalSettingsTest, HiddenRangeLimitItems)
{
    // The range-limit submenu is not shown, so the test calls the click handlers directly; they
    // still set the exclusive marks and send 1101 and 11FF.
    EXPECT_FALSE(main->menuRangeLimit->menuAction()->isVisible());
    main->menuRangeLimitONClick();
    EXPECT_TRUE(main->menuRangeLimitON->isChecked());
    main->menuRangeLimitOFFClick();
    EXPECT_FALSE(main->menuRangeLimitON->isChecked());
    EXPECT_TRUE(main->menuRangeLimitOFF->isChecked());
    EXPECT_EQ(sentHex(), (QStringList{"1101", "11FF"}));
}

TEST_F(PedalSettingsTest, ReportSetsTheMarks)
{
    // Bytes 23, 24 and 25 of the report carry bypass storing, instrument range and MIDI channel;
    // 186 is 0xBA, the second byte of the low body, and here it selects the low range.
    QVector<quint8> values = report();
    values[23] = 1;
    values[24] = 186;
    values[25] = 0;
    ApplyBypassStoring(values, 23);
    ApplyInstrumentRange(values, 24);
    ApplyMidiChannel(values, 25);
    EXPECT_TRUE(main->menuStoreBypassStatus->isChecked());
    EXPECT_FALSE(main->menuDoNotStoreBypassStatus->isChecked());
    EXPECT_TRUE(main->menuLow->isChecked());
    EXPECT_FALSE(main->menuStandard->isChecked());
    EXPECT_TRUE(main->MidiChannelItems[0]->isChecked());
    EXPECT_TRUE(ConsoleLines().contains("MIDI channel: 0"));

    values[23] = 2;  // not a storing state: marks stay
    values[24] = 7;  // unknown range: marks stay, the code is kept
    // Channel 17 maps to no item, so every channel mark is cleared, unlike the other two settings,
    // whose marks stay.
    values[25] = 17;
    ApplyBypassStoring(values, 23);
    ApplyInstrumentRange(values, 24);
    ApplyMidiChannel(values, 25);
    EXPECT_TRUE(main->menuStoreBypassStatus->isChecked());
    EXPECT_TRUE(main->menuLow->isChecked());
    // The unknown code 7 is still kept in InstrumentRangeCode, though no menu item matches it.
    EXPECT_EQ(mainState.InstrumentRangeCode, 7);
    for (QAction* item : main->MidiChannelItems) EXPECT_FALSE(item->isChecked()) << item->text().toStdString();

    values[25] = 12;
    ApplyMidiChannel(values, 25);
    EXPECT_TRUE(main->MidiChannelItems[12]->isChecked());
    // 255 maps to OMNI like 0, and the channel marks stay exclusive: checking item 0 clears item
    // 12.
    values[25] = 255;
    ApplyMidiChannel(values, 25);
    EXPECT_TRUE(main->MidiChannelItems[0]->isChecked());
    EXPECT_FALSE(main->MidiChannelItems[12]->isChecked());
    // Applying report values sends nothing to the pedal.
    EXPECT_TRUE(sent.empty());
}

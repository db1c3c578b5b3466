// The Settings menu of the main window: the MIDI channel items and the
// handlers that send the pedal-wide settings.
#include <QDir>

#include "protocol/MainState.h"
#include "app/main.h"
#include "platform/ConsoleLog.h"
#include "editor/EditorSend.h"
#include "editor/Parameters.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "protocol/Communication.h"
#include "protocol/PedalSettings.h"
#include "settings/FunctionsUnit.h"
#include "usb/Link.h"

// Rebuilds the MIDI channel submenu from scratch: the previous items are deleted, then 17 are
// added, OMNI for 0 and 1 to 16, with object names built from the same index; without the main
// form it does nothing.
void BuildMidiChannelMenu()
{
    if (!formMain) return;
    for (QAction* old : formMain->MidiChannelItems) delete old;
    formMain->MidiChannelItems.clear();
    for (int i = 0; i <= 16; ++i) {
        QAction* item = formMain->menuMIDIchannel->addAction(i == 0 ? QStringLiteral("OMNI") : QString::number(i));
        item->setObjectName(i == 0 ? QStringLiteral("menuMIDIchannelOMNI")
                                   : QStringLiteral("menuMIDIchannel%1").arg(i));
        item->setCheckable(true);
        // A click leaves the marks alone: they show the last reported channel.
        QObject::connect(item, &QAction::triggered, formMain, [item](bool) {
            // A checkable action has already flipped its mark when `triggered` arrives, so
            // flipping it back restores the shown channel.
            item->setChecked(!item->isChecked());
            formMain->menuMIDIchannelsClickItem(item);
        });
        formMain->MidiChannelItems << item;
    }
}

// ---- Settings menu of the main window

void TformMain::menuMIDIchannelsClickItem(QAction* sender)
{
    // The caption, OMNI or a number, is what MidiChannelMessage turns into the message.
    const QString caption = sender->text();
    ConsoleAppend("Midi channel: " + caption);
    // A failure while building or sending is reported by ReportHandlerErrors instead of leaving
    // the handler.
    ReportHandlerErrors([&] {
        const QString message = MidiChannelMessage(caption);
        ConsolePrint(message);
        SendEditorMessage(message);
    });
}

void TformMain::menuStoreBypassStatusClick()
{
    // Unlike the instrument, these marks change at once, before anything is sent.
    menuStoreBypassStatus->setChecked(true);
    menuDoNotStoreBypassStatus->setChecked(false);
    ChangeStoreBypassStatus(true);
}

void TformMain::menuDoNotStoreBypassStatusClick()
{
    menuDoNotStoreBypassStatus->setChecked(true);
    menuStoreBypassStatus->setChecked(false);
    ChangeStoreBypassStatus(false);
}

void TformMain::ChangeStoreBypassStatus(bool store)
{
    const QString message = BypassStoringMessage(store);
    ConsolePrint(message);
    SendEditorMessage(message);
}

void TformMain::menuStandardClick()
{
    ReportHandlerErrors([this] { ChangeInstrument(InstrumentStandard); });
}

void TformMain::menuLowClick()
{
    ReportHandlerErrors([this] { ChangeInstrument(InstrumentLow); });
}

void TformMain::ChangeInstrument(quint8 code)
{
    // The menu item toggles its own mark when clicked; until the player says
    // Yes the marks, the range and the stored choice keep showing what the
    // pedal has.
    showInstrumentMarks(instrumentMarks.standard, instrumentMarks.low);
    // An early return here leaves the marks just restored, so the menu still matches the pedal.
    if (RefusedOnBootloaderLink(QStringLiteral("Change Instrument"))) return;
    ExchangeLock lock("Change Instrument");  // held through the question too
    if (!lock.acquired()) return;
    QString text = InstrumentMessageBody(code);
    // The checksum covers a count of half the text's length, 6 for a 12-character body, and is
    // appended as two Hex2 characters.
    const quint8 checksum = XorChecksum(text, text.size() / 2);
    ConsolePrint("checksum byte: " + Hex2(checksum));
    text += Hex2(checksum);
    // A No leaves the state, the marks and the stored file as they were; only the checksum line
    // has reached the console.
    if (!platform::AskYesNo("Change current Instrument?")) return;
    mainState.InstrumentRangeCode = code;
    showInstrumentMarks(code == InstrumentStandard, code == InstrumentLow);
    // The stored choice reads BASS for the low range and GUITAR for any other code.
    WriteSettingText(QDir(SettingsFolder()).filePath("Instrument.txt"), code == InstrumentLow ? "BASS" : "GUITAR");
    ConsolePrint(text);
    SendEditorMessage(text);
}

void TformMain::ChangeInstrument()
{
    // Resends the current range and still asks the player before sending.
    ChangeInstrument(mainState.InstrumentRangeCode);
}

void TformMain::showInstrumentMarks(bool standard, bool low)
{
    // Remembered so ChangeInstrument can put the marks back when a click is not confirmed.
    instrumentMarks = {standard, low};
    menuStandard->setChecked(standard);
    menuLow->setChecked(low);
}

void TformMain::menuRangeLimitONClick()
{
    // The message is sent before the marks change.
    RangeLimit(true);
    menuRangeLimitON->setChecked(true);
    menuRangeLimitOFF->setChecked(false);
}

void TformMain::menuRangeLimitOFFClick()
{
    RangeLimit(false);
    menuRangeLimitOFF->setChecked(true);
    menuRangeLimitON->setChecked(false);
}

void TformMain::RangeLimit(bool status)
{
    const QString message = RangeLimitMessage(status);
    ConsolePrint(message);
    SendEditorMessage(message);
}

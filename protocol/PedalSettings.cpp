/*
 * Builds the editor's settings messages (MIDI channel, bypass storing, range limit, instrument) as
 * hex text, and applies the pedal's reported settings to the main window's menu marks. Menu
 * handlers build a message, echo it to the console and send it with SendEditorMessage. The Apply
 * functions read and check one byte of a reply vector, by default ReplyValues, before touching the
 * menus. The free functions that reach the window return early while formMain is null.
 */
#include "protocol/PedalSettings.h"

#include <QDir>

#include "app/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/EditorSend.h"
#include "editor/Parameters.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "protocol/Communication.h"
#include "settings/FunctionsUnit.h"
#include "usb/Link.h"

// OMNI maps to the channel byte 00; any other caption is parsed as a number and written with Hex2
// after the 07 prefix.
QString MidiChannelMessage(const QString& caption)
{
    if (caption == "OMNI") return "0700";
    return "07" + Hex2(static_cast<quint32>(StrToInt(caption)));
}

// Storing sends 01 and not storing sends FF, after the 10 prefix; RangeLimitMessage follows the
// same scheme with 11.
QString BypassStoringMessage(bool store)
{
    return store ? QStringLiteral("1001") : QStringLiteral("10FF");
}

QString RangeLimitMessage(bool on)
{
    return on ? QStringLiteral("1101") : QStringLiteral("11FF");
}

// The standard code is followed by 0102030405 and every other code by 0203040506; ChangeInstrument
// appends the checksum byte afterwards.
QString InstrumentMessageBody(quint8 code)
{
    return "0F" + Hex2(code) + (code == InstrumentStandard ? "0102030405" : "0203040506");
}

// Maps a reported channel byte to a menu position: 0 and 255 both give the OMNI item at 0, 1 to 16
// keep their number, and anything else gives -1 so no item is marked.
int MidiChannelItemOf(quint8 reported)
{
    if (reported == 0 || reported == 255) return 0;
    if (reported <= 16) return reported;
    return -1;
}

// Rebuilds 17 items, OMNI then 1 to 16, so that index i of MidiChannelItems matches
// MidiChannelItemOf's result; deleting the old actions first keeps a second call from doubling the
// menu.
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
            // The checkable action has already flipped its own mark when triggered fires; flipping
            // it back keeps the mark where the last reply put it until ApplyMidiChannel moves it.
            item->setChecked(!item->isChecked());
            formMain->menuMIDIchannelsClickItem(item);
        });
        formMain->MidiChannelItems << item;
    }
}

// These three overloads read the shared ReplyValues buffer.
void ApplyBypassStoring(int index)
{
    ApplyBypassStoring(ReplyValues, index);
}
void ApplyInstrumentRange(int index)
{
    ApplyInstrumentRange(ReplyValues, index);
}
void ApplyMidiChannel(int index)
{
    ApplyMidiChannel(ReplyValues, index);
}

void ApplyBypassStoring(const QVector<quint8>& reply, int index)
{
    if (!formMain || index < 0 || index >= reply.size()) return;
    const quint8 v = reply[index];
    // Only 0 (do not store) and 1 (store) move the marks; any other byte leaves both as they are.
    if (v != 0 && v != 1) return;
    formMain->menuDoNotStoreBypassStatus->setChecked(v == 0);
    formMain->menuStoreBypassStatus->setChecked(v == 1);
}

void ApplyInstrumentRange(const QVector<quint8>& reply, int index)
{
    if (!formMain || index < 0 || index >= reply.size()) return;
    const quint8 v = reply[index];
    // The code is stored even when it is neither known instrument, so a later ChangeInstrument()
    // resends it, while the marks move only for the two known codes.
    mainState.InstrumentRangeCode = v;
    if (v == InstrumentStandard || v == InstrumentLow)
        formMain->showInstrumentMarks(v == InstrumentStandard, v == InstrumentLow);
}

void ApplyMidiChannel(const QVector<quint8>& reply, int index)
{
    if (!formMain || index < 0 || index >= reply.size()) return;
    const quint8 v = reply[index];
    // All marks are cleared first, so a byte that MidiChannelItemOf maps to -1 leaves no item
    // marked.
    for (QAction* item : formMain->MidiChannelItems) item->setChecked(false);
    const int checked = MidiChannelItemOf(v);
    if (checked >= 0 && checked < formMain->MidiChannelItems.size())
        formMain->MidiChannelItems[checked]->setChecked(true);
    ConsolePrint("MIDI channel: " + QString::number(v));
}

// ---- Settings menu of the main window

void TformMain::menuMIDIchannelsClickItem(QAction* sender)
{
    const QString caption = sender->text();
    ConsoleAppend("Midi channel: " + caption);
    ReportHandlerErrors([&] {
        const QString message = MidiChannelMessage(caption);
        ConsolePrint(message);
        SendEditorMessage(message);
    });
}

void TformMain::menuStoreBypassStatusClick()
{
    // Both items are set by hand so exactly one of the pair shows a mark, whatever the click did
    // to the clicked one.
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
    // The marks were restored just before this check, so a refused bootloader link or a busy
    // exchange also leaves the pedal's state shown.
    if (RefusedOnBootloaderLink(QStringLiteral("Change Instrument"))) return;
    ExchangeLock lock("Change Instrument");  // held through the question too
    if (!lock.acquired()) return;
    QString text = InstrumentMessageBody(code);
    // The count is the body's bytes at two hex digits each: "0F", Hex2 of the code and ten more
    // digits make 14 characters, a count of 7.
    const quint8 checksum = XorChecksum(text, text.size() / 2);
    ConsolePrint("checksum byte: " + Hex2(checksum));
    text += Hex2(checksum);
    // A No returns before anything is stored, marked, written to disk or sent.
    if (!platform::AskYesNo("Change current Instrument?")) return;
    mainState.InstrumentRangeCode = code;
    showInstrumentMarks(code == InstrumentStandard, code == InstrumentLow);
    // Instrument.txt gets BASS for the low code and GUITAR for any other.
    WriteSettingText(QDir(SettingsFolder()).filePath("Instrument.txt"), code == InstrumentLow ? "BASS" : "GUITAR");
    ConsolePrint(text);
    SendEditorMessage(text);
}

// Resends the code last stored in mainState, which may have come from the pedal's own report.
void TformMain::ChangeInstrument()
{
    ChangeInstrument(mainState.InstrumentRangeCode);
}

void TformMain::showInstrumentMarks(bool standard, bool low)
{
    // instrumentMarks keeps the last marks set on purpose, which ChangeInstrument reapplies to
    // undo the menu's own toggle.
    instrumentMarks = {standard, low};
    menuStandard->setChecked(standard);
    menuLow->setChecked(low);
}

void TformMain::menuRangeLimitONClick()
{
    // Here the message goes out first and the pair's marks are set after it.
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

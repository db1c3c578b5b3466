/*
 * Builds the debug console window and makes it the view of the core's console log. The constructor
 * replays earlier log lines, resets the log and hands print and viewLines to SetConsoleView; the
 * destructor withdraws them again. print queues lines and schedules one queued flush, which
 * inserts the batch into Memo1 and scrolls to the end after the last line that asked to scroll.
 * The service buttons pass on to the EEPROM helpers and the hand-typed write, and the hidden
 * calculator controls pass on to the calculator functions.
 */
#include "console/PrintConsole.h"
#include "platform/ErrorReport.h"

#include "firmware/EepromService.h"
#include "platform/Dialogs.h"
#include "protocol/Communication.h"

#include "upload/CoefficientCalculator.h"

#include <QScrollBar>
#include <QTextBlock>

// Set by the constructor and cleared by the destructor of the same window; ConsoleHotkey tests it
// for null before showing it.
TformPrint* formPrint = nullptr;

TformPrint::TformPrint(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("formPrint");
    setWindowTitle("Debug Console");
    resize(508, 676);
    move(1075, 0);

    btnClear = new QPushButton("Clear", this);
    btnClear->setObjectName("btnClear");
    btnClear->setGeometry(8, 8, 60, 25);
    btnScrollTop = new QPushButton("UP", this);
    btnScrollTop->setObjectName("btnScrollTop");
    btnScrollTop->setGeometry(72, 8, 50, 25);
    CheckBox1 = new QCheckBox("scroll", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(128, 8, 70, 25);
    CheckBox1->setChecked(true);

    btnEraseEeprom = new QPushButton("Erase E2P", this);
    btnEraseEeprom->setObjectName("btnEraseEeprom");
    btnEraseEeprom->setGeometry(204, 8, 80, 25);
    btnReadEEPROM = new QPushButton("Read E2P", this);
    btnReadEEPROM->setObjectName("btnReadEEPROM");
    btnReadEEPROM->setGeometry(288, 8, 80, 25);
    Label1 = new QLabel("E2P addr", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(376, 8, 60, 25);
    cmbI2Caddr = new QComboBox(this);
    cmbI2Caddr->setObjectName("cmbI2Caddr");
    cmbI2Caddr->addItems({"50", "51"});
    // The strings are stored as the items' user data, not as their visible text.
    cmbI2Caddr->setItemData(0, QStringLiteral("itmAddr1"));
    cmbI2Caddr->setItemData(1, QStringLiteral("itmAddr2"));
    cmbI2Caddr->setEditable(true);  // the address can be typed; it is checked before use
    cmbI2Caddr->setGeometry(436, 8, 62, 25);

    btnSend = new QPushButton("Send", this);
    btnSend->setObjectName("btnSend");
    btnSend->setGeometry(8, 36, 60, 22);
    btnSend->setVisible(false);
    // The two boxes are children of the hidden button and stay hidden with it.
    edtAddress = new QLineEdit("addr", btnSend);
    edtAddress->setObjectName("edtAddress");
    edtData = new QLineEdit("data", btnSend);
    edtData->setObjectName("edtData");

    // The calculator's controls are children of the hidden note picker, so
    // they stay hidden with it.
    cmbNotePicker = new QComboBox(this);
    cmbNotePicker->setObjectName("cmbNotePicker");
    cmbNotePicker->setGeometry(232, 36, 266, 22);
    cmbNotePicker->setVisible(false);
    btnGetNoteFrequency = new QPushButton("Calc Coeff.", cmbNotePicker);
    btnGetNoteFrequency->setObjectName("btnGetNoteFrequency");
    edtQ = new QLineEdit("1.41", cmbNotePicker);
    edtQ->setObjectName("edtQ");
    edtBoost = new QLineEdit("0", cmbNotePicker);
    edtBoost->setObjectName("edtBoost");

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setGeometry(8, 62, 489, 606);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setUndoRedoEnabled(false);

    connect(btnClear, &QPushButton::clicked, this, &TformPrint::btnClearClick);
    connect(btnScrollTop, &QPushButton::clicked, this, &TformPrint::btnScrollTopClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TformPrint::CheckBox1Change);
    connect(cmbNotePicker, &QComboBox::currentIndexChanged, this, &TformPrint::cmbNotePickerChange);
    connect(edtQ, &QLineEdit::editingFinished, this, &TformPrint::edtQChange);
    connect(edtBoost, &QLineEdit::editingFinished, this, &TformPrint::edtBoostChange);
    connect(btnGetNoteFrequency, &QPushButton::clicked, this, &TformPrint::btnGetNoteFrequencyClick);
    connect(btnEraseEeprom, &QPushButton::clicked, this, &TformPrint::btnEraseEepromClick);
    connect(btnReadEEPROM, &QPushButton::clicked, this, &TformPrint::btnReadEEPROMClick);
    connect(btnSend, &QPushButton::clicked, this, &TformPrint::btnSendClick);

    formPrint = this;
    FormCreate();

    // Lines logged before the window existed come first.
    for (const QString& line : ConsoleLines()) print(line, false);
    ResetConsoleLog();
    SetConsoleView({[this](const QString& text, bool scroll) { print(text, scroll); }, [this] { return viewLines(); }});
}

TformPrint::~TformPrint()
{
    // An older console being destroyed does not detach a newer one that has since taken over
    // formPrint.
    if (formPrint == this) {
        formPrint = nullptr;
        SetConsoleView({});
    }
}

void TformPrint::FormCreate()
{
    // Starts true to match CheckBox1, which is created checked.
    ConsoleAutoScroll = true;
    cmbNotePicker->addItems(NoteNames());
    cmbNotePicker->setCurrentIndex(0);
    // Called directly so the calculator gets the starting note even when no index change was
    // signalled. With an empty note list the index passed is -1.
    cmbNotePickerChange();
    cmbI2Caddr->setCurrentIndex(0);
}

void TformPrint::print(const QString& text, bool scroll)
{
    // Lines are gathered and handed to the view in one edit when the event
    // loop next runs (or when someone reads the log), so that a burst of
    // thousands of lines costs one layout instead of thousands.
    pending.append(text);
    // scrollThrough counts the pending lines up to and including this one. Example: with two lines
    // pending, a scrolling print makes it 3.
    if (scroll)
        scrollThrough = pending.size();
    // While a flush is queued, more prints only append, so a burst costs a single queued call.
    if (!flushScheduled) {
        flushScheduled = true;
        QMetaObject::invokeMethod(this, &TformPrint::flush, Qt::QueuedConnection);
    }
}

void TformPrint::flush()
{
    // The flag is cleared first, so any print after this point queues a new flush.
    flushScheduled = false;
    if (pending.isEmpty())
        return;
    // The view scrolls to the last line that ConsolePrint asked for; lines
    // that ConsoleAppend added after it stay below the view.
    insertLines(pending.mid(0, scrollThrough));
    // Example: with pending {a, b, c, d, e} and scrollThrough 3, lines a to c are inserted and the
    // view scrolls to c. Then d and e are inserted below it. With scrollThrough 0, nothing scrolls
    // and everything goes in the second call.
    if (scrollThrough > 0)
        scrollToEnd();
    insertLines(pending.mid(scrollThrough));
    pending.clear();
    scrollThrough = 0;
}

void TformPrint::insertLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QString block;
    // Each line is taken by value, so the replacements below leave the caller's list untouched.
    for (QString line : lines) {
        // A line break inside a line would make two lines of the view; the
        // view breaks at CR, LF, CR LF and the paragraph separator alike.
        line.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        for (QChar& c : line)
            if (c == '\r' || c == '\n' || c == QChar::ParagraphSeparator)
                c = QChar::LineSeparator;
        // A newline goes between lines and also before the first one when Memo1 already holds
        // lines. Example: from lineCount 0, {a, b} gives "a\nb" and lineCount 2; a later {c} gives
        // "\nc".
        if (!block.isEmpty() || lineCount > 0)
            block += '\n';
        block += line;
        ++lineCount;
    }
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(block);
}

void TformPrint::scrollToEnd()
{
    QScrollBar* bar = Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
    // With NoWrap, long lines can push the view sideways, so it returns to the left edge.
    Memo1->horizontalScrollBar()->setValue(0);
}

void TformPrint::btnClearClick()
{
    // Pending lines are dropped too, so the flush already queued finds nothing and returns.
    pending.clear();
    scrollThrough = 0;
    Memo1->clear();
    lineCount = 0;
}

void TformPrint::btnScrollTopClick()
{
    // Pending lines are inserted first, so a later flush cannot scroll the view away from the top.
    flush();
    Memo1->verticalScrollBar()->setValue(0);
}

void TformPrint::CheckBox1Change() { ConsoleAutoScroll = CheckBox1->isChecked(); }

void TformPrint::cmbNotePickerChange() { CalculatorNotePicked(cmbNotePicker->currentIndex()); }

void TformPrint::edtQChange()
{
    ReportHandlerErrors([this] { CalculatorQEdited(edtQ->text()); });
}

void TformPrint::edtBoostChange()
{
    ReportHandlerErrors([this] { CalculatorBoostEdited(edtBoost->text()); });
}

void TformPrint::btnGetNoteFrequencyClick()
{
    calculator.noteFrequency = NoteFrequency();
    PrintFilterCoefficients();
}

QStringList TformPrint::viewLines()
{
    // Flushing first makes the answer include lines that are still queued.
    flush();
    QStringList lines;
    // An empty document still has one empty block, so without this check the answer would be one
    // blank line.
    if (lineCount == 0) return lines;
    for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}

void TformPrint::EraseEEPROM(const QString& i2cAddr)
{
    ::EraseEEPROM(i2cAddr);
}

void TformPrint::ReadEEPROM(const QString& i2cAddr)
{
    ::ReadEEPROM(i2cAddr);
}

void TformPrint::btnEraseEepromClick()
{
    if (EepromServiceRefused(QStringLiteral("Erase E2P"))) return;  // asked nothing that cannot be done now
    // Erasing needs a yes, and the dialog's default answer is No. Reading asks nothing.
    if (!platform::AskYesNo("Erase EEPROM now?", platform::DefaultAnswer::No)) return;
    EraseEEPROM(cmbI2Caddr->currentText());
}

void TformPrint::btnReadEEPROMClick()
{
    ReadEEPROM(cmbI2Caddr->currentText());
}

void TformPrint::SetPedalControlsEnabled(bool status)
{
    // Only these three buttons are switched; Clear, UP and the scroll box stay usable.
    for (QPushButton* b : {btnSend, btnEraseEeprom, btnReadEEPROM}) b->setEnabled(status);
}

void TformPrint::btnSendClick()
{
    SendHandTypedWrite(edtAddress->text(), edtData->text());
}

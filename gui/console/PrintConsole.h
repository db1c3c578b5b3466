#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

// The debug console: a running log of what the editor does, opened with
// Ctrl+Shift+P, plus service tools for the pedal's EEPROM and a note-filter
// coefficient calculator.
class TformPrint : public QWidget {
    Q_OBJECT
public:
    explicit TformPrint(QWidget* parent = nullptr);
    ~TformPrint() override;

    QPlainTextEdit* Memo1;
    QPushButton* btnClear;
    QPushButton* btnScrollTop;
    QCheckBox* CheckBox1;
    QPushButton* btnEraseEeprom;
    QPushButton* btnReadEEPROM;
    QLabel* Label1;
    QComboBox* cmbI2Caddr;
    QPushButton* btnSend;
    QLineEdit* edtAddress;
    QLineEdit* edtData;
    QComboBox* cmbNotePicker;
    QPushButton* btnGetNoteFrequency;
    QLineEdit* edtQ;
    QLineEdit* edtBoost;

    void btnClearClick();
    void btnScrollTopClick();
    void CheckBox1Change();

    // EEPROM service
    void EraseEEPROM(const QString& i2cAddr);
    void ReadEEPROM(const QString& i2cAddr);
    void btnEraseEepromClick();
    void btnReadEEPROMClick();
    void btnSendClick();
    // Switches the commands that send to the pedal (Send and the E2P buttons).
    void SetPedalControlsEnabled(bool status);

    // Coefficient calculator
    void cmbNotePickerChange();
    void edtQChange();
    void edtBoostChange();
    void btnGetNoteFrequencyClick();

    void print(const QString& text, bool scroll);
    void scrollToEnd();
    // Hands the lines logged so far to the view (normally done by the event loop).
    void flush();
    // The lines the view holds.
    QStringList viewLines();
    int lineCount = 0;  // lines in Memo1

private:
    QStringList pending;
    int scrollThrough = 0;  // pending lines up to the last one that scrolls
    void insertLines(const QStringList& lines);
    bool flushScheduled = false;

public:

private:
    void FormCreate();
};

extern TformPrint* formPrint;

// The log itself (ConsolePrint, ConsoleLines, ...) is the core's; this window is its view.
#include "platform/ConsoleLog.h"

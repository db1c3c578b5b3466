#pragma once
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QUndoStack>
#include <QVector>
#include <QWidget>
#include <array>

#include "editor/Assignments.h"
#include "editor/EffectEditor.h"
#include "editor/OnOffSwitch.h"
#include "editor/Parameters.h"
#include "editor/RotaryDial.h"

// The effect editor's state (editorState, the parameters) and the report
// intake are the core's (editor/EffectEditor.h); this window shows them.

// A frame or line of the window drawn in the outline colour.
class OutlineFrame : public QFrame {
    Q_OBJECT
public:
    enum Kind { Box, HorizontalLine, VerticalLine };
    OutlineFrame(Kind kind, QWidget* parent);
    void setOutlineColor(const QColor& color);
    QColor outlineColor() const { return outline; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind;
    QColor outline{0xF8, 0xF8, 0xFF};
};

// The effect settings window: one control per effect parameter, tuning,
// control assignments and footswitch presses.  Every change is written to
// the pedal at once, dials through a 100 ms throttle.
class TformFXsettings : public QWidget {
    Q_OBJECT
public:
    explicit TformFXsettings(QWidget* parent = nullptr);
    ~TformFXsettings() override;

    // The twenty parameters, in report order.
    // The run's parameter objects (the core's), by their design name.
    EffectParameters& parameters = effectParameters();

    // Dials
    RotaryDial* dialDry;
    RotaryDial* dialMinus1Oct;
    RotaryDial* dialSubMix;
    RotaryDial* dialMinus2Oct;
    RotaryDial* dialLowPass;
    RotaryDial* dialHighPass;
    RotaryDial* dialRange;
    RotaryDial* dialDryHPF;
    RotaryDial* dialInputLevel;
    RotaryDial* dialClipWave;
    RotaryDial* dial1stHarmonic;
    RotaryDial* dialNoiseGateThreshold;
    // Switches
    OnOffSwitch* swtWave;
    OnOffSwitch* swtSplit;
    OnOffSwitch* swtBypass;
    OnOffSwitch* swtLimitRange;
    OnOffSwitch* swtAttack;
    OnOffSwitch* swtNoiseGateStatus;
    QLabel* lblAttack;
    // Groups on the right
    OutlineFrame* Rectangle1;
    OutlineFrame* Rectangle2;
    OutlineFrame* Rectangle3;
    QComboBox* cmbVariableWavePitch;
    QComboBox* cmbGuitarTuning;
    QComboBox* cmbSemitonesVariation;
    QCheckBox* chkDominantNoteCut;
    QCheckBox* chkHighNoteCut;
    // Assignments and footswitch presses
    OutlineFrame* Line1;
    OutlineFrame* Line2;
    QComboBox* cmbAssignCtrlUNO;
    QComboBox* cmbAssignCtrlDUE;
    QComboBox* cmbAssignCtrlTRE;
    QComboBox* cmbAssignCtrlQUATTRO;
    QComboBox* cmbAssignRemote;
    QWidget* FtswLongPress;
    QWidget* FtswShortPress;
    QRadioButton* chkBypassLongPress;
    QRadioButton* chkChangePresetLongPress;
    QRadioButton* chkBypassShortPress;
    QRadioButton* chkChangePresetShortPress;

    QTimer* Timer1;
    // The player's edits, for Undo and Redo (editor/EditHistory.h).
    QUndoStack* undoStack;

    // Enables every control while a pedal is linked.
    void SetEffectControlsEnabled(bool status);
    // The caption the main window gives the window when it opens it.
    QString effectName() const;

    // Sets every control from the parameter values; with sendNow the dial
    // writes skip the throttle.  A dial remembers the exact value it was set
    // to show, and writes that value (not its angle's) while it stays at
    // that angle, so a shown value goes back to the pedal unchanged.
    void RefreshEffectControls(bool sendNow);
    // Sets the parameters to `values` and the controls to show them, and
    // writes to the pedal, exactly, every value that differs from what the
    // editor held (a preset being loaded).
    void LoadParameterValues(const std::array<quint32, ParameterCount>& values);

    // Report intake: the core's (editor/EffectEditor.h), by the window's
    // names; each changes nothing when the reply does not reach that far.
    void getBypassStatus(const QVector<quint8>& reply, int index);
    void ApplyReportedValues(const QVector<quint8>& reply, int offset);
    void ApplyReportedFootswitchMode(const QVector<quint8>& reply, int offset);
    void ApplyReportedTuning(const QVector<quint8>& reply, int offset);
    void ApplyReportedAssignments(const QVector<quint8>& reply, int offset);
    // The same on the last reply (ReplyValues).
    void getBypassStatus(int index);
    void ApplyReportedValues(int offset);
    void ApplyReportedFootswitchMode(int offset);
    void ApplyReportedTuning(int offset);
    void ApplyReportedAssignments(int offset);
    // What the intake applied, shown on the controls.
    void ShowFootswitchMode(const FootswitchPresses& presses);
    void ShowTuning(int tuningItem, int semitoneItem);
    void ShowAssignments(const ReportedAssignments& reported);

    // Reads the selected effect's address words into the parameters.
    void LoadParameterAddresses();
    // The same from line 1 of an algorithm text; false (addresses kept, the
    // reason shown) when the table cannot be read.
    bool LoadParameterAddressesFrom(const QString& line1);

    // Parameter writes.
    quint32 SendDialParameter(RotaryDial* dial, int k);
    void SendParameterValue(quint32 value, int k);

    // Messages of the main window's buttons.
    QString BuildAssignMessage() const;
    QString BuildFootswitchMessage() const;

    // Handlers
    void dialChanged(RotaryDial* dial, int k);
    // The dials' change handlers by name; each is dialChanged for its dial.
    void dialDryChange() { dialChanged(dialDry, parDry); }
    void dialMinus1OctChange() { dialChanged(dialMinus1Oct, parMinus1Oct); }
    void dialSubMixChange() { dialChanged(dialSubMix, parSubMix); }
    void dialMinus2OctChange() { dialChanged(dialMinus2Oct, parMinus2Oct); }
    void dialLPFChange() { dialChanged(dialLowPass, parLowPass); }
    void dialHPFChange() { dialChanged(dialHighPass, parHighPass); }
    void dialRangeChange() { dialChanged(dialRange, parRange); }
    void dialDryHPFChange() { dialChanged(dialDryHPF, parDryHPF); }
    void OnChange_dialInputLevel() { dialChanged(dialInputLevel, parInputLevel); }
    void dialClipWaveChange() { dialChanged(dialClipWave, parWaveClip); }
    void dial1stHarmonicChange() { dialChanged(dial1stHarmonic, par1stHarmonic); }
    void dialNoiseGateThresholdChange() { dialChanged(dialNoiseGateThreshold, parNoiseGateThreshold); }
    // Mouse movement over the window does nothing.
    void FormMouseMove() {}
    void VariWavePitchOnChange();
    void swtWaveSwitch();
    void swtSplitSwitch();
    void swtBypassSwitch();
    void swtLimitRangeSwitch();
    void swtAttackSwitch();
    void swtNoiseGateStatusSwitch();
    void Timer1Timer();
    void assignChanged(int entry);
    // The assignment boxes' and note-cut boxes' change handlers by name.
    void ControlUNOassignOnChange() { assignChanged(assignCtrlI); }
    void ControlDUEassignOnChange() { assignChanged(assignCtrlII); }
    void ControlTREassignOnChange() { assignChanged(assignCtrlIII); }
    void ControlQUATTROAssignOnChange() { assignChanged(assignCtrlIV); }
    void RemoteAssignOnChange() { assignChanged(assignRemote); }
    void chkDominantNoteCutChange() { noteCutChanged(chkDominantNoteCut, parDominantNotesCut); }
    void chkHighNoteCutChange() { noteCutChanged(chkHighNoteCut, parHighNotesCut); }
    // A right-button press on Dominant Notes Cut is logged; nothing else.
    void chkDominantNoteCutMouseDown(Qt::MouseButton button);
    void cmbGuitarTuningChange();
    void cmbSemitonesVariationChange();
    void noteCutChanged(QCheckBox* box, int k);

    QComboBox* assignBox(int entry) const;
    // Dial of a parameter (nullptr for parameters shown otherwise).
    RotaryDial* dialOf(int k) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    RotaryDial* makeDial(QWidget* parent, const char* name, const QString& label, QRect geometry, int angle, int k);
    OnOffSwitch* makeSwitch(QWidget* parent, const char* name, const QString& label, QPoint at);
    QLabel* makeLabel(QWidget* parent, const QString& text, QRect geometry, Qt::Alignment align = Qt::AlignCenter);
    QComboBox* makeCombo(QWidget* parent, const char* name, QRect geometry, const QStringList& items);
    void buildAssignments();
    void setSwitchFromValue(OnOffSwitch* swt, quint32 value, quint32 onValue, quint32 offValue);
    void markWritten(int k);
    // Puts every edit a player makes with the controls on undoStack.
    void recordEdits();

    // The exact value each dial was last set to show, at which angle.
    struct HeldValue {
        bool held = false;
        int angle = 0;
        quint32 value = 0;
    };
    std::array<HeldValue, ParameterCount> heldValues{};
    // Parameters written since the last LoadParameterValues began.
    std::array<bool, ParameterCount> written{};
};

extern TformFXsettings* formFXsettings;



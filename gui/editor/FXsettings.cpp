/*
 * Holds the effect settings window, which builds its controls at fixed positions, sends the
 * player's changes to the pedal, records them for undo and shows values reported by the pedal.
 * Handlers write through SendEditorMessage or SendParameterValue and keep the value in parameters.
 * Dial writes wait in a 100 ms throttle unless editorState.SendNow is set. Report intake sets the
 * controls so their handlers send, then sends any changed value no handler wrote, which the
 * written flags track. Several handlers do nothing while mainState.LoadingFromPedal is set.
 */
#include "editor/FXsettings.h"

#include "editor/EditHistory.h"
#include "platform/ErrorReport.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

#include "protocol/MainState.h"
#include "console/ConsoleHotkey.h"
#include "console/PrintConsole.h"
#include "editor/EditorSend.h"
#include "editor/Tuning.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "protocol/Communication.h"
#include "upload/AlgorithmImage.h"
#include "upload/EffectList.h"

TformFXsettings* formFXsettings = nullptr;

namespace {

// Tool tip texts, applied in FormCreate; the CR LF pairs break the lines.
const QString hintDominantNoteCut =
    "Improves tracking on lowest chord (E-open chord in standard tuning) when RANGE is set high.\r\n"
    "Make sure to choose the right tuning for your instrument before applying this parameter.";
const QString hintHighNoteCut =
    "Reduces undesired tracking and noise on specific notes (e.g., open G string and first frets in standard "
    "tuning)\r\nEnsure your instrument is set to the correct tuning before applying this parameter.";
const QString hintInputLevel =
    "Set the input signal level for the octave-down effect. This does not affect the dry signal.\r\n"
    "Adjust if you hear excessive distortion in the sub. By default, it is set to the max position.";
const QString hintGuitarTuning =
    "Select the tuning of your instrument and the pitch variation\r\nin the box below. Example:\r\n"
    "- if you play in standard tuning 1 half-step down select standard tuning and -1 Pitch.\r\n"
    "- if you play in standard tuning and use capo on 3rd fret select standard tuning and +3 Pitch.";
const QString hintThreshold =
    "Set the level where the noise gate starts. When set to minimum, the Noise Gate is OFF. Turn it up to "
    "activate the gate and set the desired threshold.";

// Outline colour given to every frame in FormShow; paintEvent may draw a different pen depending
// on the look.
constexpr QRgb OutlineColour = 0xFFF8F8FF;

// Scale of the read-back for each dial parameter.
quint32 readBackScale(int k)
{
    // Parameters that are reported as step numbers use their step count as scale. When
    // ReportedStepCount gives 0 or less, DialValueScale is used.
    const int steps = ReportedStepCount(k);
    return steps > 0 ? quint32(steps) : DialValueScale;
}

}  // namespace

OutlineFrame::OutlineFrame(Kind kind, QWidget* parent) : QFrame(parent), kind(kind)
{
    // Only Box frames take mouse events. The lines let clicks through to the controls they lie
    // over; Line1's rectangle covers part of the controls' area.
    setAttribute(Qt::WA_TransparentForMouseEvents, kind != Box);
}

void OutlineFrame::setOutlineColor(const QColor& color)
{
    outline = color;
    update();
}

void OutlineFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stored outline colour is near white; on a light look a shade of the
    // look's own frame colour keeps the groups visible.
    QColor pen = outline;
    const QColor window = palette().color(QPalette::Window);
    // Lightness runs from 0 to 255. Example: a window at 240 and an outline at 248 differ by 8, so
    // the palette's Mid colour is drawn in its place.
    if (qAbs(window.lightness() - pen.lightness()) < 60) {
        pen = palette().color(QPalette::Mid);
    } else if (window.lightness() < 128) {
        // On a dark look the full near-white glares: a third of it over the
        // background still marks the groups plainly.
        const qreal part = 0.35;
        // Each channel moves from the window colour towards the outline by 0.35. Example: window
        // red 0.10 and outline red 0.97 give 0.10 + 0.87 × 0.35 ≈ 0.40.
        pen = QColor::fromRgbF(window.redF() + (pen.redF() - window.redF()) * part,
                               window.greenF() + (pen.greenF() - window.greenF()) * part,
                               window.blueF() + (pen.blueF() - window.blueF()) * part);
    }
    // Frames of disabled controls are drawn at alpha 110 out of 255.
    if (!isEnabled()) pen.setAlpha(110);
    p.setPen(QPen(pen, 1));
    switch (kind) {
        case Box: {
            QColor fill = palette().color(QPalette::WindowText);
            fill.setAlpha(14);
            p.setBrush(fill);
            // The half-pixel inset puts the 1-pixel pen on pixel centres, so the rounded outline
            // stays sharp inside the frame.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            break;
        }
        case HorizontalLine:
            // The horizontal line runs along the frame's bottom edge, and the vertical line along
            // its left edge.
            p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
            break;
        case VerticalLine:
            p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
            break;
    }
}

TformFXsettings::TformFXsettings(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    formFXsettings = this;
    // A window is made once a run; its parameters start new with it.
    ResetEffectParameters();
    // The stack must exist before FormCreate, because the dials' turned handlers push onto it.
    undoStack = new QUndoStack(this);
    AddUndoShortcuts(this, undoStack);
    setObjectName("formFXsettings");
    setWindowTitle("Form1");
    setFixedSize(440, 447);
    move(75, 25);
    InstallConsoleHotkey(this);
    FormCreate();
    // recordEdits finds the children that exist when it runs, so it has to follow FormCreate;
    // controls made later would not be recorded.
    recordEdits();
}

void TformFXsettings::recordEdits()
{
    // A switch, check box or radio button: the states of it and its
    // neighbours before the press and after the click (a radio button
    // unchecks another).
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // Plain push buttons have no state to undo.
        if (!button->isCheckable()) continue;
        // The snapshot covers every checkable direct child of the button's parent. The two radio
        // buttons of a footswitch group share a parent, so the one that gets unchecked appears in
        // the snapshot.
        auto states = [button] {
            QList<std::pair<QPointer<QAbstractButton>, bool>> list;
            for (QAbstractButton* b : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
                if (b->isCheckable()) list.append({b, b->isChecked()});
            return list;
        };
        auto before = std::make_shared<QList<std::pair<QPointer<QAbstractButton>, bool>>>();
        connect(button, &QAbstractButton::pressed, this, [before, states] { *before = states(); });
        connect(button, &QAbstractButton::clicked, this, [this, button, before, states] {
            const auto after = states();
            // A click that changes nothing, such as on a radio button that is already checked,
            // pushes no edit.
            if (after == *before) return;
            auto apply = [](const QList<std::pair<QPointer<QAbstractButton>, bool>>& list) {
                // Checked buttons are set first so that exclusivity unchecks their partners.
                // Auto-exclusive buttons are then left alone, and only the others are unchecked
                // directly.
                for (const auto& [b, on] : list)
                    if (b && on) b->setChecked(true);
                for (const auto& [b, on] : list)
                    if (b && !on && b->isChecked() && !b->autoExclusive()) b->setChecked(false);
            };
            // Switches carry accessible names from makeSwitch; check boxes and radio buttons fall
            // back to their text.
            const QString name = button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
            // The old state is copied now, because the shared snapshot is overwritten at the next
            // press.
            undoStack->push(new EditCommand(name, [apply, old = *before] { apply(old); }, [apply, after] { apply(after); }));
        });
    }
    // A box: the item before the player's choice and the one chosen.
    for (QComboBox* box : findChildren<QComboBox*>()) {
        // The dynamic properties track the index before the latest change. Example: with the box
        // at 2 and the player picking 5, currentIndexChanged sets previous to 2 and last to 5,
        // then activated(5) pushes the edit from 2 to 5.
        box->setProperty("lastIndex", box->currentIndex());
        connect(box, &QComboBox::currentIndexChanged, this, [box](int index) {
            box->setProperty("previousIndex", box->property("lastIndex"));
            box->setProperty("lastIndex", index);
        });
        connect(box, &QComboBox::activated, this, [this, box](int index) {
            const int previous = box->property("previousIndex").toInt();
            // The edit is skipped when the same item is chosen again, or when a handler has
            // already moved the box elsewhere (assignChanged resets it to 0 without a tuning).
            if (index == previous || box->property("lastIndex").toInt() != index) return;
            // Marking the choice as previous means a second activated for the same item records
            // nothing.
            box->setProperty("previousIndex", index);
            undoStack->push(new EditCommand(box->accessibleName(), [box, previous] { box->setCurrentIndex(previous); },
                                            [box, index] { box->setCurrentIndex(index); }));
        });
    }
}

TformFXsettings::~TformFXsettings()
{
    // The global is cleared only while it still points at this window.
    if (formFXsettings == this) formFXsettings = nullptr;
}

QLabel* TformFXsettings::makeLabel(QWidget* parent, const QString& text, QRect geometry, Qt::Alignment align)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(align);
    return label;
}

RotaryDial* TformFXsettings::makeDial(QWidget* parent, const char* name, const QString& label, QRect geometry,
                                      int angle, int k)
{
    auto* dial = new RotaryDial(parent);
    dial->setObjectName(name);
    dial->setGeometry(geometry);
    dial->setAngle(angle);
    dial->setAccessibleName(label);
    // The 72-pixel caption is centred under the dial and kept inside the parent. Example: a dial
    // at x 15 and width 40 has centre 34, so 34 − 36 = −2, which is clamped to 0.
    const int left = qBound(0, geometry.center().x() - 36, parent->width() - 72);
    auto* caption = makeLabel(parent, label, QRect(left, geometry.bottom() + 1, 72, 15));
    // name + 4 skips the first four characters, so "dialDry" gives "lblDry"; every dial name needs
    // at least four characters.
    caption->setObjectName(QString("lbl") + (name + 4));
    // A changed dial writes its value; a finished turn records the move from one angle to the
    // other for undo.
    connect(dial, &RotaryDial::changed, this, [this, dial, k] { dialChanged(dial, k); });
    connect(dial, &RotaryDial::turned, this, [this, dial, label](int from, int to) {
        undoStack->push(new EditCommand(label, [dial, from] { dial->setAngle(from); }, [dial, to] { dial->setAngle(to); }));
    });
    return dial;
}

OnOffSwitch* TformFXsettings::makeSwitch(QWidget* parent, const char* name, const QString& label, QPoint at)
{
    auto* swt = new OnOffSwitch(parent);
    swt->setObjectName(name);
    swt->setGeometry(QRect(at, QSize(52, 22)));
    // With no label, the name without its first three characters serves, so "swtAttack" gives
    // "Attack".
    swt->setAccessibleName(label.isEmpty() ? QString(name + 3) : label);
    if (!label.isEmpty())
        makeLabel(parent, label, QRect(at.x() - 10, at.y() + 22, 72, 15))->setObjectName(QString("lbl") + (name + 3));
    return swt;
}

QComboBox* TformFXsettings::makeCombo(QWidget* parent, const char* name, QRect geometry, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->addItems(items);
    return box;
}

void TformFXsettings::FormCreate()
{
    ResetEffectEditorState();
    // The window's layout is tight: a compact font keeps every caption whole.
    // The fixed-size combo boxes are narrow for their longest items
    // ("Dominant Notes Cut"): a slimmer arrow and padding leave the text room.
    setStyleSheet("* { font-size: 11px; } QComboBox { padding-left: 2px; padding-right: 0px; } "
                  "QComboBox::drop-down { width: 12px; } #grpAssignControls QComboBox { font-size: 10px; }");

    // Left: the effect's dials and switches.
    dialDry = makeDial(this, "dialDry", "Dry", {15, 8, 40, 40}, -135, parDry);
    dialMinus1Oct = makeDial(this, "dialMinus1Oct", "-1 OCT", {75, 8, 40, 40}, -135, parMinus1Oct);
    dialSubMix = makeDial(this, "dialSubMix", "Sub Mix", {15, 72, 40, 40}, -135, parSubMix);
    dialMinus2Oct = makeDial(this, "dialMinus2Oct", "-2 OCT", {75, 72, 40, 40}, -135, parMinus2Oct);
    dialLowPass = makeDial(this, "dialLowPass", "Low Pass", {15, 136, 40, 40}, -138, parLowPass);
    dialHighPass = makeDial(this, "dialHighPass", "High Pass", {75, 136, 40, 40}, -128, parHighPass);
    dialRange = makeDial(this, "dialRange", "Range", {15, 200, 40, 40}, -126, parRange);
    dialDryHPF = makeDial(this, "dialDryHPF", "Dry HPF", {75, 200, 40, 40}, -126, parDryHPF);
    dialInputLevel = makeDial(this, "dialInputLevel", "Input Level", {203, 8, 40, 40}, -135, parInputLevel);
    dialClipWave = makeDial(this, "dialClipWave", "Wave Clip", {203, 72, 40, 40}, -135, parWaveClip);

    swtWave = makeSwitch(this, "swtWave", "Wave", {136, 18});
    swtWave->setEnabled(false);
    swtSplit = makeSwitch(this, "swtSplit", "Split", {136, 61});
    swtSplit->setEnabled(false);
    swtBypass = makeSwitch(this, "swtBypass", "Bypass", {136, 108});
    swtLimitRange = makeSwitch(this, "swtLimitRange", "Limit Range", {136, 154});
    swtAttack = makeSwitch(this, "swtAttack", QString(), {136, 197});
    lblAttack = makeLabel(this, "Attack: Fast", {118, 219, 88, 15});
    lblAttack->setObjectName("lblAttack");

    // Right: harmonic, tracking functions, noise gate.
    Rectangle1 = new OutlineFrame(OutlineFrame::Box, this);
    Rectangle1->setObjectName("Rectangle1");
    Rectangle1->setGeometry(279, 8, 153, 67);
    dial1stHarmonic = makeDial(Rectangle1, "dial1stHarmonic", "1st Harmonic", {15, 8, 35, 35}, -135, par1stHarmonic);
    dial1stHarmonic->setEnabled(false);
    QStringList pitchItems;
    // Builds the 25 items from -12 to +12, with a plus sign on the positive ones and "0" in the
    // middle.
    for (int i = -12; i <= 12; ++i) pitchItems << (i > 0 ? QStringLiteral("+%1").arg(i) : QString::number(i));
    cmbVariableWavePitch = makeCombo(Rectangle1, "cmbVariableWavePitch", {68, 18, 73, 22}, pitchItems);
    cmbVariableWavePitch->setMaxVisibleItems(12);
    // No item is shown until RefreshEffectControls finds the reported pitch in the list.
    cmbVariableWavePitch->setCurrentIndex(-1);
    // Both captions are wider than the space the fixed boxes leave beside
    // them: "1st Harmonic" starts under its dial and runs on below the pitch
    // box, "Harmonic Pitch" is centred above that box across the group.
    Rectangle1->findChild<QLabel*>("lbl1stHarmonic")->setGeometry(4, 45, 100, 15);
    Rectangle1->findChild<QLabel*>("lbl1stHarmonic")->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    makeLabel(Rectangle1, "Harmonic Pitch", {52, 3, 98, 15})->setObjectName("lblHarmonicPitch");

    Rectangle2 = new OutlineFrame(OutlineFrame::Box, this);
    Rectangle2->setObjectName("Rectangle2");
    Rectangle2->setGeometry(279, 83, 153, 119);
    makeLabel(Rectangle2, "Tracking Functions", {0, 3, 153, 16});
    cmbGuitarTuning = makeCombo(Rectangle2, "cmbGuitarTuning", {1, 24, 136, 22}, GuitarTuningItems());
    cmbSemitonesVariation = makeCombo(Rectangle2, "cmbSemitonesVariation", {8, 52, 45, 22}, SemitoneVariationItems());
    makeLabel(Rectangle2, "Semitones", {58, 55, 80, 16}, Qt::AlignLeft | Qt::AlignVCenter)
        ->setObjectName("lblSemitones");
    chkDominantNoteCut = new QCheckBox("Dominant Notes Cut", Rectangle2);
    chkDominantNoteCut->setObjectName("chkDominantNoteCut");
    chkDominantNoteCut->setGeometry(0, 72, 150, 18);
    chkHighNoteCut = new QCheckBox("High Notes Cut", Rectangle2);
    chkHighNoteCut->setObjectName("chkHighNoteCut");
    chkHighNoteCut->setGeometry(0, 89, 150, 18);
    // The boxes start at the group's edge: their indicators keep clear of the outline.
    for (QCheckBox* box : {chkDominantNoteCut, chkHighNoteCut}) box->setStyleSheet("QCheckBox { padding-left: 7px; }");

    Rectangle3 = new OutlineFrame(OutlineFrame::Box, this);
    Rectangle3->setObjectName("Rectangle3");
    Rectangle3->setGeometry(279, 206, 153, 76);
    makeLabel(Rectangle3, "Noise Gate", {8, 4, 70, 16}, Qt::AlignLeft | Qt::AlignVCenter);
    swtNoiseGateStatus = makeSwitch(Rectangle3, "swtNoiseGateStatus", QString(), {19, 26});
    dialNoiseGateThreshold =
        makeDial(Rectangle3, "dialNoiseGateThreshold", "Threshold", {89, 7, 50, 50}, -135, parNoiseGateThreshold);

    // Below: assignments and footswitch presses.
    Line1 = new OutlineFrame(OutlineFrame::HorizontalLine, this);
    Line1->setObjectName("Line1");
    Line1->setGeometry(8, 241, 424, 47);
    Line2 = new OutlineFrame(OutlineFrame::VerticalLine, this);
    Line2->setObjectName("Line2");
    Line2->setGeometry(276, 296, 1, 143);
    // Lowering puts the lines beneath the controls they cross.
    Line1->lower();
    Line2->lower();
    buildAssignments();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setSingleShot(true);
    // The timer is single-shot and started only when idle. Further dial moves inside the 100 ms
    // just replace the message that is waiting.
    Timer1->setTimerType(Qt::PreciseTimer);  // never early: one write per 100 ms at most
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TformFXsettings::Timer1Timer);

    // Hints.
    dial1stHarmonic->setToolTip("Set the level of the first harmonic.");
    cmbVariableWavePitch->setToolTip("Set the pitch of the first harmonic from -12 to +12 semitones");
    chkDominantNoteCut->setToolTip(hintDominantNoteCut);
    chkHighNoteCut->setToolTip(hintHighNoteCut);
    dialInputLevel->setToolTip(hintInputLevel);
    cmbGuitarTuning->setToolTip(hintGuitarTuning);
    cmbSemitonesVariation->setToolTip("Select the pitch variation in semitones from -5 to +3");
    dialDryHPF->setToolTip("Filters low frequencies from the dry signal");
    swtLimitRange->setToolTip("Limit the tracking range on higher notes.");
    swtNoiseGateStatus->setToolTip("Turn ON the noise gate");
    dialNoiseGateThreshold->setToolTip(hintThreshold);
    swtAttack->setToolTip("Set Sub Attack speed");

    cmbGuitarTuning->setCurrentIndex(0);
    cmbSemitonesVariation->setCurrentIndex(DefaultSemitoneItem);

    // Handlers go in after the start values, which send nothing.
    connect(cmbVariableWavePitch, &QComboBox::currentIndexChanged, this, &TformFXsettings::VariWavePitchOnChange);
    connect(swtWave, &QAbstractButton::toggled, this, &TformFXsettings::swtWaveSwitch);
    connect(swtSplit, &QAbstractButton::toggled, this, &TformFXsettings::swtSplitSwitch);
    connect(swtBypass, &QAbstractButton::toggled, this, &TformFXsettings::swtBypassSwitch);
    connect(swtLimitRange, &QAbstractButton::toggled, this, &TformFXsettings::swtLimitRangeSwitch);
    connect(swtAttack, &QAbstractButton::toggled, this, &TformFXsettings::swtAttackSwitch);
    connect(swtNoiseGateStatus, &QAbstractButton::toggled, this, &TformFXsettings::swtNoiseGateStatusSwitch);
    connect(cmbGuitarTuning, &QComboBox::currentIndexChanged, this, &TformFXsettings::cmbGuitarTuningChange);
    connect(cmbSemitonesVariation, &QComboBox::currentIndexChanged, this,
            &TformFXsettings::cmbSemitonesVariationChange);
    connect(chkDominantNoteCut, &QCheckBox::toggled, this,
            [this] { noteCutChanged(chkDominantNoteCut, parDominantNotesCut); });
    connect(chkHighNoteCut, &QCheckBox::toggled, this, [this] { noteCutChanged(chkHighNoteCut, parHighNotesCut); });
    // The filter sees the mouse presses on this box, so a right click can be reported to the
    // console.
    chkDominantNoteCut->installEventFilter(this);
}

void TformFXsettings::buildAssignments()
{
    auto* group = new QWidget(this);
    group->setObjectName("grpAssignControls");
    group->setGeometry(12, 288, 262, 156);
    makeLabel(group, "Assign Controls", {0, 6, 262, 16}, Qt::AlignLeft | Qt::AlignVCenter)
        ->setObjectName("lblAssignControls");
    struct Place {
        const char* name;
        const char* label;
        QRect box;
    };
    // The order of places and boxes must follow the entry order that assignBox maps.
    const Place places[AssignEntryCount] = {
        {"cmbAssignCtrlUNO", "Control I", {0, 46, 120, 22}},
        {"cmbAssignCtrlDUE", "Control II", {0, 86, 120, 22}},
        {"cmbAssignCtrlTRE", "Control III", {136, 44, 120, 22}},
        {"cmbAssignCtrlQUATTRO", "Control IV", {136, 86, 120, 22}},
        {"cmbAssignRemote", "Remote Footswitch", {0, 126, 118, 22}},
    };
    QComboBox** boxes[AssignEntryCount] = {&cmbAssignCtrlUNO, &cmbAssignCtrlDUE, &cmbAssignCtrlTRE,
                                           &cmbAssignCtrlQUATTRO, &cmbAssignRemote};
    for (int entry = 0; entry < AssignEntryCount; ++entry) {
        const Place& place = places[entry];
        *boxes[entry] = makeCombo(group, place.name, place.box, AssignItems(entry));
        // The longest items ("Noise Gate Threshold") need a slightly narrower
        // face to show whole in the box's fixed width.
        QFont face = (*boxes[entry])->font();
        face.setStretch(QFont::SemiCondensed);
        (*boxes[entry])->setFont(face);
        // The caption sits 17 pixels above its box and has the same width.
        makeLabel(group, place.label, {place.box.x(), place.box.y() - 17, place.box.width(), 15},
                  Qt::AlignLeft | Qt::AlignVCenter);
        (*boxes[entry])->setCurrentIndex(0);
        connect(*boxes[entry], &QComboBox::currentIndexChanged, this, [this, entry] { assignChanged(entry); });
    }

    // The button pointers are passed by reference, so the lambda fills in the members.
    auto radioGroup = [this](const char* name, const QString& title, int y, QRadioButton*& bypass,
                             QRadioButton*& change, const char* bypassName, const char* changeName) {
        auto* box = new QWidget(this);
        box->setObjectName(name);
        box->setGeometry(290, y, 142, 66);
        makeLabel(box, title, {8, 0, 134, 16}, Qt::AlignLeft | Qt::AlignVCenter);
        bypass = new QRadioButton("Bypass", box);
        bypass->setObjectName(bypassName);
        bypass->setGeometry(14, 20, 120, 18);
        change = new QRadioButton("Change Preset", box);
        change->setObjectName(changeName);
        change->setGeometry(14, 40, 120, 18);
        // The group makes the two buttons exclusive within this box, and the box owns it.
        auto* buttons = new QButtonGroup(box);
        buttons->addButton(bypass);
        buttons->addButton(change);
        return box;
    };
    FtswLongPress = radioGroup("FtswLongPress", "Footswitch Long Press:", 299, chkBypassLongPress,
                               chkChangePresetLongPress, "chkBypassLongPress", "chkChangePresetLongPress");
    FtswShortPress = radioGroup("FtswShortPress", "Footswitch Short Press:", 374, chkBypassShortPress,
                                chkChangePresetShortPress, "chkBypassShortPress", "chkChangePresetShortPress");
    // Start choices: a long press changes the preset and a short press bypasses.
    chkChangePresetLongPress->setChecked(true);
    chkBypassShortPress->setChecked(true);
}

QComboBox* TformFXsettings::assignBox(int entry) const
{
    // Any entry other than the four controls, including an entry out of range, yields the remote
    // box.
    switch (entry) {
        case assignCtrlI:
            return cmbAssignCtrlUNO;
        case assignCtrlII:
            return cmbAssignCtrlDUE;
        case assignCtrlIII:
            return cmbAssignCtrlTRE;
        case assignCtrlIV:
            return cmbAssignCtrlQUATTRO;
        default:
            return cmbAssignRemote;
    }
}

RotaryDial* TformFXsettings::dialOf(int k) const
{
    // Gives null for a parameter that has no dial; setDial is only called with dial parameters.
    switch (k) {
        case parDry:
            return dialDry;
        case parSubMix:
            return dialSubMix;
        case parMinus1Oct:
            return dialMinus1Oct;
        case parMinus2Oct:
            return dialMinus2Oct;
        case parLowPass:
            return dialLowPass;
        case parHighPass:
            return dialHighPass;
        case par1stHarmonic:
            return dial1stHarmonic;
        case parRange:
            return dialRange;
        case parInputLevel:
            return dialInputLevel;
        case parWaveClip:
            return dialClipWave;
        case parDryHPF:
            return dialDryHPF;
        case parNoiseGateThreshold:
            return dialNoiseGateThreshold;
        default:
            return nullptr;
    }
}

void TformFXsettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimised window is
    // restored. Only a show made by the program reloads the addresses and colours.
    if (!event->spontaneous()) FormShow();
}

void TformFXsettings::FormShow()
{
    LoadParameterAddresses();
    for (OutlineFrame* frame : {Line1, Line2, Rectangle1, Rectangle2, Rectangle3})
        frame->setOutlineColor(QColor::fromRgba(OutlineColour));
}

bool TformFXsettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chkDominantNoteCut && event->type() == QEvent::MouseButtonPress)
        chkDominantNoteCutMouseDown(static_cast<QMouseEvent*>(event)->button());
    // The press is not consumed, so the box still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

void TformFXsettings::chkDominantNoteCutMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) ConsolePrint("Right mouse button clicked!");
}

void TformFXsettings::SetEffectControlsEnabled(bool status)
{
    // findChildren searches all descendants, so labels, frames and the controls inside groups are
    // switched too.
    for (QWidget* child : findChildren<QWidget*>()) child->setEnabled(status);
    if (!status) {
        // Unlinked (or stopped by a gate): a dial write still held by the
        // throttle would go to a closed device.
        Timer1->stop();
        // Once the message is cleared, a timer that fires anyway finds nothing and returns.
        editorState.PendingDialWrite.clear();
    }
}

QString TformFXsettings::effectName() const
{
    return SelectedEffectName;
}

// ---- parameter addresses

void TformFXsettings::LoadParameterAddresses()
{
    ::LoadParameterAddresses();
}

bool TformFXsettings::LoadParameterAddressesFrom(const QString& line1)
{
    return ::LoadParameterAddressesFrom(line1);
}

// ---- writes

quint32 TformFXsettings::SendDialParameter(RotaryDial* dial, int k)
{
    {
        // This call writes the snapped value itself; the snap must not fire
        // the dial's handler, which would write it a second time.
        const QSignalBlocker quiet(dial);
        dial->setAngle(SnapDialAngle(dial->angle()));
    }
    const HeldValue& shown = heldValues[size_t(k)];
    // While the dial still shows the angle that RefreshEffectControls set, the exact held value
    // goes out. Otherwise the value is derived from the angle, so a dial that is left alone does
    // not resend a rounded value.
    const quint32 value = shown.held && shown.angle == dial->angle() ? shown.value : DialAngleToValue(dial->angle());
    const QString text = ParameterWriteMessage(parameters.address(k), value);
    ConsolePrint("Send " + parameters.name(k) + " string (standard par): " + text);
    // Marking before sending lets LoadParameterValues see that this parameter has already been
    // written.
    markWritten(k);
    // SendNow is set only during RefreshEffectControls. Otherwise only the latest message is kept.
    // Example: three moves within 100 ms produce one write, of the last value.
    if (editorState.SendNow) {
        SendEditorMessage(text);
    } else {
        editorState.PendingDialWrite = text;
        if (!Timer1->isActive()) {
            Timer1->setInterval(100);
            Timer1->start();
        }
    }
    return value;
}

void TformFXsettings::Timer1Timer()
{
    Timer1->stop();
    if (editorState.PendingDialWrite.isEmpty()) return;
    // The message stays queued and may still be replaced; the check runs again after another 100
    // ms.
    if (PeriodicReadMustWait()) {
        // Another command holds the link (it waits for the pedal, or one of
        // its questions is open): the dial's latest value goes out in the
        // next window, not in the middle of that command.
        Timer1->start();
        return;
    }
    const QString text = editorState.PendingDialWrite;
    editorState.PendingDialWrite.clear();
    SendEditorMessage(text);
}

void TformFXsettings::markWritten(int k)
{
    // Parameter numbers outside 0 to ParameterCount − 1 are ignored.
    if (k >= 0 && k < ParameterCount) written[size_t(k)] = true;
}

void TformFXsettings::SendParameterValue(quint32 value, int k)
{
    markWritten(k);
    ::SendParameterValue(value, k);
}

// ---- handlers

void TformFXsettings::dialChanged(RotaryDial* dial, int k)
{
    if (mainState.LoadingFromPedal) return;
    const int snapped = SnapDialAngle(dial->angle());
    // A dial resting in a dead zone only moves to the snapped angle here. The handler call that
    // the move triggers does the write.
    if (snapped != dial->angle()) {
        // Moving the dial out of the dead zone fires this handler again with
        // the snapped angle, which writes.
        dial->setAngle(snapped);
        return;
    }
    // The stored value is the one actually sent: the held value or the one derived from the angle.
    parameters.setValue(k, SendDialParameter(dial, k));
}

void TformFXsettings::VariWavePitchOnChange()
{
    if (mainState.LoadingFromPedal) return;
    const int index = cmbVariableWavePitch->currentIndex();
    // An index of -1 (no item) or one past the table sends nothing.
    if (index < 0 || index >= int(HarmonicPitchTable.size())) return;
    const quint32 value = HarmonicPitchTable[index];
    const QString text = ParameterWriteMessage(parameters.address(parHarmonicPitch), value);
    ConsolePrint("Send Harmonic Pitch string: " + text);
    markWritten(parHarmonicPitch);
    // Harmonic pitch writes skip the throttle and go out at once.
    SendEditorMessage(text);
    parameters.setValue(parHarmonicPitch, value);
}

void TformFXsettings::swtWaveSwitch()
{
    // These two values are the on and off values that RefreshEffectControls tests, so a reported
    // value maps back onto the switch.
    const quint32 value = swtWave->isChecked() ? 0x00400000 : 0x00600000;
    SendParameterValue(value, parWave);
    parameters.setValue(parWave, value);
}

void TformFXsettings::swtSplitSwitch()
{
    const quint32 value = swtSplit->isChecked() ? 1 : 0;
    SendParameterValue(value, parSplit);
    parameters.setValue(parSplit, value);
}

void TformFXsettings::swtLimitRangeSwitch()
{
    const quint32 value = swtLimitRange->isChecked() ? 1 : 0;
    SendParameterValue(value, parLimitRangeUp);
    parameters.setValue(parLimitRangeUp, value);
}

void TformFXsettings::swtNoiseGateStatusSwitch()
{
    const quint32 value = swtNoiseGateStatus->isChecked() ? 1 : 0;
    SendParameterValue(value, parNoiseGateStatus);
    parameters.setValue(parNoiseGateStatus, value);
}

void TformFXsettings::swtAttackSwitch()
{
    const bool on = swtAttack->isChecked();
    lblAttack->setText(on ? "Attack: Slow" : "Attack: Fast");
    const quint32 value = on ? 0x00000800 : 0x00008000;
    for (int i = 0; i < 3; ++i) SendParameterValue(value, parAttack);
    parameters.setValue(parAttack, value);
}

void TformFXsettings::swtBypassSwitch()
{
    if (mainState.LoadingFromPedal) return;
    // Bypass goes through SetPedalBypass and is not stored in parameters.
    SetPedalBypass(swtBypass->isChecked());
}

void TformFXsettings::assignChanged(int entry)
{
    QComboBox* box = assignBox(entry);
    // The flag is updated for every entry, even while loading. It is true when any item other than
    // the first is chosen.
    editorState.AssignmentFlags[entry] = box->currentIndex() > 0;
    // Only Controls III and IV can carry the note-cut items that need a tuning.
    if (entry != assignCtrlIII && entry != assignCtrlIV) return;
    if (mainState.LoadingFromPedal) return;
    const int item = box->currentIndex();
    const bool needsTuning = item == 1 || item == 2;  // Dominant Notes Cut, High Notes Cut
    if (needsTuning && editorState.CurrentTuning == 0) {
        platform::ShowMessage("No tuning selected, Select a tuning before assigning this parameter");
        // Resetting to the first item re-enters this handler with item 0, which clears the flag
        // and passes the check.
        box->setCurrentIndex(0);
    }
}

void TformFXsettings::cmbGuitarTuningChange()
{
    // The index -1 of an empty box is clamped to 0.
    editorState.CurrentTuning = static_cast<quint8>(qMax(0, cmbGuitarTuning->currentIndex()));
}

void TformFXsettings::cmbSemitonesVariationChange()
{
    // A box with no current item has no text to parse, so nothing is stored.
    if (cmbSemitonesVariation->currentIndex() < 0) return;
    ReportHandlerErrors([this] {
        editorState.SemitoneVariation = static_cast<qint8>(StrToInt(cmbSemitonesVariation->currentText()));
    });
}

void TformFXsettings::noteCutChanged(QCheckBox* box, int k)
{
    if (mainState.LoadingFromPedal) return;
    // Without a tuning the box is unchecked with signals blocked, so this handler is not
    // re-entered. The write below then still goes out, with value 0.
    if (cmbGuitarTuning->currentIndex() == 0) {
        platform::ShowMessage("Set a tuning before using this parameter");
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    const quint32 value = box->isChecked() ? 1 : 0;
    parameters.setValue(k, value);
    const QString text = ParameterWriteMessage(parameters.address(k), value);
    ConsolePrint("write to DSP msg: " + text);
    markWritten(k);
    SendEditorMessage(text);
}

// ---- messages of the main window's buttons

QString TformFXsettings::BuildAssignMessage() const
{
    std::array<quint16, 4> addresses{};
    for (int entry = 0; entry < 4; ++entry) {
        const QComboBox* box = assignBox(entry);
        // 0xFFFF stands for an entry left at the first item or a name that no candidate matches.
        // When several candidates match, the last one wins.
        addresses[entry] = 0xFFFF;
        // Only the first four entries carry addresses; the remote entry goes in as RemoteCode.
        if (box->currentIndex() <= 0) continue;
        for (int k : AssignCandidates(entry))
            if (parameters.name(k) == box->currentText()) addresses[entry] = parameters.address(k);
    }
    const QString text =
        ComposeAssignMessage(editorState.AssignmentFlags, addresses, RemoteCode(cmbAssignRemote->currentIndex()));
    // The count assumes two characters of text for each byte.
    ConsolePrint("lenght of assign message in bytes: " + QString::number(text.size() / 2));
    ConsolePrint("assign message: " + text);
    return text;
}

QString TformFXsettings::BuildFootswitchMessage() const
{
    // Each flag is true only when its own button is checked and its partner is not.
    const QString text =
        ComposeFootswitchMessage(chkChangePresetShortPress->isChecked() && !chkBypassShortPress->isChecked(),
                                 chkBypassLongPress->isChecked() && !chkChangePresetLongPress->isChecked());
    ConsolePrint("footswitch behaviour message: " + text);
    return text;
}

// ---- report intake

void TformFXsettings::setSwitchFromValue(OnOffSwitch* swt, quint32 value, quint32 onValue, quint32 offValue)
{
    // A value that matches neither leaves the switch as it was.
    if (value == onValue)
        swt->setChecked(true);
    else if (value == offValue)
        swt->setChecked(false);
}

void TformFXsettings::RefreshEffectControls(bool sendNow)
{
    // With sendNow, dial writes made by the handlers during this refresh skip the throttle; the
    // flag is cleared again at the end.
    editorState.SendNow = sendNow;
    auto setDial = [this](int k) {
        const quint32 value = parameters.value(k);
        const int angle = ValueToDialAngle(value, readBackScale(k));
        // The value in the form the pedal takes it: a reported step number
        // goes back as its step's dial value, anything else as it is.
        heldValues[size_t(k)] = {true, angle, WritableValueOf(k, value)};
        // Setting the angle can fire the dial's changed handler, which writes unless
        // LoadingFromPedal is set.
        dialOf(k)->setAngle(angle);
    };
    setDial(parDry);
    setDial(parSubMix);
    setDial(parMinus1Oct);
    setDial(parMinus2Oct);
    setSwitchFromValue(swtWave, parameters.value(parWave), 0x00400000, 0x00600000);
    setDial(parLowPass);
    setDial(parHighPass);
    setDial(par1stHarmonic);
    setSwitchFromValue(swtSplit, parameters.value(parSplit), 1, 0);
    setDial(parRange);
    setDial(parInputLevel);
    setDial(parWaveClip);
    const int pitch = HarmonicPitchIndex(parameters.value(parHarmonicPitch));
    // A pitch that is not in the table leaves the box unchanged.
    if (pitch >= 0) cmbVariableWavePitch->setCurrentIndex(pitch);
    chkDominantNoteCut->setChecked(parameters.value(parDominantNotesCut) == 1);
    chkHighNoteCut->setChecked(parameters.value(parHighNotesCut) == 1);
    setDial(parDryHPF);
    swtLimitRange->setChecked(parameters.value(parLimitRangeUp) == 1);
    swtNoiseGateStatus->setChecked(parameters.value(parNoiseGateStatus) == 1);
    setDial(parNoiseGateThreshold);
    setSwitchFromValue(swtAttack, parameters.value(parAttack), 0x00000800, 0x00008000);
    editorState.SendNow = false;
}

void TformFXsettings::LoadParameterValues(const std::array<quint32, ParameterCount>& values)
{
    // The old values let the loop below skip parameters the load does not change.
    std::array<quint32, ParameterCount> before{};
    for (int k = 0; k < ParameterCount; ++k) before[size_t(k)] = parameters.value(k);
    for (int k = 0; k < ParameterCount; ++k) parameters.setValue(k, values[size_t(k)]);
    // Clearing the flags means only the writes made during this load count.
    written.fill(false);
    // Controls that change write through their handlers; a value whose
    // control shows no change (a dial already at the nearest angle) still
    // reaches the pedal as the file has it.
    RefreshEffectControls(true);
    for (int k = 0; k < ParameterCount; ++k) {
        // Example: a new dial value that maps to the angle the dial already shows fires no handler
        // and stays unwritten, so it is sent here. An unchanged value is skipped.
        if (values[size_t(k)] == before[size_t(k)] || written[size_t(k)]) continue;
        SendParameterValue(WritableValueOf(k, values[size_t(k)]), k);
        // The value is stored as given, while the value sent is its writable form.
        parameters.setValue(k, values[size_t(k)]);
    }
}

void TformFXsettings::getBypassStatus(int index)
{
    // These overloads pass the shared ReplyValues buffer on to the versions taking a reply.
    getBypassStatus(ReplyValues, index);
}
void TformFXsettings::ApplyReportedValues(int offset)
{
    ApplyReportedValues(ReplyValues, offset);
}
void TformFXsettings::ApplyReportedFootswitchMode(int offset)
{
    ApplyReportedFootswitchMode(ReplyValues, offset);
}
void TformFXsettings::ApplyReportedTuning(int offset)
{
    ApplyReportedTuning(ReplyValues, offset);
}
void TformFXsettings::ApplyReportedAssignments(int offset)
{
    ApplyReportedAssignments(ReplyValues, offset);
}

void TformFXsettings::getBypassStatus(const QVector<quint8>& reply, int index)
{
    ::getBypassStatus(reply, index);
}

void TformFXsettings::ApplyReportedValues(const QVector<quint8>& reply, int offset)
{
    ::ApplyReportedValues(reply, offset);
}

void TformFXsettings::ApplyReportedFootswitchMode(const QVector<quint8>& reply, int offset)
{
    ::ApplyReportedFootswitchMode(reply, offset);
}

void TformFXsettings::ApplyReportedTuning(const QVector<quint8>& reply, int offset)
{
    ::ApplyReportedTuning(reply, offset);
}

void TformFXsettings::ApplyReportedAssignments(const QVector<quint8>& reply, int offset)
{
    ::ApplyReportedAssignments(reply, offset);
}

void TformFXsettings::ShowFootswitchMode(const FootswitchPresses& presses)
{
    // The two buttons of each press are always set opposite to each other.
    chkBypassShortPress->setChecked(!presses.shortChangePreset);
    chkChangePresetShortPress->setChecked(presses.shortChangePreset);
    chkBypassLongPress->setChecked(presses.longBypass);
    chkChangePresetLongPress->setChecked(!presses.longBypass);
}

void TformFXsettings::ShowTuning(int tuningItem, int semitoneItem)
{
    // A negative item means the report gave no usable value, so the box keeps its choice.
    if (tuningItem >= 0) cmbGuitarTuning->setCurrentIndex(tuningItem);
    if (semitoneItem >= 0) cmbSemitonesVariation->setCurrentIndex(semitoneItem);
}

void TformFXsettings::ShowAssignments(const ReportedAssignments& reported)
{
    // Setting an item fires assignChanged for that entry, which updates its flag.
    for (int entry = 0; entry < AssignEntryCount; ++entry)
        if (reported.item[entry] >= 0) assignBox(entry)->setCurrentIndex(reported.item[entry]);
}


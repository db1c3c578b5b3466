#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

// A rotary dial that reports whole degrees in (-180, 180], 0 pointing right
// and 90 up.  Its travel runs clockwise from -135 (lower left) over the top
// to -45 (lower right); the quarter around -90 is a dead zone that the dial
// draws as a gap.  A press grabs the dial without moving it; dragging up or
// right turns it clockwise by the distance moved (finer with Shift), so a
// click never changes the sound.  The wheel and the arrow keys step along the
// travel.  While the player turns it, its position shows beside it as a
// percentage of the travel.  Colours come from the widget's palette, so the
// dial follows the active look; a look may also set qproperty-accentColor,
// qproperty-trackColor and qproperty-knobColor.
class RotaryDial : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int angle READ angle WRITE setAngle NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)
    Q_PROPERTY(QColor knobColor READ knobColor WRITE setKnobColor)
public:
    explicit RotaryDial(QWidget* parent = nullptr);
    ~RotaryDial() override;

    int angle() const { return currentAngle; }
    // Sets the angle (normalised into (-180, 180]); emits changed() only when
    // the angle differs from the one shown.
    void setAngle(int degrees);

    QColor accentColor() const;
    void setAccentColor(const QColor& color) { accent = color, update(); }
    // Unset colours come from the palette.
    QColor trackColor() const { return track.isValid() ? track : palette().color(QPalette::Mid); }
    void setTrackColor(const QColor& color) { track = color, update(); }
    QColor knobColor() const { return knob.isValid() ? knob : palette().color(QPalette::Button); }
    void setKnobColor(const QColor& color) { knob = color, update(); }

    // Degrees per arrow key press and per wheel notch.
    static constexpr int KeyStep = 1;
    static constexpr int PageStep = 10;
    static constexpr int WheelStep = 5;
    // Pointer distance for the whole travel when dragging, without and with
    // Shift held.
    static constexpr int DragPixelsForTravel = 200;
    static constexpr int FineDragPixelsForTravel = 2000;
    // How long the position stays shown after the last turn.
    static constexpr int PositionShownMs = 900;

    // Position along the travel, 0 (at -135) .. 270 (at -45); dead-zone
    // angles give the nearer end.
    static int travelOf(int degrees);
    static int angleOfTravel(int travel);
    static int normalise(int degrees);
    // The position text shown while turning: "0%" .. "100%" of the travel.
    static QString positionText(int degrees);

    // The label that shows the position while turning (null until first shown).
    QLabel* positionLabel() const { return position; }

    QSize sizeHint() const override { return {40, 40}; }

    // Told of every value a dial announces to screen readers (its percent),
    // beside the accessibility event itself.
    static inline std::function<void(RotaryDial*, int percent)> announced;

signals:
    void changed();
    // A turn the player made: a drag from press to release, or one wheel
    // or key step; `from` and `to` are the angles before and after it.
    void turned(int from, int to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void stepTravel(int steps);
    // Sets the angle as the player turned it and shows the position.
    void turnTo(int degrees);
    void showPosition();

    int currentAngle = -135;
    bool dragging = false;
    int pressAngle = -135;
    QPointF dragFrom;
    double dragTravel = 0;  // unrounded, so slow fine drags still add up
    QPointer<QLabel> position;
    QTimer* positionTimer = nullptr;
    int wheelRemainder = 0;
    QColor accent;
    QColor track;
    QColor knob;
};

#pragma once
#include <QAbstractButton>
#include <QColor>

// An on/off switch: a rounded track with a sliding knob.  Click, Space or
// the arrow keys toggle it; toggled(bool) reports every change, whether made
// by the user or by setChecked().  Colours come from the palette (the active
// look); a look may set qproperty-accentColor (the "on" track),
// qproperty-trackColor (the "off" track) and qproperty-knobColor.
class OnOffSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)
    Q_PROPERTY(QColor knobColor READ knobColor WRITE setKnobColor)
public:
    explicit OnOffSwitch(QWidget* parent = nullptr);

    QColor accentColor() const;
    void setAccentColor(const QColor& color) { accent = color, update(); }
    // Unset colours come from the palette.
    QColor trackColor() const { return track.isValid() ? track : palette().color(QPalette::Mid); }
    void setTrackColor(const QColor& color) { track = color, update(); }
    QColor knobColor() const { return knob.isValid() ? knob : palette().color(QPalette::Button); }
    void setKnobColor(const QColor& color) { knob = color, update(); }

    QSize sizeHint() const override { return {48, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor accent;
    QColor track;
    QColor knob;
};

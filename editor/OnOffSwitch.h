#pragma once
#include <QAbstractButton>
#include <QColor>

// An on/off switch: a rounded track with a sliding knob.  Click, Space or
// the arrow keys toggle it; toggled(bool) reports every change, whether made
// by the user or by setChecked().  Colours come from the palette (the active
// look); a look may set qproperty-accentColor for the "on" track.
class OnOffSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor)
public:
    explicit OnOffSwitch(QWidget* parent = nullptr);

    QColor accentColor() const;
    void setAccentColor(const QColor& color) { accent = color, update(); }

    QSize sizeHint() const override { return {48, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor accent;
};

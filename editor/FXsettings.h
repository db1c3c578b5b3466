#pragma once
#include <QWidget>

// The effect settings window: one control per effect parameter.
class TformFXsettings : public QWidget {
    Q_OBJECT
public:
    explicit TformFXsettings(QWidget* parent = nullptr);
    ~TformFXsettings() override;

    // Enables every control while a pedal is linked.
    void SetEffectControlsEnabled(bool status);
    // The caption the main window gives the window when it opens it.
    QString effectName() const;
};

extern TformFXsettings* formFXsettings;

#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The new-version notice: the two versions, "Update Now", "What's New?" and
// the box that turns the notice off.
class TformNewVersionMsg : public QWidget {
    Q_OBJECT
public:
    explicit TformNewVersionMsg(QWidget* parent = nullptr);
    ~TformNewVersionMsg() override;

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* btnLaunchUpdate;
    QPushButton* btnSeeWhatsNew;
    QCheckBox* CheckBox1;

    void FormShow();
    void CheckBox1Change();
    void btnSeeWhatsNewClick();
    void btnLaunchUpdateClick();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TformNewVersionMsg* formNewVersionMsg;

// "Update Now": asks first, makes sure the updater beside the editor is
// present and current, starts it with the two paths it needs and ends the
// editor.  One update at a time; the editor stays open when the updater could
// not be started.  Where the maker's updater cannot run (Linux, macOS) it
// opens the what's-new page instead and says the new version comes as the
// maker's package (PackageUpdateText).
void LaunchUpdate();
QString PackageUpdateText(const QString& version);
// Starts `updaterPath` with administrator rights and the parameter line
// "firstPath" "secondPath"; shows why when it could not start.
bool StartUpdater(const QString& updaterPath, const QString& firstPath, const QString& secondPath);
// Whether an "Update Now" is under way.
bool UpdateRunning();
// Back to the start values (tests).
void ResetNewVersionMsg();

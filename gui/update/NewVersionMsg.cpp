#include "update/NewVersionMsg.h"

#include "app/main.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "settings/FunctionsUnit.h"
#include "update/UpdateServer.h"
#include "update/UpdateUpdater.h"
#include "update/VersionCheck.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

TformNewVersionMsg* formNewVersionMsg = nullptr;

namespace {
bool updateRunning = false;

// The editor ends once the current event is over, as when its last window closes.
void EndEditor()
{
    QTimer::singleShot(0, qApp, [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
}
}  // namespace

TformNewVersionMsg::TformNewVersionMsg(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    formNewVersionMsg = this;
    setObjectName("formNewVersionMsg");
    setWindowTitle("New Version");
    setFixedSize(268, 151);
    move(81, 318);

    Label1 = new QLabel("Label1", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(4, 12, 260, 20);
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = new QLabel("Label2", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 38, 252, 20);
    CheckBox1 = new QCheckBox("Don't Show This Message Again", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(8, 72, 252, 22);
    btnLaunchUpdate = new QPushButton("Update Now", this);
    btnLaunchUpdate->setObjectName("btnLaunchUpdate");
    btnLaunchUpdate->setGeometry(8, 109, 120, 32);
    btnSeeWhatsNew = new QPushButton("What's New?", this);
    btnSeeWhatsNew->setObjectName("btnSeeWhatsNew");
    btnSeeWhatsNew->setGeometry(140, 109, 120, 32);

    // Small type, so that the longest line fits the small window.  Set on each
    // control: under a look's style sheet a window's font does not reach them.
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, CheckBox1, btnLaunchUpdate, btnSeeWhatsNew}) {
        QFont small = w->font();
        small.setPointSizeF(8);
        w->setFont(small);
    }

    connect(CheckBox1, &QCheckBox::toggled, this, &TformNewVersionMsg::CheckBox1Change);
    connect(btnSeeWhatsNew, &QPushButton::clicked, this, &TformNewVersionMsg::btnSeeWhatsNewClick);
    connect(btnLaunchUpdate, &QPushButton::clicked, this, &TformNewVersionMsg::btnLaunchUpdateClick);
}

TformNewVersionMsg::~TformNewVersionMsg()
{
    if (formNewVersionMsg == this)
        formNewVersionMsg = nullptr;
}

void TformNewVersionMsg::showEvent(QShowEvent* event)
{
    FormShow();
    QWidget::showEvent(event);
}

void TformNewVersionMsg::FormShow()
{
    Label1->setText("A new version of the Brontle Editor is available");
    Label2->setText("Your version: " + currentAppVersion + "     " + "New version: " + newAppVersion);
}

void TformNewVersionMsg::CheckBox1Change()
{
    // Only turning the notice off is stored, and only into an existing file.
    if (!CheckBox1->isChecked())
        return;
    const QString path = QDir(SettingsFolder()).filePath("ShowMessageVersionAtStartup.txt");
    if (QFileInfo::exists(path))
        WriteSettingText(path, "NO");
}

void TformNewVersionMsg::btnSeeWhatsNewClick()
{
    if (formMain)
        formMain->OpenURL(UpdateServerUrl(WhatsNewPath).toString());
}

void TformNewVersionMsg::btnLaunchUpdateClick() { LaunchUpdate(); }

bool UpdateRunning() { return updateRunning; }

void ResetNewVersionMsg() { updateRunning = false; }

void LaunchUpdate()
{
    // A second click while the updater is being fetched would start it twice.
    if (updateRunning)
        return;
    // The maker's updater is a Windows program: elsewhere the new version
    // comes as the maker's package, and nothing is fetched or started here.
    if (!platform::environment().makersUpdaterRuns()) {
        if (formMain)
            formMain->OpenURL(UpdateServerUrl(WhatsNewPath).toString());
        platform::ShowMessage(PackageUpdateText(newAppVersion));
        return;
    }
    if (!platform::AskYesNo(
            "This action will update the Brontle Editor to the latest version. Do you want to continue?"))
        return;
    updateRunning = true;
    RefreshUpdater([](bool goOn) {
        if (!goOn) {
            updateRunning = false;
            return;
        }
        platform::Environment& env = platform::environment();
        const QString first = QDir(env.tempFolder()).filePath("Brontle_Editor_Update.exe");
        if (!StartUpdater(UpdaterProgramPath(), QDir::toNativeSeparators(first),
                          QDir::toNativeSeparators(env.programFile()))) {
            updateRunning = false;
            return;
        }
        EndEditor();
    });
}

QString PackageUpdateText(const QString& version)
{
    const QString which = version.isEmpty() ? QStringLiteral("The new version") : "Version " + version;
    return which + QStringLiteral(" of the Brontle Editor is installed from the maker's package for this system. "
                                  "Its page is open in your browser; install the package the way you installed "
                                  "this editor.");
}

bool StartUpdater(const QString& updaterPath, const QString& firstPath, const QString& secondPath)
{
    const QString parameterLine = '"' + firstPath + "\" \"" + secondPath + '"';
    QString failure;
    // A double quote inside a path would end its quotes early and hand the
    // elevated program a different parameter line.
    if (firstPath.contains('"') || secondPath.contains('"'))
        failure = QStringLiteral("a path holds a double quote");
    else if (!QFileInfo(updaterPath).isFile())
        failure = QStringLiteral("the updater program is missing");
    else
        failure = platform::environment().startElevated(QDir::toNativeSeparators(updaterPath), parameterLine);
    if (!failure.isEmpty()) {
        platform::ShowMessage("Failed to launch updater: " + failure + ".");
        return false;
    }
    return true;
}

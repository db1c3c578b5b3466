#pragma once
#include <QString>
#include <QStringList>
#include <optional>

struct FootswitchPresses;
struct ReportedAssignments;

// What the pedal's logic tells the front end that shows it: the windows, or
// the command line.  The logic decides; a front end only shows.  Every call
// has a default that shows nothing, so a front end takes what it needs.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // ---- discovery and link
    // The device name line ("Device Name", the adapter's description with
    // " linked" while linked, "No device found").
    virtual QString deviceName() { return name; }
    virtual void showDeviceName(const QString& text) { name = text; }
    // A serial number found by the start-up listing.
    virtual void serialNumberListed(const QString&) {}
    // The link's commands as a new link leaves them, and as an unlink does.
    virtual void linkedCommands() {}
    virtual void unlinkedCommands() {}
    // Every pedal command on or off (the gates); the five command buttons alone.
    virtual void pedalCommandsEnabled(bool) {}
    virtual void deviceButtonsEnabled(bool) {}
    // The link now talks to the bootloader, or back to the firmware.
    virtual void linkModeChanged() {}
    // A bootloader answered on the link: the upgrade can start, the report
    // commands cannot.
    virtual void bootloaderGreeted() {}
    // The upgrade's window or its command-line flow should take over.
    virtual void startFirmwareUpgrade() {}
    // The link is gone without an upgrade running: the upgrade view goes too.
    virtual void unlinked() {}

    // ---- device information
    virtual void showFirmwareVersion(const QString& labelText) { firmwareLabel = labelText; }
    virtual void showAlgorithmVersion(const QString& labelText) { algorithmLabel = labelText; }
    // The effect list: its entries, and which one is selected.
    virtual void effectListFilled(const QStringList& lines) { effects += lines; }
    virtual int effectCount() { return int(effects.size()); }
    virtual QString effectEntry(int row) { return effects.value(row); }
    virtual void selectEffectRow(int) {}
    // The effect settings view opens; opening loads the selected effect's
    // parameter addresses (the default does only that).
    virtual void showEffectView();
    // The open view follows a newly selected effect (its caption).
    virtual void effectViewFollows() {}
    virtual void closeEffectView() {}
    virtual bool effectViewShown() { return false; }

    // ---- report intake: the core's state has changed; show it
    virtual void reportedValuesApplied() {}
    virtual void footswitchModeReported(const FootswitchPresses&) {}
    // Items of the tuning and semitone boxes; -1 leaves a box as it was.
    virtual void tuningReported(int, int) {}
    virtual void assignmentsReported(const ReportedAssignments&) {}
    virtual void bypassReported(bool) {}
    // The editor itself switched the pedal's bypass: show it, send nothing.
    virtual void bypassSet(bool) {}
    // Pedal-wide settings: bypass storing on or off; the instrument range
    // (standard or low); the MIDI channel item (0 OMNI, 1..16, -1 none).
    virtual void bypassStoringReported(bool) {}
    virtual void instrumentRangeReported(bool) {}
    virtual void midiChannelReported(int) {}

    // ---- settings files: the preference flags were read
    virtual void preferencesRead() {}

    // ---- status and waits
    virtual QString status() { return statusText; }
    virtual void showStatus(const QString& text) { statusText = text; }
    // A pause during which the view stays alive: busy while it lasts.
    virtual void busy(bool) {}

    // What the defaults above keep, for front ends without labels.
    QString name;
    QString firmwareLabel;
    QString algorithmLabel;
    QString statusText;
    QStringList effects;
};

// The front end in charge; a plain FrontEnd (showing nothing) until one is
// installed.  nullptr restores that.
FrontEnd& frontEnd();
void setFrontEnd(FrontEnd* installed);

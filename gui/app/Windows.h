#pragma once
#include <memory>

class TformMain;
class TformFirmwareUpgrade;
class TformPrint;
class TformFXsettings;
class TformNoteTrackingFilter;
class TformNewVersionMsg;
class TformUpdateUpdater;

// The seven windows of a run, created in the program's fixed order: the main
// window first (its creation runs the start-up sequence, before the console
// exists), then the others hidden.
struct EditorWindows {
    std::unique_ptr<TformMain> main;
    std::unique_ptr<TformFirmwareUpgrade> firmwareUpgrade;
    std::unique_ptr<TformPrint> print;
    std::unique_ptr<TformFXsettings> fxSettings;
    std::unique_ptr<TformNoteTrackingFilter> noteTrackingFilter;
    std::unique_ptr<TformNewVersionMsg> newVersionMsg;
    std::unique_ptr<TformUpdateUpdater> updateUpdater;

    EditorWindows();
    ~EditorWindows();
};

std::unique_ptr<EditorWindows> CreateEditorWindows();
// The start of a run as the program entry makes it: the seven windows, the
// link's report request, and the main window shown (only the main window).
std::unique_ptr<EditorWindows> StartEditorRun();

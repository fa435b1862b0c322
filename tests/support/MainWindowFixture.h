#pragma once

#include "core/settings/ProgramSettings.h"
#include "core/util/DateTime.h"
#include "gui/main/DownloadHost.h"

#include <memory>

class TGivenWindows;
class TMessageBoxRecorder;
class TfrmDownloadOptions;
class TfrmMain;
class THelpSystem;

// The main window with what the program gives it: its settings, a help system that has only the built-in
// topics and, for the tests that open it, the job editor. A recorder answers every message box from
// before the window is made. Made in a test's init() and reset in its cleanup(), so that each test
// function starts from a new window. The accessors give null for what is not made.
class TMainWindowFixture final
{
public:
    TMainWindowFixture();
    ~TMainWindowFixture();
    TMainWindowFixture(const TMainWindowFixture&) = delete;
    TMainWindowFixture& operator=(const TMainWindowFixture&) = delete;

    // The workers run with `hooks`: the platform's runner and threads where a member is empty.
    void Make(const TProgramSettingsValues& values, TDownloadHooks hooks = {});
    // The job editor, handed to the window.
    void MakeEditor(const dt::TFormatSettings& formats);
    // Shows the main window; false when it is not on the screen in time.
    [[nodiscard]] bool Show();

    // The windows only, the editor first: the main window's end abandons the boxes still held.
    void CloseWindows();
    // Everything, the windows first.
    void Reset();
    // From here on the boxes go to the handler that was there before, a real box for one.
    void StopRecordingBoxes();

    TMessageBoxRecorder* Boxes() const { return boxes_.get(); }
    TProgramSettings* Settings() const { return settings_.get(); }
    THelpSystem* Help() const { return help_.get(); }
    TfrmMain* Main() const { return main_.get(); }
    TfrmDownloadOptions* Editor() const { return editor_.get(); }

private:
    std::unique_ptr<TMessageBoxRecorder> boxes_;
    std::unique_ptr<TProgramSettings> settings_;
    std::unique_ptr<THelpSystem> help_;
    std::unique_ptr<TGivenWindows> windows_;
    std::unique_ptr<TfrmMain> main_;
    std::unique_ptr<TfrmDownloadOptions> editor_;
};

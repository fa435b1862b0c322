#pragma once

class TProgramSettings;
class TfrmAbout;
class TfrmDownloadOptions;
class TfrmOptions;

// What the main window reaches beyond itself: the windows made after it, and the program settings, which
// hold what the settings files say only once the options dialog has read them. Each call makes what it
// needs first, so that no command runs with a window not made yet or with settings not read yet. On the
// UI thread only.
class ILaterWindows
{
public:
    virtual TProgramSettings& Settings() = 0;
    virtual TfrmDownloadOptions& JobEditor() = 0;
    // Null while the window is being made (a box shown during its making runs the event loop), and in a
    // program that has none.
    virtual TfrmOptions* OptionsDialog() = 0;
    virtual TfrmAbout* AboutBox() = 0;

protected:
    ILaterWindows() = default;
    ~ILaterWindows() = default;
    ILaterWindows(const ILaterWindows&) = default;
    ILaterWindows& operator=(const ILaterWindows&) = default;
};

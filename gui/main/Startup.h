#pragma once

#include "core/settings/ProgramSettings.h"
#include "core/util/DateTime.h"
#include "gui/main/LaterWindows.h"

#include <QStringList>

#include <memory>

class INotifier;
class THelpSystem;
class TfrmAbout;
class TfrmDownloadOptions;
class TfrmOptions;
class TfrmMain;
class TJobListStore;

// The program's long-lived windows and what they share, made once in the start-up order and destroyed
// in the reverse order at the end. The main window is made at once; the job editor, the options dialog
// and the about box, which its first paint does not need, right after that paint, or earlier when
// something asks for one of them or for the program settings, which the options dialog reads.
class TMarlobe final : public ILaterWindows
{
public:
    TMarlobe();
    ~TMarlobe();
    TMarlobe(const TMarlobe&) = delete;
    TMarlobe& operator=(const TMarlobe&) = delete;

    TProgramSettings& Settings() override
    {
        EnsureLaterWindows();
        return settings_;
    }
    THelpSystem& Help() { return *help_; }
    TfrmMain& frmMain() { return *frmMain_; }
    TfrmDownloadOptions& frmDownloadOptions()
    {
        EnsureLaterWindows();
        return *frmDownloadOptions_;
    }
    TfrmOptions& frmOptions()
    {
        EnsureLaterWindows();
        return *frmOptions_;
    }
    TfrmAbout& frmAbout()
    {
        EnsureLaterWindows();
        return *frmAbout_;
    }

    // Makes the job editor, the options dialog and the about box, in this order, unless they are made;
    // the options dialog reads the settings files as it is made. An exception that leaves a window's
    // creation ends the program: the user cannot go on without the window.
    void EnsureLaterWindows() noexcept;

    // The job editor opens with each URL, in their order, once the main window has been painted and the
    // later windows are made.
    void OpenAfterFirstPaint(const QStringList& urls);

private:
    TfrmDownloadOptions& JobEditor() override { return frmDownloadOptions(); }
    TfrmOptions* OptionsDialog() override
    {
        EnsureLaterWindows();
        return frmOptions_.get();
    }
    TfrmAbout* AboutBox() override
    {
        EnsureLaterWindows();
        return frmAbout_.get();
    }

    // Says, once after the first paint, what Wget will answer every job with when $WGETRC names a file it
    // cannot read.
    void TellWhenWgetWillRefuse();

    bool makingLaterWindows_ = false;
    bool painted_ = false;
    QStringList startURLs_; // the command line's, until the first paint
    TProgramSettings settings_;
    dt::TFormatSettings formats_; // the user's regional settings, read once at start-up
    std::unique_ptr<THelpSystem> help_;
    std::unique_ptr<INotifier> notifier_; // outlives the main window, which uses it
    std::unique_ptr<TfrmMain> frmMain_;
    std::unique_ptr<TfrmDownloadOptions> frmDownloadOptions_;
    std::unique_ptr<TfrmOptions> frmOptions_;
    std::unique_ptr<TfrmAbout> frmAbout_;

    // The kept job list: read after the first paint, with the options that say whether to keep it; written
    // for the last time before the main window goes.
    void KeepJobList();
    std::unique_ptr<TJobListStore> jobStore_;
};

class TOneInstance;

// What a later start hands over reaches the main window: it comes to the front and opens the URLs.
void ConnectOneInstance(TOneInstance& instance, TfrmMain& main);

// Runs the program: the application object, the windows, the message loop until the main window closes.
int RunMarlobe(int argc, char** argv);

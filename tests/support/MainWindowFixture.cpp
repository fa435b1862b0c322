/*
 * Builds the main window after the things it refers to, and takes them down in the opposite order.
 * MakeEditor and Show use what Make created, so Make has to come first.
 */
#include "tests/support/MainWindowFixture.h"

#include "gui/editor/FDownloadOptions.h"
#include "gui/main/Fmain.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/GivenWindows.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QString>
#include <QTest>

#include <utility>

TMainWindowFixture::TMainWindowFixture() = default;

TMainWindowFixture::~TMainWindowFixture()
{
    Reset();
}

void TMainWindowFixture::Make(const TProgramSettingsValues& values, TDownloadHooks hooks)
{
    // The old recorder must put its handlers back before a new one saves the current ones;
    // otherwise its destructor would undo the new installation.
    Reset();
    boxes_ = std::make_unique<TMessageBoxRecorder>();
    settings_ = std::make_unique<TProgramSettings>(values);
    help_ = std::make_unique<THelpSystem>(QString());
    windows_ = std::make_unique<TGivenWindows>(*settings_);
    main_ = std::make_unique<TfrmMain>(*windows_, *help_, std::move(hooks));
}

void TMainWindowFixture::MakeEditor(const dt::TFormatSettings& formats)
{
    editor_ = std::make_unique<TfrmDownloadOptions>(*help_, formats);
    windows_->SetJobEditor(editor_.get());
}

bool TMainWindowFixture::Show()
{
    main_->show();
    return QTest::qWaitForWindowExposed(main_.get());
}

void TMainWindowFixture::CloseWindows()
{
    editor_.reset();
    main_.reset();
}

void TMainWindowFixture::Reset()
{
    CloseWindows();
    // These outlive the window that holds references to them, and the recorder goes last, so a box
    // shown during teardown still reaches it.
    windows_.reset();
    help_.reset();
    settings_.reset();
    boxes_.reset();
}

void TMainWindowFixture::StopRecordingBoxes()
{
    boxes_.reset();
}

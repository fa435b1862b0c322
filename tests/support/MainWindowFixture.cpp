#include "tests/support/MainWindowFixture.h"

#include "app/Fmain.h"
#include "editor/FDownloadOptions.h"
#include "tests/support/MessageBoxRecorder.h"
#include "ui/HelpSystem.h"

#include <QString>
#include <QTest>

MainWindowFixture::MainWindowFixture() = default;

MainWindowFixture::~MainWindowFixture()
{
    Reset();
}

void MainWindowFixture::Make(const ProgramSettingsValues& values)
{
    Reset();
    boxes_ = std::make_unique<MessageBoxRecorder>();
    settings_ = std::make_unique<ProgramSettings>(values);
    help_ = std::make_unique<THelpSystem>(QString());
    main_ = std::make_unique<TfrmMain>(*settings_, *help_);
}

void MainWindowFixture::MakeEditor(const dt::FormatSettings& formats)
{
    editor_ = std::make_unique<TfrmDownloadOptions>(*help_, formats);
    main_->SetJobEditor(editor_.get());
}

bool MainWindowFixture::Show()
{
    main_->show();
    return QTest::qWaitForWindowExposed(main_.get());
}

void MainWindowFixture::CloseWindows()
{
    editor_.reset();
    main_.reset();
}

void MainWindowFixture::Reset()
{
    CloseWindows();
    help_.reset();
    settings_.reset();
    boxes_.reset();
}

void MainWindowFixture::StopRecordingBoxes()
{
    boxes_.reset();
}

#pragma once

#include "gui/main/LaterWindows.h"

#include <stdexcept>

// The main window's later windows as a test or a benchmark gives them: settings it made itself, which hold
// what it set, and a job editor when one is handed over; no options dialog and no about box.
class TGivenWindows final : public ILaterWindows
{
public:
    explicit TGivenWindows(TProgramSettings& settings)
        : settings_(settings)
    {
    }

    void SetJobEditor(TfrmDownloadOptions* editor) { editor_ = editor; }

    TProgramSettings& Settings() override { return settings_; }
    TfrmDownloadOptions& JobEditor() override
    {
        if (editor_ == nullptr)
            throw std::logic_error("the test handed the main window no job editor");
        return *editor_;
    }
    TfrmOptions* OptionsDialog() override { return nullptr; }
    TfrmAbout* AboutBox() override { return nullptr; }

private:
    TProgramSettings& settings_;
    TfrmDownloadOptions* editor_ = nullptr;
};

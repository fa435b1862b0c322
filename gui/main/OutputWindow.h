#pragma once

#include "core/jobs/JobStatus.h"

#include <QWidget>

#include <cstdint>

class QPlainTextEdit;
class TDownloadHost;

// A job's output as its terminal would show it, read-only: it follows the output while Wget runs and keeps
// it after the job ends. Closing it only hides it.
class TOutputWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TOutputWindow)

public:
    TOutputWindow(TDownloadHost& downloads, JobId job, const QString& url, QWidget* parent);

    JobId Job() const { return job_; }
    QString Text() const;
    QPlainTextEdit* edtOutput = nullptr;

private:
    // Shows what came since the last call: the lines completed since take the place of the line that was
    // being drawn, and the new line being drawn follows them.
    void Follow();

    TDownloadHost& downloads_;
    JobId job_;
    std::uint64_t shownCompleted_ = 0;
    bool shown_ = false; // something of the log is in the editor
};

/*
 * Mirrors one job's log in a read-only editor, adding what is new where it can. The host's
 * OutputChanged signal, filtered by job, leads to Follow, which compares the log's count of
 * completed lines with shownCompleted_ from its previous run. Between runs the editor's last block
 * holds the line still being drawn, so the next run can replace it.
 */
#include "gui/main/OutputWindow.h"

#include "core/jobs/OutputLog.h"
#include "gui/main/DownloadHost.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TOutputWindow::TOutputWindow(TDownloadHost& downloads, JobId job, const QString& url, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , downloads_(downloads)
    , job_(job)
{
    setObjectName(u"frmOutput"_s);
    setWindowTitle(url);
    edtOutput = new QPlainTextEdit(this);
    edtOutput->setObjectName(u"edtOutput"_s);
    edtOutput->setReadOnly(true);
    edtOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The log's lines and the one being drawn: the document drops what the log has dropped.
    edtOutput->setMaximumBlockCount(static_cast<int>(TOutputLog::kMaxLines) + 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edtOutput);
    // About 80 columns by 25 lines of the font, as a terminal opens.
    const QFontMetrics metrics(edtOutput->font());
    resize(metrics.horizontalAdvance(u'x') * 84, metrics.lineSpacing() * 27);
    connect(&downloads_, &TDownloadHost::OutputChanged, this, [this](JobId changed) {
        if (changed == job_)
            Follow();
    });
    Follow();
}

QString TOutputWindow::Text() const
{
    return edtOutput->toPlainText();
}

void TOutputWindow::Follow()
{
    const TOutputLog* log = downloads_.OutputOf(job_);
    if (log == nullptr)
        return;
    QScrollBar* bar = edtOutput->verticalScrollBar();
    // Read before the text changes: inserted lines raise the maximum, and the bar would no longer
    // seem to be at the end.
    const bool atEnd = bar->value() == bar->maximum();
    const std::uint64_t added = log->Completed() - shownCompleted_;
    // More new lines than the log still holds means some were dropped unseen, so the text is set
    // afresh. A count that went down lands here too, as the unsigned difference wraps to a huge
    // number.
    if (!shown_ || added > log->Lines().size()) {
        edtOutput->setPlainText(QString::fromStdString(log->Text()));
    } else {
        // With 10 lines shown and 13 completed, the last 3 log lines and the current one go in;
        // with none new, the current line alone is redrawn.
        QString text;
        for (auto line = log->Lines().end() - static_cast<std::ptrdiff_t>(added); line != log->Lines().end(); ++line)
            text += QString::fromStdString(*line) + u'\n';
        text += QString::fromStdString(log->Current());
        QTextCursor cursor(edtOutput->document()->lastBlock());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }
    shown_ = true;
    shownCompleted_ = log->Completed();
    // Followed while the user reads the end; left where it is when scrolled back.
    if (atEnd)
        bar->setValue(bar->maximum());
}

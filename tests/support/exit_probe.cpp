// exit_probe <mode> <wget-dir> <started-file>
//
// Ends the program in the middle of a download, the way the program itself ends: the main window is
// destroyed and main returns, whatever the workers are doing. It starts one job with the Wget of
// <wget-dir>, then, by <mode>:
//
//   running   answers the command-line box, waits until <started-file> exists (the Wget stand-in makes it
//             when it starts), and ends
//   box-open  ends while the command-line box is still open, once the worker has ended
//
// Exit codes: 0 when it got to its end, 2 for a wrong call, 3 when what it waited for never came.

#include "core/jobs/DownloadThread.h"
#include "core/settings/ProgramSettings.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/main/Fmain.h"
#include "gui/ui/Application.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/GivenWindows.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool WaitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(10'000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool answer = args.size() == 4 && args[1] == u"running"_s;
    if (args.size() != 4 || (!answer && args[1] != u"box-open"_s)) {
        std::fputs("usage: exit_probe running|box-open <wget-dir> <started-file>\n", stderr);
        return 2;
    }
    const QString startedFile = args[3];

    TMessageBoxRecorder boxes;
    boxes.HoldAsync(true);
    TProgramSettings settings(TProgramSettingsValues {args[2].toStdString(), "", false});
    THelpSystem help {QString()};
    TGivenWindows windows(settings);
    auto main = std::make_unique<TfrmMain>(windows, help);
    const auto editor
        = std::make_unique<TfrmDownloadOptions>(help, dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
    windows.SetJobEditor(editor.get());
    main->show();

    const QString url = u"http://127.0.0.1:9/probe"_s;
    auto record = std::make_unique<TWgetStartupInfo>();
    record->URL = url.toStdString();
    record->UseCache = true;
    main->Jobs().AppendRow(url, QString(), std::move(record));
    main->StartJob(0);

    if (!WaitFor([&] { return boxes.HeldCount() == 1; })) {
        std::fputs("exit_probe: the command-line box never came\n", stderr);
        return 3;
    }
    if (answer) {
        boxes.AnswerHeld();
        if (!WaitFor([&] { return QFileInfo::exists(startedFile); })) {
            std::fputs("exit_probe: Wget never started\n", stderr);
            return 3;
        }
    }
    // As at the program's end: the window goes first, then everything it used; nothing waits for Wget.
    main.reset();
    // An abandoned box ends its worker without Wget; the worker is given the time to show that it does.
    if (!answer && !WaitFor([] { return TDownloadThread::LiveCount() == 0; })) {
        std::fputs("exit_probe: the worker of the abandoned box did not end\n", stderr);
        return 3;
    }
    return 0;
}

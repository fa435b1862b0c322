// The memory that started jobs take while they wait for their command-line boxes. A main window (not
// shown, offscreen platform) gets --jobs rows; File > Start downloads now starts them all, and the tests'
// message-box recorder holds every box open. Once every box has been asked for, the program reads the
// resident set (VmRSS of /proc/self/status), the heap in use (mallinfo2) and the threads of the process
// (/proc/self/task) and prints the growth per waiting job; also the address space (VmSize) and the kernel
// stacks of the machine (KernelStack of /proc/meminfo, which other programs move a little). Then it closes the boxes,
// lets the workers run against a process runner that ends at once, and waits until none is left. It does that --rounds
// times; the first round also pays for whatever the program makes once.
//
// With --real the program's own boxes stand in for the recorder: the first boxes are windows that are
// shown, the others wait for room, and the figures count both. The round also reports the time from the
// command until every box is asked for and the first ones are shown, per box; closing accepts every box
// as a click on OK would, the waiting ones as they come up.
//
// Usage: bench_jobs [--jobs 1000] [--rounds 3] [--real]

#include "core/jobs/DownloadThread.h"
#include "core/settings/ProgramSettings.h"
#include "gui/main/DownloadHost.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListModel.h"
#include "gui/ui/HelpSystem.h"
#include "gui/ui/QtMessageBox.h"
#include "tests/support/GivenWindows.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {
constexpr double kGoalKb = 64;

struct Sample
{
    double rssKb = 0;
    double sizeKb = 0;
    double heapKb = 0;
    double kernelStackKb = 0;
    long threads = 0;
};

// A field of /proc/self/status (or another such file) in KB.
double StatusKb(const char* field, const char* file = "/proc/self/status")
{
    std::ifstream status(file);
    const std::size_t n = std::strlen(field);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atof(line.c_str() + n + 1);
    return 0;
}

long Threads()
{
    long n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

Sample Take()
{
    Sample s;
    s.rssKb = StatusKb("VmRSS");
    s.sizeKb = StatusKb("VmSize");
    const struct mallinfo2 heap = mallinfo2();
    s.heapKb = static_cast<double>(heap.uordblks + heap.hblkhd) / 1024.0;
    s.kernelStackKb = StatusKb("KernelStack", "/proc/meminfo"); // the whole machine's
    s.threads = Threads();
    return s;
}

// Runs the event loop until `done` holds or a minute has passed; false on the time-out.
template <typename Done>
bool Pump(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
}

// Clicks OK on every command-line box that is open; false when there was none.
bool AcceptOpenBoxes()
{
    bool any = false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(window); box != nullptr && box->isVisible()) {
            box->accept();
            any = true;
        }
    return any;
}

int CountStatus(const TJobListModel& jobs, const QString& status)
{
    int n = 0;
    for (int row = 0; row < jobs.rowCount(); ++row)
        n += jobs.StatusAt(row) == status ? 1 : 0;
    return n;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int jobs = 1000;
    int rounds = 3;
    bool real = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--real") == 0)
            real = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--jobs") == 0)
            jobs = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    QApplication app(argc, argv);
    TMessageBoxRecorder boxes;
    boxes.HoldAsync(true);
    if (real)
        InstallQtMessageBoxHandler();
    const auto asked = [&] { return real ? OpenMessageBoxCount() + WaitingMessageBoxCount() : boxes.HeldCount(); };

    TProgramSettings settings {TProgramSettingsValues {"/usr/bin/", "/home/user/Downloads", false}};
    THelpSystem help {QString()};
    int failures = 0;
    {
        TGivenWindows windows {settings};
        TfrmMain main {windows, help,
            {[](const TCommand&, std::uint16_t, std::string*, const OutputSink&, TStopRequest*) { return 0; }, {}}};
        for (int i = 0; i < jobs; ++i) {
            auto record = std::make_unique<TWgetStartupInfo>();
            const std::string n = std::to_string(i);
            record->URL = "https://downloads.example.org/pub/project-" + n + "/releases/project-" + n + "-1.0.tar.gz";
            record->Tries = i % 5;
            record->TargetDir = "/home/user/Downloads/project-" + n;
            const QString caption = QString::fromStdString(record->URL);
            main.Jobs().AppendRow(caption, u"22/12/2026 12:00"_s, std::move(record));
        }

        std::printf("%d jobs waiting for their %s boxes, per job (KB = 1024 bytes); goal <= %.0f KB of VmRSS\n", jobs,
            real ? "real" : "recorded", kGoalKb);
        std::printf("%-6s %12s %12s %13s %12s %9s %8s %9s %10s %7s\n", "round", "VmRSS KB/job", "heap KB/job",
            "VmSize KB/job", "kstack KB/job", "threads+", "workers", "drain ms", "ms/box", "goal");
        const long idleThreads = Threads();
        for (int round = 1; round <= rounds; ++round) {
            for (int row = 0; row < main.Jobs().rowCount(); ++row)
                main.Jobs().SetStatus(row, u"Initialized"_s);
            // A worker that has gone may leave its thread ending for a moment; its stack counts until then.
            Pump([&] { return Threads() <= idleThreads; });
            malloc_trim(0);
            const Sample before = Take();

            QElapsedTimer shown;
            shown.start();
            main.mnuFileStartDownloadsClick();
            const std::size_t wanted = static_cast<std::size_t>(jobs);
            const std::size_t firstShown = real ? std::min(wanted, kMostMessageBoxesShown) : 0;
            if (!Pump([&] { return asked() >= wanted && OpenMessageBoxCount() >= firstShown; })) {
                std::printf("round %d: only %zu of %d boxes were asked for\n", round, asked(), jobs);
                ++failures;
                break;
            }
            const double msPerBox = static_cast<double>(shown.nsecsElapsed()) / 1e6 / jobs;
            const Sample waiting = Take();
            const int workers = TDownloadThread::LiveCount();

            QElapsedTimer drain;
            drain.start();
            // The boxes waiting for room come up as the shown ones close.
            const auto answer = [&] {
                if (!real)
                    return boxes.AnswerHeld();
                const bool any = AcceptOpenBoxes();
                QCoreApplication::processEvents();
                return any || WaitingMessageBoxCount() > 0 || OpenMessageBoxCount() > 0;
            };
            while (answer()) { }
            const bool drained = Pump(
                [&] { return TDownloadThread::LiveCount() == 0 && CountStatus(main.Jobs(), u"Done"_s) == jobs; });
            const double drainMs = static_cast<double>(drain.nsecsElapsed()) / 1e6;
            if (!drained) {
                std::printf("round %d: %d workers left (%zu boxes open, %zu waiting), %d jobs done\n", round,
                    TDownloadThread::LiveCount(), OpenMessageBoxCount(), WaitingMessageBoxCount(),
                    CountStatus(main.Jobs(), u"Done"_s));
                ++failures;
                break;
            }

            const double rssPerJob = (waiting.rssKb - before.rssKb) / jobs;
            const double heapPerJob = (waiting.heapKb - before.heapKb) / jobs;
            const double sizePerJob = (waiting.sizeKb - before.sizeKb) / jobs;
            const double kernelPerJob = (waiting.kernelStackKb - before.kernelStackKb) / jobs;
            std::printf("%-6d %12.2f %12.2f %13.1f %12.2f %9ld %8d %9.1f %10.3f %7s\n", round, rssPerJob, heapPerJob,
                sizePerJob, kernelPerJob, waiting.threads - before.threads, workers, drainMs, msPerBox,
                rssPerJob <= kGoalKb ? "met" : "MISSED");
            boxes.Clear();
        }
    }
    return failures == 0 ? 0 : 1;
}

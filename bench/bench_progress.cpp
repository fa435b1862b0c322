// What the workers' progress costs the UI thread: a shown main window over 100,000 rows, of which 500 run
// and each posts what Wget printed four times a second, from a thread of its own as a worker does. The
// UI thread's processor time over the run, against a run of the same length without posts, gives its
// share of one core for the updates; the timer's tick over every row is timed meanwhile.
//
// Usage: bench_progress [--rows 100000] [--jobs 500] [--rate 4] [--seconds 5]

#include "core/jobs/DownloadThread.h"
#include "core/settings/ProgramSettings.h"
#include "core/util/DateTime.h"
#include "gui/main/DownloadHost.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListModel.h"
#include "gui/main/JobListView.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/GivenWindows.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Builds a main window over a filled job list, then runs its event loop twice for the same time,
// first without posts and then with them, and prints both runs side by side. In the second run one
// extra thread goes round the ids of the running jobs and posts through the download host's
// environment, while the UI thread handles its events and a timer calls the window's tick. Each
// run returns processor time, wall time, post count and tick times. Ticks happen in both runs, so
// subtracting the shares leaves what the posts added.
double ThreadCpuMs()
{
    timespec ts {};
    // This clock counts only the calling thread, so both readings of a run must be taken on the UI
    // thread; the posting thread's own work stays out of the figure.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Run
{
    double cpuMs = 0;
    double wallMs = 0;
    long posts = 0;
    std::vector<double> ticksMs;
};

// Runs the event loop for `seconds`, with `jobs` posting `rate` times a second each when `posting`; ticks
// the timer every 250 ms meanwhile.
Run Measure(
    TfrmMain& main, IDownloadEnvironment& env, const std::vector<JobId>& ids, int rate, double seconds, bool posting)
{
    Run run;
    std::atomic<bool> stop {false};
    std::atomic<long> posts {0};
    std::thread workers;
    if (posting)
        workers = std::thread([&] {
            // One thread posts for all jobs, so the gap is divided by rate times jobs: 4 × 500
            // gives 2,000 posts a second, or 500,000 ns. Neither factor may be zero.
            const auto gap = std::chrono::nanoseconds(
                static_cast<long long>(1e9 / (static_cast<double>(rate) * static_cast<double>(ids.size()))));
            auto next = std::chrono::steady_clock::now();
            TDownloadProgress p;
            p.file = "project-1.0.tar.gz";
            p.size = 100 * 1024 * 1024;
            for (std::size_t i = 0; !stop; ++i) {
                // The fields agree with each other: at i = 42, 42 of 100 MB are received, 42
                // percent is shown and 58 seconds are left.
                p.received = static_cast<std::int64_t>(i % 100) * 1024 * 1024;
                p.percent = static_cast<int>(i % 100);
                p.speed = 1.5 * 1024 * 1024 + static_cast<double>(i % 1000);
                p.secondsLeft = static_cast<std::int64_t>(100 - i % 100);
                env.PostProgress(ids[i % ids.size()], p);
                ++posts;
                // The deadline advances from the previous deadline, not from the present time, so
                // the time a post takes does not lower the rate; after a delay the sleeps return
                // at once until the thread has caught up.
                next += gap;
                std::this_thread::sleep_until(next);
            }
        });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &main, [&] {
        QElapsedTimer t;
        t.start();
        main.TimerTimer();
        run.ticksMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    });
    tick.start(250);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = ThreadCpuMs();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // Read before the worker is stopped and joined, so that the shutdown is not counted.
    run.cpuMs = ThreadCpuMs() - cpu0;
    run.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    // Must come before the join, or the worker's loop would never end. The join must come before
    // the return, because the worker uses locals of this function by reference.
    stop = true;
    if (workers.joinable())
        workers.join();
    run.posts = posts;
    return run;
}

// Sorts its own copy. With an even count it takes the upper middle value: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    int rows = 100000;
    int jobs = 500;
    int rate = 4;
    double seconds = 5;
    // Options are read in pairs, so a last one without a value is ignored; text that is not a
    // number becomes 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--jobs") == 0)
            jobs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rate") == 0)
            rate = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1.0, std::atof(argv[i + 1]));
    }
    // Keeps one id for each job counted, and with both at least 1 the id list is never empty,
    // which the worker's division and modulo rely on.
    jobs = std::min(jobs, rows);
    QApplication app(argc, argv);
    TMessageBoxRecorder boxes;
    // The clock stands at noon, before the 23:00 start time of the rows.
    const dt::TDateTime noon = *dt::TryEncodeDate(2026, 12, 22) + *dt::TryEncodeTime(12, 0, 0, 0);
    dt::SetClock([noon] { return noon; });
    {
        TProgramSettings settings {TProgramSettingsValues {"/usr/bin/", "/home/user/Downloads", false}};
        THelpSystem help {QString()};
        TGivenWindows windows {settings};
        TfrmMain main {windows, help, {}};
        main.SetFormats(dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
        main.resize(1000, 700);
        main.show();
        TJobListModel& list = main.Jobs();
        std::vector<JobId> ids;
        for (int i = 0; i < rows; ++i) {
            auto record = std::make_unique<TWgetStartupInfo>();
            record->URL = "https://mirror.example.net/pub/project-" + std::to_string(i) + "-1.0.tar.gz";
            const QString caption = QString::fromStdString(record->URL);
            const int row = list.AppendRow(caption, u"22/12/2026 23:00"_s, std::move(record));
            // The running jobs at the top, where the view paints them.
            if (i < jobs) {
                list.SetStatus(row, u"Running"_s);
                ids.push_back(list.IdAt(row));
            }
        }
        TDownloadHost host(list, settings);
        const auto env = host.Environment();
        // Handles what showing and filling the window left pending, so that it is not charged to
        // the first run.
        QCoreApplication::processEvents();

        const Run idle = Measure(main, *env, ids, rate, seconds, false);
        const Run busy = Measure(main, *env, ids, rate, seconds, true);
        // For example, 250 ms of processor time in 5,000 ms is 5%.
        const double idleShare = 100.0 * idle.cpuMs / idle.wallMs;
        const double busyShare = 100.0 * busy.cpuMs / busy.wallMs;
        std::printf(
            "rows %d, running jobs %d, posts per job per second %d, %.0f s per run\n", rows, jobs, rate, seconds);
        std::printf("%-28s %12s %12s\n", "", "without posts", "with posts");
        std::printf("%-28s %12ld %12ld\n", "posts", idle.posts, busy.posts);
        std::printf("%-28s %11.2f%% %11.2f%%\n", "UI thread, % of one core", idleShare, busyShare);
        std::printf("%-28s %12.2f %12.2f\n", "timer tick, median ms", Median(idle.ticksMs), Median(busy.ticksMs));
        std::printf("%-28s %12.2f %12.2f\n", "timer tick, worst ms",
            idle.ticksMs.empty() ? 0 : *std::max_element(idle.ticksMs.begin(), idle.ticksMs.end()),
            busy.ticksMs.empty() ? 0 : *std::max_element(busy.ticksMs.begin(), busy.ticksMs.end()));
        std::printf("%-28s %12s %11.2f%%\n", "the updates' share", "", busyShare - idleShare);
        main.close();
    }
    dt::SetClock({});
    return 0;
}

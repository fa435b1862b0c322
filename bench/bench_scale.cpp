// The job list at 1,000, 10,000 and 100,000 rows: what each common action costs per row, and how that
// cost grows with the list. One shown main window per size, side by side in one process under the
// offscreen platform. The phases that leave the list as it was (the idle ticks, the preview, the view's
// relayout) run in rounds that visit every window in turn, so that the sizes share the machine's noise;
// their figures are medians over the rounds. The others run once per size. The workers run against a
// process runner that ends at once, and the message-box recorder closes their boxes as soon as shown.
//
// Usage: bench_scale [--sizes 1000,10000,100000] [--ticks N] [--changes N] [--budget-s N]
//
// A phase that exceeds its time budget stops early and reports the figure over the rows it did.

#include "bench/BenchOptions.h"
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
#include <QItemSelectionModel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
dt::TDateTime clockNow = 0;

dt::TDateTime At(int day, int hour, int minute)
{
    return *dt::TryEncodeDate(2026, 12, day) + *dt::TryEncodeTime(hour, minute, 0, 0);
}

struct Job
{
    QString caption;
    QString time;
    std::unique_ptr<TWgetStartupInfo> record;
};

// Jobs as people make them: a URL of a release file, a few tries, a target folder, now and then a
// recursive fetch with accept and reject lists; start times spread over an afternoon.
std::vector<Job> MakeJobs(int count)
{
    std::vector<Job> jobs;
    jobs.reserve(static_cast<std::size_t>(count));
    const char* hosts[] = {"ftp.gnu.org", "downloads.example.org", "mirror.example.net", "cdn.example.com"};
    for (int i = 0; i < count; ++i) {
        auto r = std::make_unique<TWgetStartupInfo>();
        const std::string n = std::to_string(i);
        r->URL = std::string(i % 3 == 0 ? "ftp://" : "https://") + hosts[i % 4] + "/pub/project-" + n
            + "/releases/project-" + n + "-1.0.tar.gz";
        r->Tries = i % 5;
        r->UseCache = i % 2 == 0;
        r->Recurse = i % 7 == 1;
        r->Level = static_cast<std::uint8_t>(r->Recurse ? 2 : 0);
        if (r->Recurse) {
            r->Accept = "*.html,*.css";
            r->Reject = "*.iso";
        }
        r->TargetDir = "/home/user/Downloads/project-" + n;
        const int hour = 12 + (i / 60) % 12;
        const int minute = i % 60;
        r->StartTime = At(22, hour, minute);
        Job job;
        job.caption = QString::fromStdString(r->URL);
        job.time = u"22/12/2026 %1:%2"_s.arg(hour, 2, 10, '0'_L1).arg(minute, 2, 10, '0'_L1);
        job.record = std::move(r);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

struct Figure
{
    Figure() = default;
    Figure(double ms, long count)
        : totalMs(ms)
        , units(count)
    {
    }

    double totalMs = 0;
    long units = 0; // rows, or selection changes
    bool partial = false;
    std::string note;
    double PerUnitUs() const { return units > 0 ? totalMs * 1000.0 / static_cast<double>(units) : 0; }
};

double ElapsedMs(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Until every worker has ended and its status has reached its row; not timed.
void Drain()
{
    QElapsedTimer t;
    t.start();
    while (TDownloadThread::LiveCount() > 0 && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

int CountStatus(const TJobListModel& jobs, const QString& status)
{
    int n = 0;
    for (int row = 0; row < jobs.rowCount(); ++row)
        n += jobs.StatusAt(row) == status ? 1 : 0;
    return n;
}

// A tick or a start command over all rows; a worker that cannot be started ends the command with an
// exception, which the program would report, so the figure then says how far it got.
Figure TimeStarts(TfrmMain& main, void (TfrmMain::*command)())
{
    Figure f;
    QElapsedTimer t;
    t.start();
    try {
        (main.*command)();
    } catch (const std::exception& e) {
        f.note = std::string("stopped: ") + e.what();
        f.partial = true;
    }
    f.totalMs = ElapsedMs(t);
    f.units = main.Jobs().rowCount() - CountStatus(main.Jobs(), u"Initialized"_s);
    if (f.partial)
        f.note += ", after " + std::to_string(f.units) + " starts";
    return f;
}

void ResetToWaiting(TJobListModel& jobs)
{
    for (int row = 0; row < jobs.rowCount(); ++row)
        jobs.SetStatus(row, u"Initialized"_s);
    QCoreApplication::processEvents();
}

const char* const kPhases[] = {"append", "tick, none due", "tick, system clock", "preview", "view relayout",
    "tick, all due", "start downloads now", "delete one by one", "model delete alone"};

int idleTicks = 9;

// One main window with its own job list of one size.
struct Window
{
    explicit Window(int rows)
        : size(rows)
    {
        main.SetFormats(dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
        main.show();
    }
    void Select(int row) { main.lstvURL->setCurrentIndex(main.Jobs().index(row, 0)); }

    int size;
    TProgramSettings settings {TProgramSettingsValues {"/usr/bin/", "/home/user/Downloads", false}};
    THelpSystem help {QString()};
    TGivenWindows windows {settings};
    TfrmMain main {windows, help,
        {[](const TCommand&, std::uint16_t, std::string*, const OutputSink&, TStopRequest*) { return 0; }, {}}};
    std::map<std::string, Figure> figures;
    std::map<std::string, std::vector<double>> samples; // per-unit times of the rounds, in ms
};

// Runs `step` on every window in turn, `rounds` times, so that the sizes share whatever the machine does
// meanwhile; each window's figure is the median of its rounds.
template <typename Step>
void Interleaved(std::vector<std::unique_ptr<Window>>& windows, const char* phase, int rounds, Step step)
{
    for (int r = 0; r < rounds; ++r)
        for (auto& w : windows) {
            QElapsedTimer t;
            t.start();
            const long units = step(*w);
            w->samples[phase].push_back(ElapsedMs(t) / static_cast<double>(units));
            w->figures[phase].units = units;
        }
    for (auto& w : windows) {
        Figure& f = w->figures[phase];
        f.totalMs = Median(w->samples[phase]) * static_cast<double>(f.units);
    }
}

void CheckNoneStarted(std::vector<std::unique_ptr<Window>>& windows, const char* phase)
{
    for (auto& w : windows)
        if (CountStatus(w->main.Jobs(), u"Initialized"_s) != w->size)
            w->figures[phase].note = "a job started although none was due";
}

void Run(std::vector<std::unique_ptr<Window>>& windows, int changes, double budgetMs, TMessageBoxRecorder& boxes)
{
    QCoreApplication::processEvents();
    for (auto& w : windows) {
        std::vector<Job> made = MakeJobs(w->size);
        QElapsedTimer t;
        t.start();
        for (Job& job : made)
            w->main.Jobs().AppendRow(job.caption, job.time, std::move(job.record));
        w->figures["append"] = {ElapsedMs(t), w->size};
    }
    QCoreApplication::processEvents();

    clockNow = At(22, 8, 0);
    Interleaved(windows, "tick, none due", idleTicks, [](Window& w) {
        w.main.TimerTimer();
        return long {w.size};
    });
    CheckNoneStarted(windows, "tick, none due");

    // The program's own clock, which converts to local time at every reading; the cells move far into
    // the future for it (not timed).
    for (auto& w : windows)
        for (int row = 0; row < w->size; ++row)
            w->main.Jobs().SetTime(row, u"22/12/2099 12:%1"_s.arg(row % 60, 2, 10, '0'_L1));
    QCoreApplication::processEvents();
    dt::SetClock({});
    Interleaved(windows, "tick, system clock", idleTicks, [](Window& w) {
        w.main.TimerTimer();
        return long {w.size};
    });
    dt::SetClock([] { return clockNow; });
    CheckNoneStarted(windows, "tick, system clock");

    const int rounds = 10;
    const int perRound = std::max(1, changes / rounds);
    std::map<Window*, int> next;
    Interleaved(windows, "preview", rounds, [&](Window& w) {
        for (int i = 0; i < perRound; ++i)
            w.Select(next[&w]++ % w.size);
        return long {perRound};
    });
    for (auto& w : windows)
        if (!w->main.PanelText(1).startsWith(u"wget "_s))
            w->figures["preview"].note = "no preview shown";
    QCoreApplication::processEvents();

    // A full layout of the job list's view, which a tree view repeats after every removal.
    Interleaved(windows, "view relayout", 5, [](Window& w) {
        w.main.lstvURL->doItemsLayout();
        return long {w.size};
    });

    // Starting workers cannot be interleaved: each command leaves its window with running jobs.
    clockNow = *dt::TryEncodeDate(2100, 1, 1);
    for (auto& w : windows) {
        w->figures["tick, all due"] = TimeStarts(w->main, &TfrmMain::TimerTimer);
        Drain();
        boxes.Clear();
        ResetToWaiting(w->main.Jobs());
        Figure& f = w->figures["start downloads now"];
        f = TimeStarts(w->main, &TfrmMain::mnuFileStartDownloadsClick);
        Drain();
        boxes.Clear();
        if (!f.partial && CountStatus(w->main.Jobs(), u"Done"_s) != w->size)
            f.note = "not every job ended Done";
    }

    for (auto& w : windows) {
        Figure f;
        QElapsedTimer t;
        t.start();
        int deleted = 0;
        while (w->main.Jobs().rowCount() > 0) {
            w->Select(0);
            w->main.mnuItemDeleteClick();
            // The view's delayed layout and its repaint are part of what a deletion costs the user.
            QCoreApplication::processEvents();
            ++deleted;
            if ((deleted & 63) == 0 && ElapsedMs(t) > budgetMs) {
                f.partial = true;
                f.note = "budget spent after " + std::to_string(deleted) + " of " + std::to_string(w->size) + " rows";
                break;
            }
        }
        f.totalMs = ElapsedMs(t);
        f.units = deleted;
        w->figures["delete one by one"] = f;
    }

    for (auto& w : windows) {
        // The model's own share, without a view: always the first row, the worst place in one array.
        TJobListModel alone;
        for (Job& job : MakeJobs(w->size))
            alone.AppendRow(job.caption, job.time, std::move(job.record));
        Figure f;
        QElapsedTimer t;
        t.start();
        while (alone.rowCount() > 0) {
            alone.RemoveJobRow(0);
            if ((alone.rowCount() & 63) == 0 && ElapsedMs(t) > budgetMs) {
                f.partial = true;
                f.note = "budget spent with " + std::to_string(alone.rowCount()) + " rows left";
                break;
            }
        }
        f.totalMs = ElapsedMs(t);
        f.units = w->size - alone.rowCount();
        w->figures["model delete alone"] = f;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<int> sizes {1000, 10000, 100000};
    int changes = 3000;
    double budgetS = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes = ParseSizes(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--ticks") == 0) {
            idleTicks = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--changes") == 0) {
            changes = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--budget-s") == 0) {
            budgetS = std::max(1.0, std::atof(argv[i + 1]));
        }
    }
    if (sizes.empty())
        return 2;
    QApplication app(argc, argv);
    TMessageBoxRecorder boxes;
    dt::SetClock([] { return clockNow; });

    std::vector<std::unique_ptr<Window>> windows;
    for (const int size : sizes)
        windows.push_back(std::make_unique<Window>(size));
    Run(windows, changes, budgetS * 1000.0, boxes);
    std::vector<std::map<std::string, Figure>> results;
    for (auto& w : windows)
        results.push_back(w->figures);
    windows.clear();
    dt::SetClock({});

    std::printf("%-20s %8s %12s %14s  %s\n", "phase", "rows", "total ms", "per row us", "");
    for (const char* phase : kPhases)
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            const Figure& f = results[s].at(phase);
            std::printf("%-20s %8d %12.2f %14.3f  %s\n", phase, sizes[s], f.totalMs, f.PerUnitUs(), f.note.c_str());
        }

    std::printf("\n%-20s %14s %14s %10s  %s\n", "phase", "first us", "last us", "ratio", "goal <= 1.5x");
    for (const char* phase : kPhases) {
        const double first = results.front().at(phase).PerUnitUs();
        const double last = results.back().at(phase).PerUnitUs();
        const double ratio = first > 0 ? last / first : 0;
        std::printf("%-20s %14.3f %14.3f %9.2fx  %s\n", phase, first, last, ratio, ratio <= 1.5 ? "met" : "MISSED");
    }
    std::printf("(first: %d rows, last: %d rows; preview per selection change; view relayout per row of one full\n"
                " layout of the view; delete one by one with the events processed after every deletion)\n",
        sizes.front(), sizes.back());
    for (std::size_t s = 0; s < sizes.size(); ++s)
        if (sizes[s] == 10000) {
            const double ms = results[s].at("tick, none due").totalMs;
            std::printf("a tick over 10000 waiting rows: %.2f ms, %s one 16 ms frame\n", ms,
                ms <= 16.0 ? "fits in" : "does NOT fit in");
        }
    // A tick with nothing due, whole: its cost should not grow with the rows (goal at 100,000: under 1 ms).
    for (const char* phase : {"tick, none due", "tick, system clock"})
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            const double us = results[s].at(phase).totalMs * 1000.0;
            std::printf("%-20s %8d rows: %10.3f us per tick, %.2fx the first size%s\n", phase, sizes[s], us,
                us / (results.front().at(phase).totalMs * 1000.0),
                sizes[s] == 100000 ? (us < 1000.0 ? ", under 1 ms: met" : ", under 1 ms: MISSED") : "");
        }
    return 0;
}

// The kept job list at 0, 100 and 100,000 jobs, in one process on the offscreen platform (or the display
// given): the time from making the main window to its first paint with the store loading after that paint
// as the program does, and the load itself; then the cost on the UI thread of a run's end (one row's
// status) with the store attached, and of the coalesced write that follows, at 100 and 100,000 jobs.
//
//   bench_keptlist [--rounds 9] [--sizes 100,100000]

#include "bench/BenchOptions.h"
#include "core/jobs/JobListFile.h"
#include "core/settings/ProgramSettings.h"
#include "core/util/AtomicFile.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListModel.h"
#include "gui/main/JobListStore.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/GivenWindows.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

class TPaintWatch final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void WriteList(const std::string& path, int count)
{
    std::vector<joblist::TKeptJob> jobs(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        joblist::TKeptJob& job = jobs[static_cast<std::size_t>(i)];
        job.record.URL = "http://downloads.example.com/pub/releases/" + std::to_string(i) + "/image.iso";
        job.record.Tries = 3;
        job.record.TargetDir = "/home/user/Downloads";
        job.record.StartTime = 45000.5 + i;
        job.caption = job.record.URL;
        job.status = i % 2 == 0 ? "Done" : "Initialized";
        job.time = "01.01.2025 03:00:00";
        if (i % 2 == 0)
            job.progress = joblist::TKeptProgress {1000000, 1000000, 50000, 0, 100, 1, "", "image.iso", "image.iso"};
    }
    ReplaceFileContents(path, joblist::DocumentText(jobs), "cannot write " + path);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct TStart
{
    double firstPaintMs;
    double loadMs;
};

TStart Start(const std::string& path, TProgramSettings& settings)
{
    THelpSystem help {QString()};
    TGivenWindows windows {settings};
    QElapsedTimer clock;
    clock.start();
    auto main = std::make_unique<TfrmMain>(windows, help);
    TPaintWatch watch;
    main->installEventFilter(&watch);
    main->show();
    while (!watch.painted)
        QApplication::processEvents();
    const double painted = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    auto store = std::make_unique<TJobListStore>(main->Jobs(), path);
    store->Load();
    QApplication::processEvents();
    const double loaded = double(clock.nsecsElapsed()) / 1e6;
    store.reset();
    return {painted, loaded};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 9;
    std::vector<int> sizes {100, 100000};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--sizes") == 0)
            sizes = ParseSizes(argv[i + 1]);
    }
    TMessageBoxRecorder boxes;
    TProgramSettings settings;
    QTemporaryDir dir;
    const std::string path = dir.filePath(u"jobs.json"_s).toStdString();
    const int large = sizes.empty() ? 100000 : sizes.back();

    // Start-up, the empty list and the large one taking turns.
    std::vector<double> paint[2];
    std::vector<double> load[2];
    for (int round = 0; round < rounds; ++round)
        for (int which = 0; which < 2; ++which) {
            WriteList(path, which == 0 ? 0 : large);
            const TStart s = Start(path, settings);
            paint[which].push_back(s.firstPaintMs);
            load[which].push_back(s.loadMs);
        }
    std::printf("start-up to the first paint: %.2f ms with 0 kept jobs, %.2f ms with %d (%.2fx)\n", Median(paint[0]),
        Median(paint[1]), large, Median(paint[1]) / Median(paint[0]));
    std::printf(
        "the load after the first paint: %.2f ms with 0, %.1f ms with %d\n", Median(load[0]), Median(load[1]), large);

    // A run's end with the store attached: one row's status, then the coalesced write.
    std::vector<double> perChange;
    for (const int size : sizes) {
        WriteList(path, size);
        THelpSystem help {QString()};
        TGivenWindows windows {settings};
        TfrmMain main(windows, help);
        main.show();
        TJobListStore store(main.Jobs(), path);
        store.Load();
        store.Flush();
        std::vector<double> change;
        std::vector<double> write;
        for (int round = 0; round < rounds * 20; ++round) {
            const int row = (round * 7919) % size;
            QElapsedTimer clock;
            clock.start();
            main.Jobs().SetStatus(row, round % 2 == 0 ? u"Failed"_s : u"Done"_s);
            QApplication::processEvents();
            change.push_back(double(clock.nsecsElapsed()) / 1e3);
            if (round % 20 == 0) {
                clock.restart();
                store.Flush();
                write.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
        }
        perChange.push_back(Median(change));
        std::printf(
            "a run's end at %d jobs: %.1f us on the UI thread; the coalesced write %.1f ms (to disk, waited for)\n",
            size, Median(change), Median(write));
    }
    if (perChange.size() >= 2)
        std::printf("a run's end, %d against %d jobs: %.2fx\n", sizes.back(), sizes.front(),
            perChange.back() / perChange.front());
    return 0;
}

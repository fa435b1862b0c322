// The kept job list at 0, 100 and 100,000 jobs, on the offscreen platform (or the display given): the time
// from making the main window to its first paint with the store loading after that paint as the program
// does, and the load itself with the longest the UI thread was busy at once meanwhile; then the cost on the
// UI thread of a run's end (one row's status), with the store attached and without it, and of the coalesced
// write that follows, at 100 and 100,000 jobs. Start-ups run in this process and in fresh ones; the run's
// ends in fresh ones, one per size. MARLOBE_BENCH_NO_WRITES in the environment leaves the coalesced writes
// out of the run's ends, to tell what a write leaves behind (caches emptied) from the change itself.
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
#include <QProcess>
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
    double loadMs; // from the load's start until every row is in the list
    double longestStallMs; // the longest the UI thread was busy at once meanwhile
};

TStart Start(const std::string& path, TProgramSettings& settings, int expected)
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
    QElapsedTimer slice;
    slice.start();
    auto store = std::make_unique<TJobListStore>(main->Jobs(), path);
    store->Load();
    QApplication::processEvents();
    double longest = double(slice.nsecsElapsed()) / 1e6;
    while (main->Jobs().rowCount() < expected) {
        slice.restart();
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longest = std::max(longest, double(slice.nsecsElapsed()) / 1e6);
    }
    const double loaded = double(clock.nsecsElapsed()) / 1e6;
    store.reset();
    return {painted, loaded, longest};
}

struct TEnd
{
    double changeUs;
    double writeMs;
};

// Apart, so that a profiler can be told to look at this alone.
Q_NEVER_INLINE TEnd Changes(TJobListModel& jobs, TJobListStore* store, int size, int rounds)
{
    std::vector<double> change;
    std::vector<double> write;
    for (int round = 0; round < rounds * 20; ++round) {
        const int row = (round * 7919) % size;
        QElapsedTimer clock;
        clock.start();
        jobs.SetStatus(row, round % 2 == 0 ? u"Failed"_s : u"Done"_s);
        QApplication::processEvents();
        change.push_back(double(clock.nsecsElapsed()) / 1e3);
        if (store != nullptr && round % 20 == 0 && !qEnvironmentVariableIsSet("MARLOBE_BENCH_NO_WRITES")) {
            clock.restart();
            store->Flush();
            write.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    return {Median(change), Median(write)};
}

// `store` off: the model and the view alone, to tell their share from the store's.
TEnd RunEnd(const std::string& path, TProgramSettings& settings, int size, int rounds, bool withStore)
{
    WriteList(path, size);
    THelpSystem help {QString()};
    TGivenWindows windows {settings};
    TfrmMain main(windows, help);
    main.show();
    {
        TJobListStore loader(main.Jobs(), path);
        loader.Load();
        while (main.Jobs().rowCount() < size)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    std::unique_ptr<TJobListStore> store;
    if (withStore) {
        store = std::make_unique<TJobListStore>(main.Jobs(), path);
        store->Load(false);
        store->SetKeep(true);
        store->Flush();
    }
    QApplication::processEvents();
    return Changes(main.Jobs(), store.get(), size, rounds);
}

// Runs this program again with `arguments` and reads the numbers it prints.
std::vector<double> InChild(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "the child %s failed\n", qPrintable(arguments.join(u' ')));
        std::exit(1);
    }
    std::vector<double> numbers;
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' '))
        numbers.push_back(word.toDouble());
    return numbers;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 9;
    std::vector<int> sizes {100, 100000};
    QString child;
    QStringList childArguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--sizes") == 0)
            sizes = ParseSizes(argv[i + 1]);
        else if (std::strcmp(argv[i], "--child") == 0) {
            child = QString::fromLocal8Bit(argv[i + 1]);
            for (int j = i + 2; j < argc; ++j)
                childArguments << QString::fromLocal8Bit(argv[j]);
            break;
        }
    }
    TMessageBoxRecorder boxes;
    TProgramSettings settings;
    if (child == u"start"_s && childArguments.size() == 2) {
        const TStart s = Start(childArguments[0].toStdString(), settings, childArguments[1].toInt());
        std::printf("%.4f %.4f %.4f\n", s.firstPaintMs, s.loadMs, s.longestStallMs);
        return 0;
    }
    if (child == u"end"_s && childArguments.size() == 4) {
        const TEnd e = RunEnd(childArguments[0].toStdString(), settings, childArguments[1].toInt(),
            childArguments[2].toInt(), childArguments[3] == u"store"_s);
        std::printf("%.4f %.4f\n", e.changeUs, e.writeMs);
        return 0;
    }
    QTemporaryDir dir;
    const std::string path = dir.filePath(u"jobs.json"_s).toStdString();
    const QString qpath = QString::fromStdString(path);
    const int large = sizes.empty() ? 100000 : sizes.back();

    // Start-up, the empty list and the large one taking turns: in this process, where each start follows
    // the freeing of the last one's rows, and each in a process of its own.
    for (const bool fresh : {false, true}) {
        std::vector<double> paint[2];
        std::vector<double> load[2];
        std::vector<double> stall[2];
        for (int round = 0; round < rounds; ++round)
            for (int which = 0; which < 2; ++which) {
                const int count = which == 0 ? 0 : large;
                WriteList(path, count);
                TStart s {};
                if (fresh) {
                    const auto n = InChild({u"--child"_s, u"start"_s, qpath, QString::number(count)});
                    s = {n.at(0), n.at(1), n.at(2)};
                } else {
                    s = Start(path, settings, count);
                }
                paint[which].push_back(s.firstPaintMs);
                load[which].push_back(s.loadMs);
                stall[which].push_back(s.longestStallMs);
            }
        const char* where = fresh ? "each start in a fresh process" : "in one process";
        std::printf("start-up to the first paint, %s: %.2f ms with 0 kept jobs, %.2f ms with %d (%.2fx)\n", where,
            Median(paint[0]), Median(paint[1]), large, Median(paint[1]) / Median(paint[0]));
        std::printf("the load after the first paint, %s: %.2f ms with 0, %.1f ms with %d; the UI thread busy at "
                    "most %.1f ms at once\n",
            where, Median(load[0]), Median(load[1]), large, Median(stall[1]));
    }

    // A run's end: one row's status, then the coalesced write; each size in a process of its own, with the
    // store and without it.
    for (const bool withStore : {false, true}) {
        std::vector<double> perChange;
        for (const int size : sizes) {
            const auto n = InChild({u"--child"_s, u"end"_s, qpath, QString::number(size), QString::number(rounds),
                withStore ? u"store"_s : u"bare"_s});
            perChange.push_back(n.at(0));
            if (withStore)
                std::printf("a run's end at %d jobs with the store: %.1f us on the UI thread; the coalesced write "
                            "%.1f ms (to disk, waited for)\n",
                    size, n.at(0), n.at(1));
            else
                std::printf("a run's end at %d jobs, the model and the view alone: %.1f us\n", size, n.at(0));
        }
        if (perChange.size() >= 2)
            std::printf("a run's end, %d against %d jobs, %s: %.2fx\n", sizes.back(), sizes.front(),
                withStore ? "with the store" : "the model and the view alone", perChange.back() / perChange.front());
    }
    return 0;
}

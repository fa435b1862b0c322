// Which Qt item view can show the job list so that deleting, appending and moving the current row cost
// the same at 1,000 and at 100,000 rows. Each kind of view gets a shown window over its own job list of
// each size, side by side in one process under the offscreen platform. After every single operation the
// events are processed, so that the view's delayed layout and its paint are in the figure, as they are
// for the user. The operations run in rounds that visit every window in turn, so that all of them share
// the machine's noise; a figure is the median of the rounds.
//
// Usage: bench_views [--sizes 1000,100000] [--rounds 9] [--ops 60] [--views tree,table,list]
//
// Per round and window: --ops rows appended at the end, --ops moves of the current row one row down
// (the preview's trigger; the view scrolls once the row leaves it) and --ops deletions of the selected
// first row (as Item > Delete does it: the selection cleared, then the row removed). A round appends as
// many rows as it deletes, so the lists keep their size.

#include "bench/BenchOptions.h"
#include "gui/main/JobListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
enum class Kind
{
    Tree,
    Table,
    List
};

constexpr std::array kKinds = {Kind::Tree, Kind::Table, Kind::List};

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Tree:
        return "QTreeView";
    case Kind::Table:
        return "QTableView";
    case Kind::List:
        return "QListView";
    }
    return "";
}

enum Phase
{
    PhaseDelete,
    PhaseAppend,
    PhaseCurrent,
    PhaseCount
};

constexpr std::array<const char*, PhaseCount> kPhaseNames = {"delete one row", "append one row", "move current row"};

// A realistic job: a release URL and a Time cell as the job flows write them.
void AppendJob(TJobListModel& model, int i)
{
    const std::string n = std::to_string(i);
    auto record = std::make_unique<TWgetStartupInfo>();
    record->URL = "https://downloads.example.org/pub/project-" + n + "/releases/project-" + n + "-1.0.tar.gz";
    const QString caption = QString::fromStdString(record->URL);
    model.AppendRow(caption, u"22/12/2026 %1:%2"_s.arg(12 + (i / 60) % 12, 2, 10, '0'_L1).arg(i % 60, 2, 10, '0'_L1),
        std::move(record));
}

// The report as the main window shows it, in each kind of view as far as that kind goes.
std::unique_ptr<QAbstractItemView> MakeView(Kind kind, TJobListModel& model)
{
    std::unique_ptr<QAbstractItemView> view;
    QHeaderView* header = nullptr;
    switch (kind) {
    case Kind::Tree: {
        auto tree = std::make_unique<QTreeView>();
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->setAllColumnsShowFocus(true);
        header = tree->header();
        view = std::move(tree);
        break;
    }
    case Kind::Table: {
        auto table = std::make_unique<QTableView>();
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        table->setShowGrid(false);
        table->setWordWrap(false);
        table->setCornerButtonEnabled(false);
        table->horizontalHeader()->setHighlightSections(false);
        header = table->horizontalHeader();
        view = std::move(table);
        break;
    }
    case Kind::List: {
        // One column only: a list view has no headers and no other columns.
        auto list = std::make_unique<QListView>();
        list->setUniformItemSizes(true);
        list->setViewMode(QListView::ListMode);
        list->setWrapping(false);
        view = std::move(list);
        break;
    }
    }
    view->setModel(&model); // the header has its sections from here on
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (header != nullptr) {
        header->setSectionsClickable(false);
        header->setSectionsMovable(false);
        header->setStretchLastSection(false);
        header->setSectionResizeMode(TJobListModel::ColURL, QHeaderView::Stretch);
        header->resizeSection(TJobListModel::ColStatus, 70);
        header->resizeSection(TJobListModel::ColTime, 100);
    }
    return view;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pane
{
    Pane(Kind k, int rows)
        : kind(k)
        , size(rows)
    {
        for (int i = 0; i < rows; ++i)
            AppendJob(model, next++);
        view = MakeView(k, model);
        view->resize(560, 202);
        view->setWindowTitle(QString::fromLatin1(KindName(kind)));
        view->show();
    }

    // One operation per call, the events processed after it; its time in microseconds.
    template <typename Op>
    double Timed(Op op)
    {
        QElapsedTimer t;
        t.start();
        op();
        QCoreApplication::processEvents();
        return static_cast<double>(t.nsecsElapsed()) / 1e3;
    }

    double Delete()
    {
        view->setCurrentIndex(model.index(0, 0)); // not timed: the user selected the row before
        QCoreApplication::processEvents();
        return Timed([this] {
            view->selectionModel()->clear();
            model.RemoveJobRow(0);
        });
    }

    double Append()
    {
        return Timed([this] { AppendJob(model, next++); });
    }

    double MoveCurrent()
    {
        const int row = (view->currentIndex().row() + 1) % model.rowCount();
        return Timed([&] { view->setCurrentIndex(model.index(row, 0)); });
    }

    Kind kind;
    int size;
    int next = 0;
    TJobListModel model;
    std::unique_ptr<QAbstractItemView> view;
    std::array<std::vector<double>, PhaseCount> samples; // per round: the mean µs per operation
};

void Round(std::vector<std::unique_ptr<Pane>>& panes, int ops)
{
    for (int phase = 0; phase < PhaseCount; ++phase)
        for (auto& pane : panes) {
            double sum = 0;
            for (int i = 0; i < ops; ++i)
                sum += phase == PhaseDelete ? pane->Delete()
                    : phase == PhaseAppend  ? pane->Append()
                                            : pane->MoveCurrent();
            pane->samples[static_cast<std::size_t>(phase)].push_back(sum / ops);
        }
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<int> sizes {1000, 100000};
    int rounds = 9;
    int ops = 60;
    std::vector<Kind> kinds(kKinds.begin(), kKinds.end());
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes") == 0)
            sizes = ParseSizes(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--ops") == 0)
            ops = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--views") == 0) {
            const std::string wanted = argv[i + 1];
            kinds.clear();
            for (const Kind kind : kKinds) {
                // "tree" for QTreeView
                std::string name(KindName(kind));
                name = name.substr(1, name.size() - 5);
                std::transform(
                    name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
                if (wanted.find(name) != std::string::npos)
                    kinds.push_back(kind);
            }
        }
    }
    if (sizes.empty() || kinds.empty())
        return 2;
    QApplication app(argc, argv);

    std::vector<std::unique_ptr<Pane>> panes;
    for (const Kind kind : kinds)
        for (const int size : sizes)
            panes.push_back(std::make_unique<Pane>(kind, size));
    QCoreApplication::processEvents();
    Round(panes, 2); // warms every window up: first paints, first layouts; not counted
    for (auto& pane : panes)
        for (auto& s : pane->samples)
            s.clear();
    for (int r = 0; r < rounds; ++r)
        Round(panes, ops);

    std::printf("%-18s %-12s", "phase", "view");
    for (const int size : sizes)
        std::printf(" %10d", size);
    std::printf(" %8s  %s\n", "ratio", "(us per operation, events processed; ratio: last size over first)");
    for (int phase = 0; phase < PhaseCount; ++phase)
        for (const Kind kind : kinds) {
            std::printf("%-18s %-12s", kPhaseNames[static_cast<std::size_t>(phase)], KindName(kind));
            std::vector<double> figures;
            for (auto& pane : panes)
                if (pane->kind == kind)
                    figures.push_back(Median(pane->samples[static_cast<std::size_t>(phase)]));
            for (const double us : figures)
                std::printf(" %10.1f", us);
            const double ratio = figures.front() > 0 ? figures.back() / figures.front() : 0;
            std::printf(" %7.2fx  %s\n", ratio, ratio <= 2.0 ? "within 2x" : "MORE than 2x");
        }
    std::printf("(%d rounds of %d operations per phase and window)\n", rounds, ops);
    return 0;
}

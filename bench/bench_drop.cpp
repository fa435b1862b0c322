// A large drag onto the job list: how long the UI thread spends in each drag notification, how often the
// drag's data is fetched from the source, and the peak memory of a drop. Each case runs in a process of
// its own (this program started again with --case), so that the peak resident set (VmHWM) is that one
// drop's. The case's process shows the main window with its job editor (offscreen platform), makes the
// drag's data, and sends the job list's viewport a drag enter, three moves and the drop; the job editor
// opens inside the drop, holding the URL, and is closed with Close.
//
// The mime data hands out a new copy of a format's bytes for every request and counts the requests: a drag
// from another program does the same, and there each request is a transfer from the source (on X11 a
// selection conversion through the X server), which takes far longer than the copy here. The counts are
// the figures that carry over to a real drag.
//
// Usage: bench_drop [--mb 10] [--runs 3]

#include "core/settings/ProgramSettings.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListView.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/RawMimeData.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// A field of /proc/self/status in KB; 0 where there is none.
double StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::size_t n = std::strlen(field);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atof(line.c_str() + n + 1);
    return 0;
}

// A link of `size` bytes.
QByteArray LongURL(qsizetype size)
{
    QByteArray url = "https://example.org/"_ba;
    url.append(QByteArray(std::max<qsizetype>(0, size - url.size()), 'x'));
    return url;
}

QList<std::pair<QString, QByteArray>> CaseParts(const QString& name, qsizetype size)
{
    const QByteArray url = LongURL(size);
    if (name == u"link"_s) // as Chromium offers a link on X11
        return {{u"text/uri-list"_s, url}, {u"text/plain"_s, url}, {u"_NETSCAPE_URL"_s, url + "\nA page"}};
    if (name == u"text"_s) // selected text from an editor
        return {{u"text/plain"_s, url}};
    return {};
}

struct Figures
{
    double enterMs = 0;
    double moveMs = 0; // the three moves together
    double dropMs = 0; // the drop up to the editor's opening
    int enterRequests = 0;
    int moveRequests = 0;
    int dropRequests = 0;
    double baseKb = 0; // VmHWM before the drag
    double fetchedKb = 0; // VmHWM when the drop handler starts: the drag's data is taken, the editor not yet filled
    double peakKb = 0; // VmHWM after the drop
    double afterKb = 0; // VmRSS after the drop, the editor closed
    qsizetype editorChars = 0;
};

// One drag and drop in this process; prints one line of figures.
int RunCase(const QString& name, qsizetype size)
{
    TMainWindowFixture fx;
    fx.Make(TProgramSettingsValues {"/usr/bin", "/srv/downloads", true});
    fx.MakeEditor(dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
    if (!fx.Show()) {
        std::fprintf(stderr, "the main window did not show\n");
        return 1;
    }
    QWidget* viewport = fx.Main()->lstvURL->viewport();
    const QPoint at = viewport->rect().center();
    TRawMimeData mime(CaseParts(name, size), true);
    const Qt::DropActions possible = Qt::CopyAction | Qt::LinkAction;

    Figures f;
    f.baseKb = StatusKb("VmHWM");
    QElapsedTimer timer;
    QDragEnterEvent enter(at, possible, &mime, Qt::LeftButton, {});
    timer.start();
    QApplication::sendEvent(viewport, &enter);
    f.enterMs = double(timer.nsecsElapsed()) / 1e6;
    f.enterRequests = mime.Reads();

    timer.restart();
    for (int i = 0; i < 3; ++i) {
        QDragMoveEvent move(at + QPoint(i % 2, 0), possible, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
    }
    f.moveMs = double(timer.nsecsElapsed()) / 1e6;
    f.moveRequests = mime.Reads() - f.enterRequests;

    // The drop handler with a look at the memory before it fills the editor.
    TDropURLTarget& target = fx.Main()->DropURLTarget;
    target.OnDrop = [&f, handler = target.OnDrop](TDragType type) {
        f.fetchedKb = StatusKb("VmHWM");
        handler(type);
    };
    bool opened = false;
    QTimer::singleShot(0, fx.Editor(), [&] {
        if (QApplication::activeModalWidget() != fx.Editor())
            return;
        f.dropMs = double(timer.nsecsElapsed()) / 1e6;
        opened = true;
        f.editorChars = fx.Editor()->edtURL->text().size();
        fx.Editor()->btnClose->click();
    });
    QDropEvent drop(QPointF(at), possible, &mime, Qt::LeftButton, {});
    timer.restart();
    QApplication::sendEvent(viewport, &drop);
    f.dropRequests = mime.Reads() - f.enterRequests - f.moveRequests;
    f.peakKb = StatusKb("VmHWM");
    QCoreApplication::processEvents();
    f.afterKb = StatusKb("VmRSS");
    if (!opened) {
        std::fprintf(stderr, "the job editor did not open\n");
        return 1;
    }
    std::printf("%.3f %.3f %.3f %d %d %d %.0f %.0f %.0f %.0f %lld\n", f.enterMs, f.moveMs, f.dropMs, f.enterRequests,
        f.moveRequests, f.dropRequests, f.baseKb, f.fetchedKb, f.peakKb, f.afterKb,
        static_cast<long long>(f.editorChars));
    return 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    double mb = 10;
    int runs = 3;
    QString caseName;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0)
            mb = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--case") == 0)
            caseName = QString::fromLocal8Bit(argv[i + 1]);
    }
    const auto size = static_cast<qsizetype>(mb * 1024 * 1024);
    QApplication app(argc, argv);
    if (!caseName.isEmpty())
        return RunCase(caseName, size);

    std::printf("drop of %.1f MB, median of %d runs, each in a process of its own\n", mb, runs);
    std::printf("(fetches: on entering/moving/dropping; MB: VmHWM before the drag, when the drop handler starts,\n"
                " after the drop with the editor; VmRSS after the drop, the editor closed)\n");
    std::printf("%-5s | %8s | %7s | %8s | %-11s | %8s | %9s | %9s | %9s | %s\n", "case", "enter ms", "3 moves",
        "drop ms", "fetches", "start MB", "taken MB", "editor MB", "after MB", "editor chars");
    for (const QString& name : {u"link"_s, u"text"_s}) {
        std::vector<double> enter, moves, dropped, base, taken, peak, after;
        QString counts;
        QString chars;
        for (int r = 0; r < runs; ++r) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {u"--case"_s, name, u"--mb"_s, QString::number(mb)});
            if (!child.waitForFinished(300000) || child.exitCode() != 0) {
                std::fprintf(stderr, "case %s failed\n", qPrintable(name));
                return 1;
            }
            const QStringList v = QString::fromLatin1(child.readAllStandardOutput()).split(' '_L1);
            if (v.size() != 11) {
                std::fprintf(stderr, "case %s printed no figures\n", qPrintable(name));
                return 1;
            }
            enter.push_back(v[0].toDouble());
            moves.push_back(v[1].toDouble());
            dropped.push_back(v[2].toDouble());
            counts = v[3] + '/'_L1 + v[4] + '/'_L1 + v[5];
            base.push_back(v[6].toDouble() / 1024);
            taken.push_back(v[7].toDouble() / 1024);
            peak.push_back(v[8].toDouble() / 1024);
            after.push_back(v[9].toDouble() / 1024);
            chars = v[10].trimmed();
        }
        std::printf("%-5s | %8.2f | %7.3f | %8.1f | %-11s | %8.1f | %9.1f | %9.1f | %9.1f | %s\n", qPrintable(name),
            Median(enter), Median(moves), Median(dropped), qPrintable(counts), Median(base), Median(taken),
            Median(peak), Median(after), qPrintable(chars));
    }
    return 0;
}

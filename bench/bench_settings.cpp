// bench_settings [--mb 50] [--runs 5]
//
// The options dialog's start-up (its creation, which reads both settings files) and its Save, with a Wget
// settings file of the given size. For each it prints the median time of the runs, the bytes the process
// read and wrote meanwhile (/proc/self/io) also as whole copies of the Wget file, and how often that file
// was replaced (renames of its temporary files, counted with inotify on its folder; inotify merges
// repeated events of one name, so reads are counted in bytes). Last it starts once with a fresh home and counts the
// files start-up made.

#include "core/settings/ProgramSettings.h"
#include "gui/settings/FOptions.h"
#include "gui/settings/IniFileComponents.h"
#include "gui/ui/Application.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct TCounts
{
    int Replacements = 0;
};

// Events on one file name in one folder.
class TWatch final
{
public:
    TWatch(const QString& folder, std::string name)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , name_(std::move(name))
    {
        ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_FROM);
    }
    ~TWatch() { ::close(fd_); }
    TWatch(const TWatch&) = delete;
    TWatch& operator=(const TWatch&) = delete;

    // What happened since the last call.
    TCounts Take()
    {
        TCounts counts;
        alignas(inotify_event) std::array<char, 65536> buffer {};
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got <= 0)
                return counts;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // The temporary file renamed away: its name is new every time, so no two events merge.
                if (event->len > 0 && (event->mask & IN_MOVED_FROM) != 0
                    && std::string_view(event->name).starts_with("." + name_ + "."))
                    ++counts.Replacements;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
    std::string name_;
};

struct TIo
{
    long long Read = 0;
    long long Written = 0;
};

TIo ProcessIo()
{
    TIo io;
    if (std::FILE* file = std::fopen("/proc/self/io", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            std::sscanf(line, "rchar: %lld", &io.Read);
            std::sscanf(line, "wchar: %lld", &io.Written);
        }
        std::fclose(file);
    }
    return io;
}

struct TSample
{
    double Ms = 0;
    TCounts Counts;
    TIo Io;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Print(const char* phase, const std::vector<TSample>& samples, double fileBytes)
{
    std::vector<double> ms;
    for (const TSample& sample : samples)
        ms.push_back(sample.Ms);
    const TSample& last = samples.back();
    const auto read = static_cast<double>(last.Io.Read);
    const auto written = static_cast<double>(last.Io.Written);
    std::printf("%-9s %7.0f ms   read %6.1f MB (%4.1f files)   written %6.1f MB (%4.1f files)   replacements %d\n",
        phase, Median(ms), read / 1e6, read / fileBytes, written / 1e6, written / fileBytes, last.Counts.Replacements);
}

// Lines as a real ~/.wgetrc has them: the settings the dialog edits among many others and comments.
QByteArray WgetSettings(long long bytes)
{
    QByteArray out = "# Wget settings\nhttp_proxy = http://proxy.example:3128/\nuse_proxy = on\nproxy_user = someone\n"
                     "proxy_passwd = secret\npassive_ftp = on\n";
    const QByteArray filler[] = {"# a comment line that explains one of the settings below it in some detail\n",
        "header = X-Example: a request header line that the user wants on every request\n",
        "reject = *.iso,*.img,*.exe,*.msi,*.dmg\n", "\n"};
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += filler[i % std::size(filler)];
    return out + "login = anonymous\npasswd = anonymous@example.com\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    long long megabytes = 50;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0)
            megabytes = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }

    TMessageBoxRecorder boxes;
    TProgramSettings settings;
    THelpSystem help {QString()};
    QTemporaryDir home;
    const QString wgetrc = home.filePath(u"wgetrc"_s);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
    qputenv("WGETRC", QFile::encodeName(wgetrc));
    {
        QFile file(wgetrc);
        if (!file.open(QIODevice::WriteOnly) || file.write(WgetSettings(megabytes * 1000 * 1000)) < 0) {
            std::fputs("bench_settings: cannot write the settings file\n", stderr);
            return 1;
        }
    }
    const auto fileBytes = static_cast<double>(QFile(wgetrc).size());
    std::printf("Wget settings file: %.1f MB, %d runs\n", fileBytes / 1e6, runs);

    TWatch watch(home.path(), "wgetrc");
    std::vector<TSample> starts;
    std::vector<TSample> saves;
    for (int run = 0; run < runs; ++run) {
        watch.Take();
        TIo io = ProcessIo();
        QElapsedTimer clock;
        clock.start();
        auto options = std::make_unique<TfrmOptions>(settings, help);
        TSample start {static_cast<double>(clock.nsecsElapsed()) / 1e6, watch.Take(), {}};
        const TIo afterStart = ProcessIo();
        start.Io = {afterStart.Read - io.Read, afterStart.Written - io.Written};
        starts.push_back(start);

        // A real change, so that the save has something to write.
        options->iedtHTTPProxy->setText(u"http://proxy%1.example:3128/"_s.arg(run));
        io = ProcessIo();
        clock.restart();
        options->btnSave->click();
        TSample save {static_cast<double>(clock.nsecsElapsed()) / 1e6, watch.Take(), {}};
        const TIo afterSave = ProcessIo();
        save.Io = {afterSave.Read - io.Read, afterSave.Written - io.Written};
        saves.push_back(save);
        options.reset();
        watch.Take();
    }
    Print("start-up", starts, fileBytes);
    Print("save", saves, fileBytes);
    if (!boxes.Requests().empty() && boxes.Last().text != "Settings are saved")
        std::printf("unexpected box: %s\n", boxes.Last().text.c_str());

    QTemporaryDir fresh;
    qputenv("HOME", QFile::encodeName(fresh.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fresh.filePath(u"config"_s)));
    qputenv("WGETRC", QFile::encodeName(fresh.filePath(u"wgetrc"_s)));
    {
        const TfrmOptions options(settings, help);
        int files = 0;
        QDirIterator it(fresh.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++files;
        std::printf("fresh home: start-up made %d file(s)\n", files);
    }
    return 0;
}

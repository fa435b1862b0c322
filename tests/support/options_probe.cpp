// options_probe start | save <password> | saveloop
//
// Runs the options dialog the way the program does, on the files that WGETRC and XDG_CONFIG_HOME name,
// so that a test can run it as another user or kill it at any moment:
//
//   start            creates the dialog, which reads both files, and ends
//   save <password>  then types <password> as the proxy password and presses Save
//   saveloop         then presses Save again and again, the HTTP proxy alternating between
//                    "http://a.example:1/" and "http://b.example:2/", until it is killed
//
// Prints "created <ms>" once the dialog exists, "box: <text>" for every message box (each is answered
// OK), and "saved <n>" after each Save of the loop. Exit code 0, or 2 for a wrong call.

#include "core/settings/ProgramSettings.h"
#include "gui/settings/FOptions.h"
#include "gui/settings/IniFileComponents.h"
#include "gui/ui/Application.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QElapsedTimer>
#include <QPushButton>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (!(mode == u"start"_s && args.size() == 2) && !(mode == u"save"_s && args.size() == 3)
        && !(mode == u"saveloop"_s && args.size() == 2)) {
        std::fputs("usage: options_probe start | save <password> | saveloop\n", stderr);
        return 2;
    }

    TMessageBoxRecorder boxes;
    boxes.OnShow([](const TMessageBoxRequest& request) {
        std::printf("box: %s\n", request.text.c_str());
        std::fflush(stdout);
    });
    TProgramSettings settings;
    THelpSystem help {QString()};
    QElapsedTimer clock;
    clock.start();
    const auto options = std::make_unique<TfrmOptions>(settings, help);
    std::printf("created %lld\n", static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);

    if (mode == u"save"_s) {
        options->iedtPassword->setText(args[2]);
        options->btnSave->click();
    } else if (mode == u"saveloop"_s) {
        for (long long n = 1;; ++n) {
            options->iedtHTTPProxy->setText(n % 2 == 0 ? u"http://b.example:2/"_s : u"http://a.example:1/"_s);
            options->btnSave->click();
            std::printf("saved %lld\n", n);
            std::fflush(stdout);
        }
    }
    return 0;
}

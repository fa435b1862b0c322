#include "gui/main/Startup.h"

#include "core/droptarget/DropURLTarget.h"
#include "core/jobs/WgetExit.h"
#include "core/util/MessageBox.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/main/CommandLineAnswer.h"
#include "gui/main/Fabout.h"
#include "gui/main/Fmain.h"
#include "gui/main/JobListStore.h"
#include "gui/main/LocaleFormat.h"
#include "gui/main/Notifier.h"
#include "gui/main/OneInstance.h"
#include "gui/settings/FOptions.h"
#include "gui/ui/Application.h"
#include "gui/ui/HelpSystem.h"
#include "gui/ui/QtMessageBox.h"
#include "platform/Paths.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
TProgramSettingsValues StartValues()
{
    TProgramSettingsValues values;
    values.WgetDir = platform::DefaultWgetDir();
    return values;
}

// Runs its action once, on the turn of the event loop after the first paint of the window it watches,
// when that paint has reached the screen.
class TAfterFirstPaint final : public QObject
{
public:
    TAfterFirstPaint(QWidget& window, std::function<void()> action)
        : QObject(&window)
        , action_(std::move(action))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> action = std::move(action_);
                deleteLater();
                action();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};
} // namespace

TMarlobe::TMarlobe()
    : settings_(StartValues())
    , formats_(FormatSettingsFromLocale(QLocale::system()))
    , help_(std::make_unique<THelpSystem>(QString::fromStdString(platform::HelpFolder())))
    , notifier_(MakeDesktopNotifier())
{
    // Every command that needs one of the other windows, or the settings the options dialog reads, makes
    // them first through this object when the paint has not yet come.
    frmMain_ = std::make_unique<TfrmMain>(*this, *help_);
    frmMain_->SetFormats(formats_);
    frmMain_->SetNotifier(notifier_.get());
    new TAfterFirstPaint(*frmMain_, [this] {
        EnsureLaterWindows();
        KeepJobList();
        TellWhenWgetWillRefuse();
        painted_ = true;
        frmMain_->OpenURLs(std::exchange(startURLs_, {}));
    });
}

void TMarlobe::OpenAfterFirstPaint(const QStringList& urls)
{
    if (painted_)
        frmMain_->OpenURLs(urls);
    else
        startURLs_ += urls;
}

void TMarlobe::KeepJobList()
{
    jobStore_ = std::make_unique<TJobListStore>(frmMain_->Jobs(), platform::JobListFilePath());
    jobStore_->Load(settings_.KeepJobList());
    QObject::connect(frmOptions_.get(), &TfrmOptions::SettingsSaved, jobStore_.get(),
        [this] { jobStore_->SetKeep(settings_.KeepJobList()); });
}

void TMarlobe::TellWhenWgetWillRefuse()
{
    // Wget ends every run at once with nothing but its generic error code then, so the user hears the
    // reason before the first row fails.
    bool missing = false;
    const std::string refusal = WgetrcRefusal(&missing);
    if (refusal.empty())
        return;
    std::string text = "No download can start while Wget says: " + refusal;
    if (const char* named = std::getenv("WGETRC");
        missing && frmOptions_ != nullptr && named != nullptr && frmOptions_->WgetSettingsFile() == named)
        text += " Save in Options > Options creates the file.";
    ShowMessageBox(text, mb::IconInformation);
}

TMarlobe::~TMarlobe() = default;

void TMarlobe::EnsureLaterWindows() noexcept
{
    // A box shown while one of them is made runs the event loop; what arrives then finds the windows
    // made so far, and none is made twice.
    if (frmAbout_ != nullptr || makingLaterWindows_)
        return;
    makingLaterWindows_ = true;
    frmDownloadOptions_ = std::make_unique<TfrmDownloadOptions>(*help_, formats_);
    frmOptions_ = std::make_unique<TfrmOptions>(settings_, *help_);
    frmAbout_ = std::make_unique<TfrmAbout>();
    makingLaterWindows_ = false;
}

void ConnectOneInstance(TOneInstance& instance, TfrmMain& main)
{
    QObject::connect(&instance, &TOneInstance::Reached, &main, Guarded([&main](const QStringList& urls) {
        main.BringToFront();
        main.OpenURLs(urls);
    }));
}

int RunMarlobe(int argc, char** argv)
{
    // Answered before the application object exists, so that no display is needed and no window opens.
    if (const auto answer = CommandLineAnswer(argc, argv))
        return PrintCommandLineAnswer(*answer);
    TApplication app(argc, argv);
    // The URLs as the system hands them to Qt, which on Windows keeps what the ANSI code page cannot.
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    QStringList urls;
    for (const std::string& url : CommandLineURLs(arguments))
        urls.push_back(QString::fromStdString(url));
    TOneInstance instance(QString::fromStdString(platform::InstanceSocketName()));
    QString error;
    switch (instance.Claim(urls, error)) {
    case TOneInstance::Outcome::HandedOver:
        return 0;
    case TOneInstance::Outcome::NotTaken:
        // A second window would edit the same settings files as the running one.
        std::fprintf(stderr, "Dravolt: %s\n", error.toLocal8Bit().constData());
        return 1;
    case TOneInstance::Outcome::Alone:
        // The program runs all the same, only a second start cannot reach it.
        std::fprintf(stderr, "Dravolt: %s\n", error.toLocal8Bit().constData());
        break;
    case TOneInstance::Outcome::First:
        break;
    }
    // The main window alone decides when the program ends, whatever other windows are open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    InstallQtMessageBoxHandler();
    // The drop target of the main window takes the registered format numbers when it is made.
    RegisterDropFormats();

    // Boxes still open at the end are abandoned: their workers end without starting Wget.
    struct BoxCleanup
    {
        ~BoxCleanup() { DeleteOpenMessageBoxes(); }
    } boxCleanup;
    TMarlobe marlobe;
    TfrmMain& main = marlobe.frmMain();
    QObject::connect(&main, &TfrmMain::Closed, &app, &QCoreApplication::quit);
    ConnectOneInstance(instance, main);
    marlobe.OpenAfterFirstPaint(urls);
    // Centred at a first start; after that where the user left it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A large font can ask for more than the screen has: the menus and the URL stay on it all the same.
    if (!main.RestorePlacement(platform::SettingsFilePath()) && screen != nullptr)
        main.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
            main.size().boundedTo(screen->availableGeometry().size()), screen->availableGeometry()));
    main.show();
    const int result = TApplication::exec();
    // Even a loop that ended before the first paint leaves the four windows made once, with the options
    // dialog's save at the end.
    marlobe.EnsureLaterWindows();
    return result;
}

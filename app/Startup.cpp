#include "app/Startup.h"

#include "app/CommandLineAnswer.h"
#include "app/Fabout.h"
#include "app/Fmain.h"
#include "app/LocaleFormat.h"
#include "app/Notifier.h"
#include "droptarget/DropURLTarget.h"
#include "editor/FDownloadOptions.h"
#include "platform/Paths.h"
#include "settings/FOptions.h"
#include "ui/Application.h"
#include "ui/HelpSystem.h"
#include "ui/QtMessageBox.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStyle>

namespace {
TProgramSettingsValues StartValues()
{
    TProgramSettingsValues values;
    values.WgetDir = platform::DefaultWgetDir();
    return values;
}
} // namespace

TMarlobe::TMarlobe()
    : settings_(StartValues())
    , formats_(FormatSettingsFromLocale(QLocale::system()))
    , help_(std::make_unique<THelpSystem>(QString::fromStdString(platform::HelpFolder())))
    , notifier_(MakeDesktopNotifier())
{
    frmMain_ = std::make_unique<TfrmMain>(settings_, *help_);
    frmDownloadOptions_ = std::make_unique<TfrmDownloadOptions>(*help_, formats_);
    frmOptions_ = std::make_unique<TfrmOptions>(settings_, *help_);
    frmAbout_ = std::make_unique<TfrmAbout>();
    frmMain_->SetJobEditor(frmDownloadOptions_.get());
    frmMain_->SetFormats(formats_);
    frmMain_->SetNotifier(notifier_.get());
    frmMain_->SetOptionsDialog(frmOptions_.get());
    frmMain_->SetAboutBox(frmAbout_.get());
}

TMarlobe::~TMarlobe() = default;

int RunMarlobe(int argc, char** argv)
{
    // Answered before the application object exists, so that no display is needed and no window opens.
    if (const auto answer = CommandLineAnswer(argc, argv))
        return PrintCommandLineAnswer(*answer);
    TApplication app(argc, argv);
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
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        main.setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, main.size(), screen->availableGeometry()));
    main.show();
    return TApplication::exec();
}

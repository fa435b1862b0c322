/*
 * Turns a numeric help context into the address of an HTML page and shows it in one reusable
 * viewer window. ShowContext resolves the address, makes the window or moves it under the active
 * modal dialog, then passes the address to Open. Inside the window the list and the browser drive
 * each other: picking an entry loads its page, and a change of page, by link or Back, runs
 * SelectShownTopic to mark the entry. The list's addresses come from TopicUrl too, so plain
 * equality finds the match.
 */
#include "gui/ui/HelpSystem.h"

#include "core/util/MessageBox.h"
#include "gui/ui/Application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
struct Topic
{
    int context;
    const char* file;
    const char* title;
};
// The contexts need not be consecutive: 6 has no row, so TopicFile(6) is empty and ShowContext(6)
// ends in the message box. The order of the rows is the order of the viewer's list.
constexpr std::array kTopics {
    Topic {0, "index.html", "Contents"},
    Topic {1, "standard.html", "Standard"},
    Topic {2, "recurse.html", "Recurse"},
    Topic {3, "lists.html", "Recurse accept and Recurse reject"},
    Topic {4, "directories.html", "Directory Options"},
    Topic {5, "time.html", "Time"},
    Topic {7, "proxy.html", "Proxy"},
    Topic {8, "ftp.html", "FTP"},
    Topic {9, "program.html", "Program"},
};
} // namespace

THelpWindow::THelpWindow(const QList<TTopic>& topics, QWidget* parent)
    : QMainWindow(parent, Qt::Window)
{
    setObjectName(u"HelpWindow"_s);
    setWindowTitle(u"Marlobe Help"_s);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    btnBack = new QPushButton(u"&Back"_s, central);
    btnBack->setObjectName(u"btnBack"_s);
    btnBack->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(btnBack);
    row->addStretch();
    column->addLayout(row);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    auto* side = new QWidget(splitter);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    auto* topicsLabel = new QLabel(u"&Topics:"_s, side);
    lstTopics = new QListWidget(side);
    lstTopics->setObjectName(u"lstTopics"_s);
    lstTopics->setAccessibleName(u"Topics"_s);
    topicsLabel->setBuddy(lstTopics);
    for (const TTopic& topic : topics) {
        auto* item = new QListWidgetItem(topic.title, lstTopics);
        item->setData(Qt::UserRole, topic.url);
    }
    sideColumn->addWidget(topicsLabel);
    sideColumn->addWidget(lstTopics);

    browser = new QTextBrowser(splitter);
    browser->setObjectName(u"HelpViewer"_s);
    browser->setAccessibleName(u"Help topic"_s);
    browser->setOpenLinks(true);
    splitter->addWidget(side);
    splitter->addWidget(browser);
    splitter->setStretchFactor(1, 1);
    column->addWidget(splitter, 1);
    setCentralWidget(central);

    setTabOrder(btnBack, lstTopics);
    setTabOrder(lstTopics, browser);

    connect(btnBack, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(browser, &QTextBrowser::backwardAvailable, btnBack, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::sourceChanged, this, [this] { SelectShownTopic(); });
    connect(lstTopics, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr)
            browser->setSource(item->data(Qt::UserRole).toUrl());
    });
    // Escape closes the viewer only: the dialog under it stays open.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    resize(760, 520);
}

void THelpWindow::Open(const QUrl& url)
{
    browser->setSource(url);
    SelectShownTopic();
}

void THelpWindow::SelectShownTopic()
{
    // Following a link selects its topic without opening it a second time.
    const QSignalBlocker blocker(lstTopics);
    // The entries' addresses carry no fragment: ftp.html#login is compared as ftp.html and still
    // marks FTP.
    const QUrl shown = browser->source().adjusted(QUrl::RemoveFragment);
    // Cleared first, so that a page without an entry leaves none marked instead of the previous
    // one.
    lstTopics->setCurrentItem(nullptr);
    for (int row = 0; row < lstTopics->count(); ++row)
        if (lstTopics->item(row)->data(Qt::UserRole).toUrl() == shown)
            lstTopics->setCurrentRow(row);
}

THelpSystem::THelpSystem(QString topicFolder, QObject* parent)
    : QObject(parent)
    , folder_(std::move(topicFolder))
{
}

THelpSystem::~THelpSystem()
{
    // A window made or moved while no modal dialog was open has no parent, so nothing else would
    // delete it.
    delete window_.data();
}

QString THelpSystem::TopicFile(int context)
{
    for (const auto& topic : kTopics)
        if (topic.context == context)
            return QString::fromLatin1(topic.file);
    return {};
}

QUrl THelpSystem::TopicUrl(int context) const
{
    const QString file = TopicFile(context);
    if (file.isEmpty())
        return {};
    const QString installed = QDir(folder_).filePath(file);
    // QDir takes an empty path as the current directory, so without the first test a page of the
    // same name lying there would be opened. The choice is made for each topic: one may come from
    // the folder and the next from the resources.
    if (!folder_.isEmpty() && QFileInfo::exists(installed))
        return QUrl::fromLocalFile(installed);
    return QUrl(u"qrc:/help/"_s + file);
}

QTextBrowser* THelpSystem::Viewer() const
{
    return window_ == nullptr ? nullptr : window_->browser;
}

void THelpSystem::ShowContext(int context)
{
    const QUrl url = TopicUrl(context);
    // Returns before anything changes: a viewer already open keeps its page, and LastContext keeps
    // its value.
    if (url.isEmpty()) {
        ShowMessage(ApplicationTitle().toStdString(),
            u"No help topic exists for help context %1."_s.arg(context).toStdString(), mb::IconInformation);
        return;
    }
    // An application-modal dialog blocks every window but its own: the viewer becomes one of the dialog's
    // while it is open, and a window of its own again when help is asked for without a dialog.
    QWidget* owner = QApplication::activeModalWidget();
    // Closing the viewer only hides it, as it is not set to delete itself on close. It is null
    // here on first use, or after a dialog that owned it was destroyed.
    if (window_ == nullptr) {
        QList<THelpWindow::TTopic> topics;
        for (const auto& topic : kTopics)
            topics.append({QString::fromLatin1(topic.title), TopicUrl(topic.context)});
        window_ = new THelpWindow(topics, owner);
    } else if (window_->parentWidget() != owner) {
        const QRect geometry = window_->geometry();
        // Without Qt::Window the viewer would become a plain child inside the dialog. Changing the
        // parent also hides it and may lose its place, hence the saved geometry and the show()
        // below.
        window_->setParent(owner, Qt::Window);
        window_->setGeometry(geometry);
    }
    lastContext_ = context;
    window_->Open(url);
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->browser->setFocus();
}

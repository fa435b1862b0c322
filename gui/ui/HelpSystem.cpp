#include "gui/ui/HelpSystem.h"

#include "core/util/MessageBox.h"
#include "gui/ui/Application.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
struct Topic
{
    int context;
    const char* file;
};
constexpr std::array kTopics {
    Topic {0, "index.html"},
    Topic {1, "standard.html"},
    Topic {2, "recurse.html"},
    Topic {3, "lists.html"},
    Topic {4, "directories.html"},
    Topic {5, "time.html"},
    Topic {7, "proxy.html"},
    Topic {8, "ftp.html"},
    Topic {9, "program.html"},
};
} // namespace

THelpSystem::THelpSystem(QString topicFolder, QObject* parent)
    : QObject(parent)
    , folder_(std::move(topicFolder))
{
}

THelpSystem::~THelpSystem() = default;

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
    if (!folder_.isEmpty() && QFileInfo::exists(installed))
        return QUrl::fromLocalFile(installed);
    return QUrl(u"qrc:/help/"_s + file);
}

void THelpSystem::ShowContext(int context)
{
    const QUrl url = TopicUrl(context);
    if (url.isEmpty()) {
        ShowMessage(ApplicationTitle().toStdString(),
            u"No help topic exists for help context %1."_s.arg(context).toStdString(), mb::IconInformation);
        return;
    }
    if (viewer_ == nullptr) {
        viewer_ = std::make_unique<QTextBrowser>();
        viewer_->setObjectName(u"HelpViewer"_s);
        viewer_->setWindowTitle(u"Marlobe Help"_s);
        viewer_->setOpenLinks(true);
        viewer_->resize(560, 480);
    }
    lastContext_ = context;
    viewer_->setSource(url);
    viewer_->show();
    viewer_->raise();
    viewer_->activateWindow();
}

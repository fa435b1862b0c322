#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QTextBrowser;

// The application's help: HTML topics opened by help context in a viewer window of our own. The viewer is
// made when help is first asked for.
class THelpSystem final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THelpSystem)

public:
    // topicFolder: where the installed topics lie; topics missing there come from the resources.
    explicit THelpSystem(QString topicFolder, QObject* parent = nullptr);
    ~THelpSystem() override;

    // The topic file of a help context, or empty when there is none.
    static QString TopicFile(int context);

    // The address the viewer opens for a context, or an empty address when it has no topic.
    QUrl TopicUrl(int context) const;

    // Opens the viewer at the context's topic; a context without a topic is reported in a message box.
    void ShowContext(int context);

    // The viewer, or null before help was first shown.
    QTextBrowser* Viewer() const { return viewer_.get(); }

    int LastContext() const { return lastContext_; }

private:
    QString folder_;
    std::unique_ptr<QTextBrowser> viewer_; // a top-level window of its own
    int lastContext_ = -1;
};

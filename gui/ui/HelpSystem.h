#pragma once

#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QListWidget;
class QPushButton;
class QTextBrowser;

// The help viewer's window: Back, the list of topics and the topic itself. A window of its own, so that a
// screen reader finds it as one, with its title.
class THelpWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THelpWindow)

public:
    struct TTopic
    {
        QString title;
        QUrl url;
    };
    // topics: the entries of the topic list, in their order.
    explicit THelpWindow(const QList<TTopic>& topics, QWidget* parent = nullptr);

    // Opens a topic; the list shows the topic's entry.
    void Open(const QUrl& url);

    QPushButton* btnBack = nullptr;
    QListWidget* lstTopics = nullptr;
    QTextBrowser* browser = nullptr;

private:
    void SelectShownTopic();
};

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
    // While a modal dialog is open the viewer belongs to it, so that the dialog's modality leaves the
    // viewer usable and the window manager keeps the viewer above the dialog.
    void ShowContext(int context);

    // The viewer's window, or null before help was first shown.
    THelpWindow* Window() const { return window_.data(); }
    // The viewer's text, or null before help was first shown.
    QTextBrowser* Viewer() const;

    int LastContext() const { return lastContext_; }

private:
    QString folder_;
    // Deleted here, unless the dialog that owns it went first and took it along.
    QPointer<THelpWindow> window_;
    int lastContext_ = -1;
};

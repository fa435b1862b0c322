// A drag source for tests under a real X server. Usage: drag_source URL X Y
//
// Shows a small window with its top-left corner at (X, Y). Once the window is on the screen it prints
// "ready CX CY", the centre of the window in screen coordinates, on standard output. A left mouse press
// starts a drag of URL offered as a browser offers a link (text/x-moz-url in UTF-16, _NETSCAPE_URL,
// text/uri-list and text/plain), with link and copy allowed. When the drag ends it prints "done ACTION"
// (the action as a number), answers requests for the data for two seconds more, and ends with exit code 0.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
constexpr int kLingerMs = 2000;

QByteArray Utf16LittleEndian(const QString& text)
{
    QByteArray out;
    for (const QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

class Source final : public QWidget
{
public:
    explicit Source(QString url)
        : url_(std::move(url))
    {
        setWindowTitle(u"drag source"_s);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* mime = new QMimeData;
        const QByteArray utf8 = url_.toUtf8();
        mime->setData(u"text/x-moz-url"_s, Utf16LittleEndian(url_ + u"\nA test page"_s));
        mime->setData(u"_NETSCAPE_URL"_s, utf8 + "\nA test page");
        mime->setData(u"text/uri-list"_s, utf8 + "\r\n");
        mime->setData(u"text/plain"_s, utf8);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::LinkAction | Qt::CopyAction, Qt::LinkAction);
        std::printf("done %d\n", int(action));
        std::fflush(stdout);
        // The drag returns as soon as the button is released, but a target may read the data at the drop,
        // after that: the source stays a while to hand it over, as a browser that goes on running does.
        QTimer::singleShot(kLingerMs, qApp, &QCoreApplication::quit);
    }

private:
    QString url_;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: drag_source URL X Y\n");
        return 2;
    }
    Source source(args[1]);
    source.setGeometry(args[2].toInt(), args[3].toInt(), 160, 100);
    source.show();

    auto* ready = new QTimer(&source);
    ready->setInterval(20);
    QObject::connect(ready, &QTimer::timeout, &source, [&source, ready] {
        if (source.windowHandle() == nullptr || !source.windowHandle()->isExposed())
            return;
        ready->stop();
        const QPoint centre = source.mapToGlobal(source.rect().center());
        std::printf("ready %d %d\n", centre.x(), centre.y());
        std::fflush(stdout);
    });
    ready->start();
    return QApplication::exec();
}

#pragma once

#include "core/droptarget/DropURLTarget.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QDropEvent;
class QMimeData;
class QWidget;

// The formats of a Qt drag seen as a data object:
//  - the URL format: Windows' "UniformResourceLocator" (8-bit text in the system's code page, up to its
//    first NUL), or else the first URL that is not a file URL of
//    text/x-moz-url (UTF-16 "url\ntitle"), _NETSCAPE_URL ("url\ntitle" in UTF-8) and text/uri-list, in
//    that order, as the source wrote it;
//  - FileContents: Windows' "FileContents" (its first item; 8-bit text like the URL format);
//  - the file drop: the file URLs of text/uri-list as local paths, "localhost" taken as no host; on POSIX
//    a path is the name's bytes, also when they are not UTF-8;
//  - text: text/plain as UTF-8, unless it only names the dragged files, as file managers on X11 and
//    Wayland write it; Explorer offers no text for files, and the shortcut must win over its name.
// Every format is a memory block of UTF-8 text or file names. The formats are listed from the names the
// source offers, without reading any data: a listed format may still turn out to deliver nothing (an
// empty text/uri-list, one with only file URLs for the URL format). The data is read from the source
// when it is asked for, each source format once per request: each read of another program's drag is a
// transfer from it. text/uri-list, which three formats share, is read once and only its file entries and
// its first other entry are kept. Qt on Windows hands CF_HDROP over as text/uri-list and CF_TEXT as
// text/plain, decoded.
class TMimeDataObject final : public IDropDataObject
{
public:
    explicit TMimeDataObject(const QMimeData* mime);

    bool EnumFormats(std::vector<TFormatEtc>& out) override;
    std::optional<TMedium> GetData(const TFormatEtc& wanted) override;

    // The names Qt on Windows gives the registered formats.
    static QString WindowsFormatName(const char* name);

private:
    // What the drag's text/uri-list holds for the formats made from it.
    struct UriList
    {
        QList<QByteArray> files; // the file URLs
        std::optional<QByteArray> firstOther; // the first entry that is not a file URL, until it is taken
        bool otherTaken = false;
    };

    std::optional<std::string> URL();
    std::optional<std::string> FileContents() const;
    std::vector<std::string> Files();
    std::optional<std::string> Text();
    bool TextNamesTheFiles(const QString& text);
    const UriList& ReadUriList();

    QPointer<const QMimeData> mime_;
    std::optional<UriList> uriList_;
};

// Registers a widget as a drop target: its drag events go to the target; the effect the target answers
// becomes the event's action. Registering one widget replaces the previous one.
class TQtDropAdapter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQtDropAdapter)

public:
    explicit TQtDropAdapter(TDropTarget& target, QObject* parent = nullptr);
    ~TQtDropAdapter() override;

    void Register(QWidget* widget);
    void Revoke();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void Answer(QDropEvent* event, TDropEffect effect);

    TDropTarget& target_;
    QPointer<QWidget> widget_;
};

#include "gui/droptarget/QtDropAdapter.h"

#include "platform/CodePage.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
const QString kMozURL = u"text/x-moz-url"_s;
const QString kNetscapeURL = u"_NETSCAPE_URL"_s;
const QString kURIList = u"text/uri-list"_s;
const QString kPlainText = u"text/plain"_s;

std::string ToStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A registered Windows format that holds 8-bit text: its bytes up to the first NUL, in the system's code
// page, as UTF-8.
std::string AnsiText(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    return platform::SystemCodePageToUtf8(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// The first line of a "url\ntitle" pair.
QByteArray FirstLine(const QByteArray& bytes)
{
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
    return bytes.left(end);
}

// Firefox and Chromium write text/x-moz-url in UTF-16 without a byte order mark; Qt on X11 hands it on
// converted to UTF-8. The zero bytes of ASCII text in UTF-16 tell the two apart.
QByteArray MozURLAsUtf8(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return bytes;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    QStringDecoder::Encoding encoding;
    qsizetype skip = 0;
    if (b0 == 0xFF && b1 == 0xFE) {
        encoding = QStringDecoder::Utf16LE;
        skip = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
        encoding = QStringDecoder::Utf16BE;
        skip = 2;
    } else if (b0 != 0 && b1 == 0) {
        encoding = QStringDecoder::Utf16LE;
    } else if (b0 == 0 && b1 != 0) {
        encoding = QStringDecoder::Utf16BE;
    } else {
        return bytes;
    }
    QStringDecoder decode(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decode(QByteArrayView(bytes).sliced(skip));
    return text.toUtf8();
}

// The entries of a text/uri-list: one per line, lines starting with "#" are comments.
QList<QByteArray> UriListEntries(const QByteArray& bytes)
{
    QList<QByteArray> out;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            out << entry;
    }
    return out;
}

// An entry as a URL. Bytes outside ASCII are escaped first: a file manager may write a name that is not
// UTF-8 as it is, and decoding it as UTF-8 would change it.
QUrl EntryURL(const QByteArray& entry)
{
    QByteArray escaped;
    escaped.reserve(entry.size());
    for (const char c : entry) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        }
    }
    return QUrl(QString::fromLatin1(escaped));
}

bool IsFileURL(const QByteArray& url)
{
    // Only a "file" scheme makes a local file; the test spares parsing a long web URL.
    if (url.size() < 5 || url.first(5).toLower() != "file:"_ba)
        return false;
    return EntryURL(url).isLocalFile();
}

// A file URL's entry as a URL of this machine: "localhost" is this machine, as no host is.
QUrl LocalURL(const QByteArray& entry)
{
    QUrl url = EntryURL(entry);
    if (url.host().compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    return url;
}

// The local name of a file URL as the core reads it. On Windows the name is UTF-8; elsewhere it is the
// path's bytes, whatever their encoding.
std::string LocalName(const QByteArray& entry)
{
    const QUrl url = LocalURL(entry);
#ifdef Q_OS_WIN
    return ToStd(QDir::toNativeSeparators(url.toLocalFile()).toUtf8());
#else
    if (!url.host().isEmpty())
        return ToStd(url.toLocalFile().toUtf8());
    return ToStd(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
#endif
}

TKeyState KeysOf(const QDropEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    return TKeyState {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
}

Qt::DropAction ActionOf(TDropEffect effect)
{
    switch (effect) {
    case TDropEffect::deCopy:
        return Qt::CopyAction;
    case TDropEffect::deMove:
        return Qt::MoveAction;
    case TDropEffect::deLink:
        return Qt::LinkAction;
    case TDropEffect::deNone:
        break;
    }
    return Qt::IgnoreAction;
}
} // namespace

TMimeDataObject::TMimeDataObject(const QMimeData* mime)
    : mime_(mime)
{
}

QString TMimeDataObject::WindowsFormatName(const char* name)
{
    return u"application/x-qt-windows-mime;value=\""_s + QLatin1String(name) + '"'_L1;
}

const TMimeDataObject::UriList& TMimeDataObject::ReadUriList()
{
    if (!uriList_) {
        uriList_.emplace();
        if (mime_->hasFormat(kURIList))
            for (QByteArray& entry : UriListEntries(mime_->data(kURIList))) {
                if (IsFileURL(entry))
                    uriList_->files << std::move(entry);
                else if (!uriList_->firstOther)
                    uriList_->firstOther = std::move(entry);
            }
    }
    return *uriList_;
}

std::optional<std::string> TMimeDataObject::URL()
{
    const QString windows = WindowsFormatName("UniformResourceLocator");
    if (mime_->hasFormat(windows))
        return AnsiText(mime_->data(windows));
    // Each source in turn, read only when the ones before it give nothing.
    const auto usable = [](const QByteArray& url) { return !url.isEmpty() && !IsFileURL(url); };
    if (mime_->hasFormat(kMozURL))
        if (const QByteArray url = FirstLine(MozURLAsUtf8(mime_->data(kMozURL))); usable(url))
            return ToStd(url);
    if (mime_->hasFormat(kNetscapeURL))
        if (const QByteArray url = FirstLine(mime_->data(kNetscapeURL)); usable(url))
            return ToStd(url);
    // The entry is handed over, not kept: a second request reads the list again.
    if (uriList_ && uriList_->otherTaken)
        uriList_.reset();
    ReadUriList();
    if (!uriList_->firstOther)
        return std::nullopt;
    std::string url = ToStd(*uriList_->firstOther);
    uriList_->firstOther.reset();
    uriList_->otherTaken = true;
    return url;
}

std::optional<std::string> TMimeDataObject::FileContents() const
{
    // Qt names the first item of a multi-item format with ";index=0".
    const QString name = WindowsFormatName("FileContents");
    for (const QString& format : {QString(name + u";index=0"_s), name})
        if (mime_->hasFormat(format))
            return AnsiText(mime_->data(format));
    return std::nullopt;
}

std::vector<std::string> TMimeDataObject::Files()
{
    std::vector<std::string> out;
    for (const QByteArray& url : ReadUriList().files)
        out.push_back(LocalName(url));
    return out;
}

bool TMimeDataObject::TextNamesTheFiles(const QString& text)
{
    QSet<QString> names;
    for (const QByteArray& entry : ReadUriList().files) {
        const QUrl url = EntryURL(entry);
        const std::string local = LocalName(entry);
        names << QString::fromUtf8(entry) << url.toLocalFile() << LocalURL(entry).toLocalFile() << url.toString()
              << QString::fromUtf8(local.data(), qsizetype(local.size()));
    }
    if (names.isEmpty())
        return false;
    bool any = false;
    for (const QString& line : text.split('\n'_L1)) {
        const QString name = line.trimmed();
        if (name.isEmpty())
            continue;
        if (!names.contains(name))
            return false;
        any = true;
    }
    return any;
}

namespace {
bool OffersText(const QMimeData& mime)
{
    const QStringList formats = mime.formats();
    return std::any_of(formats.begin(), formats.end(),
        [](const QString& f) { return f == kPlainText || f.startsWith(kPlainText + ';'_L1); });
}
} // namespace

std::optional<std::string> TMimeDataObject::Text()
{
    if (!OffersText(*mime_))
        return std::nullopt;
    const QString text = mime_->text();
    if (TextNamesTheFiles(text))
        return std::nullopt;
    return ToStd(text.toUtf8());
}

bool TMimeDataObject::EnumFormats(std::vector<TFormatEtc>& out)
{
    out.clear();
    if (mime_ == nullptr)
        return false;
    const auto offer = [&out](std::uint16_t cf, std::int32_t index) {
        out.push_back(TFormatEtc {cf, false, ole::DVASPECT_CONTENT, index, ole::TYMED_HGLOBAL});
    };
    const auto has = [this](const QString& format) { return mime_->hasFormat(format); };
    const QString contents = WindowsFormatName("FileContents");
    const bool uriList = has(kURIList);
    if (uriList || has(WindowsFormatName("UniformResourceLocator")) || has(kMozURL) || has(kNetscapeURL))
        offer(UniformResourceLocatorFormat(), -1);
    if (has(contents + u";index=0"_s) || has(contents))
        offer(FileContentsFormat(), 0);
    if (uriList)
        offer(ole::CF_HDROP, -1);
    if (OffersText(*mime_))
        offer(ole::CF_TEXT, -1);
    return true;
}

std::optional<TMedium> TMimeDataObject::GetData(const TFormatEtc& wanted)
{
    if (mime_ == nullptr || wanted.hasTargetDevice || wanted.aspect != ole::DVASPECT_CONTENT
        || (wanted.tymed & ole::TYMED_HGLOBAL) == 0)
        return std::nullopt;
    TMedium medium;
    if (wanted.cfFormat == UniformResourceLocatorFormat()) {
        std::optional<std::string> url = URL();
        if (!url)
            return std::nullopt;
        medium.bytes = std::move(*url);
    } else if (wanted.cfFormat == FileContentsFormat()) {
        std::optional<std::string> contents = wanted.index <= 0 ? FileContents() : std::nullopt;
        if (!contents)
            return std::nullopt;
        medium.bytes = std::move(*contents);
    } else if (wanted.cfFormat == ole::CF_HDROP) {
        medium.fileNames = Files();
        if (medium.fileNames.empty())
            return std::nullopt;
    } else if (wanted.cfFormat == ole::CF_TEXT) {
        std::optional<std::string> text = Text();
        if (!text)
            return std::nullopt;
        medium.bytes = std::move(*text);
    } else {
        return std::nullopt;
    }
    return medium;
}

TQtDropAdapter::TQtDropAdapter(TDropTarget& target, QObject* parent)
    : QObject(parent)
    , target_(target)
{
}

TQtDropAdapter::~TQtDropAdapter()
{
    // The target may be gone by now: only the widget is let go.
    if (widget_ != nullptr)
        widget_->removeEventFilter(this);
}

void TQtDropAdapter::Register(QWidget* widget)
{
    Revoke();
    widget_ = widget;
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

void TQtDropAdapter::Revoke()
{
    if (widget_ == nullptr)
        return;
    widget_->removeEventFilter(this);
    widget_->setAcceptDrops(false);
    widget_ = nullptr;
    target_.DragLeave();
}

void TQtDropAdapter::Answer(QDropEvent* event, TDropEffect effect)
{
    const Qt::DropAction action = ActionOf(effect);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // A source that does not offer the target's action (Wayland offers no link) still gets its drop.
    if (event->possibleActions().testFlag(action)) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

bool TQtDropAdapter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        const TDropEffect effect = target_.DragEnter(std::make_unique<TMimeDataObject>(e->mimeData()), KeysOf(e));
        if (effect == TDropEffect::deNone && target_.HoldsDataObject()) {
            // Not refused, only its data failed: "no drop" for now, but Qt sends the moves to a widget only
            // after an accepted enter, and the moves answer for themselves.
            e->setDropAction(Qt::IgnoreAction);
            e->accept();
            return true;
        }
        Answer(e, effect);
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        Answer(e, target_.DragOver(KeysOf(e)));
        return true;
    }
    case QEvent::DragLeave:
        target_.DragLeave();
        event->accept();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        Answer(e, target_.Drop(KeysOf(e)));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

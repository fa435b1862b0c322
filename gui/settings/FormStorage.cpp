/*
 * Stores a form's place, size and window state, together with the contents of registered line
 * edits and buttons, in one section of a settings file. Restore reads the file once and applies
 * what it finds to the form and the controls; Save gathers the same things into one in-memory
 * document and then replaces the file. A control takes part only if it was registered before the
 * call. Places are pixel positions, so they are tied to the screen's size and density and are
 * moved onto a present screen before use.
 */
#include "gui/settings/FormStorage.h"

#include "core/settings/IniDocument.h"
#include "core/util/Errors.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A read never returns a line break inside a value, so this default marks an absent key.
const std::string kAbsent = "\n";

// A window counts as on a screen when this much of it, or all of it when smaller, lies there; less cannot
// be grabbed with the mouse.
constexpr int kMinVisible = 32;

// The file numbers window states like the Windows show commands.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
// Accepted on reading only: ShowCmdOf yields 1, 2 or 3, while Restore treats 2, 6 and 7 alike as
// minimized.
constexpr int kMinimize = 6;
constexpr int kShowMinNoActive = 7;

const QString kNoRect = u"-1,-1,-1,-1"_s;

// The read takes off one pair of enclosing quotes; a value that has its own pair gets one more to lose.
QString QuotedForIni(const QString& value)
{
    // A lone quote mark is its own first and last character, so it is wrapped too. The outer pair
    // is always double: 'x' is stored as "'x'".
    if (!value.isEmpty() && (value.front() == value.back()) && (value.front() == '"'_L1 || value.front() == '\''_L1)) {
        return '"'_L1 + value + '"'_L1;
    }
    return value;
}

// A primary screen of 1920 by 1080 gives "(1920x1080)", so each resolution keeps a place of its
// own. Without a primary screen the default QSize gives "(-1x-1)".
QString ScreenSizeSuffix()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize size = primary != nullptr ? primary->size() : QSize();
    return u"(%1x%2)"_s.arg(size.width()).arg(size.height());
}

int PixelsPerInch(const QWidget& form)
{
    const QScreen* screen = form.screen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 0;
}

int ShowCmdOf(const QWidget& form)
{
    // Minimized is tested first, so a form that is both minimized and maximized is stored as 2.
    // Full screen has no number here and is stored as maximized.
    if (form.isMinimized()) {
        return kShowMinimized;
    }
    if (form.isMaximized() || form.isFullScreen()) {
        return kShowMaximized;
    }
    return kShowNormal;
}

// The frame the form has, or would have, in the normal state.
QRect NormalFrame(const QWidget& form)
{
    if (!form.isMaximized() && !form.isFullScreen()) {
        return form.frameGeometry();
    }
    // normalGeometry leaves out the window frame, but Restore's move() sets the frame's corner.
    // With margins of 8 on the left and 30 on top, a normal geometry at 100,130 becomes a frame at
    // 92,100.
    QRect normal = form.normalGeometry();
    if (const QWindow* window = form.windowHandle()) {
        normal = normal.marginsAdded(window->frameMargins());
    }
    return normal;
}

// The last two numbers are exclusive edges, one more than QRect's right() and bottom(): 300 by 200
// at 10,20 gives "10,20,310,220".
QString RectText(const QRect& rect)
{
    return u"%1,%2,%3,%4"_s.arg(rect.left())
        .arg(rect.top())
        .arg(rect.left() + rect.width())
        .arg(rect.top() + rect.height());
}

std::optional<int> ToInt(const std::string& text)
{
    // The absent mark trims to an empty text, which is no number, so a missing key and a malformed
    // one both end as nullopt.
    bool ok = false;
    const int value = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The top-left corner of a "left,top,right,bottom" text.
std::optional<QPoint> TopLeftOf(const std::string& text)
{
    const QStringList parts = QString::fromStdString(text).split(','_L1);
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        // All four parts must be numbers although only two are used. Negative ones pass, since a
        // screen to the left of or above the primary has negative coordinates.
        if (!ok) {
            return std::nullopt;
        }
    }
    return QPoint(values[0], values[1]);
}

// A "width,height" text of a size that can be a window's.
std::optional<QSize> SizeOf(const std::string& text)
{
    const QStringList parts = QString::fromStdString(text).split(','_L1);
    if (parts.size() != 2)
        return std::nullopt;
    bool wide = false;
    bool high = false;
    const QSize size(parts.at(0).trimmed().toInt(&wide), parts.at(1).trimmed().toInt(&high));
    if (!wide || !high || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

std::int64_t SquaredDistance(const QRect& a, const QRect& b)
{
    // The gap on an axis is 0 where the two overlap. The squares are taken in 64 bits because a
    // gap of 100000 already gives 10000000000.
    const std::int64_t dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
    const std::int64_t dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return dx * dx + dy * dy;
}

bool CanBeGrabbed(const QRect& frame, const QRect& area)
{
    const QRect visible = frame.intersected(area);
    // A frame 200 wide and 20 high needs 32 by 20 visible. The last test is for a frame without
    // width or height, whose minimum would be met by nothing.
    return visible.width() >= std::min(frame.width(), kMinVisible)
        && visible.height() >= std::min(frame.height(), kMinVisible) && !visible.isEmpty();
}

// Screens come and go; a place that lies on none of them is moved onto the nearest, wholly when it fits.
QRect Reachable(QRect frame)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        // A frame that hangs partly off a screen stays where the user left it, as long as one
        // screen shows enough of it.
        if (CanBeGrabbed(frame, area)) {
            return frame;
        }
        const std::int64_t distance = SquaredDistance(frame, area);
        if (distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    if (nearest == nullptr) {
        return frame;
    }
    const QRect area = nearest->availableGeometry();
    // A frame wider than the area is aligned left first, because std::clamp needs its lower bound
    // not above its upper one. In an area from 0 to 1920, a frame 400 wide at 3000 moves to 1520.
    const int left = frame.width() >= area.width()
        ? area.left()
        : std::clamp(frame.left(), area.left(), area.left() + area.width() - frame.width());
    const int top = frame.height() >= area.height()
        ? area.top()
        : std::clamp(frame.top(), area.top(), area.top() + area.height() - frame.height());
    frame.moveTo(left, top);
    return frame;
}

} // namespace

TFormStorage::TFormStorage(QWidget* form, QString section)
    : form_(form)
    , section_(std::move(section))
{
}

void TFormStorage::AddStoredText(QString key, QLineEdit* edit)
{
    texts_.push_back({std::move(key), edit});
}

void TFormStorage::AddStoredCheck(QString key, QAbstractButton* button)
{
    checks_.push_back({std::move(key), button});
}

std::string TFormStorage::ReadKey(const TIniDocument& document, const QString& key) const
{
    return document.Read(section_.toStdString(), key.toStdString(), kAbsent);
}

void TFormStorage::WriteKey(TIniDocument& document, const QString& key, const QString& value) const
{
    // A refused value becomes the same exception type that Save throws for an unreadable file. The
    // document is still only in memory at this point, so the file stays as it was.
    try {
        document.Write(section_.toStdString(), key.toStdString(), value.toStdString());
    } catch (const std::invalid_argument& refused) {
        throw EFileError("Unable to write to " + iniFileName_ + " (" + refused.what() + ")");
    }
}

bool TFormStorage::HoldsKey(const QString& key) const
{
    TIniDocument document;
    document.Load(iniFileName_);
    return ReadKey(document, key) != kAbsent;
}

void TFormStorage::Restore()
{
    // One read of the file for all keys.
    TIniDocument document;
    document.Load(iniFileName_);
    const auto Read = [this, &document](const QString& key) { return ReadKey(document, key); };
    savedSinceRestore_ = false;
    hasStoredPosition_ = false;
    if (form_ != nullptr) {
        const QString suffix = ScreenSizeSuffix();
        // The place saved for this resolution wins; the plain key holds the latest place from any
        // resolution.
        std::string place = Read(u"NormPos"_s + suffix);
        if (place == kAbsent) {
            place = Read(u"NormPos"_s);
        }
        const std::optional<QPoint> topLeft = TopLeftOf(place);
        const std::optional<int> ppi = ToInt(Read(u"PixelsPerInch"_s));
        // Pixel positions and sizes saved at another density would not fit, so both are then
        // ignored and the form keeps its own.
        if (topLeft && ppi && *ppi == PixelsPerInch(*form_)) {
            if (const std::optional<QSize> size = SizeOf(Read(u"Size"_s)); keepsSize_ && size) {
                QSize bounded = *size;
                // The probe lies one pixel inside the corner. The screen found there limits the
                // size: 2560 by 1400 shrinks to 1920 by 1040 if that is all it offers.
                const QScreen* screen = QGuiApplication::screenAt(*topLeft + QPoint(1, 1));
                if (screen == nullptr)
                    screen = QGuiApplication::primaryScreen();
                if (screen != nullptr)
                    bounded = bounded.boundedTo(screen->availableGeometry().size());
                form_->resize(bounded);
            }
            // Must follow the resize, since the frame's new size decides whether and how far it
            // has to move.
            const QRect frame = Reachable(QRect(*topLeft, form_->frameGeometry().size()));
            form_->move(frame.topLeft());
            hasStoredPosition_ = true;
        }
        if (const std::optional<int> showCmd = ToInt(Read(u"ShowCmd"_s))) {
            // Both flags are cleared first, so 1 or an unknown number ends in the normal state;
            // other flags, such as full screen, are kept.
            Qt::WindowStates state = form_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
            switch (*showCmd) {
            case kShowMinimized:
            case kMinimize:
            case kShowMinNoActive:
                // A dialog is shown modally: minimized, it would leave nothing to click.
                if (qobject_cast<const QDialog*>(form_.data()) == nullptr)
                    state |= Qt::WindowMinimized;
                break;
            case kShowMaximized:
                state |= Qt::WindowMaximized;
                break;
            default:
                break;
            }
            form_->setWindowState(state);
        }
    }
    for (const TStoredText& text : texts_) {
        if (text.Edit == nullptr) {
            continue;
        }
        const std::string value = Read(text.Key);
        if (value != kAbsent) {
            text.Edit->setText(TrimBlanks(QString::fromStdString(value)));
        }
    }
    for (const TStoredCheck& check : checks_) {
        if (check.Button == nullptr) {
            continue;
        }
        const std::string value = Read(check.Key);
        // Any other value, or a missing key, leaves the button in the state it already has.
        if (value == "1" || value == "0") {
            check.Button->setChecked(value == "1");
        }
    }
}

// The flag affects only the "Visible" entry, which Restore does not read.
void TFormStorage::Save(bool destroying)
{
    // All keys go into one document, and the file is replaced once.
    TIniDocument document;
    int error = 0;
    // A file that exists but cannot be read is not replaced by one holding only these keys.
    if (document.Load(iniFileName_, &error) == TReadStatus::Failed) {
        throw EFileError("Unable to write to " + iniFileName_ + " (" + OsErrorText(error) + ")");
    }
    const auto Write = [this, &document](const QString& key, const QString& value) { WriteKey(document, key, value); };
    if (form_ != nullptr) {
        const QString suffix = ScreenSizeSuffix();
        const QString place = RectText(NormalFrame(*form_));
        Write(u"Flags"_s, u"0"_s);
        Write(u"ShowCmd"_s, QString::number(ShowCmdOf(*form_)));
        Write(u"PixelsPerInch"_s, QString::number(PixelsPerInch(*form_)));
        Write(u"MinMaxPos"_s + suffix, kNoRect);
        Write(u"MinMaxPos"_s, kNoRect);
        Write(u"NormPos"_s + suffix, place);
        Write(u"NormPos"_s, place);
        Write(u"Visible"_s, destroying ? u"1"_s : u"0"_s);
        if (keepsSize_) {
            // A maximized form stores the size it would return to. This is the size without the
            // frame, which is what resize() expects back.
            const QSize size
                = form_->isMaximized() || form_->isFullScreen() ? form_->normalGeometry().size() : form_->size();
            Write(u"Size"_s, u"%1,%2"_s.arg(size.width()).arg(size.height()));
        }
    }
    for (const TStoredText& text : texts_) {
        if (text.Edit != nullptr) {
            // Trimming comes first so that the quotes are at the ends when they are looked for;
            // with a blank outside them, no extra pair would be added.
            Write(text.Key, QuotedForIni(TrimBlanks(text.Edit->text())));
        }
    }
    for (const TStoredCheck& check : checks_) {
        if (check.Button != nullptr) {
            Write(check.Key, check.Button->isChecked() ? u"1"_s : u"0"_s);
        }
    }
    document.Save(iniFileName_, "Unable to write to " + iniFileName_);
    // Reached only when nothing above threw, so a failed save does not count as one.
    savedSinceRestore_ = true;
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Cuts control characters and plain spaces, but not a no-break space, which QString::trimmed()
    // would remove. A text of blanks alone becomes empty.
    while (begin < end && text.at(begin).unicode() <= 0x20) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).unicode() <= 0x20) {
        --end;
    }
    return text.mid(begin, end - begin);
}

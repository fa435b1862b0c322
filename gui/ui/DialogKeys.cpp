#include "gui/ui/DialogKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QWidget>

namespace {
// +1 for the next page, -1 for the one before, 0 for a key that turns no page.
int PageStep(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    constexpr Qt::KeyboardModifiers control = Qt::ControlModifier;
    constexpr Qt::KeyboardModifiers controlShift = Qt::ControlModifier | Qt::ShiftModifier;
    switch (key.key()) {
    case Qt::Key_Tab:
        return modifiers == control ? 1 : modifiers == controlShift ? -1 : 0;
    case Qt::Key_Backtab:
        return modifiers == controlShift ? -1 : 0;
    case Qt::Key_PageDown:
        return modifiers == control ? 1 : 0;
    case Qt::Key_PageUp:
        return modifiers == control ? -1 : 0;
    default:
        return 0;
    }
}

// Watches the keys of the whole application: the focus may be in a control that handles these keys itself
// (a list turns its own pages with Ctrl+PgDn, the tab widget keeps the page's last focus), and the dialog
// must see them first.
class TPageKeys final : public QObject
{
public:
    TPageKeys(QWidget& dialog, QTabWidget& pages)
        : QObject(&dialog)
        , dialog_(dialog)
        , pages_(pages)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != &dialog_ || !dialog_.isEnabled())
            return false;
        const int step = PageStep(*static_cast<QKeyEvent*>(event));
        if (step == 0)
            return false;
        // Claimed before any shortcut can take it, then carried out as the key press arrives.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            Turn(step);
        return true;
    }

private:
    void Turn(int step)
    {
        const int count = pages_.count();
        if (count == 0)
            return;
        const int target = (pages_.currentIndex() + step + count) % count;
        pages_.setCurrentIndex(target);
        // A field that refused to let the focus go keeps its page and the focus.
        if (pages_.currentIndex() != target)
            return;
        if (QWidget* first = FirstControlOf(*pages_.widget(target)))
            first->setFocus(Qt::TabFocusReason);
    }

    QWidget& dialog_;
    QTabWidget& pages_;
};
} // namespace

void InstallPageKeys(QWidget& dialog, QTabWidget& pages)
{
    new TPageKeys(dialog, pages);
}

QWidget* FirstControlOf(QWidget& page)
{
    for (QWidget* at = page.nextInFocusChain(); at != &page; at = at->nextInFocusChain()) {
        if (!page.isAncestorOf(at))
            continue;
        if ((at->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && at->focusProxy() == nullptr && at->isEnabled()
            && at->isVisibleTo(&page))
            return at;
    }
    return nullptr;
}

QString WithoutAccessKey(const QString& caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

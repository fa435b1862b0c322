#pragma once

#include "core/util/MessageBox.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <utility>

// What the user reads in a widget that shows text: a label's text as it is drawn, so that a label that
// takes its text for rich text shows "<b>x</b>" as "x"; the text of a text box as it stands.
inline QString ShownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const Qt::TextFormat format = label->textFormat();
        if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            QTextDocument document;
            document.setHtml(label->text());
            return document.toPlainText();
        }
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return edit->toPlainText();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return edit->toPlainText();
    return {};
}

// The widget of `window` that shows exactly `text`; null when none does.
inline QWidget* WidgetShowing(const QWidget* window, const QString& text)
{
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->isVisible() && ShownText(child) == text)
            return child;
    return nullptr;
}

// What a screen reader says a widget is called.
inline QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The button that a line edit shows for one of its actions.
inline QToolButton* ActionButton(const QWidget* edit, const QAction* action)
{
    for (QToolButton* button : edit->findChildren<QToolButton*>())
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

// Restores the message box handlers of the moment on every way out of a test that shows real boxes.
class TMessageBoxHandlersGuard final
{
public:
    TMessageBoxHandlersGuard()
        : handler_(SetMessageBoxHandler({}))
        , async_(SetAsyncMessageBoxHandler({}))
    {
        SetMessageBoxHandler(handler_);
        SetAsyncMessageBoxHandler(async_);
    }
    ~TMessageBoxHandlersGuard()
    {
        SetMessageBoxHandler(std::move(handler_));
        SetAsyncMessageBoxHandler(std::move(async_));
    }
    TMessageBoxHandlersGuard(const TMessageBoxHandlersGuard&) = delete;
    TMessageBoxHandlersGuard& operator=(const TMessageBoxHandlersGuard&) = delete;

private:
    MessageBoxHandler handler_;
    AsyncMessageBoxHandler async_;
};

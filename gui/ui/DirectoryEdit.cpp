#include "gui/ui/DirectoryEdit.h"

#include "gui/ui/Application.h"
#include "gui/ui/FolderBrowse.h"

#include <QAction>
#include <QIcon>
#include <QStyle>
#include <QToolButton>

using namespace Qt::StringLiterals;

TDirectoryEdit::TDirectoryEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // The icon comes when the edit is first shown: looking it up searches the icon theme.
    browse_ = addAction(QIcon(), QLineEdit::TrailingPosition);
    QAction* browse = browse_;
    browse->setObjectName(u"btnBrowse"_s);
    // The button shows an icon only; the text names it for screen readers.
    browse->setText(u"Browse for a folder"_s);
    browse->setToolTip(u"Browse for a folder"_s);
    connect(browse, &QAction::triggered, this, Guarded([this] { Browse(); }));
    // The edit draws the button itself and keeps it out of the tab order; a keyboard user reaches it with
    // Tab from the field and presses it with Space.
    for (QObject* shown : browse->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(shown)) {
            button->setFocusPolicy(Qt::TabFocus);
            setTabOrder(this, button);
        }
}

TDirectoryEdit::~TDirectoryEdit() = default;

void TDirectoryEdit::showEvent(QShowEvent* event)
{
    if (browse_->icon().isNull())
        browse_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    QLineEdit::showEvent(event);
}

void TDirectoryEdit::Browse()
{
    if (const auto folder = BrowseForFolder(this))
        setText(*folder);
}

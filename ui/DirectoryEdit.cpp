#include "ui/DirectoryEdit.h"

#include "ui/Application.h"
#include "ui/FolderBrowse.h"

#include <QAction>
#include <QIcon>
#include <QStyle>

TDirectoryEdit::TDirectoryEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // The icon comes when the edit is first shown: looking it up searches the icon theme.
    browse_ = addAction(QIcon(), QLineEdit::TrailingPosition);
    QAction* browse = browse_;
    browse->setObjectName(QStringLiteral("btnBrowse"));
    // The button shows an icon only; the text names it for screen readers.
    browse->setText(QStringLiteral("Browse for a folder"));
    browse->setToolTip(QStringLiteral("Browse for a folder"));
    connect(browse, &QAction::triggered, this, Guarded([this] { Browse(); }));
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

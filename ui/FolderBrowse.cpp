/*
 * Asks the user for a folder, through a replacement function if one is set, otherwise through Qt's
 * dialog; cancelling the dialog gives no value.
 */
#include "ui/FolderBrowse.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace {
FolderBrowser& browserSlot()
{
    static FolderBrowser browser;
    return browser;
}
} // namespace

FolderBrowser SetFolderBrowser(FolderBrowser browser)
{
    // Hands back the former function, so a caller can restore it.
    return std::exchange(browserSlot(), std::move(browser));
}

std::optional<QString> BrowseForFolder(QWidget* parent)
{
    if (const FolderBrowser& browser = browserSlot())
        return browser(parent);
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), QString());
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(folder);
}

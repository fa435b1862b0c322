/*
 * Picks a folder through the replaceable function when one is set and otherwise through Qt's
 * directory dialog, whose empty result becomes nullopt.
 */
#include "gui/ui/FolderBrowse.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace {
FolderBrowser& BrowserSlot()
{
    // A function-local static is made on first use, whatever the order of static initialization.
    static FolderBrowser browser;
    return browser;
}
} // namespace

FolderBrowser SetFolderBrowser(FolderBrowser browser)
{
    return std::exchange(BrowserSlot(), std::move(browser));
}

std::optional<QString> BrowseForFolder(QWidget* parent)
{
    if (const FolderBrowser& browser = BrowserSlot())
        return browser(parent);
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), QString());
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(folder);
}

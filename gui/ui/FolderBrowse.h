#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The folder browse dialog. The program shows the system's folder dialog; tests set an answer instead.
using FolderBrowser = std::function<std::optional<QString>(QWidget* parent)>;

// Installs a browser and returns the previous one; an empty one puts the real dialog back.
FolderBrowser SetFolderBrowser(FolderBrowser browser);

// The chosen folder's full path, or nothing when the user cancelled.
std::optional<QString> BrowseForFolder(QWidget* parent);

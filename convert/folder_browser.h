#pragma once
// The folder-selection dialog of the Location box's "..." button, behind a replaceable function
// so that tests can answer it.

#include <functional>
#include <QString>

class QWidget;

// Returns the chosen folder's path, or a null string when the user cancelled.
using FolderBrowser = std::function<QString(QWidget* owner, const QString& startFolder)>;

// Installs a browser (an empty one restores the platform's); returns the previous one.
FolderBrowser SetFolderBrowser(FolderBrowser browser);
QString BrowseForFolder(QWidget* owner, const QString& startFolder);

/*
 * Holds one replaceable browser in a file-level function object; BrowseForFolder calls it when
 * set, or else Qt's folder-only directory dialog.
 */
#include "convert/folder_browser.h"

#include <QFileDialog>

namespace {
FolderBrowser g_browser;
} // namespace

FolderBrowser SetFolderBrowser(FolderBrowser browser)
{
    FolderBrowser previous = std::move(g_browser);
    g_browser = std::move(browser);
    return previous;
}

QString BrowseForFolder(QWidget* owner, const QString& startFolder)
{
    if (g_browser) return g_browser(owner, startFolder);
    return QFileDialog::getExistingDirectory(owner, QString(), startFolder,
                                             QFileDialog::ShowDirsOnly);
}

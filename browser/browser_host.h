#pragma once
// What the folder tree and the file list ask of the main window. The main window implements it
// (it owns the provider manager and the image view, which live above the browser); tests supply
// a fake. Borrowed pointers; user-interface thread only.

#include "framework/types.h"

#include <QPoint>
#include <QString>
#include <Qt>

class CFileListView;
class CFolderTreeView;
class Item;
class ProviderManager;
class QWidget;

class BrowserHost
{
public:
    virtual ~BrowserHost() = default;

    virtual ProviderManager* GetProviderManager() = 0;

    // The views register themselves at their initial update; the others read them from here.
    virtual void RegisterFolderTreeView(CFolderTreeView* view) = 0;
    virtual void RegisterFileListView(CFileListView* view) = 0;
    virtual CFolderTreeView* GetFolderTreeView() = 0;
    virtual CFileListView* GetFileListView() = 0;

    // The current path: the file last shown or navigated to (a folder as folder + "/!").
    virtual bool SetCurrentPath(const QString& path, bool navigate) = 0;
    virtual bool GetCurrentPath(QString& out) = 0;
    // Binds providers to the folder's children, selects it in the tree and lists it.
    virtual bool RefreshFolder(const QString& folder) = 0;

    // Offers a wheel event to the view under globalPos; true when another view took it.
    virtual bool RouteMouseWheel(QWidget* view, Qt::KeyboardModifiers modifiers, int delta,
                                 QPoint globalPos) = 0;

    // The image view's ShowFile: shows item (null shows nothing).
    virtual void ShowFile(Item* item) = 0;
    // Keyboard focus to the image view (Tab from the tree, Shift+Tab from the list).
    virtual void FocusImageView() = 0;
    // Asks the main splitter to repaint, so the pane captions show the focused pane.
    virtual void RepaintMainSplitter() = 0;
};

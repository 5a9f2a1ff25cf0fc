/*
 * Implements BrowserHost for the view tests: it owns a real provider manager, keeps whichever
 * views register themselves, and records every request a view makes of the window in public fields
 * that a test reads or presets. Path requests only store and return a string. Wheel deltas are
 * logged and answered with takeWheel, shown files are logged by path, and focus and repaint calls
 * only bump counters. The header also gives tests helpers that drive a view through Qt events:
 * editing a label and pressing one key.
 */
#pragma once
// A main window stand-in for the browser views' tests: a real provider manager on the disk,
// and a record of what the views asked of the window.

#include "browser/browser_host.h"
#include "browser/file_list_view.h"
#include "browser/folder_tree_view.h"
#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_manager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include <ostream>
#include <QLineEdit>
#include <QList>
#include <QTreeWidget>

class FakeBrowserHost : public BrowserHost
{
public:
    // The manager is created with the host and handed back with Release in the destructor, so it
    // lives exactly as long as the host.
    FakeBrowserHost() : manager(CreateProviderManager()) {}
    ~FakeBrowserHost() override { manager->Release(); }

    ProviderManager* GetProviderManager() override { return manager; }
    void RegisterFolderTreeView(CFolderTreeView* view) override { tree = view; }
    void RegisterFileListView(CFileListView* view) override { list = view; }
    CFolderTreeView* GetFolderTreeView() override { return tree; }
    CFileListView* GetFileListView() override { return list; }
    // The flag is ignored and the call always succeeds, so a view sees every path change accepted
    // and the test reads the result from currentPath.
    bool SetCurrentPath(const QString& path, bool) override
    {
        currentPath = path;
        return true;
    }
    bool GetCurrentPath(QString& out) override
    {
        out = currentPath;
        return true;
    }
    bool RefreshFolder(const QString&) override { return false; }
    // Every delta is logged before answering; takeWheel decides whether the window claims the
    // wheel, which lets a test check that a view leaves a claimed wheel alone.
    bool RouteMouseWheel(QWidget*, Qt::KeyboardModifiers, int delta, QPoint) override
    {
        wheelDeltas.append(delta);
        return takeWheel;
    }
    void ShowFile(Item* item) override
    {
        QString path;
        if (item) item->GetPath(path);
        shownFiles.append(path); // an empty entry for "show nothing"
    }
    void FocusImageView() override { ++imageViewFocus; }
    void RepaintMainSplitter() override { ++splitterRepaints; }

    ProviderManager* manager;
    CFolderTreeView* tree = nullptr;
    CFileListView* list = nullptr;
    QString currentPath;
    QList<int> wheelDeltas;
    bool takeWheel = false;
    QStringList shownFiles;
    int imageViewFocus = 0;
    int splitterRepaints = 0;
};

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Edits a label in place as a user would: open the editor, type, press Enter.
inline bool EditLabel(QTreeWidget& view, QTreeWidgetItem* row, const QString& text)
{
    // editItem opens the inline editor on column 0; when no QLineEdit child appears, for example
    // on a row that cannot be edited, false lets the caller assert on it.
    view.editItem(row, 0);
    auto* editor = view.findChild<QLineEdit*>();
    if (!editor) return false;
    editor->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // processEvents runs the commit that Enter queued; the DeferredDelete pass then destroys the
    // closed editor, so a later findChild does not find a stale one.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

inline void PressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Only a press is sent, with no release, which is all a key handler on KeyPress needs.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &press);
}

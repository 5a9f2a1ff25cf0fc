#pragma once
// Vistrel's context menu for one or more file-system paths: "Open", "Open Containing Folder",
// "Copy Path", "Rename" and "Delete". Rename and Delete are the owner view's own operations
// (with their questions and messages), reached through CShellItemMenuClient, which the owner
// window passed to TrackMenu implements. Lives on the caller's stack for one right click:
// construct, SetItems, TrackMenu, destroy. User-interface thread only.

#include "framework/types.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>

class QWidget;

// What the menu asks of the view that opened it.
class CShellItemMenuClient
{
public:
    virtual ~CShellItemMenuClient() = default;
    // Whether the view can rename that one item, or delete those items (the menu entries are
    // disabled otherwise; the view's own rules and messages still apply when they run).
    virtual bool CanRenameShellItem(const QString& path) = 0;
    virtual bool CanDeleteShellItems(const QStringList& paths) = 0;
    // Starts the in-place rename of the item.
    virtual void RenameShellItem(const QString& path) = 0;
    // Deletes the items after the view's question.
    virtual void DeleteShellItems(const QStringList& paths) = 0;
    // Opens the item the view's way; false leaves it to the default program.
    virtual bool OpenShellItem(const QString& /*path*/) { return false; }
};

class CShellItemMenu
{
public:
    // The menu's commands, as TrackMenu's menu carries them.
    enum Command : int
    {
        kNone = 0,
        kOpen = 1,
        kOpenContainingFolder = 2,
        kCopyPath = 3,
        kRename = 4,
        kDelete = 5,
    };

    CShellItemMenu() = default;
    CShellItemMenu(const CShellItemMenu&) = delete;
    CShellItemMenu& operator=(const CShellItemMenu&) = delete;
    ~CShellItemMenu();

    // One path (the folder tree's form).
    void SetItems(const QString& path);
    // Several paths (the file list's form); empty paths are dropped.
    void SetItems(const QStringList& paths);
    const QStringList& GetItems() const { return m_items; }

    // Shows the menu at the global point (x, y) owned by window and carries out the chosen
    // command. flags: 0 the file list's menu, 4 the folder tree's. The client is window when it
    // implements CShellItemMenuClient. Returns 0 after a command ran or the menu was dismissed.
    int TrackMenu(QWidget* window, int x, int y, u32 flags);

    // The menu TrackMenu shows (rebuilt on each call; owned by this object, the client as above).
    QMenu* BuildMenu(QWidget* window);
    // Carries out one command for the items, as choosing it in the menu does.
    void InvokeCommand(QWidget* window, int command);

private:
    QStringList m_items;
    QPointer<QMenu> m_menu; // a child of the owner window, which may go first
};

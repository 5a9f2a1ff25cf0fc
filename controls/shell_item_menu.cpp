/*
 * Builds a menu from a fixed table of entries and enables each one by IsEnabled, given the stored
 * paths and the owner window's client interface, if it has one. TrackMenu shows the menu and
 * passes the chosen entry to InvokeCommand, which checks IsEnabled again, so direct calls obey the
 * same rules. Open, Open Containing Folder and Copy Path work without a client; Rename and Delete
 * need one.
 */
#include "controls/shell_item_menu.h"

#include "controls/cursors.h"
#include "controls/qt_shell_services.h"
#include "framework/path.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QWidget>

namespace {
struct MenuEntry
{
    CShellItemMenu::Command command;
    const char* text;
};

// The table's order is the menu's order; BuildMenu puts a separator before Rename.
constexpr MenuEntry kEntries[] = {
    {CShellItemMenu::kOpen, "Open"},
    {CShellItemMenu::kOpenContainingFolder, "Open Containing Folder"},
    {CShellItemMenu::kCopyPath, "Copy Path"},
    {CShellItemMenu::kRename, "Rename"},
    {CShellItemMenu::kDelete, "Delete"},
};

// This is null when the window is null or does not implement the client interface.
CShellItemMenuClient* ClientOf(QWidget* window)
{
    return dynamic_cast<CShellItemMenuClient*>(window);
}

bool IsEnabled(CShellItemMenu::Command command, const QStringList& items,
               CShellItemMenuClient* client)
{
    switch (command) {
    case CShellItemMenu::kRename:
        return client && items.size() == 1 && client->CanRenameShellItem(items.first());
    case CShellItemMenu::kDelete:
        return client && !items.isEmpty() && client->CanDeleteShellItems(items);
    case CShellItemMenu::kOpenContainingFolder:
        // Only the first path is used, and its parent path must not be empty.
        return !items.isEmpty() && !ParentPath(items.first()).isEmpty();
    default:
        return !items.isEmpty();
    }
}

void OpenItems(const QStringList& items, CShellItemMenuClient* client)
{
    // Each path first goes to the client and falls back to the default program; failures are not
    // reported.
    QApplication::setOverrideCursor(GetAppCursor(AppCursor::AppStarting));
    for (const QString& path : items) {
        if (!client || !client->OpenShellItem(path)) OpenWithDefaultProgram(path);
    }
    QApplication::restoreOverrideCursor();
}
} // namespace

CShellItemMenu::~CShellItemMenu()
{
    // The QPointer is null if the owner window already deleted the menu, and deleting null does
    // nothing.
    delete m_menu;
}

void CShellItemMenu::SetItems(const QString& path)
{
    SetItems(QStringList{path});
}

void CShellItemMenu::SetItems(const QStringList& paths)
{
    // Empty paths are dropped, so SetItems with one empty path leaves no items and TrackMenu shows
    // nothing.
    m_items.clear();
    for (const QString& path : paths) {
        if (!path.isEmpty()) m_items.append(path);
    }
}

QMenu* CShellItemMenu::BuildMenu(QWidget* window)
{
    // The previous menu is deleted before a new one is built on window.
    delete m_menu;
    m_menu = new QMenu(window);
    CShellItemMenuClient* client = ClientOf(window);
    for (const MenuEntry& entry : kEntries) {
        if (entry.command == kRename) m_menu->addSeparator();
        QAction* action = m_menu->addAction(QString::fromLatin1(entry.text));
        action->setData(int(entry.command));
        action->setEnabled(IsEnabled(entry.command, m_items, client));
    }
    return m_menu;
}

int CShellItemMenu::TrackMenu(QWidget* window, int x, int y, u32 /*flags*/)
{
    // With no items, no menu is shown.
    if (m_items.isEmpty()) return 0;
    QMenu* menu = BuildMenu(window);
    const QAction* chosen = menu->exec(QPoint(x, y));
    // The action's data holds the command as an int.
    if (chosen) InvokeCommand(window, chosen->data().toInt());
    return 0;
}

void CShellItemMenu::InvokeCommand(QWidget* window, int command)
{
    CShellItemMenuClient* client = ClientOf(window);
    // The check runs again here, which also ensures a client exists before Rename and Delete call
    // it.
    if (!IsEnabled(Command(command), m_items, client)) return;
    switch (command) {
    case kOpen:
        OpenItems(m_items, client);
        break;
    case kOpenContainingFolder:
        OpenWithDefaultProgram(ParentPath(m_items.first()));
        break;
    case kCopyPath:
        // Several paths are copied one per line.
        QApplication::clipboard()->setText(m_items.join(u'\n'));
        break;
    case kRename:
        client->RenameShellItem(m_items.first());
        break;
    case kDelete:
        client->DeleteShellItems(m_items);
        break;
    default:
        break;
    }
}

/*
 * Exercises the item context menu against a file list and a folder tree, both attached to a fake
 * browser host. It checks which entries are offered and enabled for one or several paths and for
 * the window that owns the menu. It also checks how the menu's commands copy paths and delete
 * through that window. Each test writes two files to a temporary folder and shows that folder in
 * the list before building a menu. Scripted message boxes answer the confirmations.
 */
#include "browser/fake_browser_host.h"
#include "controls/shell_item_menu.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QClipboard>
#include <QMenu>

namespace {
// The menu's entries as "text" or "text (off)" for a disabled one.
QStringList Entries(CShellItemMenu& menu, QWidget* window)
{
    QStringList entries;
    // The menu is built anew for the given window on every call, so enabled states reflect that
    // window. Separators are skipped, so the expected lists name real entries only.
    for (const QAction* action : menu.BuildMenu(window)->actions()) {
        if (!action->isSeparator())
            entries.append(action->text() + (action->isEnabled() ? "" : " (off)"));
    }
    return entries;
}
} // namespace

TEST(ShellItemMenu, OffersItsEntriesAsTheOwnerViewAllows)
{
    TempDir temp;
    temp.WriteFile("a.txt", "a");
    temp.WriteFile("b.txt", "b");
    FakeBrowserHost host;
    CFileListView list(&host);
    list.OnInitialUpdate();
    list.ShowFolder(LocateItem(*host.manager, temp.Path()), false);

    CShellItemMenu menu;
    menu.SetItems(QStringList{temp / "a.txt", temp / "b.txt"});
    // With two paths set, only Rename is off. The next check, with a single path, turns it on.
    EXPECT_EQ(Entries(menu, &list), (QStringList{"Open", "Open Containing Folder", "Copy Path",
                                                 "Rename (off)", "Delete"}));
    menu.SetItems(temp / "a.txt");
    EXPECT_EQ(Entries(menu, &list),
              (QStringList{"Open", "Open Containing Folder", "Copy Path", "Rename", "Delete"}));
    // A window that is not a view has no rename or delete of its own.
    QWidget plain;
    EXPECT_EQ(Entries(menu, &plain), (QStringList{"Open", "Open Containing Folder", "Copy Path",
                                                  "Rename (off)", "Delete (off)"}));
}

TEST(ShellItemMenu, CommandsGoThroughTheViewsOperations)
{
    TempDir temp;
    temp.WriteFile("a.txt", "a");
    temp.WriteFile("b.txt", "b");
    FakeBrowserHost host;
    CFileListView list(&host);
    list.OnInitialUpdate();
    list.ShowFolder(LocateItem(*host.manager, temp.Path()), false);

    CShellItemMenu menu;
    menu.SetItems(QStringList{temp / "a.txt", temp / "b.txt"});
    menu.InvokeCommand(&list, CShellItemMenu::kCopyPath);
    // The copied paths are joined by a newline, in the order they were set.
    EXPECT_EQ(QApplication::clipboard()->text(), temp / "a.txt" + "\n" + temp / "b.txt");

    {
        MessageScript script;
        // The scripted Yes answers the one confirmation, and both selected files go: the list ends
        // empty and the file is gone from disk.
        script.Answer(kIdYes);
        menu.InvokeCommand(&list, CShellItemMenu::kDelete);
        ASSERT_EQ(script.Shown().size(), 1);
        EXPECT_EQ(script.Shown()[0].text, "Delete all selected file(s)?");
    }
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists(temp / "a.txt"));

    // The tree's drive: the tree's own message.
    CFolderTreeView tree(&host);
    tree.OnInitialUpdate();
    CShellItemMenu driveMenu;
    driveMenu.SetItems(QStringLiteral("/"));
    // The root path has no containing folder, so that entry is off. Delete still shows as enabled
    // and is refused only when invoked, with a message naming the path.
    EXPECT_EQ(Entries(driveMenu, &tree), (QStringList{"Open", "Open Containing Folder (off)",
                                                      "Copy Path", "Rename (off)", "Delete"}));
    MessageScript script;
    script.Answer(kIdOk);
    driveMenu.InvokeCommand(&tree, CShellItemMenu::kDelete);
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].text, "You cannot delete \"/\".");
    host.tree = nullptr;
}

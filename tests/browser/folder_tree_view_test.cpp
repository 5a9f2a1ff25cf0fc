/*
 * Tests CFolderTreeView together with a CFileListView sharing one FakeBrowserHost. FolderTreeTest
 * builds a folder layout in a temporary directory, makes it the process's current directory so
 * both views start there, and restores the previous directory in TearDown. Node finds a tree node
 * by relative path, and ChildTexts shows lazy placeholders by a fixed marker so the filling can be
 * checked. Tests drive the tree by SelectPath, label edits, keys, mouse and wheel events, then
 * check nodes, the list's folder, the host's records and the message boxes a MessageScript saw.
 */
#include "browser/fake_browser_host.h"
#include "support/gui_test.h"
#include "support/messages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
class FolderTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previousDir = QDir::currentPath();
        // The layout gives a folder with a subfolder (a), an empty one (B), one holding only a
        // hidden folder (c), a hidden tree (.hid) and a file the tree must not show.
        temp.MakeDir("a/sub");
        temp.MakeDir("B");
        temp.MakeDir("c/.hidden");
        temp.MakeDir(".hid/inner");
        temp.WriteFile("file.txt", "x");
        QDir::setCurrent(temp.Path());
        list.OnInitialUpdate();
        tree.OnInitialUpdate();
    }
    void TearDown() override { QDir::setCurrent(m_previousDir); }

    QTreeWidgetItem* Node(const QString& relative = QString())
    {
        // An empty path stands for the temporary folder itself.
        return tree.FindNode(relative.isEmpty() ? temp.Path() : temp / relative);
    }
    static QStringList ChildTexts(const QTreeWidgetItem* node)
    {
        QStringList texts;
        for (int i = 0; i < node->childCount(); ++i)
            texts.append(CFolderTreeView::IsPlaceholder(node->child(i))
                             ? QStringLiteral("<placeholder>")
                             : node->child(i)->text(0));
        return texts;
    }
    QString CurrentPath()
    {
        QString path;
        // Empty when nothing is current or the node carries no item.
        if (Item* item = CFolderTreeView::ItemOfNode(tree.currentItem())) item->GetPath(path);
        return path;
    }

    TempDir temp;
    FakeBrowserHost host;
    CFileListView list{&host};
    CFolderTreeView tree{&host};

private:
    QString m_previousDir;
};
} // namespace

TEST_F(FolderTreeTest, StartUpSelectsTheCurrentFolderAndListsIt)
{
    EXPECT_EQ(host.tree, &tree);
    EXPECT_EQ(host.list, &list);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "/");
    EXPECT_EQ(CurrentPath(), temp.Path());
    EXPECT_EQ(list.GetCurrentPath(), temp.Path());
    EXPECT_TRUE(Node()->isExpanded());
    // The last folder filled is the start folder, since start-up expands it.
    EXPECT_EQ(tree.CopyLastFilledPath(), temp.Path());
}

TEST_F(FolderTreeTest, StartUpInAFolderTheTreeCannotWalkSelectsNothing)
{
    // The path lies under a hidden folder, which the tree never lists, so it cannot be reached.
    QDir::setCurrent(temp / ".hid/inner");
    tree.OnInitialUpdate();
    EXPECT_EQ(tree.currentItem(), nullptr);
    EXPECT_EQ(Node(".hid"), nullptr);
    EXPECT_NE(Node(), nullptr); // the folders above stay expanded
}

TEST_F(FolderTreeTest, FillsLazilyWithAPlaceholderPerFolderWithSubfolders)
{
    QTreeWidgetItem* top = Node();
    ASSERT_NE(top, nullptr);
    // Folders only, hidden ones left out, sorted ignoring case.
    EXPECT_EQ(ChildTexts(top), (QStringList{"a", "B", "c"}));
    // a has a subfolder, so it gets one placeholder child that gives it an expander before its
    // real children are read; B has none, and c only a hidden one, so they get none.
    EXPECT_EQ(ChildTexts(Node("a")), (QStringList{"<placeholder>"}));
    EXPECT_EQ(ChildTexts(Node("B")), QStringList{});
    EXPECT_EQ(ChildTexts(Node("c")), QStringList{}); // only a hidden subfolder

    Node("a")->setExpanded(true);
    EXPECT_EQ(ChildTexts(Node("a")), (QStringList{"sub"}));
    EXPECT_EQ(tree.CopyLastFilledPath(), temp / "a");

    // Every expansion lists the folder again.
    Node("a")->setExpanded(false);
    temp.MakeDir("a/new");
    // A collapsed node keeps its old children until it is expanded again.
    EXPECT_EQ(ChildTexts(Node("a")), (QStringList{"sub"}));
    Node("a")->setExpanded(true);
    EXPECT_EQ(ChildTexts(Node("a")), (QStringList{"new", "sub"}));
}

TEST_F(FolderTreeTest, FoldersSortWithTheirNumbersByValue)
{
    for (const char* name : {"v/set10", "v/Set9", "v/set100"})
        temp.MakeDir(name);
    tree.SelectPath(temp / "v");
    // Numbers compare by value and case is ignored, so Set9 comes before set10 and set100.
    EXPECT_EQ(ChildTexts(Node("v")), (QStringList{"Set9", "set10", "set100"}));
    // One made later is added in its place.
    temp.MakeDir("v/set11");
    tree.SelectPath(temp / "v/set11");
    EXPECT_EQ(ChildTexts(Node("v")), (QStringList{"Set9", "set10", "set11", "set100"}));
}

TEST_F(FolderTreeTest, SelectPathWalksTheTreeAndReachesNewFolders)
{
    tree.SelectPath(temp / "a/sub");
    EXPECT_EQ(CurrentPath(), temp / "a/sub");
    EXPECT_EQ(list.GetCurrentPath(), temp / "a/sub");

    // A folder made after its parent was listed is found by listing the parent again.
    temp.MakeDir("B/late");
    tree.SelectPath(temp / "B/late");
    EXPECT_EQ(CurrentPath(), temp / "B/late");

    // Inside a folder that is already expanded, the new folder is added in sorted place.
    temp.MakeDir("a/late");
    tree.SelectPath(temp / "a/late");
    EXPECT_EQ(CurrentPath(), temp / "a/late");
    EXPECT_EQ(ChildTexts(Node("a")), (QStringList{"late", "sub"}));

    // A path that does not exist selects nothing new.
    tree.SelectPath(temp / "missing/x");
    EXPECT_EQ(CurrentPath(), temp / "a/late");
}

TEST_F(FolderTreeTest, RenameRules)
{
    struct Case
    {
        const char* node;
        const char* text;
        const char* message; // the error shown, or null
        const char* label;   // the node's text afterwards
    };
    const Case cases[] = {
        {"a", "a", nullptr, "a"}, // unchanged: the disk is not touched
        {"a", "", nullptr, "a"},  // empty: rejected
        {"a", "B", "Cannot rename this folder\nFile exists", "a"},
        {"a", "..", "Cannot rename this folder\nInvalid name", "a"},
        {"a", "x/y", "Cannot rename this folder\nInvalid name", "a"},
        {"B", "b", nullptr, "b"}, // case differs: a real rename here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MessageScript script;
        if (c.message) script.Answer(kIdOk);
        QTreeWidgetItem* node = Node(c.node);
        ASSERT_TRUE(EditLabel(tree, node, c.text));
        EXPECT_EQ(node->text(0), c.label);
        ASSERT_EQ(script.Shown().size(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(script.Shown()[0].caption, "Error");
            EXPECT_EQ(script.Shown()[0].text, c.message);
        }
        // The folder named by the final label exists on disk after every case.
        EXPECT_TRUE(QFileInfo(temp / c.label).isDir());
    }
    // After the case-only rename no folder named B is left.
    EXPECT_FALSE(QFileInfo::exists(temp / "B"));

    // The file list showing the renamed folder follows the new path.
    tree.setCurrentItem(Node("a"));
    ASSERT_EQ(list.GetCurrentPath(), temp / "a");
    ASSERT_TRUE(EditLabel(tree, Node("a"), "a2"));
    EXPECT_TRUE(QFileInfo(temp / "a2/sub").isDir());
    EXPECT_EQ(list.GetCurrentPath(), temp / "a2");

    // Also a folder inside the renamed one; the window's current path follows as well.
    tree.SelectPath(temp / "a2/sub");
    // A file path inside the renamed folder: its a2 part should become a3.
    host.currentPath = temp / "a2/sub/x.png";
    ASSERT_TRUE(EditLabel(tree, Node("a2"), "a3"));
    EXPECT_EQ(list.GetCurrentPath(), temp / "a3/sub");
    EXPECT_EQ(host.currentPath, temp / "a3/sub/x.png");

    // The drive cannot be renamed: F2 opens no editor, and nothing complains.
    MessageCapture capture;
    tree.setCurrentItem(tree.topLevelItem(0));
    PressKey(tree, Qt::Key_F2);
    EXPECT_EQ(tree.findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(capture.Lines(), QStringList{});
}

TEST_F(FolderTreeTest, DeleteRules)
{
    struct Case
    {
        const char* node; // relative to the folder; null for the drive
        QList<int> answers;
        QStringList messages; // caption: text
        bool remains;
    };
    // The drive only gets an error; a gets the query and then an error because it is not empty; B
    // goes only after Yes. The two B cases must stay in this order so the first leaves B for the
    // second to delete.
    const Case cases[] = {
        {nullptr, {kIdOk}, {"Error: You cannot delete \"/\"."}, true},
        {"a",
         {kIdYes, kIdOk},
         {"Query: Delete folder?",
          "Error: Cannot delete folder \"" + temp / "a" + "\".\nDirectory not empty"},
         true},
        {"B", {kIdNo}, {"Query: Delete folder?"}, true},
        {"B", {kIdYes}, {"Query: Delete folder?"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node ? c.node : "drive");
        MessageScript script;
        for (int answer : c.answers)
            script.Answer(answer);
        QTreeWidgetItem* node = c.node ? Node(c.node) : tree.topLevelItem(0);
        ASSERT_NE(node, nullptr);
        tree.setCurrentItem(node);
        PressKey(tree, Qt::Key_Delete);
        QStringList shown;
        for (const MessageRequest& request : script.Shown())
            shown.append(request.caption + ": " + request.text);
        EXPECT_EQ(shown, c.messages);
        const QString path = c.node ? temp / c.node : QStringLiteral("/");
        EXPECT_EQ(QFileInfo::exists(path), c.remains);
        // A deleted folder's node leaves the tree too, and a kept folder keeps its node.
        EXPECT_EQ(tree.FindNode(path) != nullptr, c.remains);
    }
}

TEST_F(FolderTreeTest, TheRightButtonLeavesTheSelectionWhereItIs)
{
    tree.resize(300, 400);
    tree.show();
    ASSERT_EQ(CurrentPath(), temp.Path());
    // A right press over B changes neither the current node nor the listed folder.
    const QPoint at = tree.visualItemRect(Node("B")).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &press);
    EXPECT_EQ(CurrentPath(), temp.Path());
    EXPECT_EQ(list.GetCurrentPath(), temp.Path());
    tree.hide();
}

TEST_F(FolderTreeTest, TheFocusReturnsToTheTreeAfterAFailedRename)
{
    // The window as a person has it: the file list first among the panes, a real message box.
    FakeBrowserHost windowHost;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* windowList = new CFileListView(&windowHost);
    auto* windowTree = new CFolderTreeView(&windowHost);
    layout->addWidget(windowList);
    layout->addWidget(windowTree);
    windowList->OnInitialUpdate();
    windowTree->OnInitialUpdate();
    window.resize(400, 600);
    window.show();
    window.activateWindow();
    // Pumps events for the given time, so window activation and focus moves, which arrive through
    // the event queue, have taken effect before a check.
    auto settle = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    settle(50);
    windowTree->setFocus();
    settle(20);
    ASSERT_TRUE(windowTree->hasFocus());

    const struct
    {
        const char* text;
        int messages;
    } cases[] = {{"B", 1}, {"a2", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QTreeWidgetItem* node = windowTree->FindNode(temp / "a");
        ASSERT_NE(node, nullptr);
        windowTree->setCurrentItem(node);
        PressKey(*windowTree, Qt::Key_F2);
        auto* editor = windowTree->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        settle(20);
        ASSERT_TRUE(editor->hasFocus());
        editor->setText(c.text);
        // The count of boxes answered with Return is compared with the expected messages.
        KeyboardAnswers answers(30, Qt::Key_Return);
        PressKey(*editor, Qt::Key_Return);
        settle(100);
        EXPECT_EQ(answers.Answered().size(), c.messages);
        // The window gives the keyboard to the tree when it is active again.
        window.activateWindow();
        settle(50);
        EXPECT_EQ(QApplication::focusWidget(), windowTree);
        if (c.messages == 0) {
            ASSERT_TRUE(windowTree->FindNode(temp / "a2"));
        }
    }
}

TEST_F(FolderTreeTest, TabMovesTheFocusAndTheWheelGoesToTheWindowFirst)
{
    // In the tree, Tab hands the focus to the image view and Shift+Tab does not, the opposite of
    // the list.
    PressKey(tree, Qt::Key_Tab);
    EXPECT_EQ(host.imageViewFocus, 1);
    PressKey(tree, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(host.imageViewFocus, 1);

    // With the window claiming the wheel, the tree offers it the delta first and the host records
    // it once.
    host.takeWheel = true;
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree.viewport(), &wheel);
    EXPECT_EQ(host.wheelDeltas, QList<int>{-120});
}

/*
 * Tests CFileListView through FileListTest, which gives each test a fresh temporary folder, a
 * FakeBrowserHost and a list already initialised against it. A test fills the folder on disk,
 * calls ShowFolder with the item located for that folder, then drives the list by direct calls and
 * by key, mouse, wheel and help events. It checks the row texts, selection and focus, what the
 * host recorded and which message boxes a MessageScript saw. CountingServices replaces the shell
 * services to count icon and type-name lookups and is uninstalled at the end of its test; the
 * WheelAccumulator test checks notch counting on its own.
 */
#include "browser/fake_browser_host.h"
#include "browser/wheel_accumulator.h"
#include "framework/shell_services.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QtEndian>
#include <QToolTip>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A 1 x 1 24-bit BMP that the built-in reader accepts.
QByteArray TinyBmp()
{
    // The 58 bytes start as zeros, so every field the lambdas do not write stays zero; both
    // lambdas store little-endian, the byte order BMP headers use.
    QByteArray bytes(58, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, bytes.data() + at); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 58);
    put32(10, 54);
    put32(14, 40);
    put32(18, 1);
    put32(22, 1);
    put16(26, 1);
    put16(28, 24);
    put32(34, 4);
    return bytes;
}

// Sets the access time and the modification time to the same second, so tests get a fixed order of
// modified times without waiting between writes.
void SetModified(const QString& path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

class FileListTest : public testing::Test
{
protected:
    // SetUp runs after the members are built, so the list already holds its host when
    // OnInitialUpdate runs.
    void SetUp() override { list.OnInitialUpdate(); }

    // Locates the item through the host's manager on each call, which ShowFolder then lists.
    Item* Folder() { return LocateItem(*host.manager, temp.Path()); }
    // Column 0 texts in display order, so sorting is checked as the user sees it.
    QStringList Rows() const
    {
        QStringList names;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            names.append(list.topLevelItem(i)->text(0));
        return names;
    }
    QTreeWidgetItem* Row(const QString& name)
    {
        // Null when no row has this text, so a test can assert on it before use.
        const QList<QTreeWidgetItem*> found = list.findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // An empty string when the list has no current row.
    QString Focused() const { return list.currentItem() ? list.currentItem()->text(0) : QString(); }

    TempDir temp;
    FakeBrowserHost host;
    // Declared after host, so the list is built with a live host and destroyed before it.
    CFileListView list{&host};
};

// Counts what the list asks of the desktop services.
struct CountingServices : ShellServices
{
    // Counts the call but still returns the real type name, so the Type column keeps real text for
    // sorting and tips.
    QString GetTypeName(const QString& path, u32 attributes) override
    {
        ++typeNames;
        return ShellServices::GetTypeName(path, attributes);
    }
    // Answers 0 without any real lookup; only the count matters here.
    IconHandle GetIcon(const QString&, u32, IconVariant) override
    {
        ++icons;
        return 0;
    }
    int typeNames = 0;
    int icons = 0;
};
} // namespace

TEST_F(FileListTest, SortRules)
{
    temp.MakeDir("a");
    temp.MakeDir("B");
    temp.WriteFile("c.bmp", "ccc");
    temp.WriteFile("D.tga", "d");
    temp.WriteFile("e.txt", "ee");
    temp.WriteFile(".hidden", "h");
    // The times fix the modified order: D.tga 100 < e.txt 200 < c.bmp 300 for files and B 40 < a
    // 50 for folders, so column 3 ascending gives B, a, D.tga, e.txt, c.bmp.
    const struct
    {
        const char* name;
        qint64 time;
    } times[] = {{"a", 50}, {"B", 40}, {"c.bmp", 300}, {"D.tga", 100}, {"e.txt", 200}};
    for (const auto& t : times)
        SetModified(temp / t.name, 1000000000 + t.time);
    // Default listing: folders before files, names compared ignoring case, and .hidden left out.
    list.ShowFolder(Folder(), false);
    EXPECT_EQ(Rows(), (QStringList{"a", "B", "c.bmp", "D.tga", "e.txt"}));

    // Files by type name (the MIME comments), ignoring case.
    QStringList byType = {"c.bmp", "D.tga", "e.txt"};
    const QMimeDatabase mime;
    // The expected Type order comes from the same MIME comments this system reports, so the test
    // holds whatever the comments read; stable_sort keeps the name order for equal comments.
    std::stable_sort(byType.begin(), byType.end(), [&](const QString& x, const QString& y) {
        return mime.mimeTypeForFile(x, QMimeDatabase::MatchExtension)
                   .comment()
                   .compare(mime.mimeTypeForFile(y, QMimeDatabase::MatchExtension).comment(),
                            Qt::CaseInsensitive) < 0;
    });

    struct Step
    {
        int column;
        bool descending;
        QStringList rows;
    };
    // Clicking the current column flips the direction, and a new column keeps the direction in
    // force. Folders have no size, so under column 2 they keep their name order in that direction:
    // B, a descending and a, B ascending.
    const Step steps[] = {
        {0, true, {"B", "a", "e.txt", "D.tga", "c.bmp"}}, // folders stay first
        {2, true, {"B", "a", "c.bmp", "e.txt", "D.tga"}}, // the direction carries over
        {2, false, {"a", "B", "D.tga", "e.txt", "c.bmp"}},
        {3, false, {"B", "a", "D.tga", "e.txt", "c.bmp"}},
        {1, false, QStringList{"B", "a"} + byType}, // folders share a type: they stay put
        {0, false, {"a", "B", "c.bmp", "D.tga", "e.txt"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.column);
        list.SortByColumn(step.column);
        EXPECT_EQ(list.GetSortColumn(), step.column);
        EXPECT_EQ(list.IsDescending(), step.descending);
        EXPECT_EQ(Rows(), step.rows);
    }

    // A new listing keeps the column and direction.
    list.SortByColumn(3);
    // The first click moves to column 3 keeping ascending and the second flips it, so the new
    // listing must show a (50) before B (40) and then c.bmp, e.txt, D.tga by falling time.
    list.SortByColumn(3);
    list.ShowFolder(Folder(), true);
    EXPECT_EQ(Rows(), (QStringList{"a", "B", "c.bmp", "e.txt", "D.tga"}));
}

TEST_F(FileListTest, NamesSortWithTheirNumbersByValue)
{
    // Digits inside a name compare as numbers and letters ignore case, so V9 comes before v10 and
    // note_2 before note_10.
    for (const char* name : {"v10", "V9"})
        temp.MakeDir(name);
    for (const char* name : {"note_1", "note_10", "note_100", "note_2", "Note_3"})
        temp.WriteFile(name, "x");
    list.ShowFolder(Folder(), false);
    EXPECT_EQ(Rows(),
              (QStringList{"V9", "v10", "note_1", "note_2", "Note_3", "note_10", "note_100"}));
    // The list is already sorted by name ascending, so clicking the name column reverses the whole
    // order.
    list.SortByColumn(CFileListView::kColumnName);
    EXPECT_EQ(Rows(),
              (QStringList{"v10", "V9", "note_100", "note_10", "Note_3", "note_2", "note_1"}));
}

TEST_F(FileListTest, ARightClickBesideTheRowsLeavesNoRowSelected)
{
    for (const char* name : {"a.txt", "b.txt"})
        temp.WriteFile(name, "x");
    list.ShowFolder(Folder(), false);
    list.resize(400, 300);
    list.show();
    // Sends a full click to the viewport: the button is held in the press and released in the
    // release, as a real click reports it.
    auto press = [&](QPoint at, Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), button,
                          button, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at),
                            button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &release);
    };
    const QPoint onB = list.visualItemRect(Row("b.txt")).center();
    press(onB, Qt::RightButton); // a row under the pointer is selected for its menu
    QStringList selected;
    list.GetSelectedNames(selected);
    EXPECT_EQ(selected, QStringList{"b.txt"});

    // Five pixels above the bottom of a 300-pixel-high list lies below both rows, so nothing is
    // under the pointer.
    press(QPoint(onB.x(), list.viewport()->height() - 5), Qt::RightButton);
    list.GetSelectedNames(selected);
    EXPECT_EQ(selected, QStringList{});
    list.hide();
}

// Below 1048576 bytes the cell shows bytes grouped by spaces; from there on it shows Kb, so
// 1048576 / 1024 gives 1 024 and 1048577 gives 1 025, meaning a partial Kb counts as a whole one.
TEST_F(FileListTest, CellsShowSizesAndFoldersLeaveSizeEmpty)
{
    temp.MakeDir("folder");
    const struct
    {
        const char* name;
        qint64 size;
        const char* text;
    } cases[] = {{"empty", 0, "0"},
                 {"short", 1048575, "1 048 575"},
                 {"mega", 1048576, "1 024 [Kb]"},
                 {"more", 1048577, "1 025 [Kb]"}};
    for (const auto& c : cases) {
        QFile file(temp.WriteFile(c.name));
        ASSERT_TRUE(file.resize(c.size));
    }
    list.ShowFolder(Folder(), false);
    for (const auto& c : cases)
        EXPECT_EQ(Row(c.name)->text(CFileListView::kColumnSize), c.text) << c.name;
    EXPECT_EQ(Row("folder")->text(CFileListView::kColumnSize), "");
    EXPECT_FALSE(Row("empty")->text(CFileListView::kColumnModified).isEmpty());
    EXPECT_EQ(list.headerItem()->text(3), "Modified");
}

// 300 rows are listed but a 200-pixel-high list shows only a few of them, so fewer than 60 lookups
// shows that the hidden rows were never asked.
TEST_F(FileListTest, IconsAndTypeNamesAreAskedOnlyForPaintedRows)
{
    for (int i = 0; i < 300; ++i)
        temp.WriteFile(QStringLiteral("f%1.png").arg(i, 3, 10, QLatin1Char('0')));
    CountingServices services;
    InstallShellServices(&services);
    list.ShowFolder(Folder(), false);
    // Focusing the first row may measure that one row; no other row is asked.
    EXPECT_LE(services.icons, 1);
    EXPECT_LE(services.typeNames, 1);

    list.resize(500, 200);
    list.show();
    // grab paints the widget into a pixmap, which has the delegate draw the visible rows and so
    // asks for their icons and type names.
    list.grab();
    EXPECT_GT(services.icons, 0);
    EXPECT_GT(services.typeNames, 0);
    EXPECT_LT(services.icons, 60);
    EXPECT_LT(services.typeNames, 60);
    list.hide();
    InstallShellServices(nullptr);
}

// A tip appears only when the cell is narrower than its text, and then it carries the full text:
// 30 and 60 pixels cut the texts, 400 shows them whole.
TEST_F(FileListTest, ACellTooNarrowForItsTextShowsItAsItsTip)
{
    temp.WriteFile("picture-with-a-long-name.bmp", TinyBmp());
    list.ShowFolder(Folder(), false);
    list.resize(700, 200);
    list.show();
    QTreeWidgetItem* row = Row("picture-with-a-long-name.bmp");
    ASSERT_NE(row, nullptr);
    const QString type = row->text(CFileListView::kColumnType);
    ASSERT_FALSE(type.isEmpty());
    const struct
    {
        int column;
        int width;
        QString tip; // empty: no tip
    } cases[] = {
        {CFileListView::kColumnType, 30, type},
        {CFileListView::kColumnType, 400, QString()},
        {CFileListView::kColumnName, 60, row->text(CFileListView::kColumnName)},
        {CFileListView::kColumnName, 400, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << ", width " << c.width);
        list.setColumnWidth(c.column, c.width);
        // A tip goes away a moment after it is told to.
        QToolTip::hideText();
        // Waits up to five seconds for the tip to close, so a tip left by the previous case cannot
        // pass for a new one.
        QElapsedTimer waited;
        waited.start();
        while (QToolTip::isVisible() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(QToolTip::isVisible());
        const QRect cell = list.visualRect(list.indexFromItem(row, c.column));
        // Sends the same help event the viewport gets when the pointer rests on the cell centre.
        QHelpEvent help(QEvent::ToolTip, cell.center(), list.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list.viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
    }
    list.hide();
}

TEST_F(FileListTest, FocusChangesReachTheImageView)
{
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"})
        temp.WriteFile(name, "x");
    list.ShowFolder(Folder(), false);
    // Listing first shows nothing, giving the empty entry, then the first row takes the focus and
    // is shown.
    EXPECT_EQ(host.shownFiles, (QStringList{"", temp / "1.txt"}));

    list.setCurrentItem(Row("3.txt"));
    // Making 3.txt current shows it, and Down moves the focus to 4.txt and shows that, giving
    // entries 2 and 3.
    PressKey(list, Qt::Key_Down);
    EXPECT_EQ(host.shownFiles.mid(2), (QStringList{temp / "3.txt", temp / "4.txt"}));

    // A selection change that keeps the focused row is not shown again.
    Row("4.txt")->setSelected(false);
    Row("2.txt")->setSelected(true);
    // Still four entries: both changes touched the selection only, not the focus.
    EXPECT_EQ(host.shownFiles.size(), 4);
}

TEST_F(FileListTest, SelectNextWithProviderSkipsRowsWithoutAnImageFormat)
{
    temp.MakeDir("folder");
    for (const char* name : {"1.bmp", "3.bmp", "5.bmp"})
        temp.WriteFile(name, TinyBmp());
    for (const char* name : {"2.txt", "4.txt"})
        temp.WriteFile(name, "not a picture");
    list.ShowFolder(Folder(), false);
    ASSERT_EQ(Rows(), (QStringList{"folder", "1.bmp", "2.txt", "3.bmp", "4.txt", "5.bmp"}));

    struct Case
    {
        const char* from; // null: no focused row
        int step;
        bool moved;
        const char* to;
    };
    // A negative step moves down the list and a positive one up, counting only image rows, so the
    // folder and txt files are passed over: 5.bmp with step 2 goes 3.bmp, then 1.bmp. A step past
    // either end moves nothing and returns false, 0 keeps the row, and with no focus -1 picks the
    // first image and 1 the last.
    const Case cases[] = {
        {"1.bmp", -1, true, "3.bmp"}, {"1.bmp", -2, true, "5.bmp"}, {"3.bmp", -2, false, "3.bmp"},
        {"5.bmp", 2, true, "1.bmp"},  {"2.txt", 1, true, "1.bmp"},  {"1.bmp", 1, false, "1.bmp"},
        {"3.bmp", 0, true, "3.bmp"},  {nullptr, -1, true, "1.bmp"}, {nullptr, 1, true, "5.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2").arg(c.from ? c.from : "none").arg(c.step).toStdString());
        if (c.from) {
            list.setCurrentItem(Row(c.from));
        } else {
            list.ClearSelection();
            ASSERT_EQ(list.currentItem(), nullptr);
        }
        EXPECT_EQ(list.SelectNextWithProvider(c.step, 2), c.moved);
        EXPECT_EQ(Focused(), c.to);
        QStringList selected;
        list.GetSelectedNames(selected);
        // Each call leaves exactly the target row selected, even when it did not move.
        EXPECT_EQ(selected, QStringList{c.to});
    }
}

TEST_F(FileListTest, SelectByNameAndClearSelection)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.WriteFile(name, "x");
    list.ShowFolder(Folder(), false);
    // With true the row joins the selection and takes the focus; with false the old selection is
    // dropped first, so a failed lookup below leaves nothing selected and no current row.
    EXPECT_TRUE(list.SelectByName("c.txt", false));
    EXPECT_TRUE(list.SelectByName("a.txt", true));
    QStringList selected;
    list.GetSelectedNames(selected);
    EXPECT_EQ(selected, (QStringList{"a.txt", "c.txt"}));
    EXPECT_EQ(Focused(), "a.txt");
    EXPECT_FALSE(list.SelectByName("A.TXT", false)); // names match exactly here
    list.GetSelectedNames(selected);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(list.currentItem(), nullptr);
}

TEST_F(FileListTest, DeleteSeveralFiles)
{
    for (const char* name : {"f1", "f2", "f3", "f4", "f5"})
        temp.WriteFile(name, "x");
    list.ShowFolder(Folder(), false);
    {
        MessageScript script; // nothing selected: nothing is asked
        list.ClearSelection();
        PressKey(list, Qt::Key_Delete);
        EXPECT_TRUE(script.Shown().isEmpty());
    }
    // f2 is made current and f4 is added, so those two are the rows to delete.
    list.setCurrentItem(Row("f2"));
    list.SelectByName("f4", true);
    {
        MessageScript script;
        // Answering No keeps all five rows and files.
        script.Answer(kIdNo);
        PressKey(list, Qt::Key_Delete);
        EXPECT_EQ(Rows().size(), 5);
    }
    MessageScript script;
    script.Answer(kIdYes);
    PressKey(list, Qt::Key_Delete);
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].caption, "Query");
    EXPECT_EQ(script.Shown()[0].text, "Delete all selected file(s)?");
    EXPECT_EQ(Rows(), (QStringList{"f1", "f3", "f5"}));
    EXPECT_FALSE(QFileInfo::exists(temp / "f2"));
    EXPECT_FALSE(QFileInfo::exists(temp / "f4"));
    // The focus was on row 3; with three rows left it goes to the last one.
    EXPECT_EQ(Focused(), "f5");
    QStringList selected;
    list.GetSelectedNames(selected);
    EXPECT_EQ(selected, QStringList{"f5"});
}

TEST_F(FileListTest, FailedRenamesSayWhyAndKeepTheLabel)
{
    temp.WriteFile("x.txt", "x");
    temp.WriteFile("y.txt", "y");
    list.ShowFolder(Folder(), false);
    const struct
    {
        const char* text;
        const char* reason; // null: a cancelled edit, no message
    } cases[] = {
        {"y.txt", "File exists"}, {"..", "Invalid name"}, {".", "Invalid name"},
        {"a/b", "Invalid name"},  {"", nullptr},          {"x.txt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MessageScript script;
        if (c.reason) script.Answer(kIdOk);
        ASSERT_TRUE(EditLabel(list, Row("x.txt"), c.text));
        ASSERT_EQ(script.Shown().size(), c.reason ? 1 : 0);
        if (c.reason) {
            EXPECT_EQ(script.Shown()[0].caption, "Error");
            EXPECT_EQ(script.Shown()[0].text,
                      QStringLiteral("Cannot rename this file\n") + c.reason);
        }
        EXPECT_EQ(Rows(), (QStringList{"x.txt", "y.txt"}));
    }
    EXPECT_EQ(ReadWholeFile(temp / "y.txt"), "y");

    // A valid name renames the file on disk, and the row keeps its place rather than moving in the
    // sort.
    ASSERT_TRUE(EditLabel(list, Row("x.txt"), "z.txt"));
    EXPECT_EQ(Rows(), (QStringList{"z.txt", "y.txt"}));
    EXPECT_EQ(ReadWholeFile(temp / "z.txt"), "x");
}

TEST_F(FileListTest, FailedDeletesAreReportedOneByOne)
{
    temp.WriteFile("full/inside", "i");
    temp.WriteFile("full2/inside", "i");
    temp.MakeDir("empty");
    temp.WriteFile("file", "f");
    list.ShowFolder(Folder(), false);
    for (const char* name : {"full", "full2", "empty", "file"})
        list.SelectByName(name, true);
    MessageScript script;
    // One query covers the whole selection, then each failed item gets its own error, so three
    // answers are queued: Yes, then Ok for each non-empty folder. The empty folder and the file
    // are deleted.
    script.Answer(kIdYes).Answer(kIdOk).Answer(kIdOk);
    PressKey(list, Qt::Key_Delete);
    QStringList shown;
    for (const MessageRequest& request : script.Shown())
        shown.append(request.caption + ": " + request.text);
    EXPECT_EQ(shown,
              (QStringList{"Query: Delete all selected file(s)?",
                           "Error: Cannot delete:\n" + temp / "full" + "\nDirectory not empty",
                           "Error: Cannot delete:\n" + temp / "full2" + "\nDirectory not empty"}));
    EXPECT_EQ(Rows(), (QStringList{"full", "full2"}));
}

TEST_F(FileListTest, AFileInAReadOnlyFolderCannotBeDeleted)
{
    if (::geteuid() == 0) GTEST_SKIP() << "folder modes do not hold root back";
    temp.WriteFile("locked/file", "f");
    ::chmod(QFile::encodeName(temp / "locked").constData(), 0555);
    // The folder was made read-only just above: without write permission on a folder, its entries
    // cannot be removed, so the delete reports Permission denied and the row stays.
    list.ShowFolder(LocateItem(*host.manager, temp / "locked"), false);
    MessageScript script;
    script.Answer(kIdYes).Answer(kIdOk);
    PressKey(list, Qt::Key_Delete);
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown()[1].text,
              "Cannot delete:\n" + temp / "locked/file" + "\nPermission denied");
    EXPECT_EQ(Rows(), QStringList{"file"});
    ::chmod(QFile::encodeName(temp / "locked").constData(), 0755);
}

TEST_F(FileListTest, FolderRowsOpenAndRenameInTheTree)
{
    temp.MakeDir("sub/inner");
    // The tree starts from the process's current directory, so that directory is switched to the
    // temporary folder only for OnInitialUpdate and then put back.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(temp.Path());
    CFolderTreeView tree(&host);
    tree.OnInitialUpdate();
    QDir::setCurrent(previous);
    ASSERT_EQ(list.GetCurrentPath(), temp.Path());

    // Renaming a folder row in the list renames its node in the tree as well.
    ASSERT_TRUE(EditLabel(list, Row("sub"), "renamed"));
    QTreeWidgetItem* node = tree.FindNode(temp / "renamed");
    ASSERT_NE(node, nullptr);

    // Opening a folder row selects its tree node and lists that folder.
    list.OpenRow(Row("renamed"));
    EXPECT_EQ(tree.currentItem(), node);
    EXPECT_EQ(list.GetCurrentPath(), temp / "renamed");
    EXPECT_EQ(Rows(), QStringList{"inner"});
    // The tree is a local that dies at the end of this body while the list and host live on, so
    // the pointer it registered is cleared.
    host.tree = nullptr;
}

// Add returns whole notches of 120 and keeps the rest: 200 gives 1 and keeps 80, then 80 + 40 =
// 120 gives another, and -30 four times reaches -120 once. Opposite deltas cancel, so 60, -60, 60
// never reaches a notch.
TEST(WheelAccumulator, ActsOncePerWholeNotch)
{
    const struct
    {
        QList<int> deltas;
        QList<int> notches;
    } cases[] = {
        {{120, -120}, {1, -1}},
        {{15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {{-30, -30, -30, -30, -30}, {0, 0, 0, -1, 0}},
        {{60, -60, 60}, {0, 0, 0}},
        {{200, 40}, {1, 1}},
        {{360}, {3}},
    };
    for (const auto& c : cases) {
        WheelAccumulator wheel;
        QList<int> notches;
        for (int delta : c.deltas)
            notches.append(wheel.Add(delta));
        EXPECT_EQ(notches, c.notches) << c.deltas.size();
    }
}

TEST_F(FileListTest, SmallWheelDeltasScrollOncePerNotch)
{
    for (int i = 0; i < 60; ++i)
        temp.WriteFile(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
    list.ShowFolder(Folder(), false);
    list.resize(300, 150);
    list.show();
    QScrollBar* bar = list.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    auto turn = [&](int delta) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
    };
    // Seven deltas of -15 add up to -105, short of a notch; the eighth reaches -120 and scrolls by
    // wheelScrollLines rows.
    for (int i = 0; i < 7; ++i)
        turn(-15);
    EXPECT_EQ(bar->value(), 0);
    turn(-15);
    EXPECT_EQ(bar->value(), QApplication::wheelScrollLines());
    EXPECT_EQ(host.wheelDeltas.size(), 8); // each was offered to the window first

    // Once the window claims the wheel, the list does not scroll at all.
    host.takeWheel = true;
    turn(-120);
    EXPECT_EQ(bar->value(), QApplication::wheelScrollLines());
    list.hide();
}

TEST_F(FileListTest, TabMovesTheFocus)
{
    // Shift+Tab hands the focus to the image view, while Tab leaves the counter at 1.
    PressKey(list, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(host.imageViewFocus, 1);
    PressKey(list, Qt::Key_Tab);
    EXPECT_EQ(host.imageViewFocus, 1);
}

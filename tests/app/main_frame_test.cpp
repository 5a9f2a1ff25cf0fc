// The application's start-up and the main window: navigation from the command line, the
// splitter layout and its resize rule, the arrangement and pane commands, the title, Reread and
// the routing of the mouse wheel between the views.

#include "app/image_view.h"
#include "app/main_frame.h"
#include "app/main_status_bar.h"
#include "app/mfc_document.h"
#include "app/vistrel_app.h"
#include "browser/file_list_view.h"
#include "browser/folder_tree_view.h"
#include "controls/bi_splitter_wnd.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"
#include "framework/item.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QWheelEvent>

// Readable failure messages for paths.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {
// A small picture in a format the built-in reader takes.
QByteArray SmallBmp(QRgb colour)
{
    // Encodes an 8x6 image filled with a single colour as BMP into memory, so each call yields a
    // complete file whose pixels differ only by the colour given.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Runs the application in a folder with two pictures, as the program does for its command line.
class MainFrameTest : public testing::Test
{
protected:
    // The working directory is recorded before it changes, so the destructor can restore it for
    // later tests.
    MainFrameTest() : m_previousDir(QDir::currentPath())
    {
        m_dir.WriteFile(QStringLiteral("a.bmp"), SmallBmp(qRgb(200, 0, 0)));
        m_dir.WriteFile(QStringLiteral("b.bmp"), SmallBmp(qRgb(0, 0, 200)));
        // The pictures are written before the folder becomes current, so a start without arguments
        // finds a.bmp and b.bmp there.
        QDir::setCurrent(m_dir.Path());
    }
    ~MainFrameTest() override
    {
        // The application goes first, while the temporary folder is still current, and only then
        // is the earlier working directory restored.
        m_app.reset();
        QDir::setCurrent(m_previousDir);
    }

    bool Start(const QStringList& paths = {})
    {
        // Each call builds a fresh application; tests that start more than once reset m_app
        // between rounds, as the failure and rename tests do.
        m_app = std::make_unique<CVistrelApp>();
        const bool started = m_app->InitInstance(paths);
        // The views finish their initial updates from queued events, so the checks below run only
        // after the queue has been drained.
        Settle();
        // On a successful start all three views must exist, otherwise the result is false and an
        // ASSERT_TRUE(Start()) stops the test; a failed start returns false without looking at the
        // frame, which may not exist.
        if (started) {
            // Every view registered itself at its initial update.
            CMainFrame* frame = m_app->GetMainFrame();
            EXPECT_TRUE(frame && frame->GetFolderTreeView() && frame->GetFileListView() &&
                        frame->GetImageView());
            return frame && frame->GetFolderTreeView() && frame->GetFileListView() &&
                   frame->GetImageView();
        }
        return started;
    }
    static void Settle()
    {
        // Three rounds, not one, so that events posted while earlier events are handled also run;
        // this is a fixed count, not a wait for idle.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Dereferences without a check, so these helpers are only usable after Start has returned
    // true.
    CMainFrame& Frame() const { return *m_app->GetMainFrame(); }
    CommandRouter& Router() const { return *m_app->GetCommandRouter(); }
    QString Path(const QString& name) const { return m_dir / name; }

    // Gives an empty string when the tree has no current node or the node carries no item, which
    // the hidden-folder test relies on.
    QString TreeFolder() const
    {
        QString path;
        if (QTreeWidgetItem* node = Frame().GetFolderTreeView()->currentItem())
            if (Item* item = CFolderTreeView::ItemOfNode(node)) item->GetPath(path);
        return path;
    }
    QStringList ListSelection() const
    {
        QStringList names;
        Frame().GetFileListView()->GetSelectedNames(names);
        return names;
    }
    QString CurrentPath() const
    {
        QString path;
        Frame().GetCurrentPath(path);
        return path;
    }

    TempDir m_dir;
    QString m_previousDir;
    std::unique_ptr<CVistrelApp> m_app;
};

TEST_F(MainFrameTest, StartWithoutArgumentListsTheCurrentFolder)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(m_app->GetMainFrame(), nullptr);
    EXPECT_TRUE(Frame().isVisible());
    // Maximised; where nothing maximises it (no window manager), it takes the whole screen.
    EXPECT_TRUE(Frame().isMaximized());
    // Without a window manager, maximising is only visible as the frame covering the screen's
    // available area, so the geometry is compared as well.
    EXPECT_EQ(Frame().frameGeometry(), Frame().screen()->availableGeometry());
    EXPECT_EQ(TreeFolder(), m_dir.Path());
    EXPECT_EQ(Frame().GetFileListView()->GetCurrentPath(), m_dir.Path());
    // The folder is meant: its first entry is focused and shown, and the status bar describes
    // it, as when the folder is chosen in the tree.
    EXPECT_EQ(CurrentPath(), Path("a.bmp"));
    EXPECT_EQ(ListSelection(), QStringList{"a.bmp"});
    EXPECT_TRUE(Frame().GetImageView()->HasImage());
    // The pane text is read only after an update pass, so the status bar reflects the current path
    // by then.
    Router().UpdateAll();
    CMainStatusBar& status = *Frame().GetStatusBar();
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(CMainStatusBar::kPaneName)), "a.bmp");
    EXPECT_EQ(Frame().windowTitle(), m_dir.Path() + " - Vistrel");
    // A start without arguments leaves no pending path; compare StartWithPathSelectsFolderAndFile,
    // where the argument is kept.
    EXPECT_TRUE(m_app->GetPendingPath().isEmpty());
}

// A hidden folder has no node in the tree: the tree selects nothing, also once it has the
// keyboard, and the list and the title show the folder all the same.
TEST_F(MainFrameTest, StartInAFolderTheTreeDoesNotShowListsThatFolder)
{
    // The dot at the front of the name makes it a folder the tree leaves out, and the file inside
    // gives the list something to select.
    m_dir.WriteFile(QStringLiteral(".hidden/c.bmp"), SmallBmp(qRgb(0, 200, 0)));
    const QString hidden = Path(".hidden");
    QDir::setCurrent(hidden);
    ASSERT_TRUE(Start());
    // The window is activated and the tree given the keyboard, to check that taking focus does not
    // make the tree pick a node of its own.
    QApplication::setActiveWindow(&Frame());
    Frame().GetFolderTreeView()->setFocus(Qt::OtherFocusReason);
    Settle();
    EXPECT_EQ(Frame().GetFolderTreeView()->currentItem(), nullptr);
    EXPECT_EQ(Frame().GetFileListView()->GetCurrentPath(), hidden);
    EXPECT_EQ(ListSelection(), QStringList{"c.bmp"});
    EXPECT_EQ(CurrentPath(), hidden + "/c.bmp");
    EXPECT_TRUE(Frame().GetImageView()->HasImage());
    EXPECT_EQ(Frame().windowTitle(), hidden + " - Vistrel");

    // Reread comes back to it.
    ASSERT_TRUE(Router().Execute(cmd::kReread));
    Settle();
    EXPECT_EQ(Frame().GetFileListView()->GetCurrentPath(), hidden);
    EXPECT_EQ(ListSelection(), QStringList{"c.bmp"});
}

TEST_F(MainFrameTest, StartWithPathSelectsFolderAndFile)
{
    // An absolute file path: the tree shows its folder, the list selects it and the image view
    // loads it.
    ASSERT_TRUE(Start({Path("b.bmp")}));
    EXPECT_EQ(TreeFolder(), m_dir.Path());
    EXPECT_EQ(ListSelection(), QStringList{"b.bmp"});
    EXPECT_EQ(CurrentPath(), Path("b.bmp"));
    EXPECT_TRUE(Frame().GetImageView()->HasImage());
    EXPECT_EQ(Frame().windowTitle(), m_dir.Path() + " - Vistrel");
    EXPECT_EQ(m_app->GetPendingPath(), Path("b.bmp"));
}

TEST_F(MainFrameTest, StartWithRelativePathOpensItInTheCurrentFolder)
{
    // A bare name is resolved against the working directory that the constructor set to the
    // temporary folder.
    ASSERT_TRUE(Start({"b.bmp"}));
    EXPECT_EQ(ListSelection(), QStringList{"b.bmp"});
    EXPECT_EQ(CurrentPath(), Path("b.bmp"));
}

TEST_F(MainFrameTest, PathThatCannotBeOpenedIsReportedAndEndsStartUp)
{
    // Two bad arguments are tried in turn: a file that does not exist and a folder, and each must
    // be rejected.
    m_dir.MakeDir("folder");
    for (const QString& bad : {Path("missing.bmp"), Path("folder")}) {
        // The scripted answer dismisses the message box, so the start-up does not block; exactly
        // one message must appear, and it must name the path.
        MessageScript script;
        script.Answer(kIdOk);
        EXPECT_FALSE(Start({bad})) << bad.toStdString();
        ASSERT_EQ(script.Shown().size(), 1);
        EXPECT_TRUE(script.Shown()[0].text.contains(bad)) << script.Shown()[0].text.toStdString();
        EXPECT_EQ(m_app->GetMainFrame(), nullptr);
        // A failed start leaves an application without a frame; it is dropped before the next
        // argument is tried.
        m_app.reset();
    }
}

TEST_F(MainFrameTest, ViewsAreRegisteredAndListedInCreationOrder)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.GetFolderTreeView() && frame.GetFileListView() && frame.GetImageView());
    // The document lists the views in creation order: list, tree, image view.
    const std::vector<CView*>& views = m_app->GetDocument()->GetViews();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0]->GetWidget(), frame.GetFileListView());
    EXPECT_EQ(views[1]->GetWidget(), frame.GetFolderTreeView());
    EXPECT_EQ(views[2]->GetWidget(), frame.GetImageView());
    // The main splitter holds the inner splitter above the file list, and the inner splitter holds
    // the tree beside the image view.
    EXPECT_EQ(frame.GetMainSplitter()->GetPaneWindow(0), frame.GetInnerSplitter());
    EXPECT_EQ(frame.GetMainSplitter()->GetPaneCaption(1), "File list");
    EXPECT_EQ(frame.GetInnerSplitter()->GetPaneCaption(0), "Folders");
    EXPECT_EQ(frame.GetInnerSplitter()->GetPaneCaption(1), "Image view");
    // Flags and ids are pinned as exact values, so any change to how the panes are created shows
    // up here.
    EXPECT_EQ(frame.GetMainSplitter()->GetPaneFlags(0), 0x500u);
    EXPECT_EQ(frame.GetMainSplitter()->GetPaneFlags(1), 0x516u);
    EXPECT_EQ(frame.GetInnerSplitter()->GetPaneFlags(0), 0x715u);
    EXPECT_EQ(frame.GetInnerSplitter()->GetPaneFlags(1), 0x715u);
    EXPECT_EQ(frame.GetMainSplitter()->GetPaneId(0), 1u);
    EXPECT_EQ(frame.GetMainSplitter()->GetPaneId(1), 2u);
    EXPECT_EQ(frame.GetInnerSplitter()->GetPaneId(0), 11u);
    EXPECT_EQ(frame.GetInnerSplitter()->GetPaneId(1), 12u);
}

TEST_F(MainFrameTest, ActiveViewFollowsTheFocus)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    QApplication::setActiveWindow(&frame);
    // A child widget of the image view, to check that focus on a descendant activates the view
    // that contains it.
    auto* editor = new QLineEdit(frame.GetImageView());
    editor->show();
    struct Case
    {
        QWidget* focus;
        QWidget* activeView;
    };
    const Case cases[] = {
        {frame.GetFileListView(), frame.GetFileListView()},
        {frame.GetFolderTreeView(), frame.GetFolderTreeView()},
        {frame.GetImageView(), frame.GetImageView()},
        {frame.GetFileListView(), frame.GetFileListView()},
        {editor, frame.GetImageView()}, // a child of a view activates the view
    };
    for (const Case& c : cases) {
        // The trace names the case by its index in the array.
        SCOPED_TRACE(&c - cases);
        c.focus->setFocus(Qt::OtherFocusReason);
        Settle();
        ASSERT_NE(frame.GetActiveView(), nullptr);
        EXPECT_EQ(frame.GetActiveView()->GetWidget(), c.activeView);
        // The router must report the same active view as the frame, since commands are dispatched
        // through it.
        EXPECT_EQ(Router().GetActiveView(), frame.GetActiveView());
    }
}

TEST_F(MainFrameTest, ResizePutsBarsAtTheirSharesAndRestoresHorizontal)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    CBiSplitterWnd& main = *frame.GetMainSplitter();
    CBiSplitterWnd& inner = *frame.GetInnerSplitter();
    struct Case
    {
        int width, height;
        bool verticalFirst;
    };
    // Worked example for the last case: 809 * 65 / 100 = 525 for the main bar and 1203 * 25 / 100
    // = 300 for the inner bar, with integer division discarding the remainder.
    const Case cases[] = {{1000, 700, false}, {900, 600, true}, {1203, 809, true}};
    for (const Case& c : cases) {
        if (c.verticalFirst) {
            // The vertical arrangement changes the two low bits of both styles; the resize below
            // must bring back the full style values checked after it.
            ASSERT_TRUE(Router().Execute(cmd::kArrangeVertical));
            EXPECT_EQ(main.GetStyle() & 0x3, 0x1u);
            EXPECT_EQ(inner.GetStyle() & 0x3, 0x2u);
        }
        frame.resize(c.width, c.height);
        Settle();
        ASSERT_EQ(frame.size(), QSize(c.width, c.height));
        EXPECT_EQ(main.GetPos(), c.height * 65 / 100) << c.width << "x" << c.height;
        EXPECT_EQ(inner.GetPos(), c.width * 25 / 100) << c.width << "x" << c.height;
        EXPECT_EQ(main.GetBarWidth(), 6);
        EXPECT_EQ(inner.GetBarWidth(), 6);
        EXPECT_EQ(main.GetStyle(), 0x26u);
        EXPECT_EQ(inner.GetStyle(), 0x25u);
        // The upper row is on top, the folder tree left of the image view.
        EXPECT_LT(inner.geometry().bottom(), frame.GetFileListView()->mapTo(&main, QPoint()).y());
        EXPECT_LT(frame.GetFolderTreeView()->geometry().right(),
                  frame.GetImageView()->geometry().left());
    }
}

TEST_F(MainFrameTest, HidingBothUpperPanesHidesTheRowAndEitherBringsItBack)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    CBiSplitterWnd& main = *frame.GetMainSplitter();
    CBiSplitterWnd& inner = *frame.GetInnerSplitter();
    // Both upper panes are hidden in each round, and the round brings the row back with a
    // different command each time.
    for (u32 showAgain : {cmd::kFolderTree, cmd::kPreview}) {
        SCOPED_TRACE(showAgain);
        // The pane commands toggle: the first call hides the tree and the second hides the image
        // view.
        ASSERT_TRUE(Router().Execute(cmd::kFolderTree));
        EXPECT_TRUE(inner.IsVisible()); // the image view still fills the row
        ASSERT_TRUE(Router().Execute(cmd::kPreview));
        Settle();
        EXPECT_FALSE(inner.IsVisible());
        EXPECT_FALSE(main.IsPaneVisible(0));
        EXPECT_TRUE(main.IsPaneVisible(1));
        EXPECT_FALSE(main.IsBarShown());
        // With the row hidden and no bar shown, the file list's pane rectangle equals the
        // splitter's whole area.
        EXPECT_EQ(main.GetPaneRect(1), main.rect()); // the file list takes the whole area

        ASSERT_TRUE(Router().Execute(showAgain));
        Settle();
        EXPECT_TRUE(inner.IsVisible());
        EXPECT_TRUE(main.IsPaneVisible(0));
        EXPECT_TRUE(main.IsBarShown());
        const bool tree = showAgain == cmd::kFolderTree;
        EXPECT_EQ(inner.IsPaneVisible(0), tree);
        EXPECT_EQ(inner.IsPaneVisible(1), !tree);
        // Back to both panes for the next round.
        ASSERT_TRUE(Router().Execute(tree ? cmd::kPreview : cmd::kFolderTree));
        EXPECT_TRUE(inner.IsPaneVisible(0) && inner.IsPaneVisible(1));
    }
}

TEST_F(MainFrameTest, ArrangementAndPaneCommandsShowTheirState)
{
    ASSERT_TRUE(Start());
    // The order of ids matches the columns of each step's checks.
    const u32 ids[] = {cmd::kArrangeHorizontal, cmd::kArrangeVertical, cmd::kFolderTree,
                       cmd::kPreview, cmd::kFileList};
    struct Step
    {
        u32 command; // 0: the state after start-up
        int checks[5];
    };
    // Running kArrangeVertical twice leaves the state unchanged, because an arrangement is chosen,
    // not toggled, while the pane commands flip their own check each time.
    const Step steps[] = {
        {0, {1, 0, 1, 1, 1}},
        {cmd::kArrangeVertical, {0, 1, 1, 1, 1}},
        {cmd::kArrangeVertical, {0, 1, 1, 1, 1}},
        {cmd::kFileList, {0, 1, 1, 1, 0}},
        {cmd::kFolderTree, {0, 1, 0, 1, 0}},
        {cmd::kArrangeHorizontal, {1, 0, 0, 1, 0}},
        {cmd::kPreview, {1, 0, 0, 0, 0}}, // every pane hidden
        {cmd::kFileList, {1, 0, 0, 0, 1}},
        {cmd::kFolderTree, {1, 0, 1, 0, 1}},
        {cmd::kPreview, {1, 0, 1, 1, 1}},
    };
    for (const Step& step : steps) {
        if (step.command) {
            ASSERT_TRUE(Router().Execute(step.command));
        }
        for (size_t i = 0; i < std::size(ids); ++i) {
            // Every command stays enabled, even in the step where all panes are hidden.
            EXPECT_TRUE(Router().IsEnabled(ids[i])) << step.command << " " << ids[i];
            EXPECT_EQ(Router().GetCheck(ids[i]), step.checks[i]) << step.command << " " << ids[i];
        }
    }
    // The menu's actions take the same states when the loop goes idle.
    Router().Execute(cmd::kArrangeVertical);
    Router().UpdateAll();
    // Vertical actions count 1 and horizontal ones 10, so the sum is 1 only when exactly one
    // vertical action is checked and no horizontal one is; a checked horizontal action alone would
    // give 10.
    int checkedArrangements = 0;
    for (QAction* action : Frame().findChildren<QAction*>()) {
        if (CommandIdOf(action) == cmd::kArrangeVertical)
            checkedArrangements += action->isChecked();
        if (CommandIdOf(action) == cmd::kArrangeHorizontal)
            checkedArrangements += action->isChecked() ? 10 : 0;
    }
    EXPECT_EQ(checkedArrangements, 1);
}

TEST_F(MainFrameTest, EveryPaneHiddenShowsTheDesktopColour)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.resize(600, 400);
    Settle();
    // Each command hides one pane, so after all three nothing of the splitter is left to draw.
    for (u32 id : {cmd::kFolderTree, cmd::kPreview, cmd::kFileList})
        ASSERT_TRUE(Router().Execute(id));
    Settle();
    EXPECT_FALSE(frame.GetMainSplitter()->IsVisible());
    const QColor desktop = frame.palette().color(QPalette::Dark);
    const QImage shot = frame.grab().toImage();
    // The grabbed image is in device pixels, so the logical centre is scaled; for 600x400 the
    // centre is (299, 199), which becomes (598, 398) at a ratio of 2.
    const QPoint centre = frame.rect().center() * shot.devicePixelRatio();
    EXPECT_EQ(QColor(shot.pixel(centre)).rgb(), desktop.rgb());

    ASSERT_TRUE(Router().Execute(cmd::kFileList));
    Settle();
    EXPECT_TRUE(frame.GetMainSplitter()->IsVisible());
    // The same pixel must change once the file list is shown again and covers the area.
    EXPECT_NE(QColor(frame.grab().toImage().pixel(centre)).rgb(), desktop.rgb());
}

TEST_F(MainFrameTest, SetCurrentPathTitlesTheWindowWithTheFolder)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    const QString empty = m_dir.MakeDir("empty");
    struct Case
    {
        QString path;
        bool navigate;
        QString current; // after the call
        QString title;
    };
    // Without navigation the current path is set but the list stays put; the title always names
    // the folder that holds the current path.
    const Case cases[] = {
        {Path("b.bmp"), false, Path("b.bmp"), m_dir.Path()},
        {empty + "/!", true, empty + "/!", empty}, // an empty folder keeps the pseudo name
        // The list focused its first entry, the folder, which the image view showed.
        {Path("!"), true, empty, m_dir.Path()},
        {Path("b.bmp"), true, Path("b.bmp"), m_dir.Path()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(frame.SetCurrentPath(c.path, c.navigate));
        Settle();
        EXPECT_EQ(CurrentPath(), c.current) << c.path.toStdString();
        EXPECT_EQ(frame.windowTitle(), c.title + " - Vistrel") << c.path.toStdString();
    }
    // After the last case, which navigates back to b.bmp, the tree and the list are back on the
    // temporary folder.
    EXPECT_EQ(TreeFolder(), m_dir.Path());
    EXPECT_EQ(ListSelection(), QStringList{"b.bmp"});
}

TEST_F(MainFrameTest, RereadAndRefreshFolderListTheFolderAgain)
{
    ASSERT_TRUE(Start({Path("b.bmp")}));
    // Written after the start, so the list does not show it until the folder is read again.
    m_dir.WriteFile("c.bmp", SmallBmp(qRgb(0, 200, 0)));
    auto listed = [this](const QString& name) {
        return !Frame().GetFileListView()->findItems(name, Qt::MatchExactly).isEmpty();
    };
    EXPECT_FALSE(listed("c.bmp"));
    ASSERT_TRUE(Router().Execute(cmd::kReread));
    Settle();
    EXPECT_TRUE(listed("c.bmp"));
    EXPECT_EQ(ListSelection(), QStringList{"b.bmp"});
    EXPECT_EQ(CurrentPath(), Path("b.bmp"));
    // Reread leaves three registered views, with no duplicates added.
    EXPECT_EQ(m_app->GetDocument()->GetViews().size(), 3u);

    m_dir.WriteFile("d.bmp", SmallBmp(qRgb(0, 200, 200)));
    // RefreshFolder is given the listed folder itself, and the tree keeps that folder current.
    EXPECT_TRUE(Frame().RefreshFolder(m_dir.Path()));
    Settle();
    EXPECT_TRUE(listed("d.bmp"));
    EXPECT_EQ(TreeFolder(), m_dir.Path());
}

// Renaming the shown entry, or a folder it lies in, moves the current path along: the title
// names the folder by its new name and Reread goes there, not to the old, missing path.
TEST_F(MainFrameTest, TheTitleAndRereadFollowARenameOfTheShownEntryOrItsFolder)
{
    m_dir.WriteFile(QStringLiteral("pictures/c.bmp"), SmallBmp(qRgb(0, 200, 0)));
    struct Case
    {
        const char* name;
        QStringList start;
        // The relative fields are joined to the temporary folder; an empty one stands for the
        // folder itself.
        bool inTree;     // renamed in the folder tree, otherwise in the file list
        QString renamed; // the entry renamed, relative to the folder
        QString current; // the current path afterwards, relative to the folder
        QString title;   // relative to the folder
        QString listed;  // the folder listed after Reread, relative
        QString selected;
    };
    const Case cases[] = {
        {"the shown file's folder, in the tree",
         {Path("pictures/c.bmp")},
         true,
         "pictures",
         "renamed/c.bmp",
         "renamed",
         "renamed",
         "c.bmp"},
        {"the shown folder, in the list", {}, false, "pictures", "renamed", "", "", "renamed"},
        {"the shown file, in the list",
         {Path("b.bmp")},
         false,
         "b.bmp",
         "renamed",
         "",
         "",
         "renamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh application, and the end of the loop undoes the rename so the
        // next case finds the original names.
        ASSERT_TRUE(Start(c.start));
        // Both views are used through QTreeWidget, so one path covers inline editing and finding
        // the editor.
        QTreeWidget* view = c.inTree ? static_cast<QTreeWidget*>(Frame().GetFolderTreeView())
                                     : static_cast<QTreeWidget*>(Frame().GetFileListView());
        QTreeWidgetItem* entry =
            c.inTree ? Frame().GetFolderTreeView()->FindNode(Path(c.renamed))
                     : Frame().GetFileListView()->findItems(c.renamed, Qt::MatchExactly).value(0);
        ASSERT_NE(entry, nullptr);
        // Precondition: the renamed entry is the current path or one of the folders that contain
        // it.
        ASSERT_TRUE(CurrentPath() == Path(c.renamed) ||
                    CurrentPath().startsWith(Path(c.renamed) + "/"));
        // Opens the inline editor; the Return key below commits the new name, which performs the
        // rename on disk.
        view->editItem(entry, 0);
        auto* editor = view->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("renamed"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        Settle();
        ASSERT_TRUE(QFileInfo::exists(Path("renamed")));

        EXPECT_EQ(CurrentPath(), Path(c.current));
        // cleanPath turns a join with an empty relative part into the folder path itself, so it
        // compares equal to the title.
        EXPECT_EQ(Frame().windowTitle(), QDir::cleanPath(Path(c.title)) + " - Vistrel");
        ASSERT_TRUE(Router().Execute(cmd::kReread));
        Settle();
        EXPECT_EQ(Frame().GetFileListView()->GetCurrentPath(), QDir::cleanPath(Path(c.listed)));
        EXPECT_EQ(ListSelection(), QStringList{c.selected});
        m_app.reset();
        // The application is destroyed before the rename is undone, so it does not react to the
        // change.
        ASSERT_TRUE(QDir(m_dir.Path()).rename("renamed", c.renamed));
    }
}

// Reread reads everything again, but the keyboard stays where the user had it: a Delete after
// F5 in the file list must not ask about a folder of the tree.
TEST_F(MainFrameTest, RereadKeepsTheKeyboardFocusWhereItWas)
{
    ASSERT_TRUE(Start({Path("b.bmp")}));
    QApplication::setActiveWindow(&Frame());
    // Two rounds, with focus first in the file list and then in the image view.
    for (QWidget* focus : {static_cast<QWidget*>(Frame().GetFileListView()),
                           static_cast<QWidget*>(Frame().GetImageView())}) {
        SCOPED_TRACE(focus->metaObject()->className());
        focus->setFocus(Qt::OtherFocusReason);
        Settle();
        // Precondition: the focus must have arrived before Reread; otherwise the check after it
        // proves nothing.
        ASSERT_EQ(QApplication::focusWidget(), focus);
        ASSERT_TRUE(Router().Execute(cmd::kReread));
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), focus);
        EXPECT_EQ(ListSelection(), QStringList{"b.bmp"});
    }
}

TEST_F(MainFrameTest, ExitClosesTheMainWindow)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Router().IsEnabled(cmd::kExit));
    ASSERT_TRUE(Router().Execute(cmd::kExit));
    Settle();
    // Frame() is still valid here, because m_app is kept until the fixture ends.
    EXPECT_FALSE(Frame().isVisible());
}

// Records the wheel events a widget receives.
class WheelRecorder : public QObject
{
public:
    // Qt drops the filter when the recorder is destroyed, so every loop round starts with fresh,
    // empty recorders.
    explicit WheelRecorder(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Only the last event's values are kept; count tells whether more than one arrived.
            delta = wheel->angleDelta().y();
            modifiers = wheel->modifiers();
            globalPos = wheel->globalPosition().toPoint();
            ++count;
        }
        // Returning false lets the event go on to the widget as usual.
        return false;
    }
    int count = 0;
    int delta = 0;
    Qt::KeyboardModifiers modifiers;
    QPoint globalPos;
};

QWidget* WheelReceiver(QWidget* view)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(view);
    // Scroll areas receive wheel input on their viewport, so the recorder watches the viewport
    // when the view is a scroll area and the widget itself otherwise.
    return area ? area->viewport() : view;
}

TEST_F(MainFrameTest, RouteMouseWheelForwardsToTheViewUnderThePointer)
{
    ASSERT_TRUE(Start());
    CMainFrame& frame = Frame();
    frame.resize(900, 600);
    Settle();
    QWidget* list = frame.GetFileListView();
    QWidget* tree = frame.GetFolderTreeView();
    QWidget* image = frame.GetImageView();
    auto centre = [](QWidget* w) { return w->mapToGlobal(w->rect().center()); };
    // A point above and to the left of the frame, where no view lies.
    const QPoint outside = frame.mapToGlobal(QPoint(-50, -50));
    struct Case
    {
        QWidget* caller;
        QPoint point;
        QWidget* target; // null: not forwarded
    };
    const Case cases[] = {
        {image, centre(tree), tree},     {tree, centre(list), list}, {list, centre(image), image},
        {image, centre(image), nullptr}, // the caller handles its own wheel
        {tree, outside, nullptr},
    };
    for (const Case& c : cases) {
        WheelRecorder treeWheel(WheelReceiver(tree)), listWheel(WheelReceiver(list)),
            imageWheel(WheelReceiver(image));
        // A Shift-modified wheel of -240 is routed for the caller; the result says whether another
        // view received it.
        const bool forwarded = frame.RouteMouseWheel(c.caller, Qt::ShiftModifier, -240, c.point);
        EXPECT_EQ(forwarded, c.target != nullptr);
        int total = treeWheel.count + listWheel.count + imageWheel.count;
        // Exactly one event, and only when forwarded; the loop below checks that the target got it
        // with its delta, modifier and position unchanged.
        EXPECT_EQ(total, c.target ? 1 : 0);
        for (auto [view, recorder] : {std::pair{tree, &treeWheel}, std::pair{list, &listWheel},
                                      std::pair{image, &imageWheel}}) {
            if (view != c.target) continue;
            EXPECT_EQ(recorder->count, 1);
            EXPECT_EQ(recorder->delta, -240);
            EXPECT_EQ(recorder->modifiers, Qt::ShiftModifier);
            EXPECT_EQ(recorder->globalPos, c.point);
        }
    }
}
} // namespace

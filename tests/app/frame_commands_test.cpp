// The main window's commands: their enable and check rules, the zoom, rotation, mirror and
// transparency commands with the image toolbar's boxes, the View menu's bars, Change
// directory, the About box, the menu and accelerator tables and the status-bar prompts.

#include "app/about_dlg.h"
#include "app/command_strings.h"
#include "app/frame_menus.h"
#include "app/image_view.h"
#include "app/main_frame.h"
#include "app/main_status_bar.h"
#include "app/main_tool_bar.h"
#include "app/vistrel_app.h"
#include "app/zoom_tool_bar.h"
#include "browser/file_list_view.h"
#include "browser/folder_tree_view.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"
#include "controls/toolbar_combo_box.h"
#include "controls/window_id.h"
#include "convert/convert_dialog.h"
#include "framework/item.h"
#include "framework/provider_kind.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <map>
#include <numbers>

namespace {
// An 8 by 6 picture filled with one colour and saved as BMP in memory; the status bar reads it
// back as 8 x 6 at 24 bits.
QByteArray SmallBmp(QRgb colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// What the folder dialog answers in these tests, and where it was asked to start.
QString g_chosenFolder;
// Each chooser call counts itself and records the folder it was asked to start in; an empty
// g_chosenFolder is the answer of a cancelled dialog.
QString g_chooserStart;
int g_chooserCalls = 0;
// Installed by the fixture in place of the real folder dialog, so Change directory never opens
// one.
QString AnswerFolder(QWidget*, const QString& start)
{
    ++g_chooserCalls;
    g_chooserStart = start;
    return g_chosenFolder;
}

// The application started on b.bmp of a folder that also holds a.bmp, an empty folder and a
// folder with one picture.
class FrameCommandsTest : public testing::Test
{
protected:
    // Writes the pictures and folders, makes the temporary folder current and installs
    // AnswerFolder, keeping the previous chooser and current folder for the destructor.
    FrameCommandsTest() : m_previousDir(QDir::currentPath())
    {
        m_dir.WriteFile(QStringLiteral("a.bmp"), SmallBmp(qRgb(200, 0, 0)));
        m_dir.WriteFile(QStringLiteral("b.bmp"), SmallBmp(qRgb(0, 0, 200)));
        m_empty = m_dir.MakeDir(QStringLiteral("empty"));
        m_dir.WriteFile(QStringLiteral("pictures/c.bmp"), SmallBmp(qRgb(0, 200, 0)));
        QDir::setCurrent(m_dir.Path());
        m_previousChooser = CMainFrame::SetFolderChooser(&AnswerFolder);
        // The count is reset for each test, since the globals outlive the fixture.
        g_chooserCalls = 0;
    }
    ~FrameCommandsTest() override
    {
        // The application goes first, so the frame is destroyed while the test's chooser and
        // current folder are still in place.
        m_app.reset();
        CMainFrame::SetFolderChooser(m_previousChooser);
        QDir::setCurrent(m_previousDir);
    }

    // Starts the application on b.bmp and waits until the view shows it; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE because an ASSERT failing here returns only from Start, not from the
    // test.
    void Start()
    {
        m_app = std::make_unique<CVistrelApp>();
        ASSERT_TRUE(m_app->InitInstance({m_dir / "b.bmp"}));
        Settle();
        ASSERT_NE(m_app->GetMainFrame(), nullptr);
        ASSERT_NE(Frame().GetImageView(), nullptr);
        ASSERT_TRUE(View().HasImage());
    }
    static void Settle()
    {
        // Three passes, so events posted while handling earlier ones are handled as well.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    CMainFrame& Frame() const { return *m_app->GetMainFrame(); }
    CImageView& View() const { return *Frame().GetImageView(); }
    CommandRouter& Router() const { return *m_app->GetCommandRouter(); }
    CToolbarComboBox& ZoomBox() const { return *Frame().GetZoomToolBar()->GetZoomBox(); }
    QString CurrentPath() const
    {
        // GetCurrentPath fills an out parameter with the path of the shown entry.
        QString path;
        Frame().GetCurrentPath(path);
        return path;
    }
    QStringList ListedNames() const
    {
        QStringList names;
        CFileListView& list = *Frame().GetFileListView();
        // The first column's text of each top-level row, in list order.
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            names << list.topLevelItem(i)->text(0);
        return names;
    }

    // The menu bar's action of a command (menus and submenus searched).
    QAction* MenuAction(u32 id) const
    {
        // findChildren searches all the menu bar's descendants, submenus included; the first
        // action with the id wins, and nullptr means the command has no menu item.
        for (QAction* action : Frame().menuBar()->findChildren<QAction*>())
            if (CommandIdOf(action) == id) return action;
        return nullptr;
    }

    TempDir m_dir;
    QString m_empty;
    QString m_previousDir;
    CMainFrame::FolderChooser m_previousChooser = nullptr;
    // Created by Start, so a test that never calls it has no frame to use.
    std::unique_ptr<CVistrelApp> m_app;
};

// The frame states the update rules depend on.
enum class State
{
    NoImage,      // the view shows nothing (an empty folder was listed)
    Image,        // b.bmp at free zoom, not mirrored, no checkerboard
    FitInward,    // zoom mode 1
    FitOutward,   // zoom mode 2
    FlippedH,     // mirrored horizontally
    FlippedV,     // mirrored vertically
    Checkerboard, // transparency mode 1
    CheckerboardW // transparency mode 2
};

TEST_F(FrameCommandsTest, UpdateRules)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Row
    {
        u32 id;
        State state;
        bool enabled;
        int checked;
    };
    // Each row names a command, the state to put the frame in, and the expected enabled flag and
    // check value, 0 for unchecked and 1 for checked.
    const Row rows[] = {
        // Always enabled.
        {cmd::kReread, State::NoImage, true, 0},
        {cmd::kChangeDirectory, State::NoImage, true, 0},
        {cmd::kExit, State::NoImage, true, 0},
        {cmd::kAbout, State::NoImage, true, 0},
        // Nothing dropped yet, so nothing to undo.
        {cmd::kUndo, State::Image, false, 0},
        // No handler anywhere on the route.
        {cmd::kCut, State::Image, false, 0},
        {cmd::kCopy, State::Image, false, 0},
        {cmd::kPaste, State::Image, false, 0},
        {cmd::kPrint, State::Image, false, 0},
        {cmd::kFileSave, State::Image, false, 0},
        {cmd::kNextPane, State::Image, false, 0},
        {cmd::kPrevPane, State::Image, false, 0},
        // Rotation; the free angle (menu and angle box) never.
        {cmd::kRotateLeft, State::NoImage, false, 0},
        {cmd::kRotateLeft, State::Image, true, 0},
        {cmd::kRotateRight, State::NoImage, false, 0},
        {cmd::kRotateRight, State::Image, true, 0},
        {cmd::kRotate, State::Image, false, 0},
        {cmd::kRotate, State::NoImage, false, 0},
        // Mirroring.
        {cmd::kFlipHorizontally, State::NoImage, false, 0},
        {cmd::kFlipHorizontally, State::Image, true, 0},
        {cmd::kFlipHorizontally, State::FlippedH, true, 1},
        {cmd::kFlipHorizontally, State::FlippedV, true, 0},
        {cmd::kFlipVertically, State::NoImage, false, 0},
        {cmd::kFlipVertically, State::FlippedV, true, 1},
        {cmd::kFlipVertically, State::FlippedH, true, 0},
        // Free zoom only while no fit mode is on.
        {cmd::kZoomIn, State::Image, true, 0},
        {cmd::kZoomIn, State::NoImage, false, 0},
        {cmd::kZoomIn, State::FitInward, false, 0},
        {cmd::kZoomOut, State::FitOutward, false, 0},
        {cmd::kZoomOut, State::Image, true, 0},
        {cmd::kActualSize, State::FitInward, false, 0},
        {cmd::kActualSize, State::Image, true, 0},
        // The fit modes.
        {cmd::kFitInward, State::NoImage, false, 0},
        {cmd::kFitInward, State::Image, true, 0},
        {cmd::kFitInward, State::FitInward, true, 1},
        {cmd::kFitInward, State::FitOutward, true, 0},
        {cmd::kFitOutward, State::FitOutward, true, 1},
        {cmd::kFitOutward, State::FitInward, true, 0},
        // The zoom and border boxes.
        {cmd::kZoomBox, State::Image, true, 0},
        {cmd::kZoomBox, State::NoImage, false, 0},
        {cmd::kBorderBox, State::Image, true, 0},
        {cmd::kBorderBox, State::NoImage, false, 0},
        // The checkerboards.
        {cmd::kTransparencyBlack, State::NoImage, false, 0},
        {cmd::kTransparencyBlack, State::Image, true, 0},
        {cmd::kTransparencyBlack, State::Checkerboard, true, 1},
        {cmd::kTransparencyBlack, State::CheckerboardW, true, 0},
        {cmd::kTransparencyWhite, State::CheckerboardW, true, 1},
        {cmd::kTransparencyWhite, State::Checkerboard, true, 0},
        // The bars, both shown.
        {cmd::kViewToolbar, State::Image, true, 1},
        {cmd::kViewStatusBar, State::NoImage, true, 1},
        // Smooth scaling, on from the start.
        {cmd::kSmoothScaling, State::NoImage, true, 1},
        {cmd::kSmoothScaling, State::Image, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "command " << row.id << " state " << int(row.state));
        // Back to the plain picture, then into the row's state.
        if (!View().HasImage()) {
            Frame().SetCurrentPath(m_dir / "b.bmp", true);
            Settle();
        }
        ASSERT_TRUE(View().HasImage());
        // The view goes back to free zoom, no mirroring and transparency mode 0 before each row,
        // so no earlier row's state leaks in; the mirrors are toggled only when on, as they are
        // set through toggles.
        View().SetZoomMode(CImageView::kZoomFree);
        if (View().IsFlippedHorizontal()) View().ToggleFlipHorizontal();
        if (View().IsFlippedVertical()) View().ToggleFlipVertical();
        Frame().SetTransparencyMode(0);
        switch (row.state) {
        case State::NoImage:
            // A path inside the empty folder that names no file, so the view is left without a
            // picture.
            Frame().SetCurrentPath(m_empty + "/!", true);
            Settle();
            ASSERT_FALSE(View().HasImage());
            break;
        case State::Image:
            break;
        case State::FitInward:
            View().SetZoomMode(CImageView::kZoomFit);
            break;
        case State::FitOutward:
            View().SetZoomMode(CImageView::kZoomFitAlt);
            break;
        case State::FlippedH:
            View().ToggleFlipHorizontal();
            break;
        case State::FlippedV:
            View().ToggleFlipVertical();
            break;
        case State::Checkerboard:
            Frame().SetTransparencyMode(1);
            break;
        case State::CheckerboardW:
            Frame().SetTransparencyMode(2);
            break;
        }
        // The router is asked directly first, then the menu item is checked after UpdateAll has
        // pushed the same state to it.
        EXPECT_EQ(Router().IsEnabled(row.id), row.enabled);
        EXPECT_EQ(Router().GetCheck(row.id), row.checked);
        // The menu item, where the command has one, shows the same at idle time.
        Router().UpdateAll();
        // Commands without a menu item, such as the boxes, are checked through the router only.
        if (QAction* action = MenuAction(row.id)) {
            EXPECT_EQ(action->isEnabled(), row.enabled);
            // A check value of 1 must show as a checked item, 0 as an unchecked one.
            EXPECT_EQ(action->isChecked(), row.checked != 0);
        }
    }
}

TEST_F(FrameCommandsTest, BoxesFollowTheirCommandsAndTheAngleBoxStaysDisabled)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    CZoomToolBar& bar = *Frame().GetZoomToolBar();
    Router().UpdateAll();
    EXPECT_TRUE(bar.GetZoomBox()->isEnabled());
    EXPECT_TRUE(bar.GetBorderBox()->isEnabled());
    // The angle box is disabled even with a picture shown, as the free rotate command is.
    EXPECT_FALSE(bar.GetAngleBox()->isEnabled());
    EXPECT_EQ(bar.GetAngleBox()->currentText(), "0");
    EXPECT_EQ(bar.GetBorderBox()->currentText(), "No border");

    // With no picture the zoom and border boxes are disabled as well.
    Frame().SetCurrentPath(m_empty + "/!", true);
    Settle();
    Router().UpdateAll();
    EXPECT_FALSE(bar.GetZoomBox()->isEnabled());
    EXPECT_FALSE(bar.GetBorderBox()->isEnabled());
    EXPECT_FALSE(bar.GetAngleBox()->isEnabled());
}

TEST_F(FrameCommandsTest, ZoomCommandsMoveTheZoomBox)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // At start the box shows the view's zoom.
    EXPECT_EQ(ZoomBox().currentText(), "100%");
    struct Step
    {
        u32 command;
        double zoom;
        const char* boxText; // empty: no item selected
    };
    // Each zoom in doubles and each zoom out halves; 16 and 0.125 have no preset, so the box then
    // has no selection and empty text, and zooming in from 0.125 lands on the 25% preset again.
    const Step steps[] = {
        {cmd::kZoomIn, 2.0, "200%"},     {cmd::kZoomIn, 4.0, "400%"},
        {cmd::kZoomIn, 8.0, "800%"},     {cmd::kZoomIn, 16.0, ""}, // 1600 % has no item
        {cmd::kActualSize, 1.0, "100%"}, {cmd::kZoomOut, 0.5, "50%"},
        {cmd::kZoomOut, 0.25, "25%"},    {cmd::kZoomOut, 0.125, ""}, // 12.5 % neither
        {cmd::kZoomIn, 0.25, "25%"},     {cmd::kActualSize, 1.0, "100%"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.command << " to " << step.zoom);
        ASSERT_TRUE(Router().Execute(step.command));
        EXPECT_DOUBLE_EQ(View().GetZoom(), step.zoom);
        EXPECT_EQ(ZoomBox().currentText(), step.boxText);
        // The text is empty exactly when no index is selected.
        EXPECT_EQ(ZoomBox().currentIndex() < 0, *step.boxText == '\0');
    }

    // Choosing the 15 percent item zooms to 0.15 and leaves it selected.
    ZoomBox().setCurrentIndex(ZoomBox().findText("15%"));
    // OnZoomSelChange is called as the box's selection handler; 15% cannot be reached from 100% by
    // doubling or halving, so only the box sets it.
    Frame().GetZoomToolBar()->OnZoomSelChange();
    EXPECT_DOUBLE_EQ(View().GetZoom(), 0.15);
    EXPECT_EQ(ZoomBox().currentText(), "15%");
}

TEST_F(FrameCommandsTest, FitCommandsExcludeEachOtherAndToggleBackToFreeZoom)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Step
    {
        u32 command;
        int mode;
    };
    // Trace: outward gives 2, inward switches to 1, inward again returns to free zoom 0, and the
    // same holds for outward.
    const Step steps[] = {
        {cmd::kFitOutward, 2}, {cmd::kFitInward, 1}, // switches from 2 to 1
        {cmd::kFitInward, 0},                        // the checked one again: free zoom
        {cmd::kFitInward, 1},  {cmd::kFitOutward, 2}, {cmd::kFitOutward, 0},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(Router().Execute(step.command));
        EXPECT_EQ(View().GetZoomMode(), step.mode) << step.command;
    }
    // Back at free zoom the box still shows the free zoom.
    EXPECT_EQ(ZoomBox().currentText(), "100%");
}

TEST_F(FrameCommandsTest, RotationsTurnByQuarterTurnsWithinOneTurn)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr double kQuarter = std::numbers::pi / 2;
    struct Step
    {
        u32 command;
        double angle;
    };
    // Left adds a quarter turn and right takes one away, with the angle wrapped into [0, 2π): from
    // 0 a right turn gives 3π/2, and a left turn from 3π/2 wraps to 0.
    const Step steps[] = {
        {cmd::kRotateLeft, kQuarter},      {cmd::kRotateRight, 0.0},
        {cmd::kRotateRight, 3 * kQuarter}, {cmd::kRotateRight, 2 * kQuarter},
        {cmd::kRotateLeft, 3 * kQuarter},  {cmd::kRotateLeft, 0.0},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(Router().Execute(step.command));
        // EXPECT_NEAR because sums of π/2 carry rounding error.
        EXPECT_NEAR(View().GetAngle(), step.angle, 1e-12) << step.command;
        EXPECT_GE(View().GetAngle(), 0.0);
        EXPECT_LT(View().GetAngle(), 2 * std::numbers::pi);
    }
}

TEST_F(FrameCommandsTest, MirrorTransparencyAndBorderCommands)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Router().Execute(cmd::kFlipHorizontally));
    EXPECT_TRUE(View().IsFlippedHorizontal());
    EXPECT_FALSE(View().IsFlippedVertical());
    ASSERT_TRUE(Router().Execute(cmd::kFlipVertically));
    // The two mirrors are independent: after horizontal, vertical and horizontal again, only the
    // vertical one is on.
    ASSERT_TRUE(Router().Execute(cmd::kFlipHorizontally));
    EXPECT_FALSE(View().IsFlippedHorizontal());
    EXPECT_TRUE(View().IsFlippedVertical());

    struct Step
    {
        u32 command;
        int mode;
    };
    // Each checkerboard command switches to its own mode and, when that mode is already on, back
    // to 0; from mode 1 the white command goes straight to 2.
    const Step steps[] = {
        {cmd::kTransparencyBlack, 1}, {cmd::kTransparencyWhite, 2}, {cmd::kTransparencyWhite, 0},
        {cmd::kTransparencyWhite, 2}, {cmd::kTransparencyBlack, 1}, {cmd::kTransparencyBlack, 0},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(Router().Execute(step.command));
        EXPECT_EQ(Frame().GetTransparencyMode(), step.mode) << step.command;
    }
    // Smooth scaling starts on, so the first execution turns it off and the second turns it back
    // on.
    for (bool smooth : {false, true}) {
        ASSERT_TRUE(Router().Execute(cmd::kSmoothScaling));
        EXPECT_EQ(Frame().GetSmoothScaling(), smooth);
    }

    // The border box sets the frame's border type.
    CToolbarComboBoxEx& border = *Frame().GetZoomToolBar()->GetBorderBox();
    // Choosing by text and then calling the box's handler stores the border type the frame
    // reports.
    border.setCurrentIndex(border.findText("Double white-black line"));
    Frame().GetZoomToolBar()->OnBorderSelChange();
    EXPECT_EQ(Frame().GetBorderType(), 4);
}

TEST_F(FrameCommandsTest, ChannelKeysWorkWhereverTheFocusIsAndTheModeStaysFromPictureToPicture)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Shortcuts fire only for the active window, so the frame is made active first.
    QApplication::setActiveWindow(&Frame());
    CMainStatusBar& status = *Frame().GetStatusBar();
    // The layout pane's index, which must exist for the text checks below.
    const int layoutPane = status.CommandToIndex(CMainStatusBar::kPaneLayout);
    ASSERT_GE(layoutPane, 0);
    struct Step
    {
        QWidget* focus;
        Qt::Key key;
        int mode;
        const char* named; // what the layout pane adds
    };
    // Ctrl+N sets mode N-1 whichever of the list, tree, view or zoom box has the focus; mode 0
    // adds no channel name to the pane.
    const Step steps[] = {
        {Frame().GetFileListView(), Qt::Key_3, 2, "R channel"},
        {Frame().GetFolderTreeView(), Qt::Key_6, 5, "A channel"},
        {&View(), Qt::Key_4, 3, "G channel"},
        {&ZoomBox(), Qt::Key_2, 1, "RGB, alpha ignored"},
        {Frame().GetFileListView(), Qt::Key_5, 4, "B channel"},
        {&View(), Qt::Key_1, 0, nullptr},
        {Frame().GetFileListView(), Qt::Key_3, 2, "R channel"},
    };
    // The six channel commands in mode order, so ids[mode] is the one that must be checked.
    const u32 ids[] = {cmd::kChannelRgba,  cmd::kChannelRgb,  cmd::kChannelRed,
                       cmd::kChannelGreen, cmd::kChannelBlue, cmd::kChannelAlpha};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "Ctrl+" << char(step.key) << " in "
                                        << step.focus->metaObject()->className());
        step.focus->setFocus(Qt::OtherFocusReason);
        Settle();
        // The focus must really be on the step's widget, or the key would not be shown to work
        // from there.
        ASSERT_EQ(QApplication::focusWidget(), step.focus);
        QTest::keyClick(step.focus, step.key, Qt::ControlModifier);
        Settle();
        EXPECT_EQ(Frame().GetChannelMode(), step.mode);
        Router().UpdateAll();
        Settle();
        // The layout pane's text after an update pass, checked for the channel name the step
        // expects.
        const QString layout = status.GetPaneText(layoutPane);
        if (step.named)
            EXPECT_TRUE(layout.endsWith(QStringLiteral(", ") + step.named)) << layout.toStdString();
        else
            EXPECT_FALSE(layout.contains("channel")) << layout.toStdString();
        // One of the six is checked, in the menu and on the image toolbar.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(MenuAction(ids[i])->isChecked(), i == step.mode) << i;
            EXPECT_EQ(Frame().GetZoomToolBar()->GetButton(ids[i])->isChecked(), i == step.mode)
                << i;
        }
    }

    // The next picture (a.bmp, red 200) is shown in the same mode: its red as grey.
    ASSERT_TRUE(Frame().SelectNextWithProvider(1, kKindImageFormat));
    Settle();
    EXPECT_TRUE(CurrentPath().endsWith("a.bmp")) << CurrentPath().toStdString();
    EXPECT_EQ(Frame().GetChannelMode(), 2);
    // grab paints the view, so the offscreen bitmap holds what was drawn.
    View().grab();
    const Bitmap* drawn = View().GetOffscreenBitmap();
    ASSERT_NE(drawn, nullptr);
    // The centre pixel of the offscreen bitmap, read as a 32-bit word from its scan line.
    const u32 centre =
        reinterpret_cast<const u32*>(drawn->ScanLine(drawn->Height() / 2))[drawn->Width() / 2];
    // In R channel mode the red 200 of a.bmp shows as grey, 200 = 0xC8 in each of the three colour
    // bytes; the top byte is masked off.
    EXPECT_EQ(centre & 0xFFFFFF, 0xC8C8C8u);
}

TEST_F(FrameCommandsTest, BarsAreAttachedInOneRowAtTheTop)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    CMainToolBar* main = Frame().GetMainToolBar();
    CZoomToolBar* image = Frame().GetZoomToolBar();
    ASSERT_TRUE(main && image && Frame().GetStatusBar());
    EXPECT_EQ(Frame().toolBarArea(main), Qt::TopToolBarArea);
    EXPECT_EQ(Frame().toolBarArea(image), Qt::TopToolBarArea);
    EXPECT_FALSE(Frame().toolBarBreak(image));
    // Same top edge, with the main bar wholly left of the image bar: one row, main first.
    EXPECT_EQ(main->geometry().top(), image->geometry().top());
    EXPECT_LT(main->geometry().right(), image->geometry().left());
    EXPECT_TRUE(main->isMovable() && image->isMovable());
    EXPECT_EQ(main->windowTitle(), "Standard");
    EXPECT_EQ(image->windowTitle(), "Image");
    EXPECT_EQ(GetWindowId(main), wid::kToolBar);
    EXPECT_EQ(GetWindowId(image), wid::kToolBar);
    EXPECT_EQ(Frame().statusBar(), Frame().GetStatusBar());
    EXPECT_EQ(GetWindowId(Frame().GetStatusBar()), wid::kStatusBar);
    // The status bar holds eight panes.
    EXPECT_EQ(Frame().GetStatusBar()->GetCount(), 8);
    EXPECT_FALSE(Frame().windowIcon().isNull());
    // The status bar describes the shown picture.
    Router().UpdateAll();
    CMainStatusBar& status = *Frame().GetStatusBar();
    // After UpdateAll the name pane shows the file, and the dimensions pane width x height @ bits
    // per pixel.
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(CMainStatusBar::kPaneName)), "b.bmp");
    EXPECT_EQ(status.GetPaneText(status.CommandToIndex(CMainStatusBar::kPaneDimensions)),
              "8 x 6 @ 24");
}

TEST_F(FrameCommandsTest, ViewMenuHidesAndShowsTheMainToolbarAndTheStatusBar)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* toolbarItem = MenuAction(cmd::kViewToolbar);
    QAction* statusItem = MenuAction(cmd::kViewStatusBar);
    ASSERT_TRUE(toolbarItem && statusItem);
    QWidget* main = Frame().GetMainToolBar();
    QWidget* image = Frame().GetZoomToolBar();
    QWidget* status = Frame().GetStatusBar();
    struct Step
    {
        QAction* item;
        bool mainShown, statusShown;
    };
    // Trace: the toolbar item hides the main toolbar, the status item hides the status bar, then
    // each shows its bar again; the image toolbar is never hidden.
    const Step steps[] = {
        {toolbarItem, false, true},
        {statusItem, false, false},
        {toolbarItem, true, false},
        {statusItem, true, true},
    };
    for (const Step& step : steps) {
        // The step's index in the table.
        SCOPED_TRACE(&step - steps);
        step.item->trigger();
        Settle();
        EXPECT_EQ(main->isVisible(), step.mainShown);
        EXPECT_TRUE(image->isVisible()); // the image toolbar stays
        EXPECT_EQ(status->isVisible(), step.statusShown);
        Router().UpdateAll();
        EXPECT_EQ(toolbarItem->isChecked(), step.mainShown);
        EXPECT_EQ(statusItem->isChecked(), step.statusShown);
        EXPECT_TRUE(toolbarItem->isEnabled() && statusItem->isEnabled());
    }
}

TEST_F(FrameCommandsTest, ChangeDirectory)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString title = Frame().windowTitle();
    const QString pictures = m_dir / "pictures";

    // Cancelled: nothing changes.
    g_chosenFolder.clear();
    ASSERT_TRUE(Router().Execute(cmd::kChangeDirectory));
    Settle();
    // One chooser call, started in the folder last listed.
    EXPECT_EQ(g_chooserCalls, 1);
    EXPECT_EQ(g_chooserStart, m_dir.Path()); // the folder the tree listed last
    EXPECT_EQ(CurrentPath(), m_dir / "b.bmp");
    EXPECT_EQ(Frame().windowTitle(), title);

    // An empty folder is listed, but the current path and the caption stay.
    g_chosenFolder = m_empty;
    ASSERT_TRUE(Router().Execute(cmd::kChangeDirectory));
    Settle();
    EXPECT_EQ(Frame().GetFileListView()->GetCurrentPath(), m_empty);
    EXPECT_TRUE(ListedNames().isEmpty());
    EXPECT_EQ(CurrentPath(), m_dir / "b.bmp");
    EXPECT_EQ(Frame().windowTitle(), title);

    // A folder with a picture: listed, its first entry shown, the caption names the folder.
    g_chosenFolder = pictures;
    ASSERT_TRUE(Router().Execute(cmd::kChangeDirectory));
    Settle();
    // The chooser now starts in the folder listed last, the empty one.
    EXPECT_EQ(g_chooserStart, m_empty);
    EXPECT_EQ(Frame().GetFileListView()->GetCurrentPath(), pictures);
    EXPECT_EQ(ListedNames(), QStringList{"c.bmp"});
    // The first entry of the listed folder becomes the shown picture.
    EXPECT_EQ(CurrentPath(), pictures + "/c.bmp");
    EXPECT_TRUE(View().HasImage());
    // The caption is the listed folder's path followed by the program's name.
    EXPECT_EQ(Frame().windowTitle(), pictures + " - Vistrel");
    QString treePath;
    // The tree's current node resolves to an Item whose path must be the chosen folder.
    if (QTreeWidgetItem* node = Frame().GetFolderTreeView()->currentItem())
        if (Item* item = CFolderTreeView::ItemOfNode(node)) item->GetPath(treePath);
    EXPECT_EQ(treePath, pictures);

    // A hidden folder, which the tree does not show, is listed all the same.
    const QString hidden = m_dir.MakeDir(QStringLiteral(".hidden"));
    g_chosenFolder = hidden;
    ASSERT_TRUE(Router().Execute(cmd::kChangeDirectory));
    Settle();
    EXPECT_EQ(Frame().GetFileListView()->GetCurrentPath(), hidden);
    // The tree has no node for the hidden folder, so none is current.
    EXPECT_EQ(Frame().GetFolderTreeView()->currentItem(), nullptr);
}

TEST(AboutBox, TextsIconAndOkButton)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "About Vistrel");
    EXPECT_EQ(about.GetVersionLabel()->text(), "Vistrel Version 1.0.beta");
    EXPECT_TRUE(about.GetNoticeLabel()->text().contains("Brenvik"));
    EXPECT_FALSE(about.GetIconLabel()->pixmap().isNull());
    // The OK button carries window id 1.
    EXPECT_EQ(GetWindowId(about.GetOkButton()), 1u);
    EXPECT_EQ(about.GetOkButton()->text(), "OK");
    EXPECT_EQ(GetWindowId(&about), res::kAboutDialog);
    // Each text fits its line.
    for (QLabel* label : {about.GetVersionLabel(), about.GetNoticeLabel()})
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
    // Clicking OK hides the shown box and leaves it accepted.
    about.show();
    about.GetOkButton()->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(FrameCommandsTest, AboutCommandShowsTheBoxModally)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QString caption;
    bool modal = false;
    QWidget* parent = nullptr;
    // Answers the box once it is up.
    QTimer poll;
    // The timer fires inside the modal loop that Execute enters, every 10 ms, until the box is up.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!about) return;
        caption = about->windowTitle();
        modal = about->isModal();
        parent = about->parentWidget();
        // OK is clicked on the About box; any other modal dialog is rejected, so the loop ends
        // either way and the checks report the difference.
        if (auto* dialog = dynamic_cast<CAboutDlg*>(about))
            dialog->GetOkButton()->click();
        else
            about->reject();
    });
    poll.start();
    // Execute returns only after the modal box has closed.
    ASSERT_TRUE(Router().Execute(cmd::kAbout));
    poll.stop();
    EXPECT_EQ(caption, "About Vistrel");
    EXPECT_TRUE(modal);
    EXPECT_EQ(parent, &Frame());
    // No modal widget is left once the command has returned.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FrameCommandsTest, ConvertCommandWritesTheShownPictureAndSelectsIt)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Router().IsEnabled(cmd::kConvert));
    QString caption;
    QStringList sources;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<ConvertDialog*>(QApplication::activeModalWidget());
        // The caption guard makes the poll act once, even if the dialog stays open for another
        // tick.
        if (!dialog || !caption.isEmpty()) return;
        caption = dialog->windowTitle();
        for (const ConversionEntry& entry : dialog->GetEntries())
            sources << entry.sourceName;
        dialog->GetOkButton()->click();
    });
    poll.start();
    // The dialog is closed with OK, which writes b.t beside b.bmp.
    ASSERT_TRUE(Router().Execute(cmd::kConvert));
    poll.stop();
    Settle();
    EXPECT_EQ(caption, "Convert image");
    EXPECT_EQ(sources, QStringList{"b.bmp"});
    EXPECT_TRUE(QFile::exists(m_dir / "b.t"));
    QStringList selected;
    Frame().GetFileListView()->GetSelectedNames(selected);
    // The written file becomes the file list's selection.
    EXPECT_EQ(selected, QStringList{"b.t"});

    // Nothing shown: the command is disabled.
    Frame().ShowFile(nullptr);
    EXPECT_FALSE(Router().IsEnabled(cmd::kConvert));
}

TEST_F(FrameCommandsTest, MenuTextsAndAccelerators)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QStringList titles;
    for (QAction* top : Frame().menuBar()->actions())
        titles << top->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Image", "&View", "&Help"}));

    // (menu, position, id, text); id 0 with no text is a separator.
    struct Entry
    {
        int menu, position;
        u32 id;
        const char* text;
    };
    // Positions count separators and submenu items, so Exit is at 3 after the separator at 2; an
    // id of 0 with text is a submenu's item.
    const Entry entries[] = {
        {0, 0, cmd::kReread, "&Reread\tCtrl+R"},
        {0, 1, cmd::kChangeDirectory, "&Change directory...\tCtrl+D"},
        {0, 2, 0, ""},
        {0, 3, cmd::kExit, "E&xit\tAlt+X"},
        {1, 0, cmd::kUndo, "&Undo\tCtrl+Z"},
        {1, 2, cmd::kCut, "Cu&t\tCtrl+X"},
        {1, 4, cmd::kPaste, "&Paste\tCtrl+V"},
        {2, 2, cmd::kRotate, "&Rotate..."},
        {2, 5, cmd::kFlipVertically, "Flip &vertically"},
        {2, 7, cmd::kConvert, "Convert image...\tCtrl+F"},
        {2, 9, 0, "C&hannels"},
        {2, 11, cmd::kNextLevel, "&Next level\tAlt+PgDown"},
        {2, 14, cmd::kPrevFrame, "Previous f&ace or page\tAlt+Shift+PgUp"},
        {3, 0, cmd::kViewToolbar, "&Toolbar"},
        {3, 1, cmd::kViewStatusBar, "&Status Bar"},
        {3, 5, cmd::kFileList, "File list"},
        {3, 7, 0, "Views arrangement"},
        {3, 9, cmd::kSmoothScaling, "Smooth scaling"},
        {4, 0, cmd::kAbout, "&About Vistrel..."},
    };
    const QList<QAction*> tops = Frame().menuBar()->actions();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.text);
        ASSERT_LT(e.menu, tops.size());
        const QList<QAction*> items = tops[e.menu]->menu()->actions();
        ASSERT_LT(e.position, items.size());
        QAction* item = items[e.position];
        EXPECT_EQ(CommandIdOf(item), e.id);
        EXPECT_EQ(item->text(), e.text);
        // Only the id-0 entries with empty text are separators.
        EXPECT_EQ(item->isSeparator(), e.id == 0 && *e.text == '\0');
    }
    // The Views arrangement submenu, position 7 of View, holds the two arrangement commands in
    // order.
    QMenu* arrangement = tops[3]->menu()->actions()[7]->menu();
    ASSERT_NE(arrangement, nullptr);
    ASSERT_EQ(arrangement->actions().size(), 2);
    EXPECT_EQ(CommandIdOf(arrangement->actions()[0]), cmd::kArrangeVertical);
    EXPECT_EQ(CommandIdOf(arrangement->actions()[1]), cmd::kArrangeHorizontal);

    // Every key of the window belongs to exactly one action, and it sends the table's command.
    std::map<QString, u32> keys;
    for (QAction* action : Frame().findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            // PortableText names keys the same on every platform, matching the names in the table
            // below.
            const QString name = key.toString(QKeySequence::PortableText);
            // A key already in the map belongs to another action, which fails here.
            EXPECT_EQ(keys.count(name), 0u) << "ambiguous key " << name.toStdString();
            keys[name] = CommandIdOf(action);
        }
    }
    // Several commands have two keys, such as Copy on Ctrl+C and Ctrl+Ins and Reread on Ctrl+R and
    // F5.
    const std::pair<const char*, u32> accelerators[] = {
        {"Alt+X", cmd::kExit},        {"Ctrl+C", cmd::kCopy},
        {"Ctrl+Ins", cmd::kCopy},     {"Shift+Del", cmd::kCut},
        {"Shift+Ins", cmd::kPaste},   {"Alt+Backspace", cmd::kUndo},
        {"Ctrl+F", cmd::kConvert},    {"Ctrl+R", cmd::kReread},
        {"F5", cmd::kReread},         {"Ctrl+D", cmd::kChangeDirectory},
        {"Ctrl+S", cmd::kFileSave},   {"F6", cmd::kNextPane},
        {"Shift+F6", cmd::kPrevPane},
        {"Alt+PgDown", cmd::kNextLevel},
        {"Alt+PgUp", cmd::kPrevLevel},
        {"Alt+Shift+PgDown", cmd::kNextFrame},
        {"Alt+Shift+PgUp", cmd::kPrevFrame},
    };
    for (const auto& [key, id] : accelerators) {
        ASSERT_TRUE(keys.count(key)) << key;
        EXPECT_EQ(keys[key], id) << key;
    }
    // The channels: Ctrl+1 to Ctrl+6 in command order.
    for (u32 i = 0; i < 6; ++i) {
        const QString key = QStringLiteral("Ctrl+%1").arg(i + 1);
        ASSERT_TRUE(keys.count(key)) << key.toStdString();
        // Channel ids are consecutive from kChannelRgba, so Ctrl+1 is the first channel command
        // and Ctrl+6 the sixth.
        EXPECT_EQ(keys[key], cmd::kChannelRgba + i) << key.toStdString();
    }
}

TEST_F(FrameCommandsTest, HoveredMenuItemShowsItsPromptInTheMessagePane)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    CMainStatusBar& status = *Frame().GetStatusBar();
    // Command id 0 selects the message pane.
    const int messagePane = status.CommandToIndex(0);
    ASSERT_GE(messagePane, 0);
    Router().UpdateAll();
    EXPECT_EQ(status.GetPaneText(messagePane), "Ready");

    // The File menu opened from the menu bar, as a click on it opens it.
    QMenuBar* bar = Frame().menuBar();
    QMenu* file = bar->actions()[0]->menu();
    QAction* reread = file->actions()[0];
    ASSERT_EQ(CommandIdOf(reread), cmd::kReread);
    // Making the File title active opens its menu as a click would.
    bar->setActiveAction(bar->actions()[0]);
    Settle();
    ASSERT_TRUE(file->isVisible());
    // The active item's prompt goes into the status bar's current message and the message pane.
    file->setActiveAction(reread);
    Settle();
    EXPECT_EQ(status.currentMessage(), "Refresh view");
    EXPECT_EQ(status.GetPaneText(messagePane), "Refresh view");
    file->setActiveAction(file->actions()[1]);
    Settle();
    EXPECT_EQ(status.GetPaneText(messagePane), CommandPrompt(cmd::kChangeDirectory));
    // Closing the menu puts the idle text back.
    file->close();
    Settle();
    EXPECT_EQ(status.GetPaneText(messagePane), "Ready");

    // The toolbar buttons' tips.
    EXPECT_EQ(Frame().GetMainToolBar()->GetButton(cmd::kReread)->toolTip(), "Refresh");
    EXPECT_EQ(Frame().GetMainToolBar()->GetButton(cmd::kAbout)->toolTip(), "About");
    EXPECT_EQ(Frame().GetZoomToolBar()->GetButton(cmd::kConvert)->toolTip(), "Convert");
}

// ---------------------------------------------------------------------------------------------
// Files dropped on the window

class FrameDropTest : public FrameCommandsTest
{
protected:
    // A drag carrying the given local files.
    static std::unique_ptr<QMimeData> Files(const QStringList& paths)
    {
        // Each path becomes a local file URL, the form a file drag carries.
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }
    // Drags data over the window as a source offering these actions and preferring a move
    // where it offers one; returns whether it was accepted, and the action accepted.
    bool Enter(const QMimeData& data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction,
               Qt::DropAction* accepted = nullptr)
    {
        QDragEnterEvent enter(QPoint(50, 50), offered, &data, Qt::LeftButton, Qt::NoModifier);
        // Where a move is offered the drag proposes it, so the accepted action shows whether the
        // window keeps or overrides the drag's preference.
        if (offered & Qt::MoveAction) enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(&Frame(), &enter);
        // accepted receives the action the window settled on during entry.
        if (accepted) *accepted = enter.dropAction();
        return enter.isAccepted();
    }
    // Drops data with modifiers held; returns the action the drag's source is told of. As the
    // X11 platform does for another program's drag, the drop offers only the action accepted
    // while dragging.
    Qt::DropAction Drop(const QMimeData& data, Qt::KeyboardModifiers modifiers,
                        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
    {
        // The drop goes to the widget that accepted the drag's entry.
        Qt::DropAction accepted = Qt::IgnoreAction;
        EXPECT_TRUE(Enter(data, offered, &accepted));
        QDropEvent drop(QPointF(50, 50), accepted | Qt::IgnoreAction, &data, Qt::LeftButton,
                        modifiers);
        QApplication::sendEvent(&Frame(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        Settle();
        // The action the drag's source is told to take with its files.
        return drop.dropAction();
    }
    bool Undo()
    {
        // Undo reports whether the Undo menu item is enabled after an update pass; it does not
        // execute it.
        Router().UpdateAll();
        QAction* item = MenuAction(cmd::kUndo);
        EXPECT_NE(item, nullptr);
        return item && item->isEnabled();
    }

    TempDir m_source;
    MessageScript m_messages;
};

TEST_F(FrameDropTest, OnlyLocalFilesAreAccepted)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The frame takes drops, but only ones carrying local files.
    EXPECT_TRUE(Frame().acceptDrops());
    const QString file = m_source.WriteFile("x.bmp", SmallBmp(qRgb(1, 2, 3)));
    EXPECT_TRUE(Enter(*Files({file})));
    QMimeData text;
    text.setText(file);
    // Plain text naming the file does not count as a file drop.
    EXPECT_FALSE(Enter(text));
    QMimeData web;
    web.setUrls({QUrl("https://example.org/x.bmp")});
    EXPECT_FALSE(Enter(web));
}

TEST_F(FrameDropTest, DropCopiesOrWithShiftMovesIntoTheCurrentFolderAndUndoReversesIt)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(Undo()); // nothing dropped yet
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        bool moved;
    };
    // No modifier copies and Shift moves; each pass removes its source files, so the next pass
    // writes them anew.
    for (const Case& c : {Case{Qt::NoModifier, false}, Case{Qt::ShiftModifier, true}}) {
        SCOPED_TRACE(c.moved ? "move" : "copy");
        const QString x = m_source.WriteFile("x.bmp", SmallBmp(qRgb(1, 2, 3)));
        const QString y = m_source.WriteFile("y.bmp", SmallBmp(qRgb(4, 5, 6)));
        // The program the files came from is never asked to remove them itself.
        EXPECT_EQ(Drop(*Files({x, y}), c.modifiers), Qt::CopyAction);
        EXPECT_TRUE(QFile::exists(m_dir / "x.bmp"));
        EXPECT_TRUE(QFile::exists(m_dir / "y.bmp"));
        EXPECT_EQ(QFile::exists(x), !c.moved);
        EXPECT_EQ(QFile::exists(y), !c.moved);
        // The file list is refreshed to show the dropped files.
        EXPECT_TRUE(ListedNames().contains("x.bmp") && ListedNames().contains("y.bmp"));
        EXPECT_TRUE(m_messages.Shown().isEmpty());

        // Undo is offered after the drop and is then executed through the router.
        ASSERT_TRUE(Undo());
        ASSERT_TRUE(Router().Execute(cmd::kUndo));
        Settle();
        EXPECT_FALSE(QFile::exists(m_dir / "x.bmp"));
        EXPECT_FALSE(QFile::exists(m_dir / "y.bmp"));
        EXPECT_TRUE(QFile::exists(x)); // a moved file is back where it came from
        EXPECT_TRUE(QFile::exists(y));
        EXPECT_FALSE(ListedNames().contains("x.bmp"));
        // One undo is all; the item is disabled again afterwards.
        EXPECT_FALSE(Undo());
        QFile::remove(x);
        QFile::remove(y);
    }
}

// Whatever the source offers, it is never told "move": it would remove its files, and with
// them the only originals of a copy that undo may take back.
TEST_F(FrameDropTest, TheSourceIsNeverToldToRemoveItsFiles)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case
    {
        Qt::DropActions offered;
        Qt::DropAction reported;
    };
    // The reported action is copy where copy is offered, link where only move and link are, and
    // ignore where only move is.
    const Case cases[] = {
        {Qt::CopyAction | Qt::MoveAction, Qt::CopyAction},
        {Qt::CopyAction, Qt::CopyAction},
        {Qt::MoveAction | Qt::LinkAction, Qt::LinkAction},
        {Qt::MoveAction, Qt::IgnoreAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.offered));
        const QString x = m_source.WriteFile("x.bmp", SmallBmp(qRgb(1, 2, 3)));
        EXPECT_EQ(Drop(*Files({x}), Qt::NoModifier, c.offered), c.reported);
        // The copy is removed afterwards, so the next case meets no existing name.
        EXPECT_TRUE(QFile::exists(m_dir / "x.bmp")); // the copy was made all the same
        EXPECT_TRUE(QFile::remove(m_dir / "x.bmp"));
    }
}

TEST_F(FrameDropTest, DropOnAFolderPathGoesIntoThatFolder)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The current path is a name inside the empty folder, so that folder takes the drop.
    Frame().SetCurrentPath(m_empty + "/!", true);
    Settle();
    const QString x = m_source.WriteFile("x.bmp", SmallBmp(qRgb(1, 2, 3)));
    Drop(*Files({x}), Qt::NoModifier);
    EXPECT_TRUE(QFile::exists(m_empty + "/x.bmp"));
    EXPECT_FALSE(QFile::exists(m_dir / "x.bmp"));
    // The list shows the folder the file went to, now holding only it.
    EXPECT_EQ(ListedNames(), QStringList{"x.bmp"});
}

// The folder the tree shows selected takes the drop, also an empty one (which leaves the
// current path and the title as they were); the message pane says where the files will go, and
// whether they will be copied or moved, while they are dragged over the window.
TEST_F(FrameDropTest, ADropGoesToTheFolderTheTreeShowsAndTheMessagePaneSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Selecting the empty folder in the tree lists it but keeps the shown picture.
    Frame().GetFolderTreeView()->SelectPath(m_empty);
    Settle();
    ASSERT_EQ(Frame().GetFileListView()->GetCurrentPath(), m_empty);
    ASSERT_EQ(CurrentPath(), m_dir / "b.bmp");
    CMainStatusBar& status = *Frame().GetStatusBar();
    const int messagePane = status.CommandToIndex(0);
    const QString x = m_source.WriteFile("x.bmp", SmallBmp(qRgb(1, 2, 3)));
    const std::unique_ptr<QMimeData> files = Files({x});

    ASSERT_TRUE(Enter(*files));
    // Entering with no modifier announces a copy to that folder.
    EXPECT_EQ(status.GetPaneText(messagePane), "Copy to " + m_empty);
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        QString message;
    };
    for (const Case& c : {Case{Qt::ShiftModifier, "Move to " + m_empty},
                          Case{Qt::NoModifier, "Copy to " + m_empty}}) {
        // Drag moves update the text as Shift is pressed and let go.
        QDragMoveEvent move(QPoint(60, 60), Qt::CopyAction | Qt::MoveAction, files.get(),
                            Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(&Frame(), &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(status.GetPaneText(messagePane), c.message);
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(&Frame(), &leave);
    // Leaving the window puts the idle text back.
    EXPECT_EQ(status.GetPaneText(messagePane), "Ready");

    Drop(*files, Qt::NoModifier);
    // After the drop the message pane is back to idle.
    EXPECT_EQ(status.GetPaneText(messagePane), "Ready");
    EXPECT_TRUE(QFile::exists(m_empty + "/x.bmp"));
    EXPECT_FALSE(QFile::exists(m_dir / "x.bmp"));
    EXPECT_EQ(ListedNames(), QStringList{"x.bmp"});
}

TEST_F(FrameDropTest, NameCollisionIsAskedAndAReplacingDropCannotBeUndone)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QByteArray original = ReadWholeFile(m_dir / "b.bmp");
    const QByteArray other = SmallBmp(qRgb(9, 9, 9));
    ASSERT_NE(original, other);
    // A different picture under the name of one already in the folder.
    const QString b = m_source.WriteFile("b.bmp", other);

    // Skipped: nothing changed, nothing to undo.
    m_messages.Answer(kIdNo);
    // One No answer: the only collision is skipped.
    Drop(*Files({b}), Qt::NoModifier);
    ASSERT_EQ(m_messages.Shown().size(), 1);
    EXPECT_TRUE(m_messages.Shown()[0].text.contains("b.bmp"));
    EXPECT_EQ(ReadWholeFile(m_dir / "b.bmp"), original);
    // Skipping the only file changed nothing, so there is nothing to undo.
    EXPECT_FALSE(Undo());

    // Replaced: the drop took something that undo cannot give back.
    m_messages.Clear();
    m_messages.Answer(kIdYes);
    // Yes replaces b.bmp, which makes this drop impossible to undo.
    Drop(*Files({b}), Qt::NoModifier);
    EXPECT_EQ(m_messages.Shown().size(), 1);
    EXPECT_EQ(ReadWholeFile(m_dir / "b.bmp"), other);
    EXPECT_FALSE(Undo());
}
} // namespace

/*
 * Tests CRollupCtrl, a scrolling column of titled pages that open and close, by building it
 * through the Rollup helper and driving it with synthetic wheel, mouse, click and menu-command
 * events. A table of ScrollCase rows feeds one parameterised test that compares the scroll offset
 * and content height after each action. The plain tests check geometry, the thumb, painting,
 * focus, the context menu and who owns a page. The numbers rest on a 200 × 200 control where each
 * page slot takes 21 pixels plus its page's height when open, the thumb moves in a 196-pixel
 * track, and one wheel notch moves 30 pixels.
 */
#include "controls/rollup_ctrl.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <vector>

namespace {
// A 200 x 200 control (no border) with pages of the given heights, open as the mask says.
struct Rollup
{
    // Pages are 150 wide at the given heights and are added closed. A second pass opens page i
    // when bit i of openMask is set, so the default ~0u opens every page and 0 opens none.
    explicit Rollup(std::vector<int> heights, unsigned openMask = ~0u)
    {
        ctrl.resize(200, 200);
        ctrl.show();
        for (size_t i = 0; i < heights.size(); ++i) {
            auto* page = new QWidget(&ctrl);
            page->resize(150, heights[i]);
            pages.push_back(page);
            ctrl.AddPage(QStringLiteral("Page %1").arg(i), page);
        }
        for (size_t i = 0; i < heights.size(); ++i)
            if (openMask & (1u << i)) ctrl.SetPageOpen(int(i), true, false);
    }
    QPushButton* Title(int i) const { return ctrl.GetEntry(i)->titleButton; }

    CRollupCtrl ctrl;
    std::vector<QWidget*> pages;
};

// Sends a vertical wheel event of delta at (50, 50) inside the widget; -120 is one notch down.
void Wheel(QWidget& w, int delta)
{
    QWheelEvent event(QPointF(50, 50), w.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}

// On a release no button is held. A move reports Qt::NoButton as its button but keeps button among
// the held ones, as during a drag. A global of (-1, -1) means the local point is mapped to the
// screen; the drag cases pass their own global points because the distance dragged is measured on
// those.
void Mouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint global = QPoint(-1, -1))
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    const QPointF globalPos = global.x() < 0 ? w.mapToGlobal(QPointF(pos)) : QPointF(global);
    QMouseEvent event(type, QPointF(pos), globalPos,
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(&w, &event);
}

// Scrolls to the bottom with the wheel.
void ScrollToBottom(Rollup& r)
{
    // Forty notches of 30 pixels make 1200, more than the largest range in these cases (300), so
    // the bottom is reached.
    for (int i = 0; i < 40; ++i)
        Wheel(r.ctrl, -120);
}

// One table row: the page heights and open mask to build, an optional action (nullptr does
// nothing), and the expected GetScrollOffset and GetContentHeight afterwards. Offsets are zero or
// negative and tell how far the content has moved up.
struct ScrollCase
{
    const char* name;
    std::vector<int> heights;
    unsigned openMask;
    std::function<void(Rollup&)> action;
    int offset;
    int content;
};

class RollupScroll : public testing::TestWithParam<ScrollCase>
{
};

TEST_P(RollupScroll, OffsetAndContentHeight)
{
    const ScrollCase& c = GetParam();
    Rollup r(c.heights, c.openMask);
    if (c.action) c.action(r);
    EXPECT_EQ(r.ctrl.GetScrollOffset(), c.offset);
    EXPECT_EQ(r.ctrl.GetContentHeight(), c.content);
}

const ScrollCase kScrollCases[] = {
    {"OnePageFits", {100}, 1, nullptr, 0, 121},
    {"OnePageWheelDoesNothing", {100}, 1, [](Rollup& r) { Wheel(r.ctrl, -120); }, 0, 121},
    // Three pages of 437 pixels together: content 3 x 21 + 437 = 500.
    {"WheelDownOneNotch", {150, 150, 137}, 7, [](Rollup& r) { Wheel(r.ctrl, -120); }, -30, 500},
    {"WheelStopsAtTheBottom", {150, 150, 137}, 7, ScrollToBottom, -300, 500},
    {"WheelUpStopsAtTheTop",
     {150, 150, 137},
     7,
     [](Rollup& r) {
         // Down one notch gives -30. Three notches up would give +60, which is clamped to the top
         // at 0.
         Wheel(r.ctrl, -120);
         Wheel(r.ctrl, 360);
     },
     0,
     500},
    {"HalfNotchesAddUp",
     {150, 150, 137},
     7,
     [](Rollup& r) {
         // Two half notches add up to one notch of 30 pixels. The third half is held back and does
         // not yet scroll, so the offset stays -30.
         Wheel(r.ctrl, -60);
         Wheel(r.ctrl, -60);
         Wheel(r.ctrl, -60);
     },
     -30,
     500},
    {"CollapsingTheLastAtTheBottomKeepsTheBottom",
     {150, 150, 137},
     7,
     [](Rollup& r) {
         ScrollToBottom(r);
         // At the bottom (-300), closing page 2 takes away its 137 pixels, leaving content 363.
         // The offset becomes 200 - 363 = -163, so the last slot still ends at the bottom edge
         // rather than leaving a gap.
         r.ctrl.SetPageOpen(2, false, false);
     },
     200 - 363,
     363},
    {"CollapsingUntilEverythingFitsReturnsToTheTop",
     {150, 150, 137},
     7,
     [](Rollup& r) {
         ScrollToBottom(r);
         // With every page closed only 3 × 21 = 63 pixels remain, which fit in 200, so the offset
         // returns to 0.
         r.ctrl.SetAllPagesOpen(false);
     },
     0,
     63},
    // Page 2's slot starts at 21 + 150 + 21 = 192; opened it would not fit, so its title goes
    // to the top as far as the bottom allows (content 363: offset 200 - 363).
    {"OpeningAPageThatDoesNotFitRevealsIt",
     {150, 150, 150},
     1,
     [](Rollup& r) { r.Title(2)->click(); },
     -163,
     363},
    {"OpeningAPageThatFitsDoesNotScroll",
     {20, 20, 20},
     1,
     [](Rollup& r) { r.Title(1)->click(); },
     0,
     103},
    // Thumb 79 high in a 196-pixel track; a press below it puts its bottom at the cursor.
    {"PressBelowTheThumb",
     {150, 150, 137},
     7,
     [](Rollup& r) { Mouse(r.ctrl, QEvent::MouseButtonPress, QPoint(197, 190)); },
     -((190 - 79) * 500) / 196,
     500},
    {"ThumbDragFollowsTheCursor",
     {150, 150, 137},
     7,
     [](Rollup& r) {
         // The press at y 190 puts the thumb's top at 190 - 79 = 111. Dragging to y 120 moves the
         // top to 41, which maps to -(41 × 500) / 196 = -104. The move after the release must
         // leave that value alone.
         Mouse(r.ctrl, QEvent::MouseButtonPress, QPoint(197, 190));
         Mouse(r.ctrl, QEvent::MouseMove, QPoint(197, 120));
         Mouse(r.ctrl, QEvent::MouseButtonRelease, QPoint(197, 120));
         Mouse(r.ctrl, QEvent::MouseMove, QPoint(197, 180)); // released: no effect
     },
     -((120 - 79) * 500) / 196,
     500},
    {"PressOutsideTheStripDoesNotScroll",
     {150, 150, 137},
     7,
     [](Rollup& r) { Mouse(r.ctrl, QEvent::MouseButtonPress, QPoint(150, 190)); },
     0,
     500},
    {"DraggingAPageBackgroundScrolls",
     {150, 150, 137},
     7,
     [](Rollup& r) {
         QWidget& page = *r.pages[0];
         // Page 0's background is dragged up 40 screen pixels (global y 300 to 260), which scrolls
         // by -40. The move with Shift held is ignored, so its further 60 pixels never count.
         Mouse(page, QEvent::MouseButtonPress, QPoint(5, 50), Qt::LeftButton, Qt::NoModifier,
               QPoint(300, 300));
         Mouse(page, QEvent::MouseMove, QPoint(5, 10), Qt::LeftButton, Qt::NoModifier,
               QPoint(300, 260));
         Mouse(page, QEvent::MouseMove, QPoint(5, 0), Qt::LeftButton, Qt::ShiftModifier,
               QPoint(300, 200)); // a key held: no move
         Mouse(page, QEvent::MouseButtonRelease, QPoint(5, 0), Qt::LeftButton, Qt::NoModifier,
               QPoint(300, 200));
     },
     -40,
     500},
    {"MiddleButtonDragScrollsToo",
     {150, 150, 137},
     7,
     [](Rollup& r) {
         QWidget& page = *r.pages[1];
         // Here the local y moves 40 but the global y moves 50. The expected -50 shows that the
         // global distance is the one applied.
         Mouse(page, QEvent::MouseButtonPress, QPoint(5, 50), Qt::MiddleButton, Qt::NoModifier,
               QPoint(300, 300));
         Mouse(page, QEvent::MouseMove, QPoint(5, 10), Qt::MiddleButton, Qt::NoModifier,
               QPoint(300, 250));
         Mouse(page, QEvent::MouseButtonRelease, QPoint(5, 0), Qt::MiddleButton, Qt::NoModifier,
               QPoint(300, 250));
     },
     -50,
     500},
    {"DraggingWhenEverythingFitsDoesNothing",
     {100},
     1,
     [](Rollup& r) {
         QWidget& page = *r.pages[0];
         // A single 121-pixel page fits in 200 and leaves no range, so the drag changes nothing.
         Mouse(page, QEvent::MouseButtonPress, QPoint(5, 50), Qt::LeftButton, Qt::NoModifier,
               QPoint(300, 300));
         Mouse(page, QEvent::MouseMove, QPoint(5, 10), Qt::LeftButton, Qt::NoModifier,
               QPoint(300, 260));
         Mouse(page, QEvent::MouseButtonRelease, QPoint(5, 0));
     },
     0,
     121},
    {"ContextMenuClosesAll",
     {150, 150, 137},
     7,
     [](Rollup& r) {
         ScrollToBottom(r);
         // Close-all from the context menu, given at the bottom, ends like SetAllPagesOpen(false):
         // content 63 and offset 0.
         r.ctrl.OnCommand(CRollupCtrl::kCmdCloseAll);
     },
     0,
     63},
    {"ContextMenuTogglesOnePage",
     {150, 150, 137},
     0,
     [](Rollup& r) { r.ctrl.OnCommand(CRollupCtrl::kCmdFirstPage + 1); },
     0,
     213},
};

// Each instance is named after its row's name field, so the names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RollupScroll, testing::ValuesIn(kScrollCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RollupCtrl, PlacesFramesTitlesAndPages)
{
    // Page 0, 100 high, is open: its frame is 120 high from y 0, its title is 18 high, and the
    // page sits under the title at y 18. Page 1 is closed: its frame is 16 high at y 121, and the
    // content is 121 + 21 = 142. Frames are inset 2 pixels from the left, titles and pages 6.
    // There is no index 2, so IsPageOpen(2) reports false.
    Rollup r({100, 40}, 1); // page 0 open, page 1 closed
    const int w = 200 - CRollupCtrl::kScrollBarWidth;
    const RollupEntry& open = *r.ctrl.GetEntry(0);
    EXPECT_EQ(open.frame->geometry(), QRect(2, 0, w - 3, 120));
    EXPECT_EQ(open.titleButton->geometry(), QRect(6, 0, w - 12, 18));
    EXPECT_EQ(r.pages[0]->geometry(), QRect(6, 18, w - 12, 100));
    EXPECT_TRUE(r.pages[0]->isVisible());
    EXPECT_TRUE(open.titleButton->isChecked());

    const RollupEntry& closed = *r.ctrl.GetEntry(1);
    EXPECT_EQ(closed.frame->geometry(), QRect(2, 121, w - 3, 16));
    EXPECT_EQ(closed.titleButton->geometry(), QRect(6, 121, w - 12, 18));
    EXPECT_FALSE(r.pages[1]->isVisible());
    EXPECT_FALSE(closed.titleButton->isChecked());
    EXPECT_EQ(r.ctrl.GetContentHeight(), 142);
    EXPECT_TRUE(r.ctrl.IsPageOpen(0));
    EXPECT_FALSE(r.ctrl.IsPageOpen(1));
    EXPECT_FALSE(r.ctrl.IsPageOpen(2));
}

TEST(RollupCtrl, AddPageInsertsAtIndexAndRefusesNull)
{
    Rollup r({30, 30}, 0);
    // A null page is refused with -1. Index 0 inserts in front of the pages already there, and 99,
    // beyond the end, appends as index 3. All four pages are closed, so the content is 4 × 21 and
    // the former first title moves down to y 21.
    EXPECT_EQ(r.ctrl.AddPage(QStringLiteral("null"), nullptr), -1);
    auto* first = new QWidget(&r.ctrl);
    first->resize(100, 30);
    EXPECT_EQ(r.ctrl.AddPage(QStringLiteral("First"), first, false, 0), 0);
    EXPECT_EQ(r.ctrl.AddPage(QStringLiteral("Last"), new QWidget(&r.ctrl), false, 99), 3);
    EXPECT_EQ(r.ctrl.GetEntry(0)->title, QStringLiteral("First"));
    EXPECT_EQ(r.ctrl.GetEntry(1)->title, QStringLiteral("Page 0"));
    EXPECT_EQ(r.ctrl.GetContentHeight(), 4 * 21);
    EXPECT_EQ(r.ctrl.GetEntry(1)->titleButton->y(), 21);
}

TEST(RollupCtrl, ThumbFollowsTheOffset)
{
    Rollup r({150, 150, 137});
    int top = -1, height = -1;
    // With 500 pixels of content in 200, the thumb is the 196-pixel track less the hidden share:
    // 196 - (300 × 196) / 500 = 196 - 117 = 79. At offset -300 its top is 117.
    r.ctrl.GetThumb(top, height);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(height, 196 - (300 * 196) / 500);
    ScrollToBottom(r);
    r.ctrl.GetThumb(top, height);
    EXPECT_EQ(top, (300 * 196) / 500);

    Rollup fits({100});
    fits.ctrl.GetThumb(top, height);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(height, 196); // the thumb fills the track
}

TEST(RollupCtrl, PaintsTheStripThumbAndTrack)
{
    Rollup r({150, 150, 137});
    ScrollToBottom(r); // thumb top 117, height 79
    const QImage image = r.ctrl.grab().toImage();
    // x 197 falls in the scroll strip at the right edge, and the track starts at y 2. So y 129 and
    // y 195 are inside the thumb, drawn in (150, 180, 180), and y 52 is in the black track above
    // it.
    const int x = 200 - 6 + 3;
    EXPECT_EQ(image.pixelColor(x, 2 + 117 + 10), QColor(150, 180, 180));
    EXPECT_EQ(image.pixelColor(x, 2 + 50), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(x, 2 + 117 + 79 - 1), QColor(150, 180, 180));
}

TEST(RollupCtrl, TitleButtonsNeverTakeTheFocus)
{
    Rollup r({50, 50}, 0);
    EXPECT_EQ(r.Title(0)->focusPolicy(), Qt::NoFocus);
    r.Title(0)->click();
    EXPECT_TRUE(r.ctrl.IsPageOpen(0));
    EXPECT_FALSE(r.Title(0)->hasFocus());
    r.Title(0)->click();
    EXPECT_FALSE(r.ctrl.IsPageOpen(0));
}

TEST(RollupCtrl, ContextMenuListsThePagesWithTheirState)
{
    CRollupCtrl ctrl;
    ctrl.resize(200, 200);
    for (const char* title : {"File name", "Image format"}) {
        auto* page = new QWidget(&ctrl);
        page->resize(150, 40);
        ctrl.AddPage(QString::fromUtf8(title), page);
    }
    ctrl.SetPageOpen(0, true, false);
    // The menu holds open-all (data 256), close-all (257) and a separator, then one checkable
    // entry per page in page order. The entries' data counts on from 258, and each check mark
    // mirrors whether that page is open.
    const QList<QAction*> actions = ctrl.BuildContextMenu()->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Ouvrir les pages..."));
    EXPECT_EQ(actions[0]->data().toUInt(), 256u);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Fermer les pages..."));
    EXPECT_EQ(actions[1]->data().toUInt(), 257u);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("File name"));
    EXPECT_TRUE(actions[3]->isChecked());
    EXPECT_EQ(actions[3]->data().toUInt(), 258u);
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Image format"));
    EXPECT_FALSE(actions[4]->isChecked());

    ctrl.OnCommand(CRollupCtrl::kCmdOpenAll);
    EXPECT_TRUE(ctrl.IsPageOpen(1));
}

TEST(RollupCtrl, APageLeftToItsOwnerOutlivesTheControl)
{
    // A page added with false is only lent to the control: when the control is destroyed, the page
    // loses its parent but survives. One added with true is deleted along with the control.
    // QPointer becomes null once its widget is deleted, which is what the checks read, and the
    // test deletes the kept page itself.
    auto ctrl = std::make_unique<CRollupCtrl>();
    QPointer<QWidget> kept = new QWidget(ctrl.get());
    QPointer<QWidget> owned = new QWidget(ctrl.get());
    ctrl->AddPage(QStringLiteral("kept"), kept, false);
    ctrl->AddPage(QStringLiteral("owned"), owned, true);
    ctrl.reset();
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept->parentWidget(), nullptr);
    EXPECT_TRUE(owned.isNull());
    delete kept.data();
}
} // namespace

/*
 * Tests the two-pane splitter window. It covers how the bar position reacts to resizing under each
 * resize rule and its clamps, and where captions, close buttons and pane clients lie. It also
 * covers dragging the bar with the mouse, collapsing and hiding panes (including in a nested
 * splitter), caption highlighting and view hooks, view identifiers and the glyph images. Most
 * tests build a Rig, which is a shown host holding one splitter with two focusable panes. They
 * drive it with synthetic mouse events or direct calls. Results are read through the splitter's
 * getters or from pixels of a grab of the splitter.
 */
#include "controls/bi_splitter_view.h"
#include "controls/bi_splitter_wnd.h"
#include "controls/window_id.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {
// A rectangle from its edges (right and bottom exclusive), as the layout rules state them.
QRect E(int left, int top, int right, int bottom)
{
    // E(0, 150, 400, 153) gives QRect(0, 150, 400, 3), so a 3-pixel bar at 150 can be written by
    // its edges.
    return QRect(left, top, right - left, bottom - top);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    // A press and a move report the left button as held, and a release reports none held. Only the
    // press and the release name the left button as the one that changed, as in a real drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // The global position is mapped from the widget, so code reading either coordinate sees the
    // same point.
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Click(QWidget* w, QPoint pos)
{
    Mouse(w, QEvent::MouseButtonPress, pos);
    Mouse(w, QEvent::MouseButtonRelease, pos);
}

// Which way the black triangle in area of image points: 'L', 'R', 'U', 'D', or '?'.
char ArrowDirection(const QImage& image, const QRect& area)
{
    // Builds the bounding box of fully opaque, pure black pixels only; anti-aliased or coloured
    // pixels are ignored. An area with no such pixel gives '?'.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255 && qGray(image.pixel(x, y)) == 0)
                box |= QRect(x, y, 1, 1);
    if (box.isEmpty()) return '?';
    const auto count = [&](bool column, int at) {
        int n = 0;
        for (int k = column ? box.top() : box.left(); k <= (column ? box.bottom() : box.right());
             ++k) {
            const QRgb p = column ? image.pixel(at, k) : image.pixel(k, at);
            n += qAlpha(p) == 255 && qGray(p) == 0;
        }
        return n;
    };
    // A tall box points left or right. The triangle's base column holds more black pixels than its
    // tip column, so fewer on the left means the tip is there and the answer is 'L'. A wide box
    // compares its top and bottom rows the same way. Equal counts give '?'.
    if (box.height() > box.width()) {
        const int left = count(true, box.left()), right = count(true, box.right());
        return left < right ? 'L' : right < left ? 'R' : '?';
    }
    const int top = count(false, box.top()), bottom = count(false, box.bottom());
    return top < bottom ? 'U' : bottom < top ? 'D' : '?';
}

struct Pane : QWidget, CView
{
    // Strong focus lets setFocus and caption clicks give the pane keyboard focus, which the
    // caption highlight test depends on.
    explicit Pane(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QWidget* GetWidget() override { return this; }
};

struct FrameHost : QWidget, CViewHost
{
    // Remembers the last view the splitter made active, so tests can compare it with a pane
    // window.
    CView* active = nullptr;
    void SetActiveView(CView* view) override { active = view; }
    CView* GetActiveView() const override { return active; }
};

// A shown host with one splitter at (0, 0) of the given size and two pane windows.
struct Rig
{
    FrameHost host;
    CBiSplitterWnd* splitter = new CBiSplitterWnd;
    QWidget* windows[2] = {};

    Rig(u32 style, QSize size, u32 flags0 = 0, u32 flags1 = 0)
    {
        // The host is shown before the splitter is created and is 40 pixels larger each way, so
        // the splitter sits wholly inside a visible window.
        host.resize(size + QSize(40, 40));
        host.show();
        EXPECT_TRUE(splitter->Create(&host, style, 59648));
        splitter->setGeometry(QRect(QPoint(0, 0), size));
        const u32 flags[2] = {flags0, flags1};
        for (int i = 0; i < 2; ++i) {
            // The pane views get identifiers 11 and 12 and the captions Folders and Image view.
            // Later tests look panes and windows up by these identifiers.
            windows[i] = splitter->CreateView([](QWidget* p) { return new Pane(p); }, 11 + i);
            splitter->SetPane(i, flags[i], i ? "Image view" : "Folders", windows[i]);
        }
    }
    QImage Grab() { return splitter->grab().toImage(); }
};

constexpr u32 kMainPane = 0x715; // border 1, single edge, small caption, flat, close, collapse
constexpr u32 kListPane = 0x516; // border 2, single edge, small caption, flat, collapse
} // namespace

TEST(BiSplitter, ResizeRulesAndClamp)
{
    struct Case
    {
        const char* what;
        u32 style, flags0, flags1;
        QSize before, after;
        int pos, expected;
    };
    // The expected positions follow the case names. Proportional scales 100 by 800/400 to 200, and
    // by 500/300 to 166.7, rounded to 167. Keep second keeps the 300 pixels right of the bar, so
    // 800 - 300 = 500. Keep first leaves 100. Keep second on a 100-wide window would reach 100 -
    // 300, so it is raised to the lower limit, 2. The upper clamp turns 999 into 393, which is 400
    // less the 3-pixel bar and pane 1's two 2-pixel borders.
    const Case cases[] = {
        {"proportional", 0x11, 0, 0, {400, 300}, {800, 300}, 100, 200},
        {"keep second", 0x09, 0, 0, {400, 300}, {800, 300}, 100, 500},
        {"keep first", 0x05, 0, 0, {400, 300}, {800, 300}, 100, 100},
        {"keep first, other mask value", 0x1D, 0, 0, {400, 300}, {800, 300}, 100, 100},
        {"stacked proportional", 0x12, 0, 0, {300, 400}, {300, 800}, 100, 200},
        {"proportional rounds", 0x11, 0, 0, {300, 100}, {500, 100}, 100, 167},
        {"keep second shrinks to the left edge", 0x09, 1, 0, {400, 300}, {100, 300}, 100, 2},
        {"lower clamp: twice pane 0's border", 0x05, 2, 0, {400, 300}, {400, 300}, 1, 4},
        {"upper clamp: pane 1's borders and the bar", 0x05, 0, 2, {400, 300}, {400, 300}, 999, 393},
        {"crossing limits: the upper wins", 0x05, 3, 3, {10, 30}, {10, 30}, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.style, c.before, c.flags0, c.flags1);
        CBiSplitterWnd& s = *rig.splitter;
        s.SetPos(c.pos);
        s.resize(c.after);
        EXPECT_EQ(s.GetPos(), c.expected);
        // Stacked splitters (style bit 0x2) split the height and all others split the width, with
        // the 3-pixel bar between the two panes.
        const int p = c.expected, w = c.after.width(), h = c.after.height();
        if (c.style & 0x2) {
            EXPECT_EQ(s.GetBarRect(), E(0, p, w, p + 3));
            EXPECT_EQ(s.GetPaneRect(0), E(0, 0, w, p));
            EXPECT_EQ(s.GetPaneRect(1), E(0, p + 3, w, h));
        } else {
            EXPECT_EQ(s.GetBarRect(), E(p, 0, p + 3, h));
            EXPECT_EQ(s.GetPaneRect(0), E(0, 0, p, h));
            EXPECT_EQ(s.GetPaneRect(1), E(p + 3, 0, w, h));
        }
        // After the resize, the pane windows must sit in the client rectangles, not in the whole
        // pane rectangles.
        EXPECT_EQ(rig.windows[0]->geometry(), s.GetPaneClientRect(0));
        EXPECT_EQ(rig.windows[1]->geometry(), s.GetPaneClientRect(1));
    }
}

TEST(BiSplitter, PaneLayoutWithCaptionAndCloseButton)
{
    // A probe splitter supplies the small and large caption heights, so the expected rectangles
    // are written in terms of them rather than as fixed pixel counts.
    Rig probe(0x5, {403, 300});
    const int h = probe.splitter->GetSmallCaptionHeight();
    const int big = probe.splitter->GetCaptionHeight();
    ASSERT_GT(big, h);
    // Pane 0 is (0, 0, 200, 300) in every case, pane 1 (203, 0, 403, 300).
    struct Case
    {
        const char* what;
        u32 style, flags;
        QRect caption, close, client;
    };
    // In the first case the 1-pixel border insets the caption to x 1..199, and its h + 1 rows
    // start at y 1. The h-square close button ends at 198, one pixel inside the caption's right
    // edge. The client starts below the caption at 2 + h and stops at 299, above the bottom
    // border. The 3-D case adds a caption row and lowers the button by one pixel.
    const Case cases[] = {
        {"flat, single edge, close", 0x5, kMainPane, E(1, 1, 199, 2 + h), E(198 - h, 1, 198, 1 + h),
         E(1, 2 + h, 199, 299)},
        {"3-D, single edge, close", 0x25, kMainPane, E(1, 1, 199, 3 + h), E(198 - h, 2, 198, 2 + h),
         E(1, 3 + h, 199, 299)},
        {"flat, 2-pixel border, no close", 0x5, kListPane, E(2, 2, 198, 3 + h), QRect(),
         E(2, 3 + h, 198, 298)},
        {"3-D, double edge, large caption", 0x25, 0x228, E(0, 0, 200, big + 4),
         E(198 - big, 2, 198, 2 + big), E(0, big + 4, 200, 300)},
        {"flat, double edge, border 3", 0x5, 0x22B, E(3, 3, 197, 5 + big),
         E(195 - big, 3, 195, 3 + big), E(3, 5 + big, 197, 297)},
        {"no caption", 0x5, 0x202, QRect(), QRect(), E(2, 2, 198, 298)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both panes get the same flags and are 200 wide, so pane 1's client is pane 0's shifted
        // by 200 plus the 3-pixel bar, 203.
        Rig rig(c.style, {403, 300}, c.flags, c.flags); // two panes of 200
        rig.splitter->SetPos(200);
        EXPECT_EQ(rig.splitter->GetCaptionRect(0), c.caption);
        EXPECT_EQ(rig.splitter->GetCloseButtonRect(0), c.close);
        EXPECT_EQ(rig.splitter->GetPaneClientRect(0), c.client);
        EXPECT_EQ(rig.splitter->GetPaneClientRect(1), c.client.translated(203, 0));
    }
    // A caption narrower than the button (plus its edges) has no close button.
    Rig narrow(0x5, {400, 300}, kMainPane, kMainPane);
    // With pane 0 at h + 3 wide, its caption inside the 1-pixel border is h + 1 wide: room for the
    // h-pixel button and only one edge. One more pixel leaves an edge on both sides, and the
    // button appears.
    narrow.splitter->SetPos(h + 3);
    EXPECT_TRUE(narrow.splitter->GetCloseButtonRect(0).isEmpty());
    narrow.splitter->SetPos(h + 4);
    EXPECT_FALSE(narrow.splitter->GetCloseButtonRect(0).isEmpty());
}

TEST(BiSplitter, DraggingTheBar)
{
    struct Case
    {
        const char* what;
        u32 style;
        QPoint to;
        int expected;
    };
    // 400 x 300, bar at 100, pane 1 has a 2-pixel border.
    const Case cases[] = {
        {"inside", 0x5, {250, 150}, 250},
        {"inside, at the right edge: clamped", 0x5, {399, 150}, 393},
        {"past the right edge: the right end less the bar", 0x5, {520, 150}, 392},
        {"past the left edge", 0x5, {-30, 150}, 0},
        {"beside the window: stays", 0x5, {250, -20}, 100},
        {"stacked, below the bottom", 0x6, {150, 500}, 392},
        {"stacked, inside", 0x6, {150, 40}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stacked cases swap to 300 x 400, so the dragged axis is 400 long in every case.
        Rig rig(c.style, c.style & 2 ? QSize(300, 400) : QSize(400, 300), 0, 0x2);
        CBiSplitterWnd& s = rig.splitter[0];
        s.SetPos(100);
        // Pressing the bar's centre starts a bar drag and shows the split cursor for the
        // orientation.
        const QPoint grip = s.GetBarRect().center();
        Mouse(&s, QEvent::MouseButtonPress, grip);
        EXPECT_EQ(s.GetTrackMode(), CBiSplitterWnd::kDragBar);
        EXPECT_EQ(s.cursor().shape(), c.style & 2 ? Qt::SplitVCursor : Qt::SplitHCursor);
        // By the expected positions, a point off the window across the drag axis leaves the bar at
        // 100. A point past the near edge gives 0, and one at or past the far edge is held near
        // the limit.
        Mouse(&s, QEvent::MouseMove, c.to);
        Mouse(&s, QEvent::MouseButtonRelease, c.to);
        EXPECT_EQ(s.GetTrackMode(), CBiSplitterWnd::kIdle);
        EXPECT_EQ(s.GetPos(), c.expected);
    }
}

TEST(BiSplitter, TheDragTrackerShowsOverBlackAndWhitePanes)
{
    // The test runs over both black and white panes, because a tracker drawn in one solid colour
    // would vanish against one of them.
    for (const QColor background : {QColor(Qt::black), QColor(Qt::white)}) {
        SCOPED_TRACE(background.name().toStdString());
        Rig rig(0x5, {400, 300});
        CBiSplitterWnd& s = *rig.splitter;
        for (QWidget* pane : rig.windows) {
            QPalette palette = pane->palette();
            palette.setColor(QPalette::Window, background);
            pane->setPalette(palette);
            pane->setAutoFillBackground(true);
        }
        // There is only a press and a move, with no release until the end, so the tracker is still
        // drawn when the grab is taken.
        s.SetPos(100);
        Mouse(&s, QEvent::MouseButtonPress, s.GetBarRect().center());
        Mouse(&s, QEvent::MouseMove, {250, 150});
        const QRect track = s.GetTrackRect();
        ASSERT_EQ(track.x(), 250);
        const QImage shot = rig.Grab();
        const qreal ratio = shot.devicePixelRatio();
        // A part of the tracker below the captions, in the picture's device pixels.
        const QRect part(track.left(), track.top() + 20, track.width(), 40);
        // The grab is in device pixels, so the logical strip is scaled by the picture's device
        // pixel ratio before sampling.
        const QRect seen(part.topLeft() * ratio, part.size() * ratio);
        int light = 0, dark = 0;
        for (int y = seen.top(); y <= seen.bottom(); ++y)
            for (int x = seen.left(); x <= seen.right(); ++x) {
                const int gray = qGray(shot.pixel(x, y));
                // Grey above 200 counts as light and below 60 as dark; mid tones count as neither.
                light += gray > 200;
                dark += gray < 60;
            }
        // Both colours of the pattern, whatever lies under it.
        EXPECT_GT(light, 20);
        EXPECT_GT(dark, 20);
        Mouse(&s, QEvent::MouseButtonRelease, {250, 150});
    }
}

TEST(BiSplitter, LosingTheMouseCancelsTheDrag)
{
    Rig rig(0x5, {400, 300});
    CBiSplitterWnd& s = *rig.splitter;
    s.SetPos(100);
    Mouse(&s, QEvent::MouseButtonPress, s.GetBarRect().center());
    Mouse(&s, QEvent::MouseMove, {250, 150});
    EXPECT_EQ(s.GetTrackRect().x(), 250);
    // Deactivating the window ends tracking at once. The later release at 250 therefore no longer
    // moves the bar, and the position stays 100.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&s, &deactivate);
    EXPECT_EQ(s.GetTrackMode(), CBiSplitterWnd::kIdle);
    Mouse(&s, QEvent::MouseButtonRelease, {250, 150});
    EXPECT_EQ(s.GetPos(), 100);
}

TEST(BiSplitter, CollapseAndRestore)
{
    struct Case
    {
        const char* what;
        u32 style;
        int pane;
        QRect bar, rest;
        char arrow; // of the restore button
    };
    const Case cases[] = {
        {"side by side, pane 1", 0x5, 1, E(394, 0, 400, 300), E(0, 0, 394, 300), 'L'},
        {"side by side, pane 0", 0x5, 0, E(0, 0, 6, 300), E(6, 0, 400, 300), 'R'},
        {"stacked, pane 1", 0x6, 1, E(0, 294, 400, 300), E(0, 0, 400, 294), 'U'},
        {"stacked, pane 0", 0x6, 0, E(0, 0, 400, 6), E(0, 6, 400, 300), 'D'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.style, {400, 300}, kMainPane, kListPane);
        CBiSplitterWnd& s = *rig.splitter;
        // With a 6-pixel bar, collapsing pane 1 side by side moves the bar to 394, which is 400
        // less its width, and pane 0 takes the 394 pixels left. Collapsing pane 0 puts the bar at
        // 0.
        s.SetBarWidth(6);
        s.SetPos(c.style & 2 ? 120 : 150);
        const QRect before[2] = {s.GetPaneRect(0), s.GetPaneRect(1)};
        const int other = 1 - c.pane;
        // Before collapsing, each button points toward its own pane: 'L' for pane 0 and 'R' for
        // pane 1 side by side, 'U' and 'D' when stacked. After collapsing, the expected arrow is
        // the opposite one, pointing back.
        EXPECT_EQ(ArrowDirection(rig.Grab(), s.GetBarButtonRect(c.pane)),
                  "LRUD"[(c.style & 2 ? 2 : 0) + c.pane]);

        Click(&s, s.GetBarButtonRect(c.pane).center());
        EXPECT_TRUE(s.IsPaneCollapsed(c.pane));
        EXPECT_EQ(s.GetBarRect(), c.bar);
        EXPECT_TRUE(s.IsBarShown());
        EXPECT_EQ(s.GetPaneRect(other), c.rest);
        // The collapsed pane's window is hidden while the bar stays shown and contains the button.
        EXPECT_FALSE(rig.windows[c.pane]->isVisible());
        ASSERT_TRUE(s.GetBarRect().contains(s.GetBarButtonRect(c.pane)));
        EXPECT_EQ(ArrowDirection(rig.Grab(), s.GetBarButtonRect(c.pane)), c.arrow);
        // The other pane's button is not drawn; pressing there grabs the bar.
        Mouse(&s, QEvent::MouseMove, s.GetBarButtonRect(other).center());
        // Hovering where the other button was leaves its state normal and shows the split cursor,
        // as over plain bar.
        EXPECT_EQ(s.GetBarButtonState(other), CBiSplitterWnd::kNormal);
        EXPECT_EQ(s.cursor().shape(), c.style & 2 ? Qt::SplitVCursor : Qt::SplitHCursor);
        Mouse(&s, QEvent::MouseButtonPress, s.GetBarButtonRect(other).center());
        EXPECT_EQ(s.GetTrackMode(), CBiSplitterWnd::kDragBar);
        Mouse(&s, QEvent::MouseButtonRelease, s.GetBarButtonRect(other).center());
        EXPECT_TRUE(s.IsPaneCollapsed(c.pane)); // a click without movement keeps it

        Mouse(&s, QEvent::MouseMove, s.GetBarButtonRect(c.pane).center());
        // Over the live button the cursor is the plain arrow instead of the split cursor.
        EXPECT_EQ(s.cursor().shape(), Qt::ArrowCursor);
        Click(&s, s.GetBarButtonRect(c.pane).center());
        EXPECT_FALSE(s.IsPaneCollapsed(c.pane));
        // Restoring puts both pane rectangles back exactly where they were before the collapse.
        EXPECT_EQ(s.GetPaneRect(0), before[0]);
        EXPECT_EQ(s.GetPaneRect(1), before[1]);
        EXPECT_TRUE(rig.windows[c.pane]->isVisible());
    }
}

TEST(BiSplitter, HideAndShowNestedPanes)
{
    FrameHost host;
    host.resize(640, 440);
    host.show();
    auto* main = new CBiSplitterWnd;
    ASSERT_TRUE(main->Create(&host, 0x25, 59648));
    main->setGeometry(0, 0, 600, 400);
    // The nested splitter goes into main's pane 0 with no caption. Main's pane 1 holds the file
    // list, and the inner splitter holds the tree and image views.
    CBiSplitterWnd* inner = main->CreateNestedSplitter(1, 0x26);
    ASSERT_TRUE(inner);
    main->SetPane(0, 0x500, QString(), inner);
    const auto make = [](QWidget* p) { return new Pane(p); };
    QWidget* list = main->CreateView(make, 2);
    main->SetPane(1, kListPane, "File list", list);
    QWidget* tree = inner->CreateView(make, 11);
    inner->SetPane(0, kMainPane, "Folders", tree);
    QWidget* image = inner->CreateView(make, 12);
    inner->SetPane(1, kMainPane, "Image view", image);
    main->SetBarWidth(6);
    main->SetPos(300);
    ASSERT_TRUE(main->IsVisible() && inner->IsVisible());

    enum Op
    {
        kHide,
        kShow
    };
    struct Step
    {
        const char* what;
        CBiSplitterWnd* splitter;
        Op op;
        int pane;
        bool tree, image, inner, list, main;
    };
    // Each step lists the expected visibility of the tree, image, inner splitter, list and main
    // splitter. Hiding a splitter's last visible pane hides the splitter too, and this can
    // cascade. In the fifth step, hiding the tree hides inner and then main, whose list is already
    // hidden. Showing a pane shows its splitters again, and a splitter shown back brings only the
    // pane last shown in it.
    const Step steps[] = {
        {"hide the folders", inner, kHide, 0, false, true, true, true, true},
        {"hide the last inner pane: the inner splitter goes", inner, kHide, 1, false, false, false,
         true, true},
        {"show a pane of the hidden inner splitter: only that pane", inner, kShow, 0, true, false,
         true, true, true},
        {"hide the file list", main, kHide, 1, true, false, true, false, true},
        {"hide the last pane everywhere: the main splitter goes", inner, kHide, 0, false, false,
         false, false, false},
        {"show the file list alone", main, kShow, 1, false, false, false, true, true},
        {"show the inner splitter with its last pane", main, kShow, 0, true, false, true, true,
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.op == kHide)
            step.splitter->HidePane(step.pane);
        else
            step.splitter->ShowPane(step.pane);
        // isVisibleTo the host judges visibility relative to the host, regardless of whether the
        // host itself is on screen.
        EXPECT_EQ(tree->isVisibleTo(&host), step.tree);
        EXPECT_EQ(image->isVisibleTo(&host), step.image);
        EXPECT_EQ(inner->isVisibleTo(&host), step.inner);
        EXPECT_EQ(list->isVisibleTo(&host), step.list);
        EXPECT_EQ(main->isVisibleTo(&host), step.main);
        EXPECT_EQ(main->IsPaneVisible(1), step.list && step.main);
        // Only the second step, where inner lost its last pane, leaves main with the list alone.
        if (step.splitter == inner && step.pane == 1) {
            // The file list takes the whole main splitter, without a bar.
            EXPECT_FALSE(main->IsBarShown());
            EXPECT_EQ(list->geometry(), main->GetPaneClientRect(1));
            EXPECT_EQ(main->GetPaneRect(1), main->rect());
        }
    }
    // The split position outlived it all.
    EXPECT_EQ(main->GetPos(), 300);
    EXPECT_TRUE(main->IsBarShown());
    // Pane 1 starts at 306, which is the kept position 300 plus the 6-pixel bar.
    EXPECT_EQ(main->GetPaneRect(1), E(306, 0, 600, 400));
}

TEST(BiSplitter, CloseButtonPressedThenReleasedOutside)
{
    Rig rig(0x5, {400, 300}, kMainPane, kMainPane);
    CBiSplitterWnd& s = *rig.splitter;
    s.SetPos(200);
    const QRect close = s.GetCloseButtonRect(1);
    ASSERT_FALSE(close.isEmpty());
    // The corner point is off the glyph, where the hot fill colour shows.
    const QPoint corner = close.topLeft() + QPoint(1, 1); // beside the glyph

    // Hot states: one move changes one button, the first in order that needs it.
    Mouse(&s, QEvent::MouseMove, s.GetCloseButtonRect(0).center());
    EXPECT_EQ(s.GetCloseButtonState(0), CBiSplitterWnd::kHot);
    // The first move onto button 1 only returns button 0 to normal. Button 1 turns hot on the next
    // move to the same point.
    Mouse(&s, QEvent::MouseMove, close.center());
    EXPECT_EQ(s.GetCloseButtonState(0), CBiSplitterWnd::kNormal);
    EXPECT_EQ(s.GetCloseButtonState(1), CBiSplitterWnd::kNormal);
    Mouse(&s, QEvent::MouseMove, close.center());
    EXPECT_EQ(s.GetCloseButtonState(1), CBiSplitterWnd::kHot);
    EXPECT_EQ(rig.Grab().pixel(corner), QColor(182, 189, 210).rgb());
    // Leaving the splitter clears the hot state.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&s, &leave);
    EXPECT_EQ(s.GetCloseButtonState(1), CBiSplitterWnd::kNormal);

    // The press enters the close-button track mode for pane 1. Moving off shows the button normal
    // and moving back shows it pressed. Releasing outside cancels, so pane 1 stays shown.
    Mouse(&s, QEvent::MouseButtonPress, close.center());
    EXPECT_EQ(s.GetTrackMode(), CBiSplitterWnd::kPressClose1);
    EXPECT_EQ(s.GetCloseButtonState(1), CBiSplitterWnd::kPressed);
    Mouse(&s, QEvent::MouseMove, {250, 150});
    EXPECT_EQ(s.GetCloseButtonState(1), CBiSplitterWnd::kNormal);
    Mouse(&s, QEvent::MouseMove, close.center());
    EXPECT_EQ(s.GetCloseButtonState(1), CBiSplitterWnd::kPressed);
    Mouse(&s, QEvent::MouseMove, {250, 150});
    Mouse(&s, QEvent::MouseButtonRelease, {250, 150});
    EXPECT_EQ(s.GetTrackMode(), CBiSplitterWnd::kIdle);
    EXPECT_EQ(s.GetCloseButtonState(1), CBiSplitterWnd::kNormal);
    EXPECT_TRUE(s.IsPaneShown(1));
    EXPECT_TRUE(rig.windows[1]->isVisible());

    // A full click inside the button closes pane 1: its window hides and pane 0 takes the
    // splitter's whole rectangle.
    Click(&s, close.center());
    EXPECT_FALSE(s.IsPaneShown(1));
    EXPECT_FALSE(rig.windows[1]->isVisible());
    EXPECT_EQ(s.GetPaneRect(0), s.rect());
}

TEST(BiSplitter, CaptionOfTheFocusedPaneIsHighlighted)
{
    Rig rig(0x25, {400, 300}, kMainPane, kMainPane);
    CBiSplitterWnd& s = *rig.splitter;
    s.SetPos(200);
    auto* field = new QLineEdit(rig.windows[1]); // focus inside a pane window counts too
    field->show();
    // The host is made the active window so that setFocus and the caption click move real focus.
    QApplication::setActiveWindow(&rig.host);
    const QColor active(10, 36, 106), face = s.palette().color(QPalette::Active, QPalette::Button);
    // Samples the caption background three pixels left of the close button, at its vertical
    // centre, from a fresh grab.
    const auto background = [&](int pane) {
        const QRect close = s.GetCloseButtonRect(pane);
        return QColor(rig.Grab().pixel(close.left() - 3, close.center().y()));
    };

    rig.windows[0]->setFocus();
    EXPECT_EQ(background(0), active);
    EXPECT_EQ(background(1), face);

    // Clicking inside pane 1's caption moves focus to pane 1's window, and the highlight moves
    // with it.
    Click(&s, s.GetCaptionRect(1).topLeft() + QPoint(3, 3));
    EXPECT_EQ(QApplication::focusWidget(), rig.windows[1]);
    EXPECT_EQ(background(0), face);
    EXPECT_EQ(background(1), active);

    field->setFocus();
    EXPECT_EQ(background(1), active);
}

TEST(BiSplitter, ViewHooksTakeOverTheCaption)
{
    struct HookedView : QWidget, CBiSplitterView
    {
        explicit HookedView(QWidget* parent) : QWidget(parent) {}
        bool whole = false;
        QWidget* GetWidget() override { return this; }
        // Returning true claims the whole caption. While whole is false nothing is drawn here and
        // the splitter paints the caption itself.
        bool DrawCaption(QPainter& p, const QRect& r) override
        {
            if (whole) p.fillRect(r, Qt::red);
            return whole;
        }
        // Only the background colour, green, is supplied; the other caption colours are left to
        // the splitter by returning false.
        bool GetCaptionColor(int which, QColor& color) override
        {
            if (which != kBackgroundColor) return false;
            color = Qt::green;
            return true;
        }
    };
    Rig rig(0x5, {400, 300}, kMainPane, kMainPane);
    CBiSplitterWnd& s = *rig.splitter;
    auto* view = new HookedView(&s);
    s.SetPane(0, kMainPane, "Hooked", view);
    s.SetPos(200);
    // The sample point is 3 pixels left of and 3 below the close button's top-left, inside the
    // caption background.
    const QPoint inside = s.GetCloseButtonRect(0).topLeft() - QPoint(3, -3);
    EXPECT_EQ(QColor(rig.Grab().pixel(inside)), QColor(Qt::green));
    view->whole = true;
    EXPECT_EQ(QColor(rig.Grab().pixel(inside)), QColor(Qt::red));
    // The splitter's own drawing is untouched in the other pane.
    EXPECT_EQ(QColor(rig.Grab().pixel(s.GetCloseButtonRect(1).topLeft() - QPoint(3, -3))),
              s.palette().color(QPalette::Active, QPalette::Button));
}

TEST(BiSplitter, ViewsIdentifiersAndActiveView)
{
    Rig rig(0x5, {400, 300});
    CBiSplitterWnd& s = *rig.splitter;
    // The splitter keeps the identifier given to Create, and each pane keeps the identifier given
    // to CreateView. GetChild finds a window by identifier or returns null.
    EXPECT_EQ(GetWindowId(&s), 59648u);
    EXPECT_EQ(s.GetPaneId(0), 11u);
    EXPECT_EQ(s.GetChild(12), rig.windows[1]);
    EXPECT_EQ(s.GetChild(99), nullptr);
    // A factory that returns null makes CreateView return null.
    EXPECT_EQ(s.CreateView([](QWidget*) { return nullptr; }, 5), nullptr);
    // The last view put into a pane is the frame's active view, its pane the active pane.
    EXPECT_EQ(rig.host.active, dynamic_cast<CView*>(rig.windows[1]));
    EXPECT_EQ(s.GetActivePane(), 1);

    // CreateView parents the new window to the splitter. ReplacePaneWindow then finds it by
    // identifier 30, hides the old pane window and fits the new one to pane 1's client rectangle.
    QWidget* spare = s.CreateView([](QWidget* p) { return new QWidget(p); }, 30);
    EXPECT_EQ(spare->parentWidget(), &s);
    s.ReplacePaneWindow(30, 1);
    EXPECT_EQ(s.GetPaneWindow(1), spare);
    EXPECT_FALSE(rig.windows[1]->isVisible());
    EXPECT_EQ(spare->geometry(), s.GetPaneClientRect(1));

    s.SetPos(150);
    // Clearing 0x1 and setting 0x2 turns 0x5 into 0x6, the stacked layout, so the bar now runs
    // across at the kept position 150.
    s.ModifyStyle(0x1, 0x2);
    EXPECT_EQ(s.GetStyle(), 0x6u);
    EXPECT_EQ(s.GetBarRect(), E(0, 150, 400, 153));
}

TEST(BiSplitter, GlyphsAreCrispArrowsAndCross)
{
    // Each glyph is drawn at size 13 for device pixel ratios 1 and 2. Glyphs 0 to 3 must be arrows
    // pointing left, right, up and down, in that order.
    for (const qreal dpr : {1.0, 2.0}) {
        for (int g = 0; g < 5; ++g) {
            SCOPED_TRACE(testing::Message() << "glyph " << g << " at " << dpr);
            const QImage image = CBiSplitterWnd::RenderGlyph(g, 13, dpr);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.devicePixelRatio(), dpr);
            // The longer side must reach 5 logical pixels, which is 5 or 10 device pixels.
            EXPECT_GE(std::max(image.width(), image.height()), qRound(5 * dpr));
            // Every pixel must be fully opaque or fully clear, so the glyphs have no anti-aliased
            // edges.
            bool onlyOpaqueOrClear = true;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const int a = qAlpha(image.pixel(x, y));
                    onlyOpaqueOrClear &= a == 0 || a == 255;
                }
            EXPECT_TRUE(onlyOpaqueOrClear);
            if (g < 4) {
                EXPECT_EQ(ArrowDirection(image, image.rect()), "LRUD"[g]);
            }
        }
        const QImage cross = CBiSplitterWnd::RenderGlyph(CBiSplitterWnd::kGlyphCross, 13, dpr);
        EXPECT_EQ(cross, cross.mirrored(true, false)); // both diagonals, symmetric
        // The centre pixel is painted while the top-centre pixel is clear, which a vertical stroke
        // would not leave.
        EXPECT_NE(qAlpha(cross.pixel(cross.width() / 2, cross.height() / 2)), 0);
        EXPECT_EQ(qAlpha(cross.pixel(cross.width() / 2, 0)), 0);
    }
}

/*
 * Lays out, paints and drives two panes split by a draggable bar, each pane with an optional
 * border, caption and close button. Every change to style, flags, position, visibility or collapse
 * goes through RecalcLayout. It picks one of three layouts, fills each pane's rect, captionRect
 * and clientRect and the bar's rect, and then moves the pane windows onto their client rectangles.
 * paintEvent, HitTest and the mouse handlers only read those rectangles. Mouse handling is a small
 * state machine in m_mode: a press captures the mouse into a bar drag or one pressed button, and
 * release or loss of the capture returns it to kIdle. Hiding the last shown pane hides the
 * splitter itself, or asks a parent splitter to hide the pane that holds it.
 */
#include "controls/bi_splitter_wnd.h"

#include "controls/bi_splitter_view.h"
#include "controls/view.h"
#include "controls/window_id.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {
// Used for flat borders, for flat caption edges when the view supplies no colour, and as the frame
// of a pressed flat button.
const QColor kFlatLine(0, 0, 0);
// The inner fill of a hot flat button, inside its frame.
const QColor kHotFill(182, 189, 210);
const QColor kActiveCaption(10, 36, 106); // also the frame of a hot flat button

// An exclusive right edge; QRect::right() is x + width - 1, which would be one pixel short for the
// edge arithmetic used here.
int RightOf(const QRect& r)
{
    return r.x() + r.width();
}

int BottomOf(const QRect& r)
{
    return r.y() + r.height();
}

// A rectangle from its four edges, right and bottom exclusive; crossed edges give an empty one.
QRect FromEdges(int left, int top, int right, int bottom)
{
    // Example: FromEdges(10, 0, 4, 5) gives a rectangle at (10, 0) of width 0 and height 5, which
    // isEmpty reports as empty.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// a * b / c rounded half away from zero, in 64 bits; -1 when c is 0.
int MulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    const long long product = static_cast<long long>(a) * b;
    long long quotient = product / c;
    const long long remainder = product % c;
    // Rounds on the remainder: MulDiv(3, 5, 2) is 15 / 2 = 7 remainder 1, and 2 >= 2 gives 8;
    // MulDiv(300, 801, 1000) is 240 remainder 300, and 600 < 1000 keeps 240.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<long long>(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    // An out-of-range quotient is clamped to the int limits rather than wrapped.
    return static_cast<int>(std::clamp<long long>(quotient, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

int BorderOf(u32 flags)
{
    // The masked bits are read as a border width in pixels: LayoutPane insets by it, and
    // PaintBorder paints one ring per pixel.
    return static_cast<int>(flags & pane_flag::kBorderMask);
}

// Caption edge level: 0 none, 1 single, 2 double.
int EdgeOf(u32 flags)
{
    // The field sits two bits up; any value above 2 is treated as 2.
    return std::min(2, static_cast<int>((flags & pane_flag::kEdgeMask) >> 2));
}

bool IsSmallCaption(u32 flags)
{
    // Only the exact small-caption value counts; any other nonzero caption value gets the large
    // caption, as in CaptionHeightOf.
    return (flags & pane_flag::kCaptionMask) == pane_flag::kSmallCaption;
}
} // namespace

// The bar's tracking rectangle while it is dragged: a halftone pattern above the pane windows,
// which a drawing on the splitter itself could not cover. Its dots are black and white, so it
// shows over any picture, a black one included.
class CBiSplitterWnd::Tracker : public QWidget
{
public:
    // The tracker never takes mouse events, so the splitter's own press, move and release handlers
    // drive the whole drag. It stays hidden until StartDrag shows it.
    explicit Tracker(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // White first, then the sparse black pattern over it, gives the alternating dots.
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

CBiSplitterWnd::CBiSplitterWnd() : m_tracker(new Tracker(this))
{
    // Without a button held, mouse moves arrive only with tracking on; UpdateHotButtons and
    // UpdateCursor need them for hover states and the split cursor.
    setMouseTracking(true);
    LoadMetrics();
    // PaintCaption draws a caption differently while the focus is inside its pane (HasFocus). Each
    // focus move therefore repaints the caption of every pane whose window, or a descendant of it,
    // lost or gained the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        for (const SplitterPane& pane : m_panes) {
            QWidget* w = pane.window;
            if (!w || pane.captionRect.isEmpty()) continue;
            const auto inside = [w](QWidget* f) { return f && (f == w || w->isAncestorOf(f)); };
            if (inside(old) || inside(now)) update(pane.captionRect);
        }
    });
}

CBiSplitterWnd::~CBiSplitterWnd()
{
    // Deleting the children below may move the focus; the handler must not see a half-destroyed
    // splitter.
    disconnect(qApp, nullptr, this, nullptr);
}

bool CBiSplitterWnd::Create(QWidget* parent, u32 style, u32 id)
{
    // Fails only without a parent. The splitter stays hidden until SetPane or ShowPane finds a
    // shown pane, and the metrics are loaded again because the parent's font and palette now
    // apply.
    if (!parent) return false;
    setParent(parent);
    hide();
    SetWindowId(this, id);
    m_style = style;
    LoadMetrics();
    return true;
}

void CBiSplitterWnd::LoadMetrics()
{
    m_smallCaptionFont = font();
    m_smallCaptionFont.setWeight(QFont::DemiBold);
    m_captionFont = m_smallCaptionFont;
    // A font set in pixels has no point size (pointSizeF is negative), so the 1.2 step is made on
    // the pixel size in integer sixths: 12 px becomes 14.
    if (m_captionFont.pointSizeF() > 0)
        m_captionFont.setPointSizeF(m_captionFont.pointSizeF() * 1.2);
    else
        m_captionFont.setPixelSize(m_captionFont.pixelSize() * 6 / 5);
    // Fixed padding over the font's line height. Example: a 16-pixel small line gives 20, and a
    // 20-pixel large line gives 26, with square buttons of 24.
    m_smallCaptionHeight = QFontMetrics(m_smallCaptionFont).height() + 4;
    m_captionHeight = QFontMetrics(m_captionFont).height() + 6;
    m_buttonWidth = m_buttonHeight = m_captionHeight - 2;

    const QPalette& pal = palette();
    m_colors.shadow = pal.color(QPalette::Active, QPalette::Dark);
    m_colors.highlight = pal.color(QPalette::Active, QPalette::Light);
    m_colors.frame = pal.color(QPalette::Active, QPalette::Shadow);
    m_colors.face = pal.color(QPalette::Active, QPalette::Button);
    m_colors.text = pal.color(QPalette::Active, QPalette::ButtonText);
    m_glyphRatio = 0; // glyphs are drawn again at the next paint
}

CBiSplitterWnd::SplitterPane* CBiSplitterWnd::Pane(int index)
{
    // The bounds check behind every public accessor: any index other than 0 or 1 yields null, and
    // those accessors then return an empty rectangle, zero, false or kNormal.
    return index == 0 || index == 1 ? &m_panes[index] : nullptr;
}

const CBiSplitterWnd::SplitterPane* CBiSplitterWnd::Pane(int index) const
{
    return index == 0 || index == 1 ? &m_panes[index] : nullptr;
}

int CBiSplitterWnd::PaneOfWindow(const QWidget* window) const
{
    if (!window) return -1;
    for (int i = 0; i < 2; ++i) {
        if (m_panes[i].window == window) return i;
    }
    return -1;
}

// A collapsed pane that is the only one shown still gets the whole area, so it is drawn too.
bool CBiSplitterWnd::IsPaneDrawn(int index) const
{
    const SplitterPane& pane = m_panes[index];
    return pane.shown && (!pane.collapsed || !m_panes[1 - index].shown);
}

bool CBiSplitterWnd::HasFocus(int index) const
{
    // True when the focus widget is the pane's window itself or any descendant of it.
    QWidget* w = m_panes[index].window;
    QWidget* focus = QApplication::focusWidget();
    return w && focus && (focus == w || w->isAncestorOf(focus));
}

int CBiSplitterWnd::CaptionHeightOf(u32 flags) const
{
    // Caption field 0 means no caption, the small value gives the small height, and any other
    // value gives the large one.
    switch (flags & pane_flag::kCaptionMask) {
    case 0:
        return 0;
    case pane_flag::kSmallCaption:
        return m_smallCaptionHeight;
    default:
        return m_captionHeight;
    }
}

// --- Panes and windows -------------------------------------------------------------------------

void CBiSplitterWnd::SetPane(int index, u32 flags, const QString& caption, QWidget* window)
{
    SplitterPane* pane = Pane(index);
    // An index other than 0 or 1 is ignored.
    if (!pane) return;
    pane->flags = flags;
    pane->caption = caption;
    // A null window keeps the pane's current window and changes only its flags and caption.
    if (window) {
        // Reparenting puts the window under the splitter, and raise lifts it above the other
        // pane's window. It takes the old client rectangle until the RecalcLayout below.
        if (window->parentWidget() != this) window->setParent(this);
        window->raise();
        window->setGeometry(pane->clientRect);
        // When the widget is a view and a host is found above the splitter, that host's active
        // view becomes this one.
        if (CView* view = ViewOfWidget(window)) {
            if (CViewHost* host = FindViewHost(this)) host->SetActiveView(view);
        }
        pane->window = window;
    }
    // A hidden splitter is shown only once it has a pane marked shown.
    if (pane->shown && isHidden()) show();
    // The new flags change the caption, so the window's rectangle is computed again at once.
    RecalcLayout();
    // Raises the pane's window and records the pane as active.
    SetActivePane(index);
}

QWidget* CBiSplitterWnd::CreateView(const std::function<QWidget*(QWidget* parent)>& factory, u32 id)
{
    if (!factory) return nullptr;
    // The factory builds the widget with the splitter as its parent.
    QWidget* window = factory(this);
    if (!window) return nullptr;
    if (window->parentWidget() != this) window->setParent(this);
    // The id is what GetChild and ReplacePaneWindow look the window up by. The window starts with
    // an empty geometry until SetPane, ReplacePaneWindow or a layout gives it a pane.
    SetWindowId(window, id);
    window->setGeometry(QRect());
    window->show();
    return window;
}

CBiSplitterWnd*
CBiSplitterWnd::CreateNestedSplitter(u32 id, u32 style,
                                     const std::function<CBiSplitterWnd*()>& factory)
{
    // Without a factory a plain CBiSplitterWnd is made. If Create fails, the splitter is deleted,
    // so the caller gets either a created splitter or null.
    CBiSplitterWnd* splitter = factory ? factory() : new CBiSplitterWnd;
    if (!splitter) return nullptr;
    if (!splitter->Create(this, style, id)) {
        delete splitter;
        return nullptr;
    }
    return splitter;
}

u32 CBiSplitterWnd::GetStyle() const
{
    return m_style;
}

void CBiSplitterWnd::ModifyStyle(u32 remove, u32 add)
{
    // Bits in remove are cleared before add is set, so a bit given in both ends up set. The same
    // rule holds in ModifyPaneFlags.
    m_style = (m_style & ~remove) | add;
    RecalcLayout();
}

u32 CBiSplitterWnd::GetPaneFlags(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane ? pane->flags : 0;
}

void CBiSplitterWnd::ModifyPaneFlags(int index, u32 remove, u32 add)
{
    SplitterPane* pane = Pane(index);
    if (!pane) return;
    pane->flags = (pane->flags & ~remove) | add;
    RecalcLayout();
}

void CBiSplitterWnd::ReplacePaneWindow(u32 childId, int index)
{
    SplitterPane* pane = Pane(index);
    QWidget* child = GetChild(childId);
    if (!pane || !child) return;
    // The previous window is hidden, not deleted: it stays a child and can be brought back by its
    // id. No layout runs, so the pane's rectangles stay as they were.
    if (pane->window && pane->window != child) pane->window->hide();
    pane->window = child;
    child->setGeometry(pane->clientRect);
    child->show();
}

QWidget* CBiSplitterWnd::GetChild(u32 id) const
{
    // Only direct children count, the tracker is skipped, and the first child with the id wins.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != m_tracker && GetWindowId(child) == id) return child;
    }
    return nullptr;
}

QWidget* CBiSplitterWnd::GetPaneWindow(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane ? pane->window.data() : nullptr;
}

u32 CBiSplitterWnd::GetPaneId(int index) const
{
    return GetWindowId(GetPaneWindow(index));
}

QString CBiSplitterWnd::GetPaneCaption(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane ? pane->caption : QString();
}

void CBiSplitterWnd::SetPaneCaption(int index, const QString& text)
{
    SplitterPane* pane = Pane(index);
    if (!pane) return;
    pane->caption = text;
    RecalcLayout();
}

void CBiSplitterWnd::SetBarWidth(int width)
{
    m_barWidth = std::max(0, width);
    RecalcLayout();
}

void CBiSplitterWnd::SetPos(int pos)
{
    // The position runs from the splitter's left or top edge to the start of the bar. Recording
    // the current extent with it gives SplitLayout its base for proportional and keep-second
    // resizing.
    m_splitPos = m_basePos = pos;
    m_baseExtent = IsStacked() ? height() : width();
    RecalcLayout();
}

void CBiSplitterWnd::SetActivePane(int index)
{
    SplitterPane* pane = Pane(index);
    if (!pane) return;
    // Activating a child window means bringing it to the top of its siblings; the keyboard focus
    // stays where the user put it.
    if (pane->window) pane->window->raise();
    m_activePane = index;
}

int CBiSplitterWnd::GetActivePane() const
{
    return m_activePane;
}

bool CBiSplitterWnd::IsVisible() const
{
    // Asks whether the splitter would be visible when its top-level window is, so a minimized or
    // not yet shown window still counts. Only the splitter itself or a hidden ancestor can make
    // this false.
    return isVisibleTo(window());
}

bool CBiSplitterWnd::IsPaneVisible(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane && pane->shown && IsVisible();
}

QRect CBiSplitterWnd::GetBarButtonRect(int index) const
{
    return Pane(index) ? m_bar.buttons[index].rect : QRect();
}

int CBiSplitterWnd::GetBarButtonState(int index) const
{
    return Pane(index) ? m_bar.buttons[index].state : kNormal;
}

QRect CBiSplitterWnd::GetPaneRect(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane ? pane->rect : QRect();
}

QRect CBiSplitterWnd::GetCaptionRect(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane ? pane->captionRect : QRect();
}

QRect CBiSplitterWnd::GetCloseButtonRect(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane ? pane->closeButton.rect : QRect();
}

int CBiSplitterWnd::GetCloseButtonState(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane ? pane->closeButton.state : kNormal;
}

QRect CBiSplitterWnd::GetPaneClientRect(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane ? pane->clientRect : QRect();
}

bool CBiSplitterWnd::IsPaneShown(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane && pane->shown;
}

bool CBiSplitterWnd::IsPaneCollapsed(int index) const
{
    const SplitterPane* pane = Pane(index);
    return pane && pane->collapsed;
}

// --- Hiding, showing, collapsing ---------------------------------------------------------------

void CBiSplitterWnd::HidePaneOfWindow(QWidget* window)
{
    const int index = PaneOfWindow(window);
    if (index >= 0) HidePane(index);
}

void CBiSplitterWnd::ShowPaneOfWindow(QWidget* window)
{
    const int index = PaneOfWindow(window);
    if (index >= 0) ShowPane(index);
}

void CBiSplitterWnd::HidePane(int index)
{
    SplitterPane* pane = Pane(index);
    if (!pane) return;
    SplitterPane& other = m_panes[1 - index];
    // With the other pane still shown, only this pane goes: the bar is dropped and the other pane
    // takes the whole area.
    if (other.shown) {
        if (pane->window) pane->window->hide();
        pane->shown = false;
        m_bar.shown = false;
        RecalcLayout();
        return;
    }
    // The last visible pane: the splitter itself goes.
    if (auto* parent = qobject_cast<CBiSplitterWnd*>(parentWidget())) {
        // This pane stays marked shown, so a later ShowPane only has to show the splitter again.
        parent->HidePaneOfWindow(this);
        return;
    }
    if (pane->window) pane->window->hide();
    pane->shown = false;
    // The area is read before hiding so that the parent repaints exactly where the splitter was.
    const QRect area = geometry();
    hide();
    if (QWidget* parent = parentWidget()) parent->update(area);
}

void CBiSplitterWnd::ShowThisSplitter()
{
    // Inside a parent splitter, the parent shows the pane that holds this splitter; otherwise the
    // widget shows itself.
    if (auto* parent = qobject_cast<CBiSplitterWnd*>(parentWidget()))
        parent->ShowPaneOfWindow(this);
    else
        show();
}

void CBiSplitterWnd::ShowPane(int index)
{
    SplitterPane* pane = Pane(index);
    if (!pane) return;
    SplitterPane& other = m_panes[1 - index];
    const bool visible = IsVisible();
    // Already shown, as HidePane's nested branch leaves it: only the splitter itself may need
    // showing.
    if (pane->shown) {
        if (!visible) ShowThisSplitter();
        return;
    }
    if (pane->window) pane->window->show();
    pane->shown = true;
    // Both panes are shown in a visible splitter, so the bar comes back between them.
    if (other.shown && visible) {
        m_bar.shown = true;
    } else if (other.shown) {
        // Showing a pane of a hidden splitter brings back that pane alone.
        if (other.window) other.window->hide();
        other.shown = false;
        ShowThisSplitter();
    } else if (!visible) {
        ShowThisSplitter();
    }
    RecalcLayout();
}

void CBiSplitterWnd::ToggleCollapse(int index)
{
    SplitterPane* pane = Pane(index);
    if (!pane) return;
    SplitterPane& other = m_panes[1 - index];
    // Collapsing one pane always expands the other, so at most one pane is ever collapsed.
    if (!pane->collapsed) {
        pane->collapsed = true;
        other.collapsed = false;
        RecalcLayout();
        return;
    }
    pane->collapsed = false;
    other.collapsed = false;
    // The collapsed pane kept its last rectangle: the bar goes back beside it.
    const bool stacked = IsStacked();
    // Example, side by side with a bar of 4: pane 0's kept rectangle at x 0 and width 200 gives
    // position 200; pane 1's kept rectangle at x 204 gives 204 - 4 = 200.
    if (index == 0)
        SetPos(stacked ? BottomOf(pane->rect) : RightOf(pane->rect));
    else
        SetPos((stacked ? pane->rect.y() : pane->rect.x()) - m_barWidth);
}

// --- Layout ------------------------------------------------------------------------------------

void CBiSplitterWnd::RecalcLayout()
{
    const bool shown0 = m_panes[0].shown, shown1 = m_panes[1].shown;
    const bool collapsed0 = m_panes[0].collapsed, collapsed1 = m_panes[1].collapsed;
    const QRect client = rect();
    // Neither pane is shown: the windows are hidden through PlacePaneWindows, unless both panes
    // are collapsed, in which case everything stays as it was.
    if (!shown0 && !shown1) {
        if (collapsed0 && collapsed1) return;
        m_bar.shown = false;
        PlacePaneWindows();
        update();
        return;
    }
    // Exactly one pane is shown: it fills the area alone, whether or not it is collapsed, and no
    // bar is drawn.
    if (shown0 != shown1) {
        m_bar.shown = false;
        LayoutPane(shown0 ? 0 : 1, client);
    } else if (!collapsed0 && !collapsed1) {
        SplitLayout(client);
    } else if (collapsed0 != collapsed1) {
        CollapsedLayout(collapsed0 ? 1 : 0, client);
    } else {
        return;
    }
    PlacePaneWindows();
    update();
}

void CBiSplitterWnd::SplitLayout(const QRect& client)
{
    // An empty area, as for a zero-sized splitter, leaves every rectangle as it was.
    if (client.isEmpty()) return;
    const bool stacked = IsStacked();
    const int extent = stacked ? client.height() : client.width();
    // A base extent of 0, meaning SetPos has not yet run, takes the current position and extent as
    // the base at the first layout.
    if (m_baseExtent == 0) {
        m_basePos = m_splitPos;
        m_baseExtent = extent;
    }
    switch (m_style & splitter_style::kResizeMask) {
    // Keeps the second pane's size. Example: base position 700 of 1000, new extent 800: 800 -
    // (1000 - 700) = 500, and the base moves along with it.
    case splitter_style::kKeepSecond:
        m_splitPos = extent - (m_baseExtent - m_basePos);
        m_baseExtent = extent;
        m_basePos = m_splitPos;
        break;
    // Scales the base position, not the last one, so repeated resizes don't pile up rounding.
    // Example: base 300 of 1000 at extent 801 gives 240.
    case splitter_style::kProportional:
        m_splitPos = MulDiv(m_basePos, extent, m_baseExtent);
        break;
    default:
        break;
    }
    // The upper limit wins when the two cross.
    m_splitPos = std::max(m_splitPos, 2 * BorderOf(m_panes[0].flags));
    m_splitPos = std::min(m_splitPos, extent - 2 * BorderOf(m_panes[1].flags) - m_barWidth);

    const int left = client.x(), top = client.y();
    const int right = RightOf(client), bottom = BottomOf(client);
    const int pos = m_splitPos, end = m_splitPos + m_barWidth;
    if (stacked) {
        LayoutPane(0, FromEdges(left, top, right, pos));
        LayoutPane(1, FromEdges(left, end, right, bottom));
        // Uses 0 where the panes use client.x() and client.y(); RecalcLayout passes rect(), which
        // starts at the origin, so the two agree.
        m_bar.rect = FromEdges(0, pos, client.width(), end);
    } else {
        LayoutPane(0, FromEdges(left, top, pos, bottom));
        LayoutPane(1, FromEdges(end, top, right, bottom));
        m_bar.rect = FromEdges(pos, 0, end, client.height());
    }
    m_bar.shown = true;
    PlaceBarButtons();
}

// One pane collapsed: the bar goes to the collapsed pane's outer edge and the expanded pane gets
// the rest. The collapsed pane keeps its rectangle, which ToggleCollapse restores from.
void CBiSplitterWnd::CollapsedLayout(int expanded, const QRect& client)
{
    const int left = client.x(), top = client.y();
    const int right = RightOf(client), bottom = BottomOf(client);
    const int bar = m_barWidth;
    // Example, side by side in 300 with a bar of 5 and pane 0 expanded: the bar takes 295..300,
    // and pane 0 gets 0..295.
    if (IsStacked()) {
        m_bar.rect = expanded == 0 ? FromEdges(left, bottom - bar, right, bottom)
                                   : FromEdges(left, top, right, top + bar);
        LayoutPane(expanded, expanded == 0 ? FromEdges(left, top, right, bottom - bar)
                                           : FromEdges(left, top + bar, right, bottom));
    } else {
        m_bar.rect = expanded == 0 ? FromEdges(right - bar, top, right, bottom)
                                   : FromEdges(left, top, left + bar, bottom);
        LayoutPane(expanded, expanded == 0 ? FromEdges(left, top, right - bar, bottom)
                                           : FromEdges(left + bar, top, right, bottom));
    }
    m_bar.shown = true;
    // The buttons follow the bar, so the restore button sits on it at the edge.
    PlaceBarButtons();
}

void CBiSplitterWnd::LayoutPane(int index, const QRect& rect)
{
    SplitterPane& pane = m_panes[index];
    const int border = BorderOf(pane.flags);
    const int edge = EdgeOf(pane.flags);
    const int height = CaptionHeightOf(pane.flags);
    const bool edges3d = Is3d();
    pane.rect = rect;
    pane.captionRect = QRect();
    pane.closeButton.rect = QRect();
    if (height > 0) {
        const int top = rect.y() + border;
        // The caption height grows by the edge level, and by twice that for 3-D edges, which frame
        // the caption on all sides; a flat edge is only a line along its bottom.
        pane.captionRect = FromEdges(rect.x() + border, top, RightOf(rect) - border,
                                     top + height + (edges3d ? 2 * edge : edge));
        // The close button, a square of the caption height, is placed only when it fits in the
        // caption less its edges; otherwise its rectangle stays empty.
        if ((pane.flags & pane_flag::kCloseButton) &&
            pane.captionRect.width() - 2 * edge >= height) {
            const int right = RightOf(pane.captionRect) - edge;
            const int buttonTop = pane.captionRect.y() + (edges3d ? edge : 0);
            pane.closeButton.rect = QRect(right - height, buttonTop, height, height);
        }
    }
    // Example: rect 200x300 at the origin, border 2, caption height 20, one 3-D edge: the caption
    // spans y 2..24 and the client area y 24..298. Without a caption, captionRect is empty and
    // adds 0.
    pane.clientRect = FromEdges(rect.x() + border, rect.y() + border + pane.captionRect.height(),
                                RightOf(rect) - border, BottomOf(rect) - border);
}

void CBiSplitterWnd::PlaceBarButtons()
{
    const QRect& bar = m_bar.rect;
    for (int i = 0; i < 2; ++i) {
        QRect& r = m_bar.buttons[i].rect;
        // A pane without collapse flags gets no bar button.
        if (!(m_panes[i].flags & pane_flag::kCollapseMask)) {
            r = QRect();
        } else if (IsStacked()) {
            // The buttons sit around the bar's middle: pane 0's two button sizes before it and
            // pane 1's one after it. Example: a bar 200 wide with 20-pixel buttons puts them at 60
            // and 120.
            const int left = bar.width() / 2 - 2 * m_buttonWidth + 3 * i * m_buttonWidth;
            r = QRect(bar.x() + left, bar.y(), m_buttonWidth, bar.height());
        } else {
            const int top = bar.height() / 2 - 2 * m_buttonWidth + 3 * i * m_buttonHeight;
            r = QRect(bar.x(), bar.y() + top, bar.width(), m_buttonHeight);
        }
    }
}

void CBiSplitterWnd::PlacePaneWindows()
{
    for (int i = 0; i < 2; ++i) {
        QWidget* w = m_panes[i].window;
        if (!w) continue;
        // Drawn panes get their window placed on the client rectangle. The windows of hidden
        // panes, and of a collapsed pane beside a shown one, are hidden.
        if (IsPaneDrawn(i)) {
            w->setGeometry(m_panes[i].clientRect);
            w->show();
        } else {
            w->hide();
        }
    }
}

// --- Painting ----------------------------------------------------------------------------------

void CBiSplitterWnd::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The damaged area is filled with the face colour first; the bar buttons, borders and captions
    // are painted over it.
    painter.fillRect(event->rect(), m_colors.face);
    if (m_bar.shown) {
        for (int i = 0; i < 2; ++i) {
            const CaptionButton& button = m_bar.buttons[i];
            // A bar button is not drawn while the other pane is collapsed; a press on that spot
            // drags the bar instead (mousePressEvent).
            if (button.rect.isEmpty() || m_panes[1 - i].collapsed) continue;
            const u32 flags = m_panes[i].flags;
            // BarButtonGlyph picks the arrow's direction, and kCollapseSmall picks the small glyph
            // size.
            PaintButton(painter, button, flags & pane_flag::kLookMask, BarButtonGlyph(i),
                        (flags & pane_flag::kCollapseSmall) != 0);
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (IsPaneDrawn(i)) PaintPane(painter, i);
    }
}

void CBiSplitterWnd::PaintPane(QPainter& painter, int index)
{
    const SplitterPane& pane = m_panes[index];
    PaintBorder(painter, pane.rect, BorderOf(pane.flags));
    if (pane.captionRect.isEmpty()) return;
    PaintCaption(painter, index);
    if (!pane.closeButton.rect.isEmpty()) {
        PaintButton(painter, pane.closeButton, pane.flags & pane_flag::kLookMask, kGlyphCross,
                    IsSmallCaption(pane.flags));
    }
}

void CBiSplitterWnd::PaintEdge(QPainter& painter, const QRect& r, const QColor& topLeft,
                               const QColor& bottomRight)
{
    // Draws one-pixel lines along the inside of r. The bottom and right lines are drawn last, so
    // they take the two corners they share with the top and left.
    if (r.isEmpty()) return;
    painter.fillRect(r.x(), r.y(), r.width(), 1, topLeft);
    painter.fillRect(r.x(), r.y(), 1, r.height(), topLeft);
    painter.fillRect(r.x(), BottomOf(r) - 1, r.width(), 1, bottomRight);
    painter.fillRect(RightOf(r) - 1, r.y(), 1, r.height(), bottomRight);
}

// Width 1: a sunken edge (3-D) or a black frame; width 2: a second edge inside it (window frame
// and face) or a second frame; a third pixel stays face coloured (3-D) or is a third frame.
void CBiSplitterWnd::PaintBorder(QPainter& painter, const QRect& rect, int width)
{
    for (int ring = 0; ring < width; ++ring) {
        const QRect r = rect.adjusted(ring, ring, -ring, -ring);
        if (!Is3d())
            PaintEdge(painter, r, kFlatLine, kFlatLine);
        else if (ring == 0)
            PaintEdge(painter, r, m_colors.shadow, m_colors.highlight);
        else if (ring == 1)
            PaintEdge(painter, r, m_colors.frame, m_colors.face);
    }
}

void CBiSplitterWnd::PaintCaption(QPainter& painter, int index)
{
    const SplitterPane& pane = m_panes[index];
    const QRect caption = pane.captionRect;
    // A pane window whose view derives from CBiSplitterView gets each hook in turn. A true return
    // replaces that step, and the colour lambda falls back to the splitter's own colour when the
    // view supplies none.
    auto* hooks = dynamic_cast<CBiSplitterView*>(ViewOfWidget(pane.window));
    const auto color = [hooks](int which, QColor fallback) {
        QColor c;
        return hooks && hooks->GetCaptionColor(which, c) ? c : fallback;
    };
    painter.save();
    // The clip keeps the hooks and the text inside the caption.
    painter.setClipRect(caption);
    if (hooks && hooks->DrawCaption(painter, caption)) {
        painter.restore();
        return;
    }
    const int edge = EdgeOf(pane.flags);
    if (!(hooks && hooks->DrawCaptionEdge(painter, caption))) {
        // One 3-D edge is raised: light at top and left, dark at bottom and right. A double edge
        // adds a second ring inside it.
        if (Is3d() && edge == 1) {
            PaintEdge(painter, caption, m_colors.highlight, m_colors.shadow);
        } else if (Is3d() && edge == 2) {
            PaintEdge(painter, caption, m_colors.highlight, m_colors.frame);
            PaintEdge(painter, caption.adjusted(1, 1, -1, -1), m_colors.face, m_colors.shadow);
        } else if (edge > 0) {
            // Flat: a band of edge pixels along the bottom, in the view's colour when it gives
            // one.
            const QColor line = color(CBiSplitterView::kEdgeLineColor, kFlatLine);
            painter.fillRect(caption.x(), BottomOf(caption) - edge, caption.width(), edge, line);
        }
    }
    // 3-D edges inset the inside area on every side; a flat edge insets it only at the bottom.
    const QRect inside =
        Is3d() ? caption.adjusted(edge, edge, -edge, -edge) : caption.adjusted(0, 0, 0, -edge);
    const bool focused = HasFocus(index);
    if (!(hooks && hooks->FillCaptionBackground(painter, caption))) {
        // A focused pane gets the active caption colour, and its text is drawn in the light
        // palette colour.
        const QColor fill = focused ? kActiveCaption : m_colors.face;
        painter.fillRect(inside, color(CBiSplitterView::kBackgroundColor, fill));
    }
    if (!(hooks && hooks->DrawCaptionText(painter, caption))) {
        // The text starts one border width in and stops before the close button; an empty close
        // rectangle takes no width.
        QRect text = inside.adjusted(BorderOf(pane.flags), 0, -pane.closeButton.rect.width(), 0);
        const QFont& font = IsSmallCaption(pane.flags) ? m_smallCaptionFont : m_captionFont;
        painter.setFont(font);
        painter.setPen(
            color(CBiSplitterView::kTextColor, focused ? m_colors.highlight : m_colors.text));
        // Text too long for the space is cut at the right with an ellipsis.
        const QString elided =
            QFontMetrics(font).elidedText(pane.caption, Qt::ElideRight, text.width());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }
    painter.restore();
}

void CBiSplitterWnd::PaintButton(QPainter& painter, const CaptionButton& button, u32 look,
                                 int glyph, bool small)
{
    const QRect r = button.rect;
    const QRect in1 = r.adjusted(1, 1, -1, -1);
    // A normal button shows only the face and glyph. Raised looks swap their light and dark edges
    // between hot and pressed, the double look adds an inner ring, and the flat look shows a
    // framed fill when hot or a plain frame when pressed.
    const bool hot = button.state == kHot, pressed = button.state == kPressed;
    painter.fillRect(r, m_colors.face);
    if ((hot || pressed) && look == pane_flag::kLookRaised) {
        if (hot)
            PaintEdge(painter, r, m_colors.highlight, m_colors.shadow);
        else
            PaintEdge(painter, r, m_colors.shadow, m_colors.highlight);
    } else if ((hot || pressed) && look == pane_flag::kLookRaisedDouble) {
        if (hot) {
            PaintEdge(painter, r, m_colors.highlight, m_colors.frame);
            PaintEdge(painter, in1, m_colors.face, m_colors.shadow);
        } else {
            PaintEdge(painter, r, m_colors.frame, m_colors.highlight);
            PaintEdge(painter, in1, m_colors.shadow, m_colors.face);
        }
    } else if (hot && look == pane_flag::kLookFlat) {
        painter.fillRect(in1, kHotFill);
        PaintEdge(painter, r, kActiveCaption, kActiveCaption);
    } else if (pressed && look == pane_flag::kLookFlat) {
        PaintEdge(painter, r, kFlatLine, kFlatLine);
    }

    const QImage& image = GlyphImage(glyph, small);
    if (image.isNull() || r.isEmpty()) return;
    // Centre in device pixels so the glyph's pixels land on the screen's.
    const qreal ratio = image.devicePixelRatio();
    // Example at ratio 2: a 20-pixel button at x 10 spans device pixels 20..60, so a 15-pixel-wide
    // image starts at 20 + (40 - 15) / 2 = 32, drawn at logical 16.
    const int x = qRound(r.x() * ratio) + (qRound(r.width() * ratio) - image.width()) / 2;
    const int y = qRound(r.y() * ratio) + (qRound(r.height() * ratio) - image.height()) / 2;
    painter.save();
    painter.setClipRect(r);
    painter.drawImage(QPointF(x / ratio, y / ratio), image);
    painter.restore();
}

int CBiSplitterWnd::BarButtonGlyph(int index) const
{
    const bool collapsed = m_panes[index].collapsed;
    // Towards the pane's outer edge while expanded, away from it while collapsed.
    const bool outward = index == 0 ? !collapsed : collapsed;
    // Side by side, pane 0 expanded points left, towards its outer edge, and pane 1 expanded
    // points right.
    if (IsStacked()) return outward ? kGlyphUp : kGlyphDown;
    return outward ? kGlyphLeft : kGlyphRight;
}

const QImage& CBiSplitterWnd::GlyphImage(int glyph, bool small)
{
    const qreal ratio = devicePixelRatioF();
    // The glyphs are rendered for the current device pixel ratio and kept until it changes.
    // LoadMetrics sets the stored ratio to 0, so new caption heights render again. Each of the
    // five glyphs has a large and a small size, 4 pixels under its caption height.
    if (ratio != m_glyphRatio) {
        for (int g = 0; g < 5; ++g) {
            m_glyphs[g][0] = RenderGlyph(g, m_captionHeight - 4, ratio);
            m_glyphs[g][1] = RenderGlyph(g, m_smallCaptionHeight - 4, ratio);
        }
        m_glyphRatio = ratio;
    }
    // Out-of-range glyph numbers are clamped to 0..4.
    return m_glyphs[std::clamp(glyph, 0, 4)][small ? 1 : 0];
}

// The arrows are pixel-exact triangles (one row or column per device pixel, widening by one
// pixel a side), the cross two diagonal bands; nothing is anti-aliased, so every edge is crisp.
QImage CBiSplitterWnd::RenderGlyph(int glyph, int boxSize, qreal dpr)
{
    if (glyph < 0 || glyph > 4 || boxSize <= 0 || dpr <= 0) return QImage();
    // Example: box 16 at ratio 1 gives length 8|1 = 9 and depth 5. A left arrow is 5 wide and 9
    // tall, and its rows span 1, 2, 3, 4, 5, 4, 3, 2, 1 pixels, aligned to the right.
    const int box = std::max(3, qRound(boxSize * dpr));
    const int length = std::max(3, (box / 2) | 1); // odd, so the tip sits on a centre line
    const int depth = (length + 1) / 2;
    const bool horizontal = glyph == kGlyphLeft || glyph == kGlyphRight;
    const QSize size = glyph == kGlyphCross ? QSize(length, length)
                       : horizontal         ? QSize(depth, length)
                                            : QSize(length, depth);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int k = 0; k < length; ++k) {
        const int span = std::min(k, length - 1 - k) + 1;
        switch (glyph) {
        case kGlyphLeft:
            painter.fillRect(depth - span, k, span, 1, Qt::black);
            break;
        case kGlyphRight:
            painter.fillRect(0, k, span, 1, Qt::black);
            break;
        case kGlyphUp:
            painter.fillRect(k, depth - span, 1, span, Qt::black);
            break;
        case kGlyphDown:
            painter.fillRect(k, 0, 1, span, Qt::black);
            break;
        default: {
            // Each row draws two runs, centred on column k and on its mirror length - 1 - k, which
            // together form the two diagonals.
            const int half = std::max(1, qRound(dpr)); // band half-width
            const int a = std::max(0, k - half), b = std::min(length - 1, k + half);
            painter.fillRect(a, k, b - a + 1, 1, Qt::black);
            painter.fillRect(length - 1 - b, k, b - a + 1, 1, Qt::black);
            break;
        }
        }
    }
    painter.end();
    // The image carries the ratio, so drawImage draws it at its logical size.
    image.setDevicePixelRatio(dpr);
    return image;
}

// --- Mouse -------------------------------------------------------------------------------------

int CBiSplitterWnd::HitTest(const QPoint& point) const
{
    // Close buttons are tested before captions because they lie inside them, and bar buttons
    // before the bar for the same reason. Undrawn panes are skipped, so a collapsed pane's kept
    // rectangles catch no clicks.
    for (int i = 0; i < 2; ++i) {
        if (!IsPaneDrawn(i)) continue;
        if (m_panes[i].closeButton.rect.contains(point)) return kHitClose0 + i;
        if (m_panes[i].captionRect.contains(point)) return kHitCaption0 + i;
    }
    if (!m_bar.shown) return kHitNone;
    if (m_bar.buttons[0].rect.contains(point)) return kHitBarButton0;
    if (m_bar.buttons[1].rect.contains(point)) return kHitBarButton1;
    if (m_bar.rect.contains(point)) return kHitBar;
    return kHitNone;
}

void CBiSplitterWnd::StartDrag(const QPoint& point)
{
    // Marks the capture, so that a window deactivation, a hide or an ungrab ends the drag through
    // ReleaseCapture. The tracker starts over the bar, raised above the pane windows.
    setFocus();
    m_capture = true;
    update();
    m_mode = kDragBar;
    m_dragRect = m_bar.rect;
    m_dragStart = point;
    m_tracker->setGeometry(m_dragRect);
    m_tracker->raise();
    m_tracker->show();
}

void CBiSplitterWnd::mousePressEvent(QMouseEvent* event)
{
    // Only the left button counts, and only when no drag or press is under way.
    if (event->button() != Qt::LeftButton || m_mode != kIdle) return;
    const QPoint point = event->position().toPoint();
    const int hit = HitTest(point);
    switch (hit) {
    case kHitBar:
        StartDrag(point);
        break;
    case kHitClose0:
    case kHitClose1: {
        const int index = hit - kHitClose0;
        m_capture = true;
        if (index == 0) setFocus();
        update();
        m_mode = kPressClose0 + index;
        SetButtonState(m_panes[index].closeButton, kPressed);
        break;
    }
    case kHitBarButton0:
    case kHitBarButton1: {
        const int index = hit - kHitBarButton0;
        if (m_panes[1 - index].collapsed) {
            StartDrag(point); // the button is not shown: the press grabs the bar instead
            break;
        }
        update();
        m_capture = true;
        setFocus();
        m_mode = kPressBarButton0 + index;
        SetButtonState(m_bar.buttons[index], kPressed);
        break;
    }
    case kHitCaption0:
    case kHitCaption1:
        // A click on a caption moves the focus into that pane's window; the focus handler then
        // repaints the captions.
        if (QWidget* w = m_panes[hit - kHitCaption0].window) w->setFocus(Qt::MouseFocusReason);
        update();
        break;
    default:
        break;
    }
    UpdateCursor(point);
}

void CBiSplitterWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_mode == kIdle) {
        UpdateHotButtons(point);
    } else if (m_mode == kDragBar) {
        TrackDrag(point);
    } else if (CaptionButton* button = PressedButton()) {
        // A held button looks pressed only while the pointer is over it; releasing elsewhere does
        // nothing.
        SetButtonState(*button, button->rect.contains(point) ? kPressed : kNormal);
    }
    UpdateCursor(point);
}

// One move changes at most one button, the first that needs it.
void CBiSplitterWnd::UpdateHotButtons(const QPoint& point)
{
    const int hit = HitTest(point);
    struct Entry
    {
        CaptionButton* button;
        bool under;
    };
    // A bar button is hot only while it is drawn, that is, while the other pane is not collapsed.
    const Entry entries[] = {
        {&m_panes[0].closeButton, hit == kHitClose0},
        {&m_panes[1].closeButton, hit == kHitClose1},
        {&m_bar.buttons[0], hit == kHitBarButton0 && !m_panes[1].collapsed},
        {&m_bar.buttons[1], hit == kHitBarButton1 && !m_panes[0].collapsed},
    };
    for (const Entry& entry : entries) {
        if (entry.under && entry.button->state != kHot) {
            SetButtonState(*entry.button, kHot);
            return;
        }
        if (!entry.under && entry.button->state != kNormal) {
            SetButtonState(*entry.button, kNormal);
            return;
        }
    }
}

void CBiSplitterWnd::TrackDrag(const QPoint& point)
{
    const bool stacked = IsStacked();
    const int v = stacked ? point.y() : point.x();
    QRect r = m_dragRect;
    const auto moveTo = [&r, stacked](int start) {
        if (stacked)
            r.moveTop(start);
        else
            r.moveLeft(start);
    };
    // Inside the splitter, the bar's start follows the pointer. Outside it, the bar moves only
    // when the coordinate is below 0 or past pane 1's client end less the bar width, and is pinned
    // there; otherwise it stays where it was.
    if (rect().contains(point)) {
        moveTo(v);
    } else {
        const QRect& client1 = m_panes[1].clientRect;
        const int limit = (stacked ? BottomOf(client1) : RightOf(client1)) - m_barWidth;
        if (v < 0)
            moveTo(0);
        else if (v > limit)
            moveTo(limit - (stacked ? r.height() : r.width()));
    }
    m_dragRect = r;
    m_tracker->setGeometry(r);
}

void CBiSplitterWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    if (m_mode == kDragBar) {
        // A drag that moved the pointer clears any collapse, so the bar lands as a plain split; a
        // click without movement keeps the collapse.
        if (point != m_dragStart) m_panes[0].collapsed = m_panes[1].collapsed = false;
        const QRect r = m_dragRect;
        // Releasing first hides the tracker and returns the mode to kIdle before SetPos lays the
        // panes out again.
        ReleaseCapture();
        SetPos(IsStacked() ? r.y() : r.x());
    } else if (m_mode != kIdle) {
        const int mode = m_mode;
        CaptionButton* button = PressedButton();
        const bool over = button->rect.contains(point);
        SetButtonState(*button, kNormal);
        m_mode = kIdle;
        ReleaseCapture();
        // Relies on the two close-press modes numbering below the bar-button modes. Nothing
        // happens unless the button is released while the pointer is over it.
        if (over && mode <= kPressClose1)
            HidePane(mode - kPressClose0);
        else if (over)
            ToggleCollapse(mode - kPressBarButton0);
    }
    // Raises the active pane's window again after an action that may have changed the layout.
    if (m_activePane != -1) SetActivePane(m_activePane);
    UpdateCursor(point);
}

void CBiSplitterWnd::leaveEvent(QEvent*)
{
    // Leaving the splitter returns all four buttons to their normal look.
    SetButtonState(m_panes[0].closeButton, kNormal);
    SetButtonState(m_panes[1].closeButton, kNormal);
    SetButtonState(m_bar.buttons[0], kNormal);
    SetButtonState(m_bar.buttons[1], kNormal);
}

void CBiSplitterWnd::SetButtonState(CaptionButton& button, int state)
{
    // Repaints only the button's rectangle, and only when the state really changes.
    if (button.state == state) return;
    button.state = state;
    update(button.rect);
}

CBiSplitterWnd::CaptionButton* CBiSplitterWnd::PressedButton()
{
    // Null while idle or while dragging the bar.
    switch (m_mode) {
    case kPressClose0:
    case kPressClose1:
        return &m_panes[m_mode - kPressClose0].closeButton;
    case kPressBarButton0:
    case kPressBarButton1:
        return &m_bar.buttons[m_mode - kPressBarButton0];
    default:
        return nullptr;
    }
}

void CBiSplitterWnd::ReleaseCapture()
{
    // A call after the capture has already ended does nothing.
    if (!m_capture) return;
    m_capture = false;
    OnCaptureChanged();
}

// Losing the mouse, by release or otherwise, ends whatever the button was doing.
void CBiSplitterWnd::OnCaptureChanged()
{
    if (m_mode == kDragBar) {
        m_tracker->hide();
    } else if (CaptionButton* button = PressedButton()) {
        SetButtonState(*button, kNormal);
    }
    m_mode = kIdle;
}

void CBiSplitterWnd::OnCancelMode()
{
    ReleaseCapture();
}

void CBiSplitterWnd::UpdateCursor(const QPoint& point)
{
    bool sizing = m_mode == kDragBar;
    if (!sizing) {
        const int hit = HitTest(point);
        // The split cursor also shows over a bar button that is not drawn, because a press there
        // drags the bar.
        sizing = hit == kHitBar || (hit == kHitBarButton0 && m_panes[1].collapsed) ||
                 (hit == kHitBarButton1 && m_panes[0].collapsed);
    }
    const Qt::CursorShape shape = !sizing       ? Qt::ArrowCursor
                                  : IsStacked() ? Qt::SplitVCursor
                                                : Qt::SplitHCursor;
    if (cursor().shape() != shape) setCursor(shape);
}

// --- Window events -----------------------------------------------------------------------------

bool CBiSplitterWnd::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate: // a dialog or another window takes over: cancel mode
    case QEvent::Hide:
        OnCancelMode();
        break;
    // A lost mouse grab ends the drag or the press.
    case QEvent::UngrabMouse:
        ReleaseCapture();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void CBiSplitterWnd::resizeEvent(QResizeEvent*)
{
    // While minimized or zero-sized, the layout is kept as it was until a real size comes.
    if (window()->isMinimized() || width() == 0 || height() == 0) return;
    RecalcLayout();
}

void CBiSplitterWnd::changeEvent(QEvent* event)
{
    switch (event->type()) {
    // These changes alter the caption fonts, heights and colours, so the metrics are loaded again
    // and the layout follows.
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        LoadMetrics();
        RecalcLayout();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

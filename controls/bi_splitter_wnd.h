#pragma once
// CBiSplitterWnd: a child window that divides its area between two panes, side by side or
// stacked, separated by a bar the user drags. Each pane holds one child window (a view or a
// nested splitter) and may carry a caption with a close button; the caption of the pane whose
// window holds the keyboard focus is highlighted. Bar buttons collapse a pane to the bar and
// restore it; hiding the last visible pane of a nested splitter hides the nested splitter in its
// parent splitter.
//
// Ownership: pane windows and nested splitters are Qt children of the splitter and go with it.
// Coordinates are logical pixels of the splitter's client area; rectangles are QRects (a pane's
// right edge is rect.x() + rect.width()). Pane indices are 0 (left or top) and 1 (right or
// bottom); any other index is ignored (getters return empty or 0). User-interface thread only.
//
// Metrics (read again on font, palette and style changes):
// - small caption height = height of the UI font in demi-bold (weight 600) + 4;
// - large caption height = height of that font at 1.2 x its point size + 6;
// - caption fonts: the UI font in demi-bold, at its own size (small) and 1.2 x (large);
// - caption button size (bar buttons' length) = large caption height - 2, square;
// - glyph box = caption height - 4 (small glyphs from the small caption height); the arrows and
//   the cross are drawn in device pixels so they stay crisp at any device pixel ratio.
// Colours: shadow = QPalette::Dark, highlight = QPalette::Light, window frame = QPalette::Shadow,
// face = QPalette::Button, text = QPalette::ButtonText; flat lines black; hot fill
// RGB(182, 189, 210); hot frame and focused caption background RGB(10, 36, 106).

#include "framework/types.h"

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class CBiSplitterView;

// Style bits of a splitter (GetStyle, ModifyStyle).
namespace splitter_style {
inline constexpr u32 kSideBySide = 0x1;    // panes side by side, pane 0 on the left
inline constexpr u32 kStacked = 0x2;       // panes stacked, pane 0 on top (exactly one of 1, 2)
inline constexpr u32 kResizeMask = 0x1C;   // what a resize keeps:
inline constexpr u32 kKeepFirst = 0x4;     //   the first pane's size (any other mask value too)
inline constexpr u32 kKeepSecond = 0x8;    //   the second pane's size
inline constexpr u32 kProportional = 0x10; //  both panes' proportion
inline constexpr u32 k3dEdges = 0x20;      // three-dimensional edges (otherwise flat black lines)
} // namespace splitter_style

// Pane flag bits (SetPane, GetPaneFlags, ModifyPaneFlags).
namespace pane_flag {
inline constexpr u32 kBorderMask = 0x3;        // outer border width, 0 to 3 pixels
inline constexpr u32 kEdgeMask = 0xC;          // caption edge:
inline constexpr u32 kEdgeSingle = 0x4;        //   single
inline constexpr u32 kEdgeDouble = 0x8;        //   double
inline constexpr u32 kCaptionMask = 0x30;      // caption:
inline constexpr u32 kSmallCaption = 0x10;     //   small caption height, small font
inline constexpr u32 kLargeCaption = 0x20;     //   caption height, large font
inline constexpr u32 kLookMask = 0x1C0;        // look of the pane's buttons:
inline constexpr u32 kLookRaised = 0x40;       //   raised (hot) / sunken (pressed) single edge
inline constexpr u32 kLookRaisedDouble = 0x80; // raised / sunken double edge
inline constexpr u32 kLookFlat = 0x100;        //   flat, hot highlight frame
inline constexpr u32 kCloseButton = 0x200;     // the caption has a close button
inline constexpr u32 kCollapseMask = 0xC00;    // the bar has a collapse button for this pane:
inline constexpr u32 kCollapseLarge = 0x400;   //   with large glyphs
inline constexpr u32 kCollapseSmall = 0x800;   //   with small glyphs
} // namespace pane_flag

class CBiSplitterWnd : public QWidget
{
    Q_OBJECT

public:
    // Hit-test results (HitTest).
    enum Hit
    {
        kHitNone = 0,
        kHitBar = 1,
        kHitClose0 = 2,
        kHitClose1 = 3,
        kHitBarButton0 = 4,
        kHitBarButton1 = 5,
        kHitCaption0 = 6,
        kHitCaption1 = 7,
    };
    // Caption and bar button states.
    enum ButtonState
    {
        kHot = 0,
        kPressed = 1,
        kNormal = 2,
    };
    // What the left mouse button is doing (GetTrackMode).
    enum TrackMode
    {
        kIdle = 0,
        kDragBar = 1,
        kPressClose0 = 2,
        kPressClose1 = 3,
        kPressBarButton0 = 4,
        kPressBarButton1 = 5,
    };
    // The five glyphs (RenderGlyph).
    enum Glyph
    {
        kGlyphLeft = 0,
        kGlyphRight = 1,
        kGlyphUp = 2,
        kGlyphDown = 3,
        kGlyphCross = 4,
    };

    // Constructed without a window; Create makes it a (hidden) child of its parent.
    CBiSplitterWnd();
    ~CBiSplitterWnd() override;

    // Makes the splitter a hidden child of parent with identifier id and the given style, and
    // loads metrics, fonts, colours and glyphs. False when parent is null.
    virtual bool Create(QWidget* parent, u32 style, u32 id);
    // Stores flags and caption of pane index. A given window becomes a child of the splitter
    // (if it is not yet), goes on top of its siblings at the pane's client rectangle and, when it
    // is a CView, the active view of the frame (FindViewHost). Shows the splitter when the pane
    // is shown and the splitter is hidden, lays out, then SetActivePane(index).
    virtual void SetPane(int index, u32 flags, const QString& caption, QWidget* window);
    // Creates a window through factory (given this splitter as parent), gives it identifier id,
    // an empty rectangle and shows it. Null when the factory returns null.
    virtual QWidget* CreateView(const std::function<QWidget*(QWidget* parent)>& factory, u32 id);
    // Creates a nested splitter as a child of this one (factory null: a plain CBiSplitterWnd)
    // with Create(this, style, id). Null on failure.
    virtual CBiSplitterWnd*
    CreateNestedSplitter(u32 id, u32 style, const std::function<CBiSplitterWnd*()>& factory = {});

    virtual u32 GetStyle() const;
    // style = (style without remove) with add; lays out again.
    virtual void ModifyStyle(u32 remove, u32 add);
    virtual u32 GetPaneFlags(int index) const;
    // The same for one pane's flags.
    virtual void ModifyPaneFlags(int index, u32 remove, u32 add);
    // Hides the pane's current window and puts the child with identifier childId, shown, at the
    // pane's client rectangle. Nothing when there is no such child.
    virtual void ReplacePaneWindow(u32 childId, int index);
    virtual void RecalcLayout();
    // HidePane / ShowPane of the pane whose window is window (nothing when none).
    virtual void HidePaneOfWindow(QWidget* window);
    virtual void HidePane(int index);
    virtual void ShowPane(int index);
    virtual void ShowPaneOfWindow(QWidget* window);
    // Collapses pane index to the bar, or restores it at its previous size.
    virtual void ToggleCollapse(int index);
    // Raises the pane's window among its siblings and remembers index as the active pane.
    virtual void SetActivePane(int index);
    virtual int GetActivePane() const;
    // The pane is shown and the splitter is visible.
    virtual bool IsPaneVisible(int index) const;
    // The splitter is not hidden, nor any of its ancestors below the top-level window (so the
    // answer does not depend on whether the main window is shown yet).
    virtual bool IsVisible() const;
    // The direct child with identifier id (null when none).
    virtual QWidget* GetChild(u32 id) const;

    int GetBarWidth() const { return m_barWidth; }
    void SetBarWidth(int width);
    int GetPos() const { return m_splitPos; }
    // Puts the bar at pos (along the width side by side, the height stacked) and remembers pos
    // and the current extent as the base of the resize rules.
    void SetPos(int pos);
    QWidget* GetPaneWindow(int index) const;
    u32 GetPaneId(int index) const;
    QString GetPaneCaption(int index) const;
    void SetPaneCaption(int index, const QString& text);

    // Layout and state queries (the results of the last RecalcLayout).
    int HitTest(const QPoint& point) const;
    QRect GetBarRect() const { return m_bar.rect; }
    bool IsBarShown() const { return m_bar.shown; }
    QRect GetBarButtonRect(int index) const;
    int GetBarButtonState(int index) const;
    QRect GetPaneRect(int index) const;
    QRect GetCaptionRect(int index) const;
    QRect GetCloseButtonRect(int index) const;
    int GetCloseButtonState(int index) const;
    QRect GetPaneClientRect(int index) const;
    bool IsPaneShown(int index) const;
    bool IsPaneCollapsed(int index) const;
    int GetTrackMode() const { return m_mode; }
    QRect GetTrackRect() const { return m_dragRect; }
    int GetSmallCaptionHeight() const { return m_smallCaptionHeight; }
    int GetCaptionHeight() const { return m_captionHeight; }

    // Glyph g (Glyph) for a box of boxSize logical pixels at device pixel ratio dpr: black shape
    // on transparent, every pixel either opaque or clear; the image carries dpr.
    static QImage RenderGlyph(int glyph, int boxSize, qreal dpr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct CaptionButton
    {
        QRect rect;
        int state = kNormal;
    };
    struct SplitterPane
    {
        u32 flags = 0;
        bool collapsed = false;
        bool shown = true;
        QPointer<QWidget> window;
        QString caption;
        QRect rect;
        QRect captionRect;
        CaptionButton closeButton;
        QRect clientRect;
    };
    struct SplitBar
    {
        QRect rect;
        bool shown = true;
        CaptionButton buttons[2];
    };
    struct Colors
    {
        QColor shadow, highlight, frame, face, text;
    };
    class Tracker;

    SplitterPane* Pane(int index);
    const SplitterPane* Pane(int index) const;
    int PaneOfWindow(const QWidget* window) const;
    bool IsStacked() const { return (m_style & splitter_style::kStacked) != 0; }
    bool Is3d() const { return (m_style & splitter_style::k3dEdges) != 0; }
    bool IsPaneDrawn(int index) const;
    bool HasFocus(int index) const;
    int CaptionHeightOf(u32 flags) const;

    void LoadMetrics();
    void SplitLayout(const QRect& client);
    void CollapsedLayout(int expanded, const QRect& client);
    void LayoutPane(int index, const QRect& rect);
    void PlaceBarButtons();
    void PlacePaneWindows();
    void ShowThisSplitter();

    void PaintPane(QPainter& painter, int index);
    void PaintBorder(QPainter& painter, const QRect& rect, int width);
    void PaintCaption(QPainter& painter, int index);
    void PaintButton(QPainter& painter, const CaptionButton& button, u32 look, int glyph,
                     bool small);
    void PaintEdge(QPainter& painter, const QRect& rect, const QColor& topLeft,
                   const QColor& bottomRight);
    const QImage& GlyphImage(int glyph, bool small);
    int BarButtonGlyph(int index) const;

    void StartDrag(const QPoint& point);
    void TrackDrag(const QPoint& point);
    void UpdateHotButtons(const QPoint& point);
    void SetButtonState(CaptionButton& button, int state);
    CaptionButton* PressedButton();
    void ReleaseCapture();
    void OnCaptureChanged();
    void OnCancelMode();
    void UpdateCursor(const QPoint& point);

    u32 m_style = splitter_style::kSideBySide;
    int m_activePane = -1;
    SplitterPane m_panes[2];
    Colors m_colors;
    int m_barWidth = 3;
    SplitBar m_bar;
    int m_splitPos = 0;
    int m_basePos = 0;
    int m_baseExtent = 0;
    int m_smallCaptionHeight = 0;
    int m_captionHeight = 0;
    QFont m_smallCaptionFont;
    QFont m_captionFont;
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    int m_mode = kIdle;
    QRect m_dragRect;
    QPoint m_dragStart;
    QImage m_glyphs[5][2]; // [glyph][0 large, 1 small]
    qreal m_glyphRatio = 0;
    bool m_capture = false;
    Tracker* m_tracker = nullptr;
};

#pragma once
// CRollupCtrl: a child window that stacks pages (child dialogs) vertically, each under a title
// button that opens and closes it, inside a frame of its own. When the open pages are taller
// than the window the stack scrolls: a thin scroll bar of its own at the right edge, the mouse
// wheel, or dragging a page's background.
//
// Ownership: the control does not own the pages it is given (unless AddPage says so); the title
// buttons and frames are its own. A page must be a child of the control; when the control goes
// away first, a page it does not own is handed back parentless to its owner. Coordinates are
// pixels of the client area (inside the optional one-pixel border). User-interface thread only.
//
// Layout (pixels), with W = client width - kScrollBarWidth: a slot is kSlotHeight high for a
// closed page and kSlotHeight + page height for an open one; the frame starts at x = 2 with
// width W - 3 and is 16 high (closed) or page height + 20 (open); the title button and the page
// start at x = 6 with width W - 12; the page sits kPageTop below the top of its slot.

#include "framework/types.h"

#include <QFrame>
#include <QList>
#include <QPointer>

#include <memory>

class QGroupBox;
class QMenu;
class QPushButton;

struct RollupEntry
{
    QString title;
    QPointer<QWidget> page;             // not owned unless ownsPage
    QPushButton* titleButton = nullptr; // owned
    QGroupBox* frame = nullptr;         // owned
    bool expanded = false;
    bool enabled = true; // a page that is not enabled counts as closed; its button is disabled
    bool ownsPage = false;
};

class CRollupCtrl : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kScrollBarWidth = 6;
    static constexpr int kTitleHeight = 18;
    static constexpr int kClosedFrameHeight = 16;
    static constexpr int kOpenFrameExtra = 20; // an open frame is page height + 20 high
    static constexpr int kSlotHeight = 21;     // plus the page height when open
    static constexpr int kPageTop = 18;        // the page's offset below its slot's top
    static constexpr int kFrameLeft = 2;
    static constexpr int kPageLeft = 6;
    static constexpr int kWheelNotch = 120;
    static constexpr int kWheelStep = 30; // pixels per whole notch

    // Context menu commands.
    static constexpr u32 kCmdOpenAll = 256;
    static constexpr u32 kCmdCloseAll = 257;
    static constexpr u32 kCmdFirstPage = 258; // + page index: toggle that page

    explicit CRollupCtrl(QWidget* parent = nullptr);
    ~CRollupCtrl() override;

    // Places the control at rect of parent with the window text "RollupCtrl"; withBorder draws
    // a one-pixel border around the client area.
    bool Create(const QRect& rect, QWidget* parent, u32 id, bool withBorder);

    // Adds an existing child dialog as a page at index (-1 or past the end appends). Returns the
    // page's index, or -1 for a null page.
    int AddPage(const QString& title, QWidget* page, bool ownsPage = false, int index = -1);
    // Opens or closes one page; when opening with reveal, scrolls so that the page is visible.
    void SetPageOpen(int index, bool open, bool reveal);
    void SetAllPagesOpen(bool open);
    bool IsPageOpen(int index) const;
    // Scrolls so that the page's title button is at the top, unless the page is already
    // entirely visible and toTop is false.
    void RevealPage(int index, bool toTop);
    // Places every window; every change above ends with it.
    void Relayout();

    int GetPageCount() const { return int(m_pages.size()); }
    const RollupEntry* GetEntry(int index) const;
    int GetScrollOffset() const { return m_scrollOffset; }
    int GetContentHeight() const { return m_contentHeight; }
    // The client area (inside the border) and its scroll bar strip.
    QRect ClientRect() const { return contentsRect(); }
    QRect ScrollStripRect() const;
    // Thumb top and height within the track (0 = the track's top, 2 pixels below the client's).
    void GetThumb(int& top, int& height) const;

    // Builds the context menu again (the previous one is destroyed); the control keeps it.
    QMenu* BuildContextMenu();
    // A title button's click or a context menu command.
    void OnCommand(u32 id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The page hook and the title button hook.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsValid(int index) const { return index >= 0 && index < int(m_pages.size()); }
    bool CanScroll() const { return m_contentHeight > ClientRect().height(); }
    int TrackHeight() const { return ClientRect().height() - 4; }
    int SlotHeight(const RollupEntry& entry) const;
    bool SetExpanded(RollupEntry& entry, bool open);
    void ScrollToThumbPosition(int cursorY);
    bool PageHook(RollupEntry& entry, QEvent* event);
    int IndexOfButton(const QObject* button) const;
    int IndexOfPage(const QObject* page) const;

    QList<RollupEntry*> m_pages;
    i32 m_scrollOffset = 0;
    i32 m_contentHeight = 0;
    i32 m_dragStartY = 0;
    i32 m_thumbGrab = 0;
    bool m_thumbDragging = false;
    QPointer<QWidget> m_dragPage; // the page whose background is being dragged
    int m_wheelPending = 0;       // wheel travel short of a whole notch
    std::unique_ptr<QMenu> m_contextMenu;
};

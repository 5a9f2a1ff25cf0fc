/*
 * Stacks pages under title buttons and scrolls them vertically, sharing two numbers:
 * m_contentHeight, the height of all slots, and m_scrollOffset, which is zero or negative. Every
 * change ends in Relayout, which clamps the offset, recounts the content height, places each
 * frame, button and page, and repaints the scroll strip. Scrolling comes from three places:
 * dragging in the strip (the control's own mouse events), the wheel, and dragging a page's
 * background, which the event filter passes to PageHook. Title buttons and context menu entries
 * both toggle pages through SetPageOpen.
 */
#include "controls/rollup_ctrl.h"

#include "controls/dialog_units.h"
#include "controls/window_id.h"

#include <QContextMenuEvent>
#include <qdrawutil.h>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

namespace {
const QColor kThumbColour(150, 180, 180);
const QColor kTrackColour(0, 0, 0);

const char* const kOpenAllText = "Ouvrir les pages...";
const char* const kCloseAllText = "Fermer les pages...";
} // namespace

CRollupCtrl::CRollupCtrl(QWidget* parent) : QFrame(parent)
{
    setWindowTitle(QStringLiteral("RollupCtrl"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
}

CRollupCtrl::~CRollupCtrl()
{
    // Buttons and frames are always deleted. A page is deleted only when owned, and the QPointer
    // skips a page that is already gone.
    for (RollupEntry* entry : m_pages) {
        delete entry->titleButton;
        delete entry->frame;
        if (entry->page) {
            entry->page->removeEventFilter(this);
            if (entry->ownsPage) {
                delete entry->page.data();
            } else {
                // The caller keeps the page: it leaves with its owner, not with the control.
                entry->page->hide();
                entry->page->setParent(nullptr);
            }
        }
        delete entry;
    }
    m_pages.clear();
}

bool CRollupCtrl::Create(const QRect& rect, QWidget* parent, u32 id, bool withBorder)
{
    if (!parent) return false;
    setParent(parent);
    SetWindowId(this, id);
    if (withBorder) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
    setGeometry(rect);
    show();
    return true;
}

const RollupEntry* CRollupCtrl::GetEntry(int index) const
{
    return IsValid(index) ? m_pages[index] : nullptr;
}

int CRollupCtrl::AddPage(const QString& title, QWidget* page, bool ownsPage, int index)
{
    if (!page) return -1;
    const QRect client = ClientRect();
    auto* entry = new RollupEntry;
    entry->title = title;
    entry->page = page;
    entry->ownsPage = ownsPage;

    entry->frame = new QGroupBox(this);
    entry->frame->setGeometry(client);
    entry->frame->hide();
    entry->frame->lower(); // under every page, so that it never takes a page's clicks

    entry->titleButton = new QPushButton(title, this);
    entry->titleButton->setCheckable(true);
    entry->titleButton->setFlat(true);
    entry->titleButton->setAutoDefault(false);
    entry->titleButton->setFocusPolicy(Qt::NoFocus);
    entry->titleButton->setFont(DialogFont());
    entry->titleButton->setGeometry(client);
    entry->titleButton->hide();

    // Out-of-range indexes append; for example, with 3 pages, index 7 or -1 becomes 3.
    if (index < 0 || index >= int(m_pages.size())) index = int(m_pages.size());
    m_pages.insert(index, entry);

    // The page must be a child of the control, so that the geometry set in Relayout is in the
    // control's client coordinates.
    if (page->parentWidget() != this) page->setParent(this);
    page->setMouseTracking(true);
    page->installEventFilter(this);
    entry->titleButton->installEventFilter(this);
    // The lambda captures the button, not the index, because later insertions shift indexes; the
    // index is looked up at click time.
    connect(entry->titleButton, &QPushButton::clicked, this, [this, button = entry->titleButton] {
        const int at = IndexOfButton(button);
        if (at < 0) return;
        SetPageOpen(at, !m_pages[at]->expanded, true);
        setFocus();
    });

    // This is a closed slot's height; Relayout then recounts the content height from every slot.
    m_contentHeight += kSlotHeight;
    Relayout();
    return index;
}

bool CRollupCtrl::SetExpanded(RollupEntry& entry, bool open)
{
    // The content height changes only on a real change of state, and a disabled page never opens
    // or closes.
    if (entry.expanded == open || !entry.enabled) return false;
    entry.expanded = open;
    const int pageHeight = entry.page ? entry.page->height() : 0;
    m_contentHeight += open ? pageHeight : -pageHeight;
    return true;
}

void CRollupCtrl::SetPageOpen(int index, bool open, bool reveal)
{
    if (!IsValid(index)) return;
    // The result is not needed here, because Relayout recounts the content height from the slots.
    SetExpanded(*m_pages[index], open);
    Relayout();
    if (open && reveal) RevealPage(index, false);
}

void CRollupCtrl::SetAllPagesOpen(bool open)
{
    for (RollupEntry* entry : m_pages)
        SetExpanded(*entry, open);
    Relayout();
}

bool CRollupCtrl::IsPageOpen(int index) const
{
    return IsValid(index) && m_pages[index]->expanded;
}

void CRollupCtrl::RevealPage(int index, bool toTop)
{
    if (!IsValid(index)) return;
    const RollupEntry& entry = *m_pages[index];
    const QRect client = ClientRect();
    if (!toTop && entry.page) {
        const QRect page = entry.page->geometry();
        // A page lying entirely inside the client area needs no scrolling.
        if (page.y() >= client.y() && page.y() + page.height() <= client.y() + client.height())
            return;
    }
    // This moves the title to the client's top; for example, a title at y 150 with the client at y
    // 1 lowers the offset by 149.
    m_scrollOffset += client.y() - entry.titleButton->y();
    Relayout();
}

int CRollupCtrl::SlotHeight(const RollupEntry& entry) const
{
    // A page counts as open only while it is expanded, enabled and still alive.
    const bool open = entry.expanded && entry.enabled && entry.page;
    return kSlotHeight + (open ? entry.page->height() : 0);
}

void CRollupCtrl::Relayout()
{
    const QRect client = ClientRect();
    const int clientHeight = client.height();
    // The offset is kept between clientHeight - contentHeight and 0; for example, a client 200
    // high and content 500 high allow -300 to 0. When the content is shorter than the client, the
    // first rule gives a positive value and the second sets it to 0.
    auto clamp = [&] {
        if (m_scrollOffset + m_contentHeight < clientHeight)
            m_scrollOffset = clientHeight - m_contentHeight;
        if (m_scrollOffset > 0) m_scrollOffset = 0;
    };
    // The offset is clamped with the old height, then again after the recount; with no pages, the
    // content height is left as it is.
    clamp();
    int y = 0;
    for (const RollupEntry* entry : m_pages)
        y += SlotHeight(*entry);
    if (!m_pages.isEmpty()) {
        m_contentHeight = y;
        clamp();
    }

    const int width = client.width() - kScrollBarWidth;
    const int left = client.x();
    int slot = 0;
    for (RollupEntry* entry : m_pages) {
        const int top = client.y() + slot + m_scrollOffset;
        const bool open = entry->expanded && entry->enabled && entry->page;
        // The button shows the expanded state even when the page itself is gone.
        entry->titleButton->setChecked(entry->expanded && entry->enabled);
        entry->titleButton->setEnabled(entry->enabled);
        if (open) {
            const int pageHeight = entry->page->height();
            entry->frame->setGeometry(left + kFrameLeft, top, width - 3,
                                      pageHeight + kOpenFrameExtra);
            entry->page->setGeometry(left + kPageLeft, top + kPageTop, width - 12, pageHeight);
        } else {
            entry->frame->setGeometry(left + kFrameLeft, top, width - 3, kClosedFrameHeight);
        }
        entry->frame->show();
        entry->titleButton->setGeometry(left + kPageLeft, top, width - 12, kTitleHeight);
        entry->titleButton->show();
        slot += SlotHeight(*entry);
    }
    // Visibility is set in a second pass, after every window has its new geometry.
    for (RollupEntry* entry : m_pages) {
        if (!entry->page) continue;
        entry->page->setVisible(entry->expanded && entry->enabled);
    }
    // Only the strip is repainted, and at once, so the thumb follows a drag without waiting for
    // the event loop.
    repaint(ScrollStripRect());
}

QRect CRollupCtrl::ScrollStripRect() const
{
    const QRect client = ClientRect();
    return QRect(client.x() + client.width() - kScrollBarWidth, client.y(), kScrollBarWidth,
                 client.height());
}

void CRollupCtrl::GetThumb(int& top, int& height) const
{
    const i64 track = TrackHeight();
    const i64 clientHeight = ClientRect().height();
    if (m_contentHeight > clientHeight) {
        const i64 content = m_contentHeight;
        // The thumb's share of the track equals the visible share of the content. For example,
        // with a client 200 high (track 196) and content 400 high, height = 196 - 200*196/400 =
        // 98, and an offset of -100 gives top = 100*196/400 = 49. The 64-bit products cannot
        // overflow.
        height = int(track - ((content - clientHeight) * track) / content);
        top = int((-i64(m_scrollOffset) * track) / content);
    } else {
        height = int(track);
        top = 0;
    }
}

void CRollupCtrl::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect strip = ScrollStripRect();
    qDrawWinPanel(&painter, strip, palette(), false);
    int thumbTop = 0, thumbHeight = 0;
    GetThumb(thumbTop, thumbHeight);
    const int track = TrackHeight();
    const int x = strip.x() + 2;
    const int w = kScrollBarWidth - 3; // from strip left + 2 to strip right - 1
    const int y0 = strip.y();
    // Three fills paint the track above the thumb, the thumb, and the track below it; the 2-pixel
    // offsets keep them inside the panel's bevel.
    painter.fillRect(QRect(x, y0 + 2, w, thumbTop), kTrackColour);
    painter.fillRect(QRect(x, y0 + thumbTop + 2, w, thumbHeight), kThumbColour);
    const int below = thumbTop + 2 + thumbHeight;
    painter.fillRect(QRect(x, y0 + below, w, track + 2 - below), kTrackColour);
}

void CRollupCtrl::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Relayout();
}

void CRollupCtrl::ScrollToThumbPosition(int cursorY)
{
    const i64 track = TrackHeight();
    if (track <= 0) return;
    // This inverts GetThumb's top, offset = -(cursorY + grab) * content / track; Relayout then
    // clamps the result.
    m_scrollOffset = i32(-((i64(cursorY) + m_thumbGrab) * m_contentHeight) / track);
    Relayout();
}

void CRollupCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !CanScroll() || !ScrollStripRect().contains(pos)) {
        QFrame::mousePressEvent(event);
        return;
    }
    const int y = pos.y() - ClientRect().y();
    int thumbTop = 0, thumbHeight = 0;
    GetThumb(thumbTop, thumbHeight);
    // On the thumb, the grab keeps the thumb fixed under the cursor. Below the thumb, the left
    // side is the larger, so the grab is -thumbHeight and the thumb's bottom lands on the cursor.
    // For example, with the thumb at 49 and 98 high, a press at 180 puts its top at 82. Above the
    // thumb, the grab is 0 and its top jumps to the cursor.
    if (y > thumbTop && y < thumbTop + thumbHeight)
        m_thumbGrab = thumbTop - y + 1;
    else
        m_thumbGrab = (y - thumbTop) >= (thumbTop + thumbHeight - y) ? -thumbHeight : 0;
    m_thumbDragging = true;
    ScrollToThumbPosition(y);
    event->accept();
}

void CRollupCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // A strip drag continues only while the left button is held and the content still overflows.
    if (!m_thumbDragging || !(event->buttons() & Qt::LeftButton) || !CanScroll()) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    ScrollToThumbPosition(event->position().toPoint().y() - ClientRect().y());
    event->accept();
}

void CRollupCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_thumbDragging) {
        m_thumbDragging = false;
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void CRollupCtrl::wheelEvent(QWheelEvent* event)
{
    // Smooth-scrolling devices send fractions of a notch; the stack moves per whole notch.
    m_wheelPending += event->angleDelta().y();
    // Division truncates toward zero, so the remainder keeps its sign; for example, 200 gives one
    // notch and leaves 80, and -200 gives -1 and leaves -80.
    const int notches = m_wheelPending / kWheelNotch;
    m_wheelPending -= notches * kWheelNotch;
    if (notches != 0) {
        m_scrollOffset += notches * kWheelStep;
        Relayout();
    }
    event->accept();
}

void CRollupCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = BuildContextMenu();
    const QAction* chosen = menu->exec(QCursor::pos());
    // The action's data holds the command id.
    if (chosen) OnCommand(chosen->data().toUInt());
    event->accept();
}

QMenu* CRollupCtrl::BuildContextMenu()
{
    // Assigning the new menu destroys the previous one.
    m_contextMenu = std::make_unique<QMenu>(this);
    m_contextMenu->addAction(QString::fromUtf8(kOpenAllText))->setData(kCmdOpenAll);
    m_contextMenu->addAction(QString::fromUtf8(kCloseAllText))->setData(kCmdCloseAll);
    m_contextMenu->addSeparator();
    for (int i = 0; i < int(m_pages.size()); ++i) {
        QAction* action = m_contextMenu->addAction(m_pages[i]->titleButton->text());
        // The page index is encoded as kCmdFirstPage + index and decoded in OnCommand.
        action->setData(kCmdFirstPage + u32(i));
        action->setCheckable(true);
        action->setChecked(m_pages[i]->expanded);
    }
    return m_contextMenu.get();
}

void CRollupCtrl::OnCommand(u32 id)
{
    if (id == kCmdOpenAll) {
        SetAllPagesOpen(true);
    } else if (id == kCmdCloseAll) {
        SetAllPagesOpen(false);
    } else if (id >= kCmdFirstPage && id - kCmdFirstPage < u32(m_pages.size())) {
        const int index = int(id - kCmdFirstPage);
        SetPageOpen(index, !m_pages[index]->expanded, true);
    }
}

int CRollupCtrl::IndexOfButton(const QObject* button) const
{
    for (int i = 0; i < int(m_pages.size()); ++i)
        if (m_pages[i]->titleButton == button) return i;
    return -1;
}

int CRollupCtrl::IndexOfPage(const QObject* page) const
{
    for (int i = 0; i < int(m_pages.size()); ++i)
        if (m_pages[i]->page == page) return i;
    return -1;
}

bool CRollupCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // The event still goes on to the button, because false is returned.
    if (event->type() == QEvent::FocusIn && IndexOfButton(watched) >= 0) {
        // A title button never keeps the keyboard focus; the control takes it instead.
        setFocus();
        return false;
    }
    const int page = IndexOfPage(watched);
    // PageHook's result is ignored, so the page always sees the event too.
    if (page >= 0) PageHook(*m_pages[page], event);
    return false; // the page's own handling always runs
}

bool CRollupCtrl::PageHook(RollupEntry& entry, QEvent* event)
{
    QWidget* page = entry.page;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A left or middle press on a page starts a background drag only when the content
        // overflows. grabMouse keeps the moves coming even when the cursor leaves the page.
        if (!CanScroll()) return false;
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::MiddleButton) return false;
        m_dragStartY = int(mouse->globalPosition().y());
        m_dragPage = page;
        page->grabMouse();
        setFocus();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!CanScroll()) {
            page->unsetCursor();
            return false;
        }
        // The sizing cursor over the page's own background, not over its controls.
        if (page->childAt(mouse->position().toPoint()))
            page->unsetCursor();
        else
            page->setCursor(Qt::SizeVerCursor);
        const Qt::MouseButtons buttons = mouse->buttons();
        const bool oneButton = buttons == Qt::LeftButton || buttons == Qt::MiddleButton;
        // Only the page that took the press, held with exactly one of the two buttons and no
        // modifiers, drags. Global coordinates are used because the page moves under the cursor;
        // dragging down 10 pixels moves the content down 10.
        if (m_dragPage != page || !oneButton || mouse->modifiers() != Qt::NoModifier) return false;
        const int y = int(mouse->globalPosition().y());
        m_scrollOffset += y - m_dragStartY;
        Relayout();
        m_dragStartY = y;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::MiddleButton) return false;
        // Only the dragged page ends the drag and releases the mouse grab.
        if (m_dragPage == page) {
            m_dragPage = nullptr;
            page->releaseMouse();
        }
        return false;
    }
    default:
        return false;
    }
}

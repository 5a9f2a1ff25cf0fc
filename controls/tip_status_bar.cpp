/*
 * Implements a status bar whose panes are CStatusPane widgets, kept in m_panes and laid out in one
 * row that fills the bar. SetIndicatorsEx builds the panes from string-table texts. The bar's
 * setters change a pane's record, and ApplyGeometry pushes its width and style to the window. At
 * idle time UpdateCommandUI hands each pane with a non-zero identifier a CTipStatusCmdUI, first to
 * OnUpdatePane and then to the command route, and holds back geometry until every handler has run.
 * Panes report hover, leave and double click back to the bar, which shows a pane's tip after
 * m_tipDelay through a single-shot timer.
 */
#include "controls/tip_status_bar.h"

#include "controls/command_ids.h"
#include "controls/string_table.h"

#include <QCursor>
#include <qdrawutil.h>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

namespace {
// Frame (1) and padding (2) on each side of a pane's content.
constexpr int kPaneMargin = 3;
constexpr int kPaneSpacing = 2;
// Between a pane's icon and its text.
constexpr int kIconGap = 3;
} // namespace

// One pane: its record and its window. The window's width follows the record's width.
class CStatusPane : public QWidget
{
public:
    // Mouse tracking lets mouseMoveEvent reach the bar with no button held, which is how the tip
    // wait starts; the pane stays fixed-width until ApplyGeometry decides otherwise.
    CStatusPane(CTipStatusBar* bar, u32 id) : QWidget(bar), m_bar(bar), m_id(id)
    {
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }

    CTipStatusBar* m_bar;
    u32 m_id;
    u32 m_style = 0;
    int m_width = 0;
    QString m_text;
    QIcon m_icon;
    bool m_hasTool = false;
    QString m_tip;
    // The width and style the window was last given.
    int m_shownWidth = -1;
    // m_shownWidth starts at -1, which no stored width can equal (SetPaneInfo clamps to 0 and up,
    // and text and icon widths are not negative), so the first ApplyGeometry always sizes the
    // window.
    u32 m_shownStyle = 0;

    QSize sizeHint() const override
    {
        // Height is the taller of a text line and a small icon, plus 2 for the one-pixel frame at
        // top and bottom; width adds kPaneMargin on each side, so text 40 wide gives 46.
        const int content = qMax(fontMetrics().height(), m_bar->SmallIconWidth());
        return {m_width + 2 * kPaneMargin, content + 2};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Applies the width and the style to the window. The panes are updated at every idle pass:
    // a pane that already shows them is left alone, since a relayout or repaint would wake the
    // event loop for the next pass.
    void ApplyGeometry()
    {
        if (m_width == m_shownWidth && m_style == m_shownStyle) return;
        // A relayout is needed only when the width or the stretch bit changes; other bits such as
        // kPanePopOut or kPaneDisabled change only the drawing and go straight to update().
        const bool sized =
            m_width != m_shownWidth || ((m_style ^ m_shownStyle) & kPaneStretch) != 0;
        m_shownWidth = m_width;
        m_shownStyle = m_style;
        if (sized) {
            const int outer = m_width + 2 * kPaneMargin;
            // A stretching pane keeps its width as a minimum and may grow; the maximum is reset
            // because setFixedWidth in the other branch had pinned it.
            if (m_style & kPaneStretch) {
                setMinimumWidth(outer);
                setMaximumWidth(QWIDGETSIZE_MAX);
                setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            } else {
                setFixedWidth(outer);
                setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            }
            // Tells the row's layout that the size hint changed, so it recomputes the pane
            // positions.
            updateGeometry();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The frame is sunken unless kPanePopOut raises it; kPaneNoBorders leaves it out entirely.
        if (!(m_style & kPaneNoBorders))
            qDrawShadePanel(&painter, rect(), palette(), !(m_style & kPanePopOut), 1);
        // Content keeps kPaneMargin on the left and right but only 1 pixel at top and bottom,
        // matching the +2 in sizeHint; the clip keeps long text inside the frame.
        QRect content = rect().adjusted(kPaneMargin, 1, -kPaneMargin, -1);
        painter.setClipRect(content);
        if (!m_icon.isNull()) {
            const int side = m_bar->SmallIconWidth();
            // The icon is centred vertically, and the text starts after it plus kIconGap, the same
            // amount IconSpace adds to the pane's width.
            const QRect iconRect(content.left(), content.top() + (content.height() - side) / 2,
                                 side, side);
            m_icon.paint(&painter, iconRect);
            content.setLeft(iconRect.right() + 1 + kIconGap);
        }
        // A disabled pane still shows its frame and icon; only the text is left out.
        if (!(m_style & kPaneDisabled)) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             m_text);
        }
    }
    bool event(QEvent* event) override
    {
        // The bar shows the tips itself, after its own delay.
        if (event->type() == QEvent::ToolTip) return true;
        return QWidget::event(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Each move goes to the bar, which restarts the tip wait unless this pane's tip is already
        // showing.
        m_bar->OnPaneHover(this);
        QWidget::mouseMoveEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Pressing a button cancels a pending or shown tip, in the same way as leaving the pane.
        m_bar->OnPaneLeave(this);
        QWidget::mousePressEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_bar->OnPaneLeave(this);
        QWidget::leaveEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Only a left double click runs the command.
        if (event->button() == Qt::LeftButton) m_bar->OnPaneDoubleClicked(IndexInBar());
        QWidget::mouseDoubleClickEvent(event);
    }

private:
    // Searches the bar's list by identity; -1 when the pane is not in it, which GetItemId turns
    // into identifier 0, so no command is sent.
    int IndexInBar() const
    {
        for (int i = 0; i < m_bar->GetCount(); ++i)
            if (m_bar->Pane(i) == this) return i;
        return -1;
    }
};

// ---------------------------------------------------------------------------------------------
// CTipStatusCmdUI

CTipStatusCmdUI::CTipStatusCmdUI(CTipStatusBar* bar, u32 id, int index)
    : CCmdUI(id), m_bar(bar), m_index(index)
{
}

void CTipStatusCmdUI::Enable(bool on)
{
    CCmdUI::Enable(on);
    // The disabled bit is cleared first, so on leaves it off and off sets it whatever the pane
    // had; SetPaneStyle does nothing when the result equals the current style.
    const u32 style = m_bar->GetPaneStyle(m_index) & ~kPaneDisabled;
    m_bar->SetPaneStyle(m_index, on ? style : style | kPaneDisabled);
}

void CTipStatusCmdUI::SetCheck(int check)
{
    CCmdUI::SetCheck(check);
    // Any non-zero check pops the pane out; 0 pushes it back in.
    const u32 style = m_bar->GetPaneStyle(m_index) & ~kPanePopOut;
    m_bar->SetPaneStyle(m_index, check != 0 ? style | kPanePopOut : style);
}

void CTipStatusCmdUI::SetText(const QString& text)
{
    CCmdUI::SetText(text);
    m_bar->SetPaneText(m_index, text);
    // The width is the text's advance plus IconSpace when the pane already shows an icon; for
    // example, text 60 wide with a 16-pixel small icon gives 60 + 16 + 3 = 79.
    const int extra = m_bar->GetPaneIcon(m_index).isNull() ? 0 : m_bar->IconSpace();
    SetWidth(m_bar->TextWidth(text) + extra);
}

void CTipStatusCmdUI::SetTipText(const QString& text)
{
    // Looks the pane up by command identifier rather than by m_index, so it finds the first pane
    // with that identifier; a pane built without a tip string takes no tip text.
    CStatusPane* pane = m_bar->Pane(m_bar->CommandToIndex(GetId()));
    if (pane && pane->m_hasTool) pane->m_tip = text;
}

void CTipStatusCmdUI::SetWidth(int width)
{
    u32 id = 0;
    u32 style = 0;
    int oldWidth = 0;
    // GetPaneInfo only validates the index here; the stored style is passed back unchanged, while
    // the identifier is written from this update's id.
    if (!m_bar->GetPaneInfo(m_index, id, style, oldWidth)) return;
    m_bar->SetPaneInfo(m_index, GetId(), style, width);
}

void CTipStatusCmdUI::SetIcon(const QIcon& icon)
{
    m_bar->SetPaneIcon(m_index, icon);
    const int extra = icon.isNull() ? 0 : m_bar->IconSpace();
    // The width is recomputed from the stored text, so adding or removing an icon grows or shrinks
    // the pane by IconSpace.
    SetWidth(m_bar->TextWidth(m_bar->GetPaneText(m_index)) + extra);
}

// ---------------------------------------------------------------------------------------------
// CTipStatusBar

CTipStatusBar::CTipStatusBar(QWidget* parent) : QStatusBar(parent)
{
    // m_router is a QPointer, so the destructor and UpdateCommandUI skip it once the router is
    // gone.
    m_router = CommandRouter::Instance();
    if (m_router) m_router->RegisterClient(this);
    m_tipTimer = new QTimer(this);
    m_tipTimer->setSingleShot(true);
    connect(m_tipTimer, &QTimer::timeout, this, [this] { ShowPendingTip(); });
    connect(this, &QStatusBar::messageChanged, this,
            [this](const QString& message) { OnMessageChanged(message); });
    m_idleText = LoadResString(res::kIdleMessage);
    // The panes sit in a row of their own that fills the bar, so that a stretching pane can
    // take the width the others leave; without one, the row ends in empty space.
    auto* row = new QWidget(this);
    m_paneLayout = new QHBoxLayout(row);
    m_paneLayout->setContentsMargins(0, 0, 0, 0);
    m_paneLayout->setSpacing(kPaneSpacing);
    // The trailing stretch stays last, because SetIndicatorsEx inserts the panes at indexes before
    // it.
    m_paneLayout->addStretch(0);
    // Stretch factor 1 lets the row, as a permanent widget, take the bar's full width.
    addPermanentWidget(row, 1);
}

CTipStatusBar::~CTipStatusBar()
{
    if (m_router) m_router->UnregisterClient(this);
}

bool CTipStatusBar::SetIndicatorsEx(const u32* ids, int count, const u32* tipStringIds,
                                    const QIcon* icons)
{
    // The check comes before RemovePanes, so a rejected call leaves the old panes in place.
    if (count < 0 || (count > 0 && !ids)) return false;
    RemovePanes();
    for (int i = 0; i < count; ++i) {
        auto* pane = new CStatusPane(this, ids[i]);
        // Identifier 0 is the message pane: its width stays 0, it gets no tip or icon, and it
        // shows the current message or else the idle text.
        if (ids[i] != 0) {
            pane->m_text = LoadResString(ids[i]);
            pane->m_width = TextWidth(pane->m_text);
        } else {
            pane->m_text = currentMessage().isEmpty() ? m_idleText : currentMessage();
        }
        if (tipStringIds && ids[i] != 0 && tipStringIds[i] != 0) {
            pane->m_hasTool = true;
            pane->m_tip = LoadResString(tipStringIds[i]);
        }
        if (icons && ids[i] != 0 && !icons[i].isNull()) {
            pane->m_icon = icons[i];
            pane->m_width += IconSpace();
        }
        m_panes.push_back(pane);
        // Applying the geometry before insertion gives the layout the pane's real width hint from
        // the start.
        pane->ApplyGeometry();
        m_paneLayout->insertWidget(i, pane, 0);
    }
    // The bar took its height from the row of panes when the row was empty; panes are as high
    // as an icon, and would otherwise be squeezed into the height of the font.
    reformat();
    setMinimumHeight(qMax(minimumHeight(), sizeHint().height()));
    return true;
}

void CTipStatusBar::RemovePanes()
{
    // m_tipPane is a QPointer, so deleting the pane it names leaves it null rather than dangling.
    for (CStatusPane* pane : m_panes)
        delete pane;
    m_panes.clear();
}

CStatusPane* CTipStatusBar::Pane(int index) const
{
    // Every index-taking member goes through here, so a bad index yields null and the callers
    // return 0, an empty value or false.
    return index >= 0 && index < GetCount() ? m_panes[size_t(index)] : nullptr;
}

int CTipStatusBar::CommandToIndex(u32 id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[size_t(i)]->m_id == id) return i;
    return -1;
}

u32 CTipStatusBar::GetItemId(int index) const
{
    const CStatusPane* pane = Pane(index);
    return pane ? pane->m_id : 0;
}

bool CTipStatusBar::GetPaneInfo(int index, u32& id, u32& style, int& width) const
{
    const CStatusPane* pane = Pane(index);
    if (!pane) return false;
    id = pane->m_id;
    style = pane->m_style;
    width = pane->m_width;
    return true;
}

void CTipStatusBar::SetPaneInfo(int index, u32 id, u32 style, int width)
{
    CStatusPane* pane = Pane(index);
    if (!pane) return;
    // Computed before m_style is overwritten; the layout's stretch factor is touched only when the
    // stretch bit flips.
    const bool stretchChanged = ((pane->m_style ^ style) & kPaneStretch) != 0;
    pane->m_id = id;
    pane->m_style = style;
    // A negative width is clamped to 0.
    pane->m_width = qMax(0, width);
    // A handler may size its pane twice (to its text, then to a fixed width): the window takes
    // only the final width, after the handler.
    if (!m_updatingPanes) pane->ApplyGeometry();
    if (stretchChanged) m_paneLayout->setStretchFactor(pane, (style & kPaneStretch) ? 1 : 0);
}

u32 CTipStatusBar::GetPaneStyle(int index) const
{
    const CStatusPane* pane = Pane(index);
    return pane ? pane->m_style : 0;
}

void CTipStatusBar::SetPaneStyle(int index, u32 style)
{
    CStatusPane* pane = Pane(index);
    // An unchanged style returns early, so repeated Enable and SetCheck calls at idle time cause
    // no layout or repaint.
    if (!pane || pane->m_style == style) return;
    SetPaneInfo(index, pane->m_id, style, pane->m_width);
}

QString CTipStatusBar::GetPaneText(int index) const
{
    const CStatusPane* pane = Pane(index);
    return pane ? pane->m_text : QString();
}

bool CTipStatusBar::SetPaneText(int index, const QString& text)
{
    CStatusPane* pane = Pane(index);
    if (!pane) return false;
    // The pane is repainted only when the text differs, which keeps idle passes from waking the
    // event loop.
    if (pane->m_text != text) {
        pane->m_text = text;
        pane->update();
    }
    return true;
}

QIcon CTipStatusBar::GetPaneIcon(int index) const
{
    const CStatusPane* pane = Pane(index);
    return pane ? pane->m_icon : QIcon();
}

bool CTipStatusBar::SetPaneIcon(int index, const QIcon& icon)
{
    CStatusPane* pane = Pane(index);
    if (!pane) return false;
    // Icons are compared by cacheKey, so an icon that shares its data with the current one counts
    // as the same and causes no repaint.
    if (pane->m_icon.cacheKey() != icon.cacheKey()) {
        pane->m_icon = icon;
        pane->update();
    }
    return true;
}

QRect CTipStatusBar::GetItemRect(int index) const
{
    const CStatusPane* pane = Pane(index);
    // mapTo gives the pane's top-left corner in the bar's coordinates; together with the pane's
    // size, the rectangle includes the frame.
    return pane ? QRect(pane->mapTo(this, QPoint(0, 0)), pane->size()) : QRect();
}

bool CTipStatusBar::HasTool(u32 id) const
{
    // Identifier 0 never has a tool, and for an unknown id the -1 from CommandToIndex makes Pane
    // return null.
    const CStatusPane* pane = id ? Pane(CommandToIndex(id)) : nullptr;
    return pane && pane->m_hasTool;
}

QString CTipStatusBar::GetToolText(u32 id) const
{
    return HasTool(id) ? Pane(CommandToIndex(id))->m_tip : QString();
}

QRect CTipStatusBar::GetToolRect(u32 id) const
{
    return HasTool(id) ? GetItemRect(CommandToIndex(id)) : QRect();
}

QString CTipStatusBar::ToolTextAt(QPoint point) const
{
    // Hidden panes are skipped; the rectangle is found through the pane's identifier, so with
    // duplicate identifiers it is the first such pane's rectangle that is tested.
    for (const CStatusPane* pane : m_panes)
        if (pane->m_hasTool && pane->isVisible() &&
            GetItemRect(CommandToIndex(pane->m_id)).contains(point))
            return pane->m_tip;
    return QString();
}

void CTipStatusBar::SetIdleText(const QString& text)
{
    m_idleText = text;
    // Reapplies the current message, so the message pane switches to the new idle text at once
    // when no message is shown.
    OnMessageChanged(currentMessage());
}

int CTipStatusBar::TextWidth(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text);
}

int CTipStatusBar::SmallIconWidth() const
{
    // Asked of this bar's style, with the bar passed as the widget.
    return style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
}

int CTipStatusBar::IconSpace() const
{
    // For example, a 16-pixel small icon gives 16 + 3 = 19.
    return SmallIconWidth() + kIconGap;
}

void CTipStatusBar::OnMessageChanged(const QString& message)
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemId(i) == 0) SetPaneText(i, message.isEmpty() ? m_idleText : message);
}

bool CTipStatusBar::OnUpdatePane(u32, CTipStatusCmdUI&)
{
    // The base bar claims no pane, so every non-zero pane goes on to the route.
    return false;
}

void CTipStatusBar::UpdateCommandUI()
{
    // While this is set, SetPaneInfo stores width and style but leaves the window alone, so a
    // handler that sizes a pane twice causes only one relayout at the end.
    m_updatingPanes = true;
    for (int i = 0; i < GetCount(); ++i) {
        const u32 id = GetItemId(i);
        if (id == 0) continue;
        // A fresh update object for each pane, bound to both its identifier and its index.
        CTipStatusCmdUI ui(this, id, i);
        if (OnUpdatePane(id, ui)) continue;
        if (!m_router) continue;
        // The route disables what nobody handles; a pane keeps its state instead.
        const u32 style = GetPaneStyle(i);
        m_router->Update(ui);
        // For example, when no handler claims a pane, the route's disable sets kPaneDisabled, and
        // SetPaneStyle then restores the style saved before the call.
        if (!ui.IsHandled()) SetPaneStyle(i, style);
    }
    m_updatingPanes = false;
    // Each pane now applies its final width and style; panes that did not change return early in
    // ApplyGeometry.
    for (CStatusPane* pane : m_panes)
        pane->ApplyGeometry();
}

void CTipStatusBar::OnPaneDoubleClicked(int index)
{
    const u32 id = GetItemId(index);
    // The message pane, and an index with no pane, give identifier 0 and run nothing.
    if (id != 0 && m_router) m_router->Execute(id);
}

void CTipStatusBar::paintEvent(QPaintEvent*)
{
    // The panes draw their own frames and the message pane its text; the bar draws only its
    // background (not the base class's message text).
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
}

void CTipStatusBar::OnPaneHover(CStatusPane* pane)
{
    // A pane with no tool or an empty tip is treated as left, which also hides a tip it was
    // showing.
    if (!pane->m_hasTool || pane->m_tip.isEmpty()) {
        OnPaneLeave(pane);
        return;
    }
    // While this pane's tip is up, moves inside it do not restart the timer; otherwise each move
    // restarts the wait, so the tip shows only after the pointer has rested for m_tipDelay.
    if (m_tipPane == pane && QToolTip::isVisible()) return;
    m_tipPane = pane;
    m_tipTimer->start(m_tipDelay);
}

void CTipStatusBar::OnPaneLeave(CStatusPane* pane)
{
    // Only the pane that owns the pending tip can cancel it, so a leave reported by another pane
    // does not hide it.
    if (m_tipPane != pane) return;
    m_tipTimer->stop();
    m_tipPane = nullptr;
    QToolTip::hideText();
}

void CTipStatusBar::ShowPendingTip()
{
    CStatusPane* pane = m_tipPane;
    // Checked again at timeout: the pane may have been deleted, leaving the QPointer null, may
    // have lost its tool, or the pointer may have moved outside it.
    if (!pane || !pane->m_hasTool || !pane->rect().contains(pane->mapFromGlobal(QCursor::pos())))
        return;
    // The tip is given the pane's rectangle, so QToolTip hides it once the pointer leaves that
    // area.
    QToolTip::showText(QCursor::pos(), pane->m_tip, pane, pane->rect());
}

/*
 * Builds combo boxes that take a toolbar button's place. Create finds the button's action by
 * command identifier, inserts the box before it, copies its status prompt and tool tip, removes
 * the action from the toolbar and mirrors its enabled state from then on. Item values are kept as
 * item data. The Ex variant adds icon items and widens the opened list to fit them.
 */
#include "controls/toolbar_combo_box.h"

#include "controls/command_router.h"
#include "controls/icon_table.h"
#include "controls/string_table.h"

#include <QAbstractItemView>
#include <QAction>
#include <QStyle>
#include <QToolBar>

namespace {
constexpr int kItemIconSide = 16;

QAction* FindButton(QToolBar* toolbar, u32 id)
{
    // Returns the first action whose command identifier matches; a null result makes insertWidget
    // append the box at the end.
    for (QAction* action : toolbar->actions())
        if (CommandIdOf(action) == id) return action;
    return nullptr;
}
} // namespace

bool CToolbarComboBox::Create(u32 style, int width, int listHeight, QToolBar* toolbar, u32 id,
                              const QFont* font)
{
    if (!toolbar) return false;
    m_id = id;
    setParent(toolbar);
    // Only the drop-down kind gets an edit field; NoInsert keeps typed text from adding items.
    setEditable((style & kComboKindMask) == kComboDropDown);
    setInsertPolicy(QComboBox::NoInsert);
    if (font) setFont(*font);
    setFixedWidth(width);
    const int row = qMax(1, fontMetrics().height());
    setMaxVisibleItems(qMax(1, (listHeight - sizeHint().height()) / row));

    // The box stands where the button stood; the button's action leaves the toolbar but stays
    // its child, so the route still updates it and the box follows its enable state.
    m_button = FindButton(toolbar, id);
    toolbar->insertWidget(m_button, this);
    if (m_button) {
        // The box takes over the button's status prompt and tip.
        setStatusTip(m_button->statusTip());
        setToolTip(m_button->toolTip());
        toolbar->removeAction(m_button);
        setEnabled(m_button->isEnabled());
        connect(m_button, &QAction::changed, this, [this] {
            // The QPointer check covers an action deleted after the box was made.
            if (m_button) setEnabled(m_button->isEnabled());
        });
    }
    return true;
}

int CToolbarComboBox::GetItemValue(int index) const
{
    if (index < 0 || index >= count()) return -1;
    // An item with no data reads as 0, since toInt of an invalid QVariant gives 0.
    return itemData(index).toInt();
}

bool CToolbarComboBox::SetItemValue(int index, int value)
{
    if (index < 0 || index >= count()) return false;
    setItemData(index, value);
    return true;
}

int CToolbarComboBox::FindStringPrefix(const QString& prefix) const
{
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(prefix)) return i;
    return -1;
}

int CToolbarComboBox::GetDroppedWidth() const
{
    // Reads the view's minimum width, which is what SetDroppedWidth sets, and never returns less
    // than the box's own width.
    return qMax(width(), view()->minimumWidth());
}

void CToolbarComboBox::SetDroppedWidth(int width)
{
    view()->setMinimumWidth(width);
}

bool CToolbarComboBoxEx::Create(u32 style, int width, int listHeight, QToolBar* toolbar, u32 id,
                                const QFont* font)
{
    if (!CToolbarComboBox::Create(style, width, listHeight, toolbar, id, font)) return false;
    setIconSize(QSize(kItemIconSide, kItemIconSide));
    return true;
}

bool CToolbarComboBoxEx::AddComboItem(u32 iconId, int value, u32 stringId, const QString& text)
{
    QString label = LoadResString(stringId);
    // The string-table entry wins; text is used only when stringId has no entry.
    if (label.isEmpty()) label = text;
    if (label.isEmpty()) return false;
    // For example, a label 80 wide, a 16-pixel scroll bar and a 2-pixel frame on each side give
    // 100, and half a 16-pixel icon adds 8, giving 108.
    int width = fontMetrics().horizontalAdvance(label) +
                style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
                2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QIcon icon = LoadResIcon(iconId);
    if (!icon.isNull()) width += icon.actualSize(iconSize()).width() / 2;
    const int before = count();
    addItem(icon, label, value);
    // A failed insertion returns before the list width is touched.
    if (count() != before + 1) return false;
    // The opened list only ever widens.
    if (width > GetDroppedWidth()) SetDroppedWidth(width);
    return true;
}

#include "browser/label_edit_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyle>
#include <QToolTip>

LabelEditDelegate::LabelEditDelegate(EndEdit endEdit, QObject* parent)
    : QStyledItemDelegate(parent), m_endEdit(std::move(endEdit))
{
}

void LabelEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const
{
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (m_ending || !m_endEdit) return;
    m_ending = true;
    const QString text = line->text();
    const QPersistentModelIndex edited(index);
    const QPointer<QWidget> editorLeft(editor);
    const bool hadFocus = editor->hasFocus();
    const bool accepted = m_endEdit(index, text);
    m_ending = false;
    // A message box shown meanwhile took the focus, and the editor closed behind it; without
    // a focus of its own to return to, the window would give it to its first pane. The view
    // takes it, as it does when an edit ends without a message.
    if (hadFocus && (!editorLeft || !editorLeft->hasFocus())) {
        if (auto* view = qobject_cast<QWidget*>(parent())) view->setFocus(Qt::OtherFocusReason);
    }
    if (accepted && edited.isValid()) model->setData(edited, text, Qt::EditRole);
}

bool LabelEditDelegate::IsTextCut(const QAbstractItemView* view,
                                  const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.text.isEmpty()) return false;
    const QStyle* style = view ? view->style() : nullptr;
    if (!style) return false;
    // The style draws the text inside its rectangle less a margin on each side.
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return cell.fontMetrics.horizontalAdvance(cell.text) > text.width() - 2 * margin;
}

bool LabelEditDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip ||
        index.data(Qt::ToolTipRole).isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (IsTextCut(view, option, index))
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(),
                           view->viewport(), option.rect);
    else
        QToolTip::hideText();
    return true;
}

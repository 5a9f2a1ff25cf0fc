#include "browser/label_edit_delegate.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>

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

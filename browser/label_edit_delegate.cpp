#include "browser/label_edit_delegate.h"

#include <QLineEdit>
#include <QPersistentModelIndex>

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
    const bool accepted = m_endEdit(index, text);
    m_ending = false;
    if (accepted && edited.isValid()) model->setData(edited, text, Qt::EditRole);
}

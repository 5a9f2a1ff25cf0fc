#pragma once
// The item delegate of the browser views: an in-place edit of a label is committed only when the
// view accepts the new text (it renames the file first); a rejected edit keeps the old label.
// A cell too narrow for its text shows the whole text as its tool tip.

#include <QStyledItemDelegate>

#include <functional>

class QTreeWidgetItem;

class LabelEditDelegate : public QStyledItemDelegate
{
public:
    // Called with the edited index and the new text; true accepts the text as the new label.
    using EndEdit = std::function<bool(const QModelIndex& index, const QString& text)>;

    // parent: the view, which takes the keyboard focus back when endEdit's message box took it.
    LabelEditDelegate(EndEdit endEdit, QObject* parent);

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the cell cuts its text short where the view draws it with option.
    bool IsTextCut(const QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;

private:
    EndEdit m_endEdit;
    // A message box shown while renaming takes the focus from the editor, which commits again.
    mutable bool m_ending = false;
};

/*
 * Lists one folder's entries in a QTreeWidget, one FileRow per entry, each holding a reference on
 * the Item that the folder's FindOrCreateChild gives. A row keeps the enumeration's values as sort
 * keys and builds its type, size, time and icon only when first painted. Sorting is done by the
 * rows' own operator<, using the view's column and direction, with folders always first. The view
 * reports the row that becomes current to the host's image view, except while m_quietFocus is set
 * during clears and deletions. Opening, deleting and renaming come from keys, double clicks and
 * the shell menu, which names rows by path, and renames are passed on to the host's current path
 * and the folder tree.
 */
#include "browser/file_list_view.h"

#include "browser/browser_host.h"
#include "browser/browser_view_events.h"
#include "browser/folder_tree_view.h"
#include "browser/label_edit_delegate.h"
#include "browser/name_order.h"
#include "controls/cursors.h"
#include "controls/message_box.h"
#include "controls/qt_shell_services.h"
#include "framework/find_context.h"
#include "framework/format_file_size.h"
#include "framework/item.h"
#include "framework/path.h"
#include "framework/provider_manager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr u32 kListSizeFlags = 0x201;
// Offset between the two epochs in the name, in 100-nanosecond ticks; subtracting it and dividing
// by 10000 turns FileTime ticks into milliseconds since the Unix epoch.
constexpr i64 kTicksFrom1601To1970 = 116444736000000000LL;

struct ColumnSpec
{
    const char* title;
    Qt::Alignment alignment;
    int width;
};

// SetupColumns builds the header from this array, and FileRow::data indexes it with column & 3, so
// it stays in step with the kColumn constants.
constexpr ColumnSpec kColumns[] = {
    {"Name", Qt::AlignLeft, 200},
    {"Type", Qt::AlignRight, 100},
    {"Size", Qt::AlignRight, 100},
    {"Modified", Qt::AlignLeft, 120},
};

// The modification time as stored (no conversion to local time), in the user's date and time
// formats separated by two spaces.
QString FormatModified(const FileTime& time)
{
    // Ticks equal to kTicksFrom1601To1970 give 0 ms, the Unix epoch; 10000 ticks more give 1 ms.
    const qint64 ms = (qint64(time.Ticks()) - kTicksFrom1601To1970) / 10000;
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    const QLocale locale = QLocale::system();
    return locale.toString(stamp.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(stamp.time(), QLocale::ShortFormat);
}

// Sets the wait cursor for one scope and restores it on every exit, the early returns included.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(GetAppCursor(AppCursor::Wait)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// path after oldPath was renamed to newPath: the same path when it is neither oldPath nor
// inside it.
QString Renamed(const QString& path, const QString& oldPath, const QString& newPath)
{
    // Comparison is case-sensitive: with oldPath "C:/a" and newPath "C:/b", "C:/a" becomes "C:/b"
    // and "C:/a/x" becomes "C:/b/x".
    if (oldPath.isEmpty() || !path.startsWith(oldPath)) return path;
    if (path.size() == oldPath.size()) return newPath;
    // A mere prefix is not a match: "C:/ab" stays as it is, since the character after "C:/a" is
    // not a slash.
    if (path[oldPath.size()] != u'/') return path;
    return newPath + path.mid(oldPath.size());
}
} // namespace

// One row of the list. It holds one reference on its item. The name is set at listing time;
// the icon, the type text and the size and time texts are made when the row is first painted.
// The sort keys are the enumeration's values after a listing and the item's after a column
// click.
class FileRow : public QTreeWidgetItem
{
public:
    // Marks FileRow among QTreeWidgetItems, so AsRow and operator< downcast only rows of this
    // type.
    static constexpr int kType = QTreeWidgetItem::UserType + 2;

    FileRow(Item* item, const QString& name, u32 attributes, u64 size, FileTime modified)
        : QTreeWidgetItem(kType), m_item(item), m_name(name), m_attributes(attributes),
          m_size(size), m_modified(modified)
    {
        // Balanced by the Release in the destructor, so clear() or deleting a row gives up the
        // reference.
        m_item->AddRef();
        setText(0, name);
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    }
    ~FileRow() override { m_item->Release(); }

    Item* GetItem() const { return m_item; }
    const QString& Name() const { return m_name; }
    // Attributes that could not be read (kFailed32) count as a file, not a folder.
    bool IsFolder() const { return m_attributes != kFailed32 && (m_attributes & kAttrFolder); }

    // Reads the sort keys of column again from the item.
    void RefreshKeys(int column)
    {
        // Attributes are read again for every column, since the folders-first rule in Less depends
        // on them.
        m_attributes = m_item->GetAttributes();
        // For the Type column the type name is fetched only when not yet cached; only
        // ForgetDisplayInfo makes it fetch anew.
        if (column == CFileListView::kColumnType)
            TypeText();
        else if (column == CFileListView::kColumnSize)
            m_size = m_item->GetSize();
        else if (column == CFileListView::kColumnModified)
            m_item->GetTime(kTimeModified, m_modified);
        // Clearing makes both texts null, so SizeText and TimeText rebuild them from the fresh
        // keys at the next paint.
        m_sizeText.clear();
        m_timeText.clear();
    }

    // After a rename: the type and icon follow the new name.
    void ForgetDisplayInfo()
    {
        m_typeText.clear();
        m_typeKnown = false;
        m_icon = QIcon();
    }

    // The comparison of two rows: folders first whatever the direction, then the column.
    static bool Less(const FileRow& a, const FileRow& b, int column, bool descending)
    {
        // Decided before the direction applies, so folders precede files in both ascending and
        // descending order.
        if (a.IsFolder() != b.IsFolder()) return a.IsFolder();
        int order = 0;
        switch (column) {
        case CFileListView::kColumnName:
            order = CompareNames(a.m_name, b.m_name);
            break;
        case CFileListView::kColumnType:
            order = a.TypeText().compare(b.TypeText(), Qt::CaseInsensitive);
            break;
        case CFileListView::kColumnSize:
            // Folders have no size: they keep their order by name.
            order = a.IsFolder() ? CompareNames(a.m_name, b.m_name)
                                 : (a.m_size < b.m_size   ? -1
                                    : a.m_size > b.m_size ? 1
                                                          : 0);
            break;
        case CFileListView::kColumnModified:
            order = a.m_modified.Ticks() < b.m_modified.Ticks()   ? -1
                    : a.m_modified.Ticks() > b.m_modified.Ticks() ? 1
                                                                  : 0;
            break;
        default:
            break;
        }
        // The order is worked out ascending and then flipped; equal rows give false both ways, so
        // stable_sort keeps their listing order.
        return descending ? order > 0 : order < 0;
    }

    bool operator<(const QTreeWidgetItem& other) const override
    {
        // sortItems is always asked for ascending order; the real column and direction come from
        // the view here, and rows of another type fall back to Qt's text comparison.
        const auto* list = static_cast<const CFileListView*>(treeWidget());
        if (!list || other.type() != kType) return QTreeWidgetItem::operator<(other);
        return Less(*this, static_cast<const FileRow&>(other), list->GetSortColumn(),
                    list->IsDescending());
    }

    QVariant data(int column, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
            // The Name column falls through to the text set at construction or by setData.
            if (column == CFileListView::kColumnType) return TypeText();
            if (column == CFileListView::kColumnSize) return SizeText();
            if (column == CFileListView::kColumnModified) return TimeText();
            break;
        case Qt::DecorationRole:
            if (column == CFileListView::kColumnName) return Icon();
            break;
        case Qt::TextAlignmentRole:
            // column & 3 keeps the index inside the four kColumns entries.
            return QVariant::fromValue(kColumns[column & 3].alignment | Qt::AlignVCenter);
        default:
            break;
        }
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override
    {
        // Keeps m_name equal to the Name cell after an in-place edit, so sorting by name sees the
        // new name.
        if (column == CFileListView::kColumnName &&
            (role == Qt::DisplayRole || role == Qt::EditRole))
            m_name = value.toString();
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    const QString& TypeText() const
    {
        // A failed GetTypeName leaves m_typeKnown false, so the type is asked for again on the
        // next call.
        if (!m_typeKnown) m_typeKnown = m_item->GetTypeName(m_typeText);
        return m_typeText;
    }

    const QString& SizeText() const
    {
        // Folders keep a null text and show an empty Size cell.
        if (m_sizeText.isNull() && !IsFolder()) m_sizeText = FormatFileSize(m_size, kListSizeFlags);
        return m_sizeText;
    }

    const QString& TimeText() const
    {
        // A zero time shows as an empty cell, not as the epoch date.
        if (m_timeText.isNull() && m_modified.Ticks() != 0) m_timeText = FormatModified(m_modified);
        return m_timeText;
    }

    QVariant Icon() const
    {
        // A failed icon is asked for again at the next paint.
        if (m_icon.isNull()) m_icon = QtShellServices::IconOf(m_item->GetIcon(kIconSmall));
        return m_icon.isNull() ? QVariant() : QVariant(m_icon);
    }

    Item* m_item;
    QString m_name; // the Name cell, kept for sorting
    u32 m_attributes;
    u64 m_size;
    FileTime m_modified;
    mutable QString m_typeText;
    mutable bool m_typeKnown = false;
    mutable QString m_sizeText;
    mutable QString m_timeText;
    mutable QIcon m_icon;
};

namespace {
// Null for a null row or a foreign item type; the const_cast lets ItemOfRow return the row's item
// from a const pointer.
FileRow* AsRow(const QTreeWidgetItem* row)
{
    return row && row->type() == FileRow::kType
               ? static_cast<FileRow*>(const_cast<QTreeWidgetItem*>(row))
               : nullptr;
}
} // namespace

CFileListView::CFileListView(BrowserHost* host, QWidget* parent) : QTreeWidget(parent), m_host(host)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Labels are edited with F2 and the menu's Rename; a click on a selected row would race the
    // double click that opens it.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate hands the finished text and its index to OnEndLabelEdit, which does the rename.
    setItemDelegate(new LabelEditDelegate(
        [this](const QModelIndex& index, const QString& text) {
            return OnEndLabelEdit(itemFromIndex(index), text);
        },
        this));
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    // Header clicks go to SortByColumn, which applies folders-first and the view's direction; Qt's
    // own sorting is not switched on.
    connect(header(), &QHeaderView::sectionClicked, this, &CFileListView::SortByColumn);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnCurrentItemChanged(current); });
    SetupColumns();
}

CFileListView::~CFileListView()
{
    // Signals are blocked first so that the rows removed by clear() emit no currentItemChanged
    // into a view being destroyed.
    blockSignals(true);
    clear();
}

void CFileListView::OnInitialUpdate()
{
    // The host learns of the view here, so other views can reach it through GetFileListView.
    if (m_host) m_host->RegisterFileListView(this);
    SetupColumns();
}

void CFileListView::SetupColumns()
{
    setColumnCount(int(std::size(kColumns)));
    QTreeWidgetItem* head = headerItem();
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        head->setText(i, QString::fromLatin1(kColumns[i].title));
        head->setTextAlignment(i, kColumns[i].alignment | Qt::AlignVCenter);
        setColumnWidth(i, kColumns[i].width);
    }
    header()->setSortIndicator(m_sortColumn,
                               m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

Item* CFileListView::ItemOfRow(const QTreeWidgetItem* row)
{
    const FileRow* fileRow = AsRow(row);
    return fileRow ? fileRow->GetItem() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Listing

bool CFileListView::ShowPath(const QString& path)
{
    // A null path relists the folder already shown; m_currentPath is cleared first so ShowFolder
    // does not skip it as unchanged.
    ProviderManager* manager = m_host ? m_host->GetProviderManager() : nullptr;
    Item* folder =
        manager ? manager->Resolve(path.isNull() ? m_currentPath : path, false, false) : nullptr;
    if (!folder) return false;
    m_currentPath.clear();
    ShowFolder(folder, false);
    return true;
}

void CFileListView::ShowFolder(Item* folder, bool force)
{
    if (!folder) return;
    QString path;
    folder->GetPath(path);
    // The same folder again is a no-op unless force is set.
    if (path == m_currentPath && !force) return;
    m_currentPath = path;
    WaitCursor wait;
    // The image view is emptied before the rows holding its items go, and m_quietFocus stops
    // clear() from showing any file meanwhile.
    if (m_host) m_host->ShowFile(nullptr);
    m_quietFocus = true;
    clear();
    m_quietFocus = false;

    FindContext* context = folder->FindFirst(u"*.*", 0);
    if (!context) return;
    QList<FileRow*> rows;
    do {
        const u32 attributes = context->GetAttributes();
        // continue in a do-while jumps to the condition, so FindNext still runs for a skipped
        // entry.
        if (!m_showHidden && (attributes & (kAttrHidden | kAttrSystem))) continue;
        const QString name = context->GetName();
        Item* item = folder->FindOrCreateChild(name);
        // An entry that yields no item gets no row.
        if (!item) continue;
        FileTime modified;
        context->GetTime(kTimeModified, modified);
        rows.append(new FileRow(item, name, attributes, context->GetSize(), modified));
    } while (folder->FindNext(*context));
    folder->FindClose(context);

    // Sorted before they enter the list, with the enumeration's values as keys.
    std::stable_sort(rows.begin(), rows.end(), [this](const FileRow* a, const FileRow* b) {
        return FileRow::Less(*a, *b, m_sortColumn, m_descending);
    });
    addTopLevelItems(QList<QTreeWidgetItem*>(rows.begin(), rows.end()));
    // The first row becomes current with m_quietFocus off, so the host shows that first entry.
    if (topLevelItemCount() > 0 && selectedItems().isEmpty()) FocusRow(topLevelItem(0));
}

void CFileListView::SortByColumn(int column)
{
    // Clicking the sorted column flips the direction; a new column keeps the current direction.
    if (column == m_sortColumn)
        m_descending = !m_descending;
    else
        m_sortColumn = column;
    SortRows();
}

void CFileListView::SortRows()
{
    WaitCursor wait;
    // Every top-level row is a FileRow, since ShowFolder adds no other kind; keys are reread so
    // the sort reflects changes made since listing.
    for (int i = 0, count = topLevelItemCount(); i < count; ++i)
        static_cast<FileRow*>(topLevelItem(i))->RefreshKeys(m_sortColumn);
    // The rows compare themselves with the column and direction (FileRow::operator<).
    sortItems(m_sortColumn, Qt::AscendingOrder);
    header()->setSortIndicator(m_sortColumn,
                               m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CFileListView::OnFolderNameChanged(const QString& oldPath, const QString& newPath)
{
    // The folder shown may be the renamed one or lie inside it.
    m_currentPath = Renamed(m_currentPath, oldPath, newPath);
    FollowRename(oldPath, newPath);
}

void CFileListView::FollowRename(const QString& oldPath, const QString& newPath)
{
    // The window's current path names the shown entry; the title and Reread go by it.
    QString current;
    // The host is told only when its path lay at or below the renamed entry.
    if (!m_host || !m_host->GetCurrentPath(current)) return;
    const QString renamed = Renamed(current, oldPath, newPath);
    if (renamed != current) m_host->SetCurrentPath(renamed, false);
}

// ---------------------------------------------------------------------------------------------
// Selection and focus

void CFileListView::FocusRow(QTreeWidgetItem* row)
{
    // The row becomes the current row and the only selected one; the current change reaches
    // OnCurrentItemChanged.
    selectionModel()->setCurrentIndex(indexFromItem(row), QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    scrollToItem(row);
}

void CFileListView::OnCurrentItemChanged(QTreeWidgetItem* current)
{
    // m_quietFocus is set while rows are cleared or deleted, so passing focus from row to row does
    // not show each file.
    if (m_quietFocus || !m_host) return;
    if (Item* item = ItemOfRow(current)) m_host->ShowFile(item);
}

bool CFileListView::SelectByName(const QString& name, bool addToSelection)
{
    if (!addToSelection) ClearSelection();
    for (int i = 0, count = topLevelItemCount(); i < count; ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        // Exact, case-sensitive match on the Name cell; only the first matching row is selected
        // and made current.
        if (row->text(0) != name) continue;
        selectionModel()->setCurrentIndex(indexFromItem(row),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        scrollToItem(row);
        return true;
    }
    return false;
}

void CFileListView::ClearSelection()
{
    QTreeWidgetItem* focused = currentItem();
    // A focused row that is selected stops being current, with NoUpdate so the selection is not
    // touched before clearSelection; an unselected focused row stays current.
    if (focused && focused->isSelected())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    clearSelection();
}

bool CFileListView::SelectNextWithProvider(int step, u32 kindMask)
{
    // A zero step succeeds without moving.
    if (step == 0) return true;
    const int count = topLevelItemCount();
    QTreeWidgetItem* focused = currentItem();
    // Without a focused row, a move down starts above the first row and a move up below the
    // last one.
    const int from = focused ? indexOfTopLevelItem(focused) : (step < 0 ? -1 : count);
    const int direction = step < 0 ? 1 : -1;
    int remaining = std::abs(step);
    for (int row = from + direction;; row += direction) {
        // Running off either end returns false and leaves the focus where it was.
        if (row < 0 || row >= count) return false;
        Item* item = ItemOfRow(topLevelItem(row));
        // Only rows whose item has a provider for kindMask count: with step -2 the second such row
        // below the focused one is focused.
        if (item && item->GetProvider(kindMask) && --remaining == 0) {
            FocusRow(topLevelItem(row));
            return true;
        }
    }
}

QList<QTreeWidgetItem*> CFileListView::SelectedRows() const
{
    QList<QTreeWidgetItem*> rows = selectedItems();
    // selectedItems comes in no set order; sorting by row index gives callers the rows top to
    // bottom.
    std::sort(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return indexOfTopLevelItem(a) < indexOfTopLevelItem(b);
    });
    return rows;
}

void CFileListView::GetSelectedNames(QStringList& out) const
{
    out.clear();
    for (const QTreeWidgetItem* row : SelectedRows())
        out.append(row->text(0));
}

// ---------------------------------------------------------------------------------------------
// Open, delete, rename

void CFileListView::OpenRow(QTreeWidgetItem* row)
{
    Item* item = ItemOfRow(row);
    QString path;
    if (!item || !item->GetPath(path)) return;
    const u32 attributes = item->GetAttributes();
    // A folder opens in the tree; selecting it there relists this view, which deletes the row
    // passed in.
    if (attributes != kFailed32 && (attributes & kAttrFolder)) {
        // Selecting the folder in the tree lists it here (this row goes away).
        if (CFolderTreeView* tree = m_host ? m_host->GetFolderTreeView() : nullptr)
            tree->SelectPath(path, m_currentPath);
        return;
    }
    // The app-starting cursor is shown only for the launch itself.
    QApplication::setOverrideCursor(GetAppCursor(AppCursor::AppStarting));
    OpenWithDefaultProgram(path);
    QApplication::restoreOverrideCursor();
}

void CFileListView::DeleteSelected()
{
    const QList<QTreeWidgetItem*> rows = SelectedRows();
    if (rows.isEmpty()) return;
    if (ShowMessageText(this, kMbYesNo | kMbIconQuestion, QStringLiteral("Query"),
                        QStringLiteral("Delete all selected file(s)?")) != kIdYes)
        return;
    // The index of the focused row, so that after the relist focus returns to the same position.
    const int focused = currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
    m_quietFocus = true;
    for (QTreeWidgetItem* row : rows) {
        Item* item = ItemOfRow(row);
        // A deleted row is removed at once; its destructor releases the item's reference.
        if (item->Supports(kCapDelete) && item->Delete()) {
            delete row;
            continue;
        }
        // Each entry that stays is named, with the reason when the file system gave one.
        QString path;
        item->GetPath(path);
        ShowItemError(this, QStringLiteral("Cannot delete:\n") + path, *item);
    }
    m_quietFocus = false;
    // The list is read again from the file system, so rows whose deletion failed or came from
    // elsewhere show correctly.
    ShowPath();
    // ShowFolder will have focused the first row; that selection is dropped before focus goes back
    // to the old position.
    ClearSelection();
    const int count = topLevelItemCount();
    // e.g. focused was row 5 and 3 rows remain: row 2 becomes current.
    if (focused >= 0 && count > 0) FocusRow(topLevelItem(std::min(focused, count - 1)));
}

bool CFileListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // NoEditTriggers passes straight through; any real trigger, editItem's included, needs the
    // Name column and an item that can be renamed.
    if (trigger != NoEditTriggers) {
        Item* item = ItemOfRow(itemFromIndex(index));
        // Only the name is a label.
        if (!item || index.column() != kColumnName || !item->Supports(kCapRename)) return false;
    }
    return QTreeWidget::edit(index, trigger, event);
}

bool CFileListView::OnEndLabelEdit(QTreeWidgetItem* row, const QString& text)
{
    FileRow* fileRow = AsRow(row);
    // An empty or unchanged text is a cancelled edit.
    if (!fileRow || text.isEmpty() || text == row->text(0)) return false;
    Item* item = fileRow->GetItem();
    QString oldPath;
    item->GetPath(oldPath);
    if (!item->Rename(text)) {
        ShowItemError(this, QStringLiteral("Cannot rename this file"), *item);
        return false;
    }
    // The row's type text and icon are rebuilt from the new name at the next paint.
    fileRow->ForgetDisplayInfo();
    QString newPath;
    item->GetPath(newPath);
    // The shown folder's own path is unchanged, since the renamed entry lies inside it; only the
    // host's current path may follow.
    FollowRename(oldPath, newPath);
    const u32 attributes = item->GetAttributes();
    if (attributes != kFailed32 && (attributes & kAttrFolder)) {
        // The tree node is renamed too when the entry is a folder, so tree and list agree;
        // RenameNode takes the new leaf name.
        if (CFolderTreeView* tree = m_host ? m_host->GetFolderTreeView() : nullptr)
            tree->RenameNode(oldPath, text);
    }
    return true;
}

QTreeWidgetItem* CFileListView::RowOfPath(const QString& path) const
{
    // Only paths directly inside the shown folder can name a row; the last component must then
    // equal a Name cell exactly.
    if (ParentPath(path) != m_currentPath) return nullptr;
    const QString name = LastComponent(path);
    for (int i = 0, count = topLevelItemCount(); i < count; ++i) {
        if (topLevelItem(i)->text(0) == name) return topLevelItem(i);
    }
    return nullptr;
}

bool CFileListView::CanRenameShellItem(const QString& path)
{
    Item* item = ItemOfRow(RowOfPath(path));
    return item && item->Supports(kCapRename);
}

bool CFileListView::CanDeleteShellItems(const QStringList& paths)
{
    // An empty list gives false, and so does any path without a row in this folder.
    return !paths.isEmpty() && std::all_of(paths.begin(), paths.end(), [this](const QString& p) {
        return RowOfPath(p) != nullptr;
    });
}

void CFileListView::RenameShellItem(const QString& path)
{
    if (QTreeWidgetItem* row = RowOfPath(path)) editItem(row, kColumnName);
}

void CFileListView::DeleteShellItems(const QStringList& paths)
{
    // The menu's items are the rows to delete: they become the selection.
    clearSelection();
    for (const QString& path : paths) {
        if (QTreeWidgetItem* row = RowOfPath(path)) row->setSelected(true);
    }
    DeleteSelected();
}

bool CFileListView::OpenShellItem(const QString& path)
{
    QTreeWidgetItem* row = RowOfPath(path);
    if (!row) return false;
    OpenRow(row);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Input

bool CFileListView::event(QEvent* event)
{
    // Tab is handled here rather than in keyPressEvent because QWidget::event takes Tab and
    // Backtab for focus changes before keyPressEvent is reached.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool backTab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (backTab) {
            if (m_host) m_host->FocusImageView();
            return true;
        }
        // Tab is consumed even when no tree is registered, so focus never leaves through Qt's own
        // tab chain.
        if (key->key() == Qt::Key_Tab) {
            if (CFolderTreeView* tree = m_host ? m_host->GetFolderTreeView() : nullptr)
                tree->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QTreeWidget::event(event);
}

void CFileListView::keyPressEvent(QKeyEvent* event)
{
    // Keys the label editor passes on are the editor's, not the view's.
    if (state() == EditingState) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QList<QTreeWidgetItem*> rows = SelectedRows();
        // Only the topmost selected row is opened.
        if (!rows.isEmpty()) OpenRow(rows.first());
        return;
    }
    case Qt::Key_Delete:
        DeleteSelected();
        return;
    case Qt::Key_F2:
        if (QTreeWidgetItem* row = currentItem()) editItem(row, kColumnName);
        return;
    default:
        QTreeWidget::keyPressEvent(event);
    }
}

void CFileListView::focusInEvent(QFocusEvent* event)
{
    // The base handler runs first, so the view has focus when it becomes active and the splitter
    // repaints.
    QTreeWidget::focusInEvent(event);
    OnBrowserViewFocused(this, this, m_host);
}

void CFileListView::wheelEvent(QWheelEvent* event)
{
    // The base class handles only events with no vertical delta.
    if (!OnBrowserViewWheel(this, m_host, m_wheel, event))
        QTreeWidget::wheelEvent(event);
}

void CFileListView::mousePressEvent(QMouseEvent* event)
{
    // A right click beside the rows is a click on the folder itself: the selection goes, so
    // the menu acts on the current folder and not on rows selected before.
    if (event->button() == Qt::RightButton && !itemAt(event->position().toPoint())) {
        ClearSelection();
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CFileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A left double click is not passed to the base class, so it opens the row rather than
    // starting an edit or expanding.
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (QTreeWidgetItem* row = itemAt(event->position().toPoint())) OpenRow(row);
}

void CFileListView::contextMenuEvent(QContextMenuEvent* event)
{
    QStringList paths;
    for (const QTreeWidgetItem* row : SelectedRows()) {
        QString path;
        // Selected rows whose path cannot be read are left out of the menu.
        if (ItemOfRow(row) && ItemOfRow(row)->GetPath(path)) paths.append(path);
    }
    // With no selected row, or none with a path, the menu acts on the folder being shown.
    if (paths.isEmpty()) paths.append(m_currentPath);
    CShellItemMenu menu;
    menu.SetItems(paths);
    menu.TrackMenu(this, event->globalPos().x(), event->globalPos().y(), 0);
}

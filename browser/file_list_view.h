#pragma once
// The "File list" pane: the entries of the current folder in four columns (Name, Type, Size,
// Modified), folders first. The focused row is shown in the image view; rows are opened (files
// with their default program, folders in the folder tree), renamed in place (F2), deleted
// (Delete), sorted by a column click, and offered to the item menu with the right button.
// Icons and type names are asked of the items only when a row is painted. User-interface thread
// only; each row holds one reference on its item until the folder is listed again.

#include "browser/wheel_accumulator.h"
#include "controls/shell_item_menu.h"
#include "controls/view.h"

#include <QString>
#include <QStringList>
#include <QTreeWidget>

class BrowserHost;
class Item;

class CFileListView : public QTreeWidget, public CView, public CShellItemMenuClient
{
    Q_OBJECT

public:
    enum Column : int
    {
        kColumnName = 0,
        kColumnType = 1,
        kColumnSize = 2,
        kColumnModified = 3
    };

    CFileListView(BrowserHost* host, QWidget* parent = nullptr);
    ~CFileListView() override;

    QWidget* GetWidget() override { return this; }
    // Registers with the host and sets up the columns. Again on every Reread.
    void OnInitialUpdate() override;

    // Lists the folder of path (a null path: the current path) again; false when it does not
    // resolve.
    bool ShowPath(const QString& path = QString());
    // Lists folder, unless it is already shown and force is false.
    void ShowFolder(Item* folder, bool force);
    // Selects and focuses the row named name (after clearing the selection unless
    // addToSelection); false when there is none.
    bool SelectByName(const QString& name, bool addToSelection);
    // Deselects every selected row; a selected focused row also loses the focus.
    void ClearSelection();
    // Moves the selection by |step| rows whose item has a provider of kindMask: a negative step
    // down the list, a positive one up. False (and no change) when the list ends first.
    bool SelectNextWithProvider(int step, u32 kindMask);
    // The names of the selected rows in list order.
    void GetSelectedNames(QStringList& out) const;
    // After the folder tree renamed a folder: the folder shown and the window's current path
    // follow it when they are that folder or inside it.
    virtual void OnFolderNameChanged(const QString& oldPath, const QString& newPath);

    const QString& GetCurrentPath() const { return m_currentPath; }
    // A column click: a new column keeps the direction, the same column flips it.
    void SortByColumn(int column);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsDescending() const { return m_descending; }
    // The item of a row (borrowed); null for a null row.
    static Item* ItemOfRow(const QTreeWidgetItem* row);
    // Opens a row: a file with its default program, a folder in the folder tree.
    void OpenRow(QTreeWidgetItem* row);
    // The Delete key: asks, deletes the selected rows' items, lists the folder again.
    void DeleteSelected();

    // The item menu's operations on rows of this list.
    bool CanRenameShellItem(const QString& path) override;
    bool CanDeleteShellItems(const QStringList& paths) override;
    void RenameShellItem(const QString& path) override;
    void DeleteShellItems(const QStringList& paths) override;
    bool OpenShellItem(const QString& path) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void SetupColumns();
    void SortRows();
    void FocusRow(QTreeWidgetItem* row);
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    bool OnEndLabelEdit(QTreeWidgetItem* row, const QString& text);
    // The window's current path follows a rename of the entry it names or of a folder above it.
    void FollowRename(const QString& oldPath, const QString& newPath);
    QTreeWidgetItem* RowOfPath(const QString& path) const;
    QList<QTreeWidgetItem*> SelectedRows() const;

    BrowserHost* m_host;
    // Hidden and system entries are never listed.
    bool m_showHidden = false;
    QString m_currentPath;
    int m_sortColumn = kColumnName;
    bool m_descending = false;
    // Set while rows go away one by one, so that the image view is not asked for each.
    bool m_quietFocus = false;
    WheelAccumulator m_wheel;
};

#pragma once
// The "Folders" pane: the drives and folders of the namespace as a tree, filled lazily (a folder
// is listed each time it expands; a placeholder child gives an unlisted folder its expand
// button). Selecting a folder lists it in the file list; folders are renamed in place (F2) and
// deleted (Delete); the right button opens the item menu. User-interface thread only.

#include "browser/wheel_accumulator.h"
#include "controls/shell_item_menu.h"
#include "controls/view.h"

#include <QString>
#include <QTreeWidget>

class BrowserHost;
class Item;

class CFolderTreeView : public QTreeWidget, public CView, public CShellItemMenuClient
{
    Q_OBJECT

public:
    CFolderTreeView(BrowserHost* host, QWidget* parent = nullptr);
    ~CFolderTreeView() override;

    QWidget* GetWidget() override { return this; }
    // Registers with the host, fills the drives, selects the process's current folder and
    // takes the keyboard focus. Again on every Reread.
    void OnInitialUpdate() override;

    // Expands the tree along path and selects its last folder (which lists it in the file list).
    // While it runs, a folder inserted with the path pendingSelection is selected as it appears.
    void SelectPath(const QString& path, const QString& pendingSelection = QString());
    // Gives the node of path the text newText (after the file list renamed that folder).
    bool RenameNode(const QString& path, const QString& newText);
    // The path of the folder listed last (empty after nodes were removed).
    QString CopyLastFilledPath() const { return m_lastFilledPath; }

    // The node of a path, matched component by component from the top level; null when absent.
    QTreeWidgetItem* FindNode(const QString& path) const;
    // The folder of a node; null for the placeholder child. Borrowed.
    static Item* ItemOfNode(const QTreeWidgetItem* node);
    // Whether node is the placeholder child of an unlisted folder.
    static bool IsPlaceholder(const QTreeWidgetItem* node);

    // The item menu's operations on a folder of this tree.
    bool CanRenameShellItem(const QString& path) override;
    bool CanDeleteShellItems(const QStringList& paths) override;
    void RenameShellItem(const QString& path) override;
    void DeleteShellItems(const QStringList& paths) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void Fill(Item* folder, QTreeWidgetItem* parent);
    void ClearChildren(QTreeWidgetItem* node);
    // A folder node with its placeholder when the folder has visible subfolders.
    QTreeWidgetItem* MakeNode(Item* item, const QString& name);
    // The node of an existing visible folder name below parent, inserted in sorted position.
    QTreeWidgetItem* AddMissingChild(QTreeWidgetItem* parent, QStringView name);
    void OnItemExpanded(QTreeWidgetItem* node);
    // Lists node and expands it (SelectPath's walk).
    void Expand(QTreeWidgetItem* node);
    void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    // The Delete key's rule for one node: question, deletion, messages.
    void DeleteNode(QTreeWidgetItem* node);
    // F2 and the menu's Rename: the in-place editor, for a folder that may get a new name.
    void EditLabel(QTreeWidgetItem* node);
    bool OnEndLabelEdit(QTreeWidgetItem* node, const QString& text);
    QTreeWidgetItem* ChildWithText(QTreeWidgetItem* parent, QStringView text) const;

    BrowserHost* m_host;
    // Hidden and system folders are never shown.
    bool m_showHidden = false;
    QString m_pendingSelection;
    QString m_lastFilledPath;
    // Set while Expand opens a node it has just listed.
    bool m_expanding = false;
    WheelAccumulator m_wheel;
};

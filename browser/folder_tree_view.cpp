/*
 * The folder tree pane builds folder nodes lazily: expanding a node lists that folder's subfolders
 * through its item's enumeration and sorts them with CompareNames. Making a node current makes the
 * file list show that folder. SelectPath walks a path one component at a time, expanding each
 * node, which fills it through OnItemExpanded, and adding folders made since the last listing.
 * Folder nodes are FolderNode items, each holding a reference on its Item. A plain QTreeWidgetItem
 * child is a placeholder that gives a folder with subfolders an expander before it is listed.
 * m_lastFilledPath lets Fill skip a repeat of the folder it just filled, and every ClearChildren
 * resets it.
 */
#include "browser/folder_tree_view.h"

#include "browser/browser_host.h"
#include "browser/browser_view_events.h"
#include "browser/file_list_view.h"
#include "browser/label_edit_delegate.h"
#include "browser/name_order.h"
#include "controls/cursors.h"
#include "controls/message_box.h"
#include "controls/qt_shell_services.h"
#include "framework/find_context.h"
#include "framework/item.h"
#include "framework/path.h"
#include "framework/provider_kind.h"
#include "framework/provider_manager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace {
// A node that stands for a folder. It holds one reference on the folder's item for as long as
// it lives; its icon is asked of the item when the node is painted.
class FolderNode : public QTreeWidgetItem
{
public:
    // Placeholders keep the default item type, so this type alone tells folder nodes from them;
    // AsFolderNode and IsPlaceholder both test it.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    // The reference taken here is released only in the destructor, so deleting a node (clear,
    // qDeleteAll, DestroyNode) is what releases its item.
    explicit FolderNode(Item* item) : QTreeWidgetItem(kType), m_item(item) { m_item->AddRef(); }
    ~FolderNode() override { m_item->Release(); }

    Item* GetItem() const { return m_item; }

    // The selected node shows the open-folder icon.
    void SetOpen(bool open)
    {
        // emitDataChanged makes the view ask data() again, which is how the icon swaps; skipping
        // an unchanged state saves a repaint.
        if (m_open == open) return;
        m_open = open;
        emitDataChanged();
    }

    QVariant data(int column, int role) const override
    {
        if (role == Qt::DecorationRole && column == 0) {
            // When the item has no open icon (a zero handle), the small icon is used; a null QIcon
            // gives an empty QVariant, so no decoration is drawn.
            IconHandle icon = m_open ? m_item->GetIcon(kIconOpen) : 0;
            if (!icon) icon = m_item->GetIcon(kIconSmall);
            const QIcon picture = QtShellServices::IconOf(icon);
            return picture.isNull() ? QVariant() : QVariant(picture);
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    Item* m_item;
    bool m_open = false;
};

// Gives null both for a null node and for a placeholder, so callers treat a placeholder as no
// folder at all.
FolderNode* AsFolderNode(const QTreeWidgetItem* node)
{
    return node && node->type() == FolderNode::kType
               ? static_cast<FolderNode*>(const_cast<QTreeWidgetItem*>(node))
               : nullptr;
}

bool IsBelow(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor)
{
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent()) {
        if (p == ancestor) return true;
    }
    // A null ancestor means the top level: any non-null node counts as below it, even a top-level
    // node whose loop finds no parent; a null node is never below anything.
    return !ancestor && node; // everything is below the top level
}

// Takes a node out of its tree before destroying it, so that the selection moves while the
// node is still whole.
void DestroyNode(QTreeWidget* tree, QTreeWidgetItem* node)
{
    if (QTreeWidgetItem* parent = node->parent())
        parent->takeChild(parent->indexOfChild(node));
    else
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
    delete node;
}

// The name as enumerated plus a borrowed item pointer; entries are sorted by name before any node
// is made.
struct FolderEntry
{
    QString name;
    Item* item;
};

// Restores the cursor on every return path of Fill, including the early ones after FindFirst.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(GetAppCursor(AppCursor::Wait)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

CFolderTreeView::CFolderTreeView(BrowserHost* host, QWidget* parent)
    : QTreeWidget(parent), m_host(host)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Labels are edited with F2 and the menu's Rename; a click on a selected row would race the
    // double click that opens it.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate hands the edited text to OnEndLabelEdit and receives its bool, which tells
    // whether the rename took place.
    setItemDelegate(new LabelEditDelegate(
        [this](const QModelIndex& index, const QString& text) {
            return OnEndLabelEdit(itemFromIndex(index), text);
        },
        this));
    // Expansion is what lists a folder; nodes are never filled ahead of time.
    connect(this, &QTreeWidget::itemExpanded, this, &CFolderTreeView::OnItemExpanded);
    connect(this, &QTreeWidget::currentItemChanged, this, &CFolderTreeView::OnCurrentItemChanged);
}

CFolderTreeView::~CFolderTreeView()
{
    // Every node releases its item; nothing is shown elsewhere while the tree goes.
    blockSignals(true);
    clear();
}

void CFolderTreeView::OnInitialUpdate()
{
    if (m_host) m_host->RegisterFolderTreeView(this);
    // Besides emptying the tree, this clears m_lastFilledPath, so the Fill that follows is never
    // skipped as a repeat.
    ClearChildren(nullptr);
    Fill(nullptr, nullptr);
    // Starts at the process's working directory; the node that becomes current makes the file list
    // show it.
    SelectPath(QDir::currentPath());
    setFocus(Qt::OtherFocusReason);
}

Item* CFolderTreeView::ItemOfNode(const QTreeWidgetItem* node)
{
    const FolderNode* folderNode = AsFolderNode(node);
    return folderNode ? folderNode->GetItem() : nullptr;
}

// A null node is not a placeholder; any node that is not a FolderNode is.
bool CFolderTreeView::IsPlaceholder(const QTreeWidgetItem* node)
{
    return node && node->type() != FolderNode::kType;
}

// ---------------------------------------------------------------------------------------------
// Filling

void CFolderTreeView::Fill(Item* folder, QTreeWidgetItem* parent)
{
    ProviderManager* manager = m_host ? m_host->GetProviderManager() : nullptr;
    // A null folder means the provider root, whose children become the top-level nodes.
    if (!folder) folder = manager ? manager->GetRoot() : nullptr;
    if (!folder) return;
    QString path;
    folder->GetPath(path);
    // The same non-empty path twice in a row, with no ClearChildren in between, is listed only
    // once; an empty path is never skipped.
    if (!path.isEmpty() && path == m_lastFilledPath) return;

    WaitCursor wait;
    ClearChildren(parent);
    m_lastFilledPath = path;
    // The old children are already gone, so a folder that cannot be enumerated ends up with no
    // children.
    FindContext* context = folder->FindFirst(u"*.*", 0);
    if (!context) return;
    std::vector<FolderEntry> entries;
    do {
        const QString name = context->GetName();
        // In a do-while loop, continue jumps to the condition, so FindNext still runs for every
        // skipped entry.
        if (name == u"." || name == u"..") continue;
        // Only folders become nodes; the enumeration's attributes decide that before any file
        // is opened.
        const u32 attributes = context->GetAttributes();
        // Failed attributes count as not a folder, so such entries are dropped rather than guessed
        // at.
        if (attributes == kFailed32 || !(attributes & kAttrFolder)) continue;
        if (!m_showHidden && (attributes & (kAttrHidden | kAttrSystem))) continue;
        Item* item = folder->FindOrCreateChild(name);
        // Children without a file-system provider are left out of the tree.
        if (!item || !item->GetProvider(kKindFileSystem)) continue;
        entries.push_back({name, item});
    } while (folder->FindNext(*context));
    folder->FindClose(context);

    // Siblings are kept sorted by their text, as the file list sorts names.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return CompareNames(a.name, b.name) < 0;
    });
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(qsizetype(entries.size()));
    QTreeWidgetItem* pending = nullptr;
    for (const FolderEntry& entry : entries) {
        QTreeWidgetItem* node = MakeNode(entry.item, entry.name);
        // Only the first node whose path equals m_pendingSelection is remembered; the comparison
        // is skipped once one is found or when nothing is pending.
        if (!pending && !m_pendingSelection.isEmpty()) {
            QString nodePath;
            if (entry.item->GetPath(nodePath) && nodePath == m_pendingSelection) pending = node;
        }
        nodes.append(node);
    }
    if (parent)
        parent->addChildren(nodes);
    else
        addTopLevelItems(nodes);
    // This must follow the insertion, as only a node in the tree can become current; doing so also
    // makes the file list show it.
    if (pending) setCurrentItem(pending);
}

QTreeWidgetItem* CFolderTreeView::MakeNode(Item* item, const QString& name)
{
    auto* node = new FolderNode(item);
    node->setText(0, name);
    // The flag alone opens no editor: edit() and EditLabel still require kCapRename.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (item->HasChildren(true, false)) {
        // A placeholder is enabled only, not selectable or editable; it gives the node an expander
        // and is thrown away when the node is expanded and listed.
        auto* placeholder = new QTreeWidgetItem();
        placeholder->setFlags(Qt::ItemIsEnabled);
        node->addChild(placeholder);
    }
    return node;
}

QTreeWidgetItem* CFolderTreeView::AddMissingChild(QTreeWidgetItem* parent, QStringView name)
{
    Item* folder = ItemOfNode(parent);
    Item* item = folder ? folder->FindOrCreateChild(name) : nullptr;
    if (!item) return nullptr;
    // The same filters as Fill, but the attributes come from the item itself, as there is no
    // enumeration here.
    const u32 attributes = item->GetAttributes();
    if (attributes == kFailed32 || !(attributes & kAttrFolder) ||
        (!m_showHidden && (attributes & (kAttrHidden | kAttrSystem))) ||
        !item->GetProvider(kKindFileSystem))
        return nullptr;
    const QString text = name.toString();
    int at = 0;
    // Finds the first child not sorting before the name, keeping siblings ordered: with children
    // "a" and "c", "b" stops at index 1 because CompareNames("c", "b") is not negative.
    while (at < parent->childCount() && CompareNames(parent->child(at)->text(0), text) < 0)
        ++at;
    QTreeWidgetItem* node = MakeNode(item, text);
    parent->insertChild(at, node);
    return node;
}

void CFolderTreeView::ClearChildren(QTreeWidgetItem* node)
{
    // A selection inside the removed nodes moves up to node first, as it would when the user
    // collapses node.
    if (IsBelow(currentItem(), node)) setCurrentItem(node);
    // A null node clears the whole tree through the invisible root; with IsBelow's top-level rule,
    // any current node then becomes null.
    const QList<QTreeWidgetItem*> children =
        node ? node->takeChildren() : invisibleRootItem()->takeChildren();
    qDeleteAll(children);
    // Every clear resets the repeat check, so the next Fill of any path runs.
    m_lastFilledPath.clear();
}

void CFolderTreeView::OnItemExpanded(QTreeWidgetItem* node)
{
    // Set by Expand, which has already listed the node before setting it expanded.
    if (m_expanding) return;
    if (Item* folder = ItemOfNode(node)) {
        // Each expansion rereads the folder, so subfolders made or removed since the last
        // expansion show up.
        ClearChildren(node);
        Fill(folder, node);
    }
}

void CFolderTreeView::Expand(QTreeWidgetItem* node)
{
    // A folder without a placeholder gets no expansion signal, so it is listed here.
    OnItemExpanded(node);
    // setExpanded emits itemExpanded; without the guard the node would be cleared and listed a
    // second time.
    m_expanding = true;
    node->setExpanded(true);
    m_expanding = false;
}

void CFolderTreeView::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (FolderNode* node = AsFolderNode(current)) {
        // force is true, so the file list rereads the folder even when it already shows it.
        if (CFileListView* list = m_host ? m_host->GetFileListView() : nullptr)
            list->ShowFolder(node->GetItem(), true);
        node->SetOpen(true);
    }
    // Placeholders are skipped on both sides, so only folder nodes change their icon.
    if (FolderNode* node = AsFolderNode(previous)) node->SetOpen(false);
}

// ---------------------------------------------------------------------------------------------
// Paths

QTreeWidgetItem* CFolderTreeView::ChildWithText(QTreeWidgetItem* parent, QStringView text) const
{
    // A null parent means the top level; placeholders are skipped, and the text comparison is
    // case-sensitive.
    const int count = parent ? parent->childCount() : topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : topLevelItem(i);
        if (AsFolderNode(child) && child->text(0) == text) return child;
    }
    return nullptr;
}

// Only nodes already in the tree are searched, nothing is expanded; a path without components
// gives null.
QTreeWidgetItem* CFolderTreeView::FindNode(const QString& path) const
{
    const SplitPathResult split = SplitPath(path);
    QTreeWidgetItem* node = nullptr;
    for (QStringView component : split.components) {
        node = ChildWithText(node, component);
        if (!node) return nullptr;
    }
    return node;
}

void CFolderTreeView::SelectPath(const QString& path, const QString& pendingSelection)
{
    // Read by each Fill during the walk, so the named folder can become current as soon as it is
    // listed; cleared at the end so that later fills ignore it.
    m_pendingSelection = pendingSelection;
    const bool updates = updatesEnabled();
    // Updates stay off during the walk so each expansion does not repaint; the earlier state, not
    // simply true, is restored afterwards.
    setUpdatesEnabled(false);
    const SplitPathResult split = SplitPath(path);
    QTreeWidgetItem* node = nullptr;
    bool complete = !split.components.isEmpty();
    for (QStringView component : split.components) {
        QTreeWidgetItem* child = ChildWithText(node, component);
        // An expanded folder shows what it held at its last expansion; a folder made since
        // then is added on the way, leaving the other nodes (and the selection) alone.
        if (!child && node && node->isExpanded()) child = AddMissingChild(node, component);
        if (!child) {
            complete = false;
            break;
        }
        node = child;
        // Also expands the last node, so the selected folder shows its subfolders; an already
        // expanded node is not reread.
        if (!node->isExpanded()) node->setExpanded(true); // lists it (OnItemExpanded)
    }
    horizontalScrollBar()->setValue(0);
    // When the walk stops early, a node that is already current stays current, so the file list
    // keeps its folder.
    if (complete && node) {
        scrollToItem(node);
        setCurrentItem(node);
    } else if (!currentItem()) {
        // Nothing chosen on purpose: gaining the focus must not make the first node current,
        // which would list it in place of the folder asked for.
        setCurrentItem(nullptr);
    }
    m_pendingSelection.clear();
    setUpdatesEnabled(updates);
}

// Only the node's text changes; the item is not renamed, and folders that were never listed are
// not found.
bool CFolderTreeView::RenameNode(const QString& path, const QString& newText)
{
    QTreeWidgetItem* node = FindNode(path);
    if (!node) return false;
    node->setText(0, newText);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rename and delete

bool CFolderTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // NoEditTriggers calls pass straight through; any real trigger is refused for placeholders and
    // for items without kCapRename.
    if (trigger != NoEditTriggers) {
        Item* item = ItemOfNode(itemFromIndex(index));
        if (!item || !item->Supports(kCapRename)) return false;
    }
    return QTreeWidget::edit(index, trigger, event);
}

void CFolderTreeView::EditLabel(QTreeWidgetItem* node)
{
    // The drive cannot get a new name: no editor opens (and Qt has no failure to report).
    Item* item = ItemOfNode(node);
    // A null node or a placeholder gives a null item, so no editor opens.
    if (item && item->Supports(kCapRename)) editItem(node, 0);
}

bool CFolderTreeView::OnEndLabelEdit(QTreeWidgetItem* node, const QString& text)
{
    Item* item = ItemOfNode(node);
    // Empty text and an unchanged last component are refused before the item is touched, so
    // neither tries a rename.
    if (!item || text.isEmpty()) return false;
    QString oldPath;
    item->GetPath(oldPath);
    if (text == LastComponent(oldPath)) return false;
    if (!item->Rename(text)) {
        ShowItemError(this, QStringLiteral("Cannot rename this folder"), *item);
        return false;
    }
    QString newPath;
    item->GetPath(newPath);
    // The file list gets both paths so that its folder and the window's current path follow the
    // rename.
    if (CFileListView* list = m_host ? m_host->GetFileListView() : nullptr)
        list->OnFolderNameChanged(oldPath, newPath);
    return true;
}

void CFolderTreeView::DeleteNode(QTreeWidgetItem* node)
{
    Item* item = ItemOfNode(node);
    if (!item) return;
    QString path;
    item->GetPath(path);
    // Converted to UTF-8 for the printf-style %s in the message below.
    const QByteArray shown = path.toUtf8();
    if (!item->Supports(kCapDelete)) {
        ShowMessage(this, kMbOk | kMbIconError, QStringLiteral("Error"),
                    "You cannot delete \"%s\".", shown.constData());
        return;
    }
    if (ShowMessageText(this, kMbYesNo | kMbIconQuestion, QStringLiteral("Query"),
                        QStringLiteral("Delete folder?")) != kIdYes)
        return;
    if (!item->Delete()) {
        ShowItemError(this, QStringLiteral("Cannot delete folder \"%1\".").arg(path), *item);
        return;
    }
    // Only after a successful Delete: removing the node releases its reference on the item.
    DestroyNode(this, node);
}

bool CFolderTreeView::CanRenameShellItem(const QString& path)
{
    Item* item = ItemOfNode(FindNode(path));
    return item && item->Supports(kCapRename);
}

bool CFolderTreeView::CanDeleteShellItems(const QStringList& paths)
{
    // kCapDelete is not checked here; DeleteNode checks it and reports a refusal in a message.
    return paths.size() == 1 && ItemOfNode(FindNode(paths.first()));
}

void CFolderTreeView::RenameShellItem(const QString& path)
{
    EditLabel(FindNode(path));
}

void CFolderTreeView::DeleteShellItems(const QStringList& paths)
{
    if (paths.size() == 1) DeleteNode(FindNode(paths.first()));
}

// ---------------------------------------------------------------------------------------------
// Input

bool CFolderTreeView::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab also counts as Backtab, so it has to be tested before plain Tab.
        const bool backTab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        // Tab keys are handled in event(), ahead of the widget's usual focus chain: back-tab goes
        // to the file list and Tab to the image view.
        if (backTab) {
            if (CFileListView* list = m_host ? m_host->GetFileListView() : nullptr)
                list->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Tab) {
            if (m_host) m_host->FocusImageView();
            return true;
        }
    }
    return QTreeWidget::event(event);
}

void CFolderTreeView::keyPressEvent(QKeyEvent* event)
{
    // Keys the label editor passes on are the editor's, not the view's.
    if (state() == EditingState) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
        DeleteNode(currentItem());
        return;
    case Qt::Key_F2:
        EditLabel(currentItem());
        return;
    default:
        QTreeWidget::keyPressEvent(event);
    }
}

void CFolderTreeView::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    OnBrowserViewFocused(this, this, m_host);
}

void CFolderTreeView::wheelEvent(QWheelEvent* event)
{
    // The base class scrolls only when the shared handler has not consumed the wheel event.
    if (!OnBrowserViewWheel(this, m_host, m_wheel, event))
        QTreeWidget::wheelEvent(event);
}

void CFolderTreeView::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the menu of the node under the pointer (on the press, as the
    // menu comes); the selection, and the folder the file list shows, stay where they are.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CFolderTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* node =
        event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : currentItem();
    Item* item = ItemOfNode(node);
    QString path;
    if (!item || !item->GetPath(path)) return;
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualItemRect(node).center());
    CShellItemMenu menu;
    menu.SetItems(path);
    menu.TrackMenu(this, at.x(), at.y(), 4);
}

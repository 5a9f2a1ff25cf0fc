#include "app/main_frame.h"

#include "app/image_view.h"
#include "app/mfc_document.h"
#include "browser/file_list_view.h"
#include "browser/folder_tree_view.h"
#include "controls/bi_splitter_wnd.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"
#include "controls/string_table.h"
#include "formats/provider_registry.h"
#include "framework/path.h"
#include "framework/provider_manager.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>

#include <span>

namespace {
// Splitter settings: the main splitter lays the upper row and the file list out, side by side
// as created; the inner one holds the folder tree and the image view, stacked as created. The
// resize rule turns both into the Horizontal arrangement.
constexpr u32 kMainSplitterStyle = 0x25;
constexpr u32 kInnerSplitterStyle = 0x26;
constexpr u32 kInnerPaneFlags = 0x500; // no border, no caption, collapse button
constexpr u32 kFileListFlags = 0x516;  // 2-pixel border, small caption, collapse button
constexpr u32 kViewPaneFlags = 0x715;  // 1-pixel border, small caption, close and collapse
using splitter_style::kSideBySide;
using splitter_style::kStacked;

// The pseudo file name: a folder is meant, not one of its entries.
constexpr QStringView kPseudoFileName = u"!";

constexpr CommandEntry<CMainFrame> kFrameCommands[] = {
    {cmd::kArrangeHorizontal, &CMainFrame::OnArrangeHorizontal,
     &CMainFrame::OnUpdateArrangeHorizontal},
    {cmd::kArrangeVertical, &CMainFrame::OnArrangeVertical, &CMainFrame::OnUpdateArrangeVertical},
    {cmd::kFolderTree, &CMainFrame::OnFolderTree, &CMainFrame::OnUpdateFolderTree},
    {cmd::kPreview, &CMainFrame::OnPreview, &CMainFrame::OnUpdatePreview},
    {cmd::kFileList, &CMainFrame::OnFileList, &CMainFrame::OnUpdateFileList},
};

// One entry of a menu table: a command, a separator (no text), or a submenu.
struct MenuItem
{
    u32 id;
    const char* text;
    const char* shortcuts = nullptr; // a QKeySequence list, "; "-separated
    std::span<const MenuItem> submenu = {};
};

// The commands reachable before the full menus come: File and the View menu's panes and
// arrangements.
constexpr MenuItem kArrangementMenu[] = {
    {cmd::kArrangeVertical, "Vertical"},
    {cmd::kArrangeHorizontal, "Horizontal"},
};
constexpr MenuItem kFileMenu[] = {
    {cmd::kReread, "&Reread", "Ctrl+R; F5"},
    {0, nullptr},
    {cmd::kExit, "E&xit", "Alt+X"},
};
constexpr MenuItem kViewMenu[] = {
    {cmd::kFolderTree, "Folder tree"},
    {cmd::kPreview, "Preview"},
    {cmd::kFileList, "File list"},
    {0, nullptr},
    {0, "Views arrangement", nullptr, kArrangementMenu},
};
constexpr MenuItem kMainMenu[] = {
    {0, "&File", nullptr, kFileMenu},
    {0, "&View", nullptr, kViewMenu},
};

// Fills menu from a table; each command becomes an action of the router owned by owner.
void AddMenuItems(QMenu* menu, std::span<const MenuItem> items, QObject* owner)
{
    CommandRouter* router = CommandRouter::Instance();
    for (const MenuItem& item : items) {
        if (!item.text) {
            menu->addSeparator();
        } else if (!item.submenu.empty()) {
            AddMenuItems(menu->addMenu(QString::fromUtf8(item.text)), item.submenu, owner);
        } else if (router) {
            QAction* action = router->CreateAction(item.id, QString::fromUtf8(item.text), owner);
            if (item.shortcuts)
                action->setShortcuts(
                    QKeySequence::listFromString(QString::fromUtf8(item.shortcuts)));
            menu->addAction(action);
        }
    }
}
} // namespace

CMainFrame::CMainFrame()
{
    m_providerManager = CreateProviderManager();
}

CMainFrame::~CMainFrame()
{
    disconnect(qApp, nullptr, this, nullptr);
    if (CommandRouter* router = CommandRouter::Instance()) {
        router->SetFrameTarget(nullptr);
        if (m_activeView && router->GetActiveView() == m_activeView) router->SetActiveView(nullptr);
    }
    m_activeView = nullptr;
    // The views hold items of the manager: they go first. Whatever they ask of the frame while
    // they go finds no view and no splitter.
    CBiSplitterWnd* splitter = m_mainSplitter;
    m_mainSplitter = m_innerSplitter = nullptr;
    m_folderTree = nullptr;
    m_fileList = nullptr;
    m_imageView = nullptr;
    delete splitter;
    if (m_providerManager) m_providerManager->Release();
}

bool CMainFrame::LoadFrame(CMfcDocument* document)
{
    if (!m_providerManager || !document) return false;
    m_document = document;
    if (CommandRouter* router = CommandRouter::Instance()) router->SetFrameTarget(this);
    CreateMenus();
    if (!OnCreateClient()) return false;
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
    UpdateFrameTitle();
    return true;
}

bool CMainFrame::OnCreateClient()
{
    auto* mainSplitter = new CBiSplitterWnd;
    if (!mainSplitter->Create(this, kMainSplitterStyle, wid::kMainSplitter)) {
        delete mainSplitter;
        return false;
    }
    m_mainSplitter = mainSplitter;
    setCentralWidget(m_mainSplitter);
    if (CreateViews()) return true;
    delete m_mainSplitter;
    m_mainSplitter = nullptr;
    m_innerSplitter = nullptr;
    return false;
}

bool CMainFrame::CreateViews()
{
    m_innerSplitter =
        m_mainSplitter->CreateNestedSplitter(wid::kInnerSplitter, kInnerSplitterStyle);
    if (!m_innerSplitter) return false;
    m_mainSplitter->SetPane(0, kInnerPaneFlags, QString(), m_innerSplitter);
    return AddView(m_mainSplitter, 1, wid::kFileList, kFileListFlags, "File list",
                   [](CMainFrame* frame, QWidget* parent) -> QWidget* {
                       return new CFileListView(frame, parent);
                   }) &&
           AddView(m_innerSplitter, 0, wid::kFolderTree, kViewPaneFlags, "Folders",
                   [](CMainFrame* frame, QWidget* parent) -> QWidget* {
                       return new CFolderTreeView(frame, parent);
                   }) &&
           AddView(m_innerSplitter, 1, wid::kImageView, kViewPaneFlags, "Image view",
                   [](CMainFrame* frame, QWidget* parent) -> QWidget* {
                       return new CImageView(frame, parent);
                   });
}

QWidget* CMainFrame::AddView(CBiSplitterWnd* splitter, int pane, u32 id, u32 flags,
                             const char* caption,
                             QWidget* (*make)(CMainFrame* frame, QWidget* parent))
{
    QWidget* window =
        splitter->CreateView([this, make](QWidget* parent) { return make(this, parent); }, id);
    if (!window) return nullptr;
    if (CView* view = ViewOfWidget(window)) m_document->AddView(view);
    // Each view put into a pane becomes the active view; the image view, put in last, stays so.
    splitter->SetPane(pane, flags, QString::fromUtf8(caption), window);
    return window;
}

void CMainFrame::CreateMenus()
{
    for (const MenuItem& top : kMainMenu)
        AddMenuItems(menuBar()->addMenu(QString::fromUtf8(top.text)), top.submenu, this);
}

void CMainFrame::ShowMaximized()
{
    // Without a window manager nothing maximises the window: it takes the screen itself.
    if (QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
    showMaximized();
    // Nor does anything give it the keyboard focus there; the view that took the focus at its
    // initial update should have it.
    activateWindow();
}

void CMainFrame::SetActiveView(CView* view)
{
    m_activeView = view;
    if (CommandRouter* router = CommandRouter::Instance()) router->SetActiveView(view);
}

void CMainFrame::OnFocusChanged(QWidget* now)
{
    // The view whose window (or a child of it, such as a list's viewport or editor) gained the
    // focus becomes the active view.
    for (QWidget* w = now; w; w = w->parentWidget()) {
        CView* view = ViewOfWidget(w);
        if (!view) continue;
        if (view->GetDocument() == m_document && view != m_activeView) SetActiveView(view);
        return;
    }
}

bool CMainFrame::SetCurrentPath(const QString& path, bool navigate)
{
    m_currentPath = path;
    const QString folder = ParentPath(path);
    const QString name = LastComponent(path);
    if (navigate) {
        // Selecting the folder lists it; selecting the name makes the image view show it.
        if (m_folderTree) m_folderTree->SelectPath(folder, QString());
        if (m_fileList) m_fileList->SelectByName(name, false);
    }
    if (m_document) {
        // For a folder (the pseudo name) the title is the folder of the path current after the
        // navigation: the folder itself, also when the list focused one of its entries.
        m_document->SetTitle(name == kPseudoFileName ? ParentPath(m_currentPath) : folder);
        UpdateFrameTitle();
    }
    return true;
}

bool CMainFrame::GetCurrentPath(QString& out)
{
    out = m_currentPath;
    return true;
}

bool CMainFrame::RefreshFolder(const QString& folder)
{
    m_providerManager->ProbeFolder(folder);
    if (m_folderTree) m_folderTree->SelectPath(folder, QString());
    if (m_fileList) m_fileList->ShowPath(folder);
    return true;
}

void CMainFrame::UpdateFrameTitle()
{
    const QString appTitle = LoadResString(res::kAppTitle);
    const QString title = m_document ? m_document->GetTitle() : QString();
    setWindowTitle(title.isEmpty() ? appTitle : title + QStringLiteral(" - ") + appTitle);
}

bool CMainFrame::RouteMouseWheel(QWidget* view, Qt::KeyboardModifiers modifiers, int delta,
                                 QPoint globalPos)
{
    if (!m_document) return false;
    QWidget* target = nullptr;
    for (CView* candidate : m_document->GetViews()) {
        QWidget* window = candidate->GetWidget();
        // A hidden pane keeps its last rectangle; it takes no wheel.
        if (!window || !window->isVisible()) continue;
        if (QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(globalPos)) {
            target = window;
            break;
        }
    }
    if (!target || target == view) return false;
    // Scrolling views take the wheel on their viewport.
    QWidget* receiver = target;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) receiver = area->viewport();
    QWheelEvent wheel(receiver->mapFromGlobal(QPointF(globalPos)), QPointF(globalPos), QPoint(),
                      QPoint(0, delta), QApplication::mouseButtons(), modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(receiver, &wheel);
    return true;
}

void CMainFrame::RepaintMainSplitter()
{
    if (m_mainSplitter) m_mainSplitter->update();
    if (m_innerSplitter) m_innerSplitter->update();
}

void CMainFrame::ShowFile(Item* item)
{
    if (m_imageView) m_imageView->ShowFile(item);
}

void CMainFrame::FocusImageView()
{
    if (m_imageView) m_imageView->setFocus(Qt::OtherFocusReason);
}

bool CMainFrame::SelectNextWithProvider(int step, u32 kindMask)
{
    return m_fileList && m_fileList->SelectNextWithProvider(step, kindMask);
}

void CMainFrame::FocusFolderTree()
{
    if (m_folderTree) m_folderTree->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::FocusFileList()
{
    if (m_fileList) m_fileList->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::SetFileInfo(Item*, Image*)
{
    // The status bar describes the shown file; it attaches to the frame in its own change.
}

void CMainFrame::UpdateZoomCombo()
{
    // The image toolbar's zoom box shows the view's zoom; it attaches in its own change.
}

bool CMainFrame::OnCmdMsg(u32 id, CCmdUI* ui)
{
    return DispatchCommand<CMainFrame>(this, kFrameCommands, id, ui);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!m_mainSplitter || !m_mainSplitter->GetPaneWindow(0)) return;
    // Unsigned arithmetic, truncated: the upper row takes its share of the height and the
    // folder tree its share of the width, and the arrangement returns to Horizontal.
    const QSize size = event->size();
    m_mainSplitter->SetPos(int(unsigned(size.height()) * unsigned(m_mainSplitPercent) / 100u));
    m_mainSplitter->SetBarWidth(kSplitBarWidth);
    if (m_innerSplitter) {
        m_innerSplitter->SetPos(int(unsigned(size.width()) * unsigned(m_innerSplitPercent) / 100u));
        m_innerSplitter->SetBarWidth(kSplitBarWidth);
    }
    OnArrangeHorizontal();
}

void CMainFrame::paintEvent(QPaintEvent* event)
{
    if (m_mainSplitter && m_mainSplitter->IsVisible()) {
        QMainWindow::paintEvent(event);
        return;
    }
    // Every pane is hidden: the client area shows the desktop colour.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
}

void CMainFrame::OnArrangeHorizontal()
{
    if (!m_mainSplitter || (m_mainSplitter->GetStyle() & kStacked)) return;
    m_mainSplitter->ModifyStyle(kSideBySide, kStacked);
    if (m_innerSplitter) m_innerSplitter->ModifyStyle(kStacked, kSideBySide);
}

void CMainFrame::OnArrangeVertical()
{
    if (!m_mainSplitter || (m_mainSplitter->GetStyle() & kSideBySide)) return;
    m_mainSplitter->ModifyStyle(kStacked, kSideBySide);
    if (m_innerSplitter) m_innerSplitter->ModifyStyle(kSideBySide, kStacked);
}

void CMainFrame::OnUpdateArrangeHorizontal(CCmdUI& ui)
{
    ui.SetCheck(m_mainSplitter && (m_mainSplitter->GetStyle() & kStacked) ? 1 : 0);
}

void CMainFrame::OnUpdateArrangeVertical(CCmdUI& ui)
{
    ui.SetCheck(m_mainSplitter && (m_mainSplitter->GetStyle() & kSideBySide) ? 1 : 0);
}

void CMainFrame::TogglePane(CBiSplitterWnd* splitter, int pane)
{
    if (!splitter) return;
    if (splitter->IsPaneVisible(pane))
        splitter->HidePane(pane);
    else
        splitter->ShowPane(pane);
    update();
}

void CMainFrame::OnFolderTree()
{
    TogglePane(m_innerSplitter, 0);
}

void CMainFrame::OnPreview()
{
    TogglePane(m_innerSplitter, 1);
}

void CMainFrame::OnFileList()
{
    TogglePane(m_mainSplitter, 1);
}

void CMainFrame::OnUpdateFolderTree(CCmdUI& ui)
{
    ui.SetCheck(m_innerSplitter && m_innerSplitter->IsPaneVisible(0) ? 1 : 0);
}

void CMainFrame::OnUpdatePreview(CCmdUI& ui)
{
    ui.SetCheck(m_innerSplitter && m_innerSplitter->IsPaneVisible(1) ? 1 : 0);
}

void CMainFrame::OnUpdateFileList(CCmdUI& ui)
{
    ui.SetCheck(m_mainSplitter && m_mainSplitter->IsPaneVisible(1) ? 1 : 0);
}

#include "app/main_frame.h"

#include "app/app_icons.h"
#include "app/file_drop_operation.h"
#include "app/frame_menus.h"
#include "app/image_view.h"
#include "app/main_status_bar.h"
#include "app/main_tool_bar.h"
#include "app/mfc_document.h"
#include "app/path_list.h"
#include "app/view_channels.h"
#include "app/zoom_tool_bar.h"
#include "browser/file_list_view.h"
#include "browser/folder_tree_view.h"
#include "controls/bi_splitter_wnd.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"
#include "controls/icon_table.h"
#include "controls/qt_shell_services.h"
#include "controls/string_table.h"
#include "controls/window_id.h"
#include "convert/convert_dialog.h"
#include "formats/provider_registry.h"
#include "framework/path.h"
#include "framework/provider_manager.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>

#include <numbers>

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
    {cmd::kChangeDirectory, &CMainFrame::OnChangeDirectory, nullptr},
    {cmd::kConvert, &CMainFrame::OnConvert, &CMainFrame::OnUpdateConvert},
    {cmd::kUndo, &CMainFrame::OnEditUndo, &CMainFrame::OnUpdateEditUndo},
    // Image
    {cmd::kRotateLeft, &CMainFrame::OnRotateLeft, &CMainFrame::OnUpdateRotateLeftRight},
    {cmd::kRotateRight, &CMainFrame::OnRotateRight, &CMainFrame::OnUpdateRotateLeftRight},
    {cmd::kRotate, nullptr, &CMainFrame::OnUpdateRotate},
    {cmd::kFlipHorizontally, &CMainFrame::OnFlipHorizontally,
     &CMainFrame::OnUpdateFlipHorizontally},
    {cmd::kFlipVertically, &CMainFrame::OnFlipVertically, &CMainFrame::OnUpdateFlipVertically},
    // Zoom
    {cmd::kZoomIn, &CMainFrame::OnZoomIn, &CMainFrame::OnUpdateFreeZoom},
    {cmd::kZoomOut, &CMainFrame::OnZoomOut, &CMainFrame::OnUpdateFreeZoom},
    {cmd::kActualSize, &CMainFrame::OnActualSize, &CMainFrame::OnUpdateFreeZoom},
    {cmd::kFitInward, &CMainFrame::OnFitInward, &CMainFrame::OnUpdateFitInward},
    {cmd::kFitOutward, &CMainFrame::OnFitOutward, &CMainFrame::OnUpdateFitOutward},
    // The boxes handle their own choices; the frame only rules their state.
    {cmd::kZoomBox, nullptr, &CMainFrame::OnUpdateImageShown},
    {cmd::kBorderBox, nullptr, &CMainFrame::OnUpdateImageShown},
    {cmd::kTransparencyBlack, &CMainFrame::OnTransparencyBlack,
     &CMainFrame::OnUpdateTransparencyBlack},
    {cmd::kTransparencyWhite, &CMainFrame::OnTransparencyWhite,
     &CMainFrame::OnUpdateTransparencyWhite},
    {cmd::kNextLevel, &CMainFrame::OnNextLevel, &CMainFrame::OnUpdateStepLevel},
    {cmd::kPrevLevel, &CMainFrame::OnPrevLevel, &CMainFrame::OnUpdateStepLevel},
    {cmd::kNextFrame, &CMainFrame::OnNextFrame, &CMainFrame::OnUpdateStepFrame},
    {cmd::kPrevFrame, &CMainFrame::OnPrevFrame, &CMainFrame::OnUpdateStepFrame},
    // View
    {cmd::kViewToolbar, &CMainFrame::OnViewToolbar, &CMainFrame::OnUpdateViewToolbar},
    {cmd::kViewStatusBar, &CMainFrame::OnViewStatusBar, &CMainFrame::OnUpdateViewStatusBar},
    {cmd::kArrangeHorizontal, &CMainFrame::OnArrangeHorizontal,
     &CMainFrame::OnUpdateArrangeHorizontal},
    {cmd::kArrangeVertical, &CMainFrame::OnArrangeVertical, &CMainFrame::OnUpdateArrangeVertical},
    {cmd::kFolderTree, &CMainFrame::OnFolderTree, &CMainFrame::OnUpdateFolderTree},
    {cmd::kPreview, &CMainFrame::OnPreview, &CMainFrame::OnUpdatePreview},
    {cmd::kFileList, &CMainFrame::OnFileList, &CMainFrame::OnUpdateFileList},
    {cmd::kSmoothScaling, &CMainFrame::OnSmoothScaling, &CMainFrame::OnUpdateSmoothScaling},
};

constexpr double kQuarterTurn = std::numbers::pi / 2;

QString ChooseFolderWithDialog(QWidget* owner, const QString& start)
{
    // Folders of the file system only; no title of our own.
    return QFileDialog::getExistingDirectory(owner, QString(), start, QFileDialog::ShowDirsOnly);
}

CMainFrame::FolderChooser g_folderChooser = &ChooseFolderWithDialog;
} // namespace

CMainFrame::FolderChooser CMainFrame::SetFolderChooser(FolderChooser chooser)
{
    FolderChooser previous = g_folderChooser;
    g_folderChooser = chooser ? chooser : &ChooseFolderWithDialog;
    return previous;
}

CMainFrame::CMainFrame() : m_dropOperation(std::make_unique<FileDropOperation>())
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
    // The bars describe and steer the views: they go with them.
    delete m_statusBar;
    delete m_zoomToolBar;
    delete m_mainToolBar;
    m_statusBar = nullptr;
    m_zoomToolBar = nullptr;
    m_mainToolBar = nullptr;
    if (m_providerManager) m_providerManager->Release();
}

bool CMainFrame::LoadFrame(CMfcDocument* document)
{
    if (!m_providerManager || !document) return false;
    m_document = document;
    if (CommandRouter* router = CommandRouter::Instance()) router->SetFrameTarget(this);
    CreateMenus();
    if (!OnCreateClient() || !CreateBars()) return false;
    setAcceptDrops(true);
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

bool CMainFrame::CreateBars()
{
    RegisterAppIcons();
    setWindowIcon(LoadResIcon(appicon::kProgram));

    // Both toolbars carry the toolbar identifier; View > Toolbar shows and hides the first.
    m_mainToolBar = new CMainToolBar(this);
    SetWindowId(m_mainToolBar, wid::kToolBar);
    if (!m_mainToolBar->Create()) return false;
    m_zoomToolBar = new CZoomToolBar(this, this);
    SetWindowId(m_zoomToolBar, wid::kToolBar);
    if (!m_zoomToolBar->Create()) return false;
    // Dockable on every side, both in the top row, the image toolbar right of the main one.
    for (QToolBar* bar :
         {static_cast<QToolBar*>(m_mainToolBar), static_cast<QToolBar*>(m_zoomToolBar)}) {
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        bar->setMovable(true);
        bar->setFloatable(true);
        addToolBar(Qt::TopToolBarArea, bar);
    }

    m_statusBar = new CMainStatusBar(this);
    SetWindowId(m_statusBar, wid::kStatusBar);
    m_statusBar->SetIconLookup(&QtShellServices::IconOf);
    // The panes keep their widths; a window narrower than all of them cuts the last ones off
    // rather than refusing to be that narrow.
    QSizePolicy policy = m_statusBar->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    m_statusBar->setSizePolicy(policy);
    setStatusBar(m_statusBar);
    return m_statusBar->Initialise();
}

void CMainFrame::CreateMenus()
{
    BuildMainMenu(*menuBar());
    AddAccelerators(*this);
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
        NavigateToFolder(folder);
        if (m_fileList) {
            // For the folder itself its first entry is focused and shown, as when the folder is
            // chosen in the tree: at start-up the tree listed it before the image view was there.
            if (name == kPseudoFileName && m_fileList->topLevelItemCount() > 0)
                m_fileList->SelectByName(m_fileList->topLevelItem(0)->text(0), false);
            else
                m_fileList->SelectByName(name, false);
        }
    }
    if (m_document) {
        // For a folder (the pseudo name) the title is the folder of the path current after the
        // navigation: the folder itself, also when the list focused one of its entries.
        m_document->SetTitle(name == kPseudoFileName ? ParentPath(m_currentPath) : folder);
        UpdateFrameTitle();
    }
    return true;
}

void CMainFrame::NavigateToFolder(const QString& folder)
{
    if (m_folderTree) m_folderTree->SelectPath(folder, QString());
    if (!m_fileList || folder.isEmpty() || m_fileList->GetCurrentPath() == folder) return;
    // A folder the tree does not show (a hidden one) is listed all the same: the list and the
    // title show the folder asked for, and the tree no folder rather than another one.
    if (m_fileList->ShowPath(folder) && m_folderTree) m_folderTree->setCurrentItem(nullptr);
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

void CMainFrame::SetFileInfo(Item* item, Image* image)
{
    if (m_statusBar) m_statusBar->SetFileInfo(item, image);
}

void CMainFrame::UpdateZoomCombo()
{
    if (m_zoomToolBar) m_zoomToolBar->UpdateZoomCombo();
}

bool CMainFrame::GetImageZoom(double& zoom)
{
    if (!m_imageView) return false;
    zoom = m_imageView->GetZoom();
    return true;
}

bool CMainFrame::SetImageZoom(double zoom)
{
    return m_imageView && m_imageView->SetZoom(zoom);
}

void CMainFrame::RepaintImageView()
{
    if (m_imageView) m_imageView->update();
}

QStringList CMainFrame::GetSelectedFileNames()
{
    QStringList names;
    if (m_fileList)
        m_fileList->GetSelectedNames(names);
    return names;
}

void CMainFrame::ClearFileSelection()
{
    if (m_fileList)
        m_fileList->ClearSelection();
}

bool CMainFrame::SelectFileByName(const QString& name)
{
    return m_fileList && m_fileList->SelectByName(name, true);
}

void CMainFrame::OnConvert()
{
    ConvertDialog dialog(this, this);
    dialog.DoModal();
}

void CMainFrame::OnUpdateConvert(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
}

bool CMainFrame::IsImageShown() const
{
    return m_imageView && m_imageView->HasImage();
}

bool CMainFrame::OnCmdMsg(u32 id, CCmdUI* ui)
{
    if (id >= cmd::kChannelRgba && id <= cmd::kChannelAlpha) {
        if (ui)
            OnUpdateChannelCommand(*ui);
        else
            OnChannelCommand(id);
        return true;
    }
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

// ---------------------------------------------------------------------------------------------
// File

void CMainFrame::OnChangeDirectory()
{
    // The dialog starts in the folder the tree listed last; the tree's selection of the chosen
    // folder lists it, and the list's first entry, if any, moves the current path there.
    const QString start = m_folderTree ? m_folderTree->CopyLastFilledPath() : QString();
    const QString chosen = g_folderChooser(this, start);
    if (chosen.isEmpty()) return;
    NavigateToFolder(QDir::cleanPath(chosen));
}

// ---------------------------------------------------------------------------------------------
// View: the bars

void CMainFrame::OnViewToolbar()
{
    if (m_mainToolBar) m_mainToolBar->setVisible(m_mainToolBar->isHidden());
}

void CMainFrame::OnViewStatusBar()
{
    if (m_statusBar) m_statusBar->setVisible(m_statusBar->isHidden());
}

void CMainFrame::OnUpdateViewToolbar(CCmdUI& ui)
{
    ui.SetCheck(m_mainToolBar && !m_mainToolBar->isHidden() ? 1 : 0);
}

void CMainFrame::OnUpdateViewStatusBar(CCmdUI& ui)
{
    ui.SetCheck(m_statusBar && !m_statusBar->isHidden() ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Image: rotation and mirroring

void CMainFrame::OnRotateLeft()
{
    if (m_imageView) m_imageView->SetAngle(m_imageView->GetAngle() + kQuarterTurn);
}

void CMainFrame::OnRotateRight()
{
    if (m_imageView) m_imageView->SetAngle(m_imageView->GetAngle() - kQuarterTurn);
}

void CMainFrame::OnUpdateRotateLeftRight(CCmdUI& ui)
{
    // The view turns the picture in its off-screen bitmap and copies that to the screen, which
    // every screen the window can be on takes.
    ui.Enable(IsImageShown() && screen() != nullptr);
}

void CMainFrame::OnUpdateRotate(CCmdUI& ui)
{
    // The free angle (menu item and the image toolbar's angle box) is not offered.
    ui.Enable(false);
}

void CMainFrame::OnFlipHorizontally()
{
    if (m_imageView) m_imageView->ToggleFlipHorizontal();
}

void CMainFrame::OnFlipVertically()
{
    if (m_imageView) m_imageView->ToggleFlipVertical();
}

void CMainFrame::OnUpdateFlipHorizontally(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
    ui.SetCheck(m_imageView && m_imageView->IsFlippedHorizontal() ? 1 : 0);
}

void CMainFrame::OnUpdateFlipVertically(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
    ui.SetCheck(m_imageView && m_imageView->IsFlippedVertical() ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Zoom

void CMainFrame::SetZoomAndUpdate(double zoom)
{
    if (!m_imageView) return;
    m_imageView->SetZoom(zoom);
    UpdateZoomCombo();
}

void CMainFrame::OnZoomIn()
{
    if (m_imageView) SetZoomAndUpdate(m_imageView->GetZoom() * 2);
}

void CMainFrame::OnZoomOut()
{
    if (m_imageView) SetZoomAndUpdate(m_imageView->GetZoom() / 2);
}

void CMainFrame::OnActualSize()
{
    SetZoomAndUpdate(1.0);
}

void CMainFrame::OnUpdateFreeZoom(CCmdUI& ui)
{
    ui.Enable(IsImageShown() && m_imageView->GetZoomMode() == CImageView::kZoomFree);
}

void CMainFrame::ToggleZoomMode(int mode)
{
    if (!m_imageView) return;
    // The two fit commands exclude each other; the checked one again returns to free zoom.
    m_imageView->SetZoomMode(m_imageView->GetZoomMode() == mode ? CImageView::kZoomFree : mode);
    UpdateZoomCombo();
}

void CMainFrame::OnFitInward()
{
    ToggleZoomMode(CImageView::kZoomFit);
}

void CMainFrame::OnFitOutward()
{
    ToggleZoomMode(CImageView::kZoomFitAlt);
}

void CMainFrame::OnUpdateFitInward(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
    ui.SetCheck(m_imageView && m_imageView->GetZoomMode() == CImageView::kZoomFit ? 1 : 0);
}

void CMainFrame::OnUpdateFitOutward(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
    ui.SetCheck(m_imageView && m_imageView->GetZoomMode() == CImageView::kZoomFitAlt ? 1 : 0);
}

void CMainFrame::OnUpdateImageShown(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
}

// ---------------------------------------------------------------------------------------------
// Transparency

void CMainFrame::ToggleTransparencyMode(int mode)
{
    m_transparencyMode = m_transparencyMode == mode ? 0 : mode;
    RepaintImageView();
}

void CMainFrame::OnTransparencyBlack()
{
    ToggleTransparencyMode(1);
}

void CMainFrame::OnTransparencyWhite()
{
    ToggleTransparencyMode(2);
}

void CMainFrame::OnUpdateTransparencyBlack(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
    ui.SetCheck(m_transparencyMode == 1 ? 1 : 0);
}

void CMainFrame::OnUpdateTransparencyWhite(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
    ui.SetCheck(m_transparencyMode == 2 ? 1 : 0);
}

void CMainFrame::OnSmoothScaling()
{
    m_smoothScaling = !m_smoothScaling;
    RepaintImageView();
}

void CMainFrame::OnUpdateSmoothScaling(CCmdUI& ui)
{
    ui.Enable(true);
    ui.SetCheck(m_smoothScaling ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Channels and the pixel under the pointer

void CMainFrame::SetChannelMode(int mode)
{
    if (mode < 0 || mode >= kChannelModeCount) mode = kChannelsRgba;
    m_channelMode = mode;
    if (m_statusBar) m_statusBar->SetChannelText(ChannelModeText(mode));
    RepaintImageView();
}

void CMainFrame::OnChannelCommand(u32 id)
{
    SetChannelMode(int(id - cmd::kChannelRgba));
}

void CMainFrame::OnUpdateChannelCommand(CCmdUI& ui)
{
    ui.Enable(IsImageShown());
    ui.SetRadio(int(ui.GetId() - cmd::kChannelRgba) == m_channelMode);
}

void CMainFrame::ShowPixelInfo(const QString& text)
{
    if (!m_statusBar) return;
    if (text.isEmpty())
        m_statusBar->clearMessage();
    else
        m_statusBar->showMessage(text);
}

// ---------------------------------------------------------------------------------------------
// Dropped files and their undo

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

QString CMainFrame::DropFolder() const
{
    if (m_fileList && !m_fileList->GetCurrentPath().isEmpty()) return m_fileList->GetCurrentPath();
    return ParentPath(m_currentPath);
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData() || !HasDroppedFiles(*event->mimeData())) {
        event->ignore();
        return;
    }
    if (m_statusBar) {
        // Shift decides as the files are dropped; the pane follows it while they are dragged.
        const QString folder = DropFolder();
        m_statusBar->showMessage(event->modifiers().testFlag(Qt::ShiftModifier)
                                     ? QStringLiteral("Move to %1").arg(folder)
                                     : QStringLiteral("Copy to %1").arg(folder));
    }
    // The action accepted while dragging is the one the drop can report later (the platform
    // offers the drop only that one), so it is already the action the source may be told of.
    // A source that offers nothing harmless is accepted with its own proposal, and told
    // nothing when the files arrive.
    const Qt::DropAction reported = ReportedDropAction(event->possibleActions());
    event->setDropAction(reported == Qt::IgnoreAction ? event->proposedAction() : reported);
    event->accept();
}

void CMainFrame::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_statusBar) m_statusBar->clearMessage();
    QMainWindow::dragLeaveEvent(event);
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    if (m_statusBar) m_statusBar->clearMessage();
    const QMimeData* data = event->mimeData();
    if (!data || !HasDroppedFiles(*data)) {
        event->ignore();
        return;
    }
    // Shift as the drop is handled decides between moving and copying.
    const DropAction action =
        event->modifiers().testFlag(Qt::ShiftModifier) ? DropAction::Move : DropAction::Copy;
    PathList paths;
    ReadDroppedPaths(*data, paths);
    // The files are moved here, not by the program they came from: it is told of an action
    // that removes nothing. The drag ends before the operation starts, so its questions and
    // progress do not keep that program waiting.
    event->setDropAction(ReportedDropAction(event->possibleActions()));
    event->accept();
    const QString destination = DropFolder();
    if (destination.isEmpty() || paths.Count() == 0) return;
    QMetaObject::invokeMethod(
        this,
        [this, paths, destination, action] {
            m_dropOperation->Drop(paths, destination, action, this);
            // The folder is listed again whatever came of the drop.
            RefreshFolder(destination);
        },
        Qt::QueuedConnection);
}

void CMainFrame::OnEditUndo()
{
    const QString folder = m_dropOperation->UndoFolder();
    m_dropOperation->Undo(this);
    if (!folder.isEmpty()) RefreshFolder(folder);
}

void CMainFrame::OnUpdateEditUndo(CCmdUI& ui)
{
    ui.Enable(m_dropOperation->CanUndo());
}

// ---------------------------------------------------------------------------------------------
// Mip levels and faces, slices or pages

void CMainFrame::OnImageStepped(Image* image)
{
    if (m_statusBar) m_statusBar->SetImageInfo(image);
}

void CMainFrame::OnNextLevel()
{
    if (m_imageView) m_imageView->StepSurface(1);
}

void CMainFrame::OnPrevLevel()
{
    if (m_imageView) m_imageView->StepSurface(-1);
}

void CMainFrame::OnNextFrame()
{
    if (m_imageView) m_imageView->StepFrame(1);
}

void CMainFrame::OnPrevFrame()
{
    if (m_imageView) m_imageView->StepFrame(-1);
}

void CMainFrame::OnUpdateStepLevel(CCmdUI& ui)
{
    ui.Enable(m_imageView && m_imageView->CanStepSurface());
}

void CMainFrame::OnUpdateStepFrame(CCmdUI& ui)
{
    ui.Enable(m_imageView && m_imageView->CanStepFrame());
}

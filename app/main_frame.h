#pragma once
// The main window: two nested splitters holding the folder tree, the image view and the file
// list, the main menu and its accelerators, the main and image toolbars in one row at the top
// and the status bar; the owner of the provider manager for the whole run; the keeper of the
// state several views share (current path, border type, transparency mode, smooth scaling);
// the frame on the command route and the host of the views and the image toolbar.
// User-interface thread only.

#include "app/image_view_host.h"
#include "app/zoom_tool_bar_host.h"
#include "convert/convert_host.h"
#include "browser/browser_host.h"
#include "controls/cmd_target.h"
#include "controls/view.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class CBiSplitterWnd;
class CDocument;
class CFileListView;
class CFolderTreeView;
class CImageView;
class CMainStatusBar;
class CMainToolBar;
class CMfcDocument;
class CZoomToolBar;
class FileDropOperation;
class QMenu;

class CMainFrame : public QMainWindow,
                   public CCmdTarget,
                   public CViewHost,
                   public BrowserHost,
                   public ImageViewHost,
                   public ZoomToolBarHost,
                   public ConvertHost
{
    Q_OBJECT
public:
    // Split of the upper row against the file list (percent of the height) and of the folder
    // tree against the image view (percent of the width), applied on every resize.
    static constexpr int kMainSplitPercent = 65;
    static constexpr int kInnerSplitPercent = 25;
    static constexpr int kSplitBarWidth = 6;

    // Asks for a folder, starting in start; an empty string when the user cancels. Change
    // directory uses the desktop's folder dialog unless another chooser is installed.
    using FolderChooser = QString (*)(QWidget* owner, const QString& start);
    // Installs chooser (null restores the folder dialog); returns the one it replaces.
    static FolderChooser SetFolderChooser(FolderChooser chooser);

    // Creates the provider manager; the window itself is made by LoadFrame.
    CMainFrame();
    // Destroys the views (they hold items), then the provider manager.
    ~CMainFrame() override;

    // Builds the menu, the accelerators, the client area (the splitters and the three views,
    // attached to document in the order file list, folder tree, image view), both toolbars and
    // the status bar. The window stays hidden. False when any of them cannot be made.
    bool LoadFrame(CMfcDocument* document);
    // Shows the window maximised; without a window manager to maximise it, it is given the
    // screen's whole available area first.
    void ShowMaximized();

    // CViewHost: the active view is first on the command route.
    void SetActiveView(CView* view) override;
    CView* GetActiveView() const override { return m_activeView; }

    // Shared by the browser and the image view.
    ProviderManager* GetProviderManager() override { return m_providerManager; }
    // Sets the current path; navigate selects its folder in the tree and its name in the list.
    // The window title shows the folder.
    bool SetCurrentPath(const QString& path, bool navigate) override;
    bool GetCurrentPath(QString& out) override;
    bool RefreshFolder(const QString& folder) override;
    // Offers a wheel event to the first view (file list, folder tree, image view) whose window
    // contains globalPos: false when that is view itself or there is none; otherwise the event
    // is sent to that view and true is returned.
    bool RouteMouseWheel(QWidget* view, Qt::KeyboardModifiers modifiers, int delta,
                         QPoint globalPos) override;
    void RepaintMainSplitter() override;
    CFileListView* GetFileListView() override { return m_fileList; }

    // BrowserHost.
    void RegisterFolderTreeView(CFolderTreeView* view) override { m_folderTree = view; }
    void RegisterFileListView(CFileListView* view) override { m_fileList = view; }
    CFolderTreeView* GetFolderTreeView() override { return m_folderTree; }
    void ShowFile(Item* item) override;
    void FocusImageView() override;

    // ConvertHost: the Convert dialog reads the shown image, the selected names and the current
    // path, and selects what it wrote.
    bool HasCurrentImage() override { return IsImageShown(); }
    QStringList GetSelectedFileNames() override;
    void ClearFileSelection() override;
    bool SelectFileByName(const QString& name) override;

    // ImageViewHost.
    void RegisterImageView(CImageView* view) override { m_imageView = view; }
    int GetBorderType() override { return m_borderType; }
    int GetTransparencyMode() override { return m_transparencyMode; }
    bool GetSmoothScaling() override { return m_smoothScaling; }
    // The file list steps through its entries that have a provider of kindMask.
    bool SelectNextWithProvider(int step, u32 kindMask) override;
    void FocusFolderTree() override;
    void FocusFileList() override;
    // The status bar describes the shown file; the image toolbar's zoom box shows the zoom.
    void SetFileInfo(Item* item, Image* image) override;
    void OnImageStepped(Image* image) override;
    void UpdateZoomCombo() override;

    // ZoomToolBarHost: the image view's zoom, the border type.
    bool GetImageZoom(double& zoom) override;
    bool SetImageZoom(double zoom) override;
    // Setting does not repaint.
    void SetBorderType(int type) override { m_borderType = type; }
    void RepaintImageView() override;

    // Setting does not repaint.
    void SetTransparencyMode(int mode) { m_transparencyMode = mode; }
    CImageView* GetImageView() const { return m_imageView; }
    CBiSplitterWnd* GetMainSplitter() const { return m_mainSplitter; }
    CBiSplitterWnd* GetInnerSplitter() const { return m_innerSplitter; }
    CMainToolBar* GetMainToolBar() const { return m_mainToolBar; }
    CZoomToolBar* GetZoomToolBar() const { return m_zoomToolBar; }
    CMainStatusBar* GetStatusBar() const { return m_statusBar; }
    // Whether the image view pointer is set and the view holds a picture.
    bool IsImageShown() const;

    bool OnCmdMsg(u32 id, CCmdUI* ui) override;

    // Commands and their update rules (the frame's command table).
    void OnArrangeHorizontal();
    void OnArrangeVertical();
    void OnUpdateArrangeHorizontal(CCmdUI& ui);
    void OnUpdateArrangeVertical(CCmdUI& ui);
    void OnFolderTree();
    void OnPreview();
    void OnFileList();
    void OnUpdateFolderTree(CCmdUI& ui);
    void OnUpdatePreview(CCmdUI& ui);
    void OnUpdateFileList(CCmdUI& ui);
    void OnChangeDirectory();
    void OnConvert();
    void OnUpdateConvert(CCmdUI& ui);
    // Edit > Undo: reverses the last drop of files while that is still possible.
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI& ui);
    void OnViewToolbar();
    void OnViewStatusBar();
    void OnUpdateViewToolbar(CCmdUI& ui);
    void OnUpdateViewStatusBar(CCmdUI& ui);
    void OnRotateLeft();
    void OnRotateRight();
    void OnUpdateRotateLeftRight(CCmdUI& ui);
    void OnUpdateRotate(CCmdUI& ui);
    void OnFlipHorizontally();
    void OnFlipVertically();
    void OnUpdateFlipHorizontally(CCmdUI& ui);
    void OnUpdateFlipVertically(CCmdUI& ui);
    void OnZoomIn();
    void OnZoomOut();
    void OnActualSize();
    void OnUpdateFreeZoom(CCmdUI& ui);
    void OnFitInward();
    void OnFitOutward();
    void OnUpdateFitInward(CCmdUI& ui);
    void OnUpdateFitOutward(CCmdUI& ui);
    // The zoom and border boxes.
    void OnUpdateImageShown(CCmdUI& ui);
    void OnTransparencyBlack();
    void OnTransparencyWhite();
    void OnUpdateTransparencyBlack(CCmdUI& ui);
    void OnUpdateTransparencyWhite(CCmdUI& ui);
    // Smooth scaling: on from the start, kept with the border and the transparency mode.
    void OnSmoothScaling();
    void OnUpdateSmoothScaling(CCmdUI& ui);
    // The channel commands (Ctrl+1 to Ctrl+6): one of them always checked.
    void OnChannelCommand(u32 id);
    void OnUpdateChannelCommand(CCmdUI& ui);

    // ImageViewHost: which channels the view shows, kept from picture to picture; the pixel
    // under the pointer in the message pane.
    int GetChannelMode() override { return m_channelMode; }
    // Repaints the image view and names the mode in the status bar.
    void SetChannelMode(int mode);
    void ShowPixelInfo(const QString& text) override;
    // Mip levels and faces, slices or pages of the picture shown.
    void OnNextLevel();
    void OnPrevLevel();
    void OnNextFrame();
    void OnPrevFrame();
    void OnUpdateStepLevel(CCmdUI& ui);
    void OnUpdateStepFrame(CCmdUI& ui);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Local files dropped on the window are copied, or moved when Shift is held as they are
    // dropped, into the folder the browser shows, which is then listed again. While they are
    // dragged over the window the message pane says which it will be, and where.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool OnCreateClient();
    bool CreateBars();
    bool CreateViews();
    QWidget* AddView(CBiSplitterWnd* splitter, int pane, u32 id, u32 flags, const char* caption,
                     QWidget* (*make)(CMainFrame* frame, QWidget* parent));
    void CreateMenus();
    void UpdateFrameTitle();
    // The tree selects folder; where it cannot reach it, the list shows it all the same.
    void NavigateToFolder(const QString& folder);
    // Where dropped files go: the folder the file list shows (the tree's selection, also an
    // empty folder), or the current path's folder before anything was listed.
    QString DropFolder() const;
    void OnFocusChanged(QWidget* now);
    void TogglePane(CBiSplitterWnd* splitter, int pane);
    void SetZoomAndUpdate(double zoom);
    void ToggleZoomMode(int mode);
    void ToggleTransparencyMode(int mode);

    CBiSplitterWnd* m_mainSplitter = nullptr;
    CBiSplitterWnd* m_innerSplitter = nullptr;
    CFolderTreeView* m_folderTree = nullptr;
    CFileListView* m_fileList = nullptr;
    CImageView* m_imageView = nullptr;
    ProviderManager* m_providerManager = nullptr;
    int m_mainSplitPercent = kMainSplitPercent;
    int m_innerSplitPercent = kInnerSplitPercent;
    QString m_currentPath;
    int m_borderType = 0;
    int m_transparencyMode = 0;
    bool m_smoothScaling = true;
    int m_channelMode = 0;
    CMfcDocument* m_document = nullptr;
    CView* m_activeView = nullptr;
    CMainToolBar* m_mainToolBar = nullptr;
    CZoomToolBar* m_zoomToolBar = nullptr;
    CMainStatusBar* m_statusBar = nullptr;
    std::unique_ptr<FileDropOperation> m_dropOperation;
};

#pragma once
// What the image view asks of the main window. CMainFrame implements it; tests supply a fake.
// Borrowed pointers; user-interface thread only.

#include "framework/types.h"

#include <QPoint>
#include <QString>
#include <Qt>

class CFileListView;
class CImageView;
class Image;
class Item;
class ProviderManager;
class QWidget;

class ImageViewHost
{
public:
    virtual ~ImageViewHost() = default;

    virtual ProviderManager* GetProviderManager() = 0;
    // The view stores itself in the frame at its initial update.
    virtual void RegisterImageView(CImageView* view) = 0;

    virtual bool SetCurrentPath(const QString& path, bool navigate) = 0;
    virtual bool RouteMouseWheel(QWidget* view, Qt::KeyboardModifiers modifiers, int delta,
                                 QPoint globalPos) = 0;
    // Border type 0..6 and transparency mode 0..2, kept by the frame.
    virtual int GetBorderType() = 0;
    virtual int GetTransparencyMode() = 0;
    // Whether a picture drawn smaller than its pixels is area-averaged rather than sampled.
    virtual bool GetSmoothScaling() { return true; }

    // The file list (for the wheel's SelectNextWithProvider); null until it registered.
    virtual CFileListView* GetFileListView() = 0;
    // The wheel without Ctrl: the file list's SelectNextWithProvider (step entries that have a
    // provider of kindMask, a positive step toward the top), which shows the entry it focuses;
    // false when nothing moved or there is no file list.
    virtual bool SelectNextWithProvider(int step, u32 kindMask) = 0;
    // Shift+Tab moves the focus to the folder tree, Tab to the file list.
    virtual void FocusFolderTree() = 0;
    virtual void FocusFileList() = 0;
    virtual void RepaintMainSplitter() = 0;

    // After every ShowFile: the status bar describes item and image (either may be null).
    virtual void SetFileInfo(Item* item, Image* image) = 0;
    // After the view stepped to another frame or surface of the image it shows: the status bar
    // describes the picture again.
    virtual void OnImageStepped(Image*) {}
    // After the initial update: the image toolbar shows the view's zoom.
    virtual void UpdateZoomCombo() = 0;

    // Which channels the view shows (ChannelMode), kept by the frame; the plain view without one.
    virtual int GetChannelMode() { return 0; }
    // The message pane shows what the pointer is over; an empty text gives the pane back.
    virtual void ShowPixelInfo(const QString&) {}
};

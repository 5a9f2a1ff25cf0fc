#pragma once
// The preview pane: shows the picture of the item the file list focuses, fitted to the pane or
// at a free zoom factor, panned, turned by any angle, mirrored, framed by a border and shown over
// a checkerboard where it is transparent. It draws into its own off-screen bitmap of the raster
// back end, sized in device pixels, so that a zoom of 1 puts one picture pixel on one screen
// pixel at any display scale. Every position the view keeps or takes (pan, mouse positions,
// MapToImagePan) is in those device pixels. User-interface thread only.

#include "controls/view.h"
#include "framework/types.h"
#include "image/bitmap.h"
#include "image/geometry.h"
#include "image/mip_pyramid.h"

#include <QCursor>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class Image;
class ImageViewHost;
class Surface;
class Item;
class QMenu;
class QPainter;

class CImageView : public QWidget, public CView
{
    Q_OBJECT
public:
    // Zoom modes: 0 free zoom; 1 and 2 both fit the picture to the pane (they differ only in
    // which toolbar command shows them checked).
    enum : i32
    {
        kZoomFree = 0,
        kZoomFit = 1,
        kZoomFitAlt = 2,
    };

    CImageView(ImageViewHost* host, QWidget* parent = nullptr);
    ~CImageView() override;

    QWidget* GetWidget() override { return this; }
    // Registers the view with its host and lets the zoom combo show the zoom.
    void OnInitialUpdate() override;

    // Loads the item's picture (null shows nothing) through its image formats in binding order,
    // trying the next format when one fails; updates the current path and the file information.
    void ShowFile(Item* item);
    bool HasImage() const { return m_image != nullptr; }
    // Borrowed; null when nothing is shown.
    Image* GetImage() const { return m_image; }

    double GetZoom() const { return m_zoom; }
    // Refuses a negative factor (false, nothing changes); resets the pan.
    bool SetZoom(double zoom);
    i32 GetZoomMode() const { return m_zoomMode; }
    bool SetZoomMode(i32 mode);
    // Radians, kept in [0, 2 pi); a positive angle turns the picture counter-clockwise.
    double GetAngle() const { return m_angle; }
    bool SetAngle(double angle);
    bool ToggleFlipHorizontal();
    bool ToggleFlipVertical();
    bool IsFlippedHorizontal() const { return m_flipHorizontal; }
    bool IsFlippedVertical() const { return m_flipVertical; }

    // Steps to the next (delta 1) or previous (-1) mip level of the frame shown, or to the next
    // or previous face, slice or page, wrapping around; zoom, angle and mirroring stay, and the
    // pan stays when the size does. False when there is only one to show.
    bool StepSurface(int delta);
    bool StepFrame(int delta);
    bool CanStepSurface() const;
    bool CanStepFrame() const;

    // For a point of the pane: true when it lies on the picture as fitted, and the pan that puts
    // that picture point in the middle of the pane at the zoom factor; false and (0, 0) outside.
    bool MapToImagePan(i32 x, i32 y, QPoint& pan) const;
    QPoint GetPan() const { return {m_pan.x, m_pan.y}; }

    // The context menu ("Local menu"), its actions sending their commands through the router.
    // Owned by the caller.
    QMenu* CreateLocalMenu(QWidget* parent);

    // The pane as last painted; null until a picture is painted and while nothing is shown.
    // The view draws into it upside down, so that its memory holds the pane's rows top-down
    // (memory row 0, ScanLine(Height() - 1), is the pane's top row) and reaches the screen
    // as it is.
    const Bitmap* GetOffscreenBitmap() const { return m_offscreen.get(); }
    // The pane's size in device pixels.
    Size GetDeviceSize() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Layout;

    void ReleaseImage();
    void OnStepped();
    Image* LoadImage(Item& item, Size& size);
    QPoint DevicePoint(const QPointF& logical) const;
    bool IsFitting() const { return m_zoomMode != kZoomFree && !m_capturing; }

    // Painting, in the order of a paint.
    bool RenderOffscreen();
    Layout ComputeLayout(Size client);
    Layout FitLayout(Size client) const;
    // Also drops the pan along a side where the picture is smaller than the pane.
    Layout FreeZoomLayout(Size client);
    void FillBands(const Layout& layout);
    void DrawPicture(const Layout& layout);
    bool FitToDrawRange(const i64 (&corners)[3][2], Size client, Rect& source,
                        Point (&points)[3]) const;
    void DrawBorder(const Rect& dest);
    // The raster back end's coordinates of a pane rectangle in the upside-down bitmap.
    Rect UpsideDown(const Rect& rect) const;
    void Present(QPainter& painter);

    // Mouse.
    void SetHoverCursor(QPoint point);
    QPoint LimitDrag(QPoint delta) const;
    int QuarterTurns() const;
    void OnWheelNotches(int notches, bool zoom);
    void ShowLocalMenu(QPoint globalPos);

    // Channel views and the pixel under the pointer.
    Surface* ShownSurface() const;
    // The derived bitmap drawn in place of the shown surface's own; null for the modes that
    // draw the surface itself.
    const Bitmap* ChannelBitmap(int mode);
    void UpdatePixelInfo();
    void ClearPixelInfo();

    ImageViewHost* m_host;
    Image* m_image = nullptr;
    double m_zoom = 1.0;
    i32 m_zoomMode = kZoomFree;
    Size m_imageSize;
    Point m_pan;
    QPoint m_lastMouse;
    bool m_flipHorizontal = false;
    bool m_flipVertical = false;
    double m_angle = 0.0;
    bool m_capturing = false;
    // Wheel delta short of a whole notch (touchpads and smooth wheels send fractions of one),
    // and whether Ctrl was held while it built up.
    int m_wheelRemainder = 0;
    bool m_wheelZooms = false;
    QCursor m_dragCursor;
    QCursor m_hoverCursor;
    QCursor m_magnifierCursor;
    std::unique_ptr<Bitmap> m_offscreen;
    // The channel view of one surface in one mode, kept until either changes or the picture goes.
    std::unique_ptr<Bitmap> m_channelBitmap;
    const Surface* m_channelSurface = nullptr;
    int m_channelMode = 0;
    // The channel view's pyramid for smooth scaling, dropped with the view.
    MipPyramidCache m_channelPyramids;
    // The last paint's mapping of the picture, in the off-screen bitmap's coordinates.
    bool m_drawn = false;
    Point m_drawnPoints[3];
    Rect m_drawnSource;
    // Where the pointer is while it is over the view (device pixels), and whether the message
    // pane shows its pixel.
    bool m_pointerInside = false;
    QPoint m_pointer;
    bool m_pixelInfoShown = false;
    QString m_pixelInfo;
};

#pragma once
// What the image toolbar asks of the main window: the image view's zoom and the border type.
// CMainFrame implements it; tests supply a fake. User-interface thread only.

class ZoomToolBarHost
{
public:
    virtual ~ZoomToolBarHost() = default;

    // The image view's zoom factor; false when there is no image view.
    virtual bool GetImageZoom(double& zoom) = 0;
    // The image view's SetZoom (which resets the pan and repaints); false when there is no
    // image view or it refuses the factor.
    virtual bool SetImageZoom(double zoom) = 0;
    // The frame's border type 0..6; setting does not repaint.
    virtual void SetBorderType(int type) = 0;
    // Repaints the image view without erasing it; nothing when there is none.
    virtual void RepaintImageView() = 0;
};

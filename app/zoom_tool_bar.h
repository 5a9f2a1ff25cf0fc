#pragma once
// The image toolbar: fit, zoom, actual size, mirroring, rotation, convert, the border box, the
// two checkerboard buttons and the channel buttons, with three buttons replaced by boxes: the
// zoom list, the angle box (always disabled, as its command is) and the border list with
// pictures. The boxes'
// choices go to the host (the main window): the zoom to the image view, the border type to the
// frame. Title "Image" when it floats. User-interface thread only.

#include "controls/command_ids.h"
#include "framework/types.h"

#include <QFont>
#include <QToolBar>

class CToolbarComboBox;
class CToolbarComboBoxEx;
class ZoomToolBarHost;

class CZoomToolBar : public QToolBar
{
public:
    // The buttons in order; 0 is a separator.
    static constexpr u32 kButtons[] = {
        cmd::kFitOutward,
        cmd::kFitInward,
        cmd::kZoomIn,
        cmd::kZoomOut,
        cmd::kActualSize,
        cmd::kZoomBox,
        0,
        cmd::kFlipHorizontally,
        cmd::kFlipVertically,
        0,
        cmd::kRotateLeft,
        cmd::kRotateRight,
        cmd::kRotate,
        0,
        cmd::kConvert,
        0,
        cmd::kBorderBox,
        cmd::kTransparencyBlack,
        cmd::kTransparencyWhite,
        0,
        cmd::kChannelRgba,
        cmd::kChannelRgb,
        cmd::kChannelRed,
        cmd::kChannelGreen,
        cmd::kChannelBlue,
        cmd::kChannelAlpha,
    };
    // Zoom box items, percent.
    static constexpr int kZoomPercents[] = {15,  25,  50,  75,  100, 125, 150, 175, 200, 250,
                                            300, 350, 400, 450, 500, 600, 700, 800, 900, 1000};
    // Angle box items, degrees.
    static constexpr int kAngles[] = {-60, -45, -30, 0, 30, 45, 60};
    // Box styles, sizes in pixels.
    static constexpr u32 kZoomBoxStyle = 0x10210243;
    static constexpr u32 kAngleBoxStyle = 0x10210242;
    static constexpr u32 kBorderBoxStyle = 0x10210003;
    static constexpr int kZoomBoxWidth = 70;
    static constexpr int kAngleBoxWidth = 70;
    static constexpr int kBorderBoxWidth = 150;
    static constexpr int kListHeight = 200;

    // host may be null: then the boxes' choices change nothing.
    explicit CZoomToolBar(ZoomToolBarHost* host, QWidget* parent = nullptr);

    // Adds the buttons, the title, the font and the three boxes with their items. False when a
    // box cannot be made (and then the bar must not be used).
    bool Create();

    // Selects the zoom item of the image view's zoom (truncated to whole percent), or clears
    // the zoom box when no item has it; nothing without a host or an image view.
    void UpdateZoomCombo();

    CToolbarComboBox* GetZoomBox() const { return m_zoomBox; }
    CToolbarComboBox* GetAngleBox() const { return m_angleBox; }
    CToolbarComboBoxEx* GetBorderBox() const { return m_borderBox; }
    // The action of a button's command (also of the buttons the boxes replaced).
    QAction* GetButton(u32 id) const;

    // The boxes' notifications when the user picks an item.
    void OnZoomSelChange();
    void OnBorderSelChange();

private:
    bool CreateZoomBox();
    bool CreateAngleBox();
    bool CreateBorderBox();

    ZoomToolBarHost* m_host;
    QFont m_font;
    CToolbarComboBox* m_zoomBox = nullptr;
    CToolbarComboBox* m_angleBox = nullptr;
    CToolbarComboBoxEx* m_borderBox = nullptr;
};

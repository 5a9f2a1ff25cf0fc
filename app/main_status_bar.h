#pragma once
// The main window's status bar: the shown item's type (with its icon), file name (full path as
// tip), size (exact bytes as tip), the picture's dimensions and bit depth, pixel layout and
// compression, the message pane and a clock (UTC). The image view hands every shown item and
// picture to SetFileInfo; the bar remembers what changed and each pane's handler rewrites only
// its own pane at the next idle-time update. User-interface thread only.

#include "controls/tip_status_bar.h"
#include "framework/shell_services.h"
#include "framework/types.h"

#include <QDateTime>

class Image;
class ImageDesc;
class Item;
class QTimer;

class CMainStatusBar : public CTipStatusBar
{
public:
    // Pane identifiers, in pane order: type, name, size, dimensions, layout, description, the
    // message (0) and the clock.
    enum : u32
    {
        kPaneType = 1000,
        kPaneName = 1001,
        kPaneSize = 1002,
        kPaneDimensions = 1003,
        kPaneDescription = 1004,
        kPaneClock = 1005,
        kPaneLayout = 1006,
    };
    static constexpr int kClockPeriodMs = 1000;

    // Starts the clock and sets the tip delay to 500 ms.
    explicit CMainStatusBar(QWidget* parent = nullptr);
    ~CMainStatusBar() override;

    // The eight panes with their tips, styles and widths. Returns true.
    bool Initialise();
    // Describes item and image (either may be null); the panes follow at the next update.
    void SetFileInfo(Item* item, Image* image);
    // Which channels the image view shows, after the pixel layout; empty for the plain view.
    void SetChannelText(const QString& text) { m_channelText = text; }
    const QString& GetChannelText() const { return m_channelText; }
    // How an item's icon handle becomes a picture (the installed shell services' lookup);
    // without one the type pane shows no icon.
    void SetIconLookup(QIcon (*lookup)(IconHandle)) { m_iconLookup = lookup; }

    // The clock's text for a moment: its UTC time of day in the locale's long time format,
    // without a time zone.
    // The pixel layout text of a source description: "8 bit (paletted)" for a palette,
    // otherwise the channels whose masks are whole bytes, lowest byte first ("B8:G8:R8:A8").
    static QString LayoutText(const ImageDesc& desc);
    static QString ClockText(const QDateTime& moment, const QLocale& locale);
    // A tick of the clock: the current time into the clock pane.
    void OnClockTick();

    // The panes' widths are given in pixels of the 8-point dialog font, whose letters
    // average 6 pixels; a pane is that much wider as the bar's font is, so that the texts
    // the widths were made for still fit. Never less than the design's pixels.
    int PaneWidth(int designPixels) const;
    static constexpr int kDesignBaseX = 6;
    // A pane's width after its handler wrote it: the design's, or as much more as its text and
    // icon need, so that nothing the pane describes is cut (the file name pane keeps the
    // design's width: its tip shows the whole path).
    int FittedWidth(int index, int designPixels) const;

protected:
    bool OnUpdatePane(u32 id, CTipStatusCmdUI& ui) override;

private:
    bool OnUpdateType(CTipStatusCmdUI& ui);
    bool OnUpdateName(CTipStatusCmdUI& ui);
    bool OnUpdateSize(CTipStatusCmdUI& ui);
    bool OnUpdateDimensions(CTipStatusCmdUI& ui);
    bool OnUpdateLayout(CTipStatusCmdUI& ui);
    bool OnUpdateDescription(CTipStatusCmdUI& ui);

    struct PaneHandler
    {
        u32 id;
        bool (CMainStatusBar::*update)(CTipStatusCmdUI&);
    };
    static const PaneHandler kPaneHandlers[];

    // What changed since the panes were last written.
    bool m_nameChanged = false;
    bool m_pathChanged = false;
    bool m_sizeChanged = false;
    bool m_dimensionsChanged = false;
    bool m_layoutChanged = false;
    bool m_descriptionChanged = true;

    QString m_name; // the item's type name
    IconHandle m_icon = 0;
    QString m_path;
    int m_nameStart = -1; // where the file name starts in m_path
    u64 m_size = kUnknown64;
    i32 m_width = -1;
    i32 m_height = -1;
    i32 m_bitDepth = -1;
    QString m_layout;
    QString m_description;
    QString m_channelText;

    QIcon (*m_iconLookup)(IconHandle) = nullptr;
    QTimer* m_clock = nullptr;
};

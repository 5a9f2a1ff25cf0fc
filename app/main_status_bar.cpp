/*
 * Shows the shown file's and picture's details in a status bar of eight panes laid out from
 * kPanes, plus a once-a-second UTC clock. SetFileInfo compares the new item and image with the
 * remembered values and raises a changed flag per pane. At each pane update OnUpdatePane finds the
 * pane's handler in kPaneHandlers; the handler writes its pane and clears its flag, or returns
 * false when nothing changed. The layout handler writes its pane at every update. The message and
 * clock panes have no handler: the clock pane is written directly by the timer.
 */
#include "app/main_status_bar.h"

#include "controls/dialog_units.h"
#include "controls/string_table.h"
#include "framework/format_file_size.h"
#include "framework/item.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/image_desc.h"
#include "image/surface.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>

namespace {
// The panes' tips start as "." until a handler replaces them (the clock's never is).
constexpr StringResource kStrings[] = {
    {1000, "."}, {1001, "."}, {1002, "."}, {1003, "."}, {1004, "."}, {1005, "."},
};

struct PaneSetup
{
    u32 id;
    u32 tipString;
    u32 style;
    int width;
};
// One row per pane, in display order; the id 0 row with kPaneStretch is the message pane, which
// takes the spare width. Widths are design pixels, scaled by PaneWidth in Initialise.
constexpr PaneSetup kPanes[] = {
    {CMainStatusBar::kPaneType, 0, 0, 130},
    {CMainStatusBar::kPaneName, 1001, 0, 130},
    {CMainStatusBar::kPaneSize, 1002, 0, 100},
    {CMainStatusBar::kPaneDimensions, 0, 0, 100},
    {CMainStatusBar::kPaneLayout, 0, 0, 100},
    {CMainStatusBar::kPaneDescription, 0, 0, 100},
    {0, 0, kPaneStretch, 100},
    {CMainStatusBar::kPaneClock, 1005, 0, 50},
};
constexpr int kMinHeight = 20;

// The start of the file-name part of a path, -1 when the path has none.
int FileNameStart(const QString& path)
{
    // Examples: "/a/b.png" gives 3; "/a/" gives 3, which equals the size, so -1; "x" gives 0; an
    // empty path gives -1.
    const qsizetype start = path.lastIndexOf(u'/') + 1;
    return start < path.size() ? int(start) : -1;
}
} // namespace

const CMainStatusBar::PaneHandler CMainStatusBar::kPaneHandlers[] = {
    {kPaneType, &CMainStatusBar::OnUpdateType},
    {kPaneName, &CMainStatusBar::OnUpdateName},
    {kPaneSize, &CMainStatusBar::OnUpdateSize},
    {kPaneDimensions, &CMainStatusBar::OnUpdateDimensions},
    {kPaneLayout, &CMainStatusBar::OnUpdateLayout},
    {kPaneDescription, &CMainStatusBar::OnUpdateDescription},
};

CMainStatusBar::CMainStatusBar(QWidget* parent) : CTipStatusBar(parent)
{
    RegisterStrings(kStrings);
    // The clock starts before Initialise adds the panes; OnClockTick's index check makes those
    // early ticks do nothing.
    m_clock = new QTimer(this);
    m_clock->setInterval(kClockPeriodMs);
    connect(m_clock, &QTimer::timeout, this, [this] { OnClockTick(); });
    m_clock->start();
    SetTipDelay(500);
}

CMainStatusBar::~CMainStatusBar()
{
    m_clock->stop();
}

bool CMainStatusBar::Initialise()
{
    setMinimumHeight(kMinHeight);
    u32 ids[std::size(kPanes)];
    u32 tips[std::size(kPanes)];
    for (size_t i = 0; i < std::size(kPanes); ++i) {
        ids[i] = kPanes[i].id;
        tips[i] = kPanes[i].tipString;
    }
    // Creates the panes with their ids and tips first; the loop below then gives each pane its
    // style and its width scaled for the bar's font.
    SetIndicatorsEx(ids, int(std::size(kPanes)), tips, nullptr);
    for (size_t i = 0; i < std::size(kPanes); ++i)
        SetPaneInfo(int(i), kPanes[i].id, kPanes[i].style, PaneWidth(kPanes[i].width));
    return true;
}

void CMainStatusBar::SetFileInfo(Item* item, Image* image)
{
    QString name;
    IconHandle icon = 0;
    QString path;
    u64 size = kUnknown64;
    if (item) {
        item->GetTypeName(name);
        icon = item->GetIcon(kIconSmall);
        item->GetPath(path);
        size = item->GetSize();
    }
    if (name != m_name || icon != m_icon) {
        m_nameChanged = true;
        m_name = name;
        m_icon = icon;
    }
    // A type change also forces the name and size panes to be rewritten, even when the path and
    // size are the same as before.
    if (path != m_path || m_nameChanged) {
        m_pathChanged = true;
        m_path = path;
        m_nameStart = FileNameStart(path);
    }
    if (size != m_size || m_nameChanged) {
        m_sizeChanged = true;
        m_size = size;
    }

    i32 width = -1;
    i32 height = -1;
    i32 bitDepth = 0;
    QString description;
    QString layout;
    // Without an image, or when GetSize fails, width and height stay -1; without a current surface
    // the bit depth stays 0. m_bitDepth starts at -1, so the first call always marks the
    // dimensions as changed.
    if (image) {
        Size picture;
        if (image->GetSize(picture)) {
            width = picture.cx;
            height = picture.cy;
        }
        const Frame* frame = image->GetCurrentFrame();
        if (Surface* surface = frame ? frame->GetCurrentSurface() : nullptr) {
            bitDepth = i32(surface->GetSourceBitDepth());
            surface->GetInfo(0, description);
            ImageDesc desc;
            if (surface->GetSourceDesc(desc)) layout = LayoutText(desc);
        }
    }
    if (width != m_width || height != m_height || bitDepth != m_bitDepth) {
        m_width = width;
        m_height = height;
        m_bitDepth = bitDepth;
        m_dimensionsChanged = true;
    }
    if (description != m_description) {
        m_description = description;
        m_descriptionChanged = true;
    }
    m_layoutChanged = layout != m_layout;
    if (m_layoutChanged) m_layout = layout;
}

QString CMainStatusBar::LayoutText(const ImageDesc& desc)
{
    return PixelLayoutText(desc);
}

QString CMainStatusBar::ClockText(const QDateTime& moment, const QLocale& locale)
{
    // The long format may name a time zone ("t"), which a bare time of day has not.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes every 't' in the format; trimmed() then drops the space that was left, as in
    // "h:mm:ss AP t" becoming "h:mm:ss AP".
    format.remove(u't');
    return locale.toString(moment.toUTC().time(), format.trimmed());
}

void CMainStatusBar::OnClockTick()
{
    const int index = CommandToIndex(kPaneClock);
    // Negative while the clock pane does not exist, as before Initialise.
    if (index < 0) return;
    const QString text = ClockText(QDateTime::currentDateTimeUtc(), QLocale());
    SetPaneText(index, text);
    // A locale's time may be longer than the pane was made for (a 12-hour clock): the pane
    // grows to show it whole, and never shrinks.
    u32 id = 0, style = 0;
    int width = 0;
    if (GetPaneInfo(index, id, style, width) && TextWidth(text) > width)
        SetPaneInfo(index, id, style, TextWidth(text));
}

int CMainStatusBar::PaneWidth(int designPixels) const
{
    const int base = DialogUnits(font()).BaseX();
    // Rounds to the nearest pixel: with a base of 8, 130 becomes (1040 + 3) / 6 = 173. With a base
    // of 5 it would be 108, so the max keeps 130.
    return std::max(designPixels, (designPixels * base + kDesignBaseX / 2) / kDesignBaseX);
}

int CMainStatusBar::FittedWidth(int index, int designPixels) const
{
    const int icon = GetPaneIcon(index).isNull() ? 0 : IconSpace();
    return std::max(PaneWidth(designPixels), TextWidth(GetPaneText(index)) + icon);
}

bool CMainStatusBar::OnUpdatePane(u32 id, CTipStatusCmdUI& ui)
{
    for (const PaneHandler& handler : kPaneHandlers)
        if (handler.id == id) return (this->*handler.update)(ui);
    return false;
}

// Each handler returns false, leaving its pane alone, while nothing it shows has changed.

bool CMainStatusBar::OnUpdateType(CTipStatusCmdUI& ui)
{
    if (!m_nameChanged) return false;
    m_nameChanged = false;
    ui.SetText(m_name);
    ui.SetIcon(m_icon && m_iconLookup ? m_iconLookup(m_icon) : QIcon());
    ui.SetWidth(FittedWidth(ui.GetIndex(), 130));
    return true;
}

bool CMainStatusBar::OnUpdateName(CTipStatusCmdUI& ui)
{
    if (!m_pathChanged) return false;
    m_pathChanged = false;
    ui.SetText(m_nameStart < 0 ? QString() : m_path.mid(m_nameStart));
    ui.SetTipText(m_path);
    // Uses the design width only: a long name is cut off here, and the tip shows the whole path.
    ui.SetWidth(PaneWidth(130));
    return true;
}

bool CMainStatusBar::OnUpdateSize(CTipStatusCmdUI& ui)
{
    if (!m_sizeChanged) return false;
    m_sizeChanged = false;
    if (m_size == kUnknown64) {
        ui.SetText(QString());
        ui.SetTipText(QString());
    } else {
        ui.SetText(FormatFileSize(m_size, 0x11));
        ui.SetTipText(FormatFileSize(m_size, 0x1) + QStringLiteral(" bytes"));
    }
    ui.SetWidth(FittedWidth(ui.GetIndex(), 80));
    return true;
}

bool CMainStatusBar::OnUpdateDimensions(CTipStatusCmdUI& ui)
{
    if (!m_dimensionsChanged) return false;
    m_dimensionsChanged = false;
    // The -1 and 0 values mean no picture or no surface, so the pane is cleared rather than
    // showing those numbers. Otherwise it reads like "640 x 480 @ 24".
    if (m_width == -1 || m_height == -1 || m_bitDepth == 0)
        ui.SetText(QString());
    else
        ui.SetText(QStringLiteral("%1 x %2 @ %3").arg(m_width).arg(m_height).arg(m_bitDepth));
    ui.SetWidth(FittedWidth(ui.GetIndex(), 100));
    return true;
}

bool CMainStatusBar::OnUpdateLayout(CTipStatusCmdUI& ui)
{
    // The pane that describes the channels also says which of them the view shows.
    if (m_channelText.isEmpty() || m_width == -1)
        ui.SetText(m_layout);
    else if (m_layout.isEmpty())
        ui.SetText(m_channelText);
    else
        ui.SetText(m_layout + QStringLiteral(", ") + m_channelText);
    ui.SetWidth(FittedWidth(ui.GetIndex(), 100));
    return true;
}

bool CMainStatusBar::OnUpdateDescription(CTipStatusCmdUI& ui)
{
    // m_descriptionChanged starts true, so the first update writes this pane even when the
    // description is empty.
    if (!m_descriptionChanged) return false;
    m_descriptionChanged = false;
    ui.SetText(m_description);
    ui.SetWidth(FittedWidth(ui.GetIndex(), 70));
    return true;
}

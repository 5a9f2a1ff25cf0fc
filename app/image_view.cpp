#include "app/image_view.h"

#include "app/image_position.h"
#include "app/image_view_host.h"
#include "app/view_channels.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"
#include "controls/cursors.h"
#include "framework/item.h"
#include "framework/provider.h"
#include "framework/provider_kind.h"
#include "framework/stream.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/raster.h"
#include "image/surface.h"

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kWheelNotch = 120;
constexpr u32 kBlack = 0x000000;
constexpr u32 kWhite = 0xFFFFFF;
// Corner coordinates the raster back end still maps; beyond them it draws nothing.
constexpr i64 kDrawLimit = i64(1) << 24;

// Float to integer, truncating toward zero, saturating instead of overflowing (a huge zoom).
i32 Trunc(double value)
{
    if (!(value == value)) return 0;
    if (value >= double(std::numeric_limits<i32>::max())) return std::numeric_limits<i32>::max();
    if (value <= double(std::numeric_limits<i32>::min())) return std::numeric_limits<i32>::min();
    return i32(value);
}

i32 Clamp32(i64 value)
{
    return i32(
        std::clamp<i64>(value, std::numeric_limits<i32>::min(), std::numeric_limits<i32>::max()));
}

// Truncation of a turned coordinate. Quarter turns carry float noise (cos 90 degrees is 6e-17),
// which would move a whole edge by a pixel; values that are integers but for that noise count
// as integers.
i32 TruncTurned(double value)
{
    const double nearest = std::round(value);
    return std::fabs(value - nearest) < 1e-7 ? Trunc(nearest) : Trunc(value);
}

// The rounding of MapToImagePan: away from zero by half, then to the next integer outward.
i32 RoundOut(double value)
{
    return value >= 0 ? Trunc(std::ceil(value + 0.5)) : Trunc(std::floor(value - 0.5));
}

Rect Grow(Rect rect, i32 by)
{
    return {Clamp32(i64(rect.left) - by), Clamp32(i64(rect.top) - by),
            Clamp32(i64(rect.right) + by), Clamp32(i64(rect.bottom) + by)};
}

// The outlines of each border type: how far each grows the rectangle beyond the previous one,
// and its colour. The rings a triple border skips keep what was painted under them.
struct Outline
{
    i32 grow;
    u32 colour;
};
constexpr Outline kWhite1{1, kWhite};
constexpr Outline kBlack1{1, kBlack};
constexpr Outline kWhite2{2, kWhite};
constexpr std::array<Outline, 1> kSingleWhite{kWhite1};
constexpr std::array<Outline, 1> kSingleBlack{kBlack1};
constexpr std::array<Outline, 2> kBlackWhite{kBlack1, kWhite1};
constexpr std::array<Outline, 2> kWhiteBlack{kWhite1, kBlack1};
constexpr std::array<Outline, 2> kWhiteBlackWhite{kWhite1, kWhite2};
constexpr std::array<Outline, 1> kBlackWhiteBlack{kWhite2};
const std::array<std::span<const Outline>, 7> kBorders{
    std::span<const Outline>(), kSingleWhite,    kSingleBlack, kBlackWhite, kWhiteBlack,
    kWhiteBlackWhite,           kBlackWhiteBlack};

// The context menu ("Local menu"): command and text, the accelerator after the tab.
struct MenuEntry
{
    u32 id;
    const char* text;
};
constexpr MenuEntry kLocalMenu[] = {
    {cmd::kConvert, "Convert...\tCtrl+F"},
    {cmd::kReread, "Refresh\tF5"},
};

u32 DrawFlags(int transparencyMode)
{
    switch (transparencyMode) {
    case 1:
        return kDrawCheckerboard;
    case 2:
        return kDrawCheckerboardInverted;
    default:
        return 0;
    }
}

// True when the current frame draws one surface whose display bitmap covers the whole bounding
// rectangle, so that drawing it leaves no pixel of the destination untouched. Surfaces without
// bounds (the mip levels that are not shown) draw nothing.
bool CoversBounds(Image& image, Size size)
{
    Frame* frame = image.GetCurrentFrame();
    Surface* surface = nullptr;
    Rect bounds;
    for (Surface* cursor = nullptr; frame && frame->NextSurface(cursor);) {
        if (!cursor->GetBounds(bounds)) continue;
        if (surface) return false;
        surface = cursor;
    }
    if (!surface || surface->GetFirstChild()) return false;
    const Bitmap* display = surface->GetDC();
    return display && surface->GetX() == 0 && surface->GetY() == 0 &&
           i64(display->Width()) == size.cx && i64(display->Height()) == size.cy;
}

} // namespace

struct CImageView::Layout
{
    Size client;
    Rect dest;
    std::array<Rect, 4> bands;
};

CImageView::CImageView(ImageViewHost* host, QWidget* parent)
    : QWidget(parent), m_host(host), m_dragCursor(GetAppCursor(AppCursor::Move)),
      m_hoverCursor(GetAppCursor(AppCursor::MoveAlt)),
      m_magnifierCursor(GetAppCursor(AppCursor::Magnifier))
{
    // Every pixel comes from the off-screen bitmap (or the background fill without a picture).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The menu opens when the right button comes up, not on Qt's context-menu event.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

CImageView::~CImageView()
{
    ReleaseImage();
}

void CImageView::OnInitialUpdate()
{
    if (!m_host) return;
    m_host->RegisterImageView(this);
    m_host->UpdateZoomCombo();
}

// ---------------------------------------------------------------------------------------------
// Loading

void CImageView::ReleaseImage()
{
    if (m_image) m_image->Release();
    m_image = nullptr;
    m_channelBitmap.reset();
    m_channelPyramids.Clear();
    m_channelSurface = nullptr;
    m_drawn = false;
}

Image* CImageView::LoadImage(Item& item, Size& size)
{
    // A file may be bound to several formats (a BMP the built-in reader refuses, and the
    // library's BMP reader); each is tried in binding order until one gives a usable image.
    Provider* provider = nullptr;
    while (item.NextMatchingProvider(kKindImageFormat, provider)) {
        Stream* stream = item.OpenStream(kModeRead);
        if (!stream) return nullptr;
        RefObject* loaded = provider->OpenAs(stream, kKindImageFormat);
        item.CloseStream(stream, true);
        auto* image = dynamic_cast<Image*>(loaded);
        if (image && image->GetSize(size)) return image;
        if (loaded) loaded->Release();
    }
    return nullptr;
}

void CImageView::ShowFile(Item* item)
{
    ReleaseImage();
    if (item) {
        Size size;
        m_image = LoadImage(*item, size);
        m_imageSize = m_image ? size : Size{};
        QString path;
        item->GetPath(path);
        if (m_host) m_host->SetCurrentPath(path, false);
    }
    if (m_host) m_host->SetFileInfo(item, m_image);
    if (!m_image) {
        setCursor(Qt::ArrowCursor);
        m_offscreen.reset();
        ClearPixelInfo();
    }
    m_pan = {};
    update();
}

// ---------------------------------------------------------------------------------------------
// State

bool CImageView::SetZoom(double zoom)
{
    if (zoom < 0 || zoom != zoom) return false;
    m_zoom = zoom;
    m_pan = {};
    update();
    return true;
}

bool CImageView::SetZoomMode(i32 mode)
{
    m_zoomMode = mode;
    m_pan = {};
    update();
    return true;
}

bool CImageView::SetAngle(double angle)
{
    if (!std::isfinite(angle)) angle = 0.0;
    angle = std::fmod(angle, kTwoPi);
    while (angle >= kTwoPi)
        angle -= kTwoPi;
    while (angle < 0)
        angle += kTwoPi;
    // fmod of a tiny negative angle plus 2 pi can round up to 2 pi itself.
    if (angle >= kTwoPi) angle = 0.0;
    m_angle = angle;
    update();
    return true;
}

bool CImageView::ToggleFlipHorizontal()
{
    m_flipHorizontal = !m_flipHorizontal;
    update();
    return true;
}

bool CImageView::ToggleFlipVertical()
{
    m_flipVertical = !m_flipVertical;
    update();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Levels, faces, slices and pages

bool CImageView::StepSurface(int delta)
{
    if (!m_image || !::StepSurface(*m_image, delta)) return false;
    OnStepped();
    return true;
}

bool CImageView::StepFrame(int delta)
{
    if (!m_image || !::StepFrame(*m_image, delta)) return false;
    OnStepped();
    return true;
}

bool CImageView::CanStepSurface() const
{
    return m_image && GetImagePosition(*m_image).surfaces > 1;
}

bool CImageView::CanStepFrame() const
{
    return m_image && GetImagePosition(*m_image).frames > 1;
}

void CImageView::OnStepped()
{
    Size size;
    if (m_image->GetSize(size)) {
        // A pan made for another size would put the picture somewhere else.
        if (size.cx != m_imageSize.cx || size.cy != m_imageSize.cy) m_pan = {};
        m_imageSize = size;
    }
    if (m_host) m_host->OnImageStepped(m_image);
    update();
}

Size CImageView::GetDeviceSize() const
{
    const qreal ratio = devicePixelRatio();
    return {i32(std::ceil(width() * ratio - 1e-6)), i32(std::ceil(height() * ratio - 1e-6))};
}

QPoint CImageView::DevicePoint(const QPointF& logical) const
{
    const qreal ratio = devicePixelRatio();
    return {Trunc(logical.x() * ratio), Trunc(logical.y() * ratio)};
}

bool CImageView::MapToImagePan(i32 x, i32 y, QPoint& pan) const
{
    pan = {};
    const Size client = GetDeviceSize();
    const i32 bigW = Trunc(m_imageSize.cx * m_zoom);
    const i32 bigH = Trunc(m_imageSize.cy * m_zoom);
    if (bigW <= 0 || bigH <= 0 || client.cx <= 0 || client.cy <= 0) return false;
    const double sy = double(bigH) / client.cy;
    const double sx = double(bigW) / client.cx;
    i32 ix;
    i32 iy;
    if (sy > sx) {
        const double s = sy;
        const i32 offset = RoundOut((client.cx - bigW / s) / 2);
        ix = RoundOut((x - offset) * s);
        iy = RoundOut(y * s);
    } else {
        const double s = sx;
        const i32 offset = RoundOut((client.cy - bigH / s) / 2);
        ix = RoundOut(x * s);
        iy = RoundOut((y - offset) * s);
    }
    if (ix < 0 || ix >= bigW || iy < 0 || iy >= bigH) return false;
    pan = {client.cx / 2 - ix, client.cy / 2 - iy};
    return true;
}

// ---------------------------------------------------------------------------------------------
// Painting

CImageView::Layout CImageView::ComputeLayout(Size client)
{
    return IsFitting() ? FitLayout(client) : FreeZoomLayout(client);
}

// The largest size that fits, keeping the proportions, centred.
CImageView::Layout CImageView::FitLayout(Size client) const
{
    const i32 cw = client.cx;
    const i32 ch = client.cy;
    const i64 w = m_imageSize.cx;
    const i64 h = m_imageSize.cy;
    Layout layout{client, {0, 0, cw, ch}, {}};
    Rect& dest = layout.dest;
    const i32 widthAtFullHeight = Trunc(w * (double(ch) / h));
    const i32 heightAtFullWidth = Trunc(h * (double(cw) / w));
    // A picture at least as tall as wide tries the full height first, a wide one the full width.
    const bool sideBands = w <= h ? cw - widthAtFullHeight >= 0 : ch - heightAtFullWidth < 0;
    if (sideBands) {
        dest.left = (cw - widthAtFullHeight) / 2;
        dest.right = dest.left + widthAtFullHeight;
        layout.bands = {Rect{0, 0, dest.left, ch}, Rect{dest.right, 0, cw, ch}};
    } else {
        dest.top = (ch - heightAtFullWidth) / 2;
        dest.bottom = dest.top + heightAtFullWidth;
        layout.bands = {Rect{0, 0, cw, dest.top}, Rect{0, dest.bottom, cw, ch}};
    }
    return layout;
}

// The picture at the zoom factor, moved by the pan.
CImageView::Layout CImageView::FreeZoomLayout(Size client)
{
    const i32 cw = client.cx;
    const i32 ch = client.cy;
    Layout layout{client, {}, {}};
    Rect& dest = layout.dest;
    const i32 bigW = Trunc(m_imageSize.cx * m_zoom);
    const i32 bigH = Trunc(m_imageSize.cy * m_zoom);
    dest = {m_pan.x, m_pan.y, Clamp32(i64(m_pan.x) + bigW), Clamp32(i64(m_pan.y) + bigH)};
    // A picture narrower (or less tall) than the pane is centred and cannot be panned that way.
    // It keeps its width, so that a zoom of 1 stays one pixel for one pixel.
    if (bigW < cw) {
        dest.left = (cw - bigW) / 2;
        dest.right = dest.left + bigW;
        m_pan.x = 0;
    }
    if (bigH < ch) {
        dest.top = (ch - bigH) / 2;
        dest.bottom = dest.top + bigH;
        m_pan.y = 0;
    }
    layout.bands = {Rect{0, 0, cw, dest.top}, Rect{0, dest.top, dest.left, dest.bottom},
                    Rect{0, dest.bottom, cw, ch}, Rect{dest.right, dest.top, cw, dest.bottom}};
    return layout;
}

void CImageView::FillBands(const Layout& layout)
{
    for (const Rect& band : layout.bands)
        if (!band.IsEmpty()) FillRect(*m_offscreen, UpsideDown(band), kBlack);
}

void CImageView::DrawPicture(const Layout& layout)
{
    const Rect& dest = layout.dest;
    const i64 cx = layout.client.cx / 2;
    const i64 cy = layout.client.cy / 2;
    const double c = std::cos(-m_angle);
    const double s = std::sin(-m_angle);
    const i64 corners[3][2] = {
        {dest.left, dest.top}, {dest.right, dest.top}, {dest.left, dest.bottom}};
    i64 turned[3][2];
    for (int i = 0; i < 3; ++i) {
        const double x = double(corners[i][0] - cx);
        const double y = double(corners[i][1] - cy);
        i64 px = i64(TruncTurned(x * c - y * s)) + cx;
        i64 py = i64(TruncTurned(x * s + y * c)) + cy;
        if (m_flipHorizontal) px = 2 * cx - px;
        if (m_flipVertical) py = 2 * cy - py;
        turned[i][0] = px;
        turned[i][1] = i64(layout.client.cy) - py; // into the upside-down bitmap
    }
    Rect source{0, 0, m_imageSize.cx, m_imageSize.cy};
    Point points[3];
    const bool drawable = FitToDrawRange(turned, layout.client, source, points);
    // A turned picture leaves corners of its rectangle uncovered, and a picture of several
    // surfaces (or one too large to draw) may leave more: those show black.
    if (m_angle > 0.000001 || !drawable || !CoversBounds(*m_image, m_imageSize))
        FillRect(*m_offscreen, UpsideDown(dest), kBlack);
    if (!drawable) return;
    std::copy(std::begin(points), std::end(points), m_drawnPoints);
    m_drawnSource = source;
    m_drawn = true;
    const bool smooth = !m_host || m_host->GetSmoothScaling();
    const int channels = m_host ? m_host->GetChannelMode() : kChannelsRgba;
    if (const Bitmap* channel = ChannelBitmap(channels)) {
        if (!smooth || !DrawReduced(*m_offscreen, points, *channel, source, m_channelPyramids))
            PlgBlt(*m_offscreen, points, *channel, source);
        return;
    }
    // Colour without alpha is the display bitmap itself, never the checkerboard.
    const int mode = m_host && channels != kChannelsRgb ? m_host->GetTransparencyMode() : 0;
    const u32 flags = DrawFlags(mode) | (smooth ? u32(kDrawSmooth) : 0u);
    if (!m_image->Draw(m_offscreen.get(), points, source, this, flags))
        FillRect(*m_offscreen, {0, 0, layout.client.cx, layout.client.cy}, kBlack);
}

Surface* CImageView::ShownSurface() const
{
    Frame* frame = m_image ? m_image->GetCurrentFrame() : nullptr;
    if (!frame) return nullptr;
    return frame->GetCurrentSurface() ? frame->GetCurrentSurface() : frame->GetFirstSurface();
}

const Bitmap* CImageView::ChannelBitmap(int mode)
{
    if (!IsSingleChannel(mode)) return nullptr;
    Surface* surface = ShownSurface();
    if (!surface) return nullptr;
    if (!m_channelBitmap || m_channelSurface != surface || m_channelMode != mode) {
        // One view at a time: a texture's channel views would otherwise add up to four
        // copies of it.
        m_channelBitmap.reset();
        m_channelPyramids.Clear();
        m_channelBitmap = MakeChannelBitmap(*surface, mode);
        m_channelSurface = surface;
        m_channelMode = mode;
    }
    return m_channelBitmap.get();
}

bool CImageView::FitToDrawRange(const i64 (&corners)[3][2], Size client, Rect& source,
                                Point (&points)[3]) const
{
    auto inRange = [](i64 v) { return v >= -kDrawLimit && v <= kDrawLimit; };
    bool fits = true;
    for (const auto& corner : corners)
        fits = fits && inRange(corner[0]) && inRange(corner[1]);
    if (fits) {
        for (int i = 0; i < 3; ++i)
            points[i] = {i32(corners[i][0]), i32(corners[i][1])};
        return true;
    }
    // A large zoom puts the corners beyond what the raster back end maps: draw only the part
    // of the picture that reaches the pane, from corners recomputed for that part. Each source
    // pixel then covers thousands of pane pixels, so rounding those corners does not show.
    const double w = source.right;
    const double h = source.bottom;
    const double p0x = double(corners[0][0]), p0y = double(corners[0][1]);
    const double ax = double(corners[1][0]) - p0x, ay = double(corners[1][1]) - p0y;
    const double bx = double(corners[2][0]) - p0x, by = double(corners[2][1]) - p0y;
    const double det = ax * by - ay * bx;
    if (det == 0 || w <= 0 || h <= 0) return false;
    double uMin = w, uMax = 0, vMin = h, vMax = 0;
    for (const auto& [x, y] : {std::pair<double, double>{0, 0},
                               {client.cx, 0},
                               {0, client.cy},
                               {client.cx, client.cy}}) {
        const double u = ((x - p0x) * by - (y - p0y) * bx) / det * w;
        const double v = (ax * (y - p0y) - ay * (x - p0x)) / det * h;
        uMin = std::min(uMin, u);
        uMax = std::max(uMax, u);
        vMin = std::min(vMin, v);
        vMax = std::max(vMax, v);
    }
    const Rect part{Trunc(std::clamp(std::floor(uMin) - 1, 0.0, w)),
                    Trunc(std::clamp(std::floor(vMin) - 1, 0.0, h)),
                    Trunc(std::clamp(std::ceil(uMax) + 1, 0.0, w)),
                    Trunc(std::clamp(std::ceil(vMax) + 1, 0.0, h))};
    if (part.IsEmpty()) return false;
    auto at = [&](double u, double v, Point& out) {
        const double x = std::round(p0x + u / w * ax + v / h * bx);
        const double y = std::round(p0y + u / w * ay + v / h * by);
        if (!(std::fabs(x) <= double(kDrawLimit) && std::fabs(y) <= double(kDrawLimit)))
            return false;
        out = {i32(x), i32(y)};
        return true;
    };
    source = part;
    return at(part.left, part.top, points[0]) && at(part.right, part.top, points[1]) &&
           at(part.left, part.bottom, points[2]);
}

void CImageView::DrawBorder(const Rect& dest)
{
    const int type = m_host ? m_host->GetBorderType() : 0;
    if (type < 0 || size_t(type) >= kBorders.size()) return;
    Rect ring = dest;
    for (const Outline& outline : kBorders[size_t(type)]) {
        ring = Grow(ring, outline.grow);
        FrameRect(*m_offscreen, UpsideDown(ring), outline.colour);
    }
}

Rect CImageView::UpsideDown(const Rect& rect) const
{
    const i64 height = m_offscreen->Height();
    return {rect.left, Clamp32(height - rect.bottom), rect.right, Clamp32(height - rect.top)};
}

bool CImageView::RenderOffscreen()
{
    m_drawn = false;
    if (!m_image) return false;
    const Size client = GetDeviceSize();
    if (client.cx <= 0 || client.cy <= 0) return false;
    if (!m_offscreen || i64(m_offscreen->Width()) != client.cx ||
        i64(m_offscreen->Height()) != client.cy) {
        m_offscreen = Bitmap::Create(u32(client.cx), u32(client.cy), 32);
        if (!m_offscreen) return false;
    }
    Size size;
    if (m_image->GetSize(size)) m_imageSize = size;
    if (m_imageSize.cx <= 0 || m_imageSize.cy <= 0) {
        FillRect(*m_offscreen, {0, 0, client.cx, client.cy}, kBlack);
        return true;
    }
    const Layout layout = ComputeLayout(client);
    FillBands(layout);
    DrawPicture(layout);
    DrawBorder(layout.dest);
    return true;
}

void CImageView::Present(QPainter& painter)
{
    const Bitmap& bitmap = *m_offscreen;
    // The bitmap's memory as Qt's image, without a copy: drawn upside down into rows that are
    // stored bottom-up, it holds the pane's rows top-down, in Qt's order.
    QImage image(bitmap.Bits(), int(bitmap.Width()), int(bitmap.Height()),
                 qsizetype(bitmap.Stride()), QImage::Format_RGB32);
    const qreal ratio = devicePixelRatio();
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), image);
}

void CImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (RenderOffscreen())
        Present(painter);
    else
        painter.fillRect(rect(), palette().window());
    // A zoom, turn or pan moves the picture under a pointer that stays where it is.
    if (m_pointerInside) UpdatePixelInfo();
}

// ---------------------------------------------------------------------------------------------
// Mouse and keyboard

void CImageView::SetHoverCursor(QPoint point)
{
    if (m_zoomMode == kZoomFree) {
        setCursor(m_hoverCursor);
        return;
    }
    QPoint pan;
    if (MapToImagePan(point.x(), point.y(), pan))
        setCursor(m_magnifierCursor);
    else
        setCursor(Qt::ArrowCursor);
}

int CImageView::QuarterTurns() const
{
    int degrees = Trunc(m_angle * 180.0 / std::numbers::pi);
    if (m_angle > 0) degrees += 45;
    return degrees / 90;
}

QPoint CImageView::LimitDrag(QPoint delta) const
{
    const Size client = GetDeviceSize();
    const bool sideways = QuarterTurns() % 2 == 1;
    const i64 right = sideways ? client.cy : client.cx;
    const i64 bottom = sideways ? client.cx : client.cy;
    i64 dx = delta.x();
    i64 dy = delta.y();
    const i64 left = i64(m_pan.x) + dx;
    const i64 top = i64(m_pan.y) + dy;
    const i64 r = left + Trunc(m_imageSize.cx * m_zoom);
    const i64 b = top + Trunc(m_imageSize.cy * m_zoom);
    if (left > 0) dx -= left;
    if (r < right) dx += right - r;
    if (top > 0) dy -= top;
    if (b < bottom) dy += bottom - b;
    return {Clamp32(dx), Clamp32(dy)};
}

void CImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (!m_image) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const QPoint point = DevicePoint(event->position());
    if (IsFitting()) {
        // Magnify around the clicked point while the button is down.
        QPoint pan;
        MapToImagePan(point.x(), point.y(), pan);
        m_pan = {pan.x(), pan.y()};
        update();
    }
    m_lastMouse = point;
    setCursor(m_dragCursor);
    m_capturing = true;
}

void CImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = DevicePoint(event->position());
    m_pointer = point;
    m_pointerInside = true;
    UpdatePixelInfo();
    if (!m_image) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (!m_capturing) {
        SetHoverCursor(point);
        return;
    }
    setCursor(m_dragCursor);
    // The movement in the unturned, unmirrored picture, so that the picture follows the pointer.
    QPoint delta = point - m_lastMouse;
    if (m_flipHorizontal) delta.setX(-delta.x());
    if (m_flipVertical) delta.setY(-delta.y());
    switch (QuarterTurns()) {
    case 1:
        delta = {-delta.y(), delta.x()};
        break;
    case 2:
        delta = -delta;
        break;
    case 3:
        delta = {delta.y(), -delta.x()};
        break;
    default:
        break;
    }
    delta = LimitDrag(delta);
    m_lastMouse = point;
    if (delta.isNull()) return;
    m_pan = {Clamp32(i64(m_pan.x) + delta.x()), Clamp32(i64(m_pan.y) + delta.y())};
    update();
}

void CImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        ShowLocalMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    m_capturing = false;
    if (!m_image) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (m_zoomMode != kZoomFree) {
        SetHoverCursor(DevicePoint(event->position()));
        update();
    }
}

void CImageView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    if (m_host &&
        m_host->RouteMouseWheel(this, event->modifiers(), delta, event->globalPosition().toPoint()))
        return;
    // Act once per whole notch; a turn the other way, or Ctrl pressed or let go, starts afresh.
    const bool zoom = event->modifiers().testFlag(Qt::ControlModifier);
    if (zoom != m_wheelZooms || (m_wheelRemainder != 0 && (delta > 0) != (m_wheelRemainder > 0)))
        m_wheelRemainder = 0;
    m_wheelZooms = zoom;
    const i64 total = i64(m_wheelRemainder) + delta;
    const i64 notches = total / kWheelNotch;
    m_wheelRemainder = int(total - notches * kWheelNotch);
    if (notches != 0) OnWheelNotches(Clamp32(notches), zoom);
}

void CImageView::OnWheelNotches(int notches, bool zoom)
{
    if (!zoom) {
        if (m_host) m_host->SelectNextWithProvider(notches, kKindImageFormat);
        return;
    }
    // n notches zoom in by 2n or out by 2n, as one event of n x 120 always did.
    const double factor = 2.0 * std::abs(double(notches));
    m_zoom = notches > 0 ? m_zoom * factor : m_zoom / factor;
    // The zoom box shows the new zoom, as it does after the toolbar's zoom commands.
    if (m_host) m_host->UpdateZoomCombo();
    update();
}

bool CImageView::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool back =
                key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
            if (m_host) {
                if (back)
                    m_host->FocusFolderTree();
                else
                    m_host->FocusFileList();
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void CImageView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_pointerInside = false;
    ClearPixelInfo();
}

void CImageView::UpdatePixelInfo()
{
    // The pixel the last paint put under the pointer; the pane's rows are upside down there.
    Surface* surface = ShownSurface();
    Point pixel;
    QString text;
    if (surface && m_drawn && m_offscreen &&
        SourcePixelAt(m_drawnPoints, m_drawnSource, m_pointer.x(),
                      i64(m_offscreen->Height()) - 1 - m_pointer.y(), pixel))
        text = PixelInfoText(*surface, pixel.x, pixel.y);
    if (text.isEmpty()) {
        ClearPixelInfo();
        return;
    }
    // Every paint asks again; the pane is only told about a new pixel.
    if (m_pixelInfoShown && text == m_pixelInfo) return;
    m_pixelInfoShown = true;
    m_pixelInfo = text;
    if (m_host) m_host->ShowPixelInfo(text);
}

void CImageView::ClearPixelInfo()
{
    // Only a text of its own is taken back: the pane may be saying something else.
    if (!m_pixelInfoShown) return;
    m_pixelInfoShown = false;
    if (m_host) m_host->ShowPixelInfo(QString());
}

void CImageView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_host) m_host->RepaintMainSplitter();
}

// ---------------------------------------------------------------------------------------------
// Context menu

QMenu* CImageView::CreateLocalMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Local menu"), parent);
    CommandRouter* router = CommandRouter::Instance();
    for (const MenuEntry& entry : kLocalMenu) {
        const QString text = QString::fromUtf8(entry.text);
        if (router) {
            menu->addAction(router->CreateAction(entry.id, text, menu));
        } else {
            // Without a router nothing could carry the command out.
            menu->addAction(text)->setEnabled(false);
        }
    }
    if (router) router->UpdateAll();
    return menu;
}

void CImageView::ShowLocalMenu(QPoint globalPos)
{
    std::unique_ptr<QMenu> menu(CreateLocalMenu(this));
    menu->exec(globalPos);
}

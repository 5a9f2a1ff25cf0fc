/*
 * Tests CImageView, the picture pane, through a fixture that builds a provider manager, a
 * recording FakeHost and a view. Pictures are written as BMP or texture files into a temporary
 * directory and shown in a pane of a chosen size. Each paint is forced with grab(), and the view's
 * offscreen bitmap is then read pixel by pixel. Expected rectangles and colours are traced from
 * the picture size, pane size, zoom, turn and mirror state. FakeHost returns the settings the
 * tests change between paints and records every call the view makes back. Input reaches the view
 * as synthetic Qt mouse, wheel, key and focus events.
 */
#include "app/image_view.h"

#include "app/image_view_host.h"
#include "app/view_channels.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"
#include "controls/cursors.h"
#include "formats/image_codec.h"
#include "formats/provider_registry.h"
#include "formats/texture/texture_codec.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/memory_stream.h"
#include "framework/provider.h"
#include "framework/provider_kind.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace {

// Colours as 0xRRGGBB, compared against PixelAt, which drops the alpha byte. kMarker differs from
// the other three, so one marked pixel can be found after a turn or mirror.
constexpr u32 kBlack = 0x000000;
constexpr u32 kWhite = 0xFFFFFF;
constexpr u32 kRed = 0xFF0000;
constexpr u32 kMarker = 0x00FF00;

// Host that returns plain fields for every setting the view asks for. It records the view's calls
// in lists and counters so tests can check which calls were made and in what order.
struct FakeHost : ImageViewHost
{
    ProviderManager* manager = nullptr;
    CImageView* registered = nullptr;
    int borderType = 0;
    int transparencyMode = 0;
    bool smoothScaling = true;
    int channelMode = 0;
    bool routeWheel = false;
    QStringList paths;
    std::vector<std::pair<Item*, Image*>> fileInfo;
    std::vector<int> steps;
    QStringList focus;
    int splitterRepaints = 0;
    int zoomComboUpdates = 0;

    // The fixture sets manager in its constructor body, after the view has been built with this
    // host.
    ProviderManager* GetProviderManager() override { return manager; }
    void RegisterImageView(CImageView* view) override { registered = view; }
    // The view only reports the shown file's path here and never asks the host to navigate; any
    // call with navigate set fails the test.
    bool SetCurrentPath(const QString& path, bool navigate) override
    {
        EXPECT_FALSE(navigate);
        paths.append(path);
        return true;
    }
    bool RouteMouseWheel(QWidget*, Qt::KeyboardModifiers, int, QPoint) override
    {
        return routeWheel;
    }
    int GetBorderType() override { return borderType; }
    int GetTransparencyMode() override { return transparencyMode; }
    bool GetSmoothScaling() override { return smoothScaling; }
    int GetChannelMode() override { return channelMode; }
    CFileListView* GetFileListView() override { return nullptr; }
    // Each call appends its step, so a wheel movement worth two notches appears as one entry of 2,
    // not two entries of 1.
    bool SelectNextWithProvider(int step, u32 kindMask) override
    {
        EXPECT_EQ(kindMask, kKindImageFormat);
        steps.push_back(step);
        return true;
    }
    void FocusFolderTree() override { focus.append("tree"); }
    void FocusFileList() override { focus.append("list"); }
    void RepaintMainSplitter() override { ++splitterRepaints; }
    void SetFileInfo(Item* item, Image* image) override { fileInfo.emplace_back(item, image); }
    void UpdateZoomCombo() override { ++zoomComboUpdates; }
};

// --- BMP fixtures, written byte by byte.

void Put16(QByteArray& b, u16 v)
{
    // Little-endian, as BMP stores all its integers: 0x1234 is written as 0x34 then 0x12.
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
// Low half first, so 0x00C08040 becomes the bytes 40 80 C0 00.
void Put32(QByteArray& b, u32 v)
{
    Put16(b, u16(v & 0xFFFF));
    Put16(b, u16(v >> 16));
}

// Builds the 14-byte file header followed by a BITMAPINFOHEADER-style info block. With infoSize 40
// and no extra bytes, pixels start at byte 54. A height that is positive means bottom-up rows in
// the BMP format.
QByteArray BmpHeaders(i32 width, i32 height, u16 bits, u32 compression, u32 infoSize,
                      u32 extraBeforePixels, u32 pixelBytes)
{
    QByteArray b;
    // extraBeforePixels covers the palette, which sits between the info block and the pixels.
    const u32 offset = 14 + infoSize + extraBeforePixels;
    b.append("BM");
    Put32(b, offset + pixelBytes);
    Put32(b, 0);
    Put32(b, offset);
    // From here on come the info-block fields: its size, width, height, planes (1), bit count,
    // compression, pixel byte count, two resolution fields, then colours used and important
    // colours (both 0).
    Put32(b, infoSize);
    Put32(b, u32(width));
    Put32(b, u32(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, pixelBytes);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    return b;
}

using PixelFn = std::function<u32(int x, int y)>; // 0xAARRGGBB of picture pixel (x, y)

// 24 bits, bottom-up.
QByteArray Bmp24(int width, int height, const PixelFn& pixel)
{
    // Each row is padded to a multiple of 4 bytes; width 101 gives 303 bytes, padded to 304.
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray b = BmpHeaders(width, height, 24, 0, 40, 0, u32(stride * height));
    // The file's first row is the picture's bottom row, so y runs downwards from height - 1.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            const u32 c = pixel(x, y);
            row.append(char(c & 0xFF)).append(char((c >> 8) & 0xFF)).append(char((c >> 16) & 0xFF));
        }
        // The zero fill pads the row out to stride bytes.
        row.resize(stride, '\0');
        b.append(row);
    }
    return b;
}

// A texture file of 32-bit pixels with alpha (0xAARRGGBB), written by the texture codec.
QByteArray Texture32(int width, int height, const PixelFn& pixel)
{
    // One frame with one surface that has an alpha plane; the colour bytes and the alpha bytes are
    // filled separately.
    Image* image = new Image();
    Surface* surface = image->AddFrame()->AddSurface();
    EXPECT_TRUE(surface->Create(u32(width), u32(height), true));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const u32 c = pixel(x, y);
            // The whole 0xAARRGGBB value is copied in native byte order into the 4-byte pixel.
            // Alpha is then also written to the alpha plane, which is what carries transparency.
            std::memcpy(surface->GetDC()->ScanLine(u32(y)) + 4 * x, &c, 4);
            surface->GetAlphaDC()->ScanLine(u32(y))[x] = u8(c >> 24);
        }
    TextureCodec codec;
    MemoryStream stream;
    constexpr u32 kA8R8G8B8 = 4;
    // The last four arguments are passed as this codec's Save takes them; kA8R8G8B8 selects the
    // 32-bit format with alpha.
    EXPECT_TRUE(codec.Save(image, &stream, 0xFFFFFFFF, kA8R8G8B8, 0, 1));
    // The stream already holds the encoded bytes, so the image is released before they are
    // returned.
    image->Release();
    return stream.Data();
}

// 8 bits, run-length encoded (a run per row), palette entry 1 = colour. Each run is 3 pixels
// longer than the row, past its padding: the built-in reader refuses that, the library's reader
// (when bound) cuts the runs.
QByteArray BmpRle8(int width, int height, u32 colour)
{
    // char(width + 3) is a single count byte, so this builder only works for widths up to 252.
    QByteArray pixels;
    for (int y = 0; y < height; ++y) {
        pixels.append(char(width + 3)).append(char(1)); // (width + 3) x index 1
        // End of line between rows; the last row ends with the end of the bitmap (the
        // library's reader refuses a line end that would pass the top row).
        if (y + 1 < height) pixels.append(char(0)).append(char(0));
    }
    // The end-of-bitmap escape (0, 1) closes the data after the last row's run.
    pixels.append(char(0)).append(char(1));
    // Compression 1 is RLE8. The 256 four-byte palette entries lie between the info block and the
    // pixels, which moves the pixel offset past them.
    QByteArray b = BmpHeaders(width, height, 8, 1, 40, 256 * 4, u32(pixels.size()));
    // Put32 of 0x00RRGGBB writes blue, green, red, 0, which is the BMP palette entry order. The
    // colour therefore reads back as the same 0xRRGGBB.
    for (u32 i = 0; i < 256; ++i)
        Put32(b, i == 1 ? colour : 0);
    b.append(pixels);
    return b;
}

// A solid picture with a marker at its top-left pixel.
PixelFn Marked(u32 colour = kRed)
{
    // kMarker sits only at (0, 0), so after a turn or mirror its position shows where the top-left
    // corner went.
    return [colour](int x, int y) { return x == 0 && y == 0 ? kMarker : colour; };
}
// Each pixel names its position (x, y < 2048), and none is black.
u32 Coded(int x, int y)
{
    // x fills bits 12 to 22 and y fills bits 0 to 10, while bit 23 stays set. For example,
    // Coded(3, 5) is 0x803005. Any two positions with x, y < 2048 give different values.
    return 0x800000 | u32(x) << 12 | u32(y);
}

// Pixel (x, y) of the pane: the view's bitmap holds the pane's rows top-down in memory.
u32 PixelAt(const Bitmap& bitmap, int x, int y)
{
    // The row offset is computed in 64 bits so that y * stride cannot overflow on large bitmaps.
    // The mask drops the top byte, leaving 0xRRGGBB.
    return reinterpret_cast<const u32*>(bitmap.Bits() + u64(y) * bitmap.Stride())[x] & 0xFFFFFF;
}

// Every pixel of the bitmap: inside(x, y) when the rectangle holds it, else black.
::testing::AssertionResult RectOnBlack(const Bitmap& bitmap, Rect rect,
                                       const std::function<u32(int, int)>& inside)
{
    // The scan stops at the first wrong pixel and reports its position and both values. An empty
    // rect expects the whole bitmap to be black.
    for (u32 y = 0; y < bitmap.Height(); ++y)
        for (u32 x = 0; x < bitmap.Width(); ++x) {
            // right and bottom are exclusive: {50, 75, 150, 125} covers columns 50 to 149 and rows
            // 75 to 124.
            const bool in = i32(x) >= rect.left && i32(x) < rect.right && i32(y) >= rect.top &&
                            i32(y) < rect.bottom;
            const u32 want = in ? inside(int(x), int(y)) : kBlack;
            if (PixelAt(bitmap, int(x), int(y)) != want)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex
                       << PixelAt(bitmap, int(x), int(y)) << ", expected " << want;
        }
    return ::testing::AssertionSuccess();
}

// Members are built in declaration order: directory, host, manager, then the view given the host.
// Each test starts with a fresh view at its default zoom, angle and mirror state.
class ImageViewTest : public ::testing::Test
{
protected:
    // host.manager can only be set in the body, once both manager and host exist.
    ImageViewTest() : manager(CreateProviderManager()), view(&host) { host.manager = manager; }
    ~ImageViewTest() override
    {
        // Drops the shown file while the manager is still alive. The view member itself is
        // destroyed only after this body runs.
        view.ShowFile(nullptr);
        manager->Release();
    }

    // Writes the bytes into the temporary directory and returns that file's item from the manager.
    Item* Write(const QString& name, const QByteArray& bytes)
    {
        return LocateItem(*manager, dir.WriteFile(name, bytes));
    }
    // Shows the picture in a pane of the given size.
    void Show(const QByteArray& bmp, int paneWidth, int paneHeight)
    {
        // Resizing before ShowFile means the first paint already uses the requested pane size.
        // Reusing the name picture.bmp replaces the previous case's file.
        view.resize(paneWidth, paneHeight);
        view.ShowFile(Write(QStringLiteral("picture.bmp"), bmp));
        ASSERT_TRUE(view.HasImage());
    }
    const Bitmap& Paint()
    {
        // grab() forces a full paint, which refills the offscreen bitmap that the tests read.
        view.grab();
        EXPECT_NE(view.GetOffscreenBitmap(), nullptr);
        return *view.GetOffscreenBitmap();
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        // A press and a move report the button as held; a release reports none. Drag's move passes
        // NoButton, so it carries no held button at all.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        // The global position is mapped from the widget point, so local and global positions
        // agree.
        QMouseEvent event(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, from);
        Mouse(QEvent::MouseMove, Qt::NoButton, to);
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, to);
    }
    void Wheel(int delta, Qt::KeyboardModifiers modifiers)
    {
        // Always at (10, 10). Only the vertical angle delta is set, with no pixel delta and no
        // scroll phase.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    }

    TempDir dir;
    FakeHost host;
    ProviderManager* manager;
    CImageView view;
};

// ---------------------------------------------------------------------------------------------
// Fitting

TEST_F(ImageViewTest, FitScalesToTheLargestSizeThatFitsAndFillsTheBandsBlack)
{
    struct Case
    {
        int w, h, paneW, paneH;
        Rect dest;
    };
    // Worked case 4: 100 x 100 in 50 x 200 scales by 0.5 to 50 x 50, with top (200 - 50) / 2 = 75.
    // Worked case 6: fitting the width would give 400 x 200, which is too tall, so the height fits
    // at scale 1 and left is (400 - 200) / 2 = 100.
    const Case cases[] = {
        {100, 50, 400, 400, {0, 100, 400, 300}},  // wide: bands above and below
        {50, 100, 400, 400, {100, 0, 300, 400}},  // tall: bands left and right
        {100, 100, 400, 200, {100, 0, 300, 200}}, // square in a wide pane
        {100, 100, 50, 200, {0, 75, 50, 125}},    // square in a narrow pane: falls back to width
        {300, 100, 200, 400, {0, 167, 200, 233}}, // trunc(100 x 2/3) = 66, top (400 - 66) / 2
        {200, 100, 400, 100, {100, 0, 300, 100}}, // wide picture, too tall at full width
    };
    // Set once before the loop; it holds for every case.
    host.smoothScaling = false; // some are drawn smaller: their pixels exactly as sampled
    view.SetZoomMode(CImageView::kZoomFit);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " in " << c.paneW << "x" << c.paneH);
        Show(Bmp24(c.w, c.h, [](int, int) { return kRed; }), c.paneW, c.paneH);
        EXPECT_TRUE(RectOnBlack(Paint(), c.dest, [](int, int) { return kRed; }));
    }
}

TEST_F(ImageViewTest, PressingOnAFittedPictureMagnifiesAroundThePointUntilRelease)
{
    view.SetZoomMode(CImageView::kZoomFit);
    view.SetZoom(4);
    Show(Bmp24(100, 50, Coded), 400, 400);
    // Fitted: 400 x 200 at (0, 100); each picture pixel is 4 x 4.
    EXPECT_EQ(PixelAt(Paint(), 399, 100), Coded(99, 0));

    // Fitted at 4 pane pixels per picture pixel, the press at (200, 200) lies over picture pixel
    // (200 / 4, (200 - 100) / 4) = (50, 25).
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {200, 200});
    // The pan is only checked here, during the press; the release must bring back the fitted
    // paint.
    EXPECT_EQ(view.GetPan(), QPoint(-1, 100));
    const Bitmap& pressed = Paint();
    EXPECT_EQ(PixelAt(pressed, 200, 200), Coded(50, 25)); // the clicked point, in the middle
    EXPECT_EQ(PixelAt(pressed, 0, 100), Coded(0, 0));
    EXPECT_EQ(PixelAt(pressed, 399, 100), kBlack); // the magnified picture ends at 398

    // After the release, the right edge of the fitted row at x = 399 shows picture pixel (99, 0)
    // again.
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {200, 200});
    EXPECT_EQ(PixelAt(Paint(), 399, 100), Coded(99, 0));
}

TEST_F(ImageViewTest, MapToImagePanPlacesThePointInTheMiddleOrReportsOutside)
{
    view.SetZoomMode(CImageView::kZoomFit);
    view.SetZoom(4);
    Show(Bmp24(100, 50, Marked()), 400, 400);
    QPoint pan(7, 7);
    // pan starts at (7, 7) so the test can show that every call overwrites it.
    EXPECT_TRUE(view.MapToImagePan(200, 200, pan));
    EXPECT_EQ(pan, QPoint(-1, 100));
    EXPECT_TRUE(view.MapToImagePan(0, 101, pan));
    EXPECT_EQ(pan, QPoint(199, 199));
    // A point outside the picture returns false and also resets pan to (0, 0).
    EXPECT_FALSE(view.MapToImagePan(200, 50, pan)); // the band above
    EXPECT_EQ(pan, QPoint(0, 0));
    // With zoom 0 there is no magnified picture to map to, so even the pane centre gives false.
    view.SetZoom(0);
    EXPECT_FALSE(view.MapToImagePan(200, 200, pan));
}

// ---------------------------------------------------------------------------------------------
// Free zoom and panning

TEST_F(ImageViewTest, FreeZoomCentresASmallPictureOnePixelForOne)
{
    struct Case
    {
        int w, h, paneW, paneH;
        double zoom;
        Rect dest;
    };
    // Free zoom centres with integer division. For 101 x 51 the left edge is (400 - 101) / 2 = 149
    // and the right edge 149 + 101 = 250. For 30 x 20 at 0.5 the picture is 15 x 10, with left 192
    // and top 195.
    const Case cases[] = {
        {100, 50, 400, 400, 1, {150, 175, 250, 225}},
        {101, 51, 400, 400, 1, {149, 174, 250, 225}}, // odd remainders keep the picture's size
        {100, 50, 400, 400, 2, {100, 150, 300, 250}},
        {30, 20, 400, 400, 0.5, {192, 195, 207, 205}},
    };
    host.smoothScaling = false; // the last is drawn smaller: its pixels exactly as sampled
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.zoom);
        view.SetZoom(c.zoom);
        Show(Bmp24(c.w, c.h, Coded), c.paneW, c.paneH);
        // At zoom 2, pane column 101 samples at (101 - 100 + 0.5) / 2 = 0.75, which is picture
        // column 0.
        EXPECT_TRUE(RectOnBlack(Paint(), c.dest, [&](int x, int y) {
            // The picture pixel under the screen pixel's centre.
            return Coded(int((x - c.dest.left + 0.5) / c.zoom),
                         int((y - c.dest.top + 0.5) / c.zoom));
        }));
    }
}

TEST_F(ImageViewTest, ZoomRefusesNegativeFactorsAndAHugeOneShowsAPartOfThePicture)
{
    // A refused factor returns false and leaves the default zoom of 1 in place.
    EXPECT_FALSE(view.SetZoom(-1));
    EXPECT_EQ(view.GetZoom(), 1);
    // Zoom 0 is accepted but draws no picture, so the whole pane paints black.
    EXPECT_TRUE(view.SetZoom(0));
    Show(Bmp24(100, 50, Coded), 200, 200);
    EXPECT_TRUE(RectOnBlack(Paint(), {}, [](int, int) { return kBlack; }));

    // The picture's corners lie far beyond what the raster back end maps (2^24).
    view.SetZoom(200000);
    // At 200000, picture pixel (0, 0) alone is wider than the 200-pixel pane. From the initial
    // pan, the whole pane shows that one pixel.
    EXPECT_TRUE(RectOnBlack(Paint(), {0, 0, 200, 200}, [](int, int) { return Coded(0, 0); }));
    // After a 30 degree turn, the pane centre must still fall inside that pixel, even though the
    // turned corners lie far out.
    view.SetAngle(std::numbers::pi / 6);
    EXPECT_EQ(PixelAt(Paint(), 100, 100), Coded(0, 0));
}

TEST_F(ImageViewTest, DraggingStopsAtThePictureEdgesAndCannotMoveASmallPicture)
{
    Show(Bmp24(800, 600, Coded), 400, 400);
    struct Step
    {
        QPoint from, to;
        QPoint pan; // after the drag
    };
    // For 800 x 600 in 400 x 400, the pan ranges over x in [-400, 0] and y in [-200, 0]. Step 3
    // would reach (-400, -350), and y stops at -200.
    const Step steps[] = {
        {{200, 200}, {300, 250}, {0, 0}},      // the top-left corner may not leave the pane
        {{200, 200}, {100, 150}, {-100, -50}}, // follows the pointer
        {{300, 300}, {0, 0}, {-400, -200}},    // limited at the right and bottom edges
        {{0, 0}, {50, 70}, {-350, -130}},
    };
    for (const Step& s : steps) {
        // Each drag starts from the pan left by the previous step.
        Drag(s.from, s.to);
        EXPECT_EQ(view.GetPan(), s.pan);
    }
    // The final pan (-350, -130) means pane pixel (x, y) shows picture pixel (x + 350, y + 130).
    EXPECT_TRUE(RectOnBlack(Paint(), {0, 0, 400, 400},
                            [](int x, int y) { return Coded(x + 350, y + 130); }));

    // A 100 x 50 picture fits in the 400 x 400 pane, so it stays centred at (150, 175) and the
    // drag leaves the pan at zero.
    Show(Bmp24(100, 50, Coded), 400, 400);
    Drag({200, 200}, {260, 230});
    EXPECT_TRUE(RectOnBlack(Paint(), {150, 175, 250, 225},
                            [](int x, int y) { return Coded(x - 150, y - 175); }));
    EXPECT_EQ(view.GetPan(), QPoint(0, 0));
}

TEST_F(ImageViewTest, DraggingFollowsThePointerWhenMirroredOrTurned)
{
    // From pan (0, 0) the picture's top-left corner is at the pane's: a movement that would pull
    // it inwards is stopped, so each case drags both ways, each from a fresh start.
    struct Case
    {
        int quarterTurns;
        bool flipH, flipV;
        QPoint afterUpLeft, afterDownRight; // dragging by (-30, -20) and by (30, 20)
    };
    // The expected pans show the pointer's movement turned back into the unturned picture's axes
    // before clamping. One quarter turn makes a screen drag of (-30, -20) a pan of (0, -30).
    const Case cases[] = {
        {0, false, false, {-30, -20}, {0, 0}}, {0, true, false, {0, -20}, {-30, 0}},
        {0, false, true, {-30, 0}, {0, -20}},  {1, false, false, {0, -30}, {-20, 0}},
        {2, false, false, {0, 0}, {-30, -20}}, {3, false, false, {-20, 0}, {0, -30}},
        {1, true, false, {0, 0}, {-20, -30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quarterTurns << c.flipH << c.flipV);
        // The view is reused across cases, so turn and mirror are set to the wanted state each
        // time rather than toggled blindly.
        view.SetAngle(c.quarterTurns * std::numbers::pi / 2);
        if (view.IsFlippedHorizontal() != c.flipH) view.ToggleFlipHorizontal();
        if (view.IsFlippedVertical() != c.flipV) view.ToggleFlipVertical();
        Show(Bmp24(800, 800, Coded), 400, 400);
        Drag({200, 200}, {170, 180});
        EXPECT_EQ(view.GetPan(), c.afterUpLeft);
        Show(Bmp24(800, 800, Coded), 400, 400);
        Drag({200, 200}, {230, 220});
        EXPECT_EQ(view.GetPan(), c.afterDownRight);
    }
}

// ---------------------------------------------------------------------------------------------
// Rotation, mirroring, borders, transparency

TEST_F(ImageViewTest, QuarterTurnsAndMirrorsMoveTheCornerPixelExactly)
{
    struct Case
    {
        int degrees;
        bool flipH, flipV;
        Rect covered;  // the turned 100 x 50 picture in a 200 x 200 pane
        QPoint marker; // where the picture's top-left pixel lands
    };
    // The turned 100 x 50 picture covers 50 x 100 at ((200 - 50) / 2, (200 - 100) / 2) = (75, 50).
    // At 90 degrees the top-left pixel lands at the covered rectangle's bottom-left corner.
    const Case cases[] = {
        {0, false, false, {50, 75, 150, 125}, {50, 75}},
        {90, false, false, {75, 50, 125, 150}, {75, 149}},
        {180, false, false, {50, 75, 150, 125}, {149, 124}},
        {270, false, false, {75, 50, 125, 150}, {124, 50}},
        {0, true, false, {50, 75, 150, 125}, {149, 75}},
        {0, false, true, {50, 75, 150, 125}, {50, 124}},
        {0, true, true, {50, 75, 150, 125}, {149, 124}},
        {90, true, false, {75, 50, 125, 150}, {124, 149}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << c.flipH << c.flipV);
        // Flips are checked and toggled after setting the angle, so each case reaches its own
        // combination from the previous case's state.
        view.SetAngle(c.degrees * std::numbers::pi / 180);
        if (view.IsFlippedHorizontal() != c.flipH) view.ToggleFlipHorizontal();
        if (view.IsFlippedVertical() != c.flipV) view.ToggleFlipVertical();
        Show(Bmp24(100, 50, Marked()), 200, 200);
        EXPECT_TRUE(RectOnBlack(Paint(), c.covered, [&](int x, int y) {
            return QPoint(x, y) == c.marker ? kMarker : kRed;
        }));
    }
}

TEST_F(ImageViewTest, AngleStaysInOneTurnAndFourLeftTurnsReturnToZero)
{
    double angle = 0;
    // Four additions of a quarter turn pass 2 pi on the last one and must wrap to exactly 0.
    for (int i = 0; i < 4; ++i) {
        view.SetAngle(view.GetAngle() + std::numbers::pi / 2);
        angle = view.GetAngle();
        EXPECT_GE(angle, 0);
        EXPECT_LT(angle, 2 * std::numbers::pi);
    }
    EXPECT_EQ(angle, 0.0);
    // A negative angle wraps up by one turn.
    view.SetAngle(-std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(view.GetAngle(), 1.5 * std::numbers::pi);
    // -1e-18 + 2 pi rounds to exactly 2 pi in double, so wrapping must still bring the result
    // below one full turn.
    view.SetAngle(-1e-18);
    EXPECT_LT(view.GetAngle(), 2 * std::numbers::pi);
}

TEST_F(ImageViewTest, ATurnedPictureHasBlackCornersInsideItsUnturnedBorder)
{
    // Border type 1 draws a white ring one pixel outside the picture, as BorderTypesDrawTheirRings
    // shows.
    host.borderType = 1;
    // A square turned by 30 degrees leaves the corners of its unturned box uncovered. Along the 45
    // degree diagonal its edge is only 50 / cos 15 degrees, about 51.8 pixels, from the centre,
    // while the box corner is about 70.7 pixels away.
    view.SetAngle(30 * std::numbers::pi / 180);
    Show(Bmp24(100, 100, Marked()), 200, 200);
    const Bitmap& b = Paint();
    EXPECT_EQ(PixelAt(b, 100, 100), kRed);
    for (QPoint corner : {QPoint(50, 50), QPoint(149, 50), QPoint(50, 149), QPoint(149, 149)})
        EXPECT_EQ(PixelAt(b, corner.x(), corner.y()), kBlack);
    // The border outlines the rectangle before turning.
    for (QPoint ring : {QPoint(49, 49), QPoint(150, 150), QPoint(49, 100), QPoint(100, 150)})
        EXPECT_EQ(PixelAt(b, ring.x(), ring.y()), kWhite);
}

TEST_F(ImageViewTest, BorderTypesDrawTheirRings)
{
    struct Case
    {
        int type;
        u32 rings[3]; // at 1, 2 and 3 pixels outside the picture
    };
    // Each type lists the colour at 1, 2 and 3 pixels outside the picture. Types 0, 2 and 7 show
    // nothing within that distance.
    const Case cases[] = {
        {0, {kBlack, kBlack, kBlack}}, {1, {kWhite, kBlack, kBlack}}, {2, {kBlack, kBlack, kBlack}},
        {3, {kBlack, kWhite, kBlack}}, {4, {kWhite, kBlack, kBlack}}, {5, {kWhite, kBlack, kWhite}},
        {6, {kBlack, kWhite, kBlack}}, {7, {kBlack, kBlack, kBlack}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        host.borderType = c.type;
        Show(Bmp24(100, 50, Marked()), 200, 200); // the picture at (50, 75, 150, 125)
        const Bitmap& b = Paint();
        for (int d = 1; d <= 3; ++d) {
            const u32 want = c.rings[d - 1];
            // Measured outward from the picture's edges at (50, 75) and (149, 124): the corner on
            // a diagonal, and the sides at their midpoints.
            EXPECT_EQ(PixelAt(b, 50 - d, 75 - d), want) << d; // top-left corner
            EXPECT_EQ(PixelAt(b, 149 + d, 100), want) << d;   // right side
            EXPECT_EQ(PixelAt(b, 100, 124 + d), want) << d;   // bottom side
        }
        // The ring must lie outside the picture, so the picture's own corner pixels keep their
        // colours.
        EXPECT_EQ(PixelAt(b, 50, 75), kMarker);
        EXPECT_EQ(PixelAt(b, 149, 124), kRed);
    }
}

TEST_F(ImageViewTest, TransparencyModesShowTheCheckerboardOrThePlainPicture)
{
    // A 16 x 16 picture, wholly transparent, at (24, 24) in a 64 x 64 pane.
    struct Case
    {
        int mode;
        u32 bottomLeft, bottomRight;
    };
    // Modes 0 and 3 paint the picture's colour as if opaque. Modes 1 and 2 show only the
    // checkerboard, with opposite colours in the bottom-left square.
    const Case cases[] = {
        {0, 0x123456, 0x123456},
        {1, kBlack, kWhite},
        {2, kWhite, kBlack},
        {3, 0x123456, 0x123456},
    };
    // The picture (16 x 16) is centred at ((64 - 16) / 2, (64 - 16) / 2) = (24, 24).
    view.resize(64, 64);
    view.ShowFile(Write("alpha.t", Texture32(16, 16, [](int, int) { return 0x00123456u; })));
    ASSERT_TRUE(view.HasImage());
    // The file is loaded once. Each paint reads the host's transparency mode again, so changing
    // the field between paints is enough.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        host.transparencyMode = c.mode;
        const Bitmap& b = Paint();
        // (24, 39) and (31, 32) share a square. (32, 39) lies across the line between columns 31
        // and 32, and (24, 24) lies above it.
        EXPECT_EQ(PixelAt(b, 24, 39), c.bottomLeft);
        EXPECT_EQ(PixelAt(b, 31, 32), c.bottomLeft);
        EXPECT_EQ(PixelAt(b, 32, 39), c.bottomRight);
        EXPECT_EQ(PixelAt(b, 24, 24), c.bottomRight); // the square above the bottom-left one
    }
}

// ---------------------------------------------------------------------------------------------
// Smooth scaling

// Below 100 % the picture shows its area average, so a pattern finer than the pane's pixels
// turns into its mean grey instead of breaking into moire; without smooth scaling the same
// paint samples single pixels, pure black or white.
TEST_F(ImageViewTest, SmoothScalingShowsAFinePatternAsItsAverageGrey)
{
    struct Case
    {
        const char* pattern;
        std::function<u32(int, int)> pixel;
        double zoom;
        int degrees;
        int channels = kChannelsRgba;
    };
    const auto checkers = [](int x, int y) { return (x + y) % 2 ? kWhite : kBlack; };
    const auto stripes = [](int x, int) { return x % 2 ? kWhite : kBlack; };
    // At 0.25 and 1/3 each pane pixel spans 4 or 3 picture pixels. These patterns therefore
    // average to mid grey, 127.5, in every channel.
    const Case cases[] = {
        {"checkers", checkers, 0.25, 0},
        {"checkers", checkers, 1.0 / 3, 0},
        {"stripes", stripes, 0.25, 0},
        {"stripes", stripes, 1.0 / 3, 0},
        {"checkers", checkers, 0.25, 30},
        {"stripes", stripes, 1.0 / 3, 90},
        {"red stripes", stripes, 0.25, 0, kChannelsRed}, // a channel view is averaged too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " at " << c.zoom << ", " << c.degrees);
        view.SetZoom(c.zoom);
        view.SetAngle(c.degrees * std::numbers::pi / 180);
        // The channel mode is read from the host at paint time, like the smoothing flag.
        host.channelMode = c.channels;
        // 60 or 80 pane pixels wide, centred; a side that is no multiple of the level blocks.
        Show(Bmp24(242, 242, c.pixel), 200, 200);
        // The same load is painted twice, first smooth and then sampled, with only the host flag
        // changed between the two paints.
        for (bool smooth : {true, false}) {
            host.smoothScaling = smooth;
            const Bitmap& b = Paint();
            // Counted per channel over the 30 x 30 block at (85, 85), so the sampled paint, with
            // every channel at 0 or 255, gives 30 * 30 * 3 = 2700.
            int far = 0; // pixels of the picture's middle farther than 2 from the mean grey
            for (int y = 85; y < 115; ++y)
                for (int x = 85; x < 115; ++x) {
                    const u32 p = PixelAt(b, x, y);
                    for (int shift : {0, 8, 16})
                        if (std::abs(int((p >> shift) & 0xFF) - 128) > 2) ++far;
                }
            if (smooth)
                EXPECT_EQ(far, 0);
            else
                EXPECT_EQ(far, 30 * 30 * 3) << "sampling alone shows no pure black or white";
        }
        // Restored so the next case starts with smoothing on.
        host.smoothScaling = true;
    }
}

// At 100 % and above, or with smooth scaling off, the paint is the exact one, pixel for pixel.
TEST_F(ImageViewTest, SmoothScalingLeavesFullSizeAndLargerPicturesExact)
{
    struct Case
    {
        double zoom;
        int degrees;
        bool flip;
    };
    // Zooms of 1 and above, at several turns and mirrors, where smoothing must not change any
    // byte.
    const Case cases[] = {
        {1, 0, false}, {2, 0, false}, {1, 90, true}, {3, 30, false}, {1.5, 180, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.degrees << " " << c.flip);
        view.SetZoom(c.zoom);
        view.SetAngle(c.degrees * std::numbers::pi / 180);
        if (view.IsFlippedHorizontal() != c.flip) view.ToggleFlipHorizontal();
        Show(Bmp24(90, 70, Coded), 200, 200);
        // The exact paint is taken first, with smoothing off.
        host.smoothScaling = false;
        const Bitmap& exact = Paint();
        // The bytes are copied, so the comparison does not depend on whether the next paint reuses
        // the same bitmap.
        const std::vector<u8> want(exact.Bits(), exact.Bits() + exact.ByteCount());
        host.smoothScaling = true;
        const Bitmap& smooth = Paint();
        // Compares the whole buffer, stride padding included, against the smooth paint.
        EXPECT_TRUE(std::equal(want.begin(), want.end(), smooth.Bits()));
    }
}

// Over the checkerboard the averaged picture is the one drawn, already blended: an opaque
// white pixel beside a transparent black one averages to the square's own white, not to a
// grey of half-weighted colour.
TEST_F(ImageViewTest, SmoothScalingDoesNotDarkenTransparentEdges)
{
    // 64 x 64 at 0.25 gives a 16 x 16 picture, and each pane pixel averages a 4 x 4 block: two
    // opaque white columns and two transparent ones.
    view.SetZoom(0.25);
    host.transparencyMode = 2; // the bottom-left square white
    view.resize(64, 64);
    // Opaque white and transparent black columns in turn.
    const auto columns = [](int x, int) { return x % 2 ? 0x00000000u : 0xFFFFFFFFu; };
    view.ShowFile(Write("edges.t", Texture32(64, 64, columns)));
    ASSERT_TRUE(view.HasImage());
    const Bitmap& b = Paint(); // the picture is 16 x 16 at (24, 24); squares are 2 x 2
    // On a white checker square the blend is white whatever the alpha, so these pixels must come
    // out pure white.
    for (QPoint white : {QPoint(24, 38), QPoint(25, 39), QPoint(26, 36), QPoint(38, 24)})
        EXPECT_EQ(PixelAt(b, white.x(), white.y()), kWhite) << white.x() << "," << white.y();
    // On a black square, half-opaque white over black gives about 128; only the blue byte is
    // checked.
    for (QPoint mixed : {QPoint(26, 38), QPoint(24, 36)})
        EXPECT_NEAR(int(PixelAt(b, mixed.x(), mixed.y()) & 0xFF), 128, 1);
}

// ---------------------------------------------------------------------------------------------
// Presentation

TEST_F(ImageViewTest, TheScreenShowsTheBitmapRowsTopDown)
{
    // The picture (100 x 50) sits at ((120 - 100) / 2, (80 - 50) / 2) = (10, 15). The sample
    // columns 10 and 109 and rows 15 and 64 are its edges.
    Show(Bmp24(100, 50, Coded), 120, 80);
    // grab() also repaints, so the offscreen bitmap read next belongs to this same paint.
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Bitmap& b = *view.GetOffscreenBitmap();
    ASSERT_EQ(shown.size(), QSize(120, 80));
    // If the bitmap were shown bottom-up, rows 15 and 64 would swap and the comparison would fail.
    for (int y : {0, 15, 16, 40, 64, 79})
        for (int x : {0, 10, 60, 109, 119})
            EXPECT_EQ(shown.pixel(x, y) & 0xFFFFFF, PixelAt(b, x, y)) << x << "," << y;
}

// A view that reports a device pixel ratio of 2 without needing a high-density screen.
class DoubleScaleView : public CImageView
{
public:
    using CImageView::CImageView;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        if (m == PdmDevicePixelRatio) return 2;
        // The scaled metric is the ratio times Qt's devicePixelRatioFScale, which keeps it
        // consistent with the ratio of 2.
        if (m == PdmDevicePixelRatioScaled) return int(2 * devicePixelRatioFScale());
        return CImageView::metric(m);
    }
};

TEST_F(ImageViewTest, AtDoubleScaleAZoomOfOneIsOnePicturePixelPerDevicePixel)
{
    // A second view on the same host; the fixture's own view stays empty.
    DoubleScaleView scaled(&host);
    scaled.resize(100, 100);
    scaled.ShowFile(Write("coded.bmp", Bmp24(100, 50, Coded)));
    const QImage shown = scaled.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Bitmap* b = scaled.GetOffscreenBitmap();
    ASSERT_NE(b, nullptr);
    // The 100 x 100 widget is 200 x 200 device pixels. The picture is placed in device pixels,
    // centred at ((200 - 100) / 2, (200 - 50) / 2) = (50, 75).
    EXPECT_EQ(scaled.GetDeviceSize(), (Size{200, 200}));
    EXPECT_TRUE(
        RectOnBlack(*b, {50, 75, 150, 125}, [](int x, int y) { return Coded(x - 50, y - 75); }));
    ASSERT_EQ(shown.size(), QSize(200, 200));
    EXPECT_EQ(shown.pixel(50, 75) & 0xFFFFFF, Coded(0, 0));
    EXPECT_EQ(shown.pixel(149, 124) & 0xFFFFFF, Coded(99, 49));
    // Drops the picture before the view goes out of scope, as the fixture's destructor does for
    // its own view.
    scaled.ShowFile(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(ImageViewTest, ShowFileLoadsAndReportsTheFileAndKeepsTheViewState)
{
    // Free zoom, angle and mirror are set before any file is shown; loading must not reset any of
    // them.
    view.SetZoom(3);
    view.SetAngle(1);
    view.ToggleFlipHorizontal();
    Item* item = Write("a.bmp", Bmp24(7, 5, Marked()));
    view.ShowFile(item);
    ASSERT_TRUE(view.HasImage());
    Size size;
    ASSERT_TRUE(view.GetImage()->GetSize(size));
    EXPECT_EQ(size, (Size{7, 5}));
    // TempDir's operator/ forms the full path the view reports to the host.
    EXPECT_EQ(host.paths, QStringList{dir / "a.bmp"});
    ASSERT_EQ(host.fileInfo.size(), 1u);
    EXPECT_EQ(host.fileInfo[0], std::make_pair(item, view.GetImage()));
    // The angle is compared exactly; it is already within one turn, so storing it needs no
    // wrapping.
    EXPECT_EQ(view.GetZoom(), 3);
    EXPECT_EQ(view.GetAngle(), 1);
    EXPECT_TRUE(view.IsFlippedHorizontal());
}

TEST_F(ImageViewTest, AFileNoFormatReadsLeavesTheViewEmptyButUpdatesTitleAndStatus)
{
    // The name says BMP but the content is text, so no reader accepts it.
    Item* text = Write("notes.bmp", "not a picture at all, longer than any header is..........");
    view.ShowFile(Write("a.bmp", Bmp24(7, 5, Marked())));
    view.ShowFile(text);
    EXPECT_FALSE(view.HasImage());
    EXPECT_EQ(host.paths.last(), dir / "notes.bmp");
    EXPECT_EQ(host.fileInfo.back(), std::make_pair(text, static_cast<Image*>(nullptr)));

    // Clearing the view reports no path, so paths keeps its two entries. It does report an empty
    // file info pair.
    view.ShowFile(nullptr);
    EXPECT_EQ(host.paths.size(), 2);
    EXPECT_EQ(host.fileInfo.back(),
              std::make_pair(static_cast<Item*>(nullptr), static_cast<Image*>(nullptr)));
    // Checks only that painting with no picture completes.
    view.grab(); // paints the background without a picture
}

TEST_F(ImageViewTest, ShowFileFallsBackToTheNextFormatWhenTheFirstCannotLoad)
{
    // Run-length encoded BMP with runs past the padded row: the built-in reader refuses it.
    Item* item = Write("rle.bmp", BmpRle8(6, 4, 0x00C08040));
    // The first provider bound to the file for reading pictures.
    Provider* first = item->GetProvider(kKindImageFormat);
    ASSERT_NE(first, nullptr);
    Stream* stream = item->OpenStream(kModeRead);
    ASSERT_NE(stream, nullptr);
    // Tries the first provider directly on an open stream, to confirm that it refuses this file.
    RefObject* direct = first->OpenAs(stream, kKindImageFormat);
    item->CloseStream(stream, true);
    ASSERT_EQ(direct, nullptr) << "the first bound format reads this file; no fallback needed";
    // NextMatchingProvider advances second from first to the next matching provider, if there is
    // one.
    Provider* second = first;
    if (!item->NextMatchingProvider(kKindImageFormat, second))
        GTEST_SKIP() << "no second reader bound (FreeImage decoder unavailable)";

    // The 6 x 4 picture at zoom 1 sits at ((20 - 6) / 2, (20 - 4) / 2) = (7, 8), so pixel (7, 8)
    // is its top-left one.
    view.resize(20, 20);
    view.ShowFile(item);
    ASSERT_TRUE(view.HasImage());
    // The loaded image's format must be a provider other than the refusing first one.
    EXPECT_NE(static_cast<Provider*>(view.GetImage()->GetFormat()), first);
    view.SetZoom(1);
    // The palette entry 0x00C08040 shows as 0xC08040.
    EXPECT_EQ(PixelAt(Paint(), 7, 8), 0xC08040u);
    EXPECT_EQ(host.fileInfo.back().second, view.GetImage());
}

// ---------------------------------------------------------------------------------------------
// Wheel, keyboard, focus, menu

TEST_F(ImageViewTest, CtrlWheelZoomsOncePerWholeNotch)
{
    struct Case
    {
        std::vector<int> deltas;
        double zoom;
    };
    // One notch is 120 and doubles or halves the zoom. Partial deltas add up, so 90 + 90 + 60 =
    // 240 gives two notches (zoom 4), while 30 + 30 + 30 + 29 = 119 gives none.
    const Case cases[] = {
        {{120}, 2},
        {{-120}, 0.5},
        {{240}, 4}, // a classic wheel
        {{60}, 1},
        {{30, 30, 30, 30}, 2},
        {{-15, -15, -15, -15, -15, -15, -15, -15}, 0.5},
        {{90, 90, 60}, 4},
        {{90, -30, 90}, 1}, // a turn back drops the partial notch
        {{30, 30, 30, 29}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deltas.size() << " events, first " << c.deltas[0]);
        // Each case starts from zoom 1.
        view.SetZoom(1);
        // The deltas of 1 and -1 are far below a notch, so they zoom nothing and step no file.
        Wheel(1, Qt::NoModifier); // a wheel without Ctrl in between drops any partial notch
        Wheel(-1, Qt::NoModifier);
        // Counts combo updates from here on, so the reset above does not count.
        const int updates = host.zoomComboUpdates;
        for (int d : c.deltas)
            Wheel(d, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(view.GetZoom(), c.zoom);
        // The toolbar's zoom box is told of every new zoom.
        EXPECT_EQ(host.zoomComboUpdates > updates, c.zoom != 1);
    }
    EXPECT_TRUE(host.steps.empty());
}

TEST_F(ImageViewTest, WheelStepsTheFileListOneEntryPerNotch)
{
    struct Case
    {
        std::vector<int> deltas;
        std::vector<int> steps;
    };
    // Without Ctrl, notches step the file list. A remainder carries over: five deltas of 30 make
    // one step with 30 left over, and eight deltas of -15 make one step before the two -60s make
    // another.
    const Case cases[] = {
        {{120}, {1}},
        {{-120}, {-1}},
        {{240}, {2}},
        {{30, 30, 30, 30, 30}, {1}},
        {{-15, -15, -15, -15, -15, -15, -15, -15, -60, -60}, {-1, -1}},
        {{60, -60, 60}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deltas.size() << " events, first " << c.deltas[0]);
        host.steps.clear();
        // A Ctrl wheel of 1 resets the plain-wheel sum between cases, without reaching a zoom
        // notch.
        Wheel(1, Qt::ControlModifier);
        for (int d : c.deltas)
            Wheel(d, Qt::NoModifier);
        EXPECT_EQ(host.steps, c.steps);
    }

    host.steps.clear();
    // When RouteMouseWheel returns true, the view does nothing more with the event, with or
    // without Ctrl.
    host.routeWheel = true; // another pane took it
    Wheel(120, Qt::NoModifier);
    Wheel(120, Qt::ControlModifier);
    EXPECT_TRUE(host.steps.empty());
}

TEST_F(ImageViewTest, TabMovesTheFocusThroughTheHostAndFocusRepaintsTheSplitter)
{
    // Tab asks the host for the file list and Backtab for the folder tree; any other key leaves
    // the focus alone.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&view, &tab);
    QApplication::sendEvent(&view, &backtab);
    QApplication::sendEvent(&view, &other);
    EXPECT_EQ(host.focus, (QStringList{"list", "tree"}));

    // Gaining focus makes the view ask the host to repaint the main splitter once.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&view, &focusIn);
    EXPECT_EQ(host.splitterRepaints, 1);
}

TEST_F(ImageViewTest, InitialUpdateRegistersTheViewAndSyncsTheZoomCombo)
{
    // Registration and the first combo sync both happen here, not in the constructor.
    view.OnInitialUpdate();
    EXPECT_EQ(host.registered, &view);
    EXPECT_EQ(host.zoomComboUpdates, 1);
}

TEST_F(ImageViewTest, CursorsFollowTheModeThePointerAndTheButton)
{
    // Compares shapes first. For bitmap cursors it also compares the images, since all custom
    // cursors share Qt::BitmapCursor.
    auto is = [&](const QCursor& want) {
        const QCursor have = view.cursor();
        return have.shape() == want.shape() && (want.shape() != Qt::BitmapCursor ||
                                                have.pixmap().toImage() == want.pixmap().toImage());
    };
    const QCursor arrow(Qt::ArrowCursor);
    const QCursor drag = GetAppCursor(AppCursor::Move);
    const QCursor hover = GetAppCursor(AppCursor::MoveAlt);
    const QCursor magnifier = GetAppCursor(AppCursor::Magnifier);

    view.resize(400, 400);
    // Before any file is shown, the plain arrow is used.
    Mouse(QEvent::MouseMove, Qt::NoButton, {200, 200});
    EXPECT_TRUE(is(arrow)); // nothing shown
    // Fit mode over the fitted picture shows the magnifier, which marks the press-to-magnify
    // behaviour tested above.
    view.SetZoomMode(CImageView::kZoomFit);
    Show(Bmp24(100, 50, Marked()), 400, 400);
    Mouse(QEvent::MouseMove, Qt::NoButton, {200, 200});
    EXPECT_TRUE(is(magnifier));
    Mouse(QEvent::MouseMove, Qt::NoButton, {200, 20});
    EXPECT_TRUE(is(arrow)); // the band above the fitted picture
    // While pressed, the move cursor replaces the magnifier until release.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {200, 200});
    EXPECT_TRUE(is(drag));
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {200, 200});
    EXPECT_TRUE(is(magnifier));
    // In free zoom the hover cursor shows even at (10, 10), outside the centred 100 x 50 picture.
    view.SetZoomMode(CImageView::kZoomFree);
    Mouse(QEvent::MouseMove, Qt::NoButton, {10, 10});
    EXPECT_TRUE(is(hover));
    // The hot spot is the centre of the plus that the next test checks.
    EXPECT_EQ(magnifier.hotSpot(), QPoint(10, 10));
}

TEST(AppCursors, TheMagnifierHasAPlusInItsLens)
{
    const QImage image = GetAppCursor(AppCursor::Magnifier).pixmap().toImage();
    // Dark means nearly opaque with grey below 80; light means at least partly opaque with grey
    // above 180.
    const auto dark = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 200 && qGray(image.pixel(x, y)) < 80; };
    const auto light = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 100 && qGray(image.pixel(x, y)) > 180; };
    // The plus crosses the hot spot; the lens is clear between its arms.
    for (QPoint arm : {QPoint(10, 10), QPoint(8, 10), QPoint(12, 10), QPoint(10, 8), QPoint(10, 12)})
        EXPECT_TRUE(dark(arm.x(), arm.y())) << arm.x() << "," << arm.y();
    // These four points lie diagonally 3 pixels from the hot spot, between the plus's arms.
    for (QPoint clear : {QPoint(7, 7), QPoint(13, 7), QPoint(7, 13), QPoint(13, 13)})
        EXPECT_TRUE(light(clear.x(), clear.y())) << clear.x() << "," << clear.y();
}

// Frame-level command target. Its table handles only the refresh command and counts each call.
struct FrameTarget : CCmdTarget
{
    int rereads = 0;
    void Reread() { ++rereads; }
    // The third field is left null for the single kReread entry.
    static constexpr CommandEntry<FrameTarget> kTable[] = {
        {cmd::kReread, &FrameTarget::Reread, nullptr}};
    // Every command the router brings here is looked up in kTable.
    bool OnCmdMsg(u32 id, CCmdUI* ui) override
    {
        return DispatchCommand<FrameTarget>(this, kTable, id, ui);
    }
};

TEST_F(ImageViewTest, LocalMenuSendsItsCommandsAndDisablesThoseWithoutAHandler)
{
    // The menu's enabled state and its triggers go through this router, reaching the active view
    // and then the frame target.
    CommandRouter router;
    FrameTarget frame;
    router.SetFrameTarget(&frame);
    router.SetActiveView(&view);
    // With no parent, the menu is owned here and deleted at the end of the test.
    std::unique_ptr<QMenu> menu(view.CreateLocalMenu(nullptr));
    EXPECT_EQ(menu->title(), "Local menu");
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(CommandIdOf(actions[0]), cmd::kConvert);
    EXPECT_EQ(actions[0]->text(), "Convert...\tCtrl+F");
    // No handler on the route, neither the view nor FrameTarget, takes kConvert, so the action is
    // disabled.
    EXPECT_FALSE(actions[0]->isEnabled()); // nobody on the route converts here
    EXPECT_EQ(CommandIdOf(actions[1]), cmd::kReread);
    EXPECT_EQ(actions[1]->text(), "Refresh\tF5");
    EXPECT_TRUE(actions[1]->isEnabled());
    // Triggering the action sends kReread along the route to FrameTarget::Reread.
    actions[1]->trigger();
    EXPECT_EQ(frame.rereads, 1);
}

} // namespace

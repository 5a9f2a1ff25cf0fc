// The image view's channel views and the pixel under the pointer.
#include "app/image_view.h"
#include "app/image_view_host.h"
#include "app/view_channels.h"
#include "formats/provider_registry.h"
#include "formats/texture/texture_codec.h"
#include "framework/locate_item.h"
#include "framework/memory_stream.h"
#include "framework/provider_kind.h"
#include "framework/provider_manager.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>

namespace {

struct Host : ImageViewHost
{
    ProviderManager* manager = nullptr;
    int transparencyMode = 0;
    int channelMode = 0;
    QStringList messages; // every text the view showed or took back (empty)

    ProviderManager* GetProviderManager() override { return manager; }
    void RegisterImageView(CImageView*) override {}
    bool SetCurrentPath(const QString&, bool) override { return true; }
    bool RouteMouseWheel(QWidget*, Qt::KeyboardModifiers, int, QPoint) override { return false; }
    int GetBorderType() override { return 0; }
    int GetTransparencyMode() override { return transparencyMode; }
    CFileListView* GetFileListView() override { return nullptr; }
    bool SelectNextWithProvider(int, u32) override { return false; }
    void FocusFolderTree() override {}
    void FocusFileList() override {}
    void RepaintMainSplitter() override {}
    void SetFileInfo(Item*, Image*) override {}
    void UpdateZoomCombo() override {}
    int GetChannelMode() override { return channelMode; }
    void ShowPixelInfo(const QString& text) override { messages.append(text); }
};

using PixelFn = std::function<u32(int x, int y)>; // 0xAARRGGBB

// A texture file of the pixels, written by the texture codec: 32 bits with alpha (compression 0)
// or DXT1 blocks (compression 1).
QByteArray Texture(int width, int height, const PixelFn& pixel, u32 compression = 0)
{
    Image* image = new Image();
    Surface* surface = image->AddFrame()->AddSurface();
    EXPECT_TRUE(surface->Create(u32(width), u32(height), true));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const u32 c = pixel(x, y);
            std::memcpy(surface->GetDC()->ScanLine(u32(y)) + 4 * x, &c, 4);
            surface->GetAlphaDC()->ScanLine(u32(y))[x] = u8(c >> 24);
        }
    TextureCodec codec;
    MemoryStream stream;
    constexpr u32 kA8R8G8B8 = 4;
    EXPECT_TRUE(
        codec.Save(image, &stream, 0xFFFFFFFF, compression ? 0 : kA8R8G8B8, compression, 1));
    image->Release();
    return stream.Data();
}

// A 24-bit BMP (no alpha) of one colour.
QByteArray SolidBmp24(int width, int height, u32 colour)
{
    QByteArray b;
    auto put = [&b](u32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const int stride = (width * 3 + 3) / 4 * 4;
    b.append("BM");
    put(u32(54 + stride * height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(u32(width), 4);
    put(u32(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(u32(stride * height), 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            put(colour, 3);
        for (int pad = width * 3; pad < stride; ++pad)
            b.append('\0');
    }
    return b;
}

u32 PanePixel(const Bitmap& bitmap, int x, int y)
{
    return reinterpret_cast<const u32*>(bitmap.Bits() + u64(y) * bitmap.Stride())[x] & 0xFFFFFF;
}

class ChannelViewTest : public ::testing::Test
{
protected:
    ChannelViewTest() : manager(CreateProviderManager()), view(&host) { host.manager = manager; }
    ~ChannelViewTest() override
    {
        view.ShowFile(nullptr);
        manager->Release();
    }

    void Show(const QString& name, const QByteArray& bytes, int paneWidth, int paneHeight)
    {
        view.resize(paneWidth, paneHeight);
        view.ShowFile(LocateItem(*manager, dir.WriteFile(name, bytes)));
        ASSERT_TRUE(view.HasImage());
    }
    const Bitmap& Paint()
    {
        view.grab();
        EXPECT_NE(view.GetOffscreenBitmap(), nullptr);
        return *view.GetOffscreenBitmap();
    }
    void MoveTo(QPoint at)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(view.mapToGlobal(at)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    std::string Message() const
    {
        return host.messages.isEmpty() ? "(none)" : host.messages.last().toStdString();
    }

    TempDir dir;
    Host host;
    ProviderManager* manager;
    CImageView view;
};

TEST_F(ChannelViewTest, EachModeDrawsItsChannelsWithAndWithoutTheCheckerboard)
{
    // Four pixels (0xAARRGGBB), top row first: opaque orange, transparent blue, white at alpha
    // 51 (0.2), a dark colour at alpha 200.
    const u32 pixels[4] = {0xFFFF8000, 0x000000FF, 0x33FFFFFF, 0xC80A141E};
    struct Case
    {
        int mode;
        int transparency;
        u32 drawn[4]; // pane pixels over the picture, in the same order
    };
    const Case cases[] = {
        {kChannelsRgba, 0, {0xFF8000, 0x0000FF, 0xFFFFFF, 0x0A141E}},
        // Over the checkerboard's black square: each channel times alpha, truncated.
        {kChannelsRgba, 1, {0xFF8000, 0x000000, 0x333333, 0x070F17}},
        {kChannelsRgb, 0, {0xFF8000, 0x0000FF, 0xFFFFFF, 0x0A141E}},
        {kChannelsRgb, 1, {0xFF8000, 0x0000FF, 0xFFFFFF, 0x0A141E}},
        {kChannelsRed, 1, {0xFFFFFF, 0x000000, 0xFFFFFF, 0x0A0A0A}},
        {kChannelsGreen, 0, {0x808080, 0x000000, 0xFFFFFF, 0x141414}},
        {kChannelsBlue, 2, {0x000000, 0xFFFFFF, 0xFFFFFF, 0x1E1E1E}},
        {kChannelsAlpha, 0, {0xFFFFFF, 0x000000, 0x333333, 0xC8C8C8}},
        {kChannelsAlpha, 1, {0xFFFFFF, 0x000000, 0x333333, 0xC8C8C8}},
    };
    // 2 x 2 at zoom 1 in an 8 x 8 pane: at (3, 3) to (4, 4).
    ASSERT_NO_FATAL_FAILURE(
        Show("four.t", Texture(2, 2, [&](int x, int y) { return pixels[y * 2 + x]; }), 8, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " transparency " << c.transparency);
        host.channelMode = c.mode;
        host.transparencyMode = c.transparency;
        const Bitmap& b = Paint();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(PanePixel(b, 3 + i % 2, 3 + i / 2), c.drawn[i]) << "pixel " << i;
        EXPECT_EQ(PanePixel(b, 2, 2), 0u); // the band stays black
    }

    // Without an alpha plane the alpha channel is opaque: white.
    host.channelMode = kChannelsAlpha;
    ASSERT_NO_FATAL_FAILURE(Show("solid.bmp", SolidBmp24(2, 2, 0x102030), 8, 8));
    EXPECT_EQ(PanePixel(Paint(), 3, 3), 0xFFFFFFu);
    EXPECT_EQ(PanePixel(Paint(), 4, 4), 0xFFFFFFu);
}

// Where the view puts the centre of picture pixel (px, py), computed from the geometry: the
// picture (w x h at zoom z) centred in the pane, turned counter-clockwise about the pane's
// centre, then mirrored.
QPoint PanePointOf(int px, int py, int w, int h, double zoom, QSize pane, double degrees,
                   bool flipH, bool flipV)
{
    const double cx = pane.width() / 2, cy = pane.height() / 2;
    const double left = (pane.width() - int(w * zoom)) / 2;
    const double top = (pane.height() - int(h * zoom)) / 2;
    const double x = left + (px + 0.5) * zoom - cx;
    const double y = top + (py + 0.5) * zoom - cy;
    const double a = degrees * std::numbers::pi / 180;
    double tx = x * std::cos(a) + y * std::sin(a);
    double ty = -x * std::sin(a) + y * std::cos(a);
    if (flipH) tx = -tx;
    if (flipV) ty = -ty;
    return {int(std::floor(cx + tx)), int(std::floor(cy + ty))};
}

TEST_F(ChannelViewTest, PixelUnderThePointerAtAnyTurnAndMirror)
{
    // 40 x 20, each pixel coding its position, at zoom 4 so that each pixel is a 4 x 4 block and
    // the corners' rounding cannot move a pixel's centre out of it.
    auto coded = [](int x, int y) { return 0xFF000000u | u32(x) << 16 | u32(y) << 8 | 7u; };
    ASSERT_NO_FATAL_FAILURE(Show("coded.t", Texture(40, 20, coded), 300, 300));
    view.SetZoom(4);
    struct Case
    {
        double degrees;
        bool flipH, flipV;
    };
    const Case cases[] = {
        {0, false, false}, {90, false, false}, {30, false, false}, {0, true, false},
        {90, false, true}, {30, true, true},   {270, true, false},
    };
    const QPoint probes[] = {{7, 3}, {0, 0}, {39, 19}, {31, 16}};
    for (const Case& c : cases) {
        view.SetAngle(c.degrees * std::numbers::pi / 180);
        if (view.IsFlippedHorizontal() != c.flipH) view.ToggleFlipHorizontal();
        if (view.IsFlippedVertical() != c.flipV) view.ToggleFlipVertical();
        Paint();
        for (QPoint probe : probes) {
            const QPoint at = PanePointOf(probe.x(), probe.y(), 40, 20, 4, QSize(300, 300),
                                          c.degrees, c.flipH, c.flipV);
            SCOPED_TRACE(testing::Message()
                         << c.degrees << " degrees, flips " << c.flipH << c.flipV << ", pixel "
                         << probe.x() << "," << probe.y() << " at " << at.x() << "," << at.y());
            MoveTo(at);
            EXPECT_EQ(Message(), QStringLiteral("x %1, y %2: R %1 G %2 B 7 A 255")
                                     .arg(probe.x())
                                     .arg(probe.y())
                                     .toStdString());
        }
    }
}

TEST_F(ChannelViewTest, PixelTextClearsOffThePictureAndOnLeavingAndNamesTheBlock)
{
    ASSERT_NO_FATAL_FAILURE(Show("coded.bmp", SolidBmp24(20, 10, 0x40FF80), 100, 100));
    Paint();
    // The picture lies at (40, 45) to (60, 55).
    host.messages.clear();
    MoveTo({0, 0});
    EXPECT_TRUE(host.messages.isEmpty()) << "nothing shown, nothing to take back";
    MoveTo({45, 46});
    EXPECT_EQ(Message(), "x 5, y 1: R 64 G 255 B 128"); // no alpha plane, no A
    MoveTo({39, 46});
    EXPECT_EQ(Message(), "");
    MoveTo({59, 54});
    EXPECT_EQ(Message(), "x 19, y 9: R 64 G 255 B 128");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(Message(), "");
    const qsizetype count = host.messages.size();
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(host.messages.size(), count) << "a second leave takes nothing back";

    // Block-compressed sources also name the 4 x 4 block.
    const PixelFn black = [](int, int) { return 0xFF000000u; };
    const QByteArray blocks = Texture(16, 8, black, 1);
    ASSERT_NO_FATAL_FAILURE(Show("blocks.t", blocks, 100, 100));
    Paint();
    MoveTo({42 + 9, 46 + 5}); // the picture lies at (42, 46): pixel (9, 5)
    const QString text = QString::fromStdString(Message());
    EXPECT_TRUE(text.startsWith("x 9, y 5: ")) << Message();
    EXPECT_TRUE(text.endsWith(", block 2, 1")) << Message();
}

} // namespace

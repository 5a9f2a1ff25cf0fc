/*
 * Tests Surface, a picture held as a 32-bit display bitmap, an optional 8-bit alpha plane and a
 * composite that blends the two over a checkerboard of 8-pixel squares. Surfaces are filled
 * through Create and locked bits or through SetPixels, and then their headers are checked, along
 * with bytes in memory order (bottom row first), the blend arithmetic, when Draw rebuilds the
 * composite, power-of-two resampling and the unfilled-rows state. The large-picture test changes
 * the parallel-rows limit and sets it back to 0 at its end.
 */
#include "image/surface.h"

#include "image/parallel_rows.h"
#include "image/raster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Masks placing blue, green, red and alpha in bytes 0 to 3 of each pixel; Fill writes its pixels
// in that byte order.
const PixelFormat kRgba32(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

// A surface filled with one colour (blue, green, red) and per-pixel alpha.
void Fill(Surface& surface, u32 width, u32 height, const u8 bgr[3], const std::vector<u8>& alpha)
{
    std::vector<u8> pixels;
    // One 4-byte pixel per index, so alpha must hold at least width * height entries.
    for (u32 i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {bgr[0], bgr[1], bgr[2], alpha[i]});
    const ImageDesc desc(width, height, 0, &kRgba32, nullptr);
    // ASSERT_TRUE in a void helper returns only from Fill; the calling test goes on after a
    // failure.
    ASSERT_TRUE(surface.SetPixels(desc, pixels.data(), 0));
}

u8 CompositeByte(Surface& surface, u32 pixel, u32 channel)
{
    // Pixels are 4 bytes in memory order; the composite must have been built first, since
    // GetCompositeDC is null until then.
    return surface.GetCompositeDC()->Bits()[4 * pixel + channel];
}

} // namespace

TEST(SurfaceTest, CreateWritesHeadersAndRefusesHugeSizes)
{
    Surface surface;
    // Before Create there are no bits to lock.
    EXPECT_EQ(surface.LockBits(), nullptr);
    ASSERT_TRUE(surface.Create(3, 2, true));
    const BitmapInfoHeader& h = surface.GetDisplayHeader();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(surface.GetAlphaHeader().biBitCount, 8);
    ASSERT_NE(surface.GetDC(), nullptr);
    // 3 pixels * 4 bytes = 12 and 3 pixels * 1 byte = 3: no row padding at this width.
    EXPECT_EQ(surface.GetDC()->Stride(), 12u);
    EXPECT_EQ(surface.GetAlphaDC()->Stride(), 3u);
    EXPECT_EQ(surface.LockBits(), surface.GetDC()->Bits());
    EXPECT_TRUE(surface.UnlockBits());

    // Each refused size also leaves both bitmaps null, so a failed Create drops the 3 x 2 bitmaps
    // made before it.
    for (auto [w, h2] : {std::pair<u32, u32>{0, 5}, {5, 0}, {65537, 1}, {16385, 16385}}) {
        EXPECT_FALSE(surface.Create(w, h2, true)) << w << " x " << h2;
        EXPECT_EQ(surface.GetDC(), nullptr);
        EXPECT_EQ(surface.GetAlphaDC(), nullptr);
    }
    // Without alpha there is no plane to lock, and the alpha header is left zeroed.
    EXPECT_TRUE(surface.Create(4, 4, false));
    EXPECT_EQ(surface.LockAlpha(), nullptr);
    EXPECT_EQ(surface.GetAlphaHeader().biSize, 0u);
    EXPECT_TRUE(surface.Destroy());
    EXPECT_EQ(surface.GetDisplayHeader().biWidth, 0);
    EXPECT_EQ(surface.LockBits(), nullptr);
    Rect bounds;
    // An empty surface still reports bounds, all zero.
    EXPECT_TRUE(surface.GetBounds(bounds));
    EXPECT_EQ(bounds, (Rect{0, 0, 0, 0}));
}

TEST(SurfaceTest, SetPixelsFillsDisplayAndAlpha)
{
    Surface surface;
    const ImageDesc noFormat(2, 2, 8, nullptr, nullptr);
    // A description without a pixel format is refused, and no source description is kept.
    EXPECT_FALSE(surface.SetPixels(noFormat, nullptr, 0));
    ImageDesc out;
    EXPECT_FALSE(surface.GetSourceDesc(out));

    const u8 pixels[] = {1, 2, 3, 40, 5, 6, 7, 80};
    static_assert(sizeof(pixels) == 8);
    const ImageDesc desc(2, 1, 8, &kRgba32, nullptr);
    ASSERT_TRUE(surface.SetPixels(desc, pixels, sizeof(pixels)));
    ASSERT_NE(surface.GetAlphaDC(), nullptr); // 8 alpha bits: an alpha plane
    const u8* display = surface.GetDC()->Bits();
    // The display copy keeps blue, green and red, and clears the fourth byte; the alpha bytes 40
    // and 80 go to the plane instead.
    EXPECT_EQ(std::vector<u8>(display, display + 8), (std::vector<u8>{1, 2, 3, 0, 5, 6, 7, 0}));
    const u8* alpha = surface.GetAlphaDC()->Bits();
    EXPECT_EQ(alpha[0], 40);
    EXPECT_EQ(alpha[1], 80);
    EXPECT_EQ(surface.GetCompositeDC(), nullptr); // not rebuilt here
    ASSERT_TRUE(surface.GetSourceDesc(out));
    // The description passed in is handed back unchanged.
    EXPECT_TRUE(out.Equals(&desc));

    // A given size bounds what is read: the second pixel lies beyond it.
    Surface bounded;
    const PixelFormat rgb24(24, 0xFF0000, 0xFF00, 0xFF, 0);
    const ImageDesc rgbDesc(2, 1, 6, &rgb24, nullptr);
    // With 3-byte pixels, 4 bytes hold the whole first pixel and only one byte of the second, so
    // the second display pixel stays 0.
    ASSERT_TRUE(bounded.SetPixels(rgbDesc, pixels, 4));
    // rgb24 has a zero alpha mask, so no plane is made.
    EXPECT_EQ(bounded.GetAlphaDC(), nullptr);
    EXPECT_EQ(bounded.GetDC()->Bits()[0], 1);
    EXPECT_EQ(bounded.GetDC()->Bits()[4], 0);
}

TEST(SurfaceTest, CompositeArithmetic)
{
    const u8 colour[3] = {200, 100, 50};
    struct Case
    {
        const char* name;
        u32 width;
        u8 alpha;
        bool inverted;
        std::vector<u8> expectedFirstChannel; // blue of each pixel
    };
    // Each channel is colour * a + background * (1 - a), truncated, with a = alpha / 255. With
    // alpha 128 over black that is 200 * 0.502 = 100.4, so 100; over white it is 100.4 + 255 *
    // 0.498 = 227.4, so 227.
    const Case cases[] = {
        {"transparent 2 x 2", 2, 0, false, {0, 0, 0, 0}},
        {"transparent 2 x 2 inverted", 2, 0, true, {255, 255, 255, 255}},
        {"opaque keeps the colour", 2, 255, true, {200, 200, 200, 200}},
        {"half over black, truncated", 2, 128, false, {100, 100, 100, 100}},
        {"half over white, truncated", 2, 128, true, {227, 227, 227, 227}},
        {"16 x 1 squares", 16, 0, false,
         {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"16 x 1 squares inverted", 16, 0, true,
         {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface;
        // A 2 x 2 picture sits inside one square; the 16 x 1 picture spans two, with x 0..7 in the
        // black square and x 8..15 in the white one (swapped when inverted).
        const u32 height = c.width == 2 ? 2 : 1;
        Fill(surface, c.width, height, colour, std::vector<u8>(c.width * height, c.alpha));
        ASSERT_TRUE(surface.Composite(c.inverted));
        EXPECT_EQ(surface.IsCompositeInverted(), c.inverted);
        for (u32 i = 0; i < c.width * height; ++i) {
            EXPECT_EQ(CompositeByte(surface, i, 0), c.expectedFirstChannel[i]) << i;
            // The composite's fourth byte is always cleared.
            EXPECT_EQ(CompositeByte(surface, i, 3), 0);
        }
    }
    // The rows of the pattern count from the bottom row in memory.
    Surface tall;
    // Pixel 8 is memory row 8 and so pattern row 8, which falls in the second square row; over
    // black that row is the white square.
    Fill(tall, 1, 9, colour, std::vector<u8>(9, 0));
    ASSERT_TRUE(tall.Composite(false));
    EXPECT_EQ(CompositeByte(tall, 0, 0), 0);
    EXPECT_EQ(CompositeByte(tall, 8, 0), 255);
    // The composite header equals the display header over all its 40 bytes.
    EXPECT_EQ(std::memcmp(&tall.GetCompositeHeader(), &tall.GetDisplayHeader(), 40), 0);

    Surface opaque;
    ASSERT_TRUE(opaque.Create(2, 2, false));
    // With no alpha plane there is nothing to blend, so Composite fails.
    EXPECT_FALSE(opaque.Composite(false));
}

TEST(SurfaceTest, DrawRebuildsTheCompositeOnlyWhenThePhaseChanges)
{
    const u8 colour[3] = {10, 20, 30};
    Surface surface;
    Fill(surface, 2, 2, colour, {0, 0, 0, 0});
    auto target = Bitmap::Create(2, 2, 32);
    // The destination points the picture maps to; here they are the picture's own corners, so
    // nothing is scaled.
    const Point identity[3] = {{0, 0}, {2, 0}, {0, 2}};
    const Rect all{0, 0, 2, 2};

    // The picture was filled through SetPixels: drawing over the checkerboard builds it.
    surface.Draw(target.get(), identity, all, nullptr, kDrawCheckerboardInverted);
    ASSERT_NE(surface.GetCompositeDC(), nullptr);
    EXPECT_TRUE(surface.IsCompositeInverted());
    // All alpha is 0, so the target shows pure background, and the inverted phase is white at
    // pixel 0.
    EXPECT_EQ(target->Bits()[0], 255);
    surface.GetCompositeDC()->Bits()[0] = 77; // a mark that a rebuild would erase
    surface.Draw(target.get(), identity, all, nullptr, kDrawCheckerboardInverted);
    // The same phase does not rebuild the composite, so the mark survives.
    EXPECT_EQ(surface.GetCompositeDC()->Bits()[0], 77);
    surface.Draw(target.get(), identity, all, nullptr, kDrawCheckerboard);
    EXPECT_FALSE(surface.IsCompositeInverted());
    // A change of phase rebuilds the composite, which erases the mark and gives black at pixel 0.
    EXPECT_EQ(surface.GetCompositeDC()->Bits()[0], 0);
    // Flags 0 draw the display bitmap.
    surface.Draw(target.get(), identity, all, nullptr, 0);
    EXPECT_EQ(target->Bits()[0], 10);

    // UnlockAlpha rebuilds the phase held.
    surface.LockAlpha()[0] = 255;
    EXPECT_TRUE(surface.UnlockAlpha());
    EXPECT_EQ(surface.GetCompositeDC()->Bits()[0], 10);

    Surface empty;
    // A surface with no bitmaps draws nothing and reports failure.
    EXPECT_FALSE(empty.Draw(target.get(), identity, all, nullptr, kDrawCheckerboard));
}

TEST(SurfaceTest, DrawIsTopDown)
{
    Surface surface;
    ASSERT_TRUE(surface.Create(1, 2, false));
    auto* bits = reinterpret_cast<u32*>(surface.LockBits());
    // Each memory row of the picture lands in the same memory row of the target, so Draw does not
    // swap rows between the two bitmaps.
    bits[0] = 0xB0770; // memory row 0: the bottom row
    bits[1] = 0x70707;
    auto target = Bitmap::Create(1, 2, 32);
    const Point identity[3] = {{0, 0}, {1, 0}, {0, 2}};
    surface.Draw(target.get(), identity, {0, 0, 1, 2}, nullptr, 0);
    EXPECT_EQ(reinterpret_cast<const u32*>(target->Bits())[0], 0xB0770u);
    EXPECT_EQ(reinterpret_cast<const u32*>(target->Bits())[1], 0x70707u);
}

TEST(SurfaceTest, MakePowerOfTwo)
{
    struct Case
    {
        u32 width, height, newWidth, newHeight;
    };
    // Each side shrinks to the largest power of two not above it: 300 becomes 256, 200 becomes
    // 128, 6 becomes 4 and 3 becomes 2.
    const Case cases[] = {{300, 200, 256, 128}, {256, 256, 256, 256}, {1, 1, 1, 1}, {6, 3, 4, 2}};
    for (const Case& c : cases) {
        Surface surface;
        ASSERT_TRUE(surface.Create(c.width, c.height, true));
        auto* bits = reinterpret_cast<u32*>(surface.LockBits());
        for (u32 i = 0; i < c.width * c.height; ++i) {
            // Each pixel holds its own index, so a resampled value names the source pixel it came
            // from; the alpha byte u8(i * 7) wraps past 255.
            bits[i] = i;
            surface.LockAlpha()[i] = u8(i * 7);
        }
        const u8* before = surface.LockBits();
        ASSERT_TRUE(surface.MakePowerOfTwo());
        EXPECT_NE(surface.LockBits(), before); // re-created even when the size stays
        EXPECT_EQ(surface.GetDisplayHeader().biWidth, i32(c.newWidth));
        EXPECT_EQ(surface.GetDisplayHeader().biHeight, i32(c.newHeight));
        EXPECT_EQ(surface.GetAlphaHeader().biWidth, i32(c.newWidth));
        EXPECT_EQ(surface.GetAlphaDC()->Height(), c.newHeight);
        if (c.width == 6) {
            // Scale 1.5 across, 1.5 down: columns 0, 1, 3, 4 of rows 0 and 1.
            const u32 expected[] = {0, 1, 3, 4, 6, 7, 9, 10};
            bits = reinterpret_cast<u32*>(surface.LockBits());
            for (u32 i = 0; i < 8; ++i) {
                EXPECT_EQ(bits[i], expected[i]);
                // The alpha plane is sampled at the same source pixels as the display bitmap.
                EXPECT_EQ(surface.LockAlpha()[i], u8(expected[i] * 7));
            }
        }
    }
    Surface none;
    // With no bitmaps, MakePowerOfTwo fails.
    EXPECT_FALSE(none.MakePowerOfTwo());
}

// Pictures large enough to be split across threads: the blend and the resampling against their
// arithmetic written out pixel by pixel, with the rows split in several ways.
TEST(SurfaceTest, LargePicturesFollowTheArithmeticWhateverTheSplit)
{
    // These sizes resample to 1024 x 512 with scales just above 1.
    const u32 width = 1030, height = 530;
    // A fixed seed gives the same picture on every run.
    std::mt19937 random(5);
    Surface surface;
    ASSERT_TRUE(surface.Create(width, height, true));
    u8* bits = surface.LockBits();
    for (u64 i = 0; i < u64(width) * height * 4; ++i)
        bits[i] = u8(random());
    u8* alpha = surface.LockAlpha();
    for (u64 i = 0; i < u64(width) * height; ++i)
        alpha[i] = u8(random());
    const std::vector<u8> display(bits, bits + u64(width) * height * 4);
    const std::vector<u8> plane(alpha, alpha + u64(width) * height);

    // The splits tried are 1 thread, 3 threads and 0, the value the test restores at its end.
    for (u32 threads : {1u, 3u, 0u}) {
        SCOPED_TRACE(threads);
        SetParallelRowsLimit(threads);
        for (bool inverted : {false, true}) {
            // A composite that is built again is written over in full.
            if (Bitmap* previous = surface.GetCompositeDC())
                std::memset(previous->Bits(), 0xAB, previous->ByteCount());
            ASSERT_TRUE(surface.Composite(inverted));
            const u8* out = surface.GetCompositeDC()->Bits();
            for (u32 y = 0; y < height; ++y) {
                for (u32 x = 0; x < width; ++x) {
                    const u64 i = u64(y) * width + x;
                    const float a = float(plane[i]) / 255.0f;
                    // Squares are 8 pixels on a side in memory order; a square is white where the
                    // parities of its column and row differ.
                    const u32 checker = ((x / 8) % 2 != (y / 8) % 2) ? 255 : 0;
                    const float background = float(inverted ? 255 - checker : checker);
                    for (u32 k = 0; k < 3; ++k)
                        ASSERT_EQ(out[4 * i + k],
                                  u8(float(display[4 * i + k]) * a + background * (1.0f - a)))
                            << x << ", " << y;
                    ASSERT_EQ(out[4 * i + 3], 0);
                }
            }
        }

        Surface copy;
        ASSERT_TRUE(copy.Create(width, height, true));
        std::memcpy(copy.LockBits(), display.data(), display.size());
        std::memcpy(copy.LockAlpha(), plane.data(), plane.size());
        ASSERT_TRUE(copy.MakePowerOfTwo());
        const u32 newWidth = 1024, newHeight = 512;
        // The source column is trunc(x * 1030 / 1024); for x = 1023 that is 1028.99, so column
        // 1028.
        const float scaleX = float(double(width) / newWidth);
        const float scaleY = float(double(height) / newHeight);
        const u8* resampled = copy.LockBits();
        const u8* resampledAlpha = copy.LockAlpha();
        for (u32 y = 0; y < newHeight; ++y) {
            for (u32 x = 0; x < newWidth; ++x) {
                const u64 from = u64(u32(float(y) * scaleY)) * width + u32(float(x) * scaleX);
                const u64 to = u64(y) * newWidth + x;
                ASSERT_EQ(std::memcmp(resampled + 4 * to, display.data() + 4 * from, 4), 0)
                    << x << ", " << y;
                ASSERT_EQ(resampledAlpha[to], plane[from]);
            }
        }
    }
    // Later tests run with the limit back at 0.
    SetParallelRowsLimit(0);
}

// A picture whose bottom rows a loader left unfilled draws, over either checkerboard and through
// every kind of mapping, exactly as the same picture with those rows written out and its
// composite built, the phase following the same rules; no picture-sized composite is made.
TEST(SurfaceTest, UnfilledRowsDrawAsTheWrittenPictureWould)
{
    const u32 width = 37, height = 29, unfilled = 11;
    const Point maps[][3] = {
        {{0, 0}, {37, 0}, {0, 29}},   // one to one
        {{3, 2}, {60, 2}, {3, 47}},   // scaled
        {{60, 2}, {3, 2}, {60, 47}},  // mirrored
        {{45, 1}, {45, 40}, {4, 1}},  // quarter turn
        {{20, -5}, {62, 20}, {0, 40}} // any angle
    };
    // The flags repeat and return to 0 and then to the checkerboard, so phases change in several
    // orders, including no change at all.
    const u32 flagSequence[] = {kDrawCheckerboard,
                                kDrawCheckerboardInverted,
                                kDrawCheckerboard | kDrawCheckerboardInverted,
                                kDrawCheckerboard | kDrawCheckerboardInverted,
                                0,
                                kDrawCheckerboard};
    std::mt19937 random(11);
    // Unfilled rows are tried fully transparent, fully opaque and partly covered.
    for (u8 value : {u8(0), u8(255), u8(77)}) {
        SCOPED_TRACE(int(value));
        Surface sparse;
        Surface written;
        ASSERT_TRUE(sparse.Create(width, height, true));
        ASSERT_TRUE(written.Create(width, height, true));
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                const bool filled = y < height - unfilled;
                for (u32 k = 0; k < 4 && filled; ++k)
                    sparse.GetDC()->ScanLine(y)[4 * x + k] =
                        written.GetDC()->ScanLine(y)[4 * x + k] = u8(k == 3 ? 0 : random());
                // Only the written surface gets the unfilled rows' alpha, because the sparse one
                // is told it below.
                const u8 alpha = filled ? u8(random()) : value;
                if (filled) sparse.GetAlphaDC()->ScanLine(y)[x] = alpha;
                written.GetAlphaDC()->ScanLine(y)[x] = alpha;
            }
        }
        sparse.SetUnfilledRows(unfilled, value);
        for (u32 flags : flagSequence) {
            for (const auto& map : maps) {
                SCOPED_TRACE(testing::Message() << "flags " << flags << ", map " << map[1].x);
                // Both targets start with the same colour, so pixels outside the mapped area are
                // compared too.
                auto expected = Bitmap::Create(64, 48, 32);
                auto drawn = Bitmap::Create(64, 48, 32);
                FillRect(*expected, {0, 0, 64, 48}, 0x345678);
                FillRect(*drawn, {0, 0, 64, 48}, 0x345678);
                written.Draw(expected.get(), map, {0, 0, i32(width), i32(height)}, nullptr, flags);
                sparse.Draw(drawn.get(), map, {0, 0, i32(width), i32(height)}, nullptr, flags);
                ASSERT_EQ(std::memcmp(drawn->Bits(), expected->Bits(), drawn->ByteCount()), 0);
                // The phase is recorded the same way even though the sparse surface builds no
                // composite.
                EXPECT_EQ(sparse.IsCompositeInverted(), written.IsCompositeInverted());
            }
        }
        // Drawing the sparse surface blends directly and never keeps a composite.
        EXPECT_EQ(sparse.GetCompositeDC(), nullptr);
    }
}

TEST(SurfaceTest, UnfilledRowsGetTheirAlphaWhenThePlaneIsHandedOut)
{
    Surface surface;
    ASSERT_TRUE(surface.Create(3, 4, true));
    surface.GetAlphaDC()->ScanLine(0)[0] = 9;
    surface.SetUnfilledRows(2, 200);
    EXPECT_EQ(surface.GetUnfilledRows(), 2u);
    // Handing out the plane writes the alpha into the unfilled rows.
    EXPECT_TRUE(surface.UnlockAlpha());
    EXPECT_EQ(surface.GetCompositeDC(), nullptr); // drawing blends instead
    const Bitmap* alpha = surface.GetAlphaDC();
    const std::vector<u8> expected = {200, 200, 200, 200, 200, 200, 0, 0, 0, 9, 0, 0};
    // Bytes 0..5 are memory rows 0 and 1, the two unfilled rows, set to 200; the 9 written at
    // ScanLine(0)[0] appears at byte 9, the start of memory row 3, so ScanLine(0) is the last row
    // in memory.
    EXPECT_EQ(std::vector<u8>(alpha->Bits(), alpha->Bits() + 12), expected); // bottom row first
    EXPECT_EQ(surface.GetUnfilledRows(), 2u);

    // More rows than the picture has: all of them.
    surface.SetUnfilledRows(9, 0);
    // The count is clamped to the picture's 4 rows.
    EXPECT_EQ(surface.GetUnfilledRows(), 4u);

    // New pixels or new bitmaps end the state.
    const u8 pixel[] = {1, 2, 3, 4};
    surface.SetUnfilledRows(1, 50);
    ASSERT_TRUE(surface.SetPixels(ImageDesc(1, 1, 4, &kRgba32, nullptr), pixel, sizeof pixel));
    // SetPixels clears the unfilled count.
    EXPECT_EQ(surface.GetUnfilledRows(), 0u);
    EXPECT_EQ(surface.GetAlphaDC()->Bits()[0], 4);
    EXPECT_EQ(surface.GetAlphaDC()->Bits()[1], 50);
    surface.SetUnfilledRows(4, 50);
    ASSERT_TRUE(surface.Create(3, 4, true));
    // Create clears the count and gives a zeroed plane.
    EXPECT_EQ(surface.GetUnfilledRows(), 0u);
    EXPECT_EQ(surface.GetAlphaDC()->Bits()[0], 0);

    // Resampling keeps the rows made from unfilled ones unfilled, their alpha still to come:
    // 6 rows become 4, from rows 0, 1, 3 and 4 in memory order.
    Surface tall;
    ASSERT_TRUE(tall.Create(3, 6, true));
    for (u32 y = 0; y < 4; ++y)
        tall.GetAlphaDC()->ScanLine(y)[1] = u8(10 + y);
    // 3 x 6 becomes 2 x 4 at a scale of 1.5, so new memory rows 0..3 come from old rows 0, 1, 3
    // and 4. Old memory rows 3 and 4 are ScanLine(2) and ScanLine(1), holding 12 and 11 in column
    // 1.
    tall.SetUnfilledRows(2, 60);
    ASSERT_TRUE(tall.MakePowerOfTwo());
    EXPECT_EQ(tall.GetUnfilledRows(), 2u);
    const Bitmap* resampled = tall.GetAlphaDC();
    EXPECT_EQ(std::vector<u8>(resampled->Bits(), resampled->Bits() + 8),
              (std::vector<u8>{60, 60, 60, 60, 0, 12, 0, 11}));
}

/*
 * Checks the raster routines against a reference that, for each target pixel centre, maps back
 * into the source with exact 128-bit rational arithmetic and takes the source pixel it falls in.
 * PlgBlt is tested both straight from a source bitmap and through the PixelSource overload, where
 * a blank shape bitmap gives the size and PixelsOf hands out each pixel by its index into another
 * bitmap's memory. Further cases cover fixed mappings, rotated edges, refused degenerate blits,
 * FillRect, FrameRect and BitBlt clipping. The large test sets the process-wide row-split limit to
 * several values and sets it back to 0 when it finishes.
 */
#include "image/raster.h"

#include "image/parallel_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using i128 = __int128;

// Each pixel holds (y + 1) << 16 plus x + 1, never 0 and distinct for sides under 65535, so a
// pixel taken from the wrong place shows up.
std::unique_ptr<Bitmap> Numbered(u32 width, u32 height)
{
    auto bitmap = Bitmap::Create(width, height, 32);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            reinterpret_cast<u32*>(bitmap->ScanLine(y))[x] = 0x010000 * (y + 1) + x + 1;
    return bitmap;
}

// Reads pixel x of the row ScanLine gives for y, the same row order Numbered writes in.
u32 At(const Bitmap& bitmap, u32 x, u32 y)
{
    return reinterpret_cast<const u32*>(bitmap.ScanLine(y))[x];
}

// Turns the divisor positive, then rounds toward minus infinity: FloorDiv(-3, 2) is -((3 + 1) / 2)
// = -2, where plain division would give -1.
i128 FloorDiv(i128 a, i128 b)
{
    if (b < 0) {
        a = -a;
        b = -b;
    }
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Pixel by pixel from the definition: invert the map at every target pixel centre, with
// exact rational arithmetic.
std::vector<u32> Reference(const Bitmap& target, const Point p[3], const Bitmap& source,
                           const Rect& r)
{
    std::vector<u32> out;
    // a is where the source rectangle's width side goes and b where its height side goes, both
    // from P0.
    const i64 ax = p[1].x - p[0].x, ay = p[1].y - p[0].y;
    const i64 bx = p[2].x - p[0].x, by = p[2].y - p[0].y;
    // Negative for mirrored mappings; the floor divisions handle either sign.
    const i64 det = ax * by - ay * bx;
    const i64 w = r.right - r.left, h = r.bottom - r.top;
    for (u32 y = 0; y < target.Height(); ++y) {
        for (u32 x = 0; x < target.Width(); ++x) {
            u32 pixel = At(target, x, y);
            // Centre minus P0, doubled to stay integral.
            const i128 dx = 2 * i128(x) + 1 - 2 * i128(p[0].x);
            const i128 dy = 2 * i128(y) + 1 - 2 * i128(p[0].y);
            // Solving d = s·a + t·b by Cramer's rule gives s = (d × b) / det, and u = s·w; the
            // doubled centre makes the divisor 2·det. For the identity case, pixel (2, 0) gives
            // 175 / 70, floored to column 2.
            const i128 un = (dx * by - dy * bx) * w; // u = un / (2 det)
            const i128 vn = (ax * dy - ay * dx) * h;
            const i128 u = FloorDiv(un, 2 * i128(det));
            const i128 v = FloorDiv(vn, 2 * i128(det));
            // u and v count from the rectangle's corner; adding its left and top gives the source
            // bitmap coordinates.
            const i128 sx = r.left + u, sy = r.top + v;
            // A pixel is taken only when the point is inside both the source rectangle and the
            // bitmap; otherwise the target keeps its own value.
            if (u >= 0 && u < w && v >= 0 && v < h && sx >= 0 && sy >= 0 && sx < source.Width() &&
                sy < source.Height())
                pixel = At(source, u32(sx), u32(sy));
            out.push_back(pixel);
        }
    }
    return out;
}

// Pixels made from another bitmap's memory by index, so that a route handing over the wrong
// position draws the wrong pixel.
class PixelsOf final : public PixelSource
{
public:
    // Holds a reference, so the bitmap must outlive this source.
    explicit PixelsOf(const Bitmap& bitmap) : m_bitmap(bitmap) {}
    u32 Pixel(u32 index) const override
    {
        // The index counts 32-bit words from Bits(), in memory order.
        return reinterpret_cast<const u32*>(m_bitmap.Bits())[index];
    }

private:
    const Bitmap& m_bitmap;
};

// Lists pixels in the same y-then-x order Reference builds its vector.
std::vector<u32> Pixels(const Bitmap& bitmap)
{
    std::vector<u32> out;
    for (u32 y = 0; y < bitmap.Height(); ++y)
        for (u32 x = 0; x < bitmap.Width(); ++x)
            out.push_back(At(bitmap, x, y));
    return out;
}

} // namespace

// Each case is drawn twice, from the numbered bitmap and through PixelsOf over a shape bitmap
// whose own pixels are never set, and both must equal the reference.
TEST(RasterTest, BlitMatchesTheDefinition)
{
    struct Case
    {
        const char* name;
        Point p[3];
        Rect source;
    };
    const Case cases[] = {
        {"identity", {{0, 0}, {7, 0}, {0, 5}}, {0, 0, 7, 5}},
        {"moved and clipped", {{-3, 2}, {4, 2}, {-3, 7}}, {0, 0, 7, 5}},
        {"scale 2", {{1, 1}, {15, 1}, {1, 11}}, {0, 0, 7, 5}},
        {"scale 3 x 2", {{0, 0}, {21, 0}, {0, 10}}, {0, 0, 7, 5}},
        {"fit 7 x 5 into 4 x 3", {{0, 0}, {4, 0}, {0, 3}}, {0, 0, 7, 5}},
        {"horizontal mirror", {{7, 0}, {0, 0}, {7, 5}}, {0, 0, 7, 5}},
        {"vertical mirror", {{0, 5}, {7, 5}, {0, 0}}, {0, 0, 7, 5}},
        {"quarter turn", {{5, 0}, {5, 7}, {0, 0}}, {0, 0, 7, 5}},
        {"half turn", {{7, 5}, {0, 5}, {7, 0}}, {0, 0, 7, 5}},
        {"three quarters, scaled", {{0, 14}, {0, 0}, {10, 14}}, {0, 0, 7, 5}},
        {"30 degrees", {{3, 1}, {15, 8}, {-1, 8}}, {0, 0, 7, 5}},
        {"30 degrees, upside down", {{3, 13}, {15, 6}, {-1, 6}}, {0, 0, 7, 5}},
        {"turned, upside down, part of the source", {{1, 12}, {14, 9}, {4, -1}}, {2, 1, 6, 5}},
        {"skewed", {{2, 2}, {12, 5}, {4, 13}}, {1, 1, 6, 4}},
        {"source rect beyond the source", {{0, 0}, {18, 0}, {0, 12}}, {-2, -1, 7, 5}},
        {"far outside", {{-5000, -5000}, {-4000, -5000}, {-5000, -4000}}, {0, 0, 7, 5}},
        {"large zoom", {{-300, -200}, {400, -200}, {-300, 300}}, {0, 0, 7, 5}},
    };
    auto source = Numbered(7, 5);
    auto shape = Bitmap::Create(7, 5, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0xABCDEF marks target pixels the blit leaves alone.
        auto target = Bitmap::Create(16, 14, 32);
        FillRect(*target, {0, 0, 16, 14}, 0xABCDEF);
        // The reference is taken before the blit so it sees the filled target.
        const std::vector<u32> expected = Reference(*target, c.p, *source, c.source);
        PlgBlt(*target, c.p, *source, c.source);
        EXPECT_EQ(Pixels(*target), expected);
        FillRect(*target, {0, 0, 16, 14}, 0xABCDEF);
        PlgBlt(*target, c.p, *shape, c.source, PixelsOf(*source));
        EXPECT_EQ(Pixels(*target), expected);
    }
}

// One target is reused, so each blit overwrites the area the one before it drew.
TEST(RasterTest, ExactMappings)
{
    auto source = Numbered(3, 2);
    auto target = Bitmap::Create(6, 6, 32);
    const Rect all{0, 0, 3, 2};

    const Point identity[3] = {{0, 0}, {3, 0}, {0, 2}};
    PlgBlt(*target, identity, *source, all);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 3; ++x)
            EXPECT_EQ(At(*target, x, y), At(*source, x, y));
    // The column just past the three-pixel source stays at the zero the bitmap was created with.
    EXPECT_EQ(At(*target, 3, 0), 0u);

    const Point twice[3] = {{0, 0}, {6, 0}, {0, 4}};
    PlgBlt(*target, twice, *source, all);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 6; ++x)
            EXPECT_EQ(At(*target, x, y), At(*source, x / 2, y / 2));

    const Point mirrored[3] = {{3, 0}, {0, 0}, {3, 2}};
    PlgBlt(*target, mirrored, *source, all);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 3; ++x)
            EXPECT_EQ(At(*target, x, y), At(*source, 2 - x, y));

    // A quarter turn clockwise: the top row ends up as the right column.
    auto turned = Bitmap::Create(2, 3, 32);
    // P0 is the top right; the width side runs down and the height side runs left, so target (x,
    // y) shows source (y, 1 - x).
    const Point quarter[3] = {{2, 0}, {2, 3}, {0, 0}};
    PlgBlt(*turned, quarter, *source, all);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 2; ++x)
            EXPECT_EQ(At(*turned, x, y), At(*source, y, 1 - x));
}

// Here a = (2, 2), b = (-2, 2), det = 8; the centre of (0, 1) gives s = 0 and t = 6/8, so it lies
// on the left edge and is drawn.
TEST(RasterTest, RotatedEdge)
{
    // One source pixel onto a diamond: which centres fall inside, with the left and top edges
    // of the source square included.
    auto source = Bitmap::Create(1, 1, 32);
    *reinterpret_cast<u32*>(source->Bits()) = 7;
    auto target = Bitmap::Create(5, 4, 32);
    const Point diamond[3] = {{2, 0}, {4, 2}, {0, 2}};
    PlgBlt(*target, diamond, *source, {0, 0, 1, 1});
    const char* expected[] = {".##..", "####.", ".##..", "....."};
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 5; ++x)
            EXPECT_EQ(At(*target, x, y), expected[y][x] == '#' ? 7u : 0u) << x << ", " << y;
}

// A zero determinant, a zero-width source rectangle, a 2^30-pixel side and an 8-bit source are
// each refused, and none of them draws anything.
TEST(RasterTest, DegenerateBlitsDrawNothing)
{
    auto source = Numbered(3, 3);
    auto target = Bitmap::Create(4, 4, 32);
    const Point flat[3] = {{0, 0}, {4, 4}, {2, 2}};
    EXPECT_FALSE(PlgBlt(*target, flat, *source, {0, 0, 3, 3}));
    const Point fine[3] = {{0, 0}, {4, 0}, {0, 4}};
    EXPECT_FALSE(PlgBlt(*target, fine, *source, {2, 2, 2, 3}));
    const Point huge[3] = {{0, 0}, {1 << 30, 0}, {0, 4}};
    EXPECT_FALSE(PlgBlt(*target, huge, *source, {0, 0, 3, 3}));
    auto plane = Bitmap::Create(3, 3, 8);
    EXPECT_FALSE(PlgBlt(*target, fine, *plane, {0, 0, 3, 3}));
    EXPECT_EQ(Pixels(*target), std::vector<u32>(16, 0));
}

// The fill rectangle is clipped to columns 0 to 2 and rows 1 to 3, and the word 0x0000FF is stored
// as 0xFF0000, with its red and blue bytes swapped.
TEST(RasterTest, FillFrameAndBlockCopy)
{
    auto target = Bitmap::Create(5, 4, 32);
    FillRect(*target, {-2, 1, 3, 9}, 0x0000FF); // red as a colour word
    EXPECT_EQ(At(*target, 0, 0), 0u);
    EXPECT_EQ(At(*target, 2, 3), 0xFF0000u);
    EXPECT_EQ(At(*target, 3, 1), 0u);
    // Memory row 0 is the bottom row.
    EXPECT_EQ(reinterpret_cast<const u32*>(target->Bits())[0], 0xFF0000u);

    auto framed = Bitmap::Create(5, 4, 32);
    // The frame's right and bottom edges are exclusive, so column 4 stays empty.
    FrameRect(*framed, {0, 0, 4, 4}, 0x00FF00);
    const char* expected[] = {"####.", "#..#.", "#..#.", "####."};
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 5; ++x)
            EXPECT_EQ(At(*framed, x, y), expected[y][x] == '#' ? 0xFF00u : 0u);

    auto source = Numbered(3, 3);
    auto copy = Bitmap::Create(4, 4, 32);
    // Target row 0 gets source row 1, because row -1 is clipped off; only target columns 2 and 3
    // fit, and target row 2 lies beyond the three rows copied.
    BitBlt(*copy, 2, -1, 3, 3, *source, 0, 0);
    EXPECT_EQ(At(*copy, 2, 0), At(*source, 0, 1));
    EXPECT_EQ(At(*copy, 3, 1), At(*source, 1, 2));
    EXPECT_EQ(At(*copy, 1, 0), 0u);
    EXPECT_EQ(At(*copy, 2, 2), 0u);
    // Target (x, y) takes source (x - 1, y + 2), so target column 0 maps to source column -1 and
    // is skipped.
    BitBlt(*copy, 0, 0, 4, 4, *source, -1, 2); // only the bottom source row lands
    EXPECT_EQ(At(*copy, 1, 0), At(*source, 0, 2));
    EXPECT_EQ(At(*copy, 0, 0), 0u);
}

// Pictures large enough to be split across threads and to take the banded and table-driven
// routes, against the definition, with the rows split in several ways.
TEST(RasterTest, LargeBlitsMatchTheDefinitionWhateverTheSplit)
{
    // The reference is made once per case, then compared for each thread limit and for both the
    // bitmap and the PixelSource overload.
    struct Case
    {
        const char* name;
        Point p[3];
    };
    const Case cases[] = {
        {"identity, clipped", {{0, 0}, {1000, 0}, {0, 700}}},
        {"fitted", {{0, 16}, {640, 16}, {0, 464}}},
        {"scale 3, clipped", {{-50, -20}, {2950, -20}, {-50, 2080}}},
        {"horizontal mirror", {{639, 0}, {3, 0}, {639, 479}}},
        {"vertical mirror", {{5, 470}, {630, 470}, {5, -2}}},
        {"quarter turn", {{600, 0}, {600, 470}, {10, 0}}},
        {"three quarters", {{20, 470}, {20, 0}, {620, 470}}},
        {"30 degrees", {{200, -50}, {633, 200}, {25, 253}}},
        // The image view's mapping: turned, then drawn upside down into its bitmap.
        {"30 degrees, upside down", {{200, 530}, {633, 280}, {25, 227}}},
        {"-30 degrees, upside down, overflowing", {{-60, 300}, {700, 739}, {160, -80}}},
        {"skewed", {{-30, 10}, {700, 90}, {50, 500}}},
        {"turned and zoomed", {{-2000, -1500}, {3000, 1000}, {-4000, 2500}}},
        // Large enough that the remainders need more than 32 bits.
        {"turned and zoomed far", {{-20000, -15000}, {30000, 10000}, {-40000, 25000}}},
    };
    // At 1000 by 700 the numbered values stay distinct, since x + 1 stays below 65536.
    auto source = Numbered(1000, 700);
    auto shape = Bitmap::Create(1000, 700, 32);
    const Rect all{0, 0, 1000, 700};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = Bitmap::Create(640, 480, 32);
        FillRect(*target, {0, 0, 640, 480}, 0x123456);
        const std::vector<u32> expected = Reference(*target, c.p, *source, all);
        for (u32 threads : {1u, 2u, 3u, 0u}) {
            SCOPED_TRACE(threads);
            // The limit changes how PlgBlt splits its rows for the rest of the process until it is
            // set again.
            SetParallelRowsLimit(threads);
            FillRect(*target, {0, 0, 640, 480}, 0x123456);
            PlgBlt(*target, c.p, *source, all);
            EXPECT_EQ(Pixels(*target), expected);
            // The same pixels made on demand, over a source that only gives the shape.
            FillRect(*target, {0, 0, 640, 480}, 0x123456);
            PlgBlt(*target, c.p, *shape, all, PixelsOf(*source));
            EXPECT_EQ(Pixels(*target), expected);
        }
    }
    // Leaves the limit at 0 for the tests that run afterwards.
    SetParallelRowsLimit(0);
}

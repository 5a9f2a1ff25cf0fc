#include "image/mip_pyramid.h"

#include "image/raster.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::unique_ptr<Bitmap> Filled(u32 width, u32 height, const std::function<u32(u32, u32)>& pixel)
{
    auto bitmap = Bitmap::Create(width, height, 32);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            reinterpret_cast<u32*>(bitmap->ScanLine(y))[x] = pixel(x, y);
    return bitmap;
}

u32 At(const Bitmap& bitmap, u32 x, u32 y)
{
    return reinterpret_cast<const u32*>(bitmap.ScanLine(y))[x];
}

TEST(MipPyramid, EachLevelAveragesTheBlocksItStandsForAndAnOddEdgeWeighsAsItsOwnBlock)
{
    // 3 x 3, rows counted from the top: the odd last column and row stand alone.
    const u32 grey[3][3] = {{0, 4, 100}, {8, 12, 50}, {200, 40, 7}};
    auto base = Filled(3, 3, [&](u32 x, u32 y) { return grey[y][x] * 0x010101; });
    MipPyramid pyramid;
    EXPECT_EQ(MipPyramid::LevelCount(3, 3), 2u);
    EXPECT_EQ(MipPyramid::LevelCount(4096, 1), 12u);
    EXPECT_EQ(MipPyramid::LevelCount(1, 1), 0u);
    const Bitmap* level = pyramid.Level(*base, 1);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->Width(), 2u);
    ASSERT_EQ(level->Height(), 2u);
    EXPECT_EQ(At(*level, 0, 0), 6 * 0x010101u);   // (0 + 4 + 8 + 12) / 4
    EXPECT_EQ(At(*level, 1, 0), 75 * 0x010101u);  // (100 + 50) / 2
    EXPECT_EQ(At(*level, 0, 1), 120 * 0x010101u); // (200 + 40) / 2
    EXPECT_EQ(At(*level, 1, 1), 7 * 0x010101u);
    const Bitmap* top = pyramid.Level(*base, 2);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(At(*top, 0, 0), 52 * 0x010101u); // (6 + 75 + 120 + 7 + 2) / 4, rounded
    EXPECT_EQ(pyramid.Level(*base, 3), nullptr);
    EXPECT_EQ(pyramid.Level(*base, 0), nullptr);
}

TEST(MipPyramid, CacheKeepsOnePyramidPerBitmapUntilCleared)
{
    auto a = Filled(8, 8, [](u32, u32) { return 0x102030u; });
    auto b = Filled(8, 8, [](u32, u32) { return 0x405060u; });
    MipPyramidCache cache;
    const Bitmap* fromA = cache.For(*a).Level(*a, 1);
    const Bitmap* fromB = cache.For(*b).Level(*b, 1);
    ASSERT_NE(fromA, nullptr);
    ASSERT_NE(fromB, nullptr);
    EXPECT_EQ(At(*fromA, 0, 0), 0x102030u);
    EXPECT_EQ(At(*fromB, 0, 0), 0x405060u);
    EXPECT_EQ(cache.For(*a).Level(*a, 1), fromA); // still kept, not made again
    // A changed bitmap is followed by Clear: the next level shows the new pixels.
    reinterpret_cast<u32*>(a->ScanLine(0))[0] = 0;
    cache.Clear();
    EXPECT_EQ(At(*cache.For(*a).Level(*a, 1), 0, 0), 0x0C1824u);
}

// The smooth route draws exactly the target pixels the exact route draws, at any turn and
// mirroring, and nothing outside them.
TEST(MipPyramid, DrawReducedCoversTheSamePixelsAsPlgBlt)
{
    struct Case
    {
        Point p[3];
    };
    const Case cases[] = {
        {{{3, 4}, {19, 4}, {3, 16}}},     // a quarter of the size
        {{{10, 30}, {31, 18}, {16, 40}}}, // turned and sheared
        {{{40, 5}, {5, 5}, {40, 33}}},    // mirrored, about 0.55
        {{{20, 2}, {20, 30}, {2, 2}}},    // a quarter turn
        {{{0, 1}, {53, 0}, {1, 41}}},     // about 0.83: four source pixels blended
    };
    constexpr u32 kUntouched = 0xFF00FF;
    // Sides that are multiples of the level's block take the exact route on the level; odd
    // ones the level route of their own.
    for (Size size : {Size{64, 48}, Size{63, 47}}) {
        auto source = Filled(u32(size.cx), u32(size.cy),
                             [](u32 x, u32 y) { return 0x800000 | (x << 8) | y; });
        const Rect all{0, 0, size.cx, size.cy};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << size.cx << ": " << c.p[1].x << "," << c.p[1].y);
            auto exact = Filled(64, 64, [](u32, u32) { return kUntouched; });
            auto smooth = Filled(64, 64, [](u32, u32) { return kUntouched; });
            MipPyramidCache cache;
            ASSERT_TRUE(PlgBlt(*exact, c.p, *source, all));
            ASSERT_TRUE(DrawReduced(*smooth, c.p, *source, all, cache));
            for (u32 y = 0; y < 64; ++y)
                for (u32 x = 0; x < 64; ++x)
                    ASSERT_EQ(At(*exact, x, y) == kUntouched, At(*smooth, x, y) == kUntouched)
                        << x << "," << y;
        }
    }
    // At the picture's size or larger the smooth route declines.
    auto source = Filled(64, 48, [](u32, u32) { return 0u; });
    auto target = Filled(128, 128, [](u32, u32) { return 0u; });
    MipPyramidCache cache;
    const Rect all{0, 0, 64, 48};
    const Point same[3] = {{0, 0}, {64, 0}, {0, 48}};
    const Point larger[3] = {{0, 0}, {128, 0}, {0, 96}};
    EXPECT_FALSE(DrawReduced(*target, same, *source, all, cache));
    EXPECT_FALSE(DrawReduced(*target, larger, *source, all, cache));
}

} // namespace

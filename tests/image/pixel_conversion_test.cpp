/*
 * Checks the pixel converter in two ways: seeded random sweeps that require ConvertPixels to give
 * the same bytes as ConvertPixelsGeneric, and small hand-built pictures with known outputs. The
 * sweeps run every layout in kSources against both entries of kTargets, filling sources,
 * destinations and palettes from a fixed-seed mt19937 so each run sees the same data. As these
 * tests call them, both converters take the destination side first (format, bits, pitch, buffer
 * size, palette, x, y), then the same for the source, then width and height. The large-picture
 * test changes the process-wide SetParallelRowsLimit and sets it back to 0 when it finishes.
 */
#include "image/pixel_conversion.h"

#include "image/image_desc.h"
#include "image/parallel_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A source layout under test; indexed marks the layouts whose pixels are palette indexes, so the
// sweeps give them a palette sized from BitsPerPixel.
struct Layout
{
    const char* name;
    // Built as bits per pixel followed by the red, green, blue and alpha masks, as the entries'
    // names show; all-zero colour masks go with the indexed layouts.
    PixelFormat format;
    bool indexed;
};

// The 8-bit 3-3-2 entry has masks and no palette, so here an 8-bit depth alone does not make a
// layout indexed.
const Layout kSources[] = {
    {"1-bit indexed", PixelFormat(1, 0, 0, 0, 0), true},
    {"4-bit indexed", PixelFormat(4, 0, 0, 0, 0), true},
    {"8-bit indexed", PixelFormat(8, 0, 0, 0, 0), true},
    {"5-5-5", PixelFormat(15, 0x7C00, 0x3E0, 0x1F, 0), false},
    {"1-5-5-5", PixelFormat(15, 0x7C00, 0x3E0, 0x1F, 0x8000), false},
    {"5-6-5", PixelFormat(16, 0xF800, 0x7E0, 0x1F, 0), false},
    {"4-4-4-4", PixelFormat(16, 0xF00, 0xF0, 0xF, 0xF000), false},
    {"24", PixelFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), false},
    {"32", PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0), false},
    {"32 alpha", PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), false},
    {"32 RGBA byte order", PixelFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), false},
    {"2-10-10-10", PixelFormat(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), false},
    {"8-bit 3-3-2 unpaletted", PixelFormat(8, 0xE0, 0x1C, 0x3, 0), false},
};

// A destination format for the sweeps; unlike the sources, destinations need no palette flag
// because both are direct formats.
struct Target
{
    const char* name;
    PixelFormat format;
};

// The display layout takes four bytes per pixel (blue, green, red, then a byte left alone) and the
// alpha plane one byte per pixel, as the known-output tests below show.
const Target kTargets[] = {
    {"display", PixelFormat::Display()},
    {"alpha plane", PixelFormat::AlphaPlane()},
};

// Each byte is the low byte of one engine draw, so the byte stream depends only on the seed and
// the order of calls.
std::vector<u8> RandomBytes(u64 n, std::mt19937& random)
{
    std::vector<u8> bytes(n);
    for (u8& b : bytes)
        b = u8(random());
    return bytes;
}

// A palette shorter than the index range, so that some lookups fail and end their rows.
GrPalette RandomPalette(u32 bits, std::mt19937& random)
{
    // One-bit palettes keep both entries; wider ones leave out the top three indexes, e.g. 4 bits
    // gives 13 entries, so indexes 13 to 15 fail.
    const u32 count = bits == 1 ? 2 : (1u << bits) - 3;
    GrPalette palette(0, count);
    for (u32 i = 0; i < count; ++i)
        palette.SetEntry(i, random());
    return palette;
}

} // namespace

// The fast routes must give exactly the generic route's bytes, over odd widths, padded and short
// pitches, offsets and buffers that end inside a row.
TEST(PixelConversionTest, FastPathsEqualTheGenericPath)
{
    // A fixed seed makes any failing combination repeat on the next run.
    std::mt19937 random(1234);
    // Counting comparisons lets the last check prove the nested loops ran at all.
    int compared = 0;
    for (const Layout& src : kSources) {
        for (const Target& dst : kTargets) {
            // Odd widths end sub-byte rows in the middle of a byte; 33 runs past a 32-pixel span.
            for (u32 width : {1u, 3u, 7u, 33u}) {
                for (int pitchKind = 0; pitchKind < 3; ++pitchKind) {
                    for (u32 offset : {0u, 1u, 3u}) {
                        for (u32 shortBy : {0u, 5u}) {
                            SCOPED_TRACE(testing::Message()
                                         << src.name << " -> " << dst.name << " width " << width
                                         << " pitch kind " << pitchKind << " offset " << offset
                                         << " short by " << shortBy);
                            const u32 height = 4;
                            // Rows are sized for width + offset pixels because the rectangle
                            // starts up to offset pixels into the row.
                            const u32 srcRow = src.format.RowBytes(width + offset);
                            const u32 dstRow = dst.format.RowBytes(width + offset);
                            // Exact rows, padded rows, and rows closer than a row (overlapping).
                            const u32 srcPitch = pitchKind == 0   ? srcRow
                                                 : pitchKind == 1 ? srcRow + 3
                                                                  : std::max(1u, srcRow / 2);
                            // The destination pads by 2 and the source by 3, so the two pitches
                            // never match; kind 2 puts rows half a row apart, at least one byte.
                            const u32 dstPitch = pitchKind == 0   ? dstRow
                                                 : pitchKind == 1 ? dstRow + 2
                                                                  : std::max(1u, dstRow / 2);
                            // One pitch per row up to height + offset, plus a whole row, covers
                            // the rows from the start row down; the short cases then take bytes
                            // off the end.
                            const u64 srcSize = u64(srcPitch) * (height + offset) + srcRow;
                            // std::min caps the cut at one row so the size cannot wrap below zero.
                            const u64 dstSize = u64(dstPitch) * (height + offset) + dstRow -
                                                std::min<u64>(shortBy, dstRow);
                            const std::vector<u8> source =
                                RandomBytes(srcSize - std::min<u64>(shortBy, srcRow), random);
                            // Random starting contents mean every byte a route skips must also be
                            // skipped by the other route for the buffers to compare equal.
                            const std::vector<u8> before = RandomBytes(dstSize, random);
                            // Non-indexed sources still build a one-bit palette and pass null;
                            // building it keeps the random stream the same whatever the layout.
                            GrPalette palette =
                                RandomPalette(src.indexed ? src.format.BitsPerPixel() : 1, random);
                            const GrPalette* srcPalette = src.indexed ? &palette : nullptr;

                            std::vector<u8> fast = before;
                            std::vector<u8> generic = before;
                            // Destination and source start at different points: for offset 3 the
                            // destination starts at (3, 1) and the source at (1, 3), so neither
                            // route can reuse one side's x or y for the other.
                            ConvertPixels(dst.format, fast.data(), dstPitch, fast.size(), nullptr,
                                          offset, offset ? 1 : 0, src.format, source.data(),
                                          srcPitch, source.size(), srcPalette, offset / 2, offset,
                                          width, height);
                            ConvertPixelsGeneric(dst.format, generic.data(), dstPitch,
                                                 generic.size(), nullptr, offset, offset ? 1 : 0,
                                                 src.format, source.data(), srcPitch,
                                                 source.size(), srcPalette, offset / 2, offset,
                                                 width, height);
                            // The whole buffers are compared, bytes outside the rectangle
                            // included.
                            ASSERT_EQ(fast, generic);
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Pictures large enough for the fast routes to split their rows across threads and to use
// their whole-picture tables.
TEST(PixelConversionTest, LargePicturesEqualTheGenericPath)
{
    // A separate fixed seed gives this test its own repeatable data.
    std::mt19937 random(99);
    // Odd sizes over 500 pixels on each side leave a remainder wherever rows or columns are split
    // into blocks.
    const u32 width = 517, height = 511;
    for (const Layout& src : kSources) {
        for (const Target& dst : kTargets) {
            SCOPED_TRACE(testing::Message() << src.name << " -> " << dst.name);
            // Two spare pixels and one spare byte per row leave room for the start at x = 2 and
            // keep rows off a round pitch; height + 1 rows cover the start at y = 1.
            const u32 srcPitch = src.format.RowBytes(width + 2) + 1;
            // The destination starts at x = 1, so its row holds width + 1 pixels plus three
            // padding bytes.
            const u32 dstPitch = dst.format.RowBytes(width + 1) + 3;
            const std::vector<u8> source = RandomBytes(u64(srcPitch) * (height + 1), random);
            // The destination ends inside its last row.
            const std::vector<u8> before = RandomBytes(u64(dstPitch) * height - 7, random);
            GrPalette palette = RandomPalette(src.indexed ? src.format.BitsPerPixel() : 1, random);
            const GrPalette* srcPalette = src.indexed ? &palette : nullptr;
            std::vector<u8> generic = before;
            // The generic result is made once per layout pair and is the reference for every
            // thread limit.
            ConvertPixelsGeneric(dst.format, generic.data(), dstPitch, generic.size(), nullptr, 1,
                                 0, src.format, source.data(), srcPitch, source.size(),
                                 srcPalette, 2, 1, width, height);
            for (u32 threads : {1u, 3u, 0u}) {
                SCOPED_TRACE(threads);
                // The limit is process-wide, so it changes how every later conversion splits its
                // rows until it is set again.
                SetParallelRowsLimit(threads);
                std::vector<u8> fast = before;
                ConvertPixels(dst.format, fast.data(), dstPitch, fast.size(), nullptr, 1, 0,
                              src.format, source.data(), srcPitch, source.size(), srcPalette, 2,
                              1, width, height);
                ASSERT_EQ(fast, generic);
            }
        }
    }
    // Leaves the limit at 0 for the tests that run afterwards.
    SetParallelRowsLimit(0);
}

// Widening repeats the value's bits and narrowing keeps its top bits: 16 from 5 to 8 bits is 10000
// followed by 100, i.e. 132; 0x9 from 4 bits is 0x99; 0x80 to 1 bit is 1 and 0x7F is 0.
TEST(PixelConversionTest, ScalesChannelWidths)
{
    struct Case
    {
        u32 value, from, to, expected;
    };
    // A width of 0 on either side gives 0, whatever the value.
    const Case cases[] = {
        {31, 5, 8, 255}, {0, 5, 8, 0},      {16, 5, 8, 132},    {63, 6, 8, 255},
        {1, 1, 8, 255},  {0, 1, 8, 0},      {0xAB, 8, 8, 0xAB}, {0xFF, 8, 5, 31},
        {0x80, 8, 1, 1}, {0x7F, 8, 1, 0},   {0x3FF, 10, 8, 255}, {0x9, 4, 8, 0x99},
        {5, 3, 8, 0xB6}, {1, 1, 16, 0xFFFF}, {7, 0, 8, 0},       {200, 8, 0, 0},
    };
    // The streamed message names the failing case, since the cases carry no names.
    for (const Case& c : cases)
        EXPECT_EQ(ScaleChannel(c.value, c.from, c.to), c.expected)
            << c.value << " from " << c.from << " to " << c.to;
}

// Each palette entry keeps red in its low byte, green next and blue above, while the display bytes
// come out blue, green, red.
TEST(PixelConversionTest, IndexedIntoDisplayIgnoresPadding)
{
    GrPalette palette(0, 256);
    for (u32 i = 0; i < 256; ++i)
        palette.SetEntry(i, i | (255 - i) << 8 | (i ^ 0x55) << 16);
    // Two rows of three indexes, one padding byte each.
    const u8 bits[] = {1, 2, 3, 200, 4, 5, 6, 201};
    static_assert(sizeof(bits) == 8);
    const PixelFormat indexed(8, 0, 0, 0, 0);
    // The description takes width, height, pitch, format and palette; a pitch of 4 for three 8-bit
    // pixels leaves one padding byte per row.
    const ImageDesc src(3, 2, 4, &indexed, &palette);
    const PixelFormat display = PixelFormat::Display();
    // A pitch of 12 packs the three 4-byte display pixels with no padding.
    const ImageDesc dst(3, 2, 12, &display, nullptr);
    // Filling with 0xEE makes any write to a display pixel's fourth byte visible.
    std::vector<u8> out(24, 0xEE);
    // Padding values 200 and 201 have palette entries, so if they were read as pixels the second
    // row would come out shifted.
    dst.CopyPixels(out.data(), src, bits);
    const u8 indexes[] = {1, 2, 3, 4, 5, 6};
    for (int p = 0; p < 6; ++p) {
        const u32 i = indexes[p];
        EXPECT_EQ(out[size_t(4 * p)], i ^ 0x55);     // blue
        EXPECT_EQ(out[size_t(4 * p + 1)], 255 - i);  // green
        EXPECT_EQ(out[size_t(4 * p + 2)], i);        // red
        EXPECT_EQ(out[size_t(4 * p + 3)], 0xEE);     // untouched
    }
}

// A 24-bit pixel stored as 0x10, 0x20, 0x30 reads as 0x302010, so its blue mask 0xFF picks the
// first byte and blue stays first in the display layout.
TEST(PixelConversionTest, KnownLayoutsIntoDisplay)
{
    struct Case
    {
        const char* name;
        PixelFormat format;
        std::vector<u8> pixel;
        u8 blue, green, red;
    };
    // The 5-5-5 pixel 0x4210 holds 16 in each channel, which widens to 132; the 4-4-4-4 pixel
    // 0x3B9A holds alpha 3, red B, green 9 and blue A.
    const Case cases[] = {
        {"24", PixelFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), {0x10, 0x20, 0x30}, 0x10, 0x20, 0x30},
        {"5-6-5 white", PixelFormat(16, 0xF800, 0x7E0, 0x1F, 0), {0xFF, 0xFF}, 255, 255, 255},
        {"5-6-5 red", PixelFormat(16, 0xF800, 0x7E0, 0x1F, 0), {0x00, 0xF8}, 0, 0, 255},
        {"5-5-5 mid", PixelFormat(15, 0x7C00, 0x3E0, 0x1F, 0), {0x10, 0x42}, 132, 132, 132},
        {"4-4-4-4", PixelFormat(16, 0xF00, 0xF0, 0xF, 0xF000), {0x9A, 0x3B}, 0xAA, 0x99, 0xBB},
    };
    const PixelFormat display = PixelFormat::Display();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> out(4, 0x77);
        // A source pitch of 0 is enough here because only one row is read.
        ConvertPixels(display, out.data(), 4, 4, nullptr, 0, 0, c.format, c.pixel.data(), 0,
                      c.pixel.size(), nullptr, 0, 0, 1, 1);
        // The fourth byte stays 0x77 even for the 4-4-4-4 pixel, so its alpha does not reach the
        // display layout.
        EXPECT_EQ(out, (std::vector<u8>{c.blue, c.green, c.red, 0x77}));
    }
}

// Bytes 0x12 and 0x30 hold indexes 1, 2 and 3 in their high nibble first; the palette gives red
// values 0x10, 0x20 and 0x30, which land in byte 2 of each display pixel.
TEST(PixelConversionTest, SubBytePixelsStartAtTheHighBits)
{
    GrPalette palette(0, 16);
    for (u32 i = 0; i < 16; ++i)
        palette.SetEntry(i, i * 0x10);
    const PixelFormat nibbles(4, 0, 0, 0, 0);
    const u8 bits[] = {0x12, 0x30};
    std::vector<u8> out(12, 0);
    ConvertPixels(PixelFormat::Display(), out.data(), 12, 12, nullptr, 0, 0, nibbles, bits, 2, 2,
                  &palette, 0, 0, 3, 1);
    EXPECT_EQ(out[2], 0x10);
    EXPECT_EQ(out[6], 0x20);
    EXPECT_EQ(out[10], 0x30);

    // Writing 1-bit pixels: pixel 0 is bit 7.
    GrPalette twoColours(0, 2);
    twoColours.SetEntry(1, 0xFFFFFF);
    // White, black, white become indexes 1, 0, 1 in bits 7, 6 and 5, i.e. 1010 0000 = 0xA0.
    const u8 white[] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    u8 packed[1] = {0x00};
    ConvertPixels(PixelFormat(1, 0, 0, 0, 0), packed, 1, 1, &twoColours, 0, 0,
                  PixelFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), white, 9, 9, nullptr, 0, 0, 3, 1);
    EXPECT_EQ(packed[0], 0xA0);
}

// Each format's alpha field is widened to eight bits: 0x8 from four bits gives 0x88, and a set
// one-bit field gives 255.
TEST(PixelConversionTest, AlphaIntoTheAlphaPlane)
{
    struct Case
    {
        const char* name;
        PixelFormat format;
        std::vector<u8> pixels;
        std::vector<u8> alpha;
    };
    const Case cases[] = {
        {"32", PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         {1, 2, 3, 0x40, 5, 6, 7, 0xFE}, {0x40, 0xFE}},
        // A one-bit alpha becomes transparent or opaque, not 0 or 1.
        {"1-5-5-5", PixelFormat(15, 0x7C00, 0x3E0, 0x1F, 0x8000), {0xFF, 0xFF, 0xFF, 0x7F},
         {255, 0}},
        {"4-4-4-4", PixelFormat(16, 0xF00, 0xF0, 0xF, 0xF000), {0, 0x80, 0, 0xF0}, {0x88, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> out(2, 0x33);
        // Width 2 and one row: each case's pixel bytes hold exactly two pixels, and the plane
        // takes one byte for each.
        ConvertPixels(PixelFormat::AlphaPlane(), out.data(), 2, 2, nullptr, 0, 0, c.format,
                      c.pixels.data(), 0, c.pixels.size(), nullptr, 0, 0, 2, 1);
        EXPECT_EQ(out, c.alpha);
    }
}

// Row 0 holds indexes 0, 9, 1 with only two entries: pixel 0 is written, and the valid index 1
// after the failure is not; row 1 still converts in full. Both routes must agree.
TEST(PixelConversionTest, FailedPaletteLookupEndsOnlyThatRow)
{
    GrPalette palette(0, 2);
    palette.SetEntry(0, 0x0000FF);
    palette.SetEntry(1, 0x00FF00);
    const u8 bits[] = {0, 9, 1, 1, 0, 1};
    static_assert(sizeof(bits) == 6);
    const PixelFormat indexed(8, 0, 0, 0, 0);
    for (bool generic : {false, true}) {
        std::vector<u8> out(24, 0xAA);
        (generic ? ConvertPixelsGeneric : ConvertPixels)(
            PixelFormat::Display(), out.data(), 12, out.size(), nullptr, 0, 0, indexed, bits, 3,
            sizeof(bits), &palette, 0, 0, 3, 2);
        // Entry 0 is red (bytes 0, 0, 0xFF) and entry 1 green (0, 0xFF, 0); 0xAA marks bytes left
        // as they were.
        const std::vector<u8> expected = {0, 0, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                                          0xAA, 0xAA, 0xAA, 0xAA, 0, 0xFF, 0, 0xAA,
                                          0, 0, 0xFF, 0xAA, 0, 0xFF, 0, 0xAA};
        EXPECT_EQ(out, expected);
    }
}

// Four 24-bit pixels a row, packed at pitch 12; the display rows sit at pitch 16.
TEST(PixelConversionTest, StopsAtTheBufferEnds)
{
    const PixelFormat rgb(24, 0xFF0000, 0xFF00, 0xFF, 0);
    const std::vector<u8> src(3 * 4 * 2, 0x11);
    // Room for 1 row and 2 whole pixels of the second one (and a partial third).
    std::vector<u8> dst(16 + 8 + 3, 0);
    ConvertPixels(PixelFormat::Display(), dst.data(), 16, dst.size(), nullptr, 0, 0, rgb,
                  src.data(), 12, src.size(), nullptr, 0, 0, 4, 2);
    // Byte 20 starts the second pixel of row 1, which fits whole.
    EXPECT_EQ(dst[16 + 4], 0x11);
    EXPECT_EQ(dst[16 + 8], 0); // the partial pixel is not written
    // A source that ends after five pixels.
    std::vector<u8> dst2(32, 0);
    const std::vector<u8> shortSrc(15, 0x22);
    // Fifteen source bytes hold row 0's four pixels (12 bytes) and a single pixel of row 1
    // starting at byte 12.
    ConvertPixels(PixelFormat::Display(), dst2.data(), 16, dst2.size(), nullptr, 0, 0, rgb,
                  shortSrc.data(), 12, shortSrc.size(), nullptr, 0, 0, 4, 2);
    // Byte 16 is row 1's first pixel, made from the lone fifth source pixel; byte 20, its second
    // pixel, stays 0.
    EXPECT_EQ(dst2[16], 0x22);
    EXPECT_EQ(dst2[20], 0);
}

// No assertions are made on the outputs: each case passes if the calls stay inside src and dst,
// which a memory checker such as AddressSanitizer reports on.
TEST(PixelConversionTest, HostileDescriptionsTouchNothingOutside)
{
    const std::vector<u8> src(16, 0x5A);
    std::vector<u8> dst(16, 0);
    struct Case
    {
        const char* name;
        PixelFormat srcFormat;
        u32 srcPitch, srcX, srcY, width, height;
    };
    // Masks above the pixel's bits, offsets near the top of u32, a maximal pitch and width, and
    // depths of 0 and 64 bits.
    const Case cases[] = {
        {"masks beyond the pixel", PixelFormat(16, 0xFF000000, 0xFF0000, 0xFF, 0), 4, 0, 0, 4, 4},
        {"huge offsets", PixelFormat(8, 0, 0, 0, 0xFF), 4, 0xFFFFFFF0u, 0xFFFFFFF0u, 4, 4},
        {"huge sizes", PixelFormat(8, 0, 0, 0, 0xFF), 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 0x100000},
        {"zero bits", PixelFormat(0, 0, 0, 0, 0xFF), 4, 0, 0, 4, 4},
        {"64 bits", PixelFormat(64, 0, 0, 0, 0xFF), 4, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertPixels(PixelFormat::AlphaPlane(), dst.data(), 4, dst.size(), nullptr, 0, 0,
                      c.srcFormat, src.data(), c.srcPitch, src.size(), nullptr, c.srcX, c.srcY,
                      c.width, c.height);
        ConvertPixelsGeneric(PixelFormat::Display(), dst.data(), 4, dst.size(), nullptr, 0, 0,
                             c.srcFormat, src.data(), c.srcPitch, src.size(), nullptr, c.srcX,
                             c.srcY, c.width, c.height);
    }
    // The field outside the pixel counts as absent: the red and green bytes are written as 0.
    std::vector<u8> one(4, 0x99);
    ConvertPixels(PixelFormat::Display(), one.data(), 4, 4, nullptr, 0, 0,
                  PixelFormat(16, 0xFF000000, 0xFF0000, 0xFF, 0), src.data(), 2, 2, nullptr, 0,
                  0, 1, 1);
    // Blue is 0x5A from the low byte of the 0x5A5A pixel, and the fourth byte keeps its 0x99.
    EXPECT_EQ(one, (std::vector<u8>{0x5A, 0, 0, 0x99}));
}

// Colours matched against a destination palette are first widened to eight bits per channel.
TEST(PixelConversionTest, DestinationPaletteGetsEightBitChannels)
{
    GrPalette palette(0, 3);
    palette.SetEntry(0, 0x000000);
    palette.SetEntry(1, 0x202020);
    palette.SetEntry(2, 0xFFFFFF);
    // A 5-6-5 white is (255, 255, 255) only once scaled; raw it would be (31, 63, 31).
    const u8 white[] = {0xFF, 0xFF};
    // Starting from 0x77 makes a skipped write show.
    u8 index[1] = {0x77};
    ConvertPixels(PixelFormat(8, 0, 0, 0, 0), index, 1, 1, &palette, 0, 0,
                  PixelFormat(16, 0xF800, 0x7E0, 0x1F, 0), white, 2, 2, nullptr, 0, 0, 1, 1);
    EXPECT_EQ(index[0], 2);
}

namespace {

// Pixel number k of a row of bitsPerPixel-bit pixels packed from the most significant bit down,
// running on across byte boundaries.
u32 StreamPixel(const u8* row, u32 k, u32 bitsPerPixel)
{
    // Bit j of the row is bit 7 - j % 8 of byte j / 8; for 3 bits and k = 2 that takes bits 1 and
    // 0 of byte 0, then bit 7 of byte 1.
    u32 value = 0;
    for (u32 j = k * bitsPerPixel; j < (k + 1) * bitsPerPixel; ++j)
        value = value << 1 | ((row[j / 8] >> (7 - j % 8)) & 1);
    return value;
}

} // namespace

// Pixels of 3, 5, 6 and 7 bits straddle bytes. Each buffer below ends exactly at the last byte
// the pixels need, so any read or write past it shows under AddressSanitizer.
TEST(PixelConversionTest, StraddlingSubBytePixelsStayInsideTheBuffer)
{
    // A fixed seed again keeps the source bits the same on every run.
    std::mt19937 random(77);
    for (u32 bpp : {3u, 5u, 6u, 7u}) {
        for (u32 width : {1u, 5u, 8u, 13u}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, width " << width);
            const PixelFormat indexed(bpp, 0, 0, 0, 0);
            // The pitch is exactly the row's bytes, so the last byte of the last row is the last
            // byte of the buffer.
            const u32 pitch = indexed.RowBytes(width);
            const u32 height = 3;
            // A full palette of 2^bpp entries means no lookup fails, so every pixel is written.
            GrPalette palette(0, 1u << bpp);
            for (u32 i = 0; i < (1u << bpp); ++i)
                palette.SetEntry(i, (i * 0x030507u) & 0xFFFFFF);
            std::vector<u8> source = RandomBytes(u64(pitch) * height, random);

            // Reading: every pixel is its palette colour in the display layout.
            for (bool generic : {false, true}) {
                std::vector<u8> shown(u64(width) * 4 * height, 0xEE);
                (generic ? ConvertPixelsGeneric : ConvertPixels)(
                    PixelFormat::Display(), shown.data(), width * 4, shown.size(), nullptr, 0, 0,
                    indexed, source.data(), pitch, source.size(), &palette, 0, 0, width, height);
                for (u32 y = 0; y < height; ++y) {
                    for (u32 x = 0; x < width; ++x) {
                        const u32 colour =
                            (StreamPixel(source.data() + y * pitch, x, bpp) * 0x030507u) & 0xFFFFFF;
                        const u8* out = shown.data() + 4 * (u64(y) * width + x);
                        ASSERT_EQ(out[0], (colour >> 16) & 0xFF) << x << ", " << y;
                        ASSERT_EQ(out[1], (colour >> 8) & 0xFF);
                        ASSERT_EQ(out[2], colour & 0xFF);
                        ASSERT_EQ(out[3], 0xEE);
                    }
                }
            }

            // Writing through a destination palette puts back the same indexes and leaves the
            // bits after the last pixel of each row alone.
            std::vector<u8> display(u64(width) * 4 * height);
            ConvertPixels(PixelFormat::Display(), display.data(), width * 4, display.size(),
                          nullptr, 0, 0, indexed, source.data(), pitch, source.size(), &palette, 0,
                          0, width, height);
            // Random starting bits make untouched spare bits checkable against before.
            std::vector<u8> written(source.size());
            for (u8& b : written)
                b = u8(~random());
            const std::vector<u8> before = written;
            // Every display colour is an exact palette entry, so each pixel should write back the
            // index it was read from.
            ConvertPixels(indexed, written.data(), pitch, written.size(), &palette, 0, 0,
                          PixelFormat::Display(), display.data(), width * 4, display.size(),
                          nullptr, 0, 0, width, height);
            // For width 5 at 3 bits, 15 bits are used, 15 % 8 = 7, and the spare mask is (1 << 1)
            // - 1 = 1, the lowest bit of the row's last byte.
            const u32 usedBits = width * bpp;
            for (u32 y = 0; y < height; ++y) {
                const u8* row = written.data() + y * pitch;
                for (u32 x = 0; x < width; ++x)
                    ASSERT_EQ(StreamPixel(row, x, bpp),
                              StreamPixel(source.data() + y * pitch, x, bpp))
                        << x << ", " << y;
                if (usedBits % 8 != 0) {
                    const u8 spare = u8((1u << (8 - usedBits % 8)) - 1);
                    // Only the spare bits of the last byte are compared; the used bits were
                    // checked pixel by pixel above.
                    EXPECT_EQ(row[pitch - 1] & spare, before[y * pitch + pitch - 1] & spare);
                }
            }
        }
    }
}

/*
 * Tests a BMP codec and its lower-level reader, BmpRead. Files are built in memory with BuildBmp,
 * with CoreBmp and ShortenHeader for the shorter header versions, or by patching one fixed 2 x 2
 * file. They are fed to the codec through a ByteStream, or straight to BmpRead through a callback
 * reader that records its largest read. Results are checked as 0xRRGGBB display pixels and alpha
 * bytes, in memory order with the bottom row first. Images and reader results are held in
 * unique_ptrs whose deleters call Release or BmpFree, so a failing ASSERT still frees them.
 */
#include "bmp_builder.h"
#include "byte_stream.h"

#include "formats/bmp/bmp_codec.h"
#include "formats/bmp/bmp_read.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/image_desc.h"
#include "image/surface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Deleter that hands an image back through Release rather than delete, so ImagePtr can own what
// the codec's Load returns.
struct ImageReleaser
{
    void operator()(Image* image) const
    {
        if (image) image->Release();
    }
};
using ImagePtr = std::unique_ptr<Image, ImageReleaser>;

// Frees a BmpRead result through BmpFree, the release call these tests pair with BmpRead.
struct BmpDataDeleter
{
    void operator()(BmpData* data) const { BmpFree(data); }
};
using BmpDataPtr = std::unique_ptr<BmpData, BmpDataDeleter>;

// The stream exists only for this call, so the returned image has been built before the stream
// goes away. A null result from Load becomes an empty ImagePtr, which the tests compare with
// nullptr.
ImagePtr LoadBytes(BmpCodec& codec, const QByteArray& bytes)
{
    ByteStream stream(bytes);
    return ImagePtr(codec.Load(&stream));
}

// Probes with no item. The default kind mask is 2, the kind the codec reports from GetKind in the
// table test near the end.
bool ProbeBytes(BmpCodec& codec, const QByteArray& bytes, u32 kindMask = 2)
{
    ByteStream stream(bytes);
    return codec.Probe(nullptr, &stream, kindMask);
}

// A reader over bytes that remembers the largest single read it was asked for.
struct CountingReader
{
    // Must stay the first member. The callbacks cast the BmpReader* they receive back to
    // CountingReader*, and that only reaches this struct while reader sits at its start.
    BmpReader reader;
    const QByteArray* bytes;
    // Moved freely by seek, even past the end. Read is what clamps it against the data.
    u64 position = 0;
    u64 largestRequest = 0;
};

// Runs BmpRead over the bytes with no codec or Stream in between. Through the optional
// out-parameter, the hostile-header test learns the largest single read that BmpRead asked for.
BmpDataPtr ReadBytes(const QByteArray& bytes, u64* largestRequest = nullptr)
{
    // Brace-initialised so the counters start at zero and the callbacks start empty before they
    // are filled in below.
    CountingReader counting{};
    counting.bytes = &bytes;
    counting.reader.read = [](BmpReader* r, void* to, u32 count) -> u32 {
        auto* self = reinterpret_cast<CountingReader*>(r);
        // Recorded before clamping, so this keeps the size BmpRead asked for, not what was left to
        // give.
        self->largestRequest = std::max<u64>(self->largestRequest, count);
        const u64 size = u64(self->bytes->size());
        // A position at or past the end leaves nothing to read. For example, size 70 and position
        // 80 give left 0 and a zero-byte read, with no unsigned wrap.
        const u64 left = self->position < size ? size - self->position : 0;
        // A return shorter than count is how the reader sees the end of the data.
        const u32 n = u32(std::min<u64>(count, left));
        std::memcpy(to, self->bytes->constData() + self->position, n);
        self->position += n;
        return n;
    };
    counting.reader.size = [](BmpReader* r) -> u64 {
        return u64(reinterpret_cast<CountingReader*>(r)->bytes->size());
    };
    // Accepts any position and always reports success. Out-of-range positions only show up as
    // empty reads.
    counting.reader.seek = [](BmpReader* r, u64 position) {
        reinterpret_cast<CountingReader*>(r)->position = position;
        return true;
    };
    // BmpRead gets the address of counting.reader, which is also the address of counting.
    BmpDataPtr data(BmpRead(&counting.reader));
    // Filled in whether or not BmpRead succeeded. The hostile-header test reads it after failures.
    if (largestRequest) *largestRequest = counting.largestRequest;
    return data;
}

// Null when the image has no current frame. The tests only build single-picture files.
Surface* OnlySurface(Image& image)
{
    Frame* frame = image.GetCurrentFrame();
    return frame ? frame->GetCurrentSurface() : nullptr;
}

// Display pixels as 0xRRGGBB, in memory order (bottom row first).
std::vector<u32> DisplayPixels(Surface& surface)
{
    // Takes width times height 4-byte words with no row padding, so it relies on a display bitmap
    // of 32 bits a pixel. A 3 x 2 surface gives 6 words. The top byte is masked off here; other
    // tests check that it stays zero.
    const BitmapInfoHeader& header = surface.GetDisplayHeader();
    const u32 count = u32(header.biWidth) * u32(header.biHeight);
    std::vector<u32> out(count);
    const u8* bits = surface.LockBits();
    for (u32 i = 0; i < count; ++i) {
        u32 word;
        // Copied with memcpy so the read needs no alignment of the locked bits.
        std::memcpy(&word, bits + 4 * i, 4);
        out[i] = word & 0xFFFFFF;
    }
    return out;
}

// Little-endian, low byte first: Le16({0x7C00}) gives the bytes 00 7C.
std::vector<u8> Le16(std::initializer_list<u16> values)
{
    std::vector<u8> out;
    for (u16 v : values) {
        out.push_back(u8(v));
        out.push_back(u8(v >> 8));
    }
    return out;
}

// Little-endian, low byte first: Le32({0x00123456}) gives the bytes 56 34 12 00.
std::vector<u8> Le32(std::initializer_list<u32> values)
{
    std::vector<u8> out;
    for (u32 v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(u8(v >> (8 * i)));
    return out;
}

// Sixteen display colours for the 4-bit cases. Index 9 is 0xFF0000, 12 is 0x0000FF and 15 is
// 0xFFFFFF.
const std::vector<u32> kSixteen = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// A reversed grey ramp, so index 0 is white and 255 is black. Index 1 gives 0x010101 * 254 =
// 0xFEFEFE, and index 128 gives 0x7F7F7F.
std::vector<u32> Grey256()
{
    std::vector<u32> palette(256);
    for (u32 i = 0; i < 256; ++i)
        palette[i] = 0x010101 * (255 - i);
    return palette;
}

// One loading case: a name for SCOPED_TRACE, a layout for BuildBmp and the colours the loader must
// produce.
struct DepthCase
{
    const char* name;
    BmpLayout layout;
    // Display colours in memory order, bottom row first.
    std::vector<u32> expected;
};

std::vector<DepthCase> DepthCases()
{
    std::vector<DepthCase> cases;
    {
        BmpLayout s;
        s.bits = 1;
        s.width = 3;
        s.height = 2;
        s.palette = {0x102030, 0xF0E0D0};
        // The first stored row is the bottom one, and pixels run from the top bit down. So 0b101
        // gives entries 1, 0, 1 for the bottom row, and 0b010 gives 0, 1, 0 for the top.
        s.rows = {{0b10100000}, {0b01000000}};
        cases.push_back({"1 bit", s, {0xF0E0D0, 0x102030, 0xF0E0D0, 0x102030, 0xF0E0D0, 0x102030}});
    }
    {
        BmpLayout s;
        s.bits = 2;
        s.width = 3;
        s.height = 1;
        s.palette = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
        // Pixels 00, 01 and 10 give entries 0, 1 and 2. The last pair, 11, lies past width 3 and
        // must not show.
        s.rows = {{0b00011011}};
        cases.push_back({"2 bit", s, {0x000000, 0x555555, 0xAAAAAA}});
    }
    {
        // biClrUsed says 6, yet the table holds 16 entries and index 12 is used.
        BmpLayout s;
        s.bits = 4;
        s.width = 3;
        s.height = 2;
        s.clrUsed = 6;
        s.palette = kSixteen;
        // Nibbles 1, C and F give 0x800000, 0x0000FF and 0xFFFFFF on the bottom row. Nibbles 5, 9
        // and 0 give 0x800080, 0xFF0000 and 0x000000.
        s.rows = {{0x1C, 0xF0}, {0x59, 0x00}};
        cases.push_back({"4 bit, biClrUsed 6",
                         s,
                         {0x800000, 0x0000FF, 0xFFFFFF, 0x800080, 0xFF0000, 0x000000}});
    }
    {
        BmpLayout s;
        s.bits = 8;
        s.width = 3;
        s.height = 2;
        s.palette = Grey256();
        // Through Grey256, 7 maps to 248 (0xF8F8F8) and 64 maps to 191 (0xBFBFBF).
        s.rows = {{0, 1, 255}, {128, 7, 64}};
        cases.push_back({"8 bit", s, {0xFFFFFF, 0xFEFEFE, 0x000000, 0x7F7F7F, 0xF8F8F8, 0xBFBFBF}});
    }
    {
        BmpLayout s;
        s.bits = 16;
        s.width = 3;
        s.height = 1;
        s.rows = {Le16({0x7C00, 0x03E0, 0x801F})}; // the top bit is unused in 5-5-5
        // With no bit fields, 16 bits means 5-5-5, and a full 5-bit field widens to 0xFF.
        cases.push_back({"16 bit 5-5-5 default", s, {0xFF0000, 0x00FF00, 0x0000FF}});
    }
    {
        BmpLayout s;
        s.bits = 16;
        s.width = 3;
        s.height = 2;
        s.compression = 3;
        s.masks = {0xF800, 0x07E0, 0x001F};
        // 0x8410 has 16 in each 5-bit field and 32 in the 6-bit field. Bit replication widens 16
        // to 128|4 = 0x84 and 32 to 128|2 = 0x82, which gives 0x848284.
        s.rows = {Le16({0xF800, 0x07E0, 0x001F}), Le16({0xFFFF, 0x0000, 0x8410})};
        cases.push_back({"16 bit 5-6-5 bit fields",
                         s,
                         {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x848284}});
    }
    {
        BmpLayout s;
        s.bits = 16;
        s.width = 3;
        s.height = 1;
        s.headerSize = 124;
        s.compression = 3;
        s.masks = {0xF800, 0x07E0, 0x001F, 0};
        s.rows = {Le16({0xF800, 0x07E0, 0x001F})};
        cases.push_back({"16 bit 5-6-5, 124-byte header", s, {0xFF0000, 0x00FF00, 0x0000FF}});
    }
    {
        // An alpha field that is zero everywhere: opaque.
        BmpLayout s;
        s.bits = 16;
        s.width = 2;
        s.height = 1;
        s.headerSize = 108;
        s.compression = 3;
        s.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
        s.rows = {Le16({0x7C00, 0x03E0})};
        cases.push_back(
            {"16 bit 1-5-5-5, 108-byte header, alpha all zero", s, {0xFF0000, 0x00FF00}});
    }
    {
        BmpLayout s;
        s.bits = 32;
        s.width = 2;
        s.height = 1;
        s.headerSize = 124;
        s.compression = 3;
        s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        // With every alpha value zero, the case expects no alpha plane, as the test loop checks
        // through GetAlphaDC.
        s.rows = {Le32({0x00123456, 0x00ABCDEF})};
        cases.push_back(
            {"32 bit 8-8-8-8, 124-byte header, alpha all zero", s, {0x123456, 0xABCDEF}});
    }
    {
        BmpLayout s;
        s.bits = 24;
        s.width = 3;
        s.height = 2;
        s.rows = {{0x01, 0x02, 0x03, 0x10, 0x20, 0x30, 0xAA, 0xBB, 0xCC},
                  {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF}};
        cases.push_back(
            {"24 bit", s, {0x030201, 0x302010, 0xCCBBAA, 0x0000FF, 0x00FF00, 0xFF0000}});
    }
    {
        BmpLayout s;
        s.bits = 32;
        s.width = 2;
        s.height = 1;
        // Without bit fields the top byte 0xFF is ignored: 0xFFABCDEF shows as 0xABCDEF, and there
        // is no alpha plane.
        s.rows = {Le32({0x00123456, 0xFFABCDEF})};
        cases.push_back({"32 bit default", s, {0x123456, 0xABCDEF}});
    }
    {
        // Channels in an unusual order: only the masks can tell.
        BmpLayout s;
        s.bits = 32;
        s.width = 2;
        s.height = 1;
        s.compression = 3;
        s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        s.rows = {Le32({0x00123456, 0x000000FF})};
        // Red sits in the low byte, so 0x00123456 gives red 0x56, green 0x34 and blue 0x12. That
        // reads as 0x563412.
        cases.push_back({"32 bit bit fields, 40-byte header", s, {0x563412, 0xFF0000}});
    }
    {
        BmpLayout s;
        s.bits = 32;
        s.width = 2;
        s.height = 1;
        s.headerSize = 124;
        s.compression = 3;
        s.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0};
        // Red takes the top byte here: 0x12345600 gives 0x123456 and 0xFF000000 gives pure red.
        s.rows = {Le32({0x12345600, 0xFF000000})};
        cases.push_back({"32 bit bit fields, 124-byte header", s, {0x123456, 0xFF0000}});
    }
    {
        BmpLayout s;
        s.bits = 32;
        s.width = 1;
        s.height = 1;
        s.headerSize = 52;
        s.compression = 3;
        s.masks = {0x0000FF00, 0x00FF0000, 0xFF000000};
        // Masks one byte apart: 0x11223300 gives red 0x33, green 0x22 and blue 0x11.
        s.rows = {Le32({0x11223300})};
        cases.push_back({"32 bit bit fields, 52-byte header", s, {0x332211}});
    }
    {
        // Top-down: the first stored row is the top one.
        BmpLayout s;
        s.bits = 24;
        s.width = 1;
        s.height = -3;
        s.rows = {{0, 0, 0xFF}, {0, 0xFF, 0}, {0xFF, 0, 0}};
        // Stored rows are red, green and blue from the top. Memory order starts at the bottom, so
        // blue comes first: the loader flips top-down files.
        cases.push_back({"24 bit top-down", s, {0x0000FF, 0x00FF00, 0xFF0000}});
    }
    {
        BmpLayout s;
        s.bits = 8;
        s.width = 2;
        s.height = -2;
        s.palette = Grey256();
        s.rows = {{0, 1}, {2, 3}};
        // Stored top row {0, 1} and bottom row {2, 3} land in memory as 2, 3, 0, 1.
        cases.push_back({"8 bit top-down", s, {0xFDFDFD, 0xFCFCFC, 0xFFFFFF, 0xFEFEFE}});
    }
    return cases;
}

TEST(BmpCodecLoad, EveryDepthAndHeaderGivesTheFileColours)
{
    BmpCodec codec;
    for (const DepthCase& c : DepthCases()) {
        SCOPED_TRACE(c.name);
        ImagePtr image = LoadBytes(codec, BuildBmp(c.layout));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetFormat(), &codec);
        Surface* surface = OnlySurface(*image);
        ASSERT_NE(surface, nullptr);
        const BitmapInfoHeader& header = surface->GetDisplayHeader();
        EXPECT_EQ(header.biWidth, c.layout.width);
        // The display height is always positive, whatever the sign of the file's height: a layout
        // height of -3 expects 3.
        EXPECT_EQ(header.biHeight, c.layout.height < 0 ? -c.layout.height : c.layout.height);
        EXPECT_EQ(surface->GetSourceBitDepth(), c.layout.bits);
        // None of these cases has any non-zero alpha, so none may get an alpha plane.
        EXPECT_EQ(surface->GetAlphaDC(), nullptr);
        QString text;
        EXPECT_TRUE(surface->GetInfo(0, text));
        // The bit-field cases also report "Uncompressed", not a bit-field name.
        EXPECT_EQ(text, QStringLiteral("Uncompressed"));
        EXPECT_EQ(DisplayPixels(*surface), c.expected);
    }
}

// Pictures taller than one read of the loader: rows must land in order across the reads, both
// row orders and the 8, 24 and 32-bit layouts. The display bitmap is large enough (above 4 MiB)
// for the loader to ask for large pages.
TEST(BmpCodecLoad, RowsSpanningSeveralReadsLandInPlace)
{
    constexpr i32 kWidth = 1001;  // 24-bit rows of 3003 bytes and one byte of padding
    constexpr i32 kHeight = 1100; // several reads of about 256 KiB, the last one partial
    // The colour of pixel x of memory row m (the picture's m-th row from the bottom).
    auto colour = [](u32 x, u32 m) {
        // Mixes x and m into all three channels so that a row landing in the wrong place changes
        // the colours.
        return ((x * 7 + m * 13) & 0xFF) << 16 | ((m * 5) & 0xFF) << 8 | ((x ^ m) & 0xFF);
    };
    auto index = [](u32 x, u32 m) { return (x + 3 * m) & 0xFF; };
    const std::vector<u32> grey = Grey256();
    struct Case
    {
        const char* name;
        u16 bits;
        bool topDown;
    };
    // The 24-bit rows take 3004 bytes, the 32-bit rows 4004 and the 8-bit rows 1004, so each depth
    // splits the reads at different points.
    const Case cases[] = {
        {"24 bit bottom-up", 24, false}, {"24 bit top-down", 24, true},
        {"32 bit bottom-up", 32, false}, {"32 bit top-down", 32, true},
        {"8 bit bottom-up", 8, false},   {"8 bit top-down", 8, true},
    };
    BmpCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout s;
        s.bits = c.bits;
        s.width = kWidth;
        s.height = c.topDown ? -kHeight : kHeight;
        if (c.bits == 8) s.palette = grey;
        std::vector<u32> expected(u64(kWidth) * kHeight);
        for (u32 stored = 0; stored < u32(kHeight); ++stored) {
            // Stored row 0 of a top-down file is memory row 1099, its top row. A bottom-up file
            // stores memory row m at position m.
            const u32 m = c.topDown ? u32(kHeight) - 1 - stored : stored;
            std::vector<u8> row;
            for (u32 x = 0; x < u32(kWidth); ++x) {
                u32 rgb;
                if (c.bits == 8) {
                    row.push_back(u8(index(x, m)));
                    rgb = grey[index(x, m)];
                } else {
                    rgb = colour(x, m);
                    row.push_back(u8(rgb));
                    row.push_back(u8(rgb >> 8));
                    row.push_back(u8(rgb >> 16));
                    if (c.bits == 32) row.push_back(0xA5); // not alpha: must not show
                }
                // The expected colours are indexed by memory row, so both row orders must come out
                // the same.
                expected[u64(m) * kWidth + x] = rgb;
            }
            s.rows.push_back(std::move(row));
        }
        ImagePtr image = LoadBytes(codec, BuildBmp(s));
        ASSERT_TRUE(image);
        Surface* surface = OnlySurface(*image);
        ASSERT_NE(surface, nullptr);
        // EXPECT_TRUE on == keeps a failure from printing both 1,101,100-entry vectors.
        EXPECT_TRUE(DisplayPixels(*surface) == expected);
        // The unused byte of every display pixel stays zero.
        const u8* bits = surface->LockBits();
        u64 nonzero = 0;
        for (u64 i = 0; i < expected.size(); ++i)
            nonzero += bits[4 * i + 3] != 0;
        EXPECT_EQ(nonzero, 0u);
        ImageDesc desc;
        ASSERT_TRUE(surface->GetSourceDesc(desc));
        EXPECT_EQ(desc.GetWidth(), u32(kWidth));
        EXPECT_EQ(desc.GetHeight(), u32(kHeight));
        // The source description keeps the file's own depth, so 8 for the indexed case, while the
        // display stays at four bytes a pixel.
        EXPECT_EQ(desc.GetPixelFormat()->BitsPerPixel(), c.bits);
    }
}

// A stream whose size promises more than it delivers: the rows run short in the middle.
class ShortStream : public ByteStream
{
public:
    // Claims the full size while holding only a prefix, so checks based on the size pass and the
    // load must fail on the short reads themselves.
    ShortStream(QByteArray bytes, u64 claimedSize)
        : ByteStream(std::move(bytes)), m_claimedSize(claimedSize)
    {
    }
    u64 GetSize() override { return m_claimedSize; }

private:
    u64 m_claimedSize;
};

TEST(BmpCodecLoad, RowsEndingBeforeTheClaimedSizeFail)
{
    BmpLayout s;
    s.width = 300;
    s.height = 1000;
    s.rows.assign(1000, std::vector<u8>(900, 0x40));
    const QByteArray bytes = BuildBmp(s);
    BmpCodec codec;
    // Cuts ten bytes into the pixels after the 54 header bytes, at half the file and one byte
    // short of the end.
    for (qsizetype cut : {qsizetype(54 + 10), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        ShortStream stream(bytes.left(cut), u64(bytes.size()));
        EXPECT_EQ(ImagePtr(codec.Load(&stream)), nullptr);
    }
}

// The expected masks, in red, green, blue, alpha order.
struct MaskCase
{
    const char* name;
    BmpLayout layout;
    std::array<u32, 4> masks; // red, green, blue, alpha
};

TEST(BmpRead, MasksComeFromWhereTheHeaderVersionKeepsThem)
{
    auto layout = [](u32 headerSize, u16 bits, u32 compression, std::vector<u32> masks) {
        BmpLayout s;
        s.headerSize = headerSize;
        s.bits = bits;
        s.compression = compression;
        s.masks = std::move(masks);
        // One pixel of bits/8 bytes, enough for BmpRead to accept the file.
        s.rows = {std::vector<u8>(bits / 8, 0x5A)};
        return s;
    };
    // Without bit fields, 16 bits reads as 5-5-5 and 24 or 32 bits as 8-8-8, all with no alpha.
    // The 40 and 52-byte headers give no alpha mask, while the 56-byte and longer ones carry it.
    const MaskCase cases[] = {
        {"16 bit default", layout(40, 16, 0, {}), {0x7C00, 0x3E0, 0x1F, 0}},
        {"24 bit default", layout(40, 24, 0, {}), {0xFF0000, 0xFF00, 0xFF, 0}},
        {"32 bit default", layout(40, 32, 0, {}), {0xFF0000, 0xFF00, 0xFF, 0}},
        {"40 bytes, then 12", layout(40, 16, 3, {0xF800, 0x7E0, 0x1F}), {0xF800, 0x7E0, 0x1F, 0}},
        {"52 bytes", layout(52, 32, 3, {0xFF, 0xFF00, 0xFF0000}), {0xFF, 0xFF00, 0xFF0000, 0}},
        {"56 bytes", layout(56, 16, 3, {0xF00, 0xF0, 0xF, 0xF000}), {0xF00, 0xF0, 0xF, 0xF000}},
        {"108 bytes",
         layout(108, 16, 3, {0x7C00, 0x3E0, 0x1F, 0x8000}),
         {0x7C00, 0x3E0, 0x1F, 0x8000}},
        {"124 bytes",
         layout(124, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}),
         {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
        // A version-5 header without bit fields: the masks it carries do not apply.
        {"124 bytes, no bit fields",
         layout(124, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}),
         {0xFF0000, 0xFF00, 0xFF, 0}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpDataPtr data = ReadBytes(BuildBmp(c.layout));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->redMask, c.masks[0]);
        EXPECT_EQ(data->greenMask, c.masks[1]);
        EXPECT_EQ(data->blueMask, c.masks[2]);
        EXPECT_EQ(data->alphaMask, c.masks[3]);
        // The reader keeps the file's header size rather than reporting a widened one.
        EXPECT_EQ(data->InfoHeader().biSize, c.layout.headerSize);
    }
}

TEST(BmpRead, OnePixelWide24BitRowsAdvanceByFourBytes)
{
    BmpLayout s;
    s.bits = 24;
    s.width = 1;
    s.height = 3;
    s.rows = {{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}, {0x77, 0x88, 0x99}};
    const QByteArray bytes = BuildBmp(s);
    BmpDataPtr data = ReadBytes(bytes);
    ASSERT_TRUE(data);
    // One 24-bit pixel is 3 bytes, padded to a stride of 4. Three rows make the 12-byte pixel
    // block, and a 24-bit file has no colour table.
    EXPECT_EQ(data->stride, 4u);
    EXPECT_EQ(data->pixelSize, 12u);
    EXPECT_EQ(data->paletteSize, 0u);
    EXPECT_EQ(data->palette, nullptr);

    BmpCodec codec;
    ImagePtr image = LoadBytes(codec, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(DisplayPixels(*OnlySurface(*image)),
              (std::vector<u32>{0x332211, 0x665544, 0x998877}));
}

TEST(BmpRead, IndexedFilesReadTheWholeTableWhateverBiClrUsedSays)
{
    BmpLayout s;
    s.bits = 4;
    s.width = 1;
    s.height = 1;
    s.clrUsed = 6;
    s.palette = kSixteen;
    s.rows = {{0xF0}};
    BmpDataPtr data = ReadBytes(BuildBmp(s));
    ASSERT_TRUE(data);
    // All 16 entries are read even though biClrUsed is 6. The 4 bytes an entry are why entry 15
    // starts at byte 60.
    EXPECT_EQ(data->paletteSize, 16u);
    // The table sits in the same block as the header, straight after its 40 bytes.
    ASSERT_EQ(data->palette, data->info + 40);
    // The first byte of entry 15 is its blue, 0xFF, from 0xFFFFFF.
    EXPECT_EQ(data->palette[4 * 15], 0xFF);
    // A single 4-bit pixel still pads its row to 4 bytes.
    EXPECT_EQ(data->stride, 4u);
}

TEST(BmpCodecProbe, FollowsTheSignatureSizeAndHeaderRules)
{
    BmpLayout base;
    base.bits = 24;
    base.rows = {{1, 2, 3}};

    struct ProbeCase
    {
        const char* name;
        char signature[2];
        u32 bfSize; // 0: the file's real size
        u32 headerSize;
        bool probes;
        bool loads;
    };
    // Per the table, the loader accepts a file whose signature is BM or whose bfSize matches the
    // real size. The probe also accepts a 40-byte header when both of those fail.
    const ProbeCase cases[] = {
        {"BM, right size", {'B', 'M'}, 0, 40, true, true},
        {"BM, wrong size", {'B', 'M'}, 12345, 40, true, true},
        {"other bytes, right size", {'X', 'Y'}, 0, 40, true, true},
        {"other bytes, right size, 124-byte header", {'X', 'Y'}, 0, 124, true, true},
        // The probe also takes a 40-byte header alone; the loader does not.
        {"other bytes, wrong size, 40-byte header", {'X', 'Y'}, 12345, 40, true, false},
        {"other bytes, wrong size, 124-byte header", {'X', 'Y'}, 12345, 124, false, false},
    };
    BmpCodec codec;
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout s = base;
        s.signature[0] = c.signature[0];
        s.signature[1] = c.signature[1];
        s.bfSize = c.bfSize;
        s.headerSize = c.headerSize;
        const QByteArray bytes = BuildBmp(s);
        EXPECT_EQ(ProbeBytes(codec, bytes), c.probes);
        EXPECT_EQ(LoadBytes(codec, bytes) != nullptr, c.loads);
    }
}

TEST(BmpCodecProbe, NeedsAStreamTheKindAndFiftyFourBytes)
{
    BmpLayout s;
    s.rows = {{1, 2, 3}};
    const QByteArray bytes = BuildBmp(s);
    BmpCodec codec;
    // The codec accepts kind masks 0 and 2 only.
    EXPECT_TRUE(ProbeBytes(codec, bytes, 0));
    EXPECT_FALSE(ProbeBytes(codec, bytes, 1));
    EXPECT_FALSE(ProbeBytes(codec, bytes, 3));
    EXPECT_FALSE(codec.Probe(nullptr, nullptr, 2));
    // 53 bytes is one short of the 54 the probe needs.
    EXPECT_FALSE(ProbeBytes(codec, bytes.left(53)));
    EXPECT_FALSE(ProbeBytes(codec, bytes.left(10)));

    // It reads from where the stream stands and leaves it there.
    ByteStream stream(QByteArray(3, 'z') + bytes);
    ASSERT_TRUE(stream.Seek(3, kSeekBegin));
    EXPECT_TRUE(codec.Probe(nullptr, &stream, 2));
    // The probe read its 54 bytes from position 3 and did not seek back.
    EXPECT_EQ(stream.Tell(), 3u + 54u);
}

TEST(BmpCodecLoad, UndecodedCompressionsProbeButDoNotLoad)
{
    BmpCodec codec;
    struct CompressedCase
    {
        const char* name;
        u16 bits;
        u32 compression;
        i32 height;
    };
    const CompressedCase cases[] = {
        {"JPEG", 24, 4, 2},
        {"PNG", 24, 5, 2},
        {"unknown 7", 24, 7, 2},
        // Compression 3 below 9 bits is Huffman 1D, not bit fields.
        {"Huffman 1D, 1 bit", 1, 3, 2},
        {"Huffman 1D, 8 bit", 8, 3, 2},
        {"alpha bit fields at 24 bits", 24, 6, 2},
        {"RLE8 at 4 bits", 4, 1, 2},
        {"RLE4 at 8 bits", 8, 2, 2},
        {"RLE8 top-down", 8, 1, -2},
        {"RLE4 top-down", 4, 2, -2},
    };
    for (const CompressedCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout s;
        s.bits = c.bits;
        s.compression = c.compression;
        s.width = 2;
        s.height = c.height;
        // The palette has one entry for each index, 2^bits of them: 256 at 8 bits.
        if (c.bits <= 8) s.palette.assign(size_t(1) << c.bits, 0x808080);
        // Compression 6 brings an alpha mask. At 32 bits the alpha test below loads such a file,
        // and here at 24 bits it must be refused.
        if (c.compression == 6) s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        // Valid run-length codes of two rows: "2 x colour 1", end of line, "2 x colour 1", end.
        s.rows = {{2, 1, 0, 0, 2, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}};
        const QByteArray bytes = BuildBmp(s);
        // The probe accepts every one of these, and only Load refuses them.
        EXPECT_TRUE(ProbeBytes(codec, bytes));
        EXPECT_EQ(LoadBytes(codec, bytes), nullptr);
    }
}

// Alpha of the surface in memory order, empty without an alpha plane.
std::vector<u8> AlphaPlane(Surface& surface)
{
    // An empty result means there is no alpha plane. Otherwise the plane holds one byte a pixel,
    // width times height with no padding.
    if (!surface.GetAlphaDC()) return {};
    const BitmapInfoHeader& header = surface.GetDisplayHeader();
    const u8* alpha = surface.LockAlpha();
    return std::vector<u8>(alpha, alpha + u64(header.biWidth) * u64(header.biHeight));
}

// One alpha case: colours and alpha bytes in memory order.
struct AlphaCase
{
    const char* name;
    BmpLayout layout;
    std::vector<u32> colours; // memory order
    std::vector<u8> alpha;
};

TEST(BmpCodecLoad, AlphaFieldsOfEveryWidthGiveAnAlphaPlane)
{
    auto layout = [](u32 headerSize, u16 bits, u32 compression, std::vector<u32> masks,
                     std::vector<u8> row) {
        BmpLayout s;
        s.headerSize = headerSize;
        s.bits = bits;
        s.compression = compression;
        s.masks = std::move(masks);
        // The width follows from the row: 6 bytes of 16-bit pixels give width 3.
        s.width = i32(row.size() / (bits / 8));
        s.rows = {std::move(row)};
        return s;
    };
    const AlphaCase cases[] = {
        {"16 bit 4-4-4-4, 124-byte header",
         layout(124, 16, 3, {0xF00, 0xF0, 0xF, 0xF000}, Le16({0xFF00, 0x70F0, 0x000F})),
         {0xFF0000, 0x00FF00, 0x0000FF},
         {0xFF, 0x77, 0x00}},
        {"16 bit 1-5-5-5, 108-byte header",
         layout(108, 16, 3, {0x7C00, 0x3E0, 0x1F, 0x8000}, Le16({0xFC00, 0x03E0})),
         {0xFF0000, 0x00FF00},
         {0xFF, 0x00}},
        {"32 bit 8-8-8-8, 124-byte header",
         layout(124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, Le32({0x80123456, 0x01ABCDEF})),
         {0x123456, 0xABCDEF},
         {0x80, 0x01}},
        {"32 bit, 56-byte header, alpha in the low byte",
         layout(56, 32, 3, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, Le32({0x123456C0})),
         {0x123456},
         {0xC0}},
        {"32 bit alpha bit fields behind a 40-byte header",
         layout(40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, Le32({0x40102030, 0xFF000000})),
         {0x102030, 0x000000},
         {0x40, 0xFF}},
        // Two-bit alpha widens to 0, 85, 170, 255; ten-bit colours keep their top 8 bits.
        {"32 bit 10-10-10-2",
         layout(124, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
                Le32({0x3FF00000, 0x400FFC00, 0x800003FF, 0xE0020080})),
         {0xFF0000, 0x00FF00, 0x0000FF, 0x802020},
         {0x00, 0x55, 0xAA, 0xFF}},
    };
    BmpCodec codec;
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image = LoadBytes(codec, BuildBmp(c.layout));
        ASSERT_TRUE(image);
        Surface* surface = OnlySurface(*image);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(DisplayPixels(*surface), c.colours);
        EXPECT_EQ(AlphaPlane(*surface), c.alpha);
        // Alpha goes to the plane only; the display pixels' unused byte stays zero.
        const u8* bits = surface->LockBits();
        for (size_t i = 0; i < c.colours.size(); ++i)
            EXPECT_EQ(bits[4 * i + 3], 0) << i;
        ImageDesc desc;
        ASSERT_TRUE(surface->GetSourceDesc(desc));
        // The source description carries the file's alpha mask.
        EXPECT_EQ(desc.GetPixelFormat()->AlphaMask(), c.layout.masks[3]);
    }
}

// A palette whose entry 0 stands out: pixels the codes skip show it.
std::vector<u32> RlePalette()
{
    // Every other entry keeps the Grey256 shade.
    std::vector<u32> palette = Grey256();
    palette[0] = 0x8000FF;
    return palette;
}

// One run-length case. The codes are appended after the headers, and an empty indexes list means
// the file must be refused.
struct RleCase
{
    const char* name;
    u16 bits;
    i32 width;
    i32 height;
    std::vector<u8> codes;
    // Palette indexes in memory order (bottom row first), -1 for a skipped pixel; empty when
    // the file must be refused.
    std::vector<int> indexes;
};

TEST(BmpCodecLoad, RunLengthCodesExpandWithinThePicture)
{
    // Code pairs: a count and a colour form a run. A 0 byte followed by 0, 1 or 2 means end of
    // line, end of bitmap or a delta. Any other second byte starts an absolute block of that many
    // pixels.
    const RleCase cases[] = {
        {"RLE8 runs and an absolute block",
         8,
         3,
         2,
         {3, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0, 1},
         {1, 1, 1, 2, 3, 4}},
        // Width 3 has one padding column; these codes fill it before each end of line.
        {"RLE8 coding the row padding",
         8,
         3,
         2,
         {4, 5, 0, 0, 0, 4, 6, 7, 8, 9, 0, 0, 0, 1},
         {5, 5, 5, 6, 7, 8}},
        {"RLE4 runs alternate, absolute blocks are word-padded",
         4,
         5,
         2,
         {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1},
         {1, 2, 1, 2, 1, 3, 4, 5, 6, 7}},
        // Width 1 at 4 bits: rows of 4 bytes, 8 columns.
        {"RLE4 run over all padding columns", 4, 1, 1, {8, 0x12, 0, 1}, {1}},
        {"delta skips right and up; end of bitmap leaves the rest",
         8,
         4,
         3,
         {1, 9, 0, 2, 2, 1, 1, 8, 0, 1},
         {9, -1, -1, -1, -1, -1, -1, 8, -1, -1, -1, -1}},
        {"early end of line", 8, 3, 2, {1, 7, 0, 0, 3, 6, 0, 1}, {7, -1, -1, 6, 6, 6}},
        {"no end of bitmap after the last row", 8, 2, 2, {2, 3, 0, 0, 2, 4}, {3, 3, 4, 4}},
        {"no end of bitmap after the last end of line", 8, 2, 1, {2, 3, 0, 0}, {3, 3}},
        {"codes after the top row are ignored", 8, 1, 1, {1, 3, 0, 0, 5, 4, 0, 0}, {3}},
        {"data ends inside the first row", 8, 3, 2, {3, 1, 0, 0, 2}, {}},
        {"data ends inside an absolute block", 8, 8, 1, {0, 6, 1, 2, 3}, {}},
        {"data ends inside a delta", 8, 4, 2, {0, 2, 1}, {}},
        {"run past the padded row", 8, 3, 1, {5, 1, 0, 1}, {}},
        {"RLE4 run past the padded row", 4, 1, 1, {9, 0x12, 0, 1}, {}},
        {"absolute block past the padded row", 8, 1, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, {}},
        {"delta past the padded row", 8, 3, 1, {0, 2, 5, 0, 1, 1, 0, 1}, {}},
        {"delta above the top row", 8, 3, 2, {0, 2, 0, 2, 0, 1}, {}},
        {"end of line above the top row is the end", 8, 1, 1, {1, 2, 0, 0, 0, 0}, {2}},
        // Runs give at most 255 pixels for two bytes; the bound before allocating is 256 pixels a
        // byte, which long runs stay under and a picture of mostly skipped pixels passes.
        {"long runs", 8, 510, 1, {255, 1, 255, 1, 0, 1}, std::vector<int>(510, 1)},
        {"picture far larger than its codes", 8, 600, 1, {0, 1}, {}},
    };
    const std::vector<u32> palette = RlePalette();
    BmpCodec codec;
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout s;
        s.bits = c.bits;
        // Compression 1 marks RLE8 and 2 marks RLE4.
        s.compression = c.bits == 8 ? 1 : 2;
        s.width = c.width;
        s.height = c.height;
        s.palette = c.bits == 8 ? palette : kSixteen;
        // Built with no rows, giving the headers and colour table that the codes follow.
        const QByteArray whole = BuildBmp(s);
        // The codes end the file, without the padding the builder gives rows.
        const QByteArray bytes = whole + QByteArray(reinterpret_cast<const char*>(c.codes.data()),
                                                    qsizetype(c.codes.size()));
        ImagePtr image = LoadBytes(codec, bytes);
        if (c.indexes.empty()) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_TRUE(image);
        Surface* surface = OnlySurface(*image);
        ASSERT_NE(surface, nullptr);
        std::vector<u32> colours;
        std::vector<u8> alpha;
        bool skipped = false;
        for (int index : c.indexes) {
            // A skipped pixel shows entry 0, the 0x8000FF that RlePalette puts there.
            colours.push_back(s.palette[index < 0 ? 0 : index]);
            alpha.push_back(index < 0 ? 0 : 255);
            skipped |= index < 0;
        }
        EXPECT_EQ(DisplayPixels(*surface), colours);
        // Skipped pixels are transparent; a picture the codes give in full is opaque.
        EXPECT_EQ(AlphaPlane(*surface), skipped ? alpha : std::vector<u8>{});
        QString text;
        EXPECT_TRUE(surface->GetInfo(0, text));
        // The info text names the compression.
        EXPECT_EQ(text, c.bits == 8 ? QStringLiteral("RLE8") : QStringLiteral("RLE4"));
    }
}

// A file with the 12-byte header of the oldest version: u16 sides, 3-byte colour entries.
QByteArray CoreBmp(u16 bits, u16 width, u16 height, const std::vector<u32>& palette,
                   const std::vector<std::vector<u8>>& rows)
{
    // The values 12 and 0 form the u32 header size. Width, height, one plane and the bit count
    // follow as u16s.
    QByteArray info;
    for (u16 v : {u16(12), u16(0), width, height, u16(1), bits})
        info.append(char(v & 0xFF)).append(char(v >> 8));
    // Three bytes an entry, blue first. 0xFF0000 is stored as 00 00 FF.
    for (u32 colour : palette)
        info.append(char(colour & 0xFF))
            .append(char((colour >> 8) & 0xFF))
            .append(char(colour >> 16));
    // Each row is padded to a multiple of 4 bytes, so a 2-pixel 8-bit row takes 4.
    QByteArray pixels;
    for (const std::vector<u8>& row : rows) {
        pixels.append(reinterpret_cast<const char*>(row.data()), qsizetype(row.size()));
        while (pixels.size() % 4 != 0)
            pixels.append('\0');
    }
    QByteArray out("BM");
    out.append(QByteArray(12, '\0'));
    // For the 8-bit 2 x 2 case: 12 + 256 * 3 = 780 header bytes and 8 pixel bytes give a file size
    // of 802, and the pixels start at offset 794.
    PutU32(out, 2, u32(14 + info.size() + pixels.size()));
    PutU32(out, 10, u32(14 + info.size()));
    return out + info + pixels;
}

// The 40-byte header of a built file cut to size bytes (fields behind it dropped).
QByteArray ShortenHeader(QByteArray bytes, u32 size)
{
    // Size must be at most 40, or the unsigned difference wraps. Size 16 removes 24 bytes.
    const u32 removed = 40 - size;
    u32 offBits;
    std::memcpy(&offBits, bytes.constData() + 10, sizeof offBits);
    // The removed bytes are the header's tail, from offset 14 + size. Size 16 drops bytes 30 to
    // 53.
    bytes.remove(14 + int(size), int(removed));
    PutU32(bytes, 2, u32(bytes.size()));
    // The pixels, or any colour table, move forward by the removed count. For a 24-bit file with
    // no table, the offset goes from 54 to 30 at size 16.
    PutU32(bytes, 10, offBits - removed);
    // biSize at offset 14 must state the new header length.
    PutU32(bytes, 14, size);
    return bytes;
}

TEST(BmpCodecLoad, ShortHeadersAreWidened)
{
    BmpLayout eight;
    eight.bits = 8;
    eight.width = 2;
    eight.height = 2;
    eight.palette = Grey256();
    eight.rows = {{0, 1}, {2, 255}};
    BmpLayout twentyFour;
    twentyFour.bits = 24;
    twentyFour.rows = {{0x30, 0x20, 0x10}};
    struct Case
    {
        const char* name;
        QByteArray bytes;
        std::vector<u32> expected; // empty: refused
    };
    // The 12, 16 and 36-byte headers load and give the same colours as full ones. The table cut
    // short and the 14 and 30-byte headers are refused.
    const Case cases[] = {
        {"12 bytes, 8 bit",
         CoreBmp(8, 2, 2, Grey256(), {{0, 1}, {2, 255}}),
         {0xFFFFFF, 0xFEFEFE, 0xFDFDFD, 0x000000}},
        {"12 bytes, 4 bit",
         CoreBmp(4, 3, 1, kSixteen, {{0x9C, 0xF0}}),
         {0xFF0000, 0x0000FF, 0xFFFFFF}},
        {"12 bytes, 24 bit", CoreBmp(24, 1, 1, {}, {{0x30, 0x20, 0x10}}), {0x102030}},
        {"16 bytes, 8 bit",
         ShortenHeader(BuildBmp(eight), 16),
         {0xFFFFFF, 0xFEFEFE, 0xFDFDFD, 0x000000}},
        {"36 bytes, 24 bit", ShortenHeader(BuildBmp(twentyFour), 36), {0x102030}},
        {"12 bytes, colour table cut short",
         CoreBmp(8, 2, 2, Grey256(), {}).left(14 + 12 + 700),
         {}},
        {"14 bytes", ShortenHeader(BuildBmp(twentyFour), 14), {}},
        {"30 bytes", ShortenHeader(BuildBmp(twentyFour), 30), {}},
    };
    BmpCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image = LoadBytes(codec, c.bytes);
        if (c.expected.empty()) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(DisplayPixels(*OnlySurface(*image)), c.expected);
    }
}

// A valid 2 x 2, 24-bit file: the base the hostile headers below are patched from.
constexpr unsigned char kTwoByTwo[] = {
    'B',  'M', 70,   0,    0,    0,    0, 0, 0, 0, 54, 0, 0, 0, // file header
    40,   0,   0,    0,    2,    0,    0, 0, 2, 0, 0,  0, 1, 0,
    24,   0, // size, width, height, planes, bits
    0,    0,   0,    0,    16,   0,    0, 0, 0, 0, 0,  0, 0, 0,
    0,    0,                                 // compression, image size, density
    0,    0,   0,    0,    0,    0,    0, 0, // colours used, important
    0xFF, 0,   0,    0,    0xFF, 0,    0, 0, // bottom row, padded
    0,    0,   0xFF, 0xFF, 0xFF, 0xFF, 0, 0, // top row, padded
};
// Pins the table at 70 bytes, so every patch offset used below lies inside it.
static_assert(sizeof(kTwoByTwo) == 70);

QByteArray TwoByTwo()
{
    // A fresh copy on each call, so one test's patches never reach the next.
    return QByteArray(reinterpret_cast<const char*>(kTwoByTwo), sizeof kTwoByTwo);
}

TEST(BmpCodecLoad, TheBaseFixtureLoads)
{
    BmpCodec codec;
    ImagePtr image = LoadBytes(codec, TwoByTwo());
    ASSERT_TRUE(image);
    EXPECT_EQ(DisplayPixels(*OnlySurface(*image)),
              (std::vector<u32>{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
}

TEST(BmpCodecLoad, HostileHeadersFailWithoutAllocatingForThem)
{
    struct Patch
    {
        const char* name;
        int offset;
        int width; // 2 or 4 bytes
        u32 value;
    };
    // The offsets follow the patch names: 10 is the pixel offset, 14 the header size, 18 the
    // width, 22 the height and 28 the bit count.
    const Patch patches[] = {
        {"header size 39", 14, 4, 39},
        {"header size beyond the file", 14, 4, 0xFFFFFFF0},
        {"width 0", 18, 4, 0},
        {"width -2", 18, 4, u32(-2)},
        {"width 65537", 18, 4, 65537},
        {"height 0", 22, 4, 0},
        {"height 65537", 22, 4, 65537},
        {"height -65537", 22, 4, u32(-65537)},
        {"height INT_MIN", 22, 4, 0x80000000u},
        {"20000 x 20000 pixels", 18, 4, 20000}, // with the height patched below
        {"65536 x 2 claims more than the file", 18, 4, 65536},
        {"bits 0", 28, 2, 0},
        {"bits 7", 28, 2, 7},
        {"bits 12", 28, 2, 12},
        {"bits 33", 28, 2, 33},
        {"bits 64", 28, 2, 64},
        {"bits 30000", 28, 2, 30000},
        {"pixels past the end", 10, 4, 60},
        {"offset beyond the file", 10, 4, 0xFFFFFFF0},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.name);
        QByteArray bytes = TwoByTwo();
        if (p.width == 2)
            PutU16(bytes, p.offset, u16(p.value));
        else
            PutU32(bytes, p.offset, p.value);
        // This case needs the height changed as well, which makes 400,000,000 pixels.
        if (std::strcmp(p.name, "20000 x 20000 pixels") == 0) PutU32(bytes, 22, 20000);
        u64 largestRequest = 0;
        EXPECT_FALSE(ReadBytes(bytes, &largestRequest));
        // Reads of at most 64 bytes show that no patched field made BmpRead ask for a block sized
        // by that field.
        EXPECT_LE(largestRequest, 64u);
        BmpCodec codec;
        EXPECT_EQ(LoadBytes(codec, bytes), nullptr);
    }
}

TEST(BmpCodecLoad, TruncatedFilesFail)
{
    const QByteArray whole = TwoByTwo();
    BmpCodec codec;
    // Every length is short of the 70-byte file. 69 cuts the last row by one byte.
    for (int length : {0, 13, 14, 30, 53, 54, 60, 69}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(LoadBytes(codec, whole.left(length)), nullptr);
    }
    // Truncated inside the colour table and inside the mask block.
    BmpLayout indexed;
    indexed.bits = 8;
    indexed.palette = Grey256();
    indexed.rows = {{0}};
    // The 1024-byte colour table is cut after 500 bytes.
    EXPECT_EQ(LoadBytes(codec, BuildBmp(indexed).left(14 + 40 + 500)), nullptr);
    BmpLayout fields;
    fields.bits = 16;
    fields.compression = 3;
    fields.masks = {0xF800, 0x7E0, 0x1F};
    fields.rows = {{0, 0}};
    // The 12-byte mask block is cut after 8 bytes.
    EXPECT_EQ(LoadBytes(codec, BuildBmp(fields).left(14 + 40 + 8)), nullptr);
}

TEST(BmpCodec, AnswersItsTablesAndCannotWrite)
{
    BmpCodec codec;
    const char* const info[] = {"BMP", "Windows BMP", "Windows bitmap file", ".bmp;.dib", ".bmp"};
    for (u32 i = 0; i < 5; ++i) {
        QString out;
        EXPECT_TRUE(codec.GetInfo(i, out));
        EXPECT_EQ(out, QString::fromLatin1(info[i]));
    }
    QString untouched = QStringLiteral("keep");
    // A failed lookup leaves the out-string unchanged.
    EXPECT_FALSE(codec.GetInfo(5, untouched));
    EXPECT_EQ(untouched, QStringLiteral("keep"));
    for (u32 feature : {0u, 1u, 2u, 3u, 0xFFFFFFFFu})
        EXPECT_FALSE(codec.Supports(feature));

    ByteStream target(QByteArray{});
    ImagePtr image = LoadBytes(codec, TwoByTwo());
    EXPECT_FALSE(codec.Save(image.get(), &target, 0, 5, 0, 1));
    // With no write support, Save neither writes to the stream nor moves it.
    EXPECT_EQ(target.Writes(), 0);
    EXPECT_EQ(target.Tell(), 0u);

    // Accepts uses the same rule as the probe's kind mask, but needs no item or stream.
    EXPECT_TRUE(codec.Accepts(nullptr, nullptr, 2));
    EXPECT_FALSE(codec.Accepts(nullptr, nullptr, 1));
    EXPECT_FALSE(codec.Accepts(nullptr, nullptr, 3));
    EXPECT_EQ(codec.GetKind(nullptr), 2u);
}

TEST(BmpCodec, OpenAsLoadsOnlyForImages)
{
    BmpCodec codec;
    ByteStream stream(TwoByTwo());
    // A non-image kind is refused without moving the stream.
    EXPECT_EQ(codec.OpenAs(&stream, 1), nullptr);
    EXPECT_EQ(stream.Tell(), 0u);
    // The caller owns the returned object and must release it.
    RefObject* object = codec.OpenAs(&stream, 2);
    ASSERT_NE(object, nullptr);
    object->Release();
}

TEST(BmpCodec, OffersTheFiveWritableFormats)
{
    BmpCodec codec;
    struct Expected
    {
        u32 index, bits, red, green, blue, alpha;
    };
    const Expected expected[] = {
        {2, 8, 0, 0, 0, 0},
        {3, 15, 0x7C00, 0x3E0, 0x1F, 0},
        {4, 16, 0xF800, 0x7E0, 0x1F, 0},
        {5, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {6, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    };
    // Each call moves the query's index to the next offered format. A subformat of 0xFFFFFFFF or 0
    // lists the same five, indexes 2 to 6, and then reports no more.
    for (u32 subformat : {0xFFFFFFFFu, 0u}) {
        SCOPED_TRACE(subformat);
        FormatQuery query(subformat);
        for (const Expected& e : expected) {
            ASSERT_TRUE(codec.NextPixelFormat(query));
            EXPECT_EQ(query.index, e.index);
            EXPECT_EQ(query.format.BitsPerPixel(), e.bits);
            EXPECT_EQ(query.format.RedMask(), e.red);
            EXPECT_EQ(query.format.GreenMask(), e.green);
            EXPECT_EQ(query.format.BlueMask(), e.blue);
            EXPECT_EQ(query.format.AlphaMask(), e.alpha);
        }
        EXPECT_FALSE(codec.NextPixelFormat(query));
    }
    FormatQuery other(1);
    EXPECT_FALSE(codec.NextPixelFormat(other));
    // Subformat 1 offers nothing, and the index keeps its starting 0xFFFFFFFF.
    EXPECT_EQ(other.index, 0xFFFFFFFFu);
}

TEST(BmpCodec, ListsTheCompressionsOfEachFormat)
{
    BmpCodec codec;
    struct Expected
    {
        u32 formatIndex;
        std::vector<std::pair<QString, u32>> compressions;
    };
    const QString plain = QStringLiteral("Uncompressed");
    // Format 1 adds RLE4 under code 2 and format 2 adds RLE8 under code 1. Format 4, the 5-6-5
    // entry of the pixel-format list, is written under code 3 but still named "Uncompressed".
    // Indexes 7 and 0xFFFFFFFF have no compressions.
    const Expected expected[] = {
        {0, {{plain, 0}}},
        {1, {{plain, 0}, {QStringLiteral("RLE (4 bit)"), 2}}},
        {2, {{plain, 0}, {QStringLiteral("RLE (8 bit)"), 1}}},
        {3, {{plain, 0}}},
        {4, {{plain, 3}}},
        {5, {{plain, 0}}},
        {6, {{plain, 0}}},
        {7, {}},
        {0xFFFFFFFFu, {}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.formatIndex);
        CompressionQuery query(e.formatIndex);
        std::vector<std::pair<QString, u32>> got;
        // The query carries its position between calls. The loop ends at the first false.
        while (codec.NextCompression(query))
            got.emplace_back(query.name, query.code);
        EXPECT_EQ(got, e.compressions);
    }
}

} // namespace

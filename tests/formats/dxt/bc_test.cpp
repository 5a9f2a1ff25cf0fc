// BC4-BC7 block decoders: blocks written field by field with the values they must decode to,
// worked out by hand from the format descriptions; then the picture level (edges, threads) and
// random blocks for the sanitizer build.

#include "formats/texture/dxt/bc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Writes fields into a block lowest bit first, as the formats store them.
class BitWriter
{
public:
    BitWriter& Put(u32 value, int count)
    {
        for (int i = 0; i < count; ++i, ++m_pos)
            if ((value >> i) & 1) m_bytes[m_pos / 8] |= u8(1u << (m_pos % 8));
        return *this;
    }
    int Position() const { return m_pos; }
    const u8* Bytes() const { return m_bytes; }

private:
    u8 m_bytes[16] = {};
    int m_pos = 0;
};

// A BC4 half: ends a0 and a1, pixel i uses index i % 8, so the 16 pixels show the palette twice.
void PutBc4(BitWriter& w, int a0, int a1)
{
    w.Put(u32(a0) & 0xFF, 8).Put(u32(a1) & 0xFF, 8);
    for (int i = 0; i < 16; ++i)
        w.Put(u32(i % 8), 3);
}

struct Bc4Case
{
    const char* name;
    bool isSigned;
    int a0, a1;
    int palette[8]; // the value of index 0..7
};

// Unsigned: the integer interpolation of the DXT5 alpha half, truncating. Signed: truncation
// toward zero (-500 / 7 is -71, not -72), and -128 read as -127, for the choice of palette too.
const Bc4Case kBc4Cases[] = {
    {"unsigned eight values", false, 200, 10, {200, 10, 172, 145, 118, 91, 64, 37}},
    {"unsigned six values", false, 10, 200, {10, 200, 48, 86, 124, 162, 0, 255}},
    {"unsigned equal ends", false, 77, 77, {77, 77, 77, 77, 77, 77, 0, 255}},
    {"signed eight values", true, 100, -100, {100, -100, 71, 42, 14, -14, -42, -71}},
    {"signed six values", true, -100, 50, {-100, 50, -70, -40, -10, 20, -127, 127}},
    {"signed -128 is -127", true, -128, 127, {-127, 127, -76, -25, 25, 76, -127, 127}},
    {"signed -127 against -128: equal ends",
     true,
     -127,
     -128,
     {-127, -127, -127, -127, -127, -127, -127, 127}},
};

TEST(Bc4, Palettes)
{
    for (const Bc4Case& c : kBc4Cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        PutBc4(w, c.a0, c.a1);
        u8 out[16];
        DecodeBc4Block(w.Bytes(), c.isSigned, out);
        for (int i = 0; i < 16; ++i) {
            const int got = c.isSigned ? int(static_cast<signed char>(out[i])) : int(out[i]);
            EXPECT_EQ(got, c.palette[i % 8]) << "pixel " << i;
        }
    }
}

TEST(Bc5, RedThenGreen)
{
    for (bool isSigned : {false, true}) {
        const Bc4Case& red = kBc4Cases[isSigned ? 3 : 0];
        const Bc4Case& green = kBc4Cases[isSigned ? 5 : 1];
        BitWriter w;
        PutBc4(w, red.a0, red.a1);
        PutBc4(w, green.a0, green.a1);
        u8 out[32];
        DecodeBc5Block(w.Bytes(), isSigned, out);
        for (int i = 0; i < 16; ++i) {
            const int r = isSigned ? int(static_cast<signed char>(out[2 * i])) : int(out[2 * i]);
            const int g =
                isSigned ? int(static_cast<signed char>(out[2 * i + 1])) : int(out[2 * i + 1]);
            EXPECT_EQ(r, red.palette[i % 8]) << "pixel " << i;
            EXPECT_EQ(g, green.palette[i % 8]) << "pixel " << i;
        }
    }
}

// Field widths of the BC7 modes: partition, rotation, index selector, colour, alpha, indices,
// second indices. The numbers of ends and p-bits come from the case.
struct Bc7Widths
{
    int partition, rotation, selector, colour, alpha, index, index2;
};

constexpr Bc7Widths kBc7Widths[8] = {
    {4, 0, 0, 4, 0, 3, 0}, {6, 0, 0, 6, 0, 3, 0}, {6, 0, 0, 5, 0, 2, 0}, {6, 0, 0, 7, 0, 2, 0},
    {0, 2, 1, 5, 6, 2, 3}, {0, 2, 0, 7, 8, 2, 2}, {0, 0, 0, 7, 7, 4, 0}, {6, 0, 0, 5, 5, 2, 0},
};

struct Bc7Case
{
    const char* name;
    int mode, partition, rotation, selector;
    std::vector<std::array<int, 4>> ends; // stored R, G, B, A of every end, subset by subset
    std::vector<int> pBits;
    std::vector<int> anchors; // pixels whose index is stored one bit shorter
    std::array<int, 16> index;
    std::vector<int> index2;
    std::array<u32, 16> expected; // R in the low byte, A in the high byte
};

// The expected pixels are worked out from the description: ends (and p-bit) widened to 8 bits by
// repeating their top bits, ((64 - w) * e0 + w * e1 + 32) >> 6 with the 2-, 3- or 4-bit weights,
// then the rotation. Two by hand: mode 6 pixel 0 has ends R 246 and 15, weight 9: (55 * 246 +
// 9 * 15 + 32) >> 6 = 214 (0xD6). Mode 4's first case, pixel 0: red on the 3-bit index 3 (weight
// 27) between 239 and 24 gives 148, alpha on the 2-bit index 0 gives 109, and the rotation
// swaps them: red 0x6D, alpha 0x94.
const Bc7Case kBc7Cases[] = {
    {"mode 0: three subsets, a p-bit under every end",
     0,
     13,
     0,
     0,
     {{13, 9, 11, 0}, {9, 5, 8, 0}, {3, 0, 7, 0}, {12, 13, 8, 0}, {10, 12, 4, 0}, {1, 4, 6, 0}},
     {0, 0, 1, 0, 0, 1},
     {0, 5, 15},
     {2, 1, 7, 2, 6, 1, 0, 6, 5, 0, 5, 0, 7, 5, 0, 2},
     {},
     {0xFFA781C3, 0xFF7C254D, 0xFF6B4A18, 0xFF4EA37D, 0xFF8B5B9D, 0xFF7C254D, 0xFF42C6A5,
      0xFF655B2C, 0xFF9265A7, 0xFF7B0839, 0xFF5F6D40, 0xFF42C6A5, 0xFF845294, 0xFF819C9E,
      0xFF42C6A5, 0xFF4EA37D}},
    {"mode 1: two subsets, a shared p-bit each, anchor 8",
     1,
     35,
     0,
     0,
     {{30, 14, 27, 0}, {31, 46, 7, 0}, {34, 8, 35, 0}, {24, 16, 32, 0}},
     {1, 1},
     {0, 8},
     {0, 0, 5, 0, 7, 4, 7, 0, 3, 4, 4, 1, 7, 0, 2, 6},
     {},
     {0xFF6E3A7A, 0xFF6E3A7A, 0xFF86396E, 0xFF8F228B, 0xFF1EBB7E, 0xFF40857C, 0xFF834262,
      0xFF8F228B, 0xFF8A307A, 0xFF883573, 0xFF40857C, 0xFF634C7B, 0xFF834262, 0xFF8F228B,
      0xFF585E7B, 0xFF29A97D}},
    {"mode 2: three subsets, anchors out of order",
     2,
     19,
     0,
     0,
     {{31, 25, 11, 0},
      {12, 16, 9, 0},
      {7, 13, 3, 0},
      {19, 20, 20, 0},
      {3, 10, 26, 0},
      {5, 19, 16, 0}},
     {},
     {0, 15, 3},
     {1, 3, 0, 0, 1, 1, 2, 1, 2, 0, 3, 3, 3, 1, 3, 1},
     {},
     {0xFF55B6CC, 0xFF4A8463, 0xFFD65218, 0xFFD65218, 0xFF55B6CC, 0xFF55B6CC, 0xFF9F8423,
      0xFFBB6A1E, 0xFF4F9C96, 0xFF5ACEFF, 0xFF849C29, 0xFF849C29, 0xFFA5A59C, 0xFF467E59,
      0xFFA5A59C, 0xFF467E59}},
    {"mode 3: two subsets, 7-bit ends and p-bits",
     3,
     63,
     0,
     0,
     {{19, 117, 55, 0}, {58, 123, 81, 0}, {48, 93, 7, 0}, {108, 13, 84, 0}},
     {1, 1, 1, 1},
     {0, 15},
     {0, 0, 0, 1, 1, 3, 3, 3, 1, 3, 3, 0, 2, 2, 1, 0},
     {},
     {0xFF6FEB27, 0xFF0FBB61, 0xFF6FEB27, 0xFF80EF41, 0xFF80EF41, 0xFFA91BD9, 0xFFA3F775,
      0xFFA3F775, 0xFF80EF41, 0xFFA91BD9, 0xFFA91BD9, 0xFF0FBB61, 0xFF92F35B, 0xFF7650B2,
      0xFF428788, 0xFF0FBB61}},
    {"mode 4: colour on the 3-bit indices, alpha swapped with red",
     4,
     0,
     1,
     1,
     {{29, 21, 21, 27}, {3, 17, 6, 1}},
     {},
     {0},
     {0, 2, 2, 2, 3, 3, 0, 2, 0, 0, 2, 2, 2, 0, 2, 1},
     {3, 7, 4, 7, 1, 4, 3, 1, 6, 4, 3, 7, 5, 2, 3, 2},
     {0x94799F6D, 0x18318C26, 0x73659A26, 0x18318C26, 0xD19CA804, 0x73659A04, 0x94799F6D,
      0xD19CA826, 0x3642916D, 0x73659A6D, 0x94799F26, 0x18318C26, 0x54549526, 0xB38AA46D,
      0x94799F26, 0xB38AA44B}},
    {"mode 4: colour on the 2-bit indices, alpha swapped with green",
     4,
     0,
     2,
     0,
     {{18, 5, 27, 56}, {24, 9, 9, 21}},
     {},
     {0},
     {0, 1, 2, 0, 0, 2, 3, 0, 3, 0, 3, 1, 1, 0, 2, 0},
     {0, 5, 7, 5, 2, 2, 4, 4, 6, 5, 2, 6, 1, 4, 3, 3},
     {0x29DEE394, 0x34AD7DA4, 0x3F7B55B6, 0x29DE7D94, 0x29DEBB94, 0x3F7BBBB6, 0x4A4A91C6,
      0x29DE9194, 0x4A4A69C6, 0x29DE7D94, 0x4A4ABBC6, 0x34AD69A4, 0x34ADCFA4, 0x29DE9194,
      0x3F7BA7B6, 0x29DEA794}},
    {"mode 5: alpha swapped with blue",
     5,
     0,
     3,
     0,
     {{54, 94, 111, 192}, {69, 20, 78, 207}},
     {},
     {0},
     {1, 2, 1, 1, 3, 0, 3, 1, 2, 1, 3, 3, 0, 1, 1, 3},
     {1, 1, 3, 3, 3, 2, 1, 2, 3, 1, 1, 3, 0, 3, 0, 3},
     {0xC9C58C76, 0xB3C55981, 0xC9CF8C76, 0xC9CF8C76, 0x9DCF288B, 0xDFCABD6C, 0x9DC5288B,
      0xC9CA8C76, 0xB3CF5981, 0xC9C58C76, 0x9DC5288B, 0x9DCF288B, 0xDFC0BD6C, 0xC9CF8C76,
      0xC9C08C76, 0x9DCF288B}},
    {"mode 6: one subset, 4-bit indices",
     6,
     0,
     0,
     0,
     {{123, 25, 47, 127}, {7, 67, 120, 33}},
     {0, 1},
     {0},
     {2, 1, 8, 9, 11, 15, 6, 3, 1, 11, 11, 15, 14, 10, 15, 11},
     {},
     {0xE4733ED6, 0xF26737E8, 0x9BAC5F7B, 0x8FB5646D, 0x75CA704C, 0x43F1870F, 0xB29A5598,
      0xD87C43C7, 0xF26737E8, 0x75CA704C, 0x75CA704C, 0x43F1870F, 0x4FE8821D, 0x80C16B5B,
      0x43F1870F, 0x75CA704C}},
    {"mode 7: two subsets with alpha",
     7,
     20,
     0,
     0,
     {{14, 0, 7, 22}, {9, 24, 7, 5}, {2, 25, 7, 29}, {9, 12, 28, 3}},
     {1, 1, 1, 0},
     {0, 2},
     {1, 0, 1, 0, 3, 0, 2, 2, 3, 0, 3, 0, 3, 2, 0, 1},
     {},
     {0x893C4468, 0xB63C0475, 0xA873AB25, 0xEF3CCF14, 0x2C3CC74D, 0xB63C0475, 0x593C875A,
      0x5FAC8538, 0x2C3CC74D, 0xB63C0475, 0x2C3CC74D, 0xB63C0475, 0x2C3CC74D, 0x593C875A,
      0xB63C0475, 0x893C4468}},
};

BitWriter WriteBc7(const Bc7Case& c)
{
    const Bc7Widths& w = kBc7Widths[c.mode];
    BitWriter bits;
    bits.Put(1u << c.mode, c.mode + 1)
        .Put(u32(c.partition), w.partition)
        .Put(u32(c.rotation), w.rotation)
        .Put(u32(c.selector), w.selector);
    for (int ch = 0; ch < 3; ++ch)
        for (const auto& end : c.ends)
            bits.Put(u32(end[ch]), w.colour);
    for (const auto& end : c.ends)
        bits.Put(u32(end[3]), w.alpha);
    for (int p : c.pBits)
        bits.Put(u32(p), 1);
    auto isAnchor = [&](int i) {
        return std::find(c.anchors.begin(), c.anchors.end(), i) != c.anchors.end();
    };
    for (int i = 0; i < 16; ++i)
        bits.Put(u32(c.index[i]), w.index - (isAnchor(i) ? 1 : 0));
    for (size_t i = 0; i < c.index2.size(); ++i)
        bits.Put(u32(c.index2[i]), w.index2 - (i == 0 ? 1 : 0));
    EXPECT_EQ(bits.Position(), 128);
    return bits;
}

TEST(Bc7, EveryMode)
{
    for (const Bc7Case& c : kBc7Cases) {
        SCOPED_TRACE(c.name);
        const BitWriter bits = WriteBc7(c);
        u8 out[64];
        DecodeBc7Block(bits.Bytes(), out);
        for (int i = 0; i < 16; ++i)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(out[4 * i + ch], (c.expected[i] >> (8 * ch)) & 0xFF)
                    << "pixel " << i << " channel " << ch;
    }
}

TEST(Bc7, ReservedModeIsZero)
{
    u8 block[16];
    std::memset(block, 0xFF, sizeof(block));
    block[0] = 0;
    u8 out[64];
    std::memset(out, 0xCD, sizeof(out));
    DecodeBc7Block(block, out);
    for (u8 b : out)
        EXPECT_EQ(b, 0);
}

constexpr BcFormat kFormats[] = {BcFormat::Bc4Unorm, BcFormat::Bc4Snorm, BcFormat::Bc5Unorm,
                                 BcFormat::Bc5Snorm, BcFormat::Bc6hUf16, BcFormat::Bc6hSf16,
                                 BcFormat::Bc7};

std::vector<u8> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<u8> bytes(count);
    for (u8& b : bytes)
        b = u8(rng());
    return bytes;
}

// One block through the single-block entry points, BcPixelBytes a pixel.
void DecodeOne(const u8* block, BcFormat format, u8* out)
{
    switch (format) {
    case BcFormat::Bc4Unorm:
    case BcFormat::Bc4Snorm:
        DecodeBc4Block(block, format == BcFormat::Bc4Snorm, out);
        break;
    case BcFormat::Bc5Unorm:
    case BcFormat::Bc5Snorm:
        DecodeBc5Block(block, format == BcFormat::Bc5Snorm, out);
        break;
    case BcFormat::Bc6hUf16:
    case BcFormat::Bc6hSf16: {
        u16 px[48];
        DecodeBc6hBlock(block, format == BcFormat::Bc6hSf16, px);
        std::memcpy(out, px, sizeof(px));
        break;
    }
    case BcFormat::Bc7:
        DecodeBc7Block(block, out);
        break;
    }
}

TEST(DecodeBc, Sizes)
{
    EXPECT_EQ(BcEncodedSize(5, 3, BcFormat::Bc4Unorm), 16u);
    EXPECT_EQ(BcEncodedSize(5, 3, BcFormat::Bc7), 32u);
    EXPECT_EQ(BcEncodedSize(4096, 4096, BcFormat::Bc6hSf16), 1024u * 1024 * 16);
    EXPECT_EQ(BcEncodedSize(0, 3, BcFormat::Bc7), 0u);
    EXPECT_EQ(BcEncodedSize(65537, 4, BcFormat::Bc7), 0u);
    EXPECT_EQ(BcEncodedSize(65536, 65536, BcFormat::Bc7), 0u);
    EXPECT_EQ(BcPixelBytes(BcFormat::Bc6hUf16), 6u);
    u8 block[16] = {}, out[64] = {};
    EXPECT_FALSE(DecodeBc(nullptr, 4, 4, BcFormat::Bc7, out, 16, 1));
    EXPECT_FALSE(DecodeBc(block, 4, 4, BcFormat::Bc7, nullptr, 16, 1));
    EXPECT_FALSE(DecodeBc(block, 4, 4, BcFormat::Bc7, out, 15, 1));
    EXPECT_FALSE(DecodeBc(block, 0, 4, BcFormat::Bc7, out, 16, 1));
    EXPECT_TRUE(DecodeBc(block, 4, 4, BcFormat::Bc7, out, 16, 1));
}

// A 5 x 3 picture is two blocks side by side; rows are padded and the padding, like the pixels
// of the blocks outside the picture, must stay untouched.
TEST(DecodeBc, EdgeBlocksWriteOnlyInside)
{
    for (BcFormat format : kFormats) {
        SCOPED_TRACE(int(format));
        const u32 px = BcPixelBytes(format);
        const std::vector<u8> blocks = RandomBytes(BcEncodedSize(5, 3, format), 7);
        const size_t pitch = 5 * px + 3;
        std::vector<u8> out(pitch * 4, 0xCD);
        ASSERT_TRUE(DecodeBc(blocks.data(), 5, 3, format, out.data(), pitch, 1));
        u8 block[2][16 * 6];
        DecodeOne(blocks.data(), format, block[0]);
        DecodeOne(blocks.data() + BcBlockBytes(format), format, block[1]);
        for (u32 y = 0; y < 4; ++y)
            for (size_t b = 0; b < pitch; ++b) {
                const size_t x = b / px;
                if (y < 3 && x < 5)
                    EXPECT_EQ(out[y * pitch + b], block[x / 4][(y * 4 + x % 4) * px + b % px])
                        << "x " << x << " y " << y;
                else
                    EXPECT_EQ(out[y * pitch + b], 0xCD) << "byte " << b << " of row " << y;
            }
    }
}

TEST(DecodeBc, SameForEveryThreadCount)
{
    for (BcFormat format : kFormats) {
        SCOPED_TRACE(int(format));
        const u32 width = 67, height = 45;
        const size_t pitch = size_t(width) * BcPixelBytes(format);
        const std::vector<u8> blocks = RandomBytes(BcEncodedSize(width, height, format), 11);
        std::vector<u8> one(pitch * height), four(pitch * height, 1), every(pitch * height, 2);
        ASSERT_TRUE(DecodeBc(blocks.data(), width, height, format, one.data(), pitch, 1));
        ASSERT_TRUE(DecodeBc(blocks.data(), width, height, format, four.data(), pitch, 4));
        ASSERT_TRUE(DecodeBc(blocks.data(), width, height, format, every.data(), pitch, 0));
        EXPECT_EQ(one, four);
        EXPECT_EQ(one, every);
    }
}

} // namespace

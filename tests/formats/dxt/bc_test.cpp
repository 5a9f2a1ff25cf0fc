// BC4-BC7 block decoders: blocks written field by field with the values they must decode to,
// worked out by hand from the format descriptions; then the picture level (edges, threads) and
// random blocks for the sanitizer build.

#include "formats/texture/dxt/bc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes fields into a block lowest bit first, as the formats store them.
class BitWriter
{
public:
    // Appends the low count bits of value at the current position, lowest first. The bytes start
    // at zero, so only 1 bits are ORed in. Example: Put(5, 3) at position 0 sets bits 0 and 2 of
    // byte 0 (0x05), and a following Put(1, 1) sets bit 3, giving 0x0D. A count of 0 writes
    // nothing, which the block writers rely on for fields a mode lacks.
    BitWriter& Put(u32 value, int count)
    {
        for (int i = 0; i < count; ++i, ++m_pos)
            if ((value >> i) & 1) m_bytes[m_pos / 8] |= u8(1u << (m_pos % 8));
        return *this;
    }
    // Bits written so far; both block writers expect 128 at the end.
    int Position() const { return m_pos; }
    const u8* Bytes() const { return m_bytes; }

private:
    // One 128-bit block: enough for BC4 (64 bits), BC5, BC6H and BC7.
    u8 m_bytes[16] = {};
    int m_pos = 0;
};

// A BC4 half: ends a0 and a1, pixel i uses index i % 8, so the 16 pixels show the palette twice.
void PutBc4(BitWriter& w, int a0, int a1)
{
    // Masking stores signed ends as 8-bit two's complement: -100 becomes 0x9C and -128 becomes
    // 0x80.
    w.Put(u32(a0) & 0xFF, 8).Put(u32(a1) & 0xFF, 8);
    // Sixteen 3-bit indices (48 bits) after the two 8-bit ends make one 64-bit half.
    for (int i = 0; i < 16; ++i)
        w.Put(u32(i % 8), 3);
}

// One BC4 block and its whole palette. Worked: unsigned 200 over 10 is the eight-value mode, where
// index 2 = (6 * 200 + 10) / 7 = 172. Unsigned 10 under 200 is the six-value mode, where index 2 =
// (4 * 10 + 200) / 5 = 48, index 6 = 0 and index 7 = 255. Signed -127 against -128 would pick
// eight values if compared raw, but reading -128 as -127 makes the ends equal, so the six-value
// palette with -127 and 127 applies.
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

// PutBc4 gives pixel i index i % 8, so pixel i must equal palette[i % 8].
TEST(Bc4, Palettes)
{
    for (const Bc4Case& c : kBc4Cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        PutBc4(w, c.a0, c.a1);
        u8 out[16];
        // The 16 output bytes are one value per pixel, in the same order as the indices.
        DecodeBc4Block(w.Bytes(), c.isSigned, out);
        for (int i = 0; i < 16; ++i) {
            // Signed output bytes are read back as signed char, so 0x81 compares as -127.
            const int got = c.isSigned ? int(static_cast<signed char>(out[i])) : int(out[i]);
            EXPECT_EQ(got, c.palette[i % 8]) << "pixel " << i;
        }
    }
}

// BC5 is two BC4 halves, red first, and its output interleaves red and green per pixel.
TEST(Bc5, RedThenGreen)
{
    for (bool isSigned : {false, true}) {
        // Reuses cases 0 and 1 (unsigned) or 3 and 5 (signed) of kBc4Cases, so reordering that
        // table changes this test.
        const Bc4Case& red = kBc4Cases[isSigned ? 3 : 0];
        const Bc4Case& green = kBc4Cases[isSigned ? 5 : 1];
        BitWriter w;
        PutBc4(w, red.a0, red.a1);
        PutBc4(w, green.a0, green.a1);
        u8 out[32];
        // 32 output bytes: pixel i has red at 2 * i and green at 2 * i + 1.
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

// Indexed by mode. Each mode's widths, its mode bits, ends, p-bits and shortened anchor indices
// add up to 128. Mode 4: 5 mode bits, 2 + 1 for rotation and selector, 2 * 3 * 5 colour, 2 * 6
// alpha, then 16 * 2 - 1 and 16 * 3 - 1 index bits: 5 + 3 + 30 + 12 + 31 + 47 = 128.
constexpr Bc7Widths kBc7Widths[8] = {
    {4, 0, 0, 4, 0, 3, 0}, {6, 0, 0, 6, 0, 3, 0}, {6, 0, 0, 5, 0, 2, 0}, {6, 0, 0, 7, 0, 2, 0},
    {0, 2, 1, 5, 6, 2, 3}, {0, 2, 0, 7, 8, 2, 2}, {0, 0, 0, 7, 7, 4, 0}, {6, 0, 0, 5, 5, 2, 0},
};

// One BC7 block described field by field; WriteBc7 packs it and EveryMode compares all 16 decoded
// pixels.
struct Bc7Case
{
    const char* name;
    int mode, partition, rotation, selector;
    std::vector<std::array<int, 4>> ends; // stored R, G, B, A of every end, subset by subset
    // One bit per end in the mode 0, 3, 6 and 7 cases, one per subset in mode 1, none otherwise.
    std::vector<int> pBits;
    std::vector<int> anchors; // pixels whose index is stored one bit shorter
    std::array<int, 16> index;
    // The second index set, filled only in the mode 4 and 5 cases; its pixel 0 is stored one bit
    // shorter.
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

// Packs the case in block order: mode, partition, rotation, selector, colour ends, alpha ends,
// p-bits, indices, second indices.
BitWriter WriteBc7(const Bc7Case& c)
{
    // The mode picks the field widths, so a case with the wrong mode number fails the 128-bit
    // check below.
    const Bc7Widths& w = kBc7Widths[c.mode];
    BitWriter bits;
    // The mode is unary: mode m is m zero bits and then a 1, which is 1 << m in m + 1 bits. Mode 4
    // writes 00001, lowest bit first.
    bits.Put(1u << c.mode, c.mode + 1)
        .Put(u32(c.partition), w.partition)
        .Put(u32(c.rotation), w.rotation)
        .Put(u32(c.selector), w.selector);
    // Colour is written channel-major: every end's red, then every end's green, then every end's
    // blue.
    for (int ch = 0; ch < 3; ++ch)
        for (const auto& end : c.ends)
            bits.Put(u32(end[ch]), w.colour);
    // Alpha ends follow the colours; a width of 0 writes nothing for modes without alpha.
    for (const auto& end : c.ends)
        bits.Put(u32(end[3]), w.alpha);
    for (int p : c.pBits)
        bits.Put(u32(p), 1);
    // Anchors are few (at most three here), so a linear search is enough.
    auto isAnchor = [&](int i) {
        return std::find(c.anchors.begin(), c.anchors.end(), i) != c.anchors.end();
    };
    // Anchor pixels lose one index bit; mode 0's three anchors make 16 * 3 - 3 = 45 bits.
    for (int i = 0; i < 16; ++i)
        bits.Put(u32(c.index[i]), w.index - (isAnchor(i) ? 1 : 0));
    // The second set has one subset, so only its pixel 0 is shortened.
    for (size_t i = 0; i < c.index2.size(); ++i)
        bits.Put(u32(c.index2[i]), w.index2 - (i == 0 ? 1 : 0));
    // Any mismatch between the width table and a case shows up here, before the pixels are
    // compared.
    EXPECT_EQ(bits.Position(), 128);
    return bits;
}

// Output is 4 bytes a pixel in R, G, B, A order; byte ch of expected[i] is channel ch.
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

// A first byte of 0 has no set bit among the first eight: the reserved mode.
TEST(Bc7, ReservedModeIsZero)
{
    u8 block[16];
    std::memset(block, 0xFF, sizeof(block));
    block[0] = 0;
    u8 out[64];
    // The 0xCD fill shows that every output byte is written as zero, not just left alone; the 0xFF
    // bytes after the mode give the decoder nonzero bits to ignore.
    std::memset(out, 0xCD, sizeof(out));
    DecodeBc7Block(block, out);
    for (u8 b : out)
        EXPECT_EQ(b, 0);
}

// Where the bits of each BC6H mode go, lowest block bit first, as the format description lists
// them: v[a:b] takes the next bits into bit b of v, then on toward bit a (so v[10:15] fills bit
// 15 first); m is the mode number.
struct Bc6hLayout
{
    int mode;
    const char* fields;
};

// Modes 0 and 1 use two mode bits and the rest five, with m written from the mode number's own
// bits. Two-subset layouts total 77 bits and one-subset layouts 65, as WriteBc6h checks; mode 3,
// for example, is 5 + 6 * 10 = 65.
const Bc6hLayout kBc6hLayouts[] = {
    {0, "m[1:0], g2[4], b2[4], b3[4], r0[9:0], g0[9:0], b0[9:0], r1[4:0], g3[4], g2[3:0], g1[4:0], "
        "b3[0], g3[3:0], b1[4:0], b3[1], b2[3:0], r2[4:0], b3[2], r3[4:0], b3[3]"},
    {1, "m[1:0], g2[5], g3[4], g3[5], r0[6:0], b3[0], b3[1], b2[4], g0[6:0], b2[5], b3[2], g2[4], "
        "b0[6:0], b3[3], b3[5], b3[4], r1[5:0], g2[3:0], g1[5:0], g3[3:0], b1[5:0], b2[3:0], "
        "r2[5:0], r3[5:0]"},
    {2, "m[4:0], r0[9:0], g0[9:0], b0[9:0], r1[4:0], r0[10], g2[3:0], g1[3:0], g0[10], b3[0], "
        "g3[3:0], b1[3:0], b0[10], b3[1], b2[3:0], r2[4:0], b3[2], r3[4:0], b3[3]"},
    {6, "m[4:0], r0[9:0], g0[9:0], b0[9:0], r1[3:0], r0[10], g3[4], g2[3:0], g1[4:0], g0[10], "
        "g3[3:0], b1[3:0], b0[10], b3[1], b2[3:0], r2[3:0], b3[0], b3[2], r3[3:0], g2[4], b3[3]"},
    {10, "m[4:0], r0[9:0], g0[9:0], b0[9:0], r1[3:0], r0[10], b2[4], g2[3:0], g1[3:0], g0[10], "
         "b3[0], g3[3:0], b1[4:0], b0[10], b2[3:0], r2[3:0], b3[1], b3[2], r3[3:0], b3[4], b3[3]"},
    {14, "m[4:0], r0[8:0], b2[4], g0[8:0], g2[4], b0[8:0], b3[4], r1[4:0], g3[4], g2[3:0], "
         "g1[4:0], b3[0], g3[3:0], b1[4:0], b3[1], b2[3:0], r2[4:0], b3[2], r3[4:0], b3[3]"},
    {18, "m[4:0], r0[7:0], g3[4], b2[4], g0[7:0], b3[2], g2[4], b0[7:0], b3[3], b3[4], r1[5:0], "
         "g2[3:0], g1[4:0], b3[0], g3[3:0], b1[4:0], b3[1], b2[3:0], r2[5:0], r3[5:0]"},
    {22,
     "m[4:0], r0[7:0], b3[0], b2[4], g0[7:0], g2[5], g2[4], b0[7:0], g3[5], b3[4], r1[4:0], g3[4], "
     "g2[3:0], g1[5:0], g3[3:0], b1[4:0], b3[1], b2[3:0], r2[4:0], b3[2], r3[4:0], b3[3]"},
    {26,
     "m[4:0], r0[7:0], b3[1], b2[4], g0[7:0], b2[5], g2[4], b0[7:0], b3[5], b3[4], r1[4:0], g3[4], "
     "g2[3:0], g1[4:0], b3[0], g3[3:0], b1[5:0], b2[3:0], r2[4:0], b3[2], r3[4:0], b3[3]"},
    {30, "m[4:0], r0[5:0], g3[4], b3[0], b3[1], b2[4], g0[5:0], g2[5], b2[5], b3[2], g2[4], "
         "b0[5:0], g3[5], b3[3], b3[5], b3[4], r1[5:0], g2[3:0], g1[5:0], g3[3:0], b1[5:0], "
         "b2[3:0], r2[5:0], r3[5:0]"},
    {3, "m[4:0], r0[9:0], g0[9:0], b0[9:0], r1[9:0], g1[9:0], b1[9:0]"},
    {7, "m[4:0], r0[9:0], g0[9:0], b0[9:0], r1[8:0], r0[10], g1[8:0], g0[10], b1[8:0], b0[10]"},
    {11, "m[4:0], r0[9:0], g0[9:0], b0[9:0], r1[7:0], r0[10:11], g1[7:0], g0[10:11], b1[7:0], "
         "b0[10:11]"},
    {15, "m[4:0], r0[9:0], g0[9:0], b0[9:0], r1[3:0], r0[10:15], g1[3:0], g0[10:15], b1[3:0], "
         "b0[10:15]"},
};

// The expected half-float bit patterns of one sampled pixel.
struct HalfPixel
{
    int pixel;
    u16 r, g, b;
};

// One BC6H block: its stored end values and indices, plus four sampled pixels for each of the
// unsigned and signed formats, both decoded from the same bits.
struct Bc6hCase
{
    const char* name;
    int mode;
    std::vector<int> ends; // r0 g0 b0 r1 g1 b1 (r2 ... b3) as stored
    int partition;
    // Pixels whose index is one bit shorter: 0 and the second subset's anchor, or just 0.
    std::vector<int> anchors;
    std::array<int, 16> index;
    HalfPixel unsignedPixels[4], signedPixels[4];
};

// Expected values from the description: sign extension (the first end at its width when
// signed; the others at their stored width when signed or transformed), the transformed ends
// wrapped to the end width and read as signed again for the signed format, the unquantisation,
// ((64 - w) * e0 + w * e1 + 32) >> 6 and the finishing scale. The two last cases by hand: the
// 10-bit code 1023 unquantises to 0xFFFF and finishes at 0xFFFF * 31 >> 6 = 0x7BFF; signed it
// is -1, ((1 << 15) + 0x4000) >> 9 = 96, 96 * 31 >> 5 = 93: 0x805D. Signed 512 is -512, at or
// beyond the largest magnitude: 0x7FFF, finishing at 0x7BFF with the sign, 0xFBFF.
const Bc6hCase kBc6hCases[] = {
    {"mode 00: two subsets, 10-bit ends, differences 5 5 5",
     0,
     {593, 171, 34, 19, 27, 24, 22, 8, 12, 17, 28, 0},
     14,
     {0, 15},
     {3, 0, 1, 1, 7, 6, 0, 6, 5, 0, 3, 0, 5, 2, 3, 1},
     {{0, 0x4734, 0x1483, 0x03C4},
      {15, 0x4692, 0x1588, 0x056D},
      {6, 0x46A8, 0x15BC, 0x05A1},
      {9, 0x46A8, 0x15BC, 0x05A1}},
     {{0, 0xE9D5, 0x2906, 0x0789},
      {15, 0xEB18, 0x2B10, 0x0ADA},
      {6, 0xEAED, 0x2B79, 0x0B43},
      {9, 0xEAED, 0x2B79, 0x0B43}}},
    {"mode 01: two subsets, 7-bit ends, differences 6 6 6",
     1,
     {94, 72, 80, 10, 60, 22, 61, 57, 20, 23, 22, 41},
     12,
     {0, 15},
     {1, 1, 1, 6, 0, 4, 4, 5, 1, 5, 4, 4, 7, 3, 4, 2},
     {{0, 0x5CE8, 0x45B0, 0x50FB},
      {15, 0x5FB9, 0x475A, 0x55A4},
      {6, 0x6733, 0x4FB1, 0x4946},
      {9, 0x6ABE, 0x53A5, 0x436B}},
     {{0, 0xC01E, 0xEE8F, 0xD7F9},
      {15, 0xBA7D, 0xEBEB, 0x885B},
      {6, 0xAB88, 0xDAF4, 0x291C},
      {9, 0xA473, 0xD2EB, 0x408B}}},
    {"mode 00010: two subsets, 11-bit ends, differences 5 4 4",
     2,
     {438, 489, 2019, 15, 10, 4, 6, 12, 5, 28, 1, 1},
     26,
     {0, 2},
     {2, 0, 2, 3, 0, 3, 0, 7, 1, 5, 0, 6, 7, 3, 0, 1},
     {{0, 0x1ACE, 0x1D89, 0x7A57},
      {2, 0x1ABE, 0x1D7B, 0x7A82},
      {6, 0x1AE9, 0x1D65, 0x7A93},
      {9, 0x1A7A, 0x1D9C, 0x7A67}},
     {{0, 0x359C, 0x3B12, 0x836F},
      {2, 0x357C, 0x3AF6, 0x831A},
      {6, 0x35D3, 0x3ACA, 0x82F7},
      {9, 0x34F4, 0x3B39, 0x8350}}},
    {"mode 00110: two subsets, 11-bit ends, differences 4 5 4",
     6,
     {1082, 1908, 805, 14, 18, 6, 2, 6, 5, 7, 16, 3},
     26,
     {0, 2},
     {2, 0, 3, 5, 6, 2, 6, 1, 3, 4, 6, 6, 4, 0, 4, 1},
     {{0, 0x4182, 0x7350, 0x30DF},
      {2, 0x41CA, 0x735A, 0x3105},
      {6, 0x41EC, 0x72C5, 0x30F8},
      {9, 0x41D6, 0x7325, 0x3100}},
     {{0, 0xF51A, 0x917D, 0x61BE},
      {2, 0xF489, 0x9169, 0x620B},
      {6, 0xF445, 0x9293, 0x61F0},
      {9, 0xF471, 0x91D3, 0x6201}}},
    {"mode 01010: two subsets, 11-bit ends, differences 4 4 5",
     10,
     {103, 570, 1361, 13, 7, 10, 2, 10, 7, 7, 15, 28},
     17,
     {0, 2},
     {0, 5, 2, 0, 2, 6, 3, 0, 2, 7, 6, 1, 6, 4, 7, 2},
     {{0, 0x0644, 0x228A, 0x526F},
      {2, 0x0679, 0x2243, 0x52AB},
      {6, 0x0630, 0x22B8, 0x52B0},
      {9, 0x0615, 0x22F7, 0x530A}},
     {{0, 0x0C88, 0x4515, 0xD340},
      {2, 0x0CF2, 0x4487, 0xD2C7},
      {6, 0x0C61, 0x4571, 0xD2BD},
      {9, 0x0C2B, 0x45EE, 0xD20A}}},
    {"mode 01110: two subsets, 9-bit ends, differences 5 5 5",
     14,
     {304, 271, 88, 14, 3, 31, 24, 1, 29, 26, 18, 20},
     26,
     {0, 2},
     {1, 4, 0, 5, 2, 6, 0, 6, 7, 4, 4, 1, 6, 3, 4, 2},
     {{0, 0x4A39, 0x41DB, 0x1566},
      {2, 0x47CF, 0x41FF, 0x14B5},
      {6, 0x47CF, 0x41FF, 0x14B5},
      {9, 0x4816, 0x3FE5, 0x1372}},
     {{0, 0xE409, 0xF4C5, 0x2ACC},
      {2, 0xE8DE, 0xF47E, 0x296A},
      {6, 0xE8DE, 0xF47E, 0x296A},
      {9, 0xE84E, 0xF8D4, 0x26E4}}},
    {"mode 10010: two subsets, 8-bit ends, differences 6 5 5",
     18,
     {189, 56, 236, 15, 17, 28, 0, 2, 16, 14, 15, 30},
     2,
     {0, 15},
     {2, 1, 4, 3, 5, 2, 1, 2, 6, 5, 4, 1, 2, 0, 1, 2},
     {{0, 0x5DD5, 0x1952, 0x7202},
      {15, 0x5DB2, 0x1E1B, 0x6CB6},
      {6, 0x5CBE, 0x1D38, 0x6BC2},
      {9, 0x60A9, 0x20DC, 0x6FAD}},
     {{0, 0xBD4D, 0x32A5, 0x94F3},
      {15, 0xBD93, 0x3C36, 0x9F8B},
      {6, 0xBF7B, 0x3A71, 0xA173},
      {9, 0xB7A4, 0x41B9, 0x999C}}},
    {"mode 10110: two subsets, 8-bit ends, differences 5 6 5",
     22,
     {9, 69, 71, 18, 60, 18, 3, 5, 6, 20, 3, 8},
     22,
     {0, 8},
     {1, 2, 3, 3, 6, 5, 3, 6, 1, 3, 4, 7, 2, 5, 6, 4},
     {{0, 0x1515, 0x2164, 0x21AD},
      {8, 0x1678, 0x23F3, 0x25AC},
      {6, 0x360D, 0x20D8, 0x1FC5},
      {9, 0x360D, 0x20D8, 0x1FC5}},
     {{0, 0x0728, 0x42C8, 0x435B},
      {8, 0x09EE, 0x47E6, 0x4B59},
      {6, 0x0312, 0x41B1, 0x3F8B},
      {9, 0x0312, 0x41B1, 0x3F8B}}},
    {"mode 11010: two subsets, 8-bit ends, differences 5 5 6",
     26,
     {20, 251, 202, 22, 13, 20, 13, 20, 52, 27, 3, 5},
     20,
     {0, 2},
     {2, 7, 2, 6, 5, 3, 5, 0, 4, 7, 2, 6, 5, 7, 0, 6},
     {{0, 0x0891, 0x58B7, 0x64CF},
      {2, 0x0DC6, 0x760D, 0x5E96},
      {6, 0x0672, 0x2538, 0x690C},
      {9, 0x0516, 0x041E, 0x6BC6}},
     {{0, 0x1122, 0x8183, 0xAF59},
      {2, 0x1B8C, 0x8CDD, 0xBBCA},
      {6, 0x0CE5, 0x046B, 0xA6DF},
      {9, 0x0A2C, 0x083C, 0xA16C}}},
    {"mode 11110: two subsets, 6-bit ends",
     30,
     {23, 56, 24, 55, 8, 58, 0, 50, 48, 32, 7, 4},
     26,
     {0, 2},
     {2, 5, 0, 2, 2, 1, 7, 1, 1, 6, 7, 2, 4, 1, 0, 3},
     {{0, 0x3EF8, 0x5350, 0x41FF},
      {2, 0x0000, 0x61D8, 0x5DF8},
      {6, 0x3EF8, 0x0E88, 0x08B8},
      {9, 0x361D, 0x1A3F, 0x14B5}},
     {{0, 0x3719, 0x8E69, 0x3D27},
      {2, 0x0000, 0xB830, 0xBFF0},
      {6, 0xFBFF, 0x1D10, 0x1170},
      {9, 0xEA8F, 0x1113, 0x05FE}}},
    {"mode 00011: one subset, 10-bit ends",
     3,
     {404, 711, 639, 550, 582, 881},
     0,
     {0},
     {7, 9, 10, 0, 7, 4, 2, 4, 3, 9, 8, 3, 2, 2, 1, 15},
     {{0, 0x3945, 0x4ED5, 0x5B2D},
      {6, 0x3377, 0x53F6, 0x518F},
      {9, 0x3B7A, 0x4CE2, 0x5ED6},
      {15, 0x42A9, 0x4689, 0x6ABE}},
     {{0, 0x81D2, 0xDA92, 0xC1E3},
      {6, 0x4407, 0xD051, 0xD51F},
      {9, 0x9C6F, 0xDE79, 0xBA90},
      {15, 0xF2EB, 0xEB2B, 0xA2C1}}},
    {"mode 00111: one subset, 11-bit ends, differences 9 9 9",
     7,
     {144, 1082, 1114, 431, 7, 202},
     0,
     {0},
     {2, 4, 5, 6, 15, 1, 4, 8, 0, 12, 1, 13, 1, 0, 4, 4},
     {{0, 0x080F, 0x419A, 0x4533},
      {6, 0x0772, 0x41A7, 0x46BA},
      {9, 0x04D7, 0x41E1, 0x4D39},
      {15, 0x0772, 0x41A7, 0x46BA}},
     {{0, 0x101E, 0xF4EA, 0xEDB8},
      {6, 0x0EE5, 0xF4CF, 0xEAAA},
      {9, 0x09AF, 0xF45C, 0xDDAB},
      {15, 0x0EE5, 0xF4CF, 0xEAAA}}},
    {"mode 01011: one subset, 12-bit ends, differences 8 8 8",
     11,
     {114, 2898, 3394, 4, 254, 41},
     0,
     {0},
     {6, 10, 9, 1, 5, 6, 9, 3, 4, 5, 4, 3, 13, 6, 5, 6},
     {{0, 0x0383, 0x57B9, 0x6744},
      {6, 0x0389, 0x57B6, 0x6780},
      {9, 0x0381, 0x57BA, 0x672B},
      {15, 0x0383, 0x57B9, 0x6744}},
     {{0, 0x0707, 0xC89D, 0xA986},
      {6, 0x0713, 0xC8A3, 0xA90E},
      {9, 0x0703, 0xC89A, 0xA9B8},
      {15, 0x0707, 0xC89D, 0xA986}}},
    {"mode 01111: one subset, 16-bit ends, differences 4 4 4",
     15,
     {8413, 34892, 12971, 4, 3, 13},
     0,
     {0},
     {3, 2, 6, 12, 10, 3, 7, 4, 11, 13, 14, 6, 5, 7, 10, 1},
     {{0, 0x0FEB, 0x4205, 0x188A},
      {6, 0x0FEC, 0x4205, 0x188A},
      {9, 0x0FEC, 0x4206, 0x1889},
      {15, 0x0FEB, 0x4204, 0x188A}},
     {{0, 0x1FD7, 0xF3F5, 0x3114},
      {6, 0x1FD8, 0xF3F5, 0x3114},
      {9, 0x1FD9, 0xF3F3, 0x3112},
      {15, 0x1FD6, 0xF3F6, 0x3115}}},
    {"largest and smallest codes, signed -512 and -1",
     3,
     {1023, 0, 512, 0, 1023, 511},
     0,
     {0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15},
     {{0, 0x7BFF, 0x0000, 0x3E0F},
      {6, 0x7BFF, 0x0000, 0x3E0F},
      {9, 0x7BFF, 0x0000, 0x3E0F},
      {15, 0x0000, 0x7BFF, 0x3DF0}},
     {{0, 0x805D, 0x0000, 0xFBFF},
      {6, 0x805D, 0x0000, 0xFBFF},
      {9, 0x805D, 0x0000, 0xFBFF},
      {15, 0x0000, 0x805D, 0x7BFF}}},
    {"16-bit ends: -32768 is the negative infinity of the signed format",
     15,
     {32768, 32767, 65535, 0, 0, 0},
     0,
     {0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{0, 0x3E00, 0x3DFF, 0x7BFF},
      {6, 0x3E00, 0x3DFF, 0x7BFF},
      {9, 0x3E00, 0x3DFF, 0x7BFF},
      {15, 0x3E00, 0x3DFF, 0x7BFF}},
     {{0, 0xFC00, 0x7BFF, 0x8000},
      {6, 0xFC00, 0x7BFF, 0x8000},
      {9, 0xFC00, 0x7BFF, 0x8000},
      {15, 0xFC00, 0x7BFF, 0x8000}}},
};

// Writes each field listed in the mode's layout bit by bit, then the partition and the indices.
BitWriter WriteBc6h(const Bc6hCase& c)
{
    const Bc6hLayout* layout = nullptr;
    for (const Bc6hLayout& l : kBc6hLayouts)
        if (l.mode == c.mode) layout = &l;
    // EXPECT rather than ASSERT, because this function returns a value; the check below then keeps
    // a null layout from being used.
    EXPECT_NE(layout, nullptr);
    BitWriter bits;
    if (!layout) return bits;
    const std::string fields = layout->fields;
    size_t at = 0;
    while (at < fields.size()) {
        // The last field has no comma after it, so find returns npos and min clamps it to the end
        // of the string.
        const size_t end = std::min(fields.find(',', at), fields.size());
        const std::string field = fields.substr(at, end - at);
        // Skips the comma and the space after it; after the last field, at passes the end and the
        // loop stops.
        at = end + 2;
        int a = 0, b = 0;
        // Every field has a bracket, so open is never npos for the layouts above.
        const size_t open = field.find('[');
        const char* range = field.c_str() + open + 1;
        // A single bit such as g2[4] scans only one number, so b becomes a.
        if (std::sscanf(range, "%d:%d", &a, &b) < 2) b = a;
        // m fields take their bits from the mode number itself.
        int value = c.mode;
        if (field[0] != 'm') {
            // The digit after the channel letter picks the end, so g2 reads c.ends[3 * 2 + 1] =
            // c.ends[7].
            const int end = field[1] - '0';
            const int channel = field[0] == 'r' ? 0 : field[0] == 'g' ? 1 : 2;
            value = c.ends[size_t(3 * end + channel)];
        }
        // Bits go from b toward a: r0[9:0] writes bits 0 up to 9, and r0[10:15] writes bit 15
        // first, down to 10.
        const int step = a >= b ? 1 : -1;
        for (int bit = b;; bit += step) {
            // The ends are non-negative, so shifting and masking takes a plain bit of the stored
            // value.
            bits.Put(u32(value >> bit) & 1, 1);
            if (bit == a) break;
        }
    }
    // Twelve ends mean two subsets; six mean one.
    const bool twoSubsets = c.ends.size() == 12;
    EXPECT_EQ(bits.Position(), twoSubsets ? 77 : 65);
    // Two subsets: 77 + 5 partition bits + 16 * 3 - 2 index bits = 128. One subset: 65 + 16 * 4 -
    // 1 = 128.
    if (twoSubsets) bits.Put(u32(c.partition), 5);
    const int indexBits = twoSubsets ? 3 : 4;
    for (int i = 0; i < 16; ++i) {
        // Each anchor index is one bit shorter, as in BC7.
        const bool anchor = std::find(c.anchors.begin(), c.anchors.end(), i) != c.anchors.end();
        bits.Put(u32(c.index[i]), indexBits - (anchor ? 1 : 0));
    }
    EXPECT_EQ(bits.Position(), 128);
    return bits;
}

// Each block is decoded twice, unsigned and signed, into 16 pixels of three halves; only the four
// listed pixels are compared.
TEST(Bc6h, EveryModeSignedAndUnsigned)
{
    for (const Bc6hCase& c : kBc6hCases) {
        SCOPED_TRACE(c.name);
        const BitWriter bits = WriteBc6h(c);
        for (bool isSigned : {false, true}) {
            u16 out[48];
            DecodeBc6hBlock(bits.Bytes(), isSigned, out);
            // Picks the expected pixels for the format just decoded.
            for (const HalfPixel& px : isSigned ? c.signedPixels : c.unsignedPixels) {
                const u16* got = out + 3 * px.pixel;
                EXPECT_EQ(got[0], px.r) << "pixel " << px.pixel << (isSigned ? " signed" : "");
                EXPECT_EQ(got[1], px.g) << "pixel " << px.pixel << (isSigned ? " signed" : "");
                EXPECT_EQ(got[2], px.b) << "pixel " << px.pixel << (isSigned ? " signed" : "");
            }
        }
    }
}

// 19, 23, 27 and 31 end in binary 11, so they are five-bit mode values; all 48 outputs must come
// out zero over the 0xCD fill, in both formats.
TEST(Bc6h, ReservedModesAreZero)
{
    for (u8 mode : {19, 23, 27, 31}) {
        u8 block[16];
        std::memset(block, 0xA5, sizeof(block));
        // Keeps the top three bits of 0xA5 and sets the low five to the mode.
        block[0] = u8((block[0] & 0xE0) | mode);
        for (bool isSigned : {false, true}) {
            u16 out[48];
            std::memset(out, 0xCD, sizeof(out));
            DecodeBc6hBlock(block, isSigned, out);
            for (u16 v : out)
                EXPECT_EQ(v, 0) << "mode " << int(mode);
        }
    }
}

// Seven formats that together cover every decoder, signed and unsigned.
constexpr BcFormat kFormats[] = {BcFormat::Bc4Unorm, BcFormat::Bc4Snorm, BcFormat::Bc5Unorm,
                                 BcFormat::Bc5Snorm, BcFormat::Bc6hUf16, BcFormat::Bc6hSf16,
                                 BcFormat::Bc7};

// A fixed seed makes the bytes the same on every run; u8() keeps the low byte of each draw.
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
    // Lets the picture-level tests compare against each block decoded on its own.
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
        // BC6H decodes into 48 halves and copies their 96 bytes, so out must hold 16 * 6 bytes.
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
    // 5 x 3 is 2 x 1 blocks: 2 * 8 bytes for BC4 and 2 * 16 for BC7.
    EXPECT_EQ(BcEncodedSize(5, 3, BcFormat::Bc4Unorm), 16u);
    EXPECT_EQ(BcEncodedSize(5, 3, BcFormat::Bc7), 32u);
    // 4096 / 4 = 1024 blocks each way, at 16 bytes each.
    EXPECT_EQ(BcEncodedSize(4096, 4096, BcFormat::Bc6hSf16), 1024u * 1024 * 16);
    // A zero dimension, a width over 65536, or 65536 x 65536 all give size 0.
    EXPECT_EQ(BcEncodedSize(0, 3, BcFormat::Bc7), 0u);
    EXPECT_EQ(BcEncodedSize(65537, 4, BcFormat::Bc7), 0u);
    EXPECT_EQ(BcEncodedSize(65536, 65536, BcFormat::Bc7), 0u);
    // Three 16-bit halves a pixel.
    EXPECT_EQ(BcPixelBytes(BcFormat::Bc6hUf16), 6u);
    u8 block[16] = {}, out[64] = {};
    // Null input, null output, a pitch below the 4 * 4 = 16 bytes of one BC7 row of width 4, and a
    // zero width are all refused.
    EXPECT_FALSE(DecodeBc(nullptr, 4, 4, BcFormat::Bc7, out, 16, 1));
    EXPECT_FALSE(DecodeBc(block, 4, 4, BcFormat::Bc7, nullptr, 16, 1));
    EXPECT_FALSE(DecodeBc(block, 4, 4, BcFormat::Bc7, out, 15, 1));
    EXPECT_FALSE(DecodeBc(block, 0, 4, BcFormat::Bc7, out, 16, 1));
    // The all-zero block is the reserved BC7 mode, but decoding it still succeeds.
    EXPECT_TRUE(DecodeBc(block, 4, 4, BcFormat::Bc7, out, 16, 1));
}

// Every pixel where its block puts it. A 5 x 3 picture is two partial blocks side by side; 9 x 7
// has whole blocks as well, which take another path. Rows are padded, and the padding, like the
// pixels of the blocks outside the picture and the row below, must stay untouched.
TEST(DecodeBc, EdgeBlocksWriteOnlyInside)
{
    struct Size
    {
        u32 width, height;
    };
    // Each size runs with every format, so every decoder meets both partial and whole blocks.
    for (const Size size : {Size{5, 3}, Size{9, 7}})
        for (BcFormat format : kFormats) {
            SCOPED_TRACE(testing::Message()
                         << size.width << " x " << size.height << " format " << int(format));
            const u32 px = BcPixelBytes(format);
            // Rounds up: a width of 5 gives 2 block columns and 9 gives 3.
            const u32 blocksX = (size.width + 3) / 4;
            // The same seed for every format and size; the byte count follows the format's block
            // size.
            const std::vector<u8> blocks =
                RandomBytes(BcEncodedSize(size.width, size.height, format), 7);
            // Three spare bytes a row and one spare row below, all 0xCD, which the decoder must
            // not touch.
            const size_t pitch = size.width * px + 3;
            std::vector<u8> out(pitch * (size.height + 1), 0xCD);
            ASSERT_TRUE(
                DecodeBc(blocks.data(), size.width, size.height, format, out.data(), pitch, 1));
            // y runs one row past the picture to cover the spare row.
            for (u32 y = 0; y <= size.height; ++y)
                for (size_t b = 0; b < pitch; ++b) {
                    // Pixel column of byte b; padding bytes give x >= width. For example, BC7 at
                    // width 5 has pitch 23, and bytes 20 to 22 give x = 5.
                    const u32 x = u32(b / px);
                    if (y < size.height && x < size.width) {
                        // The largest block output: 16 pixels of 6 bytes.
                        u8 block[16 * 6];
                        // Blocks are stored row by row, blocksX to a row.
                        const size_t index = size_t(y / 4) * blocksX + x / 4;
                        DecodeOne(blocks.data() + index * BcBlockBytes(format), format, block);
                        // Must match byte b % px of pixel (x % 4, y % 4) in the same block decoded
                        // alone.
                        ASSERT_EQ(out[y * pitch + b], block[(y % 4 * 4 + x % 4) * px + b % px])
                            << "x " << x << " y " << y;
                    } else {
                        // Padding, pixels of edge blocks outside the picture and the spare row
                        // must all still hold 0xCD.
                        ASSERT_EQ(out[y * pitch + b], 0xCD) << "byte " << b << " of row " << y;
                    }
                }
        }
}

TEST(DecodeBc, SameForEveryThreadCount)
{
    for (BcFormat format : kFormats) {
        SCOPED_TRACE(int(format));
        const u32 width = 67, height = 45;
        // 67 x 45 leaves partial blocks on the right and bottom edges; the rows have no padding.
        const size_t pitch = size_t(width) * BcPixelBytes(format);
        const std::vector<u8> blocks = RandomBytes(BcEncodedSize(width, height, format), 11);
        // Different fills (0, 1 and 2) make any byte left unwritten by one call differ between the
        // results.
        std::vector<u8> one(pitch * height), four(pitch * height, 1), every(pitch * height, 2);
        ASSERT_TRUE(DecodeBc(blocks.data(), width, height, format, one.data(), pitch, 1));
        ASSERT_TRUE(DecodeBc(blocks.data(), width, height, format, four.data(), pitch, 4));
        // Thread counts 1, 4 and 0 must give identical bytes.
        ASSERT_TRUE(DecodeBc(blocks.data(), width, height, format, every.data(), pitch, 0));
        EXPECT_EQ(one, four);
        EXPECT_EQ(one, every);
    }
}

// Random blocks of every format: under the sanitizer build a decoder that reads or writes past
// its block shows here. BC6H must also stay within finite half-floats: the unsigned format at
// most 0x7BFF, the signed one the same magnitude either way, or exactly -infinity (0xFC00), which
// its 16-bit ends can reach.
TEST(DecodeBc, RandomBlocks)
{
    for (BcFormat format : kFormats) {
        SCOPED_TRACE(int(format));
        const u32 blockBytes = BcBlockBytes(format);
        const u32 pixelBytes = BcPixelBytes(format);
        // 20000 blocks from seed 29.
        const std::vector<u8> blocks = RandomBytes(size_t(blockBytes) * 20000, 29);
        for (size_t at = 0; at < blocks.size(); at += blockBytes) {
            // Each block alone in a buffer of its own size, so that reading past it is caught.
            const std::vector<u8> block(blocks.begin() + long(at),
                                        blocks.begin() + long(at + blockBytes));
            // 16 pixels of the format's size, enough for what DecodeOne writes.
            std::vector<u8> out(16 * pixelBytes);
            DecodeOne(block.data(), format, out.data());
            // Only BC6H output is checked further; the other formats only have to decode without
            // stray reads or writes.
            if (format != BcFormat::Bc6hUf16 && format != BcFormat::Bc6hSf16) continue;
            for (size_t i = 0; i < 48; ++i) {
                // Each half is read low byte first.
                const u16 half = u16(out[2 * i] | (out[2 * i + 1] << 8));
                if (format == BcFormat::Bc6hUf16) {
                    // 0x7BFF is the largest finite half, so unsigned output must have no sign bit,
                    // infinity or NaN.
                    ASSERT_LE(half, 0x7BFF);
                } else if (half != 0xFC00) {
                    // Signed output may have either sign but a magnitude of at most 0x7BFF; the
                    // one exception is exactly 0xFC00.
                    ASSERT_LE(half & 0x7FFF, 0x7BFF);
                }
            }
        }
    }
}

} // namespace

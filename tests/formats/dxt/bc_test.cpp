// BC4-BC7 block decoders: blocks written field by field with the values they must decode to,
// worked out by hand from the format descriptions; then the picture level (edges, threads) and
// random blocks for the sanitizer build.

#include "formats/texture/dxt/bc.h"

#include <gtest/gtest.h>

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

/*
 * Builds small DirectDraw surface files in memory, a 128-byte header followed by 4 x 4 blocks, and
 * checks both reading steps. Decode runs DdsReadHeader and then DdsDecode into buffers filled in
 * advance. It then turns the bottom-up, blue-first output into top-row-first 0xRRGGBB values plus
 * alpha, so each test compares whole pictures as vectors. The first test checks DXT1, DXT3 and
 * DXT5 colours and alpha for a picture whose height is not a multiple of 4. The second lists files
 * that the header reader must refuse before any decoding.
 */
#include "formats/dds/dds_read.h"

#include <gtest/gtest.h>
#include <QByteArray>

#include <vector>

namespace {

// Appends v as four bytes, lowest first; char() keeps only the low byte of each shift, so 0x1000
// becomes 00 10 00 00.
void Le32(QByteArray& b, u32 v)
{
    b.append(char(v)).append(char(v >> 8)).append(char(v >> 16)).append(char(v >> 24));
}

// Returns exactly 128 bytes: the 4-byte tag and a 124-byte header in which only the dimensions,
// the pixel-format flags and its four-character code vary. The tests pass flags 4 with a code, or
// 0x41 with four zero bytes for the uncompressed case.
QByteArray Header(u32 width, u32 height, u32 pixelFlags, const char* fourCc)
{
    QByteArray f("DDS ");
    // Header size 124, the header flags, height before width, then three zero fields.
    for (u32 v : {124u, 0x81007u, height, width, 0u, 0u, 0u})
        Le32(f, v);
    f.append(QByteArray(44, 0));
    // Pixel-format size 32, then its flags; the comma operator only sequences the two appends.
    Le32(f, 32), Le32(f, pixelFlags);
    // Exactly four bytes are copied, so a code of four NULs still fills its field.
    f.append(fourCc, 4);
    f.append(QByteArray(20, 0));
    Le32(f, 0x1000);
    f.append(QByteArray(16, 0));
    // 4 + 28 + 44 + 8 + 4 + 20 + 4 + 16 = 128 bytes; block data follows directly.
    return f;
}

// A colour block of one 5-6-5 colour: every index 0, or every index 3 in the three-colour mode
// (transparent in DXT1).
QByteArray Solid(u32 colour, bool transparent = false)
{
    QByteArray b;
    // Equal little-endian ends put DXT1 in its three-colour mode, which is why index 3 can mean
    // transparent.
    b.append(char(colour)).append(char(colour >> 8)).append(char(colour)).append(char(colour >> 8));
    // 0xFF sets all sixteen 2-bit indices to 3; 0 sets them all to 0.
    b.append(QByteArray(4, transparent ? char(0xFF) : char(0)));
    return b;
}

// Full 5-bit red or blue fields widen to 255, which gives kRed and kBlue below.
constexpr u32 kRed565 = 0xF800, kBlue565 = 0x001F;
constexpr u32 kRed = 0xFF0000, kBlue = 0x0000FF; // 0xRRGGBB

struct Decoded
{
    std::vector<u32> colours; // 0xRRGGBB, top row first
    std::vector<u8> alpha;
};

// Returns nullopt when either the header read or the decode fails. The buffers start at 0xEE, so
// any byte the decoder leaves unwritten shows up as a wrong colour or alpha.
std::optional<Decoded> Decode(const QByteArray& file)
{
    const std::optional<DdsLayout> layout = DdsReadHeader(file);
    if (!layout) return std::nullopt;
    const u32 w = layout->width, h = layout->height;
    // The products are taken in size_t so that w * h * 4 cannot wrap in 32 bits.
    std::vector<u8> bits(size_t(w) * h * 4, 0xEE);
    std::vector<u8> alpha(size_t(w) * h, 0xEE);
    // Colour rows are w * 4 bytes apart and alpha rows w bytes apart.
    if (!DdsDecode(file, *layout, bits.data(), u64(w) * 4, alpha.data(), w)) return std::nullopt;
    Decoded out;
    for (u32 y = 0; y < h; ++y) {
        // The buffers hold the bottom row first: for h = 5, picture row 0 comes from buffer row 4.
        const u32 row = h - 1 - y;
        for (u32 x = 0; x < w; ++x) {
            const u8* p = bits.data() + (size_t(row) * w + x) * 4;
            // Byte 0 is blue, 1 green and 2 red; the fourth byte is not compared.
            out.colours.push_back(p[0] | p[1] << 8 | u32(p[2]) << 16);
            // Alpha stays empty for layouts without alpha, which is what the opaque DXT1 case
            // expects.
            if (layout->alpha) out.alpha.push_back(alpha[size_t(row) * w + x]);
        }
    }
    return out;
}

} // namespace

// Pictures of 3 x 5: one block column, a full block of red over a partly filled one of blue.
TEST(DdsRead, BlockPicturesDecodeAtTheirFullSizeTheRightWayUp)
{
    // Block row 0 covers picture rows 0 to 3 (12 red pixels) and block row 1 only row 4 (the last
    // 3 pixels, blue).
    std::vector<u32> colours(15, kRed);
    std::fill(colours.begin() + 12, colours.end(), kBlue);
    // DXT5: alpha0 is 255, alpha1 is 0 and every 3-bit index is 0.
    const QByteArray dxt5Alpha("\xFF\x00\x00\x00\x00\x00\x00\x00", 8); // every pixel 255
    // DXT3: sixteen 4-bit alphas of 7, widened to 7 * 17 = 0x77.
    const QByteArray dxt3Alpha("\x77\x77\x77\x77\x77\x77\x77\x77", 8); // every pixel 0x77
    struct Case
    {
        const char* name;
        QByteArray file;
        std::vector<u8> alpha;
    };
    // In DXT3 and DXT5 each block's 8 alpha bytes come before its 8 colour bytes; the top block
    // comes first.
    const Case cases[] = {
        {"DXT1, opaque", Header(3, 5, 4, "DXT1") + Solid(kRed565) + Solid(kBlue565), {}},
        {"DXT3", Header(3, 5, 4, "DXT3") + dxt3Alpha + Solid(kRed565) + dxt3Alpha + Solid(kBlue565),
         std::vector<u8>(15, 0x77)},
        {"DXT5", Header(3, 5, 4, "DXT5") + dxt5Alpha + Solid(kRed565) + dxt5Alpha + Solid(kBlue565),
         std::vector<u8>(15, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Decoded> d = Decode(c.file);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->colours, colours);
        EXPECT_EQ(d->alpha, c.alpha);
    }
    // A DXT1 block in its transparent colour gives the picture alpha.
    const std::optional<Decoded> d =
        Decode(Header(3, 5, 4, "DXT1") + Solid(kRed565) + Solid(kRed565, true));
    ASSERT_TRUE(d);
    // The top 12 pixels come from the opaque block (255) and row 4 from the transparent one (0);
    // colours are not checked here.
    std::vector<u8> alpha(15, 0xFF);
    std::fill(alpha.begin() + 12, alpha.end(), 0);
    EXPECT_EQ(d->alpha, alpha);
}

TEST(DdsRead, OtherSurfacesAreLeftToTheLibraryAndHostileOnesRefused)
{
    // 16 bytes are exactly the two 8-byte DXT1 blocks that a 3 x 5 picture needs, so the 15-byte
    // case is one byte short.
    const QByteArray blocks = Solid(kRed565) + Solid(kBlue565);
    const struct
    {
        const char* name;
        QByteArray file;
    } refused[] = {
        {"uncompressed", Header(3, 5, 0x41, "\0\0\0\0") + QByteArray(60, 0)},
        {"an extended header", Header(3, 5, 4, "DX10") + QByteArray(60, 0)},
        {"premultiplied DXT2", Header(3, 5, 4, "DXT2") + blocks + blocks},
        {"blocks cut short", Header(3, 5, 4, "DXT1") + blocks.left(15)},
        {"beyond the size limits", Header(65537, 4, 4, "DXT1") + blocks},
        {"empty", Header(0, 4, 4, "DXT1") + blocks},
        {"not a DirectDraw surface", "DDT " + Header(3, 5, 4, "DXT1").mid(4) + blocks},
    };
    // Each file must be refused by DdsReadHeader alone, before any decoding.
    for (const auto& c : refused)
        EXPECT_FALSE(DdsReadHeader(c.file)) << c.name;
}

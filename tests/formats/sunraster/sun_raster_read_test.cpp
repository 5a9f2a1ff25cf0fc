/*
 * Builds Sun raster files in memory, then checks that SunRasterReadHeader and SunRasterDecode give
 * back the expected colours and alpha or refuse the file. Raster writes eight big-endian header
 * words, taking the data and map lengths from its arguments, then the colour map and the data.
 * Decode runs the header reader, then the decoder into a colour buffer of 4 bytes per pixel and a
 * separate alpha buffer, both prefilled with 0xEE, and reads them back top row first. One test
 * lists layouts with their expected pixels; the other lists refused headers and data that ends
 * early.
 */
#include "formats/sunraster/sun_raster_read.h"

#include <gtest/gtest.h>
#include <QByteArray>

#include <vector>

namespace {

void Be32(QByteArray& b, u32 v)
{
    // Writes the most significant byte first, so 0x59A66A95 becomes 59 A6 6A 95.
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

QByteArray Raster(u32 width, u32 height, u32 depth, u32 type, const QByteArray& map,
                  const QByteArray& data)
{
    QByteArray f;
    // The words in order are magic, width, height, depth, data length, type, map type (1 with a
    // map, 0 without) and map length. Map type sits at bytes 24 to 27 and map length at 28 to 31.
    for (u32 v : {0x59A66A95u, width, height, depth, u32(data.size()), type,
                  map.isEmpty() ? 0u : 1u, u32(map.size())})
        Be32(f, v);
    return f + map + data;
}

// Three entries: red, green, blue planes of the colour map.
const QByteArray kMap("\x10\x20\x30"
                      "\x40\x50\x60"
                      "\x70\x80\x90",
                      9);
// Entry i takes byte i of each of the three planes.
constexpr u32 kEntry0 = 0x10 | 0x40 << 8 | 0x70 << 16;
constexpr u32 kEntry1 = 0x20 | 0x50 << 8 | 0x80 << 16;
constexpr u32 kEntry2 = 0x30 | 0x60 << 8 | 0x90 << 16;

struct Decoded
{
    bool ok = false;
    std::vector<u32> colours; // red | green << 8 | blue << 16, top row first
    // Alpha is filled only for layouts with alpha and stays empty otherwise.
    std::vector<u8> alpha;
};

Decoded Decode(const QByteArray& file)
{
    Decoded out;
    const std::optional<SunRasterLayout> layout = SunRasterReadHeader(file);
    if (!layout) return out;
    const u32 w = layout->width, h = layout->height;
    std::vector<u8> bits(size_t(w) * h * 4, 0xEE);
    std::vector<u8> alpha(size_t(w) * h, 0xEE);
    out.ok = SunRasterDecode(file, *layout, bits.data(), u64(w) * 4, alpha.data(), w);
    for (u32 y = 0; y < h; ++y) {
        // The buffers hold the bottom row first.
        const u32 row = h - 1 - y;
        for (u32 x = 0; x < w; ++x) {
            const u8* p = bits.data() + (size_t(row) * w + x) * 4;
            out.colours.push_back(p[2] | p[1] << 8 | u32(p[0]) << 16);
            if (layout->HasAlpha()) out.alpha.push_back(alpha[size_t(row) * w + x]);
        }
    }
    return out;
}

} // namespace

TEST(SunRasterRead, LayoutsDecodeToTheirColours)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        std::vector<u32> colours;
        std::vector<u8> alpha;
    };
    // Entry i is red i, green 255 - i and blue i / 2, so index 255 gives 0x7F00FF and index 0
    // gives 0xFF00.
    QByteArray fullMap;
    for (u32 channel = 0; channel < 3; ++channel)
        for (u32 i = 0; i < 256; ++i)
            fullMap.append(char(channel == 0 ? i : channel == 1 ? 255 - i : i / 2));
    // In the run-length case, width 3 means 4-byte rows. 80 04 07 gives five 7s: row 0, its pad
    // byte and the first pixel of row 1. Then 80 00 gives one 0x80, followed by 05 and a pad 00.
    // In the 1-bit case, A0 gives pixels 1, 0, 1.
    const Case cases[] = {
        // Rows are padded to 16 bits.
        {"8 bits, 3-entry map, odd width",
         Raster(3, 2, 8, 1, kMap, QByteArray("\0\1\2\0\2\1\0\0", 8)),
         {kEntry0, kEntry1, kEntry2, kEntry2, kEntry1, kEntry0},
         {}},
        {"8 bits, full 256-entry map",
         Raster(2, 1, 8, 1, fullMap, QByteArray("\0\xFF", 2)),
         {0xFF00, 0x7F00FF},
         {}},
        {"8 bits without a map are grey",
         Raster(2, 1, 8, 1, {}, QByteArray("\x00\x64", 2)),
         {0, 0x646464},
         {}},
        // 0x80 n v repeats v n + 1 times and may run on into the next row; 0x80 0 is one 0x80.
        {"8 bits, run-length",
         Raster(3, 2, 8, 2, {}, QByteArray("\x80\x04\x07\x80\x00\x05\x00", 7)),
         {0x070707, 0x070707, 0x070707, 0x070707, 0x808080, 0x050505},
         {}},
        {"1 bit through a two-entry map",
         Raster(3, 1, 1, 1, kMap.left(6), QByteArray("\xA0\0", 2)),
         {0x20 | 0x40 << 8 | 0x60 << 16, 0x10 | 0x30 << 8 | 0x50 << 16,
          0x20 | 0x40 << 8 | 0x60 << 16},
         {}},
        {"24 bits, blue first",
         Raster(1, 1, 24, 1, {}, QByteArray("\x01\x02\x03\0", 4)),
         {0x010203},
         {}},
        {"24 bits, red first",
         Raster(1, 1, 24, 3, {}, QByteArray("\x01\x02\x03\0", 4)),
         {0x030201},
         {}},
        {"32 bits with alpha",
         Raster(2, 1, 32, 1, {}, QByteArray("\x80\x01\x02\x03\x00\x04\x05\x06", 8)),
         {0x010203, 0x040506},
         {0x80, 0}},
        {"32 bits padded with zeros",
         Raster(2, 1, 32, 3, {}, QByteArray("\0\x01\x02\x03\0\x04\x05\x06", 8)),
         {0x030201, 0x060504},
         {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.colours, c.colours);
        EXPECT_EQ(d.alpha, c.alpha);
    }
}

TEST(SunRasterRead, HostileAndUnsupportedFilesFailCleanly)
{
    // 8 bytes fill a 2 x 2 picture of 8 bits, whose 2-byte rows need no padding.
    const QByteArray data(8, 0);
    QByteArray wrongMagic = Raster(2, 2, 8, 1, {}, data);
    wrongMagic[0] = 0x58;
    QByteArray rawMap = Raster(2, 2, 8, 1, kMap, data);
    // This sets the map type to 2.
    rawMap[27] = 2;
    QByteArray longMap = Raster(2, 2, 8, 1, kMap, data);
    // The map length becomes 00 00 7F 09, which is 32521 bytes, far past the end of the file.
    longMap[30] = 0x7F;
    const struct
    {
        const char* name;
        QByteArray file;
    } refused[] = {
        {"too short for a header", Raster(2, 2, 8, 1, {}, data).left(31)},
        {"wrong magic", wrongMagic},
        {"beyond the size limits", Raster(65537, 1, 8, 1, {}, data)},
        {"more pixels than the data could hold", Raster(4000, 4000, 8, 2, {}, data)},
        {"1 bit without a map (the library's)", Raster(2, 2, 1, 1, {}, data)},
        {"4 bits", Raster(2, 2, 4, 1, {}, data)},
        {"a raw colour map", rawMap},
        {"a colour map past the end", longMap},
        {"unknown type", Raster(2, 2, 8, 4, {}, data)},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(SunRasterReadHeader(c.file)) << c.name;

    // Data that ends early fails the decode: a row cut short, a run without its value.
    EXPECT_FALSE(Decode(Raster(4, 2, 8, 1, {}, QByteArray(7, 1))).ok);
    // A run marker and count arrive with no value after them.
    EXPECT_FALSE(Decode(Raster(4, 1, 8, 2, {}, QByteArray("\x80\x03", 2))).ok);
}

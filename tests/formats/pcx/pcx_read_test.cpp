/*
 * Builds PCX files in memory from a function of each pixel, then checks that PcxReadHeader and
 * PcxDecode give back the expected colours or refuse the file. Header fills the fixed-size header
 * from a PcxFixture. Pcx appends one scan line per row, with the planes of a line one after
 * another, either run-coded by EncodeLine or stored. AppendPalette256 adds the trailing 256-colour
 * palette that the 8-bit single-plane cases read. Decode runs the header reader, then the decoder
 * into a bottom-up buffer of 4 bytes per pixel, and repacks it top row first so tests compare
 * plain numbers.
 */
#include "formats/pcx/pcx_read.h"

#include <gtest/gtest.h>
#include <QByteArray>

#include <functional>
#include <vector>

namespace {

// Stores the low 16 bits of v little-endian at at and at + 1, so 0x1234 becomes 0x34, 0x12. Higher
// bits are dropped, which makes 0xFFFF the largest value a field can take.
void Put16(QByteArray& b, int at, u32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// A header palette whose entries all differ.
u32 HeaderColour(u32 i)
{
    // Red is i * 16, green 255 - i * 16 and blue i * 40 modulo 256, so i = 3 gives 0x78CF30.
    // Decode packs colours the same way, so tests compare HeaderColour(index) directly with
    // decoded pixels.
    return (i * 16) | (255 - i * 16) << 8 | (i * 40 & 0xFF) << 16;
}

// Tests fill it by aggregate initialisation in field order. For example, {7, 2, 8, 1, 8, 5, false}
// is a 7 x 2 picture of 8 bits in 1 plane with 8-byte lines, version 5 and stored lines.
struct PcxFixture
{
    u32 width, height, bits, planes, bytesPerLine;
    // The noPalette case sets 3 for a header that holds no palette.
    u32 version = 5;
    bool runLength = true;
    bool headerPalette = true;
};

QByteArray Header(const PcxFixture& s)
{
    // Bytes not set below stay zero, so the first column at offset 4 is 0, and the last column and
    // row at 8 and 10 are width - 1 and height - 1.
    QByteArray f(int(kPcxHeaderSize), 0);
    // Byte 0 is the manufacturer byte the reader checks; the refused case changes it to 0x0B. Byte
    // 1 is the version, byte 2 is 1 for run-coded lines and 0 for stored ones, and byte 3 gives
    // the bits per pixel in each plane.
    f[0] = 0x0A, f[1] = char(s.version), f[2] = char(s.runLength), f[3] = char(s.bits);
    Put16(f, 8, s.width - 1);
    Put16(f, 10, s.height - 1);
    // Sixteen entries of red, green and blue fill bytes 16 to 63; without the palette those bytes
    // stay zero.
    if (s.headerPalette) {
        for (u32 i = 0; i < 16; ++i) {
            f[16 + 3 * i] = char(HeaderColour(i));
            f[17 + 3 * i] = char(HeaderColour(i) >> 8);
            f[18 + 3 * i] = char(HeaderColour(i) >> 16);
        }
    }
    // The plane count sits at 65 and the bytes per plane line at 66; that line length may exceed
    // what the width needs.
    f[65] = char(s.planes);
    Put16(f, 66, s.bytesPerLine);
    return f;
}

// Encodes a line as writers do: runs of up to 63, and single bytes of 0xC0 and up as runs.
void EncodeLine(QByteArray& out, const std::vector<u8>& line)
{
    // n counts how many bytes from i repeat line[i]. It is capped at 63 because the count lives in
    // the low six bits of the 0xC0 marker.
    for (size_t i = 0; i < line.size();) {
        size_t n = 1;
        while (i + n < line.size() && line[i + n] == line[i] && n < 63)
            ++n;
        // For example, {5, 5, 5, 0xC7} becomes C3 05 C1 C7. Each call sees one line, so runs never
        // cross into the next.
        if (n > 1 || line[i] >= 0xC0) out.append(char(0xC0 | n));
        out.append(char(line[i]));
        i += n;
    }
}

// A file whose pixel (x, y) is value(x, y): a palette index, or red | green << 8 | blue << 16
// for 8 bits in 3 planes.
QByteArray Pcx(const PcxFixture& s, const std::function<u32(u32, u32)>& value)
{
    QByteArray f = Header(s);
    for (u32 y = 0; y < s.height; ++y) {
        // Each line starts zeroed, so padding past the width stays zero and the bit layouts can OR
        // their bits in.
        std::vector<u8> line(size_t(s.planes) * s.bytesPerLine, 0);
        for (u32 p = 0; p < s.planes; ++p) {
            // Plane p of the line starts p * bytesPerLine bytes in.
            u8* plane = line.data() + size_t(p) * s.bytesPerLine;
            for (u32 x = 0; x < s.width; ++x) {
                const u32 v = value(x, y);
                // With 8 bits, three planes take the red, green and blue bytes of v, and one plane
                // takes v whole. With 1 bit, plane p holds bit p of the index, leftmost pixel in
                // bit 7. Otherwise several pixels share a byte, leftmost highest, so at 2 bits
                // pixel 1 lands in byte 0 shifted left by 4.
                if (s.bits == 8)
                    plane[x] = u8(s.planes == 3 ? v >> (8 * p) : v);
                else if (s.bits == 1)
                    plane[x / 8] |= u8((v >> p & 1) << (7 - x % 8));
                else
                    plane[x * s.bits / 8] |= u8(v << (8 - s.bits - x * s.bits % 8));
            }
        }
        // Stored lines are copied byte for byte, padding included.
        if (s.runLength)
            EncodeLine(f, line);
        else
            f.append(reinterpret_cast<const char*>(line.data()), qsizetype(line.size()));
    }
    return f;
}

void AppendPalette256(QByteArray& f)
{
    // 0x0C marks the palette. Entry i is red 255 - i, green i and blue i / 2, the formula the
    // tests use for their expected 8-bit colours.
    f.append(char(0x0C));
    for (u32 i = 0; i < 256; ++i)
        f.append(char(255 - i)).append(char(i)).append(char(i / 2));
}

// The decoded picture, top row first, as red | green << 8 | blue << 16.
std::vector<u32> Decode(const QByteArray& file, bool* ok = nullptr)
{
    const std::optional<PcxLayout> layout = PcxReadHeader(file);
    // A refused header gives an empty picture and, when ok is given, sets it to false.
    if (!layout) {
        if (ok) *ok = false;
        return {};
    }
    // The buffer is prefilled with 0xEE so that bytes the decoder never writes show up in the
    // result.
    std::vector<u8> bits(size_t(layout->width) * layout->height * 4, 0xEE);
    // The stride is exactly width * 4, with no row padding.
    const bool decoded = PcxDecode(file, *layout, bits.data(), u64(layout->width) * 4);
    if (ok) *ok = decoded;
    std::vector<u32> out;
    for (u32 y = 0; y < layout->height; ++y) {
        // The buffer holds the bottom row first, so picture row y is read from buffer row height -
        // 1 - y.
        const u8* row = bits.data() + size_t(layout->height - 1 - y) * layout->width * 4;
        for (u32 x = 0; x < layout->width; ++x)
            out.push_back(row[4 * x + 2] | row[4 * x + 1] << 8 | u32(row[4 * x]) << 16);
    }
    return out;
}

} // namespace

// The layouts a common toolkit writes (1 bit in 1 to 4 planes, packed 2 and 4 bits, 8 bits with
// the 256-colour palette, true colour), with even line lengths wider than the picture, runs and
// stored lines, and single-row pictures.
TEST(PcxRead, EveryWrittenLayoutDecodesToItsColours)
{
    struct Case
    {
        const char* name;
        PcxFixture fixture;
    };
    // The 3-plane case puts 11 pixels in 4-byte lines, wider than the 2 bytes that 11 bits need.
    // The one-row cases decode a picture of a single line.
    const Case cases[] = {
        {"1 bit, 1 plane", {10, 3, 1, 1, 2}},
        {"1 bit, 2 planes", {10, 3, 1, 2, 2}},
        {"1 bit, 3 planes", {11, 3, 1, 3, 4}},
        {"1 bit, 4 planes", {10, 3, 1, 4, 2}},
        {"1 bit, 4 planes, one row", {9, 1, 1, 4, 2}},
        {"2 bits packed", {9, 2, 2, 1, 4}},
        {"4 bits packed", {9, 2, 4, 1, 6}},
        {"8 bits, 256 colours", {9, 3, 8, 1, 10}},
        {"8 bits, 256 colours, stored", {7, 2, 8, 1, 8, 5, false}},
        {"8 bits, 3 planes", {9, 3, 8, 3, 10}},
        {"8 bits, 3 planes, one row, stored", {5, 1, 8, 3, 6, 5, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PcxFixture& s = c.fixture;
        // 1 bit in 4 planes gives a 16-colour index, and 8 bits in 3 planes gives true colour.
        const u32 bits = s.bits * s.planes;
        // 24 bits have no palette, so colours is 0; otherwise there are 2^bits indices, for
        // example 8 for 1 bit in 3 planes.
        const u32 colours = bits == 24 ? 0 : 1u << bits;
        auto value = [&](u32 x, u32 y) {
            // Indices step by x + 3y modulo the palette size, so x = 2, y = 1 with 4 colours gives
            // 1. True colour puts x * 20, y * 70 and x * y * 9 in red, green and blue, all under
            // 256 at these sizes.
            return colours ? (x + 3 * y) % colours : (x * 20) | (y * 70) << 8 | (x * y * 9) << 16;
        };
        QByteArray file = Pcx(s, value);
        // Only 8 bits in one plane read the trailing palette.
        if (bits == 8) AppendPalette256(file);
        bool ok = false;
        const std::vector<u32> got = Decode(file, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(got.size(), size_t(s.width) * s.height);
        for (u32 y = 0; y < s.height; ++y) {
            for (u32 x = 0; x < s.width; ++x) {
                const u32 v = value(x, y);
                // Layouts of up to 4 bits in total decode through the header palette; the
                // true-colour and 8-bit cases replace this expectation.
                u32 want = HeaderColour(v);
                if (bits == 24) want = v & 0xFFFFFF;
                if (bits == 8) want = (255 - v) | v << 8 | (v / 2) << 16;
                ASSERT_EQ(got[y * s.width + x], want) << x << "," << y;
            }
        }
    }
}

TEST(PcxRead, PalettesTheFileDoesNotGive)
{
    // Pixels alternate between indices 0 and 1.
    auto index = [](u32 x, u32) { return x % 2; };
    // Monochrome without a palette, and a header saying it holds none: black and white, and the
    // 16-colour display's colours.
    PcxFixture mono{8, 1, 1, 1, 2};
    // Header bytes 16 to 63 stay zero.
    mono.headerPalette = false;
    EXPECT_EQ(Decode(Pcx(mono, index)),
              (std::vector<u32>{0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF}));
    // This is version 3 with 1 bit in 4 planes, and x * 6 gives indices 0, 6 and 12.
    PcxFixture noPalette{3, 1, 1, 4, 2, 3};
    EXPECT_EQ(Decode(Pcx(noPalette, [](u32 x, u32) { return x * 6; })),
              (std::vector<u32>{0, 0x0055AA, 0x5555FF})); // black, brown, light red
    // 8 bits without the palette behind the pixels are grey.
    EXPECT_EQ(Decode(Pcx({3, 1, 8, 1, 4}, [](u32 x, u32) { return x * 100; })),
              (std::vector<u32>{0, 0x646464, 0xC8C8C8}));
}

TEST(PcxRead, ARunGoingOnIntoTheNextLineIsKept)
{
    PcxFixture s{2, 2, 8, 1, 2};
    QByteArray file = Header(s);
    file.append("\xC3\x09\x07", 3);
    AppendPalette256(file);
    // Palette entry 9 is red 246, green 9 and blue 9 / 2 = 4.
    const u32 nine = (255 - 9) | 9 << 8 | 4 << 16;
    const u32 seven = (255 - 7) | 7 << 8 | 3 << 16;
    EXPECT_EQ(Decode(file), (std::vector<u32>{nine, nine, nine, seven}));
}

TEST(PcxRead, HostileAndUnsupportedFilesFailCleanly)
{
    auto zero = [](u32, u32) { return 0u; };
    // Each edited copy below differs from this 4 x 4, 8-bit file in one field.
    const QByteArray good = Pcx({4, 4, 8, 1, 4}, zero);
    ASSERT_TRUE(PcxReadHeader(good));
    struct Case
    {
        const char* name;
        QByteArray file;
    };
    QByteArray huge = good;
    // Setting all three fields to 0xFFFF gives 65536 columns, 65536 rows and lines of 65535 bytes.
    Put16(huge, 8, 0xFFFF), Put16(huge, 10, 0xFFFF), Put16(huge, 66, 0xFFFF);
    QByteArray unfillable = good;
    // The header claims 4001 lines of 4002 bytes, but the file keeps the good file's 8 data bytes
    // (four lines of C4 00). Even as four runs of 63, those bytes give only 252.
    Put16(unfillable, 8, 4000), Put16(unfillable, 10, 4000), Put16(unfillable, 66, 4002);
    QByteArray narrowLines = good;
    // 3 bytes per line cannot hold 4 pixels of 8 bits.
    Put16(narrowLines, 66, 3);
    QByteArray inverted = good;
    // The first column becomes 9 while the last is 3.
    Put16(inverted, 4, 9);
    QByteArray wrongMagic = good;
    wrongMagic[0] = 0x0B;
    const Case refused[] = {
        {"too short for a header", good.left(100)},
        {"wrong manufacturer byte", wrongMagic},
        {"beyond the size limits", huge},
        {"more pixels than the data could hold", unfillable},
        {"lines shorter than the width", narrowLines},
        {"first column past the last", inverted},
        {"2 bits in 2 planes", Header({4, 4, 2, 2, 2}) + QByteArray(64, 0)},
        {"8 bits in 2 planes", Header({4, 4, 8, 2, 4}) + QByteArray(64, 0)},
        {"16 bits", Header({4, 4, 16, 1, 8}) + QByteArray(64, 0)},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(PcxReadHeader(c.file)) << c.name;

    // Data that ends early (a run whose value is missing, a line cut short) fails the decode.
    for (int cut : {1, 3, 8}) {
        bool ok = true;
        Decode(Pcx({40, 2, 8, 1, 40}, [](u32 x, u32) { return x; }).chopped(cut), &ok);
        EXPECT_FALSE(ok) << cut;
    }
}

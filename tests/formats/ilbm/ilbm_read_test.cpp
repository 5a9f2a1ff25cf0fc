/*
 * Builds ILBM and PBM files byte by byte from an IlbmFixture and checks what IlbmReadHeader and
 * IlbmDecode make of them. Ilbm turns a fixture into IFF bytes, using Chunk for every chunk and
 * ByteRun for compressed rows. Decode runs the header read and then the decode, and turns the
 * pixels back into top-down values in the red | green << 8 | blue << 16 form that MapColour and
 * Rgb use, so each case compares plain vectors. The hostile tests patch bytes of one good file at
 * known offsets.
 */
#include "formats/ilbm/ilbm_read.h"

#include <gtest/gtest.h>
#include <QByteArray>

#include <vector>

namespace {

// Appends v most significant byte first, as IFF numbers are stored.
void Be32(QByteArray& b, u32 v)
{
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void Be16(QByteArray& b, u32 v)
{
    b.append(char(v >> 8)).append(char(v));
}

// An IFF chunk: four-byte id, big-endian length of the data alone, the data, then a pad byte when
// the length is odd, so the next chunk starts at an even offset.
void Chunk(QByteArray& out, const char* id, const QByteArray& data)
{
    out.append(id, 4);
    Be32(out, u32(data.size()));
    out.append(data);
    if (data.size() & 1) out.append(char(0));
}

// ByteRun1 as writers do it: runs of three or more repeat, the rest goes in literals.
QByteArray ByteRun(const QByteArray& line)
{
    QByteArray out;
    for (qsizetype i = 0; i < line.size();) {
        // n counts the bytes equal to line[i], up to 128, the most one control byte can repeat.
        qsizetype n = 1;
        while (i + n < line.size() && line[i + n] == line[i] && n < 128)
            ++n;
        if (n >= 3) {
            // A repeat's control byte is 1 - n, negative: a run of 3 gets -2.
            out.append(char(1 - n)).append(line[i]);
            i += n;
            continue;
        }
        qsizetype start = i;
        // The literal stops before any three equal bytes so they become a run; it always takes at
        // least one byte, because the loop above found no run at start.
        while (i < line.size() && i - start < 128 &&
               !(i + 2 < line.size() && line[i] == line[i + 1] && line[i] == line[i + 2]))
            ++i;
        // A literal's control byte is its length - 1: five bytes get 4.
        out.append(char(i - start - 1)).append(line.mid(start, i - start));
    }
    return out;
}

// Test cases fill these fields by position, in this order; planes excludes the mask plane that
// masking 1 adds, and paletteSize 0 leaves out the CMAP chunk.
struct IlbmFixture
{
    u32 width, height, planes;
    std::vector<u32> values; // row-major, top row first
    u32 viewMode = 0;        // 0: no CAMG chunk
    u32 masking = 0;
    u32 transparent = 0;
    std::vector<u8> mask = {}; // row-major, for masking 1
    bool chunky = false;
    bool byteRun = true;
    u32 paletteSize = 32;
};

// Entry i of the colour map: red | green << 8 | blue << 16, with low nibbles set.
u32 MapColour(u32 i)
{
    // Setting the low nibbles keeps the map from looking like a 12-bit one, which the decoder
    // would stretch; entry 1 is red 9, green 247, blue 6.
    return (i * 8 + 1) | (255 - i * 8) << 8 | (i * 4 + 2) << 16;
}

QByteArray Ilbm(const IlbmFixture& s)
{
    QByteArray header;
    // BMHD in its 20 bytes: width, height, origin 0 0, planes at offset 8, masking at 9,
    // compression at 10, a pad byte, the transparent colour, aspect 10:11 and the page size; the
    // hostile tests patch these offsets.
    Be16(header, s.width), Be16(header, s.height), Be32(header, 0);
    header.append(char(s.planes)).append(char(s.masking)).append(char(s.byteRun)).append(char(0));
    Be16(header, s.transparent);
    header.append(char(10)).append(char(11));
    Be16(header, s.width), Be16(header, s.height);
    QByteArray map;
    for (u32 i = 0; i < s.paletteSize; ++i)
        map.append(char(MapColour(i)))
            .append(char(MapColour(i) >> 8))
            .append(char(MapColour(i) >> 16));

    QByteArray body;
    // Each plane row covers the width rounded up to 16 pixels: 18 pixels give 4 bytes.
    const int planeBytes = int((s.width + 15) / 16 * 2);
    for (u32 y = 0; y < s.height; ++y) {
        QByteArray line;
        if (s.chunky) {
            // PBM rows hold one byte per pixel, padded to an even count: width 3 writes 4 bytes.
            for (u32 x = 0; x < (s.width + 1) / 2 * 2; ++x)
                line.append(char(x < s.width ? s.values[y * s.width + x] : 0));
        } else {
            // Plane p holds bit p of each value, the first pixel in the top bit; with masking 1
            // the mask plane follows the colour planes.
            const u32 planes = s.planes + (s.masking == 1 ? 1 : 0);
            for (u32 p = 0; p < planes; ++p) {
                QByteArray plane(planeBytes, 0);
                for (u32 x = 0; x < s.width; ++x) {
                    const u32 bit =
                        p < s.planes ? s.values[y * s.width + x] >> p & 1 : s.mask[y * s.width + x];
                    if (bit) plane[x / 8] = char(plane[x / 8] | 0x80 >> (x % 8));
                }
                line.append(plane);
            }
        }
        // Each row is compressed on its own.
        body.append(s.byteRun ? ByteRun(line) : line);
    }
    // CMAP is left out when paletteSize is 0 and CAMG when viewMode is 0; the whole form goes into
    // one FORM chunk.
    QByteArray form(s.chunky ? "PBM " : "ILBM");
    Chunk(form, "BMHD", header);
    if (s.paletteSize) Chunk(form, "CMAP", map);
    if (s.viewMode) {
        QByteArray mode;
        Be32(mode, s.viewMode);
        Chunk(form, "CAMG", mode);
    }
    Chunk(form, "BODY", body);
    QByteArray file;
    Chunk(file, "FORM", form);
    return file;
}

struct Decoded
{
    bool ok = false;
    std::vector<u32> colours; // red | green << 8 | blue << 16, top row first
    std::vector<u8> alpha;    // empty without alpha
};

Decoded Decode(const QByteArray& file)
{
    Decoded out;
    const std::optional<IlbmLayout> layout = IlbmReadHeader(file);
    if (!layout) return out;
    const u32 w = layout->width, h = layout->height;
    // 0xEE marks bytes the decoder never wrote.
    std::vector<u8> bits(size_t(w) * h * 4, 0xEE);
    std::vector<u8> alpha(size_t(w) * h, 0xEE);
    out.ok = IlbmDecode(file, *layout, bits.data(), u64(w) * 4, alpha.data(), w);
    for (u32 y = 0; y < h; ++y) {
        // The decoded buffer holds its bottom row first, and bytes 0 to 2 of each pixel are blue,
        // green and red.
        const u32 row = h - 1 - y;
        for (u32 x = 0; x < w; ++x) {
            const u8* p = bits.data() + (size_t(row) * w + x) * 4;
            out.colours.push_back(p[2] | p[1] << 8 | u32(p[0]) << 16);
            if (layout->HasAlpha()) out.alpha.push_back(alpha[size_t(row) * w + x]);
        }
    }
    return out;
}

u32 Rgb(u32 r, u32 g, u32 b)
{
    return r | g << 8 | b << 16;
}

} // namespace

TEST(IlbmRead, PicturesDecodeToTheirColoursAndAlpha)
{
    const u32 c1 = MapColour(1), c2 = MapColour(2), c3 = MapColour(3);
    // Extra half-brite shows a value v of 32 or more as entry v - 32 with every channel halved, so
    // 63 is half of entry 31.
    auto half = [](u32 c) { return (c >> 1) & 0x7F7F7F; };
    struct Case
    {
        const char* name;
        IlbmFixture fixture;
        std::vector<u32> colours;
        std::vector<u8> alpha;
    };
    // In hold-and-modify the top two bits pick palette, blue, red or green, and the remaining bits
    // give the new value stretched to 8 bits: with 6 planes 0x38 sets green 8 to 136, with 8
    // planes 0xA0 sets red 32 to 130. Masking 1 takes alpha from the mask plane, masking 2 gives
    // alpha 0 to the transparent colour, and with 32 planes the top byte of a value is alpha.
    const Case cases[] = {
        {"5 planes", {5, 1, 5, {1, 2, 3, 31, 0}}, {c1, c2, c3, MapColour(31), MapColour(0)}, {}},
        {"2 planes, stored, wider than 16",
         {18, 1, 2, std::vector<u32>(18, 3), 0, 0, 0, {}, false, false},
         std::vector<u32>(18, c3),
         {}},
        {"extra half-brite", {3, 1, 6, {1, 33, 63}, 0x80}, {c1, half(c1), half(MapColour(31))}, {}},
        // Each row starts from colour 0; blue, red, green change one at a time.
        {"hold-and-modify, 6 planes",
         {6,
          2,
          6,
          {0x01, 0x1F, 0x20, 0x38, 0x02, 0x2F, 0x15, 0, 0, 0, 0, 0},
          0x800,
          0,
          0,
          {},
          false,
          true,
          16},
         {c1, (c1 & 0xFFFF) | 255 << 16, (c1 & 0xFFFF00) | 255 << 16, Rgb(0, 136, 255), c2,
          (c2 & 0xFFFF00) | 255, (MapColour(0) & 0xFFFF) | 85 << 16, MapColour(0), MapColour(0),
          MapColour(0), MapColour(0), MapColour(0)},
         {}},
        {"hold-and-modify, 8 planes",
         {4, 1, 8, {0x01, 0x7F, 0xA0, 0xC1}, 0x800, 0, 0, {}, false, true, 64},
         {c1, (c1 & 0xFFFF) | 255 << 16, (c1 & 0xFF00) | 130 | 255 << 16, Rgb(130, 4, 255)},
         {}},
        {"mask plane",
         {4, 1, 3, {1, 2, 3, 1}, 0, 1, 0, {1, 0, 0, 1}},
         {c1, c2, c3, c1},
         {255, 0, 0, 255}},
        {"transparent colour",
         {4, 1, 3, {1, 2, 3, 2}, 0, 2, 2},
         {c1, c2, c3, c2},
         {255, 0, 255, 0}},
        {"chunky, odd width",
         {3, 2, 8, {1, 2, 3, 3, 2, 1}, 0, 0, 0, {}, true},
         {c1, c2, c3, c3, c2, c1},
         {}},
        {"24 planes", {2, 1, 24, {0x123456, 0xABCDEF}}, {0x123456, 0xABCDEF}, {}},
        {"32 planes", {2, 1, 32, {0x80123456, 0x00ABCDEF}}, {0x123456, 0xABCDEF}, {0x80, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(Ilbm(c.fixture));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.colours, c.colours);
        EXPECT_EQ(d.alpha, c.alpha);
    }
}

TEST(IlbmRead, TwelveBitColourMapsAreStretched)
{
    QByteArray file = Ilbm({2, 1, 1, {0, 1}, 0, 0, 0, {}, false, false, 2});
    // The map data starts 8 bytes after its id, past the length.
    const qsizetype map = file.indexOf("CMAP") + 8;
    // All low nibbles are zero, so the expected colours copy each high nibble into the low one:
    // 0x10 becomes 0x11.
    file.replace(map, 6, QByteArray("\x00\x10\x20\xF0\xF0\xF0", 6));
    EXPECT_EQ(Decode(file).colours, (std::vector<u32>{Rgb(0, 0x11, 0x22), 0xFFFFFF}));
}

TEST(IlbmRead, HostileAndUnsupportedFilesFailCleanly)
{
    const IlbmFixture small{4, 2, 4, std::vector<u32>(8, 5)};
    const QByteArray good = Ilbm(small);
    ASSERT_TRUE(IlbmReadHeader(good));
    // header is where the BMHD data starts, so offsets given to patched are BMHD field offsets.
    const qsizetype header = good.indexOf("BMHD") + 8;
    auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray f = good;
        f.replace(header + at, bytes.size(), bytes);
        return f;
    };
    QByteArray noBody = good;
    noBody.replace(noBody.indexOf("BODY"), 4, "BOPY");
    QByteArray otherForm = good;
    // Offset 8 is the form type, after FORM and its length.
    otherForm.replace(8, 4, "ACBM");
    // 0xFFFF by 0xFFFF is beyond the limits, and 4096 by 4096 needs far more body than this 4 by 2
    // file holds.
    const struct
    {
        const char* name;
        QByteArray file;
    } refused[] = {
        {"no FORM", good.mid(4)},
        {"another FORM type", otherForm},
        {"no BODY", noBody},
        {"beyond the size limits", patched(0, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"more pixels than the body could hold", patched(0, QByteArray("\x10\x00\x10\x00", 4))},
        {"zero width", patched(0, QByteArray("\x00\x00", 2))},
        {"12 planes", patched(8, QByteArray("\x0C", 1))},
        {"unknown compression", patched(10, QByteArray("\x02", 1))},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(IlbmReadHeader(c.file)) << c.name;

    // A body that ends early fails the decode; a FORM longer than the file is read as far as
    // the file goes.
    QByteArray cut = good;
    // Without its last three bytes the file still has a readable header but a short body.
    cut.chop(3);
    EXPECT_FALSE(Decode(cut).ok);
    QByteArray longForm = good;
    // Byte 4 is the top byte of the FORM length, which now runs far past the end of the file.
    longForm[4] = 0x7F;
    EXPECT_TRUE(Decode(longForm).ok);
}

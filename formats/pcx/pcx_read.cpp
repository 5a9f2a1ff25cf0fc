/*
 * Turns a PCX file held in memory into a 32-bit bitmap in two calls, and PcxDecode needs the
 * layout that PcxReadHeader returned for the same bytes. PcxReadHeader checks the 128-byte header
 * and works out the picture size. It sets the palette through SetPalette and fixes dataEnd, then
 * refuses data too short to fill the picture. PcxDecode feeds the pixel bytes to a LineReader,
 * whose run state carries from one scan line to the next. ConvertLine maps each scan line through
 * the layout's palette or planes and writes it bottom-up.
 */
#include "formats/pcx/pcx_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr u64 kMaxSide = 65536;
constexpr u64 kMaxPixels = 268435456;
constexpr u8 kManufacturer = 0x0A;
constexpr u8 kPaletteMarker = 0x0C;
// One marker byte followed by 256 three-byte colours.
constexpr u64 kTrailingPaletteSize = 1 + 768;
// One run of two bytes gives at most 63 bytes.
constexpr u64 kMaxRunExpansion = 32;

// The colours a file without palette information is shown in (the 16-colour display's own),
// red | green << 8 | blue << 16.
constexpr u32 kDefaultPalette[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAAAA00, 0x0000AA, 0xAA00AA, 0x0055AA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

u32 Le16(const u8* p)
{
    return u32(p[0]) | u32(p[1]) << 8;
}

// Packs red, green and blue bytes into the red | green << 8 | blue << 16 form that palette entries
// use.
u32 Rgb(const u8* p)
{
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16;
}

// 8 bits in 3 planes is the true-colour layout; every other accepted combination is indexed with
// at most 256 entries.
bool SupportedDepth(u32 bits, u32 planes)
{
    switch (bits) {
    case 1:
        return planes >= 1 && planes <= 4;
    case 2:
    case 4:
        return planes == 1;
    case 8:
        return planes == 1 || planes == 3;
    default:
        return false;
    }
}

// Expects layout.dataEnd to be the file size already, because a trailing 256-colour palette moves
// it back.
void SetPalette(const u8* file, u64 size, PcxLayout& layout)
{
    const u8* header = file;
    const u32 version = header[1];
    const u32 bits = layout.SourceBits();
    // True colour keeps paletteSize at 0 and the palette unused.
    if (bits == 24) return;
    // For example, 1 bit in 4 planes or 4 bits in 1 plane give 16 entries, and 2 bits give 4.
    layout.paletteSize = 1u << bits;
    if (bits == 8) {
        // Version 5 files may carry 256 colours behind the pixels; without them the picture
        // is grey.
        const u64 at = size - kTrailingPaletteSize;
        // `at` wraps when the file is shorter than 769 bytes, but the size test short-circuits
        // first, so file[at] is only read when it lies inside the file.
        if (version >= 5 && size >= kPcxHeaderSize + kTrailingPaletteSize &&
            file[at] == kPaletteMarker) {
            for (u32 i = 0; i < 256; ++i)
                layout.palette[i] = Rgb(file + at + 1 + 3 * i);
            // The palette bytes are cut off the pixel data, so the decoder never reads them as
            // pixels and the fill check in PcxReadHeader counts pixel bytes only.
            layout.dataEnd = at;
        } else {
            for (u32 i = 0; i < 256; ++i)
                layout.palette[i] = i * 0x010101u;
        }
        return;
    }
    // 16 RGB triples start at header offset 16, 48 bytes in all.
    const u8* colours = header + 16;
    const bool blank = std::all_of(colours, colours + 48, [](u8 c) { return c == 0; });
    // Version 3 says the header holds no palette.
    const bool headerPalette = version != 3 && !blank;
    if (bits == 1) {
        // Monochrome files often leave the palette alone; two equal entries cannot be meant.
        if (headerPalette && Rgb(colours) != Rgb(colours + 3)) {
            layout.palette[0] = Rgb(colours);
            layout.palette[1] = Rgb(colours + 3);
        } else {
            layout.palette[0] = 0;
            layout.palette[1] = 0xFFFFFF;
        }
        return;
    }
    for (u32 i = 0; i < layout.paletteSize; ++i)
        layout.palette[i] = headerPalette ? Rgb(colours + 3 * i) : kDefaultPalette[i];
}

// Hands out the decoded bytes of the run-length stream one line at a time. A run may go on into
// the next line, as some writers let it.
class LineReader
{
public:
    LineReader(const u8* data, u64 size, bool runLength)
        : m_data(data), m_size(size), m_runLength(runLength)
    {
    }

    // Fills exactly count bytes, or returns false once the data runs out. m_at, m_run and m_value
    // persist between calls, so a run left over from one line is spent first on the next.
    bool Read(u8* line, u64 count)
    {
        if (!m_runLength) {
            // m_at never passes m_size, so this subtraction cannot wrap.
            if (m_size - m_at < count) return false;
            std::memcpy(line, m_data + m_at, count);
            m_at += count;
            return true;
        }
        for (u64 done = 0; done < count;) {
            if (m_run == 0) {
                if (m_at >= m_size) return false;
                const u8 byte = m_data[m_at++];
                // A byte with both top bits set is a count in its low six bits, followed by the
                // value. For example, 0xC5 0x7F gives five bytes of 0x7F. A count of 0 gives
                // nothing, and the loop reads the next code.
                if (byte >= 0xC0) {
                    if (m_at >= m_size) return false;
                    m_run = byte & 0x3F;
                    m_value = m_data[m_at++];
                    continue;
                }
                m_run = 1;
                m_value = byte;
            }
            // The part of a run beyond this line stays in m_run for the next call.
            const u64 take = std::min<u64>(m_run, count - done);
            std::memset(line + done, m_value, take);
            done += take;
            m_run -= u32(take);
        }
        return true;
    }

private:
    const u8* m_data;
    u64 m_size;
    u64 m_at = 0;
    bool m_runLength;
    u32 m_run = 0;
    u8 m_value = 0;
};

// Reorders red | green << 8 | blue << 16 into blue, green, red and a zero fourth byte.
void PutPixel(u8* out, u32 rgb)
{
    out[0] = u8(rgb >> 16);
    out[1] = u8(rgb >> 8);
    out[2] = u8(rgb);
    out[3] = 0;
}

// line holds the planes one after another, bytesPerLine bytes each. Padding bytes past the width
// are never read.
void ConvertLine(const PcxLayout& layout, const u8* line, u8* out)
{
    const u64 plane = layout.bytesPerLine;
    // The three planes are red, green and blue, so the output's first byte comes from plane 2.
    if (layout.SourceBits() == 24) {
        for (u32 x = 0; x < layout.width; ++x, out += 4) {
            out[0] = line[2 * plane + x];
            out[1] = line[plane + x];
            out[2] = line[x];
            out[3] = 0;
        }
        return;
    }
    const u32 bits = layout.bitsPerPlane;
    for (u32 x = 0; x < layout.width; ++x, out += 4) {
        u32 index = 0;
        if (bits == 1) {
            for (u32 p = 0; p < layout.planes; ++p)
                index |= u32(line[p * plane + x / 8] >> (7 - x % 8) & 1) << p;
        } else {
            const u64 bit = u64(x) * bits;
            // Pixels are packed from the top of each byte. For 4 bits and x = 3: bit = 12, byte 1,
            // shift 0, so the low nibble. For 2 bits and x = 1: byte 0, shift 4.
            index = line[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
        }
        PutPixel(out, layout.palette[index]);
    }
}

} // namespace

std::optional<PcxLayout> PcxReadHeader(QByteArrayView bytes)
{
    const u64 size = u64(bytes.size());
    if (size < kPcxHeaderSize) return std::nullopt;
    const auto* header = reinterpret_cast<const u8*>(bytes.data());
    // Byte 0 must be the manufacturer mark, the version must be at most 5 and the encoding byte 0
    // (stored) or 1 (run-length).
    if (header[0] != kManufacturer || header[1] > 5 || header[2] > 1) return std::nullopt;
    PcxLayout layout;
    layout.bitsPerPlane = header[3];
    layout.planes = header[65];
    layout.bytesPerLine = Le16(header + 66);
    layout.runLength = header[2] == 1;
    const u32 xMin = Le16(header + 4), yMin = Le16(header + 6);
    const u32 xMax = Le16(header + 8), yMax = Le16(header + 10);
    if (!SupportedDepth(layout.bitsPerPlane, layout.planes) || xMax < xMin || yMax < yMin)
        return std::nullopt;
    // The bounds are inclusive: xMin 0 and xMax 639 give a width of 640.
    layout.width = xMax - xMin + 1;
    layout.height = yMax - yMin + 1;
    if (u64(layout.width) * layout.height > kMaxPixels || layout.width > kMaxSide ||
        layout.height > kMaxSide)
        return std::nullopt;
    // Each plane's line must hold the width's bits. For example, 640 pixels at 1 bit need at least
    // 80 bytes.
    if (u64(layout.bytesPerLine) * 8 < u64(layout.width) * layout.bitsPerPlane) return std::nullopt;
    layout.dataEnd = size;
    SetPalette(header, size, layout);
    // Refused before anything is allocated for it: a picture its data could never fill.
    const u64 decoded = u64(layout.bytesPerLine) * layout.planes * layout.height;
    const u64 data = layout.dataEnd - kPcxHeaderSize;
    if (data * (layout.runLength ? kMaxRunExpansion : 1) < decoded) return std::nullopt;
    return layout;
}

bool PcxDecode(QByteArrayView bytes, const PcxLayout& layout, u8* pixels, u64 stride)
{
    // Refuses a layout whose dataEnd does not fit these bytes.
    if (layout.dataEnd > u64(bytes.size()) || layout.dataEnd < kPcxHeaderSize) return false;
    const auto* file = reinterpret_cast<const u8*>(bytes.data());
    LineReader reader(file + kPcxHeaderSize, layout.dataEnd - kPcxHeaderSize, layout.runLength);
    // A scan line's planes are read together, as one stretch of the stream.
    const u64 lineBytes = u64(layout.bytesPerLine) * layout.planes;
    // With nothrow, a failed allocation returns false instead of throwing.
    std::unique_ptr<u8[]> line(new (std::nothrow) u8[lineBytes]);
    if (!line) return false;
    for (u32 row = 0; row < layout.height; ++row) {
        if (!reader.Read(line.get(), lineBytes)) return false;
        // For example, with a height of 480, file row 0 goes to output row 479.
        ConvertLine(layout, line.get(), pixels + u64(layout.height - 1 - row) * stride);
    }
    return true;
}

/*
 * Turns a Sun raster file held in memory into a 32-bit bitmap, and for 32-bit pictures an alpha
 * plane, in two calls on the same bytes. SunRasterReadHeader reads the 32-byte big-endian header.
 * It builds the palette from the colour map that follows and fixes the pixel data's range. It also
 * refuses data too short for the picture. SunRasterDecode expands each row padded to 16 bits
 * through a RowReader, whose run state carries across rows. ConvertRow then maps each row to
 * pixels, written bottom-up.
 */
#include "formats/sunraster/sun_raster_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr u64 kMaxSide = 65536;
constexpr u64 kMaxPixels = 268435456;
constexpr u32 kMagic = 0x59A66A95;
constexpr u64 kHeaderSize = 32;
constexpr u32 kTypeRunLength = 2;
constexpr u32 kTypeRgb = 3;
constexpr u32 kMapRgb = 1;
// 0x80 starts an escape; every other byte stands for itself.
constexpr u8 kEscape = 0x80;
// One run of three bytes gives at most 256 bytes.
constexpr u64 kMaxRunExpansion = 86;

u32 Be32(const u8* p)
{
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

// The stored or run-length bytes of the rows, one row at a time; a run may go on into the next.
class RowReader
{
public:
    RowReader(const u8* data, u64 size, bool runLength)
        : m_data(data), m_size(size), m_runLength(runLength)
    {
    }

    // Codes: 0x80 0x00 is one literal 0x80, and 0x80 n v is n + 1 copies of v. For example, 0x80
    // 0x04 0x33 gives five bytes of 0x33. Any other byte is a single literal. A run that outlasts
    // count stays in m_run for the next call.
    bool Read(u8* row, u64 count)
    {
        if (!m_runLength) {
            if (m_size - m_at < count) return false;
            std::memcpy(row, m_data + m_at, count);
            m_at += count;
            return true;
        }
        for (u64 done = 0; done < count;) {
            if (m_run == 0) {
                if (m_at >= m_size) return false;
                const u8 byte = m_data[m_at++];
                // The literal case is set first, so an escape with a zero count leaves one byte of
                // 0x80.
                m_run = 1;
                m_value = byte;
                if (byte == kEscape) {
                    if (m_at >= m_size) return false;
                    const u8 n = m_data[m_at++];
                    if (n != 0) {
                        if (m_at >= m_size) return false;
                        m_run = u32(n) + 1;
                        m_value = m_data[m_at++];
                    }
                }
            }
            const u64 take = std::min<u64>(m_run, count - done);
            std::memset(row + done, m_value, take);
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

// Rows are padded to a multiple of 16 bits. For example, width 13 at depth 1 gives 16 bits, so 2
// bytes, and width 3 at depth 24 gives 80 bits, so 10 bytes.
u64 RowBytes(const SunRasterLayout& layout)
{
    const u64 bits = u64(layout.width) * layout.depth;
    return (bits + 15) / 16 * 2;
}

void ConvertRow(const SunRasterLayout& layout, const u8* row, u8* out, u8* alpha)
{
    for (u32 x = 0; x < layout.width; ++x, out += 4) {
        u32 rgb;
        if (layout.depth == 1) {
            rgb = layout.palette[row[x / 8] >> (7 - x % 8) & 1];
        } else if (layout.depth == 8) {
            rgb = layout.palette[row[x]];
        } else {
            const u32 size = layout.depth / 8;
            // A 32-bit pixel's first byte is the one taken as alpha, so the colour starts one byte
            // later.
            const u8* p = row + u64(x) * size + (size == 4 ? 1 : 0);
            // Type 3 stores red first; the other types store blue first.
            rgb = layout.rgbOrder ? (p[0] | p[1] << 8 | u32(p[2]) << 16)
                                  : (p[2] | p[1] << 8 | u32(p[0]) << 16);
            if (alpha) alpha[x] = row[u64(x) * 4];
        }
        out[0] = u8(rgb >> 16);
        out[1] = u8(rgb >> 8);
        out[2] = u8(rgb);
        out[3] = 0;
    }
}

} // namespace

std::optional<SunRasterLayout> SunRasterReadHeader(QByteArrayView bytes)
{
    const u64 size = u64(bytes.size());
    const auto* file = reinterpret_cast<const u8*>(bytes.data());
    if (size < kHeaderSize || Be32(file) != kMagic) return std::nullopt;
    SunRasterLayout layout;
    layout.width = Be32(file + 4);
    layout.height = Be32(file + 8);
    layout.depth = Be32(file + 12);
    const u32 length = Be32(file + 16);
    const u32 type = Be32(file + 20);
    const u32 mapType = Be32(file + 24);
    // mapLength is widened to 64 bits, so kHeaderSize + mapLength cannot overflow.
    const u64 mapLength = Be32(file + 28);
    if (layout.width == 0 || layout.height == 0 || layout.width > kMaxSide ||
        layout.height > kMaxSide || u64(layout.width) * layout.height > kMaxPixels)
        return std::nullopt;
    if (type > kTypeRgb || mapType > kMapRgb || kHeaderSize + mapLength > size) return std::nullopt;
    const u32 depth = layout.depth;
    // A map needs at least one full entry of three bytes.
    const bool hasMap = mapType == kMapRgb && mapLength >= 3;
    if (depth != 8 && depth != 24 && depth != 32 && !(depth == 1 && hasMap)) return std::nullopt;
    layout.rgbOrder = type == kTypeRgb;
    layout.runLength = type == kTypeRunLength;
    if (depth <= 8) {
        layout.paletteSize = 1u << depth;
        // The map is planar: all reds, then all greens, then all blues, mapLength / 3 bytes each.
        // With 768 bytes, entry i takes map[i], map[256 + i] and map[512 + i].
        const u32 stored = u32(std::min<u64>(mapLength / 3, layout.paletteSize));
        const u8* map = file + kHeaderSize;
        for (u32 i = 0; i < layout.paletteSize; ++i) {
            // Without a map an 8-bit picture is grey; entries past a short map are black.
            layout.palette[i] = hasMap
                                    ? (i < stored ? u32(map[i]) | u32(map[mapLength / 3 + i]) << 8 |
                                                        u32(map[2 * (mapLength / 3) + i]) << 16
                                                  : 0)
                                    : i * 0x010101u;
        }
    }
    layout.dataOffset = kHeaderSize + mapLength;
    // The length may be 0 (older writers) or wrong; the file's end bounds the data either way.
    layout.dataEnd = length ? std::min(size, layout.dataOffset + length) : size;
    if (layout.dataEnd <= layout.dataOffset) layout.dataEnd = size;
    // Refused before anything is allocated for it: a picture its data could never fill.
    const u64 data = layout.dataEnd - layout.dataOffset;
    // For example, width 100 at depth 8 and height 50 need 5000 row bytes. That takes at least 59
    // run-length bytes (59 × 86 = 5074), or 5000 stored bytes.
    if (data * (layout.runLength ? kMaxRunExpansion : 1) < RowBytes(layout) * layout.height)
        return std::nullopt;
    return layout;
}

bool SunRasterDecode(QByteArrayView bytes, const SunRasterLayout& layout, u8* pixels, u64 stride,
                     u8* alpha, u64 alphaStride)
{
    if (layout.dataEnd > u64(bytes.size()) || layout.dataOffset > layout.dataEnd) return false;
    const auto* file = reinterpret_cast<const u8*>(bytes.data());
    RowReader reader(file + layout.dataOffset, layout.dataEnd - layout.dataOffset,
                     layout.runLength);
    const u64 rowBytes = RowBytes(layout);
    std::unique_ptr<u8[]> row(new (std::nothrow) u8[rowBytes]);
    if (!row) return false;
    // Only 32-bit pictures fill the alpha plane; for any other depth the caller's pointer is
    // ignored.
    if (!layout.HasAlpha()) alpha = nullptr;
    bool anyAlpha = false;
    for (u32 y = 0; y < layout.height; ++y) {
        if (!reader.Read(row.get(), rowBytes)) return false;
        const u64 target = layout.height - 1 - y;
        u8* alphaRow = alpha ? alpha + target * alphaStride : nullptr;
        ConvertRow(layout, row.get(), pixels + target * stride, alphaRow);
        // Once a nonzero byte is found, the || stops any_of from scanning the later rows.
        if (alphaRow)
            anyAlpha = anyAlpha ||
                       std::any_of(alphaRow, alphaRow + layout.width, [](u8 a) { return a != 0; });
    }
    // Whether the fourth byte is padding is known only after every row, so the opaque fill comes
    // last.
    if (alpha && !anyAlpha) {
        for (u32 y = 0; y < layout.height; ++y)
            std::memset(alpha + u64(y) * alphaStride, 0xFF, layout.width);
    }
    return true;
}

/*
 * Decodes an IFF ILBM or PBM picture held wholly in memory. IlbmReadHeader walks the FORM's chunks
 * (FindChunks), checks the BMHD fields and builds an IlbmLayout with the mode, palette and the
 * BODY's span. IlbmDecode must be given that layout: BodyReader yields one line of body bytes at a
 * time, GatherPlanes or a plain copy turns the line into one value per pixel, and ConvertLine maps
 * those values to blue-green-red pixels and alpha. Rows are written bottom first.
 */
#include "formats/ilbm/ilbm_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr u64 kMaxSide = 65536;
constexpr u64 kMaxPixels = 268435456;
// Bits of the CAMG chunk's view mode word.
constexpr u32 kModeHalfBrite = 0x80;
constexpr u32 kModeHoldModify = 0x800;
// Values of the BMHD masking byte; any other value gives no alpha from masking.
constexpr u32 kMaskPlane = 1;
constexpr u32 kMaskTransparentColour = 2;
// One ByteRun1 run of two bytes gives at most 128 bytes.
constexpr u64 kMaxRunExpansion = 64;

u32 Be16(const u8* p)
{
    return u32(p[0]) << 8 | p[1];
}

u32 Be32(const u8* p)
{
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

// Points into the file's bytes; nothing is copied, so the file must outlive it.
struct Chunks
{
    const u8* header = nullptr; // BMHD, 20 bytes
    const u8* colours = nullptr;
    u64 colourBytes = 0;
    const u8* mode = nullptr; // CAMG, 4 bytes
    u64 bodyOffset = 0;
    u64 bodySize = 0;
    bool body = false;
};

// Chunks start at offset 12 and are padded to even length, so a 5-byte chunk at 12 has data at 20
// and the next at 26. A later BMHD, CMAP or CAMG replaces an earlier one; only the first BODY
// counts. Each chunk's data is clipped to the FORM's end.
bool FindChunks(const u8* file, u64 size, Chunks& out)
{
    // A FORM longer than the file is read as far as the file goes.
    const u64 end = std::min<u64>(size, 8 + u64(Be32(file + 4)));
    for (u64 at = 12; at + 8 <= end;) {
        const u8* id = file + at;
        const u64 length = Be32(id + 4);
        const u64 data = at + 8;
        const u64 available = std::min(length, end - data);
        if (std::memcmp(id, "BMHD", 4) == 0 && available >= 20) {
            out.header = file + data;
        } else if (std::memcmp(id, "CMAP", 4) == 0) {
            out.colours = file + data;
            out.colourBytes = available;
        } else if (std::memcmp(id, "CAMG", 4) == 0 && available >= 4) {
            out.mode = file + data;
        } else if (std::memcmp(id, "BODY", 4) == 0 && !out.body) {
            out.body = true;
            out.bodyOffset = data;
            out.bodySize = available;
        }
        at = data + length + (length & 1);
    }
    return out.header && out.body;
}

void SetPalette(const Chunks& chunks, IlbmLayout& layout)
{
    // At most 256 entries are read, three bytes each; a trailing partial entry is ignored.
    const u32 stored = u32(std::min<u64>(chunks.colourBytes / 3, 256));
    if (stored == 0 || layout.mode == IlbmLayout::Mode::kTrueColour) {
        // No colour map: grey steps over the index range.
        const u32 count = 1u << std::min(layout.planes, 8u);
        layout.paletteSize = count;
        for (u32 i = 0; i < count; ++i)
            layout.palette[i] = (count > 1 ? i * 255 / (count - 1) : 0) * 0x010101u;
        return;
    }
    const u8* c = chunks.colours;
    // Colour maps written for 12-bit displays keep each value in the high nibble; stretched so
    // that 0xF0 is white, as the display showed it.
    const bool highNibbles = std::none_of(c, c + 3 * stored, [](u8 v) { return v & 0x0F; });
    for (u32 i = 0; i < stored; ++i) {
        u32 rgb = 0;
        for (u32 k = 0; k < 3; ++k) {
            u32 v = c[3 * i + k];
            if (highNibbles) v |= v >> 4;
            rgb |= v << (8 * k);
        }
        layout.palette[i] = rgb;
    }
    layout.paletteSize = stored;
    // Entries 32 to 63 halve entries 0 to 31; the mask clears the bit each channel takes from the
    // one above it.
    if (layout.mode == IlbmLayout::Mode::kHalfBrite) {
        for (u32 i = 0; i < 32; ++i)
            layout.palette[32 + i] = (layout.palette[i] >> 1) & 0x7F7F7F;
        layout.paletteSize = 64;
    }
}

// ByteRun1 (or stored) bytes of the body, one line at a time; a run may go on into the next.
class BodyReader
{
public:
    BodyReader(const u8* data, u64 size, bool byteRun)
        : m_data(data), m_size(size), m_byteRun(byteRun)
    {
    }

    // Fills count bytes. For ByteRun1, m_left carries a run that crosses a line's end into the
    // next call. False when the body ends first; the line may then be partly written.
    bool Read(u8* line, u64 count)
    {
        if (!m_byteRun) {
            if (m_size - m_at < count) return false;
            std::memcpy(line, m_data + m_at, count);
            m_at += count;
            return true;
        }
        for (u64 done = 0; done < count;) {
            if (m_left == 0) {
                if (m_at >= m_size) return false;
                // A header n of 0 to 127 copies the next n+1 bytes; -1 to -127 repeats the next
                // byte 1-n times (-3 gives 4); -128 does nothing.
                const i32 n = i32(static_cast<signed char>(m_data[m_at++]));
                if (n == -128) continue;
                m_literal = n >= 0;
                m_left = m_literal ? u32(n) + 1 : u32(1 - n);
                if (!m_literal) {
                    if (m_at >= m_size) return false;
                    m_value = m_data[m_at++];
                }
            }
            u64 take = std::min<u64>(m_left, count - done);
            if (m_literal) {
                // A literal run may promise more bytes than the body holds; only what is there is
                // copied.
                take = std::min(take, m_size - m_at);
                if (take == 0) return false;
                std::memcpy(line + done, m_data + m_at, take);
                m_at += take;
            } else {
                std::memset(line + done, m_value, take);
            }
            done += take;
            m_left -= u32(take);
        }
        return true;
    }

private:
    const u8* m_data;
    u64 m_size;
    u64 m_at = 0;
    bool m_byteRun;
    bool m_literal = false;
    // Bytes still owed by the current run, and the repeated byte when it is not a literal.
    u32 m_left = 0;
    u8 m_value = 0;
};

void PutPixel(u8* out, u32 rgb)
{
    out[0] = u8(rgb >> 16);
    out[1] = u8(rgb >> 8);
    out[2] = u8(rgb);
    out[3] = 0;
}

// Indices past the palette read as black.
u32 PaletteColour(const IlbmLayout& layout, u32 index)
{
    return index < layout.paletteSize ? layout.palette[index] : 0;
}

// A channel value of hold-and-modify widened to 8 bits.
u32 Widen(u32 value, u32 bits)
{
    // Stretches the top value to 255: 15 * 17 for 4 bits, 63 << 2 | 63 >> 4 for 6 bits.
    return bits == 4 ? value * 17 : (value << 2 | value >> 4);
}

// values holds one entry per pixel. Hold-and-modify keeps a colour held from the left; each line
// starts from palette entry 0.
void ConvertLine(const IlbmLayout& layout, const u32* values, const u8* mask, u8* out, u8* alpha)
{
    using Mode = IlbmLayout::Mode;
    // The top two planes select the action; 6 planes leave 4 data bits, 8 planes leave 6.
    const u32 dataBits = layout.planes - 2;
    u32 held = PaletteColour(layout, 0);
    for (u32 x = 0; x < layout.width; ++x, out += 4) {
        const u32 v = values[x];
        u8 a = 0xFF;
        switch (layout.mode) {
        case Mode::kIndexed:
        case Mode::kHalfBrite:
            PutPixel(out, PaletteColour(layout, v));
            if (i32(v) == layout.transparentIndex) a = 0;
            break;
        case Mode::kHoldModify: {
            const u32 data = v & ((1u << dataBits) - 1);
            const u32 channel = Widen(data, dataBits);
            switch (v >> dataBits) {
            case 0:
                held = PaletteColour(layout, data);
                break;
            // Palette words keep blue in bits 16 to 23, so 1 modifies blue, 2 red and 3 green.
            case 1:
                held = (held & 0x00FFFF) | channel << 16;
                break;
            case 2:
                held = (held & 0xFFFF00) | channel;
                break;
            default:
                held = (held & 0xFF00FF) | channel << 8;
                break;
            }
            PutPixel(out, held);
            break;
        }
        case Mode::kTrueColour:
            PutPixel(out, v & 0xFFFFFF);
            if (layout.planes == 32) a = u8(v >> 24);
            break;
        }
        // A mask plane, when present, overrides any alpha above; its bits run from the high bit of
        // each byte.
        if (mask) a = (mask[x / 8] >> (7 - x % 8) & 1) ? 0xFF : 0;
        if (alpha) alpha[x] = a;
    }
}

// Gathers each pixel's value from the line's planes (bit p of the value from plane p).
void GatherPlanes(const u8* line, u64 planeBytes, u32 planes, u32 width, u32* values)
{
    std::fill(values, values + width, 0u);
    for (u32 p = 0; p < planes; ++p) {
        const u8* plane = line + p * planeBytes;
        for (u32 x = 0; x < width; ++x)
            values[x] |= u32(plane[x / 8] >> (7 - x % 8) & 1) << p;
    }
}

} // namespace

bool IlbmLayout::HasAlpha() const
{
    return maskPlane || transparentIndex >= 0 || (mode == Mode::kTrueColour && planes == 32);
}

std::optional<IlbmLayout> IlbmReadHeader(QByteArrayView bytes)
{
    const u64 size = u64(bytes.size());
    const auto* file = reinterpret_cast<const u8*>(bytes.data());
    // The IFF type at offset 8 must be "ILBM" or "PBM ".
    if (size < 12 || std::memcmp(file, "FORM", 4) != 0) return std::nullopt;
    IlbmLayout layout;
    if (std::memcmp(file + 8, "PBM ", 4) == 0)
        layout.chunky = true;
    else if (std::memcmp(file + 8, "ILBM", 4) != 0)
        return std::nullopt;
    Chunks chunks;
    if (!FindChunks(file, size, chunks)) return std::nullopt;
    const u8* h = chunks.header;
    layout.width = Be16(h);
    layout.height = Be16(h + 2);
    // BMHD byte 8 holds the plane count, byte 9 the masking and byte 10 the compression; the
    // transparent colour sits at byte 12.
    layout.planes = h[8];
    const u32 masking = h[9];
    const u32 compression = h[10];
    if (layout.width == 0 || layout.height == 0 || compression > 1) return std::nullopt;
    if (u64(layout.width) * layout.height > kMaxPixels || layout.width > kMaxSide ||
        layout.height > kMaxSide)
        return std::nullopt;
    layout.byteRun = compression == 1;
    const bool deep = layout.planes == 24 || layout.planes == 32;
    // Planar pictures take 1 to 8 planes, or 24 or 32; chunky ones take 1 to 8.
    if (layout.planes == 0 || (layout.planes > 8 && !deep) || (layout.chunky && layout.planes > 8))
        return std::nullopt;

    const u32 viewMode = chunks.mode ? Be32(chunks.mode) : 0;
    // True colour wins over hold-and-modify, which wins over half-brite; a picture with no CAMG
    // stays indexed.
    if (deep)
        layout.mode = IlbmLayout::Mode::kTrueColour;
    else if (!layout.chunky && (viewMode & kModeHoldModify) &&
             (layout.planes == 6 || layout.planes == 8))
        layout.mode = IlbmLayout::Mode::kHoldModify;
    else if (!layout.chunky && (viewMode & kModeHalfBrite) && layout.planes == 6)
        layout.mode = IlbmLayout::Mode::kHalfBrite;
    // A chunky picture has no mask plane of a known place.
    layout.maskPlane = masking == kMaskPlane && !layout.chunky;
    if (masking == kMaskTransparentColour &&
        (layout.mode == IlbmLayout::Mode::kIndexed || layout.mode == IlbmLayout::Mode::kHalfBrite))
        layout.transparentIndex = i32(Be16(h + 12));
    SetPalette(chunks, layout);
    layout.bodyOffset = chunks.bodyOffset;
    layout.bodySize = chunks.bodySize;

    // Refused before anything is allocated for it: a picture its body could never fill.
    const u64 lineBytes = layout.chunky ? (u64(layout.width) + 1) & ~u64(1)
                                        : (u64(layout.width) + 15) / 16 * 2 *
                                              (layout.planes + (layout.maskPlane ? 1 : 0));
    // A compressed body can expand at most 64 times, so a 100-byte body can cover at most 6400
    // bytes of rows.
    if (layout.bodySize * (layout.byteRun ? kMaxRunExpansion : 1) < lineBytes * layout.height)
        return std::nullopt;
    return layout;
}

bool IlbmDecode(QByteArrayView bytes, const IlbmLayout& layout, u8* pixels, u64 stride, u8* alpha,
                u64 alphaStride)
{
    // The layout may be applied to other bytes than it was read from, so its span is checked again
    // here.
    if (layout.bodyOffset + layout.bodySize > u64(bytes.size())) return false;
    const auto* file = reinterpret_cast<const u8*>(bytes.data());
    BodyReader reader(file + layout.bodyOffset, layout.bodySize, layout.byteRun);
    const u64 planeBytes = (u64(layout.width) + 15) / 16 * 2;
    const u64 lineBytes = layout.chunky ? (u64(layout.width) + 1) & ~u64(1)
                                        : planeBytes * (layout.planes + (layout.maskPlane ? 1 : 0));
    // Allocation failure returns false rather than throwing.
    std::unique_ptr<u8[]> line(new (std::nothrow) u8[lineBytes]);
    std::unique_ptr<u32[]> values(new (std::nothrow) u32[layout.width]);
    if (!line || !values) return false;
    // Without alpha in the layout, the caller's alpha plane is left untouched.
    if (!layout.HasAlpha()) alpha = nullptr;
    for (u32 row = 0; row < layout.height; ++row) {
        if (!reader.Read(line.get(), lineBytes)) return false;
        // Only the first width bytes are pixels; the padding byte is skipped.
        if (layout.chunky)
            std::copy(line.get(), line.get() + layout.width, values.get());
        else
            GatherPlanes(line.get(), planeBytes, layout.planes, layout.width, values.get());
        const u8* mask = layout.maskPlane ? line.get() + planeBytes * layout.planes : nullptr;
        // Row 0 of the file goes to the last row of the output.
        const u64 target = layout.height - 1 - row;
        ConvertLine(layout, values.get(), mask, pixels + target * stride,
                    alpha ? alpha + target * alphaStride : nullptr);
    }
    return true;
}

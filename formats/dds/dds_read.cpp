#include "formats/dds/dds_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr u64 kHeaderSize = 4 + 124;
constexpr u32 kPixelFormatFourCc = 0x4;

u32 Le32(const u8* p)
{
    return p[0] | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

constexpr u32 FourCc(const char (&code)[5])
{
    return u32(u8(code[0])) | u32(u8(code[1])) << 8 | u32(u8(code[2])) << 16 |
           u32(u8(code[3])) << 24;
}

// Whether a DXT1 block shows its fourth colour, the transparent one of the three-colour mode.
bool UsesTransparency(const u8* block)
{
    const u32 c0 = block[0] | u32(block[1]) << 8;
    const u32 c1 = block[2] | u32(block[3]) << 8;
    if (c0 > c1) return false;
    for (int i = 4; i < 8; ++i) {
        for (int shift = 0; shift < 8; shift += 2) {
            if ((block[i] >> shift & 3) == 3) return true;
        }
    }
    return false;
}

} // namespace

std::optional<DdsLayout> DdsReadHeader(QByteArrayView bytes)
{
    const u64 size = u64(bytes.size());
    const auto* file = reinterpret_cast<const u8*>(bytes.data());
    if (size < kHeaderSize || std::memcmp(file, "DDS ", 4) != 0 || Le32(file + 4) != 124)
        return std::nullopt;
    const u32 pixelFlags = Le32(file + 80);
    const u32 code = Le32(file + 84);
    if (!(pixelFlags & kPixelFormatFourCc)) return std::nullopt;
    DdsLayout layout;
    if (code == FourCc("DXT1"))
        layout.format = DxtFormat::Dxt1;
    else if (code == FourCc("DXT3"))
        layout.format = DxtFormat::Dxt3;
    else if (code == FourCc("DXT5"))
        layout.format = DxtFormat::Dxt5;
    else
        return std::nullopt;
    layout.height = Le32(file + 12);
    layout.width = Le32(file + 16);
    // 0 for an empty picture or one beyond the limits.
    const u64 blocks = DxtEncodedSize(layout.width, layout.height, layout.format);
    if (blocks == 0 || blocks > size - kHeaderSize) return std::nullopt;
    layout.dataOffset = kHeaderSize;
    if (layout.format != DxtFormat::Dxt1) {
        layout.alpha = true;
    } else {
        for (u64 at = kHeaderSize; at < kHeaderSize + blocks && !layout.alpha; at += 8)
            layout.alpha = UsesTransparency(file + at);
    }
    return layout;
}

bool DdsDecode(QByteArrayView bytes, const DdsLayout& layout, u8* pixels, u64 stride, u8* alpha,
               u64 alphaStride)
{
    const u64 blocks = DxtEncodedSize(layout.width, layout.height, layout.format);
    if (blocks == 0 || layout.dataOffset + blocks > u64(bytes.size())) return false;
    const auto* file = reinterpret_cast<const u8*>(bytes.data());
    // The blocks run top to bottom: decoded as they come, then the rows turned over in place.
    if (!DecodeDxt(file + layout.dataOffset, layout.width, layout.height, layout.format,
                   reinterpret_cast<u32*>(pixels), stride))
        return false;
    const u64 rowBytes = u64(layout.width) * 4;
    std::unique_ptr<u8[]> spare(new (std::nothrow) u8[rowBytes]);
    if (!spare) return false;
    for (u32 top = 0, bottom = layout.height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(spare.get(), pixels + u64(top) * stride, rowBytes);
        std::memcpy(pixels + u64(top) * stride, pixels + u64(bottom) * stride, rowBytes);
        std::memcpy(pixels + u64(bottom) * stride, spare.get(), rowBytes);
    }
    for (u32 y = 0; y < layout.height; ++y) {
        u8* row = pixels + u64(y) * stride;
        for (u32 x = 0; x < layout.width; ++x) {
            if (alpha && layout.alpha) alpha[u64(y) * alphaStride + x] = row[4 * u64(x) + 3];
            row[4 * u64(x) + 3] = 0;
        }
    }
    return true;
}

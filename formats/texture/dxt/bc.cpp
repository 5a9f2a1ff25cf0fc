// Picture-level decoding of the BC4-BC7 block formats: sizes, bands of block rows on worker
// threads, edge blocks. The block decoders live in bc45.cpp, bc6h.cpp and bc7.cpp.

#include "formats/texture/dxt/bc.h"

#include <cstring>

#include "formats/texture/dxt/dxt_block.h"

namespace {

using BlockDecoder = void (*)(const u8* block, u8* out);

void Bc4Unsigned(const u8* block, u8* out)
{
    DecodeBc4Block(block, false, out);
}

void Bc4Signed(const u8* block, u8* out)
{
    DecodeBc4Block(block, true, out);
}

void Bc5Unsigned(const u8* block, u8* out)
{
    DecodeBc5Block(block, false, out);
}

void Bc5Signed(const u8* block, u8* out)
{
    DecodeBc5Block(block, true, out);
}

void Bc6hUnsigned(const u8* block, u8* out)
{
    u16 pixels[48];
    DecodeBc6hBlock(block, false, pixels);
    std::memcpy(out, pixels, sizeof(pixels));
}

void Bc6hSigned(const u8* block, u8* out)
{
    u16 pixels[48];
    DecodeBc6hBlock(block, true, pixels);
    std::memcpy(out, pixels, sizeof(pixels));
}

struct FormatInfo
{
    u32 blockBytes = 0;
    u32 pixelBytes = 0;
    BlockDecoder decode = nullptr;
};

FormatInfo Info(BcFormat format)
{
    switch (format) {
    case BcFormat::Bc4Unorm:
        return {8, 1, Bc4Unsigned};
    case BcFormat::Bc4Snorm:
        return {8, 1, Bc4Signed};
    case BcFormat::Bc5Unorm:
        return {16, 2, Bc5Unsigned};
    case BcFormat::Bc5Snorm:
        return {16, 2, Bc5Signed};
    case BcFormat::Bc6hUf16:
        return {16, 6, Bc6hUnsigned};
    case BcFormat::Bc6hSf16:
        return {16, 6, Bc6hSigned};
    case BcFormat::Bc7:
        return {16, 4, DecodeBc7Block};
    }
    return {};
}

} // namespace

u32 BcBlockBytes(BcFormat format)
{
    return Info(format).blockBytes;
}

u32 BcPixelBytes(BcFormat format)
{
    return Info(format).pixelBytes;
}

size_t BcEncodedSize(u32 width, u32 height, BcFormat format)
{
    const FormatInfo info = Info(format);
    if (!info.decode || !DxtSizeAccepted(width, height)) return 0;
    return size_t((u64(width) + 3) / 4 * ((u64(height) + 3) / 4) * info.blockBytes);
}

bool DecodeBc(const u8* blocks, u32 width, u32 height, BcFormat format, u8* out,
              size_t outPitchBytes, int threads)
{
    const FormatInfo info = Info(format);
    if (!blocks || !out || !info.decode || !DxtSizeAccepted(width, height) ||
        outPitchBytes < u64(width) * info.pixelBytes)
        return false;
    const u32 blocksX = (width + 3) / 4;
    ForEachBlockRows((height + 3) / 4, blocksX, threads, [&](u32 first, u32 end) {
        alignas(16) u8 pixels[16 * 6];
        for (u32 by = first; by < end; ++by) {
            const u8* row = blocks + size_t(by) * blocksX * info.blockBytes;
            for (u32 bx = 0; bx < blocksX; ++bx) {
                info.decode(row + size_t(bx) * info.blockBytes, pixels);
                StoreBlock(pixels, info.pixelBytes, bx, by, width, height, out, outPitchBytes);
            }
        }
    });
    return true;
}

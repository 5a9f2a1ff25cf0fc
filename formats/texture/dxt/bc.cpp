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

// DecodeBc6hBlock writes u16 values while BlockDecoder takes u8*. The 48 values (16 pixels × 3
// channels, 96 bytes) are therefore decoded locally and copied out.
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
    // An unknown format gives zero sizes and a null decoder, which BcEncodedSize and DecodeBc
    // refuse.
    return {};
}

// Block rows [first, end). Whole blocks go out as four rows of a size known here, which the
// compiler turns into plain moves; the blocks at the right and bottom edges through StoreBlock.
template <u32 PixelBytes>
void DecodeRows(const u8* blocks, u32 width, u32 height, const FormatInfo& info, u8* out,
                size_t pitch, u32 first, u32 end)
{
    // For example, width 10 gives 3 block columns, of which 2 lie wholly inside; the third goes
    // through StoreBlock.
    const u32 blocksX = (width + 3) / 4;
    const u32 wholeX = width / 4;
    alignas(16) u8 pixels[16 * PixelBytes];
    for (u32 by = first; by < end; ++by) {
        const u8* row = blocks + size_t(by) * blocksX * info.blockBytes;
        // For example, height 10 makes block rows 0 and 1 whole. Row 2 would end at pixel row 12,
        // so it is clipped.
        const bool wholeRow = by * 4 + 4 <= height;
        for (u32 bx = 0; bx < blocksX; ++bx) {
            info.decode(row + size_t(bx) * info.blockBytes, pixels);
            if (wholeRow && bx < wholeX) {
                u8* dst = out + size_t(by) * 4 * pitch + size_t(bx) * 4 * PixelBytes;
                for (u32 y = 0; y < 4; ++y)
                    std::memcpy(dst + y * pitch, pixels + y * 4 * PixelBytes, 4 * PixelBytes);
            } else {
                StoreBlock(pixels, PixelBytes, bx, by, width, height, out, pitch);
            }
        }
    }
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
    // For example, a 10 × 10 BC7 picture has 3 × 3 blocks of 16 bytes, so 144 bytes.
    return size_t((u64(width) + 3) / 4 * ((u64(height) + 3) / 4) * info.blockBytes);
}

bool DecodeBc(const u8* blocks, u32 width, u32 height, BcFormat format, u8* out,
              size_t outPitchBytes, int threads)
{
    const FormatInfo info = Info(format);
    // The pitch must hold a full row of decoded pixels, for example 10 × 4 = 40 bytes for a
    // 10-pixel BC7 row.
    if (!blocks || !out || !info.decode || !DxtSizeAccepted(width, height) ||
        outPitchBytes < u64(width) * info.pixelBytes)
        return false;
    const u32 blocksX = (width + 3) / 4;
    ForEachBlockRows((height + 3) / 4, blocksX, threads, [&](u32 first, u32 end) {
        // Info gives only 1, 2, 4 or 6 bytes a pixel, so the default case is BC6H.
        switch (info.pixelBytes) {
        case 1:
            DecodeRows<1>(blocks, width, height, info, out, outPitchBytes, first, end);
            break;
        case 2:
            DecodeRows<2>(blocks, width, height, info, out, outPitchBytes, first, end);
            break;
        case 4:
            DecodeRows<4>(blocks, width, height, info, out, outPitchBytes, first, end);
            break;
        default:
            DecodeRows<6>(blocks, width, height, info, out, outPitchBytes, first, end);
            break;
        }
    });
    return true;
}

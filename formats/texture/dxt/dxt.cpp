// Picture-level DXT coding: block gathering at the edges, worker threads, the colour decoder.

#include "formats/texture/dxt/dxt.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/texture/dxt/dxt_block.h"

namespace {

// Converts whole pictures to DXT1, DXT3 or DXT5 blocks and back. Encoding gathers each 4 x 4 block
// from the source rows, repeating the last column and row where the picture ends, and passes it to
// the single-block coders; ForEachBlockRows spreads block rows over threads, and each call writes
// only the output blocks of its own rows. Decoding walks the blocks in row order on the calling
// thread, and StoreBlock clips each one to the picture. DxtSizeAccepted and FormatKnown are
// checked before any pixel or block is touched.
size_t BlockBytes(DxtFormat format)
{
    return format == DxtFormat::Dxt1 ? 8 : 16;
}

bool FormatKnown(DxtFormat format)
{
    return format == DxtFormat::Dxt1 || format == DxtFormat::Dxt3 || format == DxtFormat::Dxt5;
}

void EncodeBlock(const u32* pixels, DxtFormat format, DxtLevel level, bool hasAlpha, u8* out)
{
    // The DXT3 and DXT5 alpha half takes the first 8 bytes and the colour half follows at out + 8.
    switch (format) {
    case DxtFormat::Dxt1:
        // Punch-through is only asked for when the source has alpha, so an opaque DXT1 picture
        // never spends index 3 on transparency.
        EncodeColourBlock(pixels, true, hasAlpha, level, out);
        break;
    case DxtFormat::Dxt3:
        // Without alpha every nibble is 15, which decodes as 15 * 17 = 255.
        if (hasAlpha)
            EncodeAlphaDxt3(pixels, out);
        else
            std::memset(out, 0xFF, 8);
        // dxt1 is false here because these colour halves always decode with four colours.
        EncodeColourBlock(pixels, false, false, level, out + 8);
        break;
    case DxtFormat::Dxt5:
        if (hasAlpha) {
            EncodeAlphaDxt5(pixels, level, out);
        } else {
            // Equal ends, index 0 everywhere: opaque.
            std::memset(out, 0, 8);
            out[0] = out[1] = 0xFF;
        }
        EncodeColourBlock(pixels, false, false, level, out + 8);
        break;
    }
}

void EncodeBlockRows(const DxtSource& src, DxtFormat format, DxtLevel level, u32 firstRow,
                     u32 endRow, u8* out)
{
    // The count rounds up, so a width of 10 gives 3 blocks, the last one half outside the picture.
    const u32 blocksX = (src.width + 3) / 4;
    const size_t blockBytes = BlockBytes(format);
    const u8* base = reinterpret_cast<const u8*>(src.pixels);
    u32 pixels[16];
    for (u32 by = firstRow; by < endRow; ++by) {
        const u32* rows[4];
        for (u32 y = 0; y < 4; ++y) {
            // Rows past the bottom repeat the last row: with a height of 6, block row 1 reads rows
            // 4, 5, 5, 5. This needs a height of at least 1, which DxtSizeAccepted ensures.
            const u32 sy = std::min(by * 4 + y, src.height - 1);
            rows[y] = reinterpret_cast<const u32*>(base + size_t(sy) * src.pitchBytes);
        }
        // Blocks are packed row by row with no padding, so a block row starts at by * blocksX
        // blocks.
        u8* dst = out + size_t(by) * blocksX * blockBytes;
        for (u32 bx = 0; bx < blocksX; ++bx) {
            for (u32 y = 0; y < 4; ++y)
                for (u32 x = 0; x < 4; ++x)
                    pixels[4 * y + x] = rows[y][std::min(bx * 4 + x, src.width - 1)];
            EncodeBlock(pixels, format, level, src.hasAlpha, dst + size_t(bx) * blockBytes);
        }
    }
}

void DecodeBlock(const u8* block, DxtFormat format, u32* pixels)
{
    switch (format) {
    case DxtFormat::Dxt1:
        DecodeColourBlock(block, true, pixels);
        break;
    case DxtFormat::Dxt3:
        DecodeColourBlock(block + 8, false, pixels);
        DecodeAlphaDxt3(block, pixels);
        break;
    case DxtFormat::Dxt5:
        DecodeColourBlock(block + 8, false, pixels);
        DecodeAlphaDxt5(block, pixels);
        break;
    }
}

} // namespace

bool DxtSizeAccepted(u32 width, u32 height)
{
    return width > 0 && height > 0 && width <= kDxtMaxSide && height <= kDxtMaxSide &&
           u64(width) * u64(height) <= kDxtMaxPixels;
}

void ForEachBlockRows(u32 blockRows, u32 blocksX, int threads,
                      const std::function<void(u32 first, u32 end)>& rows)
{
    // hardware_concurrency may report 0, hence the floor of 1. There are never more threads than
    // block rows.
    u32 count = threads > 0 ? u32(threads) : std::max(1u, std::thread::hardware_concurrency());
    count = std::min(count, blockRows);
    if (count <= 1) {
        rows(0, blockRows);
        return;
    }
    // Blocks cost very different amounts (flat sky against foliage, the quality level's extra
    // candidates on busy blocks, the modes of the newer block formats), so fixed bands end
    // unevenly. Every thread instead takes the next few block rows from a shared counter until
    // none are left. Blocks do not depend on each other, so the result is the same whatever the
    // split. A grab is at least about 64 blocks so that narrow pictures do not spend their time
    // on the counter.
    const u32 grab = std::max(1u, 64 / std::max(1u, blocksX));
    // With blocksX 10 a grab is 6 rows. The counter may pass blockRows, and a start at or past it
    // ends that thread's loop.
    std::atomic<u32> next{0};
    auto work = [&] {
        for (;;) {
            // Relaxed order is enough: each range is handed out once by the atomic add, and join
            // orders the threads' writes before the return.
            const u32 first = next.fetch_add(grab, std::memory_order_relaxed);
            if (first >= blockRows) return;
            rows(first, std::min(blockRows, first + grab));
        }
    };
    std::vector<std::thread> workers;
    // If reserving or starting a thread throws, the threads already running and the calling thread
    // still finish every row.
    try {
        workers.reserve(count - 1);
        for (u32 t = 1; t < count; ++t)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    work();
    // Joining must happen before returning because work refers to next and rows by reference.
    for (std::thread& w : workers)
        w.join();
}

void StoreBlock(const u8* pixels, u32 pixelBytes, u32 bx, u32 by, u32 width, u32 height, u8* out,
                size_t pitchBytes)
{
    // For the last block of a width of 10 (bx 2) only 2 columns are written. This needs bx * 4 <
    // width.
    const u32 w = std::min(4u, width - bx * 4);
    const u32 h = std::min(4u, height - by * 4);
    const size_t rowBytes = size_t(pixelBytes) * 4;
    u8* dst = out + size_t(by) * 4 * pitchBytes + size_t(bx) * rowBytes;
    for (u32 y = 0; y < h; ++y)
        std::memcpy(dst + y * pitchBytes, pixels + y * rowBytes, size_t(w) * pixelBytes);
}

void DecodeColourBlock(const u8* block, bool dxt1, u32* pixels)
{
    const u32 c0 = block[0] | (u32(block[1]) << 8);
    const u32 c1 = block[2] | (u32(block[3]) << 8);
    // Each 565 channel becomes 8 bits by repeating its top bits below, so red 31 gives 248 | 7 =
    // 255.
    const int a[3] = {int((c0 >> 11) << 3 | (c0 >> 13)),
                      int(((c0 >> 5) & 63) << 2 | ((c0 >> 9) & 3)),
                      int((c0 & 31) << 3 | ((c0 >> 2) & 7))};
    const int b[3] = {int((c1 >> 11) << 3 | (c1 >> 13)),
                      int(((c1 >> 5) & 63) << 2 | ((c1 >> 9) & 3)),
                      int((c1 & 31) << 3 | ((c1 >> 2) & 7))};
    // Only a DXT1 block with colour0 <= colour1 uses the three-colour palette.
    const bool three = dxt1 && c0 <= c1;
    int pal[4][3];
    for (int ch = 0; ch < 3; ++ch) {
        pal[0][ch] = a[ch];
        pal[1][ch] = b[ch];
        // Integer division truncates: ends 0 and 255 give 85 and 170 in four-colour mode.
        pal[2][ch] = three ? (a[ch] + b[ch]) / 2 : (2 * a[ch] + b[ch]) / 3;
        pal[3][ch] = three ? 0 : (a[ch] + 2 * b[ch]) / 3;
    }
    u32 colours[4];
    for (int e = 0; e < 4; ++e)
        colours[e] = 0xFF000000u | (u32(pal[e][0]) << 16) | (u32(pal[e][1]) << 8) | u32(pal[e][2]);
    // Index 3 of the three-colour mode is 0 in all four bytes, so it is transparent black.
    if (three) colours[3] = 0;
    const u32 bits =
        block[4] | (u32(block[5]) << 8) | (u32(block[6]) << 16) | (u32(block[7]) << 24);
    // Each pixel takes 2 bits, with pixel 0 in the lowest bits.
    for (int i = 0; i < 16; ++i)
        pixels[i] = colours[(bits >> (2 * i)) & 3];
}

size_t DxtEncodedSize(u32 width, u32 height, DxtFormat format)
{
    if (!DxtSizeAccepted(width, height) || !FormatKnown(format)) return 0;
    // A 10 x 6 DXT1 picture gives 3 * 2 blocks of 8 bytes, which is 48 bytes. Rejected sizes and
    // formats give 0.
    return size_t((u64(width) + 3) / 4 * ((u64(height) + 3) / 4) * BlockBytes(format));
}

bool EncodeDxt(const DxtSource& src, DxtFormat format, DxtLevel level, int threads, u8* out)
{
    // The pitch is compared in 64 bits so that width * 4 cannot wrap. out receives DxtEncodedSize
    // bytes.
    if (!src.pixels || !out || !DxtSizeAccepted(src.width, src.height) || !FormatKnown(format) ||
        src.pitchBytes < u64(src.width) * 4)
        return false;
    ForEachBlockRows((src.height + 3) / 4, (src.width + 3) / 4, threads, [&](u32 first, u32 end) {
        EncodeBlockRows(src, format, level, first, end, out);
    });
    return true;
}

bool DecodeDxt(const u8* blocks, u32 width, u32 height, DxtFormat format, u32* out,
               size_t outPitchBytes)
{
    if (!blocks || !out || !DxtSizeAccepted(width, height) || !FormatKnown(format) ||
        outPitchBytes < u64(width) * 4)
        return false;
    const u32 blocksX = (width + 3) / 4;
    const u32 blocksY = (height + 3) / 4;
    const size_t blockBytes = BlockBytes(format);
    u32 pixels[16];
    for (u32 by = 0; by < blocksY; ++by) {
        for (u32 bx = 0; bx < blocksX; ++bx) {
            // Blocks are read in the same row-major order that EncodeBlockRows writes them.
            DecodeBlock(blocks + (size_t(by) * blocksX + bx) * blockBytes, format, pixels);
            StoreBlock(reinterpret_cast<const u8*>(pixels), 4, bx, by, width, height,
                       reinterpret_cast<u8*>(out), outPitchBytes);
        }
    }
    return true;
}

/*
 * Converts between 0xAARRGGBB pictures and the stored layouts of the texture format codes, sizes
 * file levels, rejoins display and alpha bitmaps into pictures, and builds mip levels.
 * Row-independent work is split by ParallelBands into non-overlapping bands, so output does not
 * depend on the thread count. Codes 1 to 5 go through StoreUnit and LoadUnit one unit at a time,
 * and block codes go through the DXT encoder and decoder. PutRow splits decoded rows into a
 * display bitmap holding RGB and an optional alpha plane, which ComposePictureRows later rejoins.
 * MipChain carries exact 2 x 2 box sums from level to level, widening the sum type as they grow,
 * and rounds them to pixels at each step.
 */
#include "formats/texture/texture_pipeline.h"

#include "image/bitmap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Runs work(begin, end) over contiguous bands of [0, count). Bands never overlap, so the result
// does not depend on how many workers could be started; a band without a worker runs here.
template <typename Work>
void ParallelBands(u32 count, int threads, u32 minPerBand, const Work& work)
{
    if (count == 0) return;
    // With threads <= 0 there is one band per hardware thread. hardware_concurrency may report 0,
    // hence the max with 1.
    u32 bands = threads > 0 ? u32(threads) : std::max(1u, std::thread::hardware_concurrency());
    // Each band gets at least minPerBand items, so count 40 with minPerBand 16 gives at most 2
    // bands. Fewer than minPerBand items give one band.
    bands = std::max(1u, std::min(bands, count / std::max(1u, minPerBand)));
    // Boundaries split count evenly in 64-bit arithmetic so count x band cannot overflow. With
    // count 10 and 3 bands they are 0, 3, 6 and 10.
    auto begin = [&](u32 band) { return u32(u64(count) * band / bands); };
    std::vector<std::thread> workers;
    // Band 0 always runs on the calling thread, so workers start at band 1. started records how
    // far thread creation got.
    u32 started = 1;
    // A thread that cannot be created (system_error) or a failed reserve (bad_alloc) ends the
    // loop, and started then marks the first band left to this thread.
    try {
        workers.reserve(bands - 1);
        for (; started < bands; ++started)
            workers.emplace_back(
                [&work, b = begin(started), e = begin(started + 1)] { work(b, e); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    work(0, begin(1));
    for (u32 band = started; band < bands; ++band)
        work(begin(band), begin(band + 1));
    // Joining before returning keeps work, which the workers capture by reference, alive while
    // they use it.
    for (std::thread& worker : workers)
        worker.join();
}

DxtFormat DxtFormatOf(u32 code)
{
    // Any code other than DXT1 or DXT3 maps to DXT5. The callers here test IsTextureBlockCode
    // first.
    return code == kTextureDxt1 ? DxtFormat::Dxt1
                                : (code == kTextureDxt3 ? DxtFormat::Dxt3 : DxtFormat::Dxt5);
}

u32 StoredBytesPerPixel(u32 code)
{
    // Codes 1 to 3 store 16-bit units and higher codes 32-bit units. The result is only meaningful
    // for codes 1 to 5.
    return code <= kTextureA1R5G5B5 ? 2 : 4;
}

// Rounds an 8-bit channel to nearest on a scale of maxValue.
inline u32 Narrow(u32 value, u32 maxValue)
{
    // For example, 200 on a scale of 31 gives (6200 + 127) / 255 = 24.
    return (value * maxValue + 127) / 255;
}

inline u32 Widen5(u32 v)
{
    // Copies the top bits into the low bits, so 0 stays 0 and 31 widens to 255. For example, 24
    // gives 192 | 6 = 198.
    return (v << 3) | (v >> 2);
}

inline u32 Widen6(u32 v)
{
    // The 6-bit form: 63 gives 252 | 3 = 255.
    return (v << 2) | (v >> 4);
}

u32 StoreUnit(u32 px, u32 code, bool carryAlpha)
{
    // Without carryAlpha the input alpha byte is ignored and treated as opaque.
    const u32 a = carryAlpha ? px >> 24 : 255;
    const u32 r = (px >> 16) & 0xFF;
    const u32 g = (px >> 8) & 0xFF;
    const u32 b = px & 0xFF;
    switch (code) {
    case kTextureR5G6B5:
        return (Narrow(r, 31) << 11) | (Narrow(g, 63) << 5) | Narrow(b, 31);
    case kTextureA4R4G4B4:
        return (Narrow(a, 15) << 12) | (Narrow(r, 15) << 8) | (Narrow(g, 15) << 4) | Narrow(b, 15);
    case kTextureA1R5G5B5:
        // The single alpha bit is set for any alpha of 128 or more.
        return (u32(a >= 128) << 15) | (Narrow(r, 31) << 10) | (Narrow(g, 31) << 5) | Narrow(b, 31);
    case kTextureX8R8G8B8:
        // The X8 byte is always stored as 0xFF, whatever alpha was chosen.
        return 0xFF000000u | (px & 0xFFFFFF);
    default:
        return (a << 24) | (px & 0xFFFFFF);
    }
}

// The 0xAARRGGBB word of one stored unit.
u32 LoadUnit(const u8* unit, u32 code)
{
    if (code <= kTextureA1R5G5B5) {
        // Units are read little-endian, low byte first.
        const u32 v = u32(unit[0]) | (u32(unit[1]) << 8);
        switch (code) {
        case kTextureR5G6B5:
            return 0xFF000000u | (Widen5(v >> 11) << 16) | (Widen6((v >> 5) & 0x3F) << 8) |
                   Widen5(v & 0x1F);
        case kTextureA4R4G4B4:
            // Multiplying by 17 spreads 0..15 exactly over 0..255, since 15 x 17 = 255.
            return (((v >> 12) & 0xF) * 17 << 24) | (((v >> 8) & 0xF) * 17 << 16) |
                   (((v >> 4) & 0xF) * 17 << 8) | ((v & 0xF) * 17);
        default:
            return ((v & 0x8000) ? 0xFF000000u : 0) | (Widen5((v >> 10) & 0x1F) << 16) |
                   (Widen5((v >> 5) & 0x1F) << 8) | Widen5(v & 0x1F);
        }
    }
    const u32 v = u32(unit[0]) | (u32(unit[1]) << 8) | (u32(unit[2]) << 16) | (u32(unit[3]) << 24);
    // Whatever the file holds in the X8 byte, it is read back as opaque.
    return code == kTextureX8R8G8B8 ? (v | 0xFF000000u) : v;
}

// Display words carry no alpha byte; the alpha plane holds it.
void PutRow(const u32* pixels, u32 width, u8* displayRow, u8* alphaRow)
{
    for (u32 x = 0; x < width; ++x) {
        const u32 px = pixels[x];
        const u32 rgb = px & 0xFFFFFF;
        displayRow[4 * x] = u8(rgb);
        displayRow[4 * x + 1] = u8(rgb >> 8);
        displayRow[4 * x + 2] = u8(rgb >> 16);
        // Display bytes go out as B, G, R, with the fourth byte zeroed. When there is no alpha
        // plane, alpha is dropped.
        displayRow[4 * x + 3] = 0;
        if (alphaRow) alphaRow[x] = u8(px >> 24);
    }
}

// Sums of 2 x 2 boxes of the level above, four channels a pixel.
template <typename In, typename Out>
void SumBoxes(const In* src, u32 srcWidth, u32 srcHeight, Out* dst, u32 dstWidth, u32 dstHeight,
              int threads)
{
    ParallelBands(dstHeight, threads, 16, [=](u32 y0, u32 y1) {
        for (u32 y = y0; y < y1; ++y) {
            const In* row0 = src + u64(2 * y) * srcWidth * 4;
            // The clamp matters only for a source 1 high, where row 0 pairs with itself. With an
            // odd height above 1, the last source row is never read.
            const In* row1 = src + u64(std::min(2 * y + 1, srcHeight - 1)) * srcWidth * 4;
            Out* out = dst + u64(y) * dstWidth * 4;
            for (u32 x = 0; x < dstWidth; ++x) {
                const u64 a = u64(2 * x) * 4;
                // The same rule applies to columns: only a source 1 wide pairs a column with
                // itself.
                const u64 b = u64(std::min(2 * x + 1, srcWidth - 1)) * 4;
                for (u32 c = 0; c < 4; ++c)
                    out[4 * x + c] = Out(Out(row0[a + c]) + Out(row0[b + c]) + Out(row1[a + c]) +
                                         Out(row1[b + c]));
            }
        }
    });
}

template <typename Sum>
void RoundSums(const Sum* sums, u64 count, u32 level, u32* pixels, int threads)
{
    // Level sums cover 4^level source pixels, so dividing is a right shift by 2 x level, with half
    // added to round. level must be at least 1. At level 1, a sum of 5 becomes (5 + 2) >> 2 = 1.
    const u32 shift = 2 * level;
    const u64 half = u64(1) << (shift - 1);
    // Pixels are banded in chunks of 4096, with at least 4 chunks a band.
    ParallelBands(u32((count + 4095) / 4096), threads, 4, [=](u32 b0, u32 b1) {
        const u64 end = std::min(count, u64(b1) * 4096);
        for (u64 i = u64(b0) * 4096; i < end; ++i) {
            const Sum* s = sums + 4 * i;
            u32 px = 0;
            for (u32 c = 0; c < 4; ++c)
                px |= u32((u64(s[c]) + half) >> shift) << (8 * c);
            pixels[i] = px;
        }
    });
}

} // namespace

u32 TextureChainLength(u32 width, u32 height)
{
    // For example, 5 x 3 has bit_width(5) = 3 levels: 5 x 3, 2 x 1 and 1 x 1.
    const u32 side = std::max(width, height);
    return side == 0 ? 0 : u32(std::bit_width(side));
}

u64 TextureLevelSize(u32 code, u32 width, u32 height)
{
    if (code >= kTextureR5G6B5 && code <= kTextureA8R8G8B8)
        return u64(width) * StoredBytesPerPixel(code) * height;
    if (!IsTextureBlockCode(code)) return 0;
    const u64 blockBytes = code == kTextureDxt1 ? 8 : 16;
    // Each column of four pixels takes one block: 8 bytes for DXT1, 16 otherwise. A width of 1 to
    // 3 still takes a whole block.
    const u64 pitch = std::max<u64>(1, (u64(width) + 3) / 4) * blockBytes;
    // Multiplying by height before dividing by 4 truncates partial block rows. DXT1 at 8 x 2 has a
    // pitch of 16 and stores 16 x 2 / 4 = 8 bytes, half its block row.
    return pitch * height / 4;
}

bool EncodeTextureLevel(const u32* pixels, u32 width, u32 height, u32 code, bool carryAlpha,
                        DxtLevel level, int threads, std::vector<u8>& out)
{
    if (!pixels || width == 0 || height == 0) return false;
    if (IsTextureBlockCode(code)) {
        const size_t encoded = DxtEncodedSize(width, height, DxtFormatOf(code));
        if (encoded == 0) return false;
        out.resize(encoded);
        // Source rows are width words long, so the stride is width x 4 bytes.
        const DxtSource source{pixels, width, height, size_t(width) * 4, carryAlpha};
        if (!EncodeDxt(source, DxtFormatOf(code), level, threads, out.data())) return false;
        // After encoding, out is cut to the file's level size given by TextureLevelSize.
        out.resize(size_t(TextureLevelSize(code, width, height)));
        return true;
    }
    // Codes 9 and 10, 0 and any unknown code are rejected here.
    if (code < kTextureR5G6B5 || code > kTextureA8R8G8B8) return false;
    const u32 unit = StoredBytesPerPixel(code);
    out.resize(size_t(TextureLevelSize(code, width, height)));
    u8* base = out.data();
    ParallelBands(height, threads, 16, [=](u32 y0, u32 y1) {
        for (u32 y = y0; y < y1; ++y) {
            const u32* row = pixels + u64(y) * width;
            // Each band writes only its own rows of out, so the bands need no locking.
            u8* dst = base + u64(y) * width * unit;
            for (u32 x = 0; x < width; ++x) {
                const u32 v = StoreUnit(row[x], code, carryAlpha);
                for (u32 i = 0; i < unit; ++i)
                    dst[u64(x) * unit + i] = u8(v >> (8 * i));
            }
        }
    });
    return true;
}

bool DecodeTextureRows(const u8* data, u32 code, u32 firstRow, u32 rowCount, Bitmap& display,
                       Bitmap* alpha, int threads)
{
    const u32 width = display.Width();
    const u32 height = display.Height();
    // The range is tested as rowCount > height - firstRow so that firstRow + rowCount cannot
    // overflow.
    if (!data || display.BitsPerPixel() != 32 || firstRow > height ||
        rowCount > height - firstRow ||
        (alpha && (alpha->Width() != width || alpha->Height() != height)))
        return false;
    if (code >= kTextureR5G6B5 && code <= kTextureA8R8G8B8) {
        const u32 unit = StoredBytesPerPixel(code);
        ParallelBands(rowCount, threads, 16, [&](u32 r0, u32 r1) {
            std::vector<u32> row(width);
            for (u32 r = r0; r < r1; ++r) {
                // data begins at firstRow, so row r is read at offset r rows, not firstRow + r.
                const u8* src = data + u64(r) * width * unit;
                for (u32 x = 0; x < width; ++x)
                    row[x] = LoadUnit(src + u64(x) * unit, code);
                const u32 y = firstRow + r;
                PutRow(row.data(), width, display.ScanLine(y),
                       alpha ? alpha->ScanLine(y) : nullptr);
            }
        });
        return true;
    }
    // Block data must begin on a block row, since blocks cover rows in fours.
    if (!IsTextureBlockCode(code) || firstRow % 4 != 0) return false;
    const DxtFormat format = DxtFormatOf(code);
    // This is the size of one full block row. Width 10 in DXT5 gives 3 blocks x 16 = 48 bytes.
    const u64 blockRowBytes = (u64(width) + 3) / 4 * (format == DxtFormat::Dxt1 ? 8 : 16);
    std::atomic<bool> ok = true;
    ParallelBands((rowCount + 3) / 4, threads, 8, [&](u32 b0, u32 b1) {
        // One block row at a time through a small strip keeps the decode in cache.
        std::vector<u32> strip(u64(width) * 4);
        for (u32 by = b0; by < b1; ++by) {
            // The last block row may hold fewer than 4 picture rows: rowCount 10 leaves 2 in block
            // row 2.
            const u32 rows = std::min(4u, rowCount - 4 * by);
            if (!DecodeDxt(data + by * blockRowBytes, width, rows, format, strip.data(),
                           size_t(width) * 4)) {
                // A failing band clears ok and stops while the other bands run on. The call then
                // returns false, possibly with some rows already written.
                ok = false;
                return;
            }
            for (u32 r = 0; r < rows; ++r) {
                const u32 y = firstRow + 4 * by + r;
                PutRow(strip.data() + u64(r) * width, width, display.ScanLine(y),
                       alpha ? alpha->ScanLine(y) : nullptr);
            }
        }
    });
    return ok;
}

u8 TextureZeroAlpha(u32 code)
{
    // Sixteen zero bytes cover one 16-bit or 32-bit unit, or one DXT block of either size.
    const u8 zeros[16] = {};
    if (code >= kTextureR5G6B5 && code <= kTextureA8R8G8B8) return u8(LoadUnit(zeros, code) >> 24);
    if (!IsTextureBlockCode(code)) return 0;
    u32 pixel = 0;
    // Decodes the single top-left pixel of an all-zero block, with a row stride of 4 bytes.
    DecodeDxt(zeros, 1, 1, DxtFormatOf(code), &pixel, 4);
    return u8(pixel >> 24);
}

void ComposePicture(const Bitmap& display, const Bitmap* alpha, u32 width, u32 height, u32* out,
                    int threads)
{
    ComposePictureRows(display, alpha, width, 0, height, out, threads);
}

void ComposePictureRows(const Bitmap& display, const Bitmap* alpha, u32 width, u32 firstRow,
                        u32 rowCount, u32* out, int threads)
{
    // Only the overlap of each bitmap with the requested width is copied. The opaque black fill
    // covers the rest.
    const u32 rgbWidth = std::min(width, display.Width());
    const u32 rgbHeight = display.Height();
    const u32 alphaWidth = alpha ? std::min(width, alpha->Width()) : 0;
    const u32 alphaHeight = alpha ? alpha->Height() : 0;
    ParallelBands(rowCount, threads, 16, [&](u32 r0, u32 r1) {
        for (u32 r = r0; r < r1; ++r) {
            const u32 y = firstRow + r;
            u32* row = out + u64(r) * width;
            // Every row starts as opaque black, so uncovered pixels and a missing alpha plane give
            // alpha 255.
            std::fill(row, row + width, 0xFF000000u);
            if (y < rgbHeight) {
                const u8* src = display.ScanLine(y);
                for (u32 x = 0; x < rgbWidth; ++x)
                    row[x] = 0xFF000000u | (u32(src[4 * x + 2]) << 16) |
                             (u32(src[4 * x + 1]) << 8) | src[4 * x];
            }
            if (y < alphaHeight) {
                const u8* src = alpha->ScanLine(y);
                for (u32 x = 0; x < alphaWidth; ++x)
                    row[x] = (row[x] & 0xFFFFFF) | (u32(src[x]) << 24);
            }
        }
    });
}

// Keeps only the pointer; level 0 is the source picture itself.
MipChain::MipChain(const u32* pixels, u32 width, u32 height, int threads)
    : m_source(pixels), m_width(width), m_height(height), m_threads(threads)
{
}

// Each call halves both sides, but not below 1, using the sums of the previous level. Calls
// therefore must run in order from level 0.
bool MipChain::Next()
{
    if (m_width <= 1 && m_height <= 1) return false;
    const u32 srcWidth = m_width;
    const u32 srcHeight = m_height;
    const u32 width = std::max(1u, srcWidth >> 1);
    const u32 height = std::max(1u, srcHeight >> 1);
    const u64 count = u64(width) * height;
    const u32 level = m_level + 1;
    // 255 x 4^level must fit the sum type: 16 bits up to level 4, 32 bits up to level 12.
    if (level == 1) {
        // Level 1 sums straight from the source words, because no sums exist yet.
        std::vector<u16> sums(count * 4);
        const u32* src = m_source;
        ParallelBands(height, m_threads, 16, [&](u32 y0, u32 y1) {
            for (u32 y = y0; y < y1; ++y) {
                const u32* row0 = src + u64(2 * y) * srcWidth;
                const u32* row1 = src + u64(std::min(2 * y + 1, srcHeight - 1)) * srcWidth;
                u16* out = sums.data() + u64(y) * width * 4;
                for (u32 x = 0; x < width; ++x) {
                    const u32 a = 2 * x;
                    const u32 b = std::min(2 * x + 1, srcWidth - 1);
                    for (u32 c = 0; c < 4; ++c) {
                        const u32 s = 8 * c;
                        out[4 * x + c] = u16(((row0[a] >> s) & 0xFF) + ((row0[b] >> s) & 0xFF) +
                                             ((row1[a] >> s) & 0xFF) + ((row1[b] >> s) & 0xFF));
                    }
                }
            }
        });
        m_sums16 = std::move(sums);
    } else if (level <= 4) {
        std::vector<u16> sums(count * 4);
        // SumBoxes is given srcWidth x srcHeight, the sides of the level being reduced, which are
        // also the sides of the stored sums.
        SumBoxes(m_sums16.data(), srcWidth, srcHeight, sums.data(), width, height, m_threads);
        m_sums16 = std::move(sums);
    } else if (level == 5) {
        // At level 5, 255 x 4^5 = 261120 exceeds 16 bits. The sums move to 32-bit storage and the
        // 16-bit vector is released.
        m_sums32.resize(count * 4);
        SumBoxes(m_sums16.data(), srcWidth, srcHeight, m_sums32.data(), width, height, m_threads);
        m_sums16 = {};
    } else if (level <= 12) {
        std::vector<u32> sums(count * 4);
        SumBoxes(m_sums32.data(), srcWidth, srcHeight, sums.data(), width, height, m_threads);
        m_sums32 = std::move(sums);
    } else if (level == 13) {
        // At level 13, 255 x 4^13 exceeds 32 bits, so the sums move to 64-bit storage.
        m_sums64.resize(count * 4);
        SumBoxes(m_sums32.data(), srcWidth, srcHeight, m_sums64.data(), width, height, m_threads);
        m_sums32 = {};
    } else {
        std::vector<u64> sums(count * 4);
        SumBoxes(m_sums64.data(), srcWidth, srcHeight, sums.data(), width, height, m_threads);
        m_sums64 = std::move(sums);
    }
    // m_pixels is reused from level to level, and its size never grows after level 1.
    m_pixels.resize(count);
    if (level <= 4)
        RoundSums(m_sums16.data(), count, level, m_pixels.data(), m_threads);
    else if (level <= 12)
        RoundSums(m_sums32.data(), count, level, m_pixels.data(), m_threads);
    else
        RoundSums(m_sums64.data(), count, level, m_pixels.data(), m_threads);
    // The sides and level advance only after every buffer is built. From level 1 on, Pixels
    // returns m_pixels instead of the source.
    m_width = width;
    m_height = height;
    m_level = level;
    return true;
}

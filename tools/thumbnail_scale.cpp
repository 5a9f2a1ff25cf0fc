/*
 * Shrinks a 32-bit display bitmap and its optional 8-bit alpha plane to the size FitThumbnail
 * picks, writing red-first bytes into ThumbnailPixels. MakeThumbnail checks depths and sizes, then
 * copies pixels directly when the size is unchanged, or box-filters them through AreaAverage.
 * AreaAverage takes per-column and per-row Share tables from Shares. It first spreads each source
 * row across the thumbnail columns, then adds that row into the one or two thumbnail rows it
 * overlaps.
 */
#include "tools/thumbnail_scale.h"

#include "image/bitmap.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
// What one source column or row gives to the one or two thumbnail pixels it overlaps: when
// shrinking, a source pixel never spans more than two.
struct Share
{
    u32 first = 0;
    float firstWeight = 0;
    float secondWeight = 0; // to first + 1
};

// The shares of n source pixels in m thumbnail pixels (m <= n); each thumbnail pixel's weights
// add up to 1.
std::vector<Share> Shares(u32 n, u32 m)
{
    // Example with n=5, m=2 and scale 2.5: sources 0, 1, 3 and 4 each give 0.4 to one pixel.
    // Source 2 straddles the boundary at 2.5 and gives 0.2 to each side, so each thumbnail pixel
    // totals 1.
    std::vector<Share> shares(n);
    const double scale = double(n) / m;
    for (u32 i = 0; i < n; ++i) {
        Share& s = shares[i];
        // The min stops rounding from pushing the last source past the last thumbnail pixel; the m
        // check below keeps first + 1 in range.
        s.first = std::min(u32(i / scale), m - 1);
        const double boundary = (s.first + 1) * scale;
        if (boundary < i + 1 && s.first + 1 < m) {
            s.firstWeight = float((boundary - i) / scale);
            s.secondWeight = float((i + 1 - boundary) / scale);
        } else {
            s.firstWeight = float(1 / scale);
        }
    }
    return shares;
}

u8 ToByte(float value)
{
    // Rounds to nearest and clamps, since float sums can drift just past 0 or 255.
    return u8(std::clamp(std::lround(value), 0L, 255L));
}

void CopyUnscaled(const Bitmap& display, const Bitmap* alpha, ThumbnailPixels& out)
{
    const u32 bpp = out.alpha ? 4 : 3;
    u8* dst = out.bytes.data();
    for (u32 y = 0; y < out.height; ++y) {
        const u8* src = display.ScanLine(y);
        const u8* a = alpha ? alpha->ScanLine(y) : nullptr;
        for (u32 x = 0; x < out.width; ++x, dst += bpp) {
            // The display bitmap holds blue at byte 0 and red at byte 2 of each 4-byte pixel; the
            // fourth byte is not read.
            dst[0] = src[x * 4 + 2];
            dst[1] = src[x * 4 + 1];
            dst[2] = src[x * 4];
            if (a) dst[3] = a[x];
        }
    }
}

// Accumulates premultiplied colour and coverage (red, green, blue, alpha per thumbnail pixel)
// one source row at a time, so that only the thumbnail's sums and one row are held.
void AreaAverage(const Bitmap& display, const Bitmap* alpha, ThumbnailPixels& out)
{
    const u32 width = display.Width();
    const u32 height = display.Height();
    const std::vector<Share> columns = Shares(width, out.width);
    const std::vector<Share> rows = Shares(height, out.height);
    std::vector<float> sums(u64(out.width) * out.height * 4, 0.0f);
    std::vector<float> row(u64(out.width) * 4);
    for (u32 y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        const u8* src = display.ScanLine(y);
        const u8* a = alpha ? alpha->ScanLine(y) : nullptr;
        for (u32 x = 0; x < width; ++x) {
            // Colour is premultiplied by coverage so transparent pixels add nothing; an opaque
            // picture uses a coverage of 1.
            const float coverage = a ? a[x] / 255.0f : 1.0f;
            const float pixel[4] = {src[x * 4 + 2] * coverage, src[x * 4 + 1] * coverage,
                                    src[x * 4] * coverage, coverage};
            const Share& s = columns[x];
            float* first = &row[u64(s.first) * 4];
            for (int c = 0; c < 4; ++c)
                first[c] += pixel[c] * s.firstWeight;
            if (s.secondWeight > 0) {
                for (int c = 0; c < 4; ++c)
                    first[4 + c] += pixel[c] * s.secondWeight;
            }
        }
        const Share& s = rows[y];
        float* first = &sums[u64(s.first) * out.width * 4];
        for (u64 i = 0; i < row.size(); ++i)
            first[i] += row[i] * s.firstWeight;
        if (s.secondWeight > 0) {
            float* second = first + u64(out.width) * 4;
            for (u64 i = 0; i < row.size(); ++i)
                second[i] += row[i] * s.secondWeight;
        }
    }
    const u32 bpp = out.alpha ? 4 : 3;
    u8* dst = out.bytes.data();
    for (u64 i = 0; i < u64(out.width) * out.height; ++i, dst += bpp) {
        const float* sum = &sums[i * 4];
        const float coverage = sum[3];
        for (int c = 0; c < 3; ++c)
            dst[c] = coverage > 0 ? ToByte(sum[c] / coverage) : 0;
        if (out.alpha) dst[3] = ToByte(coverage * 255.0f);
    }
}
} // namespace

ThumbnailSize FitThumbnail(u32 width, u32 height, u32 maxSide)
{
    if (width <= maxSide && height <= maxSide) return {width, height};
    const u32 longer = std::max(width, height);
    const u32 shorter = std::min(width, height);
    // Rounds shorter * maxSide / longer half up in integers. For 1000x300 at 128, (76800 + 1000) /
    // 2000 gives 38; for 1000x1 the result is 0, which is raised to 1.
    const u32 scaled =
        std::max<u32>(1, u32((u64(shorter) * maxSide * 2 + longer) / (u64(longer) * 2)));
    return width >= height ? ThumbnailSize{maxSide, scaled} : ThumbnailSize{scaled, maxSide};
}

bool MakeThumbnail(const Bitmap& display, const Bitmap* alpha, u32 maxSide, ThumbnailPixels& out)
{
    if (display.BitsPerPixel() != 32 || maxSide == 0 ||
        (alpha && (alpha->BitsPerPixel() != 8 || alpha->Width() != display.Width() ||
                   alpha->Height() != display.Height())))
        return false;
    const ThumbnailSize size = FitThumbnail(display.Width(), display.Height(), maxSide);
    out.width = size.width;
    out.height = size.height;
    out.alpha = alpha != nullptr;
    try {
        // The bytes are zero-filled first. If allocation fails they are cleared, but width, height
        // and alpha keep their new values.
        out.bytes.assign(u64(size.width) * size.height * (out.alpha ? 4 : 3), 0);
        // FitThumbnail returns the source size only when the picture already fits, so this branch
        // never scales.
        if (size.width == display.Width() && size.height == display.Height())
            CopyUnscaled(display, alpha, out);
        else
            AreaAverage(display, alpha, out);
    } catch (const std::bad_alloc&) {
        out.bytes.clear();
        return false;
    }
    return true;
}

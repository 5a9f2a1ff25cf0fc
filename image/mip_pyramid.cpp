#include "image/mip_pyramid.h"

#include "image/parallel_rows.h"
#include "image/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

u32 Half(u32 side)
{
    return side / 2 + side % 2;
}

u32 Mean(u32 a, u32 b, u32 c, u32 d)
{
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const u32 sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) +
                        ((d >> shift) & 0xFF);
        out |= ((sum + 2) >> 2) << shift;
    }
    return out;
}

// One row of the next level from two rows of this one (the same row twice at an odd end).
void ReduceRow(const u32* upper, const u32* lower, u32 width, u32* out)
{
    const u32 pairs = width / 2;
    u32 i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    for (; i + 2 <= pairs; i += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 2 * i));
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // low holds source pixels 0 and 1, high 2 and 3: add each pair.
        const __m128i sums =
            _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
        const __m128i means = _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(means, zero));
    }
#endif
    for (; i < pairs; ++i)
        out[i] = Mean(upper[2 * i], upper[2 * i + 1], lower[2 * i], lower[2 * i + 1]);
    if (width % 2)
        out[pairs] = Mean(upper[width - 1], upper[width - 1], lower[width - 1], lower[width - 1]);
}

std::unique_ptr<Bitmap> Reduce(const Bitmap& from)
{
    std::unique_ptr<Bitmap> to = Bitmap::Create(Half(from.Width()), Half(from.Height()), 32);
    if (!to) return nullptr;
    const u32 lastRow = from.Height() - 1;
    Bitmap& out = *to;
    ParallelRows(out.Height(), u64(from.Width()) * 2, kParallelMinPixels, [&](u32 first, u32 last) {
        for (u32 y = first; y < last; ++y) {
            const auto* upper = reinterpret_cast<const u32*>(from.ScanLine(2 * y));
            const auto* lower =
                reinterpret_cast<const u32*>(from.ScanLine(std::min(2 * y + 1, lastRow)));
            ReduceRow(upper, lower, from.Width(), reinterpret_cast<u32*>(out.ScanLine(y)));
        }
    });
    return to;
}

double Length(const Point& from, const Point& to)
{
    return std::hypot(double(to.x) - from.x, double(to.y) - from.y);
}

} // namespace

u32 MipPyramid::LevelCount(u32 width, u32 height)
{
    u32 count = 0;
    while (width > 1 || height > 1) {
        width = Half(width);
        height = Half(height);
        ++count;
    }
    return count;
}

const Bitmap* MipPyramid::Level(const Bitmap& base, u32 n)
{
    if (n == 0 || base.BitsPerPixel() != 32 || n > LevelCount(base.Width(), base.Height()))
        return nullptr;
    while (m_levels.size() < n) {
        const Bitmap& from = m_levels.empty() ? base : *m_levels.back();
        std::unique_ptr<Bitmap> next = Reduce(from);
        if (!next) return nullptr;
        m_levels.push_back(std::move(next));
    }
    return m_levels[n - 1].get();
}

MipPyramid& MipPyramidCache::For(const Bitmap& base)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.pyramid && e.serial == base.Serial();
    });
    if (found == m_entries.end()) {
        found = m_entries.end() - 1; // the one drawn least lately makes way
        found->serial = base.Serial();
        found->pyramid = std::make_unique<MipPyramid>();
    }
    std::rotate(m_entries.begin(), found, found + 1);
    return *m_entries.front().pyramid;
}

void MipPyramidCache::Clear()
{
    for (Entry& entry : m_entries)
        entry = {};
}

bool DrawReduced(Bitmap& target, const Point destination[3], const Bitmap& source,
                 const Rect& sourceRect, MipPyramidCache& cache)
{
    if (!destination || source.BitsPerPixel() != 32) return false;
    // Source pixels per target pixel along each edge of the parallelogram; the smaller decides,
    // so that no direction is drawn from a level coarser than the target.
    const double across = Length(destination[0], destination[1]);
    const double down = Length(destination[0], destination[2]);
    if (!(across > 0) || !(down > 0)) return false;
    const double ratio = std::min(sourceRect.Width() / across, sourceRect.Height() / down);
    // At the picture's size and above every pixel stays exactly itself.
    if (!(ratio > 1.0)) return false;
    // The level whose pixels are nearest the target's in size (in halvings, rounded): with one
    // level pixel per target pixel, each drawn pixel is then the mean of a block between 0.7
    // and 1.4 times its own footprint. The next larger level would leave about half the
    // picture's pixels out at a reduction of nearly 4 and show their moire at reduced contrast.
    u32 shift = u32(std::min(std::floor(std::log2(ratio) + 0.5), 16.0));
    shift = std::min(shift, MipPyramid::LevelCount(source.Width(), source.Height()));
    const Bitmap* level = &source;
    if (shift > 0) {
        level = cache.For(source).Level(source, shift);
        if (!level) return false;
    }
    // A source whose edges fall on level pixels maps onto the level exactly: the exact route,
    // with all its speed, then takes the same level pixels.
    const i64 block = i64(1) << shift;
    const bool onLevelPixels =
        shift > 0 && sourceRect.left >= 0 && sourceRect.top >= 0 &&
        i64(sourceRect.right) <= i64(source.Width()) &&
        i64(sourceRect.bottom) <= i64(source.Height()) &&
        ((sourceRect.left | sourceRect.top | sourceRect.right | sourceRect.bottom) & (block - 1)) ==
            0;
    if (onLevelPixels) {
        const Rect onLevel{i32(sourceRect.left >> shift), i32(sourceRect.top >> shift),
                           i32(sourceRect.right >> shift), i32(sourceRect.bottom >> shift)};
        return PlgBlt(target, destination, *level, onLevel);
    }
    // From a reduced level one pixel each is enough: it is already the mean of about the block
    // the target pixel covers, and the blend of four would cost several times the paint. Down
    // to 71 % no level is near enough, so four pixels of the picture itself are blended.
    return PlgBltFromLevel(target, destination, source, sourceRect, *level, shift,
                           shift > 0 ? LevelSampling::Nearest : LevelSampling::Bilinear);
}

#include "image/raster.h"

#include "image/parallel_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using i128 = __int128;

constexpr i64 kCoordinateLimit = i64(1) << 24;

i128 FloorDiv(i128 a, i128 b) // b > 0
{
    i128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

i128 CeilDiv(i128 a, i128 b) // b > 0
{
    return -FloorDiv(-a, b);
}

i64 ClampTo(i128 v, i64 lo, i64 hi)
{
    return v < lo ? lo : v > hi ? hi : i64(v);
}

// The X values of one row for which lo <= value0 + X * step < hi, as [first, last).
void Span(i128 value0, i128 step, i128 lo, i128 hi, i64 width, i64& first, i64& last)
{
    i128 a;
    i128 b;
    if (step == 0) {
        if (value0 >= lo && value0 < hi) return; // every X
        a = 0;
        b = 0;
    } else if (step > 0) {
        a = CeilDiv(lo - value0, step);
        b = CeilDiv(hi - value0, step);
    } else {
        const i128 t = -step;
        a = FloorDiv(value0 - hi, t) + 1;
        b = FloorDiv(value0 - lo, t) + 1;
    }
    first = std::max(first, ClampTo(a, 0, width));
    last = std::min(last, ClampTo(b, 0, width));
}

// A quotient that steps exactly: value = q * den + rem with 0 <= rem < den.
struct Stepper
{
    i64 q = 0;
    i64 rem = 0;
    i64 stepQ = 0;
    i64 stepRem = 0;
    i64 den = 1;

    Stepper(i128 value, i128 step, i64 denominator) : den(denominator)
    {
        const i128 qq = FloorDiv(value, den);
        q = i64(qq);
        rem = i64(value - qq * den);
        const i128 sq = FloorDiv(step, den);
        stepQ = i64(sq);
        stepRem = i64(step - sq * den);
    }
    void Next()
    {
        q += stepQ;
        rem += stepRem;
        if (rem >= den) {
            rem -= den;
            ++q;
        }
    }
};

// The affine map from target pixel centres back to source offsets, in exact rational form:
// with ex = 2X + 1 - 2 P0.x and ey = 2Y + 1 - 2 P0.y, the source offset is (U / den, V / den),
// U = cu (ex by - ey bx), V = cv (ax ey - ay ex), den > 0.
struct Mapping
{
    i64 ax, ay, bx, by;
    i64 p0x, p0y;
    i64 cu, cv;
    i64 den;

    i128 U(i64 x, i64 y) const
    {
        const i128 ex = 2 * i128(x) + 1 - 2 * i128(p0x);
        const i128 ey = 2 * i128(y) + 1 - 2 * i128(p0y);
        return i128(cu) * (ex * by - ey * bx);
    }
    i128 V(i64 x, i64 y) const
    {
        const i128 ex = 2 * i128(x) + 1 - 2 * i128(p0x);
        const i128 ey = 2 * i128(y) + 1 - 2 * i128(p0y);
        return i128(cv) * (ax * ey - ay * ex);
    }
    i128 StepU() const { return i128(cu) * 2 * by; }
    i128 StepV() const { return -i128(cv) * 2 * ay; }
};

bool InLimit(i64 v)
{
    return v >= -kCoordinateLimit && v <= kCoordinateLimit;
}

u32* TargetRow(Bitmap& target, i64 y)
{
    return reinterpret_cast<u32*>(target.ScanLine(u32(y)));
}

// What a drawn pixel is made of: the stored source pixel itself, or a pixel a PixelSource makes
// for that position. Each route finds the address of the source pixel and hands it to one.
struct CopyStored
{
    static constexpr bool kStored = true;
    u32 operator()(const u32* pixel) const { return *pixel; }
};

struct MadeBySource
{
    static constexpr bool kStored = false;
    const u32* base; // the source bitmap's first pixel in memory
    const PixelSource& source;
    u32 operator()(const u32* pixel) const { return source.Pixel(u32(pixel - base)); }
};

// Source rows by their top-down index, without the bottom-up arithmetic of each ScanLine call.
struct SourceRows
{
    const u8* top; // row 0
    i64 step;      // bytes from one row to the next one down

    explicit SourceRows(const Bitmap& source) : top(source.ScanLine(0)), step(-i64(source.Stride()))
    {
    }
    const u32* Row(i64 y) const { return reinterpret_cast<const u32*>(top + y * step); }
};

// Target rows [first, last) split across threads; each row costs about pixelsPerRow pixels.
template <typename RowRange>
void ForRows(i64 first, i64 last, i64 pixelsPerRow, const RowRange& rows)
{
    ParallelRows(u32(last - first), u64(std::max<i64>(pixelsPerRow, 1)), kParallelMinPixels,
                 [&](u32 a, u32 b) { rows(first + a, first + b); });
}

// A quarter turn reads down source columns. It is drawn in tiles of kTurnRows target rows by
// kTurnColumns target columns: the tile reads a short run of each of a few source rows, few
// enough that rows a power-of-two pitch apart do not evict each other's lines from the cache.
constexpr i64 kTurnRows = 64;
constexpr i64 kTurnColumns = 8;
// Other mappings are drawn in bands of kBandRows rows, each band in tiles of kBandColumns
// columns whose source lines are requested before they are copied.
constexpr i64 kBandRows = 16;
constexpr i64 kBandColumns = 64;

#if defined(__SSE2__)
// The general route in four lanes: the source pixels of four neighbouring target pixels step
// together, each lane's remainders in 32 bits, which holds while den is at most 2^30 (a
// remainder plus a step stays below 2^31). Source pixels are tracked as offsets from the
// first pixel in memory; the arithmetic wraps, and only offsets of pixels inside the span,
// which are exact, are ever used.
constexpr i64 kLaneDenLimit = i64(1) << 30;

template <typename Read>
void DrawInLanes(Bitmap& target, const Mapping& m, i128 su, i128 sv, i128 uMin, i128 uMax,
                 i128 vMin, i128 vMax, const Bitmap& source, i64 sx, i64 sy, i64 xFirst, i64 xLast,
                 i64 yFirst, i64 yLast, const Read& read)
{
    const u32* const base = reinterpret_cast<const u32*>(source.Bits());
    const i64 sourceWidth = source.Width();
    const i64 sourceHeight = source.Height();
    const i64 width = target.Width();
    const i64 den = m.den;
    // Memory offset of the source pixel (column, row), rows counted from the top.
    auto offsetOf = [&](i64 column, i64 row) {
        return u32((sourceHeight - 1 - row) * sourceWidth + column);
    };
    const Stepper unit(0, su, den);
    const Stepper rowUnit(0, sv, den);
    const Stepper unit4(0, 4 * su, den);
    const Stepper rowUnit4(0, 4 * sv, den);
    const __m128i denLanes = _mm_set1_epi32(i32(den));
    const __m128i denLess1 = _mm_set1_epi32(i32(den - 1));
    const __m128i cStep = _mm_set1_epi32(i32(unit4.stepRem));
    const __m128i rStep = _mm_set1_epi32(i32(rowUnit4.stepRem));
    const __m128i offStep =
        _mm_set1_epi32(i32(u32(u64(unit4.stepQ) - u64(rowUnit4.stepQ) * u64(sourceWidth))));
    const __m128i rowDown = _mm_set1_epi32(i32(u32(-sourceWidth))); // one source row down
    ForRows(yFirst, yLast, xLast - xFirst, [&](i64 yBegin, i64 yEnd) {
        struct alignas(16) RowState
        {
            __m128i cr, rr, off; // four lanes: pixels x .. x + 3
            i64 x, last;
            u32* dst;
        };
        RowState state[kBandRows];
        alignas(16) u32 from[kBandRows][kBandColumns + 4];
        for (i64 band = yBegin; band < yEnd; band += kBandRows) {
            const i64 bandEnd = std::min(yEnd, band + kBandRows);
            i64 rowCount = 0;
            i64 spanFirst = xLast, spanLast = xFirst;
            for (i64 y = band; y < bandEnd; ++y) {
                i64 first = xFirst, last = xLast;
                Span(m.U(0, y), su, uMin, uMax, width, first, last);
                Span(m.V(0, y), sv, vMin, vMax, width, first, last);
                if (first >= last) continue;
                Stepper col(m.U(first, y), su, den);
                Stepper row(m.V(first, y), sv, den);
                alignas(16) u32 cr[4], rr[4], off[4];
                for (int j = 0; j < 4; ++j) {
                    cr[j] = u32(col.rem);
                    rr[j] = u32(row.rem);
                    off[j] = offsetOf(sx + col.q, sy + row.q);
                    col.Next();
                    row.Next();
                }
                RowState& r = state[rowCount++];
                r.cr = _mm_load_si128(reinterpret_cast<const __m128i*>(cr));
                r.rr = _mm_load_si128(reinterpret_cast<const __m128i*>(rr));
                r.off = _mm_load_si128(reinterpret_cast<const __m128i*>(off));
                r.x = first;
                r.last = last;
                r.dst = TargetRow(target, y);
                spanFirst = std::min(spanFirst, first);
                spanLast = std::max(spanLast, last);
            }
            for (i64 tile = spanFirst; tile < spanLast; tile += kBandColumns) {
                const i64 tileEnd = std::min(spanLast, tile + kBandColumns);
                // First the tile's source offsets, each line requested as soon as it is known;
                // then the copy, which finds most lines arrived. A row's groups of four start
                // at its own first pixel, so a group that straddles the tile's end waits for
                // the next tile, unless it is the row's last.
                i64 begin[kBandRows], end[kBandRows];
                for (i64 k = 0; k < rowCount; ++k) {
                    RowState& r = state[k];
                    begin[k] = r.x;
                    end[k] = r.x;
                    if (r.x >= r.last) continue;
                    const i64 limit = tileEnd >= r.last ? r.last : tileEnd - 3;
                    __m128i cr = r.cr, rr = r.rr, off = r.off;
                    u32* out = from[k];
                    i64 x = r.x;
                    for (; x < limit; x += 4) {
                        _mm_store_si128(reinterpret_cast<__m128i*>(out + (x - r.x)), off);
                        cr = _mm_add_epi32(cr, cStep);
                        const __m128i cc = _mm_cmpgt_epi32(cr, denLess1);
                        cr = _mm_sub_epi32(cr, _mm_and_si128(cc, denLanes));
                        rr = _mm_add_epi32(rr, rStep);
                        const __m128i rc = _mm_cmpgt_epi32(rr, denLess1);
                        rr = _mm_sub_epi32(rr, _mm_and_si128(rc, denLanes));
                        off = _mm_add_epi32(off, offStep);
                        off = _mm_sub_epi32(off, cc); // a carry is -1: one column on
                        off = _mm_add_epi32(off, _mm_and_si128(rc, rowDown));
                    }
                    end[k] = std::min(x, r.last);
                    // Requested into the outer caches only: a tile asks for more lines than
                    // the first level holds, and each line serves about one target pixel.
                    for (i64 i = 0; i < end[k] - r.x; ++i)
                        __builtin_prefetch(base + out[i], 0, 1);
                    r.x = x;
                    r.cr = cr;
                    r.rr = rr;
                    r.off = off;
                }
                for (i64 k = 0; k < rowCount; ++k) {
                    u32* dst = state[k].dst + begin[k];
                    const u32* in = from[k];
                    for (i64 i = 0; i < end[k] - begin[k]; ++i)
                        dst[i] = read(base + in[i]);
                }
            }
        }
    });
}
#endif

// Where a source rectangle lands in a parallelogram of the target: the mapping, the part of the
// rectangle inside the source bitmap (sourceWidth x sourceHeight) and the target rows and
// columns it can reach. Nothing for arguments no drawing takes; empty when nothing shows.
struct Placement
{
    Mapping m;
    i64 sx, sy;
    i64 uLo, uHi, vLo, vHi;
    i128 uMin, uMax, vMin, vMax;
    i64 xFirst, xLast, yFirst, yLast;
    bool empty;
};

std::optional<Placement> Place(const Bitmap& target, const Point destination[3], i64 sourceWidth,
                               i64 sourceHeight, const Rect& sourceRect)
{
    const i64 w = sourceRect.Width();
    const i64 h = sourceRect.Height();
    for (int i = 0; i < 3; ++i)
        if (!InLimit(destination[i].x) || !InLimit(destination[i].y)) return std::nullopt;
    if (w <= 0 || h <= 0 || !InLimit(sourceRect.left) || !InLimit(sourceRect.top) ||
        !InLimit(sourceRect.right) || !InLimit(sourceRect.bottom))
        return std::nullopt;

    Placement p{};
    Mapping& m = p.m;
    m.p0x = destination[0].x;
    m.p0y = destination[0].y;
    m.ax = destination[1].x - m.p0x;
    m.ay = destination[1].y - m.p0y;
    m.bx = destination[2].x - m.p0x;
    m.by = destination[2].y - m.p0y;
    const i64 det = m.ax * m.by - m.ay * m.bx;
    if (det == 0) return std::nullopt;
    const i64 sign = det > 0 ? 1 : -1;
    m.cu = sign * w;
    m.cv = sign * h;
    m.den = 2 * det * sign;

    // Source offsets that stay inside both the rectangle and the source bitmap.
    p.sx = sourceRect.left;
    p.sy = sourceRect.top;
    p.uLo = std::max<i64>(0, -p.sx);
    p.uHi = std::min<i64>(w, sourceWidth - p.sx);
    p.vLo = std::max<i64>(0, -p.sy);
    p.vHi = std::min<i64>(h, sourceHeight - p.sy);
    if (p.uLo >= p.uHi || p.vLo >= p.vHi) return std::nullopt;
    p.uMin = i128(p.uLo) * m.den;
    p.uMax = i128(p.uHi) * m.den;
    p.vMin = i128(p.vLo) * m.den;
    p.vMax = i128(p.vHi) * m.den;

    const i64 xs[4] = {m.p0x, m.p0x + m.ax, m.p0x + m.bx, m.p0x + m.ax + m.bx};
    const i64 ys[4] = {m.p0y, m.p0y + m.ay, m.p0y + m.by, m.p0y + m.ay + m.by};
    p.yFirst = std::max<i64>(0, *std::min_element(ys, ys + 4) - 1);
    p.yLast = std::min<i64>(target.Height(), *std::max_element(ys, ys + 4) + 1);
    p.xFirst = std::max<i64>(0, *std::min_element(xs, xs + 4) - 1);
    p.xLast = std::min<i64>(target.Width(), *std::max_element(xs, xs + 4) + 1);
    p.empty = p.yFirst >= p.yLast || p.xFirst >= p.xLast;
    return p;
}

template <typename Read>
bool DrawParallelogram(Bitmap& target, const Point destination[3], const Bitmap& source,
                       const Rect& sourceRect, const Read& read)
{
    if (!destination || target.BitsPerPixel() != 32 || source.BitsPerPixel() != 32) return false;
    const std::optional<Placement> placed =
        Place(target, destination, source.Width(), source.Height(), sourceRect);
    if (!placed) return false;
    if (placed->empty) return true;
    const Mapping& m = placed->m;
    const auto [sx, sy] = std::pair(placed->sx, placed->sy);
    const auto [uMin, uMax, vMin, vMax] =
        std::tuple(placed->uMin, placed->uMax, placed->vMin, placed->vMax);
    const auto [xFirst, xLast, yFirst, yLast] =
        std::tuple(placed->xFirst, placed->xLast, placed->yFirst, placed->yLast);
    const i64 width = target.Width();
    const i128 su = m.StepU();
    const i128 sv = m.StepV();
    const SourceRows rows(source);

    try {
        if (m.ay == 0 && m.bx == 0) {
            // Axis-aligned (scales and mirrors): the column depends on X only, the row on Y.
            i64 first = xFirst, last = xLast;
            Span(m.U(0, 0), su, uMin, uMax, width, first, last);
            if (first >= last) return true;
            std::vector<i32> columns(size_t(last - first));
            Stepper col(m.U(first, 0), su, m.den);
            for (auto& c : columns) {
                c = i32(sx + col.q);
                col.Next();
            }
            const bool contiguous = columns.back() - columns.front() == last - first - 1 &&
                                    col.stepQ == 1 && col.stepRem == 0;
            ForRows(yFirst, yLast, last - first, [&](i64 yBegin, i64 yEnd) {
                const i32* table = columns.data();
                const size_t count = columns.size();
                for (i64 y = yBegin; y < yEnd; ++y) {
                    const i128 v = m.V(0, y);
                    if (v < vMin || v >= vMax) continue;
                    const u32* src = rows.Row(sy + i64(FloorDiv(v, m.den)));
                    u32* dst = TargetRow(target, y) + first;
                    if (Read::kStored && contiguous) {
                        std::memcpy(dst, src + table[0], count * 4);
                    } else {
                        for (size_t i = 0; i < count; ++i)
                            dst[i] = read(src + table[i]);
                    }
                }
            });
            return true;
        }
        if (m.ax == 0 && m.by == 0) {
            // Quarter turns: the source row depends on X only, the column on Y.
            i64 first = xFirst, last = xLast;
            Span(m.V(0, 0), sv, vMin, vMax, width, first, last);
            if (first >= last) return true;
            std::vector<const u32*> sourceRows(size_t(last - first));
            Stepper row(m.V(first, 0), sv, m.den);
            for (auto& r : sourceRows) {
                r = rows.Row(sy + row.q);
                row.Next();
            }
            ForRows(yFirst, yLast, last - first, [&](i64 yBegin, i64 yEnd) {
                const u32* const* from = sourceRows.data();
                const i64 count = i64(sourceRows.size());
                for (i64 band = yBegin; band < yEnd; band += kTurnRows) {
                    // The band's rows and their source columns; -1 for rows outside the picture.
                    const i64 bandEnd = std::min(yEnd, band + kTurnRows);
                    i64 column[kTurnRows];
                    u32* dst[kTurnRows];
                    for (i64 y = band; y < bandEnd; ++y) {
                        const i128 u = m.U(0, y);
                        column[y - band] =
                            u < uMin || u >= uMax ? -1 : sx + i64(FloorDiv(u, m.den));
                        dst[y - band] = TargetRow(target, y) + first;
                    }
                    for (i64 i0 = 0; i0 < count; i0 += kTurnColumns) {
                        const i64 i1 = std::min(count, i0 + kTurnColumns);
                        for (i64 k = 0; k < bandEnd - band; ++k) {
                            const i64 c = column[k];
                            if (c < 0) continue;
                            u32* out = dst[k];
                            for (i64 i = i0; i < i1; ++i)
                                out[i] = read(from[i] + c);
                        }
                    }
                }
            });
            return true;
        }
    } catch (const std::bad_alloc&) {
        // Fall through to the general route, which needs no tables.
    }

#if defined(__SSE2__)
    if (m.den <= kLaneDenLimit) {
        DrawInLanes(target, m, su, sv, uMin, uMax, vMin, vMax, source, sx, sy, xFirst, xLast,
                    yFirst, yLast, read);
        return true;
    }
#endif

    // Any other mapping: each row's span is exact, and both quotients step exactly along it,
    // the remainders carrying without branches. Rows go in bands that are drawn in column
    // tiles, every row of the band carrying its position from one tile to the next, so that
    // neighbouring rows read neighbouring source lines while those are still cached.
    ForRows(yFirst, yLast, xLast - xFirst, [&](i64 yBegin, i64 yEnd) {
        struct RowState
        {
            i64 x, last; // the next pixel and the span's end
            i64 cq, cr;  // source column and its remainder
            i64 rq, rr;  // source row and its remainder
            u32* dst;
        };
        RowState state[kBandRows];
        const i64 den = m.den;
        const Stepper unit(0, su, den); // the exact steps
        const Stepper rowUnit(0, sv, den);
        const i64 cStepQ = unit.stepQ, cStepR = unit.stepRem;
        const i64 rStepQ = rowUnit.stepQ, rStepR = rowUnit.stepRem;
        for (i64 band = yBegin; band < yEnd; band += kBandRows) {
            const i64 bandEnd = std::min(yEnd, band + kBandRows);
            i64 rowCount = 0;
            i64 spanFirst = xLast, spanLast = xFirst;
            for (i64 y = band; y < bandEnd; ++y) {
                i64 first = xFirst, last = xLast;
                Span(m.U(0, y), su, uMin, uMax, width, first, last);
                Span(m.V(0, y), sv, vMin, vMax, width, first, last);
                if (first >= last) continue;
                const Stepper col(m.U(first, y), su, den);
                const Stepper row(m.V(first, y), sv, den);
                state[rowCount++] = {first,      last,    sx + col.q,          col.rem,
                                     sy + row.q, row.rem, TargetRow(target, y)};
                spanFirst = std::min(spanFirst, first);
                spanLast = std::max(spanLast, last);
            }
            for (i64 tile = spanFirst; tile < spanLast; tile += kBandColumns) {
                const i64 tileEnd = std::min(spanLast, tile + kBandColumns);
                // First the tile's source addresses, each line requested as soon as it is
                // known; then the copy, which finds most lines arrived.
                const u32* from[kBandRows][kBandColumns];
                i64 begin[kBandRows], end[kBandRows];
                for (i64 k = 0; k < rowCount; ++k) {
                    RowState& r = state[k];
                    begin[k] = r.x;
                    end[k] = std::max(r.x, std::min(r.last, tileEnd));
                    i64 cq = r.cq, cr = r.cr, rq = r.rq, rr = r.rr;
                    const u32** out = from[k];
                    for (i64 x = r.x; x < end[k]; ++x) {
                        const u32* p = rows.Row(rq) + cq;
                        __builtin_prefetch(p);
                        out[x - tile] = p;
                        cr += cStepR;
                        const i64 cc = cr >= den;
                        cr -= den & -cc;
                        cq += cStepQ + cc;
                        rr += rStepR;
                        const i64 rc = rr >= den;
                        rr -= den & -rc;
                        rq += rStepQ + rc;
                    }
                    r.x = end[k];
                    r.cq = cq;
                    r.cr = cr;
                    r.rq = rq;
                    r.rr = rr;
                }
                for (i64 k = 0; k < rowCount; ++k) {
                    u32* dst = state[k].dst;
                    const u32* const* in = from[k];
                    for (i64 x = begin[k]; x < end[k]; ++x)
                        dst[x] = read(in[x - tile]);
                }
            }
        }
    });
    return true;
}

// One target pixel of the bilinear route: the four level pixels around (fx, fy), positions in
// level pixels with 32 fraction bits, measured from the first pixel's centre and already held
// within [lo, hi] of each axis. Weights are 8-bit, each pass rounded.
inline u32 Bilinear(const SourceRows& rows, i64 fx, i64 fy, i64 colHi, i64 rowHi)
{
    const i64 x0 = fx >> 32;
    const i64 y0 = fy >> 32;
    const i64 x1 = x0 + (x0 < colHi ? 1 : 0);
    const i64 y1 = y0 + (y0 < rowHi ? 1 : 0);
    const u32 wx = u32(fx >> 24) & 0xFF;
    const u32 wy = u32(fy >> 24) & 0xFF;
    const u32* r0 = rows.Row(y0);
    const u32* r1 = rows.Row(y1);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Weights: the first pixel's four lanes take 256 - w, the second's w.
    const __m128i firstLanes = _mm_set_epi32(0, 0, -1, -1);
    const __m128i to256 = _mm_set_epi16(0, 0, 0, 0, 257, 257, 257, 257);
    auto weights = [&](u32 w) {
        return _mm_add_epi16(_mm_xor_si128(_mm_set1_epi16(short(w)), firstLanes), to256);
    };
    auto pair = [&](u32 a, u32 b) {
        return _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(i32(a)), _mm_cvtsi32_si128(i32(b))), zero);
    };
    const __m128i round = _mm_set1_epi16(128);
    auto blend = [&](__m128i twoPixels, __m128i w) {
        const __m128i products = _mm_mullo_epi16(twoPixels, w);
        const __m128i sum = _mm_add_epi16(products, _mm_srli_si128(products, 8));
        return _mm_srli_epi16(_mm_add_epi16(sum, round), 8);
    };
    const __m128i wh = weights(wx);
    const __m128i top = blend(pair(r0[x0], r0[x1]), wh);
    const __m128i bottom = blend(pair(r1[x0], r1[x1]), wh);
    const __m128i mixed = blend(_mm_unpacklo_epi64(top, bottom), weights(wy));
    return u32(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero)));
#else
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto channel = [&](u32 p) { return (p >> shift) & 0xFF; };
        const u32 top = (channel(r0[x0]) * (256 - wx) + channel(r0[x1]) * wx + 128) >> 8;
        const u32 bottom = (channel(r1[x0]) * (256 - wx) + channel(r1[x1]) * wx + 128) >> 8;
        out |= ((top * (256 - wy) + bottom * wy + 128) >> 8) << shift;
    }
    return out;
#endif
}

// A position in level pixels with 32 fraction bits, from the first level pixel's centre: the
// source offset value / den (in source pixels, from the source's left or top) over 2^shift.
i64 LevelPosition(i128 value, i64 den, u32 shift)
{
    return i64(FloorDiv(value << 32, i128(den) << shift)) - (i64(1) << 31);
}

} // namespace

bool PlgBlt(Bitmap& target, const Point destination[3], const Bitmap& source,
            const Rect& sourceRect)
{
    return DrawParallelogram(target, destination, source, sourceRect, CopyStored{});
}

bool PlgBlt(Bitmap& target, const Point destination[3], const Bitmap& source,
            const Rect& sourceRect, const PixelSource& pixels)
{
    const MadeBySource read{reinterpret_cast<const u32*>(source.Bits()), pixels};
    return DrawParallelogram(target, destination, source, sourceRect, read);
}

void FillRect(Bitmap& target, const Rect& rect, u32 colour)
{
    if (target.BitsPerPixel() != 32) return;
    const i64 left = std::max<i64>(0, rect.left);
    const i64 right = std::min<i64>(target.Width(), rect.right);
    const i64 top = std::max<i64>(0, rect.top);
    const i64 bottom = std::min<i64>(target.Height(), rect.bottom);
    if (left >= right || top >= bottom) return;
    const u32 pixel = PixelFromColour(colour);
    for (i64 y = top; y < bottom; ++y)
        std::fill(TargetRow(target, y) + left, TargetRow(target, y) + right, pixel);
}

void FrameRect(Bitmap& target, const Rect& rect, u32 colour)
{
    if (rect.IsEmpty()) return;
    FillRect(target, {rect.left, rect.top, rect.right, rect.top + 1}, colour);
    FillRect(target, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    FillRect(target, {rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    FillRect(target, {rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

void BitBlt(Bitmap& target, i32 x, i32 y, i32 width, i32 height, const Bitmap& source, i32 srcX,
            i32 srcY)
{
    if (target.BytesPerPixel() != source.BytesPerPixel() || width <= 0 || height <= 0) return;
    i64 dx = x, dy = y, sx = srcX, sy = srcY, w = width, h = height;
    // Clip the block against both bitmaps, moving both corners together.
    auto clipLow = [&](i64& d, i64& s, i64& extent) {
        const i64 cut = std::max({i64(0), -d, -s});
        d += cut;
        s += cut;
        extent -= cut;
    };
    clipLow(dx, sx, w);
    clipLow(dy, sy, h);
    w = std::min({w, i64(target.Width()) - dx, i64(source.Width()) - sx});
    h = std::min({h, i64(target.Height()) - dy, i64(source.Height()) - sy});
    if (w <= 0 || h <= 0) return;
    const u32 bpp = target.BytesPerPixel();
    for (i64 row = 0; row < h; ++row)
        std::memmove(target.ScanLine(u32(dy + row)) + dx * bpp,
                     source.ScanLine(u32(sy + row)) + sx * bpp, size_t(w) * bpp);
}

bool PlgBltFromLevel(Bitmap& target, const Point destination[3], const Bitmap& source,
                     const Rect& sourceRect, const Bitmap& level, u32 shift, LevelSampling sampling)
{
    if (!destination || target.BitsPerPixel() != 32 || level.BitsPerPixel() != 32 || shift > 16)
        return false;
    // The same mapping and the same pixels as PlgBlt.
    const std::optional<Placement> placed =
        Place(target, destination, source.Width(), source.Height(), sourceRect);
    if (!placed) return false;
    const Mapping& m = placed->m;
    const auto [sx, sy] = std::pair(placed->sx, placed->sy);
    const auto [uLo, uHi, vLo, vHi] = std::tuple(placed->uLo, placed->uHi, placed->vLo, placed->vHi);
    // The level pixels the drawn part of the source reaches; samples are held inside them.
    const i64 scale = i64(1) << shift;
    const i64 colLo = (sx + uLo) >> shift;
    const i64 colHi = (sx + uHi + scale - 1) / scale - 1;
    const i64 rowLo = (sy + vLo) >> shift;
    const i64 rowHi = (sy + vHi + scale - 1) / scale - 1;
    if (colHi >= i64(level.Width()) || rowHi >= i64(level.Height())) return false;
    if (placed->empty) return true;
    const auto [uMin, uMax, vMin, vMax] =
        std::tuple(placed->uMin, placed->uMax, placed->vMin, placed->vMax);
    const auto [xFirst, xLast, yFirst, yLast] =
        std::tuple(placed->xFirst, placed->xLast, placed->yFirst, placed->yLast);
    const i64 width = target.Width();
    const i128 su = m.StepU();
    const i128 sv = m.StepV();
    // Steps in level pixels with 32 fraction bits; their rounding drifts by less than a
    // millionth of a pixel across any row.
    const i64 stepX = i64((su << 32) / (i128(m.den) << shift));
    const i64 stepY = i64((sv << 32) / (i128(m.den) << shift));
    const i64 fxLo = colLo << 32, fxHi = colHi << 32;
    const i64 fyLo = rowLo << 32, fyHi = rowHi << 32;
    const SourceRows rows(level);

    // The level pixel that holds a centre, from positions measured from pixel corners.
    const i64 half = i64(1) << 31;
    if (sampling == LevelSampling::Nearest && m.ay == 0 && m.bx == 0) {
        // Axis-aligned: the column depends on X only, the row on Y; columns worked out once.
        i64 first = xFirst, last = xLast;
        Span(m.U(0, 0), su, uMin, uMax, width, first, last);
        if (first >= last) return true;
        std::vector<i32> columns;
        try {
            columns.resize(size_t(last - first));
        } catch (const std::bad_alloc&) {
            return false;
        }
        i64 fx = LevelPosition(i128(sx) * m.den + m.U(first, 0), m.den, shift) + half;
        for (i32& c : columns) {
            c = i32(std::clamp(fx >> 32, colLo, colHi));
            fx += stepX;
        }
        ForRows(yFirst, yLast, last - first, [&](i64 yBegin, i64 yEnd) {
            for (i64 y = yBegin; y < yEnd; ++y) {
                const i128 v = m.V(0, y);
                if (v < vMin || v >= vMax) continue;
                const i64 fy = LevelPosition(i128(sy) * m.den + v, m.den, shift) + half;
                const u32* src = rows.Row(std::clamp(fy >> 32, rowLo, rowHi));
                u32* dst = TargetRow(target, y) + first;
                const i32* column = columns.data();
                for (size_t i = 0; i < columns.size(); ++i)
                    dst[i] = src[column[i]];
            }
        });
        return true;
    }

    // Any other mapping: rows in bands drawn in column tiles, as the exact route does, so that
    // neighbouring rows read neighbouring level lines while those are still cached.
    ForRows(yFirst, yLast, xLast - xFirst, [&](i64 yBegin, i64 yEnd) {
        struct RowState
        {
            i64 x, last, fx, fy;
            u32* dst;
        };
        RowState state[kBandRows];
        for (i64 band = yBegin; band < yEnd; band += kBandRows) {
            const i64 bandEnd = std::min(yEnd, band + kBandRows);
            i64 rowCount = 0;
            i64 spanFirst = xLast, spanLast = xFirst;
            for (i64 y = band; y < bandEnd; ++y) {
                i64 first = xFirst, last = xLast;
                Span(m.U(0, y), su, uMin, uMax, width, first, last);
                Span(m.V(0, y), sv, vMin, vMax, width, first, last);
                if (first >= last) continue;
                i64 fx = LevelPosition(i128(sx) * m.den + m.U(first, y), m.den, shift);
                i64 fy = LevelPosition(i128(sy) * m.den + m.V(first, y), m.den, shift);
                if (sampling == LevelSampling::Nearest) {
                    fx += half;
                    fy += half;
                }
                state[rowCount++] = {first, last, fx, fy, TargetRow(target, y)};
                spanFirst = std::min(spanFirst, first);
                spanLast = std::max(spanLast, last);
            }
            for (i64 tile = spanFirst; tile < spanLast; tile += kBandColumns) {
                const i64 tileEnd = std::min(spanLast, tile + kBandColumns);
                if (sampling == LevelSampling::Nearest) {
                    // First the tile's level pixels, each line requested as soon as it is
                    // known; then the copy, which finds most lines arrived.
                    const u32* from[kBandRows][kBandColumns];
                    i64 begin[kBandRows], end[kBandRows];
                    for (i64 k = 0; k < rowCount; ++k) {
                        RowState& r = state[k];
                        begin[k] = r.x;
                        end[k] = std::max(r.x, std::min(r.last, tileEnd));
                        i64 fx = r.fx, fy = r.fy;
                        const u32** out = from[k];
                        for (i64 x = r.x; x < end[k]; ++x) {
                            const u32* p = rows.Row(std::clamp(fy >> 32, rowLo, rowHi)) +
                                           std::clamp(fx >> 32, colLo, colHi);
                            __builtin_prefetch(p, 0, 1);
                            out[x - tile] = p;
                            fx += stepX;
                            fy += stepY;
                        }
                        r.x = end[k];
                        r.fx = fx;
                        r.fy = fy;
                    }
                    for (i64 k = 0; k < rowCount; ++k) {
                        u32* dst = state[k].dst;
                        const u32* const* in = from[k];
                        for (i64 x = begin[k]; x < end[k]; ++x)
                            dst[x] = *in[x - tile];
                    }
                    continue;
                }
                for (i64 k = 0; k < rowCount; ++k) {
                    RowState& r = state[k];
                    const i64 end = std::max(r.x, std::min(r.last, tileEnd));
                    i64 fx = r.fx, fy = r.fy;
                    u32* dst = r.dst;
                    {
                        for (i64 x = r.x; x < end; ++x) {
                            dst[x] = Bilinear(rows, std::clamp(fx, fxLo, fxHi),
                                              std::clamp(fy, fyLo, fyHi), colHi, rowHi);
                            fx += stepX;
                            fy += stepY;
                        }
                    }
                    r.x = end;
                    r.fx = fx;
                    r.fy = fy;
                }
            }
        }
    });
    return true;
}

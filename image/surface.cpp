/*
 * Manages a 32-bit display bitmap with an optional 8-bit alpha plane, and draws it into targets,
 * optionally over a black-and-white checkerboard of 8 x 8 squares shown through the alpha. When
 * the picture is complete, Composite writes that checkerboard blend into a separate bitmap, and
 * Draw copies it with PlgBlt. While the bottom rows are still unfilled, there is no composite:
 * Draw blends each drawn pixel on the fly through BlendedPixels. The alpha for those unfilled rows
 * is held back until WritePendingAlpha runs, so every path that hands out or reads the alpha plane
 * calls it first. Surfaces also form a tree: each parent keeps a doubly linked list of children,
 * and each child holds its parent and frame pointers.
 */
#include "image/surface.h"

#include "image/frame.h"
#include "image/parallel_rows.h"
#include "image/pixel_conversion.h"
#include "image/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Builds the header recorded for a width x height bitmap of the given depth; Surface keeps one
// each for the display, the alpha plane and the composite, and GetBounds reads its sides from the
// display one.
BitmapInfoHeader HeaderFor(u32 width, u32 height, u16 bitCount)
{
    BitmapInfoHeader header;
    header.biSize = 40;
    header.biWidth = i32(width);
    header.biHeight = i32(height); // positive: bottom-up
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = 0;
    header.biSizeImage = 0;
    header.biClrUsed = 256;
    return header;
}

// blend[phase][alpha][value]: value x a + background x (1 - a) in single precision, truncated,
// for the two backgrounds 0 and 255. A table of the exact per-byte results keeps the blend
// identical to the arithmetic while costing one lookup per byte.
using BlendTable = std::array<std::array<std::array<u8, 256>, 256>, 2>;

const BlendTable& Blend()
{
    // The lambda runs once, even when several threads make the first call, because this is a
    // function-local static; the table takes 2 x 256 x 256 bytes and lives for the rest of the
    // program. Example: alpha 128 over white with value 200 gives 200 x 0.50196 + 255 x 0.49804 =
    // 227.39, stored as 227; alpha 255 makes a exactly 1, so the stored value is the value itself.
    static const BlendTable* table = [] {
        auto* t = new BlendTable;
        for (int phase = 0; phase < 2; ++phase) {
            const float background = phase ? 255.0f : 0.0f;
            for (int alpha = 0; alpha < 256; ++alpha) {
                const float a = float(alpha) / 255.0f;
                for (int value = 0; value < 256; ++value)
                    (*t)[phase][alpha][value] =
                        u8(float(value) * a + background * (1.0f - a));
            }
        }
        return t;
    }();
    return *table;
}

#if defined(__SSE2__)
// Four pixels of the blend at once, with the same single-precision operations as the table:
// each product rounded on its own, then the sum, then truncated. The fourth bytes become 0.
void BlendFour(const u8* src, const u8* alpha, bool white, u8* dst)
{
    // Reads 16 bytes from src and 4 alpha bytes, and writes 16 bytes to dst. All four byte lanes
    // of each pixel go through the blend; the fourth lanes are then cleared by the final mask.
    const __m128i zero = _mm_setzero_si128();
    i32 alphaBytes;
    std::memcpy(&alphaBytes, alpha, 4);
    const __m128i alphaWords =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(alphaBytes), zero), zero);
    // Divides by 255 as the table does, so that a and 1 - a round exactly as they do in the scalar
    // path.
    const __m128 a = _mm_div_ps(_mm_cvtepi32_ps(alphaWords), _mm_set1_ps(255.0f));
    const __m128 backgroundPart =
        _mm_mul_ps(_mm_set1_ps(white ? 255.0f : 0.0f), _mm_sub_ps(_mm_set1_ps(1.0f), a));
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i low = _mm_unpacklo_epi8(pixels, zero);
    const __m128i high = _mm_unpackhi_epi8(pixels, zero);
    auto blend = [&](__m128i bytes, __m128 pixelAlpha, __m128 pixelBackground) {
        return _mm_cvttps_epi32(
            _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(bytes), pixelAlpha), pixelBackground));
    };
    // The shuffle immediates 0x00, 0x55, 0xAA and 0xFF broadcast the alpha and background term of
    // pixel 0, 1, 2 and 3 to all four of that pixel's lanes.
    const __m128i p0 = blend(_mm_unpacklo_epi16(low, zero), _mm_shuffle_ps(a, a, 0x00),
                             _mm_shuffle_ps(backgroundPart, backgroundPart, 0x00));
    const __m128i p1 = blend(_mm_unpackhi_epi16(low, zero), _mm_shuffle_ps(a, a, 0x55),
                             _mm_shuffle_ps(backgroundPart, backgroundPart, 0x55));
    const __m128i p2 = blend(_mm_unpacklo_epi16(high, zero), _mm_shuffle_ps(a, a, 0xAA),
                             _mm_shuffle_ps(backgroundPart, backgroundPart, 0xAA));
    const __m128i p3 = blend(_mm_unpackhi_epi16(high, zero), _mm_shuffle_ps(a, a, 0xFF),
                             _mm_shuffle_ps(backgroundPart, backgroundPart, 0xFF));
    // The results already lie in 0..255, so the saturating packs just narrow them from 32 bits to
    // bytes without changing them.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_and_si128(packed, _mm_set1_epi32(0x00FFFFFF)));
}
#endif

float ScaleOf(u32 oldSide, u32 newSide)
{
    // Divides in double and rounds once to float, e.g. 1000 / 512 gives exactly 1.953125.
    return float(double(oldSide) / double(newSide));
}

u32 SourceRowOf(u32 row, float scaleY, u32 oldHeight)
{
    // The clamp keeps float rounding from pointing past the last source row; oldHeight must be at
    // least 1. Example: row 511 at scale 1.953125 gives 998.
    return std::min(u32(float(row) * scaleY), oldHeight - 1);
}

// The rows of a resampled picture, from the first in memory, whose source rows all lie below
// sourceRows: a run from the start, as source rows only grow with target rows.
u32 ResampledRowsBelow(u32 sourceRows, u32 oldHeight, u32 newHeight)
{
    // Example: with 1000 rows shrunk to 512 and 100 unfilled source rows, row 51 maps to 99 and
    // row 52 maps to 101, so the answer is 52.
    const float scaleY = ScaleOf(oldHeight, newHeight);
    u32 rows = 0;
    while (rows < newHeight && SourceRowOf(rows, scaleY, oldHeight) < sourceRows)
        ++rows;
    return rows;
}

bool IsZero(const u8* bytes, u64 count)
{
    // Compares each byte with the next through overlapping ranges, so every byte equals bytes[0],
    // which is checked to be 0; a count of 0 counts as zero.
    return count == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// Nearest-neighbour resampling of packed rows into a new, zeroed bitmap, from target row firstRow
// on; rows before it are left as created. The source column of every target column is worked out
// once, with the same single-precision arithmetic as the source row. A source row of zeros is not
// copied, so that the untouched rows of a picture cost nothing in its copy either.
template <typename Pixel>
bool ResampleAs(const u8* from, u32 oldWidth, u32 oldHeight, u8* to, u32 newWidth, u32 newHeight,
                u32 firstRow)
{
    const float scaleX = ScaleOf(oldWidth, newWidth);
    const float scaleY = ScaleOf(oldHeight, newHeight);
    std::vector<u32> columns;
    try {
        // A failed allocation of the column table is reported as false instead of being thrown.
        columns.resize(newWidth);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (u32 x = 0; x < newWidth; ++x)
        columns[x] = std::min(u32(float(x) * scaleX), oldWidth - 1);
    // ParallelRows numbers its chunks from 0, so they are shifted by firstRow, which must not
    // exceed newHeight. Rows are addressed width x pixel size apart, with no padding between them.
    ParallelRows(newHeight - firstRow, newWidth, kParallelMinPixels, [&](u32 first, u32 last) {
        const u32* column = columns.data();
        for (u32 y = firstRow + first; y < firstRow + last; ++y) {
            const u32 sy = SourceRowOf(y, scaleY, oldHeight);
            const u8* srcRow = from + u64(sy) * oldWidth * sizeof(Pixel);
            // The target row is left as it is, which is zero only because the target bitmap was
            // freshly made.
            if (IsZero(srcRow, u64(oldWidth) * sizeof(Pixel))) continue;
            u8* dstRow = to + u64(y) * newWidth * sizeof(Pixel);
            for (u32 x = 0; x < newWidth; ++x)
                std::memcpy(dstRow + u64(x) * sizeof(Pixel),
                            srcRow + u64(column[x]) * sizeof(Pixel), sizeof(Pixel));
        }
    });
    return true;
}

bool Resample(const u8* from, u32 oldWidth, u32 oldHeight, u8* to, u32 newWidth, u32 newHeight,
              u32 bytesPerPixel, u32 firstRow = 0)
{
    // Any pixel size other than 4 is resampled as one byte per pixel.
    return bytesPerPixel == 4
               ? ResampleAs<u32>(from, oldWidth, oldHeight, to, newWidth, newHeight, firstRow)
               : ResampleAs<u8>(from, oldWidth, oldHeight, to, newWidth, newHeight, firstRow);
}

// The composite's pixels, made only for the pixels drawn: the same blend of the same bytes, the
// unfilled rows' alpha taken as it will be written.
class BlendedPixels final : public PixelSource
{
public:
    // Holds pointers into the two bitmaps, so it must not outlive a draw call. The first
    // pendingRows rows use pendingAlpha, because their bytes in the plane have not been written
    // yet.
    BlendedPixels(const Bitmap& display, const Bitmap& alpha, u32 pendingRows, u8 pendingAlpha,
                  bool inverted)
        : m_display(display.Bits()), m_alpha(alpha.Bits()), m_width(display.Width()),
          m_pendingRows(pendingRows), m_pendingAlpha(pendingAlpha), m_inverted(inverted),
          m_blend(Blend())
    {
    }

    // Uses the same square parity and the same table as Composite, so a pixel drawn here matches
    // the built composite. Example: index 1000 at width 100 is y 10, x 0, and (0 ^ 1) & 1 makes it
    // white. The fourth byte is 0, as in the composite.
    u32 Pixel(u32 index) const override
    {
        // Rows count in memory order, as in the composite.
        const u32 y = index / m_width;
        const u32 x = index - y * m_width;
        const u8 alpha = y < m_pendingRows ? m_pendingAlpha : m_alpha[index];
        const bool white = (((x >> 3) ^ (y >> 3)) & 1) != 0;
        const auto& row = m_blend[white != m_inverted ? 1 : 0][alpha];
        // Assumes display rows are packed at 4 bytes per pixel, as Composite does.
        const u8* pixel = m_display + 4 * u64(index);
        return u32(row[pixel[0]]) | (u32(row[pixel[1]]) << 8) | (u32(row[pixel[2]]) << 16);
    }

private:
    const u8* m_display;
    const u8* m_alpha;
    u32 m_width;
    u32 m_pendingRows;
    u8 m_pendingAlpha;
    bool m_inverted;
    const BlendTable& m_blend;
};

} // namespace

Surface::Surface() = default;

Surface::~Surface()
{
    // The children are deleted; this surface only unlinks itself from its parent and frame.
    // RemoveChild(this, false) keeps the parent from deleting it a second time.
    Destroy();
    RemoveAllChildren(true);
    if (m_parent)
        m_parent->RemoveChild(this, false);
    if (m_frame)
        m_frame->RemoveSurface(this, false);
}

bool Surface::GetBounds(Rect& out)
{
    // The sums are taken in 64 bits and then cast. After Destroy the header sides are 0, so an
    // empty surface still adds the point (m_x, m_y) to the union.
    out = {m_x, m_y, i32(i64(m_x) + m_displayHeader.biWidth),
           i32(i64(m_y) + m_displayHeader.biHeight)};
    for (Surface* child = m_firstChild; child; child = child->m_nextChild) {
        Rect bounds;
        // Recurses through the whole subtree, widening the rectangle to each child's bounds.
        if (!child->GetBounds(bounds))
            continue;
        out.left = std::min(out.left, bounds.left);
        out.top = std::min(out.top, bounds.top);
        out.right = std::max(out.right, bounds.right);
        out.bottom = std::max(out.bottom, bounds.bottom);
    }
    return true;
}

bool Surface::GetInfo(u32 index, QString& out)
{
    // Only index 0 exists; it returns the source text.
    if (index != 0)
        return false;
    out = m_sourceText;
    return true;
}

bool Surface::GetSourceDesc(ImageDesc& out)
{
    if (!m_sourceDesc)
        return false;
    out.Assign(*m_sourceDesc);
    return true;
}

bool Surface::SetSourceDesc(const ImageDesc& desc)
{
    if (!m_sourceDesc) {
        // The first call allocates a copy and reports false if the allocation fails; later calls
        // assign into the existing one.
        m_sourceDesc.reset(new (std::nothrow) ImageDesc(desc));
        return m_sourceDesc != nullptr;
    }
    return m_sourceDesc->Assign(desc);
}

bool Surface::Create(u32 width, u32 height, bool withAlpha)
{
    // The old bitmaps go before the new ones are made.
    if (m_display || m_alpha)
        Destroy();
    // A failed Bitmap::Create passes null, so AdoptBits returns false and leaves the surface
    // empty.
    return AdoptBits(Bitmap::Create(width, height, 32), withAlpha);
}

bool Surface::AdoptBits(std::unique_ptr<Bitmap> display, bool withAlpha)
{
    if (m_display || m_alpha) Destroy();
    m_pyramids.Clear();
    // On failure the bitmap passed in is freed along with the parameter, and the surface stays
    // empty.
    if (!display || display->BitsPerPixel() != 32) return false;
    const u32 width = display->Width();
    const u32 height = display->Height();
    std::unique_ptr<Bitmap> alpha;
    if (withAlpha) {
        alpha = Bitmap::Create(width, height, 8);
        if (!alpha)
            return false;
    }
    m_displayHeader = HeaderFor(width, height, 32);
    m_display = std::move(display);
    // Cleared so that a surface without alpha keeps no header left over from an earlier plane.
    m_alphaHeader = {};
    if (alpha) {
        m_alphaHeader = HeaderFor(width, height, 8);
        m_alpha = std::move(alpha);
    }
    return true;
}

bool Surface::Destroy()
{
    // m_compositeInverted is left unchanged, so the checkerboard phase survives into the next
    // picture.
    m_pyramids.Clear();
    m_display.reset();
    m_composite.reset();
    m_alpha.reset();
    m_displayHeader = {};
    m_alphaHeader = {};
    m_compositeHeader = {};
    m_unfilledRows = 0;
    m_unfilledAlpha = 0;
    m_alphaPending = false;
    return true;
}

void Surface::SetUnfilledRows(u32 rows, u8 alpha)
{
    // Flushes the previous pending alpha using the old row count first; otherwise that alpha would
    // never be written.
    WritePendingAlpha();
    m_unfilledRows = m_display ? std::min(rows, m_display->Height()) : 0;
    m_unfilledAlpha = alpha;
    // Writing is deferred only when there is a plane, some rows, and a nonzero alpha.
    m_alphaPending = m_alpha && m_unfilledRows > 0 && alpha != 0;
    // Drawing no longer uses a composite; a picture-sized one would only hold memory.
    if (m_unfilledRows > 0) m_composite.reset();
}

void Surface::WritePendingAlpha()
{
    if (!m_alphaPending) return;
    // The flag is cleared before writing, so each pending block is written at most once.
    m_alphaPending = false;
    // The picture's bottom rows come first in memory.
    if (m_alpha)
        std::memset(m_alpha->Bits(), m_unfilledAlpha, u64(m_unfilledRows) * m_alpha->Stride());
}

Bitmap* Surface::GetAlphaDC()
{
    WritePendingAlpha();
    return m_alpha.get();
}

bool Surface::SetPixels(const ImageDesc& desc, const void* bits, u64 size)
{
    const PixelFormat* format = desc.GetPixelFormat();
    if (!format)
        return false;
    // Creates a surface of the picture's size, with alpha only if the format has alpha bits. Stale
    // pending alpha is written before the new pixels overwrite it.
    if (!m_display && !Create(desc.GetWidth(), desc.GetHeight(), format->AlphaBits() > 0))
        return false;
    WritePendingAlpha();
    m_unfilledRows = 0;
    m_pyramids.Clear();
    // When size is nonzero it caps the buffer size the description asks for.
    u64 srcSize = desc.GetBufferSize();
    if (size != 0)
        srcSize = std::min(srcSize, size);
    // Only the overlap of the picture and the surface is converted.
    const u32 width = std::min(desc.GetWidth(), m_display->Width());
    const u32 height = std::min(desc.GetHeight(), m_display->Height());
    ConvertPixels(PixelFormat::Display(), m_display->Bits(), m_display->Stride(),
                  m_display->ByteCount(), nullptr, 0, 0, *format, bits, desc.GetPitch(), srcSize,
                  desc.GetPalette(), 0, 0, width, height);
    SetSourceDesc(desc);
    // The alpha plane is filled only when both the format and the surface have alpha; the
    // composite is rebuilt later, by Draw.
    if (format->AlphaBits() > 0 && m_alpha) {
        ConvertPixels(PixelFormat::AlphaPlane(), m_alpha->Bits(), m_alpha->Stride(),
                      m_alpha->ByteCount(), nullptr, 0, 0, *format, bits, desc.GetPitch(),
                      srcSize, desc.GetPalette(), 0, 0, width, height);
    }
    return true;
}

u8* Surface::LockBits()
{
    // No pending alpha is written here, because only the display bits are handed out.
    return m_display ? m_display->Bits() : nullptr;
}

u8* Surface::LockAlpha()
{
    WritePendingAlpha();
    return m_alpha ? m_alpha->Bits() : nullptr;
}

bool Surface::UnlockAlpha()
{
    // After alpha edits, rebuilds the composite in its current phase, but only once the picture is
    // complete; while rows are unfilled, drawing blends per pixel. The result is ignored, and this
    // always returns true.
    if (m_unfilledRows == 0) Composite(m_compositeInverted != 0);
    return true;
}

bool Surface::Composite(bool inverted)
{
    // A composite of the picture's size is written over in full (its fourth bytes set to 0,
    // as in a new bitmap), which spares the system clearing a new one on every change of phase.
    std::unique_ptr<Bitmap> composite = std::move(m_composite);
    // Pyramids are cleared because they may have been made from the old composite. On failure the
    // old composite is gone, so Draw falls back to the display.
    m_pyramids.Clear();
    if (!m_alpha || !m_display)
        return false;
    WritePendingAlpha();
    // A composite is reused only if its size matches the display; otherwise a new one is made.
    if (!composite || composite->Width() != m_display->Width() ||
        composite->Height() != m_display->Height()) {
        composite.reset();
        composite = Bitmap::Create(m_display->Width(), m_display->Height(), 32);
        if (!composite)
            return false;
    }
    m_compositeHeader = m_displayHeader;

    const BlendTable& blend = Blend();
    const u32 width = m_display->Width();
    const u32 height = m_display->Height();
    const u8* alpha = m_alpha->Bits();
    const u8* src = m_display->Bits();
    u8* dst = composite->Bits();
    // Each worker writes only its own rows, so the shared table and bitmaps are only read.
    ParallelRows(height, width, kParallelMinPixels, [&](u32 first, u32 last) {
        for (u32 y = first; y < last; ++y) {
            const u64 rowStart = u64(y) * width;
            const u8* alphaRow = alpha + rowStart;
            const u8* srcRow = src + 4 * rowStart;
            u8* dstRow = dst + 4 * rowStart;
            // Rows count in memory order, so the pattern is anchored at the bottom-left corner.
            const bool whiteRow = ((y >> 3) & 1) != 0;
            // Example: at y = 8 and x0 = 0 the row is white, and x0 >> 3 = 0 keeps it white;
            // without inversion this picks table 1, background 255.
            for (u32 x0 = 0; x0 < width; x0 += 8) {
                // Squares are 8 pixels wide: one background for the whole run.
                const bool white = (((x0 >> 3) & 1) != 0) != whiteRow;
                // An inverted phase swaps black and white.
                const auto& table = blend[white != inverted ? 1 : 0];
                const u32 x1 = std::min(width, x0 + 8);
                u32 x = x0;
#if defined(__SSE2__)
                // Runs of 4 go through SSE2; the scalar loop finishes up to 3 pixels of each
                // 8-pixel run and gives the same bytes.
                for (; x + 4 <= x1; x += 4)
                    BlendFour(srcRow + 4 * x, alphaRow + x, white != inverted, dstRow + 4 * x);
#endif
                for (; x < x1; ++x) {
                    const auto& row = table[alphaRow[x]];
                    dstRow[4 * x] = row[srcRow[4 * x]];
                    dstRow[4 * x + 1] = row[srcRow[4 * x + 1]];
                    dstRow[4 * x + 2] = row[srcRow[4 * x + 2]];
                    dstRow[4 * x + 3] = 0;
                }
            }
        }
    });
    m_composite = std::move(composite);
    // The phase is recorded only after a successful build.
    m_compositeInverted = inverted ? 1 : 0;
    return true;
}

bool Surface::Draw(Bitmap* target, const Point destination[3], const Rect& source, void*,
                   u32 flags)
{
    // If both flags are set, the inverted one wins in each phase test below.
    const bool wantsComposite = (flags & (kDrawCheckerboard | kDrawCheckerboardInverted)) != 0;
    if (wantsComposite && m_alpha && m_display && m_unfilledRows > 0) {
        // The phase changes by the same rules as a built composite's would.
        if ((flags & kDrawCheckerboardInverted) && !m_compositeInverted)
            m_compositeInverted = 1;
        else if ((flags & kDrawCheckerboard) && m_compositeInverted)
            m_compositeInverted = 0;
        // Draws through BlendedPixels without building a composite; the phase is tracked so that a
        // later build uses it.
        if (target) DrawBlended(*target, destination, source, m_compositeInverted != 0);
        // Every path returns false.
        return false;
    }
    // Example: kDrawCheckerboard while m_compositeInverted is 1 rebuilds with Composite(false).
    if ((flags & kDrawCheckerboardInverted) && !m_compositeInverted)
        Composite(true);
    else if ((flags & kDrawCheckerboard) && m_compositeInverted)
        Composite(false);
    else if (wantsComposite && !m_composite && m_alpha)
        // Pictures filled through SetPixels have no composite yet; build the phase asked for.
        Composite((flags & kDrawCheckerboardInverted) != 0);

    // Uses the display when no composite was asked for, or when none could be built.
    const Bitmap* from = wantsComposite && m_composite ? m_composite.get() : m_display.get();
    if (target && from) DrawBitmap(*target, destination, *from, source, flags);
    return false;
}

void Surface::DrawBitmap(Bitmap& target, const Point destination[3], const Bitmap& from,
                         const Rect& source, u32 flags)
{
    // Tries the reduced pyramids first and falls back to nearest-neighbour PlgBlt when DrawReduced
    // returns false.
    if ((flags & kDrawSmooth) && DrawReduced(target, destination, from, source, m_pyramids)) return;
    PlgBlt(target, destination, from, source);
}

void Surface::DrawBlended(Bitmap& target, const Point destination[3], const Rect& source,
                          bool inverted)
{
    // Pending rows are passed only while their alpha is unwritten; otherwise the plane already
    // holds them. m_display gives only the shape.
    const BlendedPixels pixels(*m_display, *m_alpha, m_alphaPending ? m_unfilledRows : 0,
                               m_unfilledAlpha, inverted);
    PlgBlt(target, destination, *m_display, source, pixels);
}

bool Surface::MakePowerOfTwo()
{
    const u16 bitCount = m_displayHeader.biBitCount;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    if (!m_display)
        return false;
    const u32 oldWidth = m_display->Width();
    const u32 oldHeight = m_display->Height();
    // Sides round down to a power of two: 1000 x 600 becomes 512 x 512; 0 stays 0 and returns
    // false.
    const u32 newWidth = std::bit_floor(oldWidth);
    const u32 newHeight = std::bit_floor(oldHeight);
    if (newWidth == 0 || newHeight == 0)
        return false;
    // Both new bitmaps are made before any member changes, so a failure leaves the surface as it
    // was.
    std::unique_ptr<Bitmap> display = Bitmap::Create(newWidth, newHeight, 32);
    if (!display)
        return false;
    std::unique_ptr<Bitmap> alpha;
    if (m_alpha) {
        alpha = Bitmap::Create(newWidth, newHeight, 8);
        if (!alpha)
            return false;
    }
    // Rows made from unfilled ones stay unfilled; alpha bytes still to be written stay so.
    const u32 unfilledRows = ResampledRowsBelow(m_unfilledRows, oldHeight, newHeight);
    // With alpha pending, the alpha rows from the unfilled count on stay zero until
    // WritePendingAlpha writes them at the new size.
    if (!Resample(m_display->Bits(), oldWidth, oldHeight, display->Bits(), newWidth, newHeight,
                  4) ||
        (alpha && !Resample(m_alpha->Bits(), oldWidth, oldHeight, alpha->Bits(), newWidth,
                            newHeight, 1, m_alphaPending ? unfilledRows : 0)))
        return false;
    // Only the sides change; the other header fields stay.
    m_displayHeader.biWidth = i32(newWidth);
    m_displayHeader.biHeight = i32(newHeight);
    m_pyramids.Clear();
    m_display = std::move(display);
    m_unfilledRows = unfilledRows;
    m_alphaPending = m_alphaPending && unfilledRows > 0;
    if (alpha) {
        m_alphaHeader.biWidth = i32(newWidth);
        m_alphaHeader.biHeight = i32(newHeight);
        m_alpha = std::move(alpha);
    }
    // A composite of the old size would show the old picture; build it again from the new one.
    if (m_composite)
        Composite(m_compositeInverted != 0);
    return true;
}

bool Surface::AddChild(Surface* child)
{
    if (!child || child == this)
        return false;
    // Adding a child to its own parent again is a no-op success; a child that already has a parent
    // or a frame is refused.
    if (child->m_parent == this)
        return true;
    if (child->m_parent || child->m_frame)
        return false;
    // Appends at the tail. The child takes this surface's frame.
    child->m_prevChild = m_lastChild;
    child->m_nextChild = nullptr;
    if (m_lastChild)
        m_lastChild->m_nextChild = child;
    else
        m_firstChild = child;
    m_lastChild = child;
    child->m_parent = this;
    child->m_frame = m_frame;
    return true;
}

bool Surface::RemoveChild(Surface* child, bool destroy)
{
    if (!child)
        return false;
    // A child with no parent counts as removed, even if it never belonged here.
    if (!child->m_parent)
        return true;
    if (child->m_parent != this)
        return false;
    // Links are cleared before the delete, so the child's destructor does not call back into this
    // list.
    child->m_frame = nullptr;
    child->m_parent = nullptr;
    if (child->m_prevChild)
        child->m_prevChild->m_nextChild = child->m_nextChild;
    else
        m_firstChild = child->m_nextChild;
    if (child->m_nextChild)
        child->m_nextChild->m_prevChild = child->m_prevChild;
    else
        m_lastChild = child->m_prevChild;
    child->m_prevChild = child->m_nextChild = nullptr;
    if (destroy)
        delete child;
    return true;
}

void Surface::RemoveAllChildren(bool destroy)
{
    // Each removal moves m_lastChild back one, so the loop ends when the list is empty.
    while (m_lastChild)
        RemoveChild(m_lastChild, destroy);
}

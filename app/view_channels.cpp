/*
 * Derives grey single-channel bitmaps from a surface's 32-bit display bitmap, with the rows split
 * through ParallelRows. It also names the channel modes for the status bar. SourcePixelAt inverts
 * the parallelogram drawing with exact 128-bit integer arithmetic to find the source pixel under a
 * target pixel. PixelInfoText formats the readout for a stored pixel, adding alpha when a matching
 * alpha plane exists and 4 x 4 block coordinates for block-compressed sources.
 */
#include "app/view_channels.h"

#include "image/parallel_rows.h"
#include "image/surface.h"

#include <cstring>

namespace {
using i128 = __int128;

// Rounds toward negative infinity, where C++ division truncates toward zero: -7 / 2 gives -3 with
// remainder -1, so q becomes -4. Only a's sign is tested because b is positive.
i128 FloorDiv(i128 a, i128 b) // b > 0
{
    i128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

// The sources whose pixels come in 4 x 4 blocks name their compression so ("DXT5", "BC7").
bool IsBlockCompressed(Surface& surface)
{
    QString text;
    if (!surface.GetInfo(0, text)) return false;
    if (text.startsWith(QLatin1String("DXT"))) return true;
    // "BC7" matches but "BC" alone or "BCX" does not; the size test guards text[2].
    return text.size() > 2 && text.startsWith(QLatin1String("BC")) && text[2].isDigit();
}
} // namespace

std::unique_ptr<Bitmap> MakeChannelBitmap(Surface& surface, int mode)
{
    if (!IsSingleChannel(mode)) return nullptr;
    const Bitmap* display = surface.GetDC();
    // The loops below read whole 32-bit words, so other depths get no channel bitmap.
    if (!display || display->BitsPerPixel() != 32) return nullptr;
    const u32 width = display->Width();
    std::unique_ptr<Bitmap> grey = Bitmap::Create(width, display->Height(), 32);
    if (!grey) return nullptr;
    auto* out = reinterpret_cast<u32*>(grey->Bits());
    // Without an alpha plane every pixel is opaque.
    const Bitmap* alpha = mode == kChannelsAlpha ? surface.GetAlphaDC() : nullptr;
    // An alpha plane of another size also gives white, because it is indexed with the colour
    // bitmap's pixel numbers at one byte per pixel.
    if (mode == kChannelsAlpha &&
        (!alpha || alpha->Width() != width || alpha->Height() != display->Height())) {
        // Every byte becomes 0xFF, so each word is 0xFFFFFFFF, white.
        std::memset(out, 0xFF, grey->ByteCount());
        return grey;
    }
    // Pixel words are 0x00RRGGBB; rows are packed, so row r starts at pixel r x width.
    const int shift = mode == kChannelsRed ? 16 : (mode == kChannelsGreen ? 8 : 0);
    const auto* colour = reinterpret_cast<const u32*>(display->Bits());
    const u8* alphaBytes = alpha ? alpha->Bits() : nullptr;
    // Each callback covers rows first up to last, turned here into word indices.
    ParallelRows(display->Height(), width, kParallelMinPixels, [&](u32 first, u32 last) {
        const u64 begin = u64(first) * width;
        const u64 end = u64(last) * width;
        if (alphaBytes) {
            for (u64 i = begin; i < end; ++i)
                out[i] = u32(alphaBytes[i]) * 0x010101u;
        } else {
            // For red, 0x00804020 >> 16 & 0xFF is 0x80, and 0x80 times 0x010101 is 0x00808080: the
            // same grey in R, G and B.
            for (u64 i = begin; i < end; ++i)
                out[i] = ((colour[i] >> shift) & 0xFFu) * 0x010101u;
        }
    });
    return grey;
}

QString ChannelModeText(int mode)
{
    switch (mode) {
    case kChannelsRgb:
        return QStringLiteral("RGB, alpha ignored");
    case kChannelsRed:
        return QStringLiteral("R channel");
    case kChannelsGreen:
        return QStringLiteral("G channel");
    case kChannelsBlue:
        return QStringLiteral("B channel");
    case kChannelsAlpha:
        return QStringLiteral("A channel");
    default:
        // Also covers kChannelsRgba and any out-of-range value.
        return {};
    }
}

bool SourcePixelAt(const Point points[3], const Rect& source, i64 x, i64 y, Point& pixel)
{
    // The same exact arithmetic as the drawing: with the parallelogram's sides a and b and the
    // pixel centre e (all doubled to stay in integers), u = w (e x b) / (a x b) and
    // v = h (a x e) / (a x b), each floored.
    const i64 w = i64(source.right) - source.left;
    const i64 h = i64(source.bottom) - source.top;
    // An empty or inverted source rectangle maps no pixel.
    if (w <= 0 || h <= 0) return false;
    const i64 ax = i64(points[1].x) - points[0].x, ay = i64(points[1].y) - points[0].y;
    const i64 bx = i64(points[2].x) - points[0].x, by = i64(points[2].y) - points[0].y;
    // The cross product of two 64-bit differences can overflow 64 bits, hence __int128.
    const i128 det = i128(ax) * by - i128(ay) * bx;
    if (det == 0) return false;
    const i128 sign = det > 0 ? 1 : -1;
    // Multiplying numerator and denominator by the sign keeps the quotient but makes the divisor
    // positive, as FloorDiv requires.
    const i128 den = 2 * det * sign;
    const i128 ex = 2 * i128(x) + 1 - 2 * i128(points[0].x);
    const i128 ey = 2 * i128(y) + 1 - 2 * i128(points[0].y);
    // Example: points (0,0), (4,0), (0,2) with source 0..2 by 0..1 give w 2, h 1, det 8 and den
    // 16. Target (3,1) has ex 7 and ey 3, so u = floor(2 x 14 / 16) = 1 and v = floor(12 / 16) =
    // 0, which is source pixel (1,0).
    const i128 u = FloorDiv(sign * w * (ex * by - ey * bx), den);
    const i128 v = FloorDiv(sign * h * (ax * ey - ay * ex), den);
    // Half-open on both axes, so u equal to w falls outside.
    if (u < 0 || u >= w || v < 0 || v >= h) return false;
    pixel = {i32(source.left + i64(u)), i32(source.top + i64(v))};
    return true;
}

QString PixelInfoText(Surface& surface, i32 x, i32 y)
{
    const Bitmap* display = surface.GetDC();
    if (!display || display->BitsPerPixel() != 32) return {};
    // x and y are shifted by the surface's position, so px and py index the display bitmap.
    const i64 px = i64(x) - surface.GetX();
    const i64 py = i64(y) - surface.GetY();
    if (px < 0 || py < 0 || px >= display->Width() || py >= display->Height()) return {};
    u32 word;
    // The word is copied out of the byte row at offset px x 4, with no alignment needed.
    std::memcpy(&word, display->ScanLine(u32(py)) + px * 4, 4);
    QString text = QStringLiteral("x %1, y %2: R %3 G %4 B %5")
                       .arg(x)
                       .arg(y)
                       .arg((word >> 16) & 0xFF)
                       .arg((word >> 8) & 0xFF)
                       .arg(word & 0xFF);
    // The alpha value is shown only when the plane has the display's size; it is one byte per
    // pixel in row py.
    if (const Bitmap* alpha = surface.GetAlphaDC();
        alpha && alpha->Width() == display->Width() && alpha->Height() == display->Height())
        text += QStringLiteral(" A %1").arg(alpha->ScanLine(u32(py))[px]);
    if (IsBlockCompressed(surface))
        text += QStringLiteral(", block %1, %2").arg(px / 4).arg(py / 4);
    return text;
}

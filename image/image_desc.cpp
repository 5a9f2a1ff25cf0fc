/*
 * Keeps a buffer's size, pitch, pixel format and palette, holding the format and palette as
 * private heap copies that each setter replaces. A missing pitch is derived from the format's row
 * size for the width, either by GetPitch on each call or by Complete, which also fills other gaps
 * from a second description. CopyPixels clips the block to both descriptions and hands it to
 * ConvertPixels. PixelLayoutText names a layout from its channel masks.
 */
#include "image/image_desc.h"

#include "image/pixel_conversion.h"

#include <algorithm>
#include <new>

// Only the description's fields come over, through Assign, so the new object owns its own copies
// of the format and palette.
ImageDesc::ImageDesc(const ImageDesc& other) : RefObject()
{
    Assign(other);
}

ImageDesc::ImageDesc(u32 width, u32 height, u32 pitch, const PixelFormat* format,
                     const GrPalette* palette)
{
    Set(width, height, pitch, format, palette);
}

ImageDesc& ImageDesc::operator=(const ImageDesc& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

bool ImageDesc::Assign(const ImageDesc& other)
{
    if (this == &other)
        return true;
    return Set(other.m_width, other.m_height, other.m_pitch, other.m_format.get(),
               other.m_palette.get());
}

bool ImageDesc::Set(u32 width, u32 height, u32 pitch, const PixelFormat* format,
                    const GrPalette* palette)
{
    m_width = width;
    m_height = height;
    m_pitch = pitch;
    SetPixelFormat(format);
    SetPalette(palette);
    return true;
}

bool ImageDesc::SetPalette(const GrPalette* palette)
{
    if (palette == m_palette.get())
        return true;
    // With nothrow, running out of memory leaves the description without a palette instead of
    // throwing.
    GrPalette* copy = palette ? new (std::nothrow) GrPalette(*palette) : nullptr;
    m_palette.reset(copy);
    // False only when a palette was given and could not be copied.
    return !palette || copy;
}

bool ImageDesc::SetPixelFormat(const PixelFormat* format)
{
    if (format == m_format.get())
        return true;
    PixelFormat* copy = format ? new (std::nothrow) PixelFormat(*format) : nullptr;
    m_format.reset(copy);
    return !format || copy;
}

u32 ImageDesc::GetPitch() const
{
    if (m_pitch != 0)
        return m_pitch;
    // Without a stored pitch, the format's row size stands in. A failed RowBytes, or no format at
    // all, gives 0.
    if (m_format) {
        const u32 row = m_format->RowBytes(m_width);
        return row == kFailed32 ? 0 : row;
    }
    return 0;
}

u64 ImageDesc::GetPixelOffset(u32 x, u32 y, u32* bitRemainder) const
{
    // Rows are stepped by the stored pitch, not by GetPitch's fallback. A sub-byte format reports
    // its leftover bits in bitRemainder.
    const u32 row = m_format ? m_format->RowBytes(x, bitRemainder) : 0;
    if (!m_format && bitRemainder)
        *bitRemainder = 0;
    return u64(y) * m_pitch + row;
}

bool ImageDesc::Complete(const ImageDesc& other)
{
    if (!m_palette && other.m_palette)
        SetPalette(other.m_palette.get());
    if (m_format) {
        if (other.m_format)
            m_format->Merge(*other.m_format);
    } else if (other.m_format) {
        SetPixelFormat(other.m_format.get());
    }
    if (m_width == 0)
        m_width = other.m_width;
    if (m_height == 0)
        m_height = other.m_height;
    // The pitch is filled last, after width and format, so a derived pitch uses the completed
    // width. With neither pitch given, it is the format's row size for that width, or 0.
    if (m_pitch == 0) {
        m_pitch = other.m_pitch;
        if (m_pitch == 0 && m_format) {
            const u32 row = m_format->RowBytes(m_width);
            m_pitch = row == kFailed32 ? 0 : row;
        }
    }
    return true;
}

bool ImageDesc::IsValid() const
{
    if (m_width == 0 || m_height == 0 || m_pitch == 0 || !m_format || !m_format->IsValid())
        return false;
    // Formats above 8 bits need no palette; 8 bits or fewer must carry a valid one.
    if (m_format->BitsPerPixel() > 8)
        return true;
    return m_palette && m_palette->IsValid();
}

bool ImageDesc::Equals(const ImageDesc* a, const ImageDesc* b)
{
    if (!a || !b)
        return a == b;
    if (a->m_width != b->m_width || a->m_height != b->m_height || a->m_pitch != b->m_pitch)
        return false;
    // Presence is compared first, so b's palette is dereferenced only when both have one. Contents
    // decide equality, not addresses.
    if (bool(a->m_palette) != bool(b->m_palette))
        return false;
    if (a->m_palette && !a->m_palette->Equals(*b->m_palette))
        return false;
    if (bool(a->m_format) != bool(b->m_format))
        return false;
    return !a->m_format || a->m_format->Equals(*b->m_format);
}

bool ImageDesc::CopyPixels(void* dstBits, const ImageDesc& src, const void* srcBits) const
{
    return CopyPixels(0, 0, dstBits, src, 0, 0, srcBits);
}

bool ImageDesc::CopyPixels(u32 dstX, u32 dstY, void* dstBits, const ImageDesc& src, u32 srcX,
                           u32 srcY, const void* srcBits) const
{
    // Offsets beyond either picture leave an empty block rather than a wrapped, huge one.
    const i64 width = std::min(i64(m_width) - dstX, i64(src.m_width) - srcX);
    const i64 height = std::min(i64(m_height) - dstY, i64(src.m_height) - srcY);
    // Example: destination width 100 at dstX 90 and source width 50 at srcX 10 give min(10, 40) =
    // 10 columns. An empty overlap or a missing format copies nothing yet still returns true.
    if (width <= 0 || height <= 0 || !m_format || !src.m_format)
        return true;
    return ConvertPixels(*m_format, dstBits, GetPitch(), GetBufferSize(), m_palette.get(), dstX,
                         dstY, *src.m_format, srcBits, src.GetPitch(), src.GetBufferSize(),
                         src.m_palette.get(), srcX, srcY, u32(width), u32(height));
}

QString PixelLayoutText(const ImageDesc& desc)
{
    const PixelFormat* format = desc.GetPixelFormat();
    if (!format) return QString();
    if (desc.GetPalette()) return QStringLiteral("%1 bit (paletted)").arg(format->BitsPerPixel());
    struct Channel
    {
        u32 mask;
        u32 bits;
        u32 shift;
        char letter;
    };
    Channel channels[] = {
        {format->RedMask(), format->RedBits(), format->RedShift(), 'R'},
        {format->GreenMask(), format->GreenBits(), format->GreenShift(), 'G'},
        {format->BlueMask(), format->BlueBits(), format->BlueShift(), 'B'},
        {format->AlphaMask(), format->AlphaBits(), format->AlphaShift(), 'A'},
    };
    // Sorting by shift makes the text run from the lowest bit up.
    std::sort(std::begin(channels), std::end(channels),
              [](const Channel& a, const Channel& b) { return a.shift < b.shift; });
    // Lowest bit first; bits no channel uses show as X (a 5-5-5 layout is "B5:G5:R5:X1").
    QString text;
    u32 at = 0;
    auto append = [&text](char letter, u32 bits) {
        if (!text.isEmpty()) text.append(u':');
        text.append(QLatin1Char(letter)).append(QString::number(bits));
    };
    for (const Channel& c : channels) {
        if (c.mask == 0 || c.bits == 0) continue;
        if (c.shift < at) return QString(); // overlapping channels have no such text
        if (c.shift > at) append('X', c.shift - at);
        append(c.letter, c.bits);
        at = c.shift + c.bits;
    }
    if (text.isEmpty()) return text;
    // Bits above the last channel are padded the same way. Example: 8-bit blue, green and red at
    // shifts 0, 8 and 16 in a 32-bit pixel leave at = 24 and give B8:G8:R8:X8.
    if (format->BitsPerPixel() > at) append('X', format->BitsPerPixel() - at);
    return text;
}

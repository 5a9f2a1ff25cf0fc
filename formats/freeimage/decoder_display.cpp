#include "formats/freeimage/decoder_display.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr u16 kOrientationTag = 274;
constexpr u16 kPhotometricTag = 262;
constexpr u32 kYCbCr = 6;
constexpr u32 kCieLab = 8;
constexpr u32 kIccLab = 9;
constexpr u32 kItuLab = 10;

// The first directory's orientation and photometric interpretation of a TIFF structure (a TIFF
// file, or a JPEG's Exif block); zero where the tag is absent or unreadable.
struct TiffFacts
{
    u32 orientation = 0;
    u32 photometric = 0;
};

class TiffReader
{
public:
    TiffReader(const u8* data, u64 size) : m_data(data), m_size(size) {}

    TiffFacts Read()
    {
        TiffFacts facts;
        if (m_size < 8) return facts;
        bool big;
        if (std::memcmp(m_data, "II", 2) == 0)
            m_little = true;
        else if (std::memcmp(m_data, "MM", 2) == 0)
            m_little = false;
        else
            return facts;
        const u16 version = U16(2);
        if (version == 42)
            big = false;
        else if (version == 43 && m_size >= 16 && U16(4) == 8)
            big = true;
        else
            return facts;
        const u64 ifd = big ? U64(8) : U32(4);
        const u64 countBytes = big ? 8 : 2;
        const u64 entryBytes = big ? 20 : 12;
        if (ifd > m_size || m_size - ifd < countBytes) return facts;
        const u64 count = big ? U64(ifd) : U16(ifd);
        const u64 first = ifd + countBytes;
        if (count > (m_size - first) / entryBytes) return facts;
        for (u64 i = 0; i < count; ++i) {
            const u64 entry = first + i * entryBytes;
            const u16 tag = U16(entry);
            const u16 type = U16(entry + 2);
            const u64 values = big ? U64(entry + 4) : U32(entry + 4);
            const u64 value = entry + (big ? 12 : 8);
            // Both tags are one SHORT (type 3), kept in the entry itself.
            if (values < 1 || type != 3) continue;
            if (tag == kOrientationTag) facts.orientation = U16(value);
            if (tag == kPhotometricTag) facts.photometric = U16(value);
        }
        return facts;
    }

private:
    u16 U16(u64 at) const
    {
        const u8* p = m_data + at;
        return m_little ? u16(p[0] | p[1] << 8) : u16(p[0] << 8 | p[1]);
    }
    u32 U32(u64 at) const
    {
        return m_little ? u32(U16(at)) | u32(U16(at + 2)) << 16
                        : u32(U16(at)) << 16 | u32(U16(at + 2));
    }
    u64 U64(u64 at) const
    {
        return m_little ? u64(U32(at)) | u64(U32(at + 4)) << 32
                        : u64(U32(at)) << 32 | u64(U32(at + 4));
    }

    const u8* m_data;
    u64 m_size;
    bool m_little = true;
};

// The Exif block of a JPEG: the TIFF structure inside its first APP1 segment that starts with
// "Exif\0\0". Only the segments before the picture data are looked at.
bool FindExif(const u8* bytes, u64 size, const u8*& exif, u64& exifSize)
{
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    u64 at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) return false;
        const u8 marker = bytes[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false; // start of scan, end of picture
        const u64 length = u64(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || length > size - at - 2) return false;
        if (marker == 0xE1 && length >= 8 && std::memcmp(bytes + at + 4, "Exif\0\0", 6) == 0) {
            exif = bytes + at + 10;
            exifSize = length - 8;
            return true;
        }
        at += 2 + length;
    }
    return false;
}

TiffFacts FactsOf(FREE_IMAGE_FORMAT fif, const u8* bytes, u64 size)
{
    if (fif == FIF_TIFF) return TiffReader(bytes, size).Read();
    const u8* exif = nullptr;
    u64 exifSize = 0;
    if (fif == FIF_JPEG && FindExif(bytes, size, exif, exifSize))
        return TiffReader(exif, exifSize).Read();
    return {};
}

} // namespace

int DisplayLoadFlags(FREE_IMAGE_FORMAT fif)
{
    // Without it, RAW loads as 48-bit linear sensor values: dark and over-saturated on screen.
    // RAW_DISPLAY develops it (white balance from the picture itself, demosaiced, a display
    // curve) into 8 bits per channel, turned upright by the camera's own orientation.
    if (fif == FIF_RAW) return RAW_DISPLAY;
    // PNGs load as stored: a texture tool converts the stored values, whatever gamma the file
    // declares (the library would apply it to every colour type but palettes).
    return fif == FIF_PNG ? PNG_IGNOREGAMMA : 0;
}

int OrientationToApply(FREE_IMAGE_FORMAT fif, const u8* bytes, u64 size)
{
    const TiffFacts facts = FactsOf(fif, bytes, size);
    int orientation = facts.orientation >= 1 && facts.orientation <= 8 ? int(facts.orientation) : 1;
    // The library reads these TIFF encodings through the TIFF library's RGBA interface, which
    // mirrors by the tag itself but never exchanges rows and columns: it treats 5 to 8 as 1 to 4.
    // Nothing is left for 1 to 4; for 5 to 8 an exchange of rows and columns remains, across the
    // one diagonal (5) or the other (7), depending on the mirror already done.
    const u32 p = facts.photometric;
    if (fif == FIF_TIFF && (p == kYCbCr || p == kCieLab || p == kIccLab || p == kItuLab)) {
        constexpr int kLeft[9] = {1, 1, 1, 1, 1, 5, 7, 5, 7};
        orientation = kLeft[orientation];
    }
    return orientation;
}

FIBITMAP* Upright(FIBITMAP* dib, int orientation)
{
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (FreeImage_GetImageType(dib) != FIT_BITMAP || (bpp != 24 && bpp != 32)) return nullptr;
    const i64 width = FreeImage_GetWidth(dib);
    const i64 height = FreeImage_GetHeight(dib);
    const bool swap = orientation >= 5 && orientation <= 8;
    const i64 outWidth = swap ? height : width;
    const i64 outHeight = swap ? width : height;
    FIBITMAP* out =
        FreeImage_Allocate(int(outWidth), int(outHeight), int(bpp), FreeImage_GetRedMask(dib),
                           FreeImage_GetGreenMask(dib), FreeImage_GetBlueMask(dib));
    if (!out) return nullptr;
    const i64 pixel = bpp / 8;
    const i64 pitch = FreeImage_GetPitch(dib);
    // The library keeps the bottom row first; positions here count rows from the top.
    const u8* top = FreeImage_GetBits(dib) + (height - 1) * pitch;
    auto at = [&](i64 x, i64 y) { return top + x * pixel - y * pitch; };
    for (i64 y = 0; y < outHeight; ++y) {
        // The stored pixel that shows at (0, y), and the step to the next one along the row.
        const u8* src;
        std::ptrdiff_t step;
        switch (orientation) {
        case 2:
            src = at(width - 1, y), step = -pixel;
            break;
        case 3:
            src = at(width - 1, height - 1 - y), step = -pixel;
            break;
        case 4:
            src = at(0, height - 1 - y), step = pixel;
            break;
        case 5:
            src = at(y, 0), step = -pitch;
            break;
        case 6:
            src = at(y, height - 1), step = pitch;
            break;
        case 7:
            src = at(width - 1 - y, height - 1), step = pitch;
            break;
        case 8:
            src = at(width - 1 - y, 0), step = -pitch;
            break;
        default:
            src = at(0, y), step = pixel;
            break;
        }
        u8* dst = FreeImage_GetScanLine(out, int(outHeight - 1 - y));
        for (i64 x = 0; x < outWidth; ++x, src += step, dst += pixel)
            std::memcpy(dst, src, size_t(pixel));
    }
    return out;
}

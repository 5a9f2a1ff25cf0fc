#include "formats/freeimage/decoder_float.h"

#include "framework/types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

u32 BigEndian32(const u8* p)
{
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

u16 BigEndian16(const u8* p)
{
    return u16(p[0] << 8 | p[1]);
}

// What an ICC tone curve ('curv' or 'para') makes of a mid-grey encoded value, or a negative
// value when the curve cannot be read.
double CurveAtHalf(const u8* data, u64 size, u64 offset, u64 length)
{
    if (offset > size || length > size - offset || length < 12) return -1;
    const u8* tag = data + offset;
    const u32 type = BigEndian32(tag);
    if (type == 0x63757276) { // 'curv'
        const u64 count = BigEndian32(tag + 8);
        if (count == 0) return 0.5;
        if (count > (length - 12) / 2) return -1;
        if (count == 1) return std::pow(0.5, BigEndian16(tag + 12) / 256.0);
        const double at = 0.5 * double(count - 1);
        const u64 below = u64(at);
        const u64 above = std::min(below + 1, count - 1);
        const double low = BigEndian16(tag + 12 + below * 2);
        const double high = BigEndian16(tag + 12 + above * 2);
        return (low + (high - low) * (at - double(below))) / 65535.0;
    }
    if (type == 0x70617261 && length >= 16) { // 'para': every function type starts with gamma
        const double gamma = double(i32(BigEndian32(tag + 12))) / 65536.0;
        return gamma > 0 ? std::pow(0.5, gamma) : -1;
    }
    return -1;
}

// True when the picture's ICC profile has a tone curve that is clearly not linear: such a profile
// says the samples are encoded for display (a float TIFF converted from an 8-bit one keeps its
// sRGB-encoded values and profile), while linear floating-point files carry a linear profile or
// none.
bool ProfileSaysDisplayEncoded(FIBITMAP* dib)
{
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(dib);
    if (!profile || !profile->data || profile->size < 132) return false;
    const auto* data = static_cast<const u8*>(profile->data);
    const u64 size = profile->size;
    const u64 count = BigEndian32(data + 128);
    if (count > (size - 132) / 12) return false;
    for (const u32 wanted : {0x72545243u, 0x6B545243u}) { // 'rTRC', then 'kTRC' of grey profiles
        for (u64 i = 0; i < count; ++i) {
            const u8* entry = data + 132 + i * 12;
            if (BigEndian32(entry) != wanted) continue;
            const double half =
                CurveAtHalf(data, size, BigEndian32(entry + 4), BigEndian32(entry + 8));
            // A linear curve gives 0.5; gamma 1.8 already gives 0.29.
            return half >= 0 && half < 0.45;
        }
    }
    return false;
}

template <typename Sample, int Channels> struct FloatPixel
{
    Sample c[Channels];
};

template <typename Sample, int Channels> double BrightestFinite(FIBITMAP* dib)
{
    using Pixel = FloatPixel<Sample, Channels>;
    const unsigned width = FreeImage_GetWidth(dib);
    const int colours = std::min(Channels, 3);
    double brightest = 0;
    for (unsigned y = 0; y < FreeImage_GetHeight(dib); ++y) {
        const auto* row = reinterpret_cast<const Pixel*>(FreeImage_GetScanLine(dib, int(y)));
        for (unsigned x = 0; x < width; ++x) {
            for (int i = 0; i < colours; ++i)
                NoteBrightest(brightest, row[x].c[i]);
        }
    }
    return brightest;
}

// Tone-mapped and encoded by the shared rule (FloatToneMap).
template <typename Sample, int Channels>
FIBITMAP* Convert(FIBITMAP* dib, const FloatByteEncoder& encode)
{
    using Pixel = FloatPixel<Sample, Channels>;
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    FIBITMAP* out = FreeImage_Allocate(int(width), int(height), 32, FI_RGBA_RED_MASK,
                                       FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!out) return nullptr;
    const FloatToneMap tone(BrightestFinite<Sample, Channels>(dib));
    for (unsigned y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const Pixel*>(FreeImage_GetScanLine(dib, int(y)));
        BYTE* dst = FreeImage_GetScanLine(out, int(y));
        for (unsigned x = 0; x < width; ++x, dst += 4) {
            double r = src[x].c[0];
            double g = Channels >= 3 ? double(src[x].c[1]) : r;
            double b = Channels >= 3 ? double(src[x].c[2]) : r;
            tone.Apply(r, g, b);
            dst[FI_RGBA_RED] = encode(r);
            dst[FI_RGBA_GREEN] = encode(g);
            dst[FI_RGBA_BLUE] = encode(b);
            dst[FI_RGBA_ALPHA] = Channels == 4 ? FloatAlphaByte(src[x].c[3]) : 255;
        }
    }
    return out;
}

} // namespace

FloatTransfer FloatTransferOf(FREE_IMAGE_FORMAT fif, FIBITMAP* dib)
{
    switch (fif) {
    case FIF_HDR: // Radiance stores radiance; its EXPOSURE line scales it and names no curve
    case FIF_EXR: // scene-linear by definition of the format
    case FIF_PFM: // has no field for it; written by lighting tools as linear radiance
        return FloatTransfer::kLinear;
    default:
        // Floating-point TIFF (the library decodes LogLuv to linear RGB too), 32-bit PSD and JPEG
        // XR's float and fixed-point formats are linear unless the file's profile says otherwise.
        return ProfileSaysDisplayEncoded(dib) ? FloatTransfer::kDisplayEncoded
                                              : FloatTransfer::kLinear;
    }
}

bool IsFloatType(FREE_IMAGE_TYPE type)
{
    return type == FIT_FLOAT || type == FIT_DOUBLE || type == FIT_RGBF || type == FIT_RGBAF;
}

FIBITMAP* FloatTo32Bits(FIBITMAP* dib, FloatTransfer transfer)
{
    if (!dib || !FreeImage_HasPixels(dib)) return nullptr;
    const FloatByteEncoder& encode = FloatByteEncoder::For(transfer);
    switch (FreeImage_GetImageType(dib)) {
    case FIT_FLOAT:
        return Convert<float, 1>(dib, encode);
    case FIT_DOUBLE:
        return Convert<double, 1>(dib, encode);
    case FIT_RGBF:
        return Convert<float, 3>(dib, encode);
    case FIT_RGBAF:
        return Convert<float, 4>(dib, encode);
    default:
        return nullptr;
    }
}

/*
 * Parses a DDS header into a DdsInfo, holding the format, frame count, mip levels and data offset,
 * and rejects layouts it cannot decode or that do not fit in the file. It also decodes one stored
 * surface into a bottom-up display buffer of 4 bytes a pixel, plus an optional alpha plane.
 * DdsReadHeader picks a DdsFormat from either the legacy pixel format or the extension header's
 * DXGI code, and DdsSurfaceBytes and DdsInfo give the byte sizes used to step through surfaces.
 * DdsDecodeSurface sends uncompressed rows through ConvertRow, and block formats through a
 * per-band strip filled by DecodeBlockRows and converted by ConvertBlockRow. Floating-point
 * formats, BC6H included, first take a pass over the whole surface to find its brightest sample,
 * which sets the one tone map all bands share.
 */
#include "formats/dds/dds_read.h"

#include "formats/float_display/float_display.h"
#include "formats/texture/dxt/bc.h"
#include "formats/texture/dxt/dxt.h"
#include "image/parallel_rows.h"
#include "image/pixel_conversion.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Header flags and fields.
constexpr u32 kFlagMipCount = 0x20000;
constexpr u32 kPixelAlphaPixels = 0x1;
constexpr u32 kPixelAlpha = 0x2;
constexpr u32 kPixelFourCc = 0x4;
constexpr u32 kPixelRgb = 0x40;
constexpr u32 kPixelLuminance = 0x20000;
constexpr u32 kCaps2Cube = 0x200;
constexpr u32 kCaps2Faces = 0xFC00;
constexpr u32 kCaps2Volume = 0x200000;
constexpr u32 kDimensionTexture3d = 4;
constexpr u32 kMiscTextureCube = 0x4;
constexpr u32 kAlphaModePremultiplied = 2;
constexpr u32 kAlphaModeOpaque = 3;

// Assembles bytes lowest first whatever the host order, so header fields decode the same on every
// machine.
u32 Le32(const u8* p)
{
    return p[0] | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

// Packs the first character lowest, so FourCc("DXT1") equals what Le32 reads from those four bytes
// in a file; being constexpr it can serve as a case label.
constexpr u32 FourCc(const char (&code)[5])
{
    return u32(u8(code[0])) | u32(u8(code[1])) << 8 | u32(u8(code[2])) << 16 |
           u32(u8(code[3])) << 24;
}

DdsFormat Block(DdsBlock block, std::string name)
{
    DdsFormat f;
    f.encoding = DdsEncoding::kBlock;
    f.block = block;
    // DXT1 shows alpha only where a block uses its transparent colour (DdsSurfaceHasAlpha).
    f.alpha = block == DdsBlock::kDxt1 || block == DdsBlock::kDxt3 || block == DdsBlock::kDxt5 ||
              block == DdsBlock::kBc7;
    // Bits a pixel as stored: an 8-byte block covers 16 pixels, so DXT1 and BC4 take 4 bits, and
    // the 16-byte kinds take 8.
    f.storedBits =
        block == DdsBlock::kDxt1 || block == DdsBlock::kBc4 || block == DdsBlock::kBc4Signed ? 4
                                                                                             : 8;
    f.name = std::move(name);
    return f;
}

DdsFormat Masked(u32 bits, u32 r, u32 g, u32 b, u32 a, std::string name, bool grey = false)
{
    DdsFormat f;
    f.encoding = DdsEncoding::kMasked;
    f.pixelBytes = bits / 8;
    f.masks[0] = r, f.masks[1] = g, f.masks[2] = b, f.masks[3] = a;
    f.grey = grey;
    // Alpha here follows the alpha mask alone; DdsReadHeader may still clear it or mark it
    // premultiplied.
    f.alpha = a != 0;
    f.storedBits = bits;
    f.name = std::move(name);
    return f;
}

DdsFormat Wide(DdsEncoding encoding, u32 channels, std::string name)
{
    DdsFormat f;
    f.encoding = encoding;
    f.channels = channels;
    // Half and 16-bit unsigned samples take 2 bytes and floats take 4, so four half channels give
    // 8 bytes and 64 stored bits.
    f.pixelBytes = channels * (encoding == DdsEncoding::kFloat ? 4 : 2);
    // One channel reads as grey, and only four-channel layouts carry alpha, so a three-float
    // layout shows opaque.
    f.grey = channels == 1;
    f.alpha = channels == 4;
    f.storedBits = f.pixelBytes * 8;
    f.name = std::move(name);
    return f;
}

// The D3D-style name of a masked layout, highest bits first: "A8R8G8B8", "X1R5G5B5", "A8L8".
std::string MaskName(u32 bits, const u32 masks[4], bool luminance)
{
    struct Channel
    {
        u32 mask;
        char letter;
    };
    std::array<Channel, 4> channels{
        {{masks[0], luminance ? 'L' : 'R'}, {masks[1], 'G'}, {masks[2], 'B'}, {masks[3], 'A'}}};
    // For separate masks, the larger value holds the higher bits, so this puts channels highest
    // first; empty masks sort last, where the loop skips them.
    std::sort(channels.begin(), channels.end(),
              [](const Channel& a, const Channel& b) { return a.mask > b.mask; });
    std::string name;
    // top is the lowest bit of the channel named last, and any gap down to the next channel's high
    // bit becomes an X run. For X1R5G5B5 (16 bits, red 0x7C00) red's high bit is 15, so the name
    // starts "X1R5"; A8R8G8B8 has no gaps and no X.
    u32 top = bits;
    for (const Channel& c : channels) {
        if (c.mask == 0) continue;
        const u32 high = 32 - u32(std::countl_zero(c.mask));
        const u32 low = u32(std::countr_zero(c.mask));
        if (high < top) name += "X" + std::to_string(top - high);
        name += c.letter + std::to_string(std::popcount(c.mask));
        top = low;
    }
    if (top > 0 && !name.empty()) name += "X" + std::to_string(top);
    return name;
}

// A legacy header's pixel format (its 32 bytes at p); nothing for one this reader leaves alone.
std::optional<DdsFormat> LegacyFormat(const u8* p)
{
    const u32 flags = Le32(p + 4);
    const u32 code = Le32(p + 8);
    const u32 bits = Le32(p + 12);
    // The alpha mask counts only when a flag says there is alpha, so an RGB layout with an alpha
    // mask but no alpha flag decodes opaque and names those bits X.
    const u32 masks[4] = {Le32(p + 16), Le32(p + 20), Le32(p + 24),
                          (flags & (kPixelAlphaPixels | kPixelAlpha)) ? Le32(p + 28) : 0};
    if (flags & kPixelFourCc) {
        // One line a code, as a table.
        // clang-format off
        switch (code) {
        case FourCc("DXT1"): return Block(DdsBlock::kDxt1, "DXT1");
        // DXT2 and DXT4 decode as DXT3 and DXT5, with colour divided by alpha afterwards.
        case FourCc("DXT2"): {
            DdsFormat f = Block(DdsBlock::kDxt3, "DXT2 (premultiplied)");
            f.premultiplied = true;
            return f;
        }
        case FourCc("DXT3"): return Block(DdsBlock::kDxt3, "DXT3");
        case FourCc("DXT4"): {
            DdsFormat f = Block(DdsBlock::kDxt5, "DXT4 (premultiplied)");
            f.premultiplied = true;
            return f;
        }
        case FourCc("DXT5"): return Block(DdsBlock::kDxt5, "DXT5");
        // ATI1 and ATI2 read the same as BC4U and BC5U.
        case FourCc("ATI1"):
        case FourCc("BC4U"): return Block(DdsBlock::kBc4, "BC4 (grey)");
        case FourCc("BC4S"): return Block(DdsBlock::kBc4Signed, "BC4 signed (grey)");
        case FourCc("ATI2"):
        case FourCc("BC5U"): return Block(DdsBlock::kBc5, "BC5 (red/green)");
        case FourCc("BC5S"): return Block(DdsBlock::kBc5Signed, "BC5 signed (red/green)");
        // The numeric codes of the 16-bit and floating-point formats.
        case 36: return Wide(DdsEncoding::kUnorm16, 4, "A16B16G16R16");
        case 111: return Wide(DdsEncoding::kHalf, 1, "R16F");
        case 112: return Wide(DdsEncoding::kHalf, 2, "G16R16F (red/green)");
        case 113: return Wide(DdsEncoding::kHalf, 4, "A16B16G16R16F");
        case 114: return Wide(DdsEncoding::kFloat, 1, "R32F");
        case 115: return Wide(DdsEncoding::kFloat, 2, "G32R32F (red/green)");
        case 116: return Wide(DdsEncoding::kFloat, 4, "A32B32G32R32F");
        default: return std::nullopt;
        }
        // clang-format on
    }
    // Only whole-byte pixel sizes are taken, and any mask bit above the pixel size rejects the
    // header; the bits < 32 test keeps the shift below 32, since shifting a u32 by 32 is
    // undefined.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    for (u32 mask : masks) {
        if (bits < 32 && (mask >> bits) != 0) return std::nullopt;
    }
    // RGB is checked before luminance and alpha-only when several flags are set, and each kind
    // needs its main mask non-zero.
    if (flags & kPixelRgb) {
        if ((masks[0] | masks[1] | masks[2]) == 0) return std::nullopt;
        return Masked(bits, masks[0], masks[1], masks[2], masks[3], MaskName(bits, masks, false));
    }
    if (flags & kPixelLuminance) {
        if (masks[0] == 0) return std::nullopt;
        // Only the luminance and alpha masks decode; grey copies the luminance value into green
        // and blue.
        DdsFormat f = Masked(bits, masks[0], 0, 0, masks[3], MaskName(bits, masks, true), true);
        f.luminance = true;
        return f;
    }
    // Alpha-only layouts such as A8 have empty colour masks; ConvertRow shows their alpha as grey.
    if (flags & kPixelAlpha) {
        if (masks[3] == 0) return std::nullopt;
        return Masked(bits, 0, 0, 0, masks[3], MaskName(bits, masks, false));
    }
    return std::nullopt;
}

// The DXGI formats this reader decodes; their typeless forms read as the unsigned normalised.
std::optional<DdsFormat> DxgiFormat(u32 dxgi)
{
    // Byte masks lowest first, so in memory R8G8B8A8 is red, green, blue, alpha; the B8G8R8 cases
    // swap the red and blue masks.
    const u32 kRgba[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    // One line a format, as a table.
    // clang-format off
    switch (dxgi) {
    // sRGB variants decode exactly as their linear forms, and only the name records them.
    case 1:
    case 2: return Wide(DdsEncoding::kFloat, 4, "R32G32B32A32F");
    case 5:
    case 6: return Wide(DdsEncoding::kFloat, 3, "R32G32B32F");
    case 9:
    case 10: return Wide(DdsEncoding::kHalf, 4, "R16G16B16A16F");
    case 11: return Wide(DdsEncoding::kUnorm16, 4, "R16G16B16A16");
    case 16: return Wide(DdsEncoding::kFloat, 2, "R32G32F (red/green)");
    case 23:
    case 24: return Masked(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, "R10G10B10A2");
    case 27:
    case 28: return Masked(32, kRgba[0], kRgba[1], kRgba[2], kRgba[3], "R8G8B8A8");
    case 29: return Masked(32, kRgba[0], kRgba[1], kRgba[2], kRgba[3], "R8G8B8A8 (sRGB)");
    case 34: return Wide(DdsEncoding::kHalf, 2, "R16G16F (red/green)");
    case 41: return Wide(DdsEncoding::kFloat, 1, "R32F");
    case 48:
    case 49: return Masked(16, 0xFF, 0xFF00, 0, 0, "R8G8 (red/green)");
    case 54: return Wide(DdsEncoding::kHalf, 1, "R16F");
    case 53:
    // Single-channel normalised formats read as grey.
    case 56: return Masked(16, 0xFFFF, 0, 0, 0, "R16", true);
    case 60:
    case 61: return Masked(8, 0xFF, 0, 0, 0, "R8", true);
    case 65: return Masked(8, 0, 0, 0, 0xFF, "A8");
    case 70:
    case 71: return Block(DdsBlock::kDxt1, "BC1");
    case 72: return Block(DdsBlock::kDxt1, "BC1 (sRGB)");
    case 73:
    case 74: return Block(DdsBlock::kDxt3, "BC2");
    case 75: return Block(DdsBlock::kDxt3, "BC2 (sRGB)");
    case 76:
    case 77: return Block(DdsBlock::kDxt5, "BC3");
    case 78: return Block(DdsBlock::kDxt5, "BC3 (sRGB)");
    case 79:
    case 80: return Block(DdsBlock::kBc4, "BC4 (grey)");
    case 81: return Block(DdsBlock::kBc4Signed, "BC4 signed (grey)");
    case 82:
    case 83: return Block(DdsBlock::kBc5, "BC5 (red/green)");
    case 84: return Block(DdsBlock::kBc5Signed, "BC5 signed (red/green)");
    case 85: return Masked(16, 0xF800, 0x7E0, 0x1F, 0, "B5G6R5");
    case 86: return Masked(16, 0x7C00, 0x3E0, 0x1F, 0x8000, "B5G5R5A1");
    case 87:
    case 90: return Masked(32, kRgba[2], kRgba[1], kRgba[0], kRgba[3], "B8G8R8A8");
    case 88:
    case 92: return Masked(32, kRgba[2], kRgba[1], kRgba[0], 0, "B8G8R8X8");
    case 91: return Masked(32, kRgba[2], kRgba[1], kRgba[0], kRgba[3], "B8G8R8A8 (sRGB)");
    case 93: return Masked(32, kRgba[2], kRgba[1], kRgba[0], 0, "B8G8R8X8 (sRGB)");
    case 94:
    case 95: return Block(DdsBlock::kBc6h, "BC6H");
    case 96: return Block(DdsBlock::kBc6hSigned, "BC6H signed");
    case 97:
    case 98: return Block(DdsBlock::kBc7, "BC7");
    case 99: return Block(DdsBlock::kBc7, "BC7 (sRGB)");
    case 115: return Masked(16, 0xF00, 0xF0, 0xF, 0xF000, "B4G4R4A4");
    default: return std::nullopt;
    }
    // clang-format on
}

// 8-byte blocks for DXT1 and both BC4 kinds, and 16 for every other block kind.
u32 BlockBytes(DdsBlock block)
{
    switch (block) {
    case DdsBlock::kDxt1:
    case DdsBlock::kBc4:
    case DdsBlock::kBc4Signed:
        return 8;
    default:
        return 16;
    }
}

// The formats that need the tone map: half and float samples, and BC6H, which decodes to half
// floats.
bool FloatLike(const DdsFormat& f)
{
    return f.encoding == DdsEncoding::kHalf || f.encoding == DdsEncoding::kFloat ||
           (f.encoding == DdsEncoding::kBlock &&
            (f.block == DdsBlock::kBc6h || f.block == DdsBlock::kBc6hSigned));
}

// Whether a DXT1 block shows its fourth colour, the transparent one of the three-colour mode.
bool UsesTransparency(const u8* block)
{
    // In DXT1, c0 <= c1 selects the three-colour mode, where index 3 is transparent; with c0 > c1
    // index 3 is an opaque colour, so no pixel can be transparent.
    const u32 c0 = block[0] | u32(block[1]) << 8;
    const u32 c1 = block[2] | u32(block[3]) << 8;
    if (c0 > c1) return false;
    // Bytes 4 to 7 hold sixteen 2-bit indices, and any index of 3 is a transparent pixel.
    for (int i = 4; i < 8; ++i) {
        for (int shift = 0; shift < 8; shift += 2) {
            if ((block[i] >> shift & 3) == 3) return true;
        }
    }
    return false;
}

// Every 16-bit half mapped to float once, built on first use and shared afterwards; a
// function-local static is initialised only once, even with concurrent callers.
const std::array<float, 65536>& HalfTable()
{
    static const std::array<float, 65536> table = [] {
        std::array<float, 65536> t{};
        for (u32 h = 0; h < 65536; ++h) {
            const u32 sign = h >> 15, exponent = h >> 10 & 31, mantissa = h & 0x3FF;
            u32 bits;
            // Subnormal halves are the mantissa times 2^-24, so mantissa 1 gives about 5.96e-8.
            if (exponent == 0) {
                const float value = float(mantissa) * (1.0f / 16777216.0f);
                t[h] = sign ? -value : value;
                continue;
            }
            // Exponent 31 keeps infinities and NaNs, NaN payload bits included.
            if (exponent == 31)
                bits = sign << 31 | 0x7F800000 | mantissa << 13;
            else
                bits = sign << 31 | (exponent + 112) << 23 | mantissa << 13;
            t[h] = std::bit_cast<float>(bits);
        }
        return t;
    }();
    return table;
}

u16 Le16(const u8* p)
{
    return u16(p[0] | p[1] << 8);
}

// A signed block value -127..127 (-128 reads as -127) mapped from -1..1 to 0..255.
u8 SignedByte(u8 stored)
{
    // -128 is raised to -127 so both ends map evenly: -127 gives 0, 0 gives (127*255+127)/254 =
    // 128, and 127 gives 255.
    const int v = std::max(int(static_cast<std::int8_t>(stored)), -127);
    return u8(((v + 127) * 255 + 127) / 254);
}

// A channel of any width taken to 8 bits: narrower ones repeat their high bits, as everywhere in
// Vistrel; wider ones are rounded.
u8 ToByte(u32 value, u32 bits)
{
    if (bits <= 8) return u8(ScaleChannel(value, bits, 8));
    // Wider channels round to nearest: a 16-bit 32768 gives (32768*255 + 32767)/65535 = 128, and
    // 65535 gives 255.
    const u64 top = (u64(1) << bits) - 1;
    return u8((u64(value) * 255 + top / 2) / top);
}

// Colour divided by alpha, for premultiplied data.
u8 Unpremultiply(u8 colour, u8 alpha)
{
    // Zero alpha leaves no colour to recover, so it gives black. Division rounds and is capped at
    // 255: colour 64 over alpha 128 gives 128, while colour 200 over alpha 100 would give 510 and
    // is held at 255.
    if (alpha == 0) return 0;
    return u8(std::min(255u, (u32(colour) * 255 + alpha / 2u) / alpha));
}

struct RowTarget
{
    u8* display; // one row, 4 bytes a pixel
    u8* alpha;   // one row or null
};

void Put(const RowTarget& t, u32 x, u8 r, u8 g, u8 b, u8 a, bool premultiplied)
{
    if (premultiplied) {
        r = Unpremultiply(r, a);
        g = Unpremultiply(g, a);
        b = Unpremultiply(b, a);
    }
    u8* p = t.display + u64(x) * 4;
    // Display bytes are blue, green, red and a zero fourth byte; alpha goes only to the separate
    // plane.
    p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
    if (t.alpha) t.alpha[x] = a;
}

// Float samples of a pixel: red, green, blue, alpha (1 without alpha).
struct FloatPixel
{
    double c[4];
};

FloatPixel ReadFloatPixel(const DdsFormat& f, const u8* p)
{
    // Missing channels keep these defaults, so two-channel layouts show blue 0, and layouts
    // without a fourth channel show alpha 1.
    FloatPixel out{{0, 0, 0, 1}};
    const auto& half = HalfTable();
    for (u32 i = 0; i < f.channels; ++i) {
        // Each sample is a little-endian half looked up in HalfTable, or a little-endian float
        // reinterpreted bit for bit.
        out.c[i] = f.encoding == DdsEncoding::kHalf ? double(half[Le16(p + 2 * i)])
                                                    : double(std::bit_cast<float>(Le32(p + 4 * i)));
    }
    if (f.grey) out.c[1] = out.c[2] = out.c[0];
    // Premultiplied colour is divided in linear light, before the tone map sees it.
    if (f.premultiplied) {
        for (int i = 0; i < 3; ++i)
            out.c[i] = out.c[3] > 0 ? out.c[i] / out.c[3] : 0;
    }
    return out;
}

void NoteBrightestOf(const FloatPixel& px, double& brightest)
{
    // Only colour samples count; alpha never raises the brightest value the tone map is built
    // from.
    for (int i = 0; i < 3; ++i)
        NoteBrightest(brightest, px.c[i]);
}

void PutFloat(const RowTarget& t, u32 x, FloatPixel px, const FloatToneMap& tone,
              const FloatByteEncoder& encode)
{
    tone.Apply(px.c[0], px.c[1], px.c[2]);
    // ReadFloatPixel has already undone premultiplication, so Put is told the colour is straight.
    Put(t, x, encode(px.c[0]), encode(px.c[1]), encode(px.c[2]), FloatAlphaByte(px.c[3]), false);
}

struct Channel
{
    // A channel's mask with its lowest set bit as shift and its set-bit count as width.
    u32 mask, shift, bits;
};

// Converts one stored row of an uncompressed format.
void ConvertRow(const DdsFormat& f, const u8* src, u32 width, const RowTarget& t,
                const FloatToneMap* tone)
{
    // tone must be non-null for the half and float encodings; DdsDecodeSurface sets it for every
    // FloatLike format.
    switch (f.encoding) {
    case DdsEncoding::kMasked: {
        Channel ch[4];
        for (int i = 0; i < 4; ++i) {
            const u32 m = f.masks[i];
            // An empty mask gets shift 0 and width 0 and is never read below.
            ch[i] = {m, m ? u32(std::countr_zero(m)) : 0, u32(std::popcount(m))};
        }
        const bool alphaOnly = (f.masks[0] | f.masks[1] | f.masks[2]) == 0;
        for (u32 x = 0; x < width; ++x) {
            const u8* p = src + u64(x) * f.pixelBytes;
            // Pixels are little-endian words of pixelBytes bytes, so a 24-bit pixel reads three
            // bytes and the top byte stays zero.
            u32 word = 0;
            for (u32 i = 0; i < f.pixelBytes; ++i)
                word |= u32(p[i]) << (8 * i);
            u8 v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = ch[i].mask ? ToByte((word & ch[i].mask) >> ch[i].shift, ch[i].bits) : 0;
            // No alpha mask means opaque.
            if (!ch[3].mask) v[3] = 255;
            if (f.grey) v[1] = v[2] = v[0];
            // Alpha-only layouts show their alpha as a grey picture as well as in the alpha plane.
            if (alphaOnly) v[0] = v[1] = v[2] = v[3];
            Put(t, x, v[0], v[1], v[2], v[3], f.premultiplied);
        }
        return;
    }
    case DdsEncoding::kUnorm16:
        for (u32 x = 0; x < width; ++x) {
            const u8* p = src + u64(x) * f.pixelBytes;
            u8 v[4] = {0, 0, 0, 255};
            for (u32 i = 0; i < f.channels; ++i)
                v[i] = ToByte(Le16(p + 2 * i), 16);
            if (f.grey) v[1] = v[2] = v[0];
            Put(t, x, v[0], v[1], v[2], v[3], f.premultiplied);
        }
        return;
    // Half and float pixels go through the one tone map built from the whole surface's brightest
    // sample.
    case DdsEncoding::kHalf:
    case DdsEncoding::kFloat: {
        const FloatByteEncoder& encode = FloatByteEncoder::For(FloatTransfer::kLinear);
        for (u32 x = 0; x < width; ++x)
            PutFloat(t, x, ReadFloatPixel(f, src + u64(x) * f.pixelBytes), *tone, encode);
        return;
    }
    // Block formats never convert here; they go through DecodeBlockRows and ConvertBlockRow.
    case DdsEncoding::kBlock:
        return;
    }
}

// The DXT kinds go to DecodeDxt before this is asked, so the default covers BC7.
BcFormat BcFormatOf(DdsBlock block)
{
    switch (block) {
    case DdsBlock::kBc4:
        return BcFormat::Bc4Unorm;
    case DdsBlock::kBc4Signed:
        return BcFormat::Bc4Snorm;
    case DdsBlock::kBc5:
        return BcFormat::Bc5Unorm;
    case DdsBlock::kBc5Signed:
        return BcFormat::Bc5Snorm;
    case DdsBlock::kBc6h:
        return BcFormat::Bc6hUf16;
    case DdsBlock::kBc6hSigned:
        return BcFormat::Bc6hSf16;
    default:
        return BcFormat::Bc7;
    }
}

bool IsDxt(DdsBlock block)
{
    return block == DdsBlock::kDxt1 || block == DdsBlock::kDxt3 || block == DdsBlock::kDxt5;
}

DxtFormat DxtFormatOf(DdsBlock block)
{
    return block == DdsBlock::kDxt1
               ? DxtFormat::Dxt1
               : (block == DdsBlock::kDxt3 ? DxtFormat::Dxt3 : DxtFormat::Dxt5);
}

// Decodes the block rows [first, last) into strip (4 rows of width pixels of the decoder's own
// pixel size, top row first); gives the picture rows they cover.
bool DecodeBlockRows(const DdsFormat& f, const u8* data, u32 width, u32 height, u32 blockRow,
                     u8* strip, u64 stripPitch, u32& rows)
{
    // Bytes in one row of blocks: width 5 in DXT1 is 2 blocks of 8, so 16 bytes.
    const u64 rowBytes = u64((width + 3) / 4) * BlockBytes(f.block);
    // The last block row may cover fewer picture rows: height 6 gives 4 rows, then 2.
    rows = std::min(4u, height - 4 * blockRow);
    const u8* blocks = data + u64(blockRow) * rowBytes;
    // DXT kinds decode to 32-bit words, and the others to the BC decoder's own pixel size, which
    // StripPixelBytes has to match for the strip pitch to fit.
    if (IsDxt(f.block))
        return DecodeDxt(blocks, width, rows, DxtFormatOf(f.block), reinterpret_cast<u32*>(strip),
                         size_t(stripPitch));
    return DecodeBc(blocks, width, rows, BcFormatOf(f.block), strip, size_t(stripPitch), 1);
}

u64 StripPixelBytes(const DdsFormat& f)
{
    return IsDxt(f.block) ? 4 : BcPixelBytes(BcFormatOf(f.block));
}

// Converts one decoded row of a block format.
void ConvertBlockRow(const DdsFormat& f, const u8* src, u32 width, const RowTarget& t,
                     const FloatToneMap* tone)
{
    // tone must be non-null for BC6H, which DdsDecodeSurface ensures through FloatLike.
    switch (f.block) {
    case DdsBlock::kDxt1:
    case DdsBlock::kDxt3:
    case DdsBlock::kDxt5:
        // 0xAARRGGBB words: the display word is the word without its alpha byte.
        if (!f.premultiplied) {
            for (u32 x = 0; x < width; ++x) {
                u32 word;
                std::memcpy(&word, src + u64(x) * 4, 4);
                // Masking off the alpha byte leaves a zero fourth byte, the layout Put writes, so
                // straight-alpha rows copy word by word.
                const u32 colour = word & 0xFFFFFF;
                std::memcpy(t.display + u64(x) * 4, &colour, 4);
                if (t.alpha) t.alpha[x] = u8(word >> 24);
            }
            return;
        }
        for (u32 x = 0; x < width; ++x) {
            const u8* p = src + u64(x) * 4;
            // In memory the decoded bytes are blue, green, red, alpha.
            Put(t, x, p[2], p[1], p[0], p[3], true);
        }
        return;
    case DdsBlock::kBc4:
        for (u32 x = 0; x < width; ++x)
            Put(t, x, src[x], src[x], src[x], 255, false);
        return;
    case DdsBlock::kBc4Signed:
        for (u32 x = 0; x < width; ++x) {
            const u8 v = SignedByte(src[x]);
            Put(t, x, v, v, v, 255, false);
        }
        return;
    case DdsBlock::kBc5:
        for (u32 x = 0; x < width; ++x)
            Put(t, x, src[2 * x], src[2 * x + 1], 0, 255, false);
        return;
    case DdsBlock::kBc5Signed:
        for (u32 x = 0; x < width; ++x)
            Put(t, x, SignedByte(src[2 * x]), SignedByte(src[2 * x + 1]), 0, 255, false);
        return;
    case DdsBlock::kBc6h:
    case DdsBlock::kBc6hSigned: {
        const FloatByteEncoder& encode = FloatByteEncoder::For(FloatTransfer::kLinear);
        const auto& half = HalfTable();
        for (u32 x = 0; x < width; ++x) {
            // BC6H decodes to three halves, 6 bytes a pixel, with no alpha.
            const u8* p = src + u64(x) * 6;
            FloatPixel px{{half[Le16(p)], half[Le16(p + 2)], half[Le16(p + 4)], 1}};
            PutFloat(t, x, px, *tone, encode);
        }
        return;
    }
    case DdsBlock::kBc7:
        // Red, green, blue, alpha bytes.
        if (!f.premultiplied) {
            for (u32 x = 0; x < width; ++x) {
                const u8* p = src + u64(x) * 4;
                // Packed as 0x00RRGGBB like the DXT words, so the copied bytes match Put's order.
                const u32 colour = u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
                std::memcpy(t.display + u64(x) * 4, &colour, 4);
                if (t.alpha) t.alpha[x] = p[3];
            }
            return;
        }
        for (u32 x = 0; x < width; ++x) {
            const u8* p = src + u64(x) * 4;
            Put(t, x, p[0], p[1], p[2], p[3], true);
        }
        return;
    }
}

// The brightest finite colour sample of a floating-point surface, found band by band.
std::optional<double> Brightest(const DdsFormat& f, const u8* data, u32 width, u32 height)
{
    // The maximum starts at 0, so a surface with nothing brighter reports 0.
    double brightest = 0;
    std::mutex mutex;
    bool ok = true;
    if (f.encoding == DdsEncoding::kBlock) {
        const u32 blockRows = (height + 3) / 4;
        // Bands may run at once, so each keeps its own maximum and merges it under the mutex.
        ParallelRows(blockRows, u64(width) * 4, kParallelMinPixels, [&](u32 first, u32 last) {
            // A BC6H strip: 4 rows of width pixels at 6 bytes each.
            std::vector<u8> strip(u64(width) * 4 * 6);
            double local = 0;
            bool decoded = true;
            // A failed decode stops this band, and the merged flag then makes the whole answer
            // empty.
            for (u32 by = first; by < last && decoded; ++by) {
                u32 rows = 0;
                decoded =
                    DecodeBlockRows(f, data, width, height, by, strip.data(), u64(width) * 6, rows);
                // rows*width*3 halves are every colour sample of the decoded rows.
                for (u64 i = 0; decoded && i < u64(rows) * width * 3; ++i)
                    NoteBrightest(local, HalfTable()[Le16(strip.data() + 2 * i)]);
            }
            const std::lock_guard lock(mutex);
            brightest = std::max(brightest, local);
            ok = ok && decoded;
        });
    } else {
        const u64 rowBytes = u64(width) * f.pixelBytes;
        ParallelRows(height, width, kParallelMinPixels, [&](u32 first, u32 last) {
            double local = 0;
            for (u32 y = first; y < last; ++y) {
                for (u32 x = 0; x < width; ++x)
                    NoteBrightestOf(ReadFloatPixel(f, data + y * rowBytes + u64(x) * f.pixelBytes),
                                    local);
            }
            const std::lock_guard lock(mutex);
            brightest = std::max(brightest, local);
        });
    }
    if (!ok) return std::nullopt;
    return brightest;
}

} // namespace

u64 DdsSurfaceBytes(const DdsFormat& format, u32 width, u32 height)
{
    // Blocks cover 4x4 pixels, with partial blocks rounded up: a 5x3 DXT1 surface is 2x1 blocks of
    // 8 bytes, so 16 bytes.
    if (format.encoding == DdsEncoding::kBlock)
        return (u64(width) + 3) / 4 * ((u64(height) + 3) / 4) * BlockBytes(format.block);
    return u64(width) * height * format.pixelBytes;
}

u64 DdsInfo::LevelBytes(u32 level) const
{
    return DdsSurfaceBytes(format, LevelWidth(level), LevelHeight(level));
}

// A frame's bytes are every mip level of one face or slice, summed; DdsReadHeader multiplies this
// by the frame count.
u64 DdsInfo::FrameBytes() const
{
    u64 total = 0;
    for (u32 level = 0; level < levels; ++level)
        total += LevelBytes(level);
    return total;
}

std::optional<DdsInfo> DdsReadHeader(const u8* header, u64 headerBytes, u64 fileSize)
{
    // Requires the "DDS " magic and a header-size field of 124; the length checks come first so
    // nothing past headerBytes is read.
    if (!header || headerBytes < kDdsHeaderBytes || fileSize < kDdsHeaderBytes ||
        std::memcmp(header, "DDS ", 4) != 0 || Le32(header + 4) != 124)
        return std::nullopt;
    DdsInfo info;
    const u32 flags = Le32(header + 8);
    info.height = Le32(header + 12);
    info.width = Le32(header + 16);
    const u32 depth = Le32(header + 24);
    const u32 mipCount = Le32(header + 28);
    // Per the DDS layout, the pixel format starts at byte 76 of the file and caps2 at byte 112.
    const u8* pixelFormat = header + 76;
    const u32 caps2 = Le32(header + 112);
    info.dataOffset = kDdsHeaderBytes;

    // The extension header follows only when the FourCC is "DX10", and it must also lie inside
    // headerBytes.
    const bool extended =
        (Le32(pixelFormat + 4) & kPixelFourCc) && Le32(pixelFormat + 8) == FourCc("DX10");
    u32 arraySize = 1;
    if (extended) {
        if (headerBytes < kDdsHeaderBytes + kDdsExtensionBytes) return std::nullopt;
        const u8* ext = header + kDdsHeaderBytes;
        std::optional<DdsFormat> format = DxgiFormat(Le32(ext));
        // 3D textures are rejected here by dimension, as well as by the volume cap below.
        if (!format || Le32(ext + 4) == kDimensionTexture3d) return std::nullopt;
        info.format = std::move(*format);
        info.cube = (Le32(ext + 8) & kMiscTextureCube) != 0;
        // An array size of 0 counts as 1.
        arraySize = std::max(1u, Le32(ext + 12));
        // Opaque clears alpha, while premultiplied is marked only on formats that carry alpha, so
        // it has no effect on BC5, for instance.
        const u32 alphaMode = Le32(ext + 16) & 7;
        if (alphaMode == kAlphaModeOpaque) info.format.alpha = false;
        if (alphaMode == kAlphaModePremultiplied && info.format.alpha)
            info.format.premultiplied = true;
        info.dataOffset += kDdsExtensionBytes;
    } else {
        std::optional<DdsFormat> format = LegacyFormat(pixelFormat);
        if (!format) return std::nullopt;
        info.format = std::move(*format);
        // Legacy headers have no arrays, and their cube flag comes from caps2.
        info.cube = (caps2 & kCaps2Cube) != 0;
    }
    // Volumes are left alone; a depth of 0 or 1 is a flat picture.
    if ((caps2 & kCaps2Volume) && depth > 1) return std::nullopt;

    // Zero sizes, and any side or area past the DXT decoder's limits, are rejected before anything
    // is multiplied by them.
    if (info.width == 0 || info.height == 0 || info.width > kDxtMaxSide ||
        info.height > kDxtMaxSide || u64(info.width) * info.height > kDxtMaxPixels)
        return std::nullopt;
    // A full mip chain has bit_width(larger side) levels, so 256x64 allows 9; a missing or zero
    // mip count means one level.
    const u32 chain = u32(std::bit_width(std::max(info.width, info.height)));
    info.levels = (flags & kFlagMipCount) && mipCount > 0 ? mipCount : 1;
    if (info.levels > chain) return std::nullopt;

    u64 faces = 1;
    // Legacy cubes may list fewer than six faces and count only the face bits set; a cube flag
    // with no face bits gives 0 frames and is rejected.
    if (info.cube) faces = extended ? 6 : u64(std::popcount(caps2 & kCaps2Faces));
    const u64 frames = faces * arraySize;
    if (frames == 0 || frames > kDdsMaxFrames) return std::nullopt;
    info.frames = u32(frames);

    // Pixels of every level across all frames are bounded before any decode begins.
    u64 framePixels = 0;
    for (u32 level = 0; level < info.levels; ++level)
        framePixels += u64(info.LevelWidth(level)) * info.LevelHeight(level);
    if (framePixels * frames > kDdsMaxTotalPixels) return std::nullopt;
    // The offset is compared first so fileSize - dataOffset cannot wrap; every frame's full chain
    // must then fit after it.
    if (info.dataOffset > fileSize || info.FrameBytes() * frames > fileSize - info.dataOffset)
        return std::nullopt;
    return info;
}

bool DdsSurfaceHasAlpha(const DdsFormat& format, const u8* data, u32 width, u32 height)
{
    // Formats with alpha report it without reading the data, except DXT1, whose alpha exists only
    // where some block uses the transparent index.
    if (!format.alpha) return false;
    if (format.encoding != DdsEncoding::kBlock || format.block != DdsBlock::kDxt1) return true;
    const u64 bytes = DdsSurfaceBytes(format, width, height);
    // Steps over every 8-byte block, so data must hold DdsSurfaceBytes bytes.
    for (u64 at = 0; at < bytes; at += 8) {
        if (UsesTransparency(data + at)) return true;
    }
    return false;
}

bool DdsDecodeSurface(const DdsFormat& f, const u8* data, u32 width, u32 height, u8* display,
                      u64 stride, u8* alpha, u64 alphaStride)
{
    // Rejects a stride too small for 4 bytes a pixel, or an alpha stride below one byte a pixel.
    if (!data || !display || width == 0 || height == 0 || stride < u64(width) * 4 ||
        (alpha && alphaStride < width))
        return false;
    // Stored rows run top first but display rows bottom first: with height 4, picture row 0 lands
    // in display row 3.
    auto target = [&](u32 y) {
        const u64 row = height - 1 - y;
        return RowTarget{display + row * stride, alpha ? alpha + row * alphaStride : nullptr};
    };
    std::optional<FloatToneMap> tone;
    // The brightest sample is found over the whole surface before any row converts, so every band
    // uses the same tone map; a failed BC6H decode here fails the whole surface.
    if (FloatLike(f)) {
        const std::optional<double> brightest = Brightest(f, data, width, height);
        if (!brightest) return false;
        tone.emplace(*brightest);
    }
    const FloatToneMap* toneMap = tone ? &*tone : nullptr;

    if (f.encoding != DdsEncoding::kBlock) {
        const u64 rowBytes = u64(width) * f.pixelBytes;
        ParallelRows(height, width, kParallelMinPixels, [&](u32 first, u32 last) {
            for (u32 y = first; y < last; ++y)
                ConvertRow(f, data + y * rowBytes, width, target(y), toneMap);
        });
        return true;
    }
    // One decoded row of the strip, sized by the decoder's pixel size rather than the display's 4
    // bytes.
    const u64 stripPitch = u64(width) * StripPixelBytes(f);
    // Bands may run at once and any of them may clear the flag; a failing band stops only itself,
    // the others finish, and the result is false.
    std::atomic<bool> ok = true;
    // One block row at a time through a small strip keeps the decode in cache.
    ParallelRows((height + 3) / 4, u64(width) * 4, kParallelMinPixels, [&](u32 first, u32 last) {
        std::vector<u8> strip(stripPitch * 4);
        for (u32 by = first; by < last; ++by) {
            u32 rows = 0;
            if (!DecodeBlockRows(f, data, width, height, by, strip.data(), stripPitch, rows)) {
                ok = false;
                return;
            }
            // 4*by + r is the picture row, which target flips to the display row.
            for (u32 r = 0; r < rows; ++r)
                ConvertBlockRow(f, strip.data() + r * stripPitch, width, target(4 * by + r),
                                toneMap);
        }
    });
    return ok;
}

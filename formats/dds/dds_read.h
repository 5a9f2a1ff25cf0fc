#pragma once
// Vistrel's DirectDraw surface reader: the header (the legacy one with its FourCC or pixel masks,
// and the extension header that names a DXGI format), where each stored surface lies, and the
// decode of one surface into a display bitmap and alpha plane. Pure pixel work over bytes in
// memory; no Qt.
//
// Display rules: one-channel formats (BC4, R8, R16, luminance, R16F, R32F) show as grey, two-
// channel ones (BC5, R8G8, the two-channel floats) as red and green with blue 0; signed values
// -1..1 map to 0..255; floating-point data and BC6H go through the shared floating-point rule
// (linear light through the sRGB curve, brighter pictures tone-mapped by their brightest value);
// sRGB data stays as stored; channels wider than 8 bits are rounded to 8, narrower ones repeat
// their high bits; premultiplied colour (DXT2, DXT4, an extension header that says so) is divided
// by its alpha. An alpha-only surface shows its alpha as grey too.

#include "framework/types.h"

#include <optional>
#include <string>

// The legacy header with its magic, and the extension header that may follow it.
inline constexpr u32 kDdsHeaderBytes = 128;
inline constexpr u32 kDdsExtensionBytes = 20;

// Limits beyond the size limits of every decoder (65536 a side, 268435456 pixels at level 0):
// the faces and slices a file may hold, and the pixels of all its surfaces together (2 GiB of
// display bitmaps).
inline constexpr u32 kDdsMaxFrames = 2048;
inline constexpr u64 kDdsMaxTotalPixels = u64(1) << 29;

enum class DdsEncoding
{
    kMasked,  // up to 4 bytes a pixel, channels by masks of the little-endian word
    kUnorm16, // 16-bit unsigned normalised channels
    kHalf,    // 16-bit floating-point channels
    kFloat,   // 32-bit floating-point channels
    kBlock,   // 4 x 4 blocks
};

enum class DdsBlock
{
    kDxt1,
    kDxt3,
    kDxt5,
    kBc4,
    kBc4Signed,
    kBc5,
    kBc5Signed,
    kBc6h,
    kBc6hSigned,
    kBc7,
};

struct DdsFormat
{
    DdsEncoding encoding = DdsEncoding::kMasked;
    DdsBlock block = DdsBlock::kDxt1;
    // Uncompressed encodings: bytes of one pixel; channels (red, green, blue, alpha in memory
    // order) for the 16- and 32-bit ones.
    u32 pixelBytes = 0;
    u32 channels = 0;
    // kMasked: red, green, blue, alpha masks.
    u32 masks[4] = {};
    bool grey = false;      // the first channel shown as grey
    bool luminance = false; // a legacy luminance layout: its first mask is no red channel
    bool alpha = false;
    bool premultiplied = false;
    // Bits a pixel takes in the file (4 or 8 for the block formats).
    u32 storedBits = 0;
    // The description: "DXT5", "BC7 (sRGB)", "BC5 (red/green)", "A8R8G8B8", "R16G16B16A16F".
    std::string name;
};

struct DdsInfo
{
    u32 width = 0;
    u32 height = 0;
    u32 levels = 1;
    // Cube faces times array slices; the surfaces are stored frame by frame, each frame's levels
    // largest first.
    u32 frames = 1;
    bool cube = false;
    DdsFormat format;
    // Where the first surface starts, counted from the magic.
    u64 dataOffset = 0;

    u32 LevelWidth(u32 level) const { return level < 32 && (width >> level) ? width >> level : 1; }
    u32 LevelHeight(u32 level) const
    {
        return level < 32 && (height >> level) ? height >> level : 1;
    }
    u64 LevelBytes(u32 level) const;
    // Bytes of one frame's levels.
    u64 FrameBytes() const;
};

// The stored bytes of a width x height surface of the format.
u64 DdsSurfaceBytes(const DdsFormat& format, u32 width, u32 height);

// The file described by its first bytes (at least kDdsHeaderBytes, and kDdsExtensionBytes more
// when the FourCC is "DX10"), fileSize bytes long in all. Nothing for another file, a layout this
// reader does not decode (volumes, palettes, YUV, other DXGI formats), sizes and counts beyond the
// limits or what the size allows, or surfaces that do not fit in the file. Every check is made
// in 64 bits before anything is allocated.
std::optional<DdsInfo> DdsReadHeader(const u8* header, u64 headerBytes, u64 fileSize);

// Whether a stored surface has alpha to show: the format's alpha, and for DXT1 only when one of
// its blocks uses the transparent colour.
bool DdsSurfaceHasAlpha(const DdsFormat& format, const u8* data, u32 width, u32 height);

// Decodes one stored surface (DdsSurfaceBytes bytes at data) into a 32-bit display bitmap of
// width x height (blue, green, red, unused byte; bottom row first; rows stride bytes apart)
// and, when alpha is not null, its alpha plane (bottom row first, alphaStride bytes a row). Big
// surfaces are decoded in bands of rows on worker threads; the result does not depend on them.
bool DdsDecodeSurface(const DdsFormat& format, const u8* data, u32 width, u32 height, u8* display,
                      u64 stride, u8* alpha, u64 alphaStride);

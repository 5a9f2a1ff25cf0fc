#pragma once
// The Sun raster decoder, over a whole file in memory: 8 bits through the colour map (or grey
// without one), 1 bit through a colour map, 24 and 32 bits in either channel order, stored or
// run-length encoded. 1-bit pictures without a colour map are left to the library.

#include "framework/types.h"

#include <QByteArrayView>

#include <array>
#include <optional>

struct SunRasterLayout
{
    u32 width = 0;
    u32 height = 0;
    u32 depth = 0;
    // Type 3: red, green, blue in place of blue, green, red.
    bool rgbOrder = false;
    bool runLength = false;
    // Indexed pictures: entries red | green << 8 | blue << 16.
    u32 paletteSize = 0;
    std::array<u32, 256> palette{};
    u64 dataOffset = 0;
    u64 dataEnd = 0;

    // 32-bit pixels carry a fourth byte, read as alpha.
    bool HasAlpha() const { return depth == 32; }
};

// The layout of a file this decoder reads; nothing for another file, an unsupported layout, a
// size beyond 65536 a side or 268435456 pixels, or too few bytes to hold the picture.
std::optional<SunRasterLayout> SunRasterReadHeader(QByteArrayView bytes);

// Decodes the picture into a 32-bit display bitmap of the layout's size (blue, green, red,
// unused byte; bottom row first; stride bytes apart) and, for 32-bit pictures, into the alpha
// plane (bottom row first, alphaStride bytes apart). A fourth byte that is zero everywhere is
// padding: the alpha plane is then opaque. False when the data ends early.
bool SunRasterDecode(QByteArrayView bytes, const SunRasterLayout& layout, u8* pixels, u64 stride,
                     u8* alpha, u64 alphaStride);

#pragma once
// The DirectDraw surface decoder for block-compressed pictures (FourCC DXT1, DXT3, DXT5), over a
// whole file in memory: the first picture (the top mip level; the first face or slice) at its
// full size, partly filled edge blocks included. Other surfaces are left to the library.

#include "formats/texture/dxt/dxt.h"
#include "framework/types.h"

#include <QByteArrayView>

#include <optional>

struct DdsLayout
{
    u32 width = 0;
    u32 height = 0;
    DxtFormat format = DxtFormat::Dxt1;
    // DXT3 and DXT5 always; DXT1 when a block uses its transparent colour.
    bool alpha = false;
    u64 dataOffset = 0;
};

// The layout of a block-compressed file this decoder reads; nothing for another file, another
// pixel format, a size beyond 65536 a side or 268435456 pixels, or data shorter than the blocks.
std::optional<DdsLayout> DdsReadHeader(QByteArrayView bytes);

// Decodes the picture into a 32-bit display bitmap of the layout's size (blue, green, red,
// unused byte; bottom row first; stride bytes apart, at least width x 4) and, when the layout
// has alpha, into the alpha plane (bottom row first, alphaStride bytes apart).
bool DdsDecode(QByteArrayView bytes, const DdsLayout& layout, u8* pixels, u64 stride, u8* alpha,
               u64 alphaStride);

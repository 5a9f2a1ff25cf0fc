#pragma once
// The PCX decoder, over a whole file in memory. It reads every layout writers produce: 1 bit in
// 1 to 4 planes and 2 or 4 bits in one plane (header palette), 8 bits in one plane (the
// 256-colour palette behind the pixels, or grey without one) and 8 bits in 3 planes (true
// colour), run-length encoded or stored.

#include "framework/types.h"

#include <QByteArrayView>

#include <array>
#include <optional>

struct PcxLayout
{
    u32 width = 0;
    u32 height = 0;
    u32 bitsPerPlane = 0;
    u32 planes = 0;
    // Bytes of one plane's line as stored; may exceed what the width needs.
    u32 bytesPerLine = 0;
    bool runLength = true;
    // Indexed pictures: paletteSize entries, red | green << 8 | blue << 16. 0 for true colour.
    u32 paletteSize = 0;
    std::array<u32, 256> palette{};
    // Where the pixel data ends: before the 256-colour palette, or the end of the file.
    u64 dataEnd = 0;

    u32 SourceBits() const { return bitsPerPlane * planes; }
};

inline constexpr u64 kPcxHeaderSize = 128;

// The layout of a file this decoder can read; nothing for another file, an unsupported layout,
// a size beyond 65536 a side or 268435456 pixels, or too few bytes to hold the picture.
std::optional<PcxLayout> PcxReadHeader(QByteArrayView bytes);

// Decodes the picture into a 32-bit display bitmap of the layout's size (blue, green, red,
// unused byte; bottom row first; stride bytes apart). False when the data ends early; the rows
// written by then stay.
bool PcxDecode(QByteArrayView bytes, const PcxLayout& layout, u8* pixels, u64 stride);

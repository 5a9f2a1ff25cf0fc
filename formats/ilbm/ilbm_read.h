#pragma once
// The Amiga interleaved bitmap decoder (IFF "FORM ILBM", and the chunky "FORM PBM "), over a
// whole file in memory: 1 to 8 bit planes through the colour map, hold-and-modify (6 and 8
// planes), extra half-brite, 24 and 32-plane true colour, uncompressed or ByteRun1, with the
// mask plane or the transparent colour as alpha.

#include "framework/types.h"

#include <QByteArrayView>

#include <array>
#include <optional>

struct IlbmLayout
{
    enum class Mode
    {
        kIndexed,    // through the palette
        kHalfBrite,  // 64 colours: the 32 of the palette, then each at half brightness
        kHoldModify, // each pixel a palette colour or its left neighbour with one channel changed
        kTrueColour, // 24 planes (red, green, blue; 8 each), 32 with alpha
    };

    u32 width = 0;
    u32 height = 0;
    u32 planes = 0;
    Mode mode = Mode::kIndexed;
    // "FORM PBM ": one byte per pixel in place of planes.
    bool chunky = false;
    bool byteRun = false;
    // A mask plane follows each line's planes.
    bool maskPlane = false;
    // The palette index that is transparent, or -1.
    i32 transparentIndex = -1;
    // red | green << 8 | blue << 16; paletteSize entries are meaningful.
    u32 paletteSize = 0;
    std::array<u32, 256> palette{};
    // The BODY chunk's data, clipped to the file.
    u64 bodyOffset = 0;
    u64 bodySize = 0;

    bool HasAlpha() const;
};

// The layout of a file this decoder can read; nothing for another file, an unsupported layout,
// a size beyond 65536 a side or 268435456 pixels, or a body too small for the picture.
std::optional<IlbmLayout> IlbmReadHeader(QByteArrayView bytes);

// Decodes the picture into a 32-bit display bitmap of the layout's size (blue, green, red,
// unused byte; bottom row first; stride bytes apart) and, when the layout has alpha, into an
// 8-bit alpha plane (bottom row first, alphaStride bytes apart; may be null otherwise). False
// when the data ends early; the rows written by then stay.
bool IlbmDecode(QByteArrayView bytes, const IlbmLayout& layout, u8* pixels, u64 stride, u8* alpha,
                u64 alphaStride);

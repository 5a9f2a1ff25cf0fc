// BC4 and BC5 blocks: one or two channels coded like the alpha half of a DXT5 block.

#include "formats/texture/dxt/bc.h"

#include <algorithm>

#include "formats/texture/dxt/dxt_block.h"

namespace {

u64 Indices(const u8* block)
{
    u64 bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= u64(block[2 + i]) << (8 * i);
    return bits;
}

// Signed ends: -128 means the same as -127 (both are -1.0), so it is clamped before anything
// else, the choice of palette included: the stored bytes 0x80 and 0x81 are one value and pick the
// same palette either way round. The interpolation divides with truncation toward zero, the
// signed counterpart of the unsigned palette's truncation: a block and its negation decode to
// exact negations of each other, and non-negative ends give the unsigned palette's values.
void SignedPalette(const u8* block, int pal[8])
{
    const int a0 = std::max(-127, int(static_cast<signed char>(block[0])));
    const int a1 = std::max(-127, int(static_cast<signed char>(block[1])));
    pal[0] = a0;
    pal[1] = a1;
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            pal[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            pal[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        pal[6] = -127;
        pal[7] = 127;
    }
}

// One channel of 16 pixels, every stride-th byte of out.
void DecodeChannel(const u8* block, bool isSigned, u8* out, int stride)
{
    int pal[8];
    if (isSigned)
        SignedPalette(block, pal);
    else
        AlphaPalette(block[0], block[1], pal);
    u8 bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = u8(pal[i]);
    const u64 bits = Indices(block);
    for (int i = 0; i < 16; ++i)
        out[i * stride] = bytes[(bits >> (3 * i)) & 7];
}

} // namespace

void DecodeBc4Block(const u8* block, bool isSigned, u8* out)
{
    DecodeChannel(block, isSigned, out, 1);
}

void DecodeBc5Block(const u8* block, bool isSigned, u8* out)
{
    DecodeChannel(block, isSigned, out, 2);
    DecodeChannel(block + 8, isSigned, out + 1, 2);
}

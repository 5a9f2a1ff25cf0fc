// BC7 blocks: eight modes that differ only in their field widths, so one table drives the
// parsing. Every block builds small palettes (one per subset, colour and alpha apart) and the
// 16 pixels are then two look-ups and an OR each, whatever the mode.

#include "formats/texture/dxt/bc.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/texture/dxt/bc_bits.h"
#include "formats/texture/dxt/bc_partitions.h"

namespace {

struct Bc7Mode
{
    u8 subsets;
    u8 partitionBits;
    u8 rotationBits;
    u8 selectorBits; // chooses which index set drives colour and which alpha
    u8 colourBits;
    u8 alphaBits;     // 0: alpha is 255
    u8 endpointPBits; // a low bit under every end
    u8 sharedPBits;   // a low bit under both ends of a subset
    u8 indexBits;
    u8 index2Bits; // a second index set, 0 if none
};

constexpr Bc7Mode kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

constexpr int ModeBits(const Bc7Mode& m, int mode)
{
    const int ends = 2 * m.subsets;
    return mode + 1 + m.partitionBits + m.rotationBits + m.selectorBits +
           ends * (3 * m.colourBits + m.alphaBits) + ends * m.endpointPBits +
           m.subsets * m.sharedPBits + 16 * m.indexBits - m.subsets +
           (m.index2Bits ? 16 * m.index2Bits - 1 : 0);
}

constexpr bool ModesFillBlocks()
{
    for (int mode = 0; mode < 8; ++mode)
        if (ModeBits(kModes[mode], mode) != 128) return false;
    return true;
}
static_assert(ModesFillBlocks());

// Byte position of channel c (R, G, B, A) after each rotation, which swaps alpha with R, G or B.
constexpr u8 kRotated[4][4] = {{0, 1, 2, 3}, {3, 1, 2, 0}, {0, 3, 2, 1}, {0, 1, 3, 2}};

// A stored end of bits bits (p-bit included) as 8 bits, the top bits repeated below.
u32 Expand(u32 value, int bits)
{
    value <<= 8 - bits;
    return value | (value >> bits);
}

u32 Interpolate(u32 a, u32 b, u32 weight)
{
    return (a * (64 - weight) + b * weight + 32) >> 6;
}

} // namespace

void DecodeBc7Block(const u8* block, u8* out)
{
    if (block[0] == 0) {
        // The reserved mode.
        std::memset(out, 0, 64);
        return;
    }
    const int mode = std::countr_zero(u32(block[0]));
    const Bc7Mode& m = kModes[mode];
    BcBits bits(block);
    bits.Skip(mode + 1);
    const u32 partition = bits.Take(m.partitionBits);
    const u32 rotation = bits.Take(m.rotationBits);
    const u32 selector = bits.Take(m.selectorBits);

    // Ends by subset, end 0 and 1 of each; channels R, G, B, A.
    const int ends = 2 * m.subsets;
    u32 end[6][4];
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < ends; ++e)
            end[e][c] = bits.Take(m.colourBits);
    for (int e = 0; e < ends; ++e)
        end[e][3] = bits.Take(m.alphaBits);
    int colourBits = m.colourBits, alphaBits = m.alphaBits;
    if (m.endpointPBits || m.sharedPBits) {
        u32 p[6];
        if (m.endpointPBits) {
            for (int e = 0; e < ends; ++e)
                p[e] = bits.Take(1);
        } else {
            for (int s = 0; s < m.subsets; ++s)
                p[2 * s] = p[2 * s + 1] = bits.Take(1);
        }
        const int channels = alphaBits ? 4 : 3;
        for (int e = 0; e < ends; ++e)
            for (int c = 0; c < channels; ++c)
                end[e][c] = (end[e][c] << 1) | p[e];
        ++colourBits;
        if (alphaBits) ++alphaBits;
    }
    for (int e = 0; e < ends; ++e) {
        for (int c = 0; c < 3; ++c)
            end[e][c] = Expand(end[e][c], colourBits);
        end[e][3] = alphaBits ? Expand(end[e][3], alphaBits) : 255;
    }

    // Subset of every pixel and the anchors, in pixel order.
    u32 subsetOf = 0;
    u8 anchors[3] = {0, 0, 0};
    if (m.subsets == 2) {
        subsetOf = kBcPartitions2[partition];
        anchors[1] = kBcAnchor2[partition];
    } else if (m.subsets == 3) {
        subsetOf = kBcPartitions3[partition];
        anchors[1] = std::min(kBcAnchor3Second[partition], kBcAnchor3Third[partition]);
        anchors[2] = std::max(kBcAnchor3Second[partition], kBcAnchor3Third[partition]);
    }
    const u64 primary =
        WidenAnchors(bits.Take64(16 * m.indexBits - m.subsets), m.indexBits, anchors, m.subsets);
    const u64 secondary =
        m.index2Bits ? WidenAnchors(bits.Take64(16 * m.index2Bits - 1), m.index2Bits, anchors, 1)
                     : primary;

    // Colour follows the primary indices unless the selector says otherwise, alpha the secondary
    // ones where there are any.
    const bool swap = selector != 0;
    const u64 colourIndex = swap ? secondary : primary;
    const u64 alphaIndex = swap ? primary : secondary;
    const int colourIndexBits = swap ? m.index2Bits : m.indexBits;
    const int alphaIndexBits = m.index2Bits && !swap ? m.index2Bits : m.indexBits;

    // Palettes by subset, 16 entries apart: the colour part and the alpha part of a pixel,
    // already in their rotated byte positions, so a pixel is their OR.
    u32 colourPalette[48], alphaPalette[48];
    const u8* rotated = kRotated[rotation];
    const u8* colourWeights = BcWeights(colourIndexBits);
    const u8* alphaWeights = BcWeights(alphaIndexBits);
    for (int s = 0; s < m.subsets; ++s) {
        const u32* e0 = end[2 * s];
        const u32* e1 = end[2 * s + 1];
        for (int i = 0; i < (1 << colourIndexBits); ++i) {
            u32 v = 0;
            for (int c = 0; c < 3; ++c)
                v |= Interpolate(e0[c], e1[c], colourWeights[i]) << (8 * rotated[c]);
            colourPalette[16 * s + i] = v;
        }
        for (int i = 0; i < (1 << alphaIndexBits); ++i)
            alphaPalette[16 * s + i] = Interpolate(e0[3], e1[3], alphaWeights[i])
                                       << (8 * rotated[3]);
    }

    const u32 colourMask = (1u << colourIndexBits) - 1;
    const u32 alphaMask = (1u << alphaIndexBits) - 1;
    u32 pixels[16];
    for (int i = 0; i < 16; ++i) {
        const u32 base = ((subsetOf >> (2 * i)) & 3) * 16;
        const u32 ci = u32(colourIndex >> (i * colourIndexBits)) & colourMask;
        const u32 ai = u32(alphaIndex >> (i * alphaIndexBits)) & alphaMask;
        pixels[i] = colourPalette[base + ci] | alphaPalette[base + ai];
    }
    std::memcpy(out, pixels, sizeof(pixels));
}

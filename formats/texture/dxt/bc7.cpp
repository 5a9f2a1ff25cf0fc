// BC7 blocks: eight modes that differ only in their field widths, so one table drives the
// parsing. The decoder is instantiated once per mode from that table, so every width is a
// constant and one jump on the mode byte is the only branch a mode costs. Every block builds
// small palettes (one per subset, colour and alpha apart) and the 16 pixels are then two
// look-ups and an OR each.

#include "formats/texture/dxt/bc.h"

#include <emmintrin.h>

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

// The four channels of an end in 16-bit lanes, twice, channel c in lane at[c].
__m128i Lanes(const u32* end, const u8* at)
{
    alignas(16) short lanes[8];
    for (int c = 0; c < 4; ++c)
        lanes[at[c]] = lanes[4 + at[c]] = short(end[c]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// The 1 << IndexBits pixels between two ends, ((64 - w) * e0 + w * e1 + 32) >> 6 in every
// channel, two entries at a time.
template <int IndexBits> void Palette(__m128i e0, __m128i e1, u32* out)
{
    const u8* w = BcWeights(IndexBits);
    for (int i = 0; i < (1 << IndexBits); i += 2) {
        const __m128i w1 =
            _mm_setr_epi16(w[i], w[i], w[i], w[i], w[i + 1], w[i + 1], w[i + 1], w[i + 1]);
        const __m128i w0 = _mm_sub_epi16(_mm_set1_epi16(64), w1);
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(e0, w0), _mm_mullo_epi16(e1, w1));
        v = _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(32)), 6);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
}

// Pixels of a block with separate colour and alpha indices: the colour entry without its alpha
// byte, the alpha entry's alpha byte.
template <int ColourBits, int AlphaBits>
void TwoIndexPixels(__m128i e0, __m128i e1, u64 colourIndex, u64 alphaIndex, u32 alphaBytes,
                    u32* pixels)
{
    u32 colour[1 << ColourBits], alpha[1 << AlphaBits];
    Palette<ColourBits>(e0, e1, colour);
    Palette<AlphaBits>(e0, e1, alpha);
    for (int i = 0; i < (1 << ColourBits); ++i)
        colour[i] &= ~alphaBytes;
    for (int i = 0; i < (1 << AlphaBits); ++i)
        alpha[i] &= alphaBytes;
    constexpr u32 colourMask = (1u << ColourBits) - 1;
    constexpr u32 alphaMask = (1u << AlphaBits) - 1;
    for (int i = 0; i < 16; ++i)
        pixels[i] = colour[u32(colourIndex >> (i * ColourBits)) & colourMask] |
                    alpha[u32(alphaIndex >> (i * AlphaBits)) & alphaMask];
}

template <int Mode> void DecodeMode(const u8* block, u8* out)
{
    constexpr Bc7Mode m = kModes[Mode];
    BcBits bits(block);
    bits.Skip(Mode + 1);
    const u32 partition = bits.Take(m.partitionBits);
    const u32 rotation = bits.Take(m.rotationBits);
    const u32 selector = bits.Take(m.selectorBits);

    // Ends by subset, end 0 and 1 of each; channels R, G, B, A.
    constexpr int ends = 2 * m.subsets;
    u32 end[6][4];
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < ends; ++e)
            end[e][c] = bits.Take(m.colourBits);
    for (int e = 0; e < ends; ++e)
        end[e][3] = bits.Take(m.alphaBits);
    constexpr bool pBits = m.endpointPBits || m.sharedPBits;
    constexpr int colourBits = m.colourBits + (pBits ? 1 : 0);
    constexpr int alphaBits = m.alphaBits + (pBits && m.alphaBits ? 1 : 0);
    if constexpr (pBits) {
        u32 p[6];
        if constexpr (m.endpointPBits) {
            for (int e = 0; e < ends; ++e)
                p[e] = bits.Take(1);
        } else {
            for (int s = 0; s < m.subsets; ++s)
                p[2 * s] = p[2 * s + 1] = bits.Take(1);
        }
        constexpr int channels = alphaBits ? 4 : 3;
        for (int e = 0; e < ends; ++e)
            for (int c = 0; c < channels; ++c)
                end[e][c] = (end[e][c] << 1) | p[e];
    }
    for (int e = 0; e < ends; ++e) {
        for (int c = 0; c < 3; ++c)
            end[e][c] = Expand(end[e][c], colourBits);
        end[e][3] = alphaBits ? Expand(end[e][3], alphaBits) : 255;
    }

    // Subset of every pixel and the anchors, in pixel order.
    u32 subsetOf = 0;
    u8 anchors[3] = {0, 0, 0};
    if constexpr (m.subsets == 2) {
        subsetOf = kBcPartitions2[partition];
        anchors[1] = kBcAnchor2[partition];
    } else if constexpr (m.subsets == 3) {
        subsetOf = kBcPartitions3[partition];
        anchors[1] = std::min(kBcAnchor3Second[partition], kBcAnchor3Third[partition]);
        anchors[2] = std::max(kBcAnchor3Second[partition], kBcAnchor3Third[partition]);
    }
    const u64 primary =
        WidenAnchors(bits.Take64(16 * m.indexBits - m.subsets), m.indexBits, anchors, m.subsets);
    u64 secondary = primary;
    if constexpr (m.index2Bits != 0)
        secondary = WidenAnchors(bits.Take64(16 * m.index2Bits - 1), m.index2Bits, anchors, 1);

    u32 pixels[16];
    if constexpr (m.index2Bits == 0) {
        // One index set: a palette of whole pixels for every subset, 16 entries apart.
        u32 palette[3 * 16];
        for (int s = 0; s < m.subsets; ++s)
            Palette<m.indexBits>(Lanes(end[2 * s], kRotated[0]), Lanes(end[2 * s + 1], kRotated[0]),
                                 palette + 16 * s);
        constexpr u32 mask = (1u << m.indexBits) - 1;
        for (int i = 0; i < 16; ++i)
            pixels[i] = palette[((subsetOf >> (2 * i)) & 3) * 16 +
                                (u32(primary >> (i * m.indexBits)) & mask)];
    } else {
        // Two index sets and one subset. Colour follows the primary indices and alpha the
        // secondary ones unless the selector swaps them; the rotation moves channels before the
        // interpolation, and the alpha byte ends up wherever it moved alpha to.
        const u8* rotated = kRotated[rotation];
        const __m128i e0 = Lanes(end[0], rotated), e1 = Lanes(end[1], rotated);
        const u32 alphaBytes = 0xFFu << (8 * rotated[3]);
        if (selector)
            TwoIndexPixels<m.index2Bits, m.indexBits>(e0, e1, secondary, primary, alphaBytes,
                                                      pixels);
        else
            TwoIndexPixels<m.indexBits, m.index2Bits>(e0, e1, primary, secondary, alphaBytes,
                                                      pixels);
    }
    std::memcpy(out, pixels, sizeof(pixels));
}

void DecodeReserved(const u8*, u8* out)
{
    std::memset(out, 0, 64);
}

using ModeDecoder = void (*)(const u8* block, u8* out);

// By the number of zero bits below the first one in the first byte; none is the reserved mode.
constexpr ModeDecoder kDecoders[9] = {DecodeMode<0>, DecodeMode<1>, DecodeMode<2>,
                                      DecodeMode<3>, DecodeMode<4>, DecodeMode<5>,
                                      DecodeMode<6>, DecodeMode<7>, DecodeReserved};

} // namespace

void DecodeBc7Block(const u8* block, u8* out)
{
    kDecoders[std::countr_zero(u32(block[0]) | 0x100u)](block, out);
}

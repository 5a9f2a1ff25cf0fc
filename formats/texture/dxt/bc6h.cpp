// BC6H blocks: fourteen modes, each a different scatter of endpoint bits over the block. A table
// of bit runs per mode gathers them; the rest (sign extension, the transformed ends, the
// unquantisation, the interpolation and the finishing scale) is the same for every mode.

#include "formats/texture/dxt/bc.h"

#include <cstring>

#include "formats/texture/dxt/bc_bits.h"
#include "formats/texture/dxt/bc_partitions.h"

namespace {

// count bits of the block go to bits first.. of endpoint value field (end * 3 + channel, ends
// r0 g0 b0, r1 g1 b1, ...); reversed runs put the first block bit at the top.
struct BitRun
{
    u8 field;
    u8 first;
    u8 count;
    u8 reversed;
};

struct Bc6hMode
{
    bool transformed; // ends after the first are stored as differences from it
    bool twoSubsets;
    u8 endBits;      // bits of the first end, and of every end once the differences are added
    u8 deltaBits[3]; // stored bits of the other ends, R, G, B
    u8 runCount;
    BitRun runs[23];
};

// The modes in the order of their numbers in the block's low bits: 0 and 1 in two bits, then
// 2, 6, 10, ... 30 and 3, 7, 11, 15 in five.
// clang-format off
constexpr Bc6hMode kModes[14] = {
    // low bits 00: two subsets
    {true, true, 10, {5, 5, 5}, 19,
     {{7, 4, 1, 0}, {8, 4, 1, 0}, {11, 4, 1, 0}, {0, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 10, 0},
      {3, 0, 5, 0}, {10, 4, 1, 0}, {7, 0, 4, 0}, {4, 0, 5, 0}, {11, 0, 1, 0}, {10, 0, 4, 0},
      {5, 0, 5, 0}, {11, 1, 1, 0}, {8, 0, 4, 0}, {6, 0, 5, 0}, {11, 2, 1, 0}, {9, 0, 5, 0},
      {11, 3, 1, 0}}},
    // low bits 01: two subsets
    {true, true, 7, {6, 6, 6}, 23,
     {{7, 5, 1, 0}, {10, 4, 1, 0}, {10, 5, 1, 0}, {0, 0, 7, 0}, {11, 0, 1, 0}, {11, 1, 1, 0},
      {8, 4, 1, 0}, {1, 0, 7, 0}, {8, 5, 1, 0}, {11, 2, 1, 0}, {7, 4, 1, 0}, {2, 0, 7, 0},
      {11, 3, 1, 0}, {11, 5, 1, 0}, {11, 4, 1, 0}, {3, 0, 6, 0}, {7, 0, 4, 0}, {4, 0, 6, 0},
      {10, 0, 4, 0}, {5, 0, 6, 0}, {8, 0, 4, 0}, {6, 0, 6, 0}, {9, 0, 6, 0}}},
    // low bits 00010: two subsets
    {true, true, 11, {5, 4, 4}, 18,
     {{0, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 10, 0}, {3, 0, 5, 0}, {0, 10, 1, 0}, {7, 0, 4, 0},
      {4, 0, 4, 0}, {1, 10, 1, 0}, {11, 0, 1, 0}, {10, 0, 4, 0}, {5, 0, 4, 0}, {2, 10, 1, 0},
      {11, 1, 1, 0}, {8, 0, 4, 0}, {6, 0, 5, 0}, {11, 2, 1, 0}, {9, 0, 5, 0}, {11, 3, 1, 0}}},
    // low bits 00110: two subsets
    {true, true, 11, {4, 5, 4}, 20,
     {{0, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 10, 0}, {3, 0, 4, 0}, {0, 10, 1, 0}, {10, 4, 1, 0},
      {7, 0, 4, 0}, {4, 0, 5, 0}, {1, 10, 1, 0}, {10, 0, 4, 0}, {5, 0, 4, 0}, {2, 10, 1, 0},
      {11, 1, 1, 0}, {8, 0, 4, 0}, {6, 0, 4, 0}, {11, 0, 1, 0}, {11, 2, 1, 0}, {9, 0, 4, 0},
      {7, 4, 1, 0}, {11, 3, 1, 0}}},
    // low bits 01010: two subsets
    {true, true, 11, {4, 4, 5}, 20,
     {{0, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 10, 0}, {3, 0, 4, 0}, {0, 10, 1, 0}, {8, 4, 1, 0},
      {7, 0, 4, 0}, {4, 0, 4, 0}, {1, 10, 1, 0}, {11, 0, 1, 0}, {10, 0, 4, 0}, {5, 0, 5, 0},
      {2, 10, 1, 0}, {8, 0, 4, 0}, {6, 0, 4, 0}, {11, 1, 1, 0}, {11, 2, 1, 0}, {9, 0, 4, 0},
      {11, 4, 1, 0}, {11, 3, 1, 0}}},
    // low bits 01110: two subsets
    {true, true, 9, {5, 5, 5}, 19,
     {{0, 0, 9, 0}, {8, 4, 1, 0}, {1, 0, 9, 0}, {7, 4, 1, 0}, {2, 0, 9, 0}, {11, 4, 1, 0},
      {3, 0, 5, 0}, {10, 4, 1, 0}, {7, 0, 4, 0}, {4, 0, 5, 0}, {11, 0, 1, 0}, {10, 0, 4, 0},
      {5, 0, 5, 0}, {11, 1, 1, 0}, {8, 0, 4, 0}, {6, 0, 5, 0}, {11, 2, 1, 0}, {9, 0, 5, 0},
      {11, 3, 1, 0}}},
    // low bits 10010: two subsets
    {true, true, 8, {6, 5, 5}, 19,
     {{0, 0, 8, 0}, {10, 4, 1, 0}, {8, 4, 1, 0}, {1, 0, 8, 0}, {11, 2, 1, 0}, {7, 4, 1, 0},
      {2, 0, 8, 0}, {11, 3, 1, 0}, {11, 4, 1, 0}, {3, 0, 6, 0}, {7, 0, 4, 0}, {4, 0, 5, 0},
      {11, 0, 1, 0}, {10, 0, 4, 0}, {5, 0, 5, 0}, {11, 1, 1, 0}, {8, 0, 4, 0}, {6, 0, 6, 0},
      {9, 0, 6, 0}}},
    // low bits 10110: two subsets
    {true, true, 8, {5, 6, 5}, 21,
     {{0, 0, 8, 0}, {11, 0, 1, 0}, {8, 4, 1, 0}, {1, 0, 8, 0}, {7, 5, 1, 0}, {7, 4, 1, 0},
      {2, 0, 8, 0}, {10, 5, 1, 0}, {11, 4, 1, 0}, {3, 0, 5, 0}, {10, 4, 1, 0}, {7, 0, 4, 0},
      {4, 0, 6, 0}, {10, 0, 4, 0}, {5, 0, 5, 0}, {11, 1, 1, 0}, {8, 0, 4, 0}, {6, 0, 5, 0},
      {11, 2, 1, 0}, {9, 0, 5, 0}, {11, 3, 1, 0}}},
    // low bits 11010: two subsets
    {true, true, 8, {5, 5, 6}, 21,
     {{0, 0, 8, 0}, {11, 1, 1, 0}, {8, 4, 1, 0}, {1, 0, 8, 0}, {8, 5, 1, 0}, {7, 4, 1, 0},
      {2, 0, 8, 0}, {11, 5, 1, 0}, {11, 4, 1, 0}, {3, 0, 5, 0}, {10, 4, 1, 0}, {7, 0, 4, 0},
      {4, 0, 5, 0}, {11, 0, 1, 0}, {10, 0, 4, 0}, {5, 0, 6, 0}, {8, 0, 4, 0}, {6, 0, 5, 0},
      {11, 2, 1, 0}, {9, 0, 5, 0}, {11, 3, 1, 0}}},
    // low bits 11110: two subsets
    {false, true, 6, {6, 6, 6}, 23,
     {{0, 0, 6, 0}, {10, 4, 1, 0}, {11, 0, 1, 0}, {11, 1, 1, 0}, {8, 4, 1, 0}, {1, 0, 6, 0},
      {7, 5, 1, 0}, {8, 5, 1, 0}, {11, 2, 1, 0}, {7, 4, 1, 0}, {2, 0, 6, 0}, {10, 5, 1, 0},
      {11, 3, 1, 0}, {11, 5, 1, 0}, {11, 4, 1, 0}, {3, 0, 6, 0}, {7, 0, 4, 0}, {4, 0, 6, 0},
      {10, 0, 4, 0}, {5, 0, 6, 0}, {8, 0, 4, 0}, {6, 0, 6, 0}, {9, 0, 6, 0}}},
    // low bits 00011: one subset
    {false, false, 10, {10, 10, 10}, 6,
     {{0, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 10, 0}, {3, 0, 10, 0}, {4, 0, 10, 0}, {5, 0, 10, 0}}},
    // low bits 00111: one subset
    {true, false, 11, {9, 9, 9}, 9,
     {{0, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 10, 0}, {3, 0, 9, 0}, {0, 10, 1, 0}, {4, 0, 9, 0},
      {1, 10, 1, 0}, {5, 0, 9, 0}, {2, 10, 1, 0}}},
    // low bits 01011: one subset
    {true, false, 12, {8, 8, 8}, 9,
     {{0, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 10, 0}, {3, 0, 8, 0}, {0, 10, 2, 1}, {4, 0, 8, 0},
      {1, 10, 2, 1}, {5, 0, 8, 0}, {2, 10, 2, 1}}},
    // low bits 01111: one subset
    {true, false, 16, {4, 4, 4}, 9,
     {{0, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 10, 0}, {3, 0, 4, 0}, {0, 10, 6, 1}, {4, 0, 4, 0},
      {1, 10, 6, 1}, {5, 0, 4, 0}, {2, 10, 6, 1}}},
};
// clang-format on

constexpr bool RunsFillModes()
{
    for (int i = 0; i < 14; ++i) {
        int bits = i < 2 ? 2 : 5;
        for (int r = 0; r < kModes[i].runCount; ++r)
            bits += kModes[i].runs[r].count;
        if (bits != (kModes[i].twoSubsets ? 77 : 65)) return false;
    }
    return true;
}
static_assert(RunsFillModes());

// The mode of every value of a block's low five bits; -1 for the reserved ones.
constexpr signed char kModeOf[32] = {
    0, 1, 2, 10, 0, 1, 3, 11, 0, 1, 4, 12, 0, 1, 5, 13,
    0, 1, 6, -1, 0, 1, 7, -1, 0, 1, 8, -1, 0, 1, 9, -1,
};

u32 Reverse(u32 v, int count)
{
    u32 r = 0;
    for (int i = 0; i < count; ++i)
        r |= ((v >> i) & 1) << (count - 1 - i);
    return r;
}

int SignExtend(int value, int bits)
{
    const int shift = 32 - bits;
    return int(u32(value) << shift) >> shift;
}

// Stretches an end of bits bits over the full 16-bit range (unsigned) or the 15-bit magnitude
// (signed), so that the largest code reaches the top.
int Unquantise(int x, int bits, bool isSigned)
{
    if (!isSigned) {
        if (bits >= 15 || x == 0) return x;
        if (x == (1 << bits) - 1) return 0xFFFF;
        return ((x << 15) + 0x4000) >> (bits - 1);
    }
    if (bits >= 16) return x;
    const bool negative = x < 0;
    int magnitude = negative ? -x : x;
    if (magnitude == 0)
        magnitude = 0;
    else if (magnitude >= (1 << (bits - 1)) - 1)
        magnitude = 0x7FFF;
    else
        magnitude = ((magnitude << 15) + 0x4000) >> (bits - 1);
    return negative ? -magnitude : magnitude;
}

// The interpolated value as half-float bits: 31/64 of the unsigned range, or 31/32 of the
// signed magnitude with the sign put back.
u16 Finish(int value, bool isSigned)
{
    if (!isSigned) return u16((value * 31) >> 6);
    if (value < 0) return u16(0x8000 | ((-value * 31) >> 5));
    return u16((value * 31) >> 5);
}

} // namespace

void DecodeBc6hBlock(const u8* block, bool isSigned, u16* out)
{
    const int modeIndex = kModeOf[block[0] & 31];
    if (modeIndex < 0) {
        std::memset(out, 0, 96);
        return;
    }
    const Bc6hMode& m = kModes[modeIndex];
    BcBits bits(block);
    bits.Skip(modeIndex < 2 ? 2 : 5);
    int value[12] = {};
    for (int r = 0; r < m.runCount; ++r) {
        const BitRun& run = m.runs[r];
        u32 v = bits.Take(run.count);
        if (run.reversed) v = Reverse(v, run.count);
        value[run.field] |= int(v << run.first);
    }
    const int subsets = m.twoSubsets ? 2 : 1;
    const u32 partition = m.twoSubsets ? bits.Take(5) : 0;

    const int fields = 6 * subsets;
    const int endMask = (1 << m.endBits) - 1;
    if (isSigned)
        for (int c = 0; c < 3; ++c)
            value[c] = SignExtend(value[c], m.endBits);
    for (int f = 3; f < fields; ++f) {
        int& v = value[f];
        if (isSigned || m.transformed) v = SignExtend(v, m.deltaBits[f % 3]);
        if (m.transformed) {
            // Wrapped to the end's width; a signed format reads the sum as signed again.
            v = (v + value[f % 3]) & endMask;
            if (isSigned) v = SignExtend(v, m.endBits);
        }
    }
    for (int f = 0; f < fields; ++f)
        value[f] = Unquantise(value[f], m.endBits, isSigned);

    u32 subsetOf = 0;
    u8 anchors[2] = {0, 0};
    if (m.twoSubsets) {
        subsetOf = kBcPartitions2[partition];
        anchors[1] = kBcAnchor2[partition];
    }
    const int indexBits = m.twoSubsets ? 3 : 4;
    const u64 index =
        WidenAnchors(bits.Take64(16 * indexBits - subsets), indexBits, anchors, subsets);

    // Palettes by subset, 16 entries apart.
    u16 palette[32][3];
    const u8* weights = BcWeights(indexBits);
    for (int s = 0; s < subsets; ++s) {
        const int* e0 = value + 6 * s;
        const int* e1 = e0 + 3;
        for (int i = 0; i < (1 << indexBits); ++i)
            for (int c = 0; c < 3; ++c) {
                const int w = weights[i];
                palette[16 * s + i][c] = Finish((e0[c] * (64 - w) + e1[c] * w + 32) >> 6, isSigned);
            }
    }
    const u32 mask = (1u << indexBits) - 1;
    for (int i = 0; i < 16; ++i) {
        const u32 entry = ((subsetOf >> (2 * i)) & 3) * 16 + (u32(index >> (i * indexBits)) & mask);
        std::memcpy(out + 3 * i, palette[entry], 6);
    }
}

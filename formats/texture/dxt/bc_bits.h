#pragma once
// Reads the fields of a 16-byte block, lowest bit first, as BC6H and BC7 store them.

#include <bit>
#include <cstring>

#include "framework/types.h"

static_assert(std::endian::native == std::endian::little, "blocks are read as little-endian words");

class BcBits
{
public:
    explicit BcBits(const u8* block) { std::memcpy(&m_bits, block, 16); }

    // The next count bits (0..32) as a number, the first of them lowest.
    u32 Take(int count)
    {
        const u32 value = u32(u64(m_bits) & ((u64(1) << count) - 1));
        m_bits >>= count;
        return value;
    }

    // The next count bits (0..64).
    u64 Take64(int count)
    {
        const u64 value = count == 64 ? u64(m_bits) : u64(m_bits) & ((u64(1) << count) - 1);
        m_bits >>= count;
        return value;
    }

    void Skip(int count) { m_bits >>= count; }

private:
    unsigned __int128 m_bits = 0;
};

// Index bits with the left-out top bit of every anchor index put back as 0, so that index i is at
// bit i * indexBits. anchors: the anchor pixels in increasing order.
inline u64 WidenAnchors(u64 bits, int indexBits, const u8* anchors, int count)
{
    for (int a = 0; a < count; ++a) {
        const u64 low = (u64(1) << (anchors[a] * indexBits + indexBits - 1)) - 1;
        bits = (bits & low) | ((bits & ~low) << 1);
    }
    return bits;
}

// Weights of the end 1 in 64ths for indices of 2, 3 and 4 bits; BC6H and BC7 share them.
inline constexpr u8 kBcWeights2[4] = {0, 21, 43, 64};
inline constexpr u8 kBcWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
inline constexpr u8 kBcWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

inline const u8* BcWeights(int indexBits)
{
    return indexBits == 2 ? kBcWeights2 : indexBits == 3 ? kBcWeights3 : kBcWeights4;
}

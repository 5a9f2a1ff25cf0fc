/*
 * Each field routine loads the one to four bytes a field spans into a 64-bit word, shifts and
 * masks there, and touches no byte outside that span. The sub-byte pixel routines work the other
 * way round, in a two-byte window read from the most significant bit down.
 */
#include "image/bit_field.h"

namespace {

// Bytes a field touches, or 0 when it touches none.
u32 SpannedBytes(u64 bitOffset, u32 count)
{
    // Bit offset 13 with 10 bits: (5 + 10 + 7) / 8 gives 2 bytes.
    return u32(((bitOffset & 7) + count + 7) / 8);
}

} // namespace

u32 LowestSetBit(u32 value)
{
    if (value == 0) return 0;
    u32 index = 0;
    while ((value & 1) == 0 && index < 32) {
        value >>= 1;
        ++index;
    }
    return index;
}

u32 ReadBits(const void* base, u64 bitOffset, u32 count)
{
    if (count == 0) return 0;
    const u32 spanned = SpannedBytes(bitOffset, count);
    // Offset 7 with 32 bits spans (7 + 32 + 7) / 8 = 5 bytes, so it is refused.
    if (spanned > 4) return 0xFFFFFFFFu;
    const u8* bytes = static_cast<const u8*>(base) + bitOffset / 8;
    u64 word = 0;
    for (u32 i = 0; i < spanned; ++i)
        word |= u64(bytes[i]) << (8 * i);
    // The mask is built in 64 bits so that a count of 32 gives 0xFFFFFFFF rather than an
    // overflowing shift.
    return u32((word >> (bitOffset & 7)) & ((u64(1) << count) - 1));
}

i32 WriteBits(void* base, u64 bitOffset, u32 count, u32 value)
{
    if (count == 0) return 0;
    const u32 spanned = SpannedBytes(bitOffset, count);
    if (spanned > 4) return -1;
    u8* bytes = static_cast<u8*>(base) + bitOffset / 8;
    u64 word = 0;
    for (u32 i = 0; i < spanned; ++i)
        word |= u64(bytes[i]) << (8 * i);
    const u32 shift = u32(bitOffset & 7);
    const u64 fieldMask = ((u64(1) << count) - 1) << shift;
    word = (word & ~fieldMask) | ((u64(value) << shift) & fieldMask);
    for (u32 i = 0; i < spanned; ++i)
        bytes[i] = u8(word >> (8 * i));
    return 0;
}

u32 ReadSubBytePixel(const void* base, u32 bitInByte, u32 bitsPerPixel)
{
    if (bitsPerPixel == 0 || bitsPerPixel > 7 || bitInByte > 7) return 0;
    const u8* bytes = static_cast<const u8*>(base);
    // The pixel's bits counted from the top of a two-byte window.
    const u32 end = bitInByte + bitsPerPixel;
    u32 window = u32(bytes[0]) << 8;
    if (end > 8) window |= bytes[1];
    // bitInByte 6 with 3 bits gives end 9: a shift of 7 takes the low two bits of byte 0 and the
    // top bit of byte 1.
    return (window >> (16 - end)) & ((1u << bitsPerPixel) - 1);
}

void WriteSubBytePixel(void* base, u32 bitInByte, u32 bitsPerPixel, u32 value)
{
    if (bitsPerPixel == 0 || bitsPerPixel > 7 || bitInByte > 7) return;
    u8* bytes = static_cast<u8*>(base);
    const u32 end = bitInByte + bitsPerPixel;
    const u32 shift = 16 - end;
    const u32 mask = ((1u << bitsPerPixel) - 1) << shift;
    u32 window = u32(bytes[0]) << 8;
    if (end > 8) window |= bytes[1];
    window = (window & ~mask) | ((value << shift) & mask);
    bytes[0] = u8(window >> 8);
    // The second byte is written back only when the pixel runs into it.
    if (end > 8) bytes[1] = u8(window);
}

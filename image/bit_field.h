#pragma once
// Reading and writing bit fields of at most 32 bits at arbitrary bit positions. Bytes are
// little-endian: bit 0 is the lowest bit of the byte at base.

#include "framework/types.h"

// Index of the lowest set bit; 0 for a value of 0.
u32 LowestSetBit(u32 value);

// The count bits at bitOffset from base, shifted down to bit 0. 0 for a count of 0;
// 0xFFFFFFFF when the field would span more than four bytes.
u32 ReadBits(const void* base, u64 bitOffset, u32 count);

// Replaces the count bits at bitOffset with the low bits of value, keeping every other bit of
// the bytes it touches. 0, or -1 when the field would span more than four bytes.
i32 WriteBits(void* base, u64 bitOffset, u32 count, u32 value);

// Where a pixel starting at bitInByte (0..7) really lies: pixels narrower than a byte fill it
// from the most significant bits down. Only meaningful for a pixel that ends inside its byte;
// pixels of 3, 5, 6 or 7 bits that run on into the next byte go through ReadSubBytePixel.
inline u32 BitPosition(u32 bitInByte, u32 bitsPerPixel)
{
    return bitsPerPixel >= 8 ? bitInByte : 8 - bitsPerPixel - bitInByte;
}

// The pixel of 1 to 7 bits that starts bitInByte (0..7) bits below the top of the byte at base.
// Bits run from the most significant down, and a pixel that does not end inside its byte goes on
// at the top of the next one. Reads only the one or two bytes the pixel covers; 0 for a width
// or position outside those ranges.
u32 ReadSubBytePixel(const void* base, u32 bitInByte, u32 bitsPerPixel);

// Replaces such a pixel with the low bits of value, keeping every other bit of the bytes it
// covers.
void WriteSubBytePixel(void* base, u32 bitInByte, u32 bitsPerPixel, u32 value);

#pragma once
// Single-block coders behind EncodeDxt and DecodeDxt. A block is 16 pixels 0xAARRGGBB in row
// order; the colour half is 8 bytes, the DXT3 and DXT5 alpha halves 8 bytes each.

#include <cstddef>
#include <functional>

#include "formats/texture/dxt/dxt.h"

// dxt1: the block is a DXT1 block, where colour0 <= colour1 selects the three-colour mode (the
// DXT3 and DXT5 colour halves always decode with four colours). punchThrough: pixels with alpha
// below 128 become index 3 of the three-colour mode (DXT1 only).
void EncodeColourBlock(const u32* pixels, bool dxt1, bool punchThrough, DxtLevel level, u8* out);
void EncodeAlphaDxt3(const u32* pixels, u8* out);
void EncodeAlphaDxt5(const u32* pixels, DxtLevel level, u8* out);

// Fill the colour bytes (alpha 255, or 0 for the transparent index of a DXT1 block) and then the
// alpha bytes of 16 pixels.
void DecodeColourBlock(const u8* block, bool dxt1, u32* pixels);
void DecodeAlphaDxt3(const u8* block, u32* pixels);
void DecodeAlphaDxt5(const u8* block, u32* pixels);

// The eight alpha values of a DXT5 alpha half (a BC4 unsigned block is the same bytes): a0 > a1
// interpolates six values between the ends, a0 <= a1 four, followed by 0 and 255. Integer
// division, truncating, as the reference decoders do.
void AlphaPalette(int a0, int a1, int pal[8]);

// Both coders' limits on a picture's size.
bool DxtSizeAccepted(u32 width, u32 height);

// Calls rows(first, end) for runs of block rows until [0, blockRows) is done, on up to threads
// threads (<= 0: every hardware thread). Each thread takes the next few rows (about 64 blocks of
// blocksX a row) from a shared counter; the calling thread works too and alone finishes the job
// if no worker could start. rows must not depend on which thread runs it.
void ForEachBlockRows(u32 blockRows, u32 blocksX, int threads,
                      const std::function<void(u32 first, u32 end)>& rows);

// Writes the part of a decoded 4 x 4 block (16 pixels of pixelBytes in row order) that lies
// inside a width x height picture, block (bx, by), rows pitchBytes apart.
void StoreBlock(const u8* pixels, u32 pixelBytes, u32 bx, u32 by, u32 width, u32 height, u8* out,
                size_t pitchBytes);

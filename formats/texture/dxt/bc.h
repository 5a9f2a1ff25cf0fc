#pragma once
// Decoders for the block formats beyond DXT1-DXT5: BC4 (one channel), BC5 (two channels), BC6H
// (half-float RGB) and BC7 (RGBA). Pure pixel work, no Qt. Blocks are 4 x 4 pixels, rows of blocks
// top to bottom, partial blocks at the right and bottom edges rounded up; only real pixels are
// written. The decoded values are those of the published format descriptions, bit for bit.

#include <cstddef>

#include "framework/types.h"

enum class BcFormat
{
    Bc4Unorm, // 8 bytes a block; 1 byte a pixel: the unsigned channel value
    Bc4Snorm, // 8 bytes a block; 1 byte a pixel: the signed value (-127..127) as two's complement
    Bc5Unorm, // 16 bytes a block; 2 bytes a pixel: red, green
    Bc5Snorm, // 16 bytes a block; 2 bytes a pixel: red, green, signed as for Bc4Snorm
    Bc6hUf16, // 16 bytes a block; 6 bytes a pixel: red, green, blue as IEEE half-float bits
    Bc6hSf16, // the same, signed
    Bc7,      // 16 bytes a block; 4 bytes a pixel: red, green, blue, alpha
};

// Bytes of one block, and of one decoded pixel.
u32 BcBlockBytes(BcFormat format);
u32 BcPixelBytes(BcFormat format);

// Bytes of the blocks of a width x height picture; 0 for an empty picture or one over the limits
// of the DXT coder (kDxtMaxSide a side, kDxtMaxPixels pixels).
size_t BcEncodedSize(u32 width, u32 height, BcFormat format);

// Single blocks: out receives the 16 pixels in row order, BcPixelBytes each. A BC6H or BC7 block
// of a reserved mode decodes as the format descriptions say (zeros).
void DecodeBc4Block(const u8* block, bool isSigned, u8* out);
void DecodeBc5Block(const u8* block, bool isSigned, u8* out);
void DecodeBc6hBlock(const u8* block, bool isSigned, u16* out);
void DecodeBc7Block(const u8* block, u8* out);

// Decodes BcEncodedSize bytes of blocks into width x height pixels at out (rows outPitchBytes
// apart, at least width x BcPixelBytes), in bands of block rows on up to threads threads
// (threads <= 0: every hardware thread; the result does not depend on the count). False for an
// empty or oversized picture, a null pointer or a pitch shorter than a row.
bool DecodeBc(const u8* blocks, u32 width, u32 height, BcFormat format, u8* out,
              size_t outPitchBytes, int threads);

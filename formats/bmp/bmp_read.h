#pragma once
// The BMP decoder: reads a Windows bitmap file through a callback record and hands back its
// headers, channel masks, colour table and raw pixel rows, independent of any stream class.
// Uncompressed files (biCompression 0, 3 and 6) come out as rows, bottom-up; run-length coded
// ones (1 and 2) are expanded by BmpReadRle.

#include "framework/types.h"

class Stream;

// Callbacks the decoder reads through; the codec adapts a Stream to them.
struct BmpReader
{
    // Bytes read into destination (fewer at the end of the data).
    u32 (*read)(BmpReader* reader, void* destination, u32 count) = nullptr;
    // The whole size of the data, kUnknown64 when it cannot be told. 64 bits, so that a file
    // beyond 4 GiB cannot pass for a small one.
    u64 (*size)(BmpReader* reader) = nullptr;
    // Moves to an absolute position.
    bool (*seek)(BmpReader* reader, u64 position) = nullptr;
    Stream* stream = nullptr;
};

#pragma pack(push, 1)
struct BmpFileHeader
{
    u16 bfType;
    u32 bfSize;
    u16 bfReserved1;
    u16 bfReserved2;
    u32 bfOffBits;
};

// The first 40 bytes every information header of interest starts with. The oldest header, of
// 12 bytes (16-bit sides, no compression), and the short ones of 16 to 36 bytes are widened to
// this form, their missing fields zero; biSize keeps the size the file gives.
struct BmpInfoHeader
{
    u32 biSize;
    i32 biWidth;
    i32 biHeight;
    u16 biPlanes;
    u16 biBitCount;
    u32 biCompression;
    u32 biSizeImage;
    i32 biXPelsPerMeter;
    i32 biYPelsPerMeter;
    u32 biClrUsed;
    u32 biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);
static_assert(sizeof(BmpInfoHeader) == 40);

inline constexpr u16 kBmpSignature = 0x4D42; // "BM"

// biCompression values.
enum : u32
{
    kBmpRgb = 0,
    kBmpRle8 = 1,
    kBmpRle4 = 2,
    kBmpBitFields = 3,
    kBmpJpeg = 4,
    kBmpPng = 5,
    // Bit fields with an alpha mask: four masks behind a 40-byte header.
    kBmpAlphaBitFields = 6,
};

// The decoder's result; release it with BmpFree.
struct BmpData
{
    BmpFileHeader fileHeader;
    // The information header exactly as long as its biSize says (at least the 40-byte form),
    // followed by the colour table.
    u8* info;
    // Bytes per stored pixel row, a multiple of 4.
    u32 stride;
    // Colour-table entries: 2 to the power of the bit count for indexed pictures, else 0.
    u32 paletteSize;
    // Into info, just behind the header; entries are blue, green, red, reserved (the 3-byte
    // entries of the 12-byte header are widened to this).
    u8* palette;
    u32 redMask;
    u32 greenMask;
    u32 blueMask;
    // Bit fields in headers of 56 bytes or more, and alpha bit fields, carry one.
    u32 alphaMask;
    // The picture's size: biWidth and the magnitude of biHeight.
    u32 width;
    u32 height;
    // stride x height: the rows as an uncompressed file stores them.
    u64 pixelSize;
    // Run-length coded files: the bytes behind bfOffBits, where the codes are read from.
    u64 codedSize;
    // The rows, bottom row first (top-down files are reordered).
    u8* pixels;
    char16_t compressionName[128];

    // The first 40 bytes of the information header.
    BmpInfoHeader InfoHeader() const;
};

// Null on a short read, an unsupported or inconsistent header, a compressed file or a failed
// allocation; nothing stays allocated then.
BmpData* BmpRead(BmpReader* reader);
// True for biCompression 1 and 2, which BmpRead does not expand.
bool BmpIsRle(const BmpData& data);
// The first half of BmpRead, for readers that take the rows themselves: the headers, masks and
// colour table with every check of BmpRead (the rows' pixelSize bytes fit the data behind
// bfOffBits; for run-length codes, the picture is at most 256 pixels per coded byte), pixels
// left null and the reader standing at the first stored row or code. Uncompressed rows follow
// in file order: bottom row first unless biHeight is negative.
BmpData* BmpReadHeaders(BmpReader* reader);
// Expands the run-length codes that follow BmpReadHeaders into one palette index per pixel:
// indexes and defined hold width x height bytes each, rows packed, bottom row first; defined
// must be zero on entry and gets 255 for every pixel the codes give (the codes may skip pixels,
// which the file leaves undefined). Runs may reach into the padding columns an uncompressed row
// would have (some writers code them) and are cut at the width. False, with nothing written
// outside the two buffers, when the codes reach past the padded row or above the top row, or the
// data ends before the last row is complete; codes after the top row are ignored.
bool BmpReadRle(BmpReader* reader, const BmpData& data, u8* indexes, u8* defined);
// Reads exactly count bytes through the reader; false on a short read.
bool BmpReadBytes(BmpReader* reader, void* destination, u64 count);
// Frees the pixels, the information block and the record: -1 for null, else 0.
i32 BmpFree(BmpData* data);

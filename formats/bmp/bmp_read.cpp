#include "formats/bmp/bmp_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr u64 kMaxSide = 65536;
constexpr u64 kMaxPixels = 268435456;
// Room behind the header for the largest colour table (256 entries of 4 bytes).
constexpr u64 kPaletteRoom = 1024;
// Where headers of version 2 and later keep their channel masks.
constexpr u32 kHeaderMaskOffset = 40;
constexpr u32 kHeaderWithMasks = 52;
constexpr u32 kHeaderWithAlphaMask = 56;
// The oldest header: u32 size, u16 width, u16 height, u16 planes, u16 bit count.
constexpr u32 kCoreHeader = 12;
// The shortest of the later headers: size, width, height, planes and bit count, 4-byte sides.
constexpr u32 kShortestHeader = 16;
// Run-length codes give at most 255 pixels for two bytes; a picture larger than this many pixels
// per coded byte is mostly skipped pixels, and is refused before its bitmaps are allocated.
constexpr u64 kMaxRlePixelsPerByte = 256;
// The codes are read in pieces of this size.
constexpr u32 kRleChunk = 4096;

struct BmpDataDeleter
{
    void operator()(BmpData* data) const { BmpFree(data); }
};
using BmpDataPtr = std::unique_ptr<BmpData, BmpDataDeleter>;

bool ReadFull(BmpReader* reader, void* destination, u64 count)
{
    u8* to = static_cast<u8*>(destination);
    while (count > 0) {
        const u32 chunk = u32(std::min<u64>(count, 0x40000000u));
        const u32 got = reader->read(reader, to, chunk);
        // A stream may deliver less than asked before its end; only no progress is short.
        if (got == 0 || got > chunk) return false;
        to += got;
        count -= got;
    }
    return true;
}

u32 LoadU32(const u8* bytes)
{
    u32 value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void SetName(BmpData& data, const char* name)
{
    std::size_t i = 0;
    for (; name[i] != '\0' && i + 1 < std::size(data.compressionName); ++i)
        data.compressionName[i] = char16_t(name[i]);
    data.compressionName[i] = u'\0';
}

// The depths a BMP defines. Packed indexes of 3, 5, 6 or 7 bits are not read: the pixel
// conversion reads past the end of such rows.
bool BitCountSupported(u32 bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
           bits == 32;
}

// The size checks that must pass before anything is sized from the header.
bool HeaderDimensionsValid(const BmpInfoHeader& header)
{
    if (!BitCountSupported(header.biBitCount)) return false;
    const i64 width = header.biWidth;
    // A negative height marks a top-down file; its magnitude is the height.
    const i64 height = header.biHeight < 0 ? -i64(header.biHeight) : i64(header.biHeight);
    if (width <= 0 || height <= 0) return false;
    if (u64(width) > kMaxSide || u64(height) > kMaxSide) return false;
    return u64(width) * u64(height) <= kMaxPixels;
}

// Bit fields: headers of 52 bytes and more hold the masks themselves (56 and more with alpha);
// shorter headers are followed by them, three for bit fields, four for alpha bit fields.
bool ReadMasks(BmpReader* reader, BmpData& data, const BmpInfoHeader& header)
{
    if (header.biCompression != kBmpBitFields && header.biCompression != kBmpAlphaBitFields) {
        const bool is16 = header.biBitCount == 16;
        data.redMask = is16 ? 0x7C00 : 0xFF0000;
        data.greenMask = is16 ? 0x3E0 : 0xFF00;
        data.blueMask = is16 ? 0x1F : 0xFF;
        return true;
    }
    const bool withAlpha = header.biCompression == kBmpAlphaBitFields;
    u8 masks[16] = {};
    if (header.biSize >= (withAlpha ? kHeaderWithAlphaMask : kHeaderWithMasks)) {
        const u32 inHeader = header.biSize >= kHeaderWithAlphaMask ? 16 : 12;
        std::memcpy(masks, data.info + kHeaderMaskOffset, inHeader);
    } else if (!ReadFull(reader, masks, withAlpha ? 16 : 12)) {
        return false;
    }
    data.redMask = LoadU32(masks);
    data.greenMask = LoadU32(masks + 4);
    data.blueMask = LoadU32(masks + 8);
    data.alphaMask = LoadU32(masks + 12);
    return true;
}

// Which compression goes with which depth and row order; the name the surface shows.
const char* CompressionName(const BmpInfoHeader& header)
{
    const u32 bits = header.biBitCount;
    switch (header.biCompression) {
    case kBmpRgb:
        return "Uncompressed";
    case kBmpBitFields:
        // At 8 bits or fewer the code means Huffman 1D (an OS/2 compression), not bit fields.
        return bits > 8 ? "Uncompressed" : nullptr;
    case kBmpAlphaBitFields:
        return bits == 16 || bits == 32 ? "Uncompressed" : nullptr;
    case kBmpRle8:
        // Run-length codes build the picture from the bottom row; a top-down one is invalid.
        return bits == 8 && header.biHeight > 0 ? "RLE8" : nullptr;
    case kBmpRle4:
        return bits == 4 && header.biHeight > 0 ? "RLE4" : nullptr;
    default:
        // Embedded JPEG and PNG, OS/2's 24-bit run lengths and unknown codes are not decoded.
        return nullptr;
    }
}

// Reads the information header into the 40-byte form and the info block (at least 40 bytes
// and room for the largest colour table behind it). The 12-byte header's u16 sides and the
// short headers' missing fields are widened.
bool ReadInfoHeader(BmpReader* reader, BmpData& data, BmpInfoHeader& header, u64 streamSize)
{
    header = {};
    if (!ReadFull(reader, &header.biSize, sizeof header.biSize)) return false;
    const u32 size = header.biSize;
    if (size == kCoreHeader) {
        u16 core[4];
        if (!ReadFull(reader, core, sizeof core)) return false;
        header.biWidth = core[0];
        header.biHeight = core[1];
        header.biPlanes = core[2];
        header.biBitCount = core[3];
    } else if (size >= kShortestHeader && (size >= sizeof header || size % 4 == 0)) {
        const u32 first = std::min<u32>(size, sizeof header) - sizeof header.biSize;
        if (!ReadFull(reader, reinterpret_cast<u8*>(&header) + sizeof header.biSize, first))
            return false;
    } else {
        return false;
    }
    if (!HeaderDimensionsValid(header)) return false;
    // Without a known size nothing read from the header can be bounded before allocating.
    if (streamSize == kUnknown64) return false;
    if (sizeof(BmpFileHeader) + u64(size) > streamSize) return false;

    const u64 blockSize = std::max<u64>(size, sizeof header);
    data.info = new (std::nothrow) u8[blockSize + kPaletteRoom]();
    if (!data.info) return false;
    std::memcpy(data.info, &header, sizeof header);
    if (size > sizeof header && !ReadFull(reader, data.info + sizeof header, size - sizeof header))
        return false;
    return true;
}

// The full table for the depth, whatever biClrUsed says; the 12-byte header's entries are
// three bytes.
bool ReadPalette(BmpReader* reader, BmpData& data, const BmpInfoHeader& header)
{
    data.paletteSize = 1u << header.biBitCount;
    data.palette = data.info + std::max<u64>(header.biSize, sizeof header);
    if (header.biSize != kCoreHeader)
        return ReadFull(reader, data.palette, u64(data.paletteSize) * 4);
    u8 entries[256 * 3];
    if (!ReadFull(reader, entries, u64(data.paletteSize) * 3)) return false;
    for (u32 i = 0; i < data.paletteSize; ++i)
        std::memcpy(data.palette + 4 * i, entries + 3 * i, 3);
    return true;
}

// The run-length codes, read a piece at a time.
class CodeSource
{
public:
    CodeSource(BmpReader* reader, u64 size) : m_reader(reader), m_left(size) {}

    bool Next(u8& out)
    {
        if (m_position == m_length) {
            if (m_left == 0) return false;
            const u32 count = u32(std::min<u64>(m_left, kRleChunk));
            if (!ReadFull(m_reader, m_buffer, count)) return false;
            m_left -= count;
            m_length = count;
            m_position = 0;
        }
        out = m_buffer[m_position++];
        return true;
    }

private:
    BmpReader* m_reader;
    u64 m_left;
    u32 m_position = 0;
    u32 m_length = 0;
    u8 m_buffer[kRleChunk];
};

void FlipRows(BmpData& data)
{
    u8* top = data.pixels;
    u8* bottom = data.pixels + u64(data.height - 1) * data.stride;
    for (; top < bottom; top += data.stride, bottom -= data.stride)
        std::swap_ranges(top, top + data.stride, bottom);
}

} // namespace

BmpInfoHeader BmpData::InfoHeader() const
{
    BmpInfoHeader header{};
    if (info) std::memcpy(&header, info, sizeof header);
    return header;
}

BmpData* BmpReadHeaders(BmpReader* reader)
{
    if (!reader || !reader->read) return nullptr;
    BmpDataPtr data(new (std::nothrow) BmpData{});
    if (!data) return nullptr;
    const u64 streamSize = reader->size ? reader->size(reader) : kUnknown64;

    if (!ReadFull(reader, &data->fileHeader, sizeof data->fileHeader)) return nullptr;
    if (data->fileHeader.bfType != kBmpSignature && data->fileHeader.bfSize != streamSize)
        return nullptr;

    BmpInfoHeader header;
    if (!ReadInfoHeader(reader, *data, header, streamSize)) return nullptr;
    const char* name = CompressionName(header);
    if (!name) return nullptr;

    const u64 rowBytes = (u64(header.biBitCount) * u64(header.biWidth) + 7) / 8;
    data->stride = u32((rowBytes + 3) / 4 * 4);
    data->width = u32(header.biWidth);
    data->height = u32(header.biHeight < 0 ? -i64(header.biHeight) : i64(header.biHeight));

    if (header.biBitCount > 8) {
        if (!ReadMasks(reader, *data, header)) return nullptr;
    } else if (!ReadPalette(reader, *data, header)) {
        return nullptr;
    }

    data->pixelSize = u64(data->stride) * data->height;
    const u64 offset = data->fileHeader.bfOffBits;
    if (offset > streamSize) return nullptr;
    if (BmpIsRle(*data)) {
        data->codedSize = streamSize - offset;
        if (u64(data->width) * data->height > data->codedSize * kMaxRlePixelsPerByte)
            return nullptr;
    } else if (data->pixelSize > streamSize - offset) {
        return nullptr;
    }
    if (reader->seek && !reader->seek(reader, offset)) return nullptr;
    SetName(*data, name);
    return data.release();
}

bool BmpIsRle(const BmpData& data)
{
    const u32 compression = data.InfoHeader().biCompression;
    return compression == kBmpRle8 || compression == kBmpRle4;
}

bool BmpReadRle(BmpReader* reader, const BmpData& data, u8* indexes, u8* defined)
{
    if (!reader || !reader->read || !indexes || !defined || !BmpIsRle(data)) return false;
    const bool four = data.InfoHeader().biCompression == kBmpRle4;
    const u64 width = data.width;
    const u64 height = data.height;
    // The columns an uncompressed row would hold, its padding included.
    const u64 paddedWidth = u64(data.stride) * (four ? 2 : 1);
    CodeSource codes(reader, data.codedSize);
    u64 x = 0;
    u64 y = 0;
    // Takes count pixels at x on row y, pixel(i) giving the index of the i-th; those in the
    // padding columns are dropped.
    auto put = [&](u64 count, auto pixel) {
        if (x + count > paddedWidth) return false;
        const u64 end = std::min(x + count, width);
        u8* row = indexes + y * width;
        u8* marks = defined + y * width;
        for (u64 i = 0; x + i < end; ++i) {
            row[x + i] = pixel(i);
            marks[x + i] = 255;
        }
        x += count;
        return true;
    };
    while (y < height) {
        u8 count;
        u8 value;
        if (!codes.Next(count) || !codes.Next(value)) {
            // Some writers leave out the end-of-bitmap code after a complete last row.
            return y + 1 == height && x >= width;
        }
        if (count > 0) {
            const u8 high = four ? u8(value >> 4) : value;
            const u8 low = four ? u8(value & 15) : value;
            if (!put(count, [&](u64 i) { return i % 2 == 0 ? high : low; })) return false;
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap: the pixels not reached stay undefined
            return true;
        case 2: { // delta: skips right and up
            u8 dx;
            u8 dy;
            if (!codes.Next(dx) || !codes.Next(dy)) return false;
            x += dx;
            y += dy;
            // A delta may not leave the picture (nor its padding columns).
            if (x > paddedWidth || y >= height) return false;
            break;
        }
        default: { // absolute: value pixels as stored, padded to a whole number of words
            u8 stored[256];
            const u32 bytes = four ? (value + 1u) / 2 : value;
            const u32 padded = (bytes + 1) / 2 * 2;
            for (u32 i = 0; i < padded; ++i)
                if (!codes.Next(stored[i])) return false;
            if (!put(value, [&](u64 i) {
                    return four ? u8(i % 2 == 0 ? stored[i / 2] >> 4 : stored[i / 2] & 15)
                                : stored[i];
                }))
                return false;
            break;
        }
        }
    }
    return true;
}

bool BmpReadBytes(BmpReader* reader, void* destination, u64 count)
{
    return reader && reader->read && ReadFull(reader, destination, count);
}

BmpData* BmpRead(BmpReader* reader)
{
    BmpDataPtr data(BmpReadHeaders(reader));
    if (!data || BmpIsRle(*data)) return nullptr;
    data->pixels = new (std::nothrow) u8[data->pixelSize];
    if (!data->pixels) return nullptr;
    if (!ReadFull(reader, data->pixels, data->pixelSize)) return nullptr;
    if (data->InfoHeader().biHeight < 0) FlipRows(*data);
    return data.release();
}

i32 BmpFree(BmpData* data)
{
    if (!data) return -1;
    delete[] data->pixels;
    delete[] data->info;
    delete data;
    return 0;
}

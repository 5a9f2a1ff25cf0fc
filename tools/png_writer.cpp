/*
 * Encodes packed 8-bit RGB or RGBA rows as a complete PNG file, all in memory. EncodePng checks
 * the size, passes each row through FilterRow to prefix it with its best filter type, compresses
 * the filtered rows with qCompress and wraps them in IHDR, IDAT and IEND chunks. AppendChunk
 * frames each chunk with its big-endian length and a CRC-32 taken from a table built at compile
 * time. A failed allocation gives an empty array.
 */
#include "tools/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

namespace {
// A side a PNG header can hold, and the picture size the encoder takes on.
constexpr u64 kMaxSide = 0x7FFFFFFFu;
// Caps the filtered data, which is one filter byte plus the row's bytes for every row, at 2^31
// bytes.
constexpr u64 kMaxRawBytes = u64(1) << 31;

// A byte-wise CRC-32 table for the reflected polynomial PNG uses: entry n is n run through eight
// shift-and-xor steps.
constexpr std::array<u32, 256> MakeCrcTable()
{
    std::array<u32, 256> table{};
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<u32, 256> kCrcTable = MakeCrcTable();

u32 Crc(const char* data, qsizetype size)
{
    // The CRC starts from all ones and is inverted at the end, as the PNG chunk CRC requires.
    u32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        c = kCrcTable[(c ^ u8(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void AppendU32(QByteArray& out, u32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// The length field counts only the data, while the CRC covers type and data, so start is taken
// after the length is written.
void AppendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    AppendU32(out, u32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    AppendU32(out, Crc(out.constData() + start, out.size() - start));
}

u8 Paeth(int a, int b, int c)
{
    // Returns whichever of left, up and upper-left lies nearest to left + up - upper-left; ties go
    // to left, then up.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return u8(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Filters one row with each of the five filters and keeps the one whose bytes, read as signed,
// sum to the least: the usual guess at what deflate packs best.
void FilterRow(const u8* row, const u8* above, u64 rowBytes, u32 bpp, u8* out, u8* scratch)
{
    // Starting at the maximum means filter 0 is always written in the first round. A later filter
    // replaces it only with a strictly smaller sum, so ties keep the lower type.
    u64 bestSum = ~u64(0);
    for (u8 filter = 0; filter < 5; ++filter) {
        u64 sum = 0;
        for (u64 i = 0; i < rowBytes; ++i) {
            // Bytes before the first whole pixel take 0 for left and upper-left, and every byte of
            // the top row (above null) takes 0 for up.
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = above ? above[i] : 0;
            const int upLeft = above && i >= bpp ? above[i - bpp] : 0;
            u8 value = row[i];
            switch (filter) {
            case 1:
                value = u8(value - left);
                break;
            case 2:
                value = u8(value - up);
                break;
            case 3:
                value = u8(value - ((left + up) >> 1));
                break;
            case 4:
                value = u8(value - Paeth(left, up, upLeft));
                break;
            default:
                break;
            }
            scratch[i] = value;
            // Magnitude as a signed byte: 250 counts 6 and 3 counts 3.
            sum += value < 128 ? value : 256 - value;
        }
        if (sum < bestSum) {
            bestSum = sum;
            out[0] = filter;
            std::copy(scratch, scratch + rowBytes, out + 1);
        }
    }
}
} // namespace

QByteArray EncodePng(u32 width, u32 height, bool alpha, const u8* pixels)
{
    const u32 bpp = alpha ? 4 : 3;
    const u64 rowBytes = u64(width) * bpp;
    if (!pixels || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        (rowBytes + 1) * height > kMaxRawBytes)
        return {};
    try {
        QByteArray raw(qsizetype((rowBytes + 1) * height), Qt::Uninitialized);
        QByteArray scratch(qsizetype(rowBytes), Qt::Uninitialized);
        for (u32 y = 0; y < height; ++y) {
            const u8* row = pixels + u64(y) * rowBytes;
            // The row above is the previous unfiltered pixel row, since PNG filters predict from
            // the original bytes. Each output row starts at y * (rowBytes + 1) to leave room for
            // its filter byte.
            FilterRow(row, y ? row - rowBytes : nullptr, rowBytes, bpp,
                      reinterpret_cast<u8*>(raw.data()) + u64(y) * (rowBytes + 1),
                      reinterpret_cast<u8*>(scratch.data()));
        }
        // qCompress puts the length in front of a plain zlib stream, which is what IDAT holds.
        const QByteArray compressed = qCompress(raw, 9);
        // qCompress puts a 4-byte length in front, which mid(4) strips; 4 bytes or fewer means
        // there is no stream.
        if (compressed.size() <= 4) return {};

        QByteArray header;
        AppendU32(header, width);
        AppendU32(header, height);
        header.append(char(8));             // bits per sample
        header.append(char(alpha ? 6 : 2)); // RGBA or RGB
        header.append(3, char(0));          // deflate, adaptive filters, no interlace
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        AppendChunk(png, "IHDR", header);
        AppendChunk(png, "IDAT", compressed.mid(4));
        AppendChunk(png, "IEND", {});
        return png;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

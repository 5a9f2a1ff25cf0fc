/*
 * Converts a block of pixels between two packed formats, with or without palettes, inside buffers
 * of known size. ConvertPixels turns both formats into Layouts, and Prepare gives up quietly on
 * null buffers, an empty block or unusable storage. TryFastPath then handles 32-bit display
 * targets (red at bit 16, green at 8, blue at 0) and 8-bit alpha planes from common sources;
 * anything else goes pixel by pixel through ConvertGeneric. Each route limits every row to the
 * pixels both buffers hold, keeps each display pixel's fourth byte, and splits rows across threads
 * only when the buffers are apart.
 */
#include "image/pixel_conversion.h"

#include "image/bit_field.h"
#include "image/parallel_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A channel's offset and width in bits inside the pixel; zero bits marks the channel as absent.
struct Field
{
    u32 shift = 0;
    u32 bits = 0;
};

// A format as the conversion uses it: the storage size of a pixel and the four channel fields
// (red, green, blue, alpha), each reduced to nothing when it reaches outside the pixel.
struct Layout
{
    u32 storage = 0;
    std::array<Field, 4> fields;

    explicit Layout(const PixelFormat& format) : storage(format.StorageBits())
    {
        const u32 shifts[4] = {format.RedShift(), format.GreenShift(), format.BlueShift(),
                               format.AlphaShift()};
        const u32 bits[4] = {format.RedBits(), format.GreenBits(), format.BlueBits(),
                             format.AlphaBits()};
        for (int k = 0; k < 4; ++k) {
            // A field is kept only when it ends inside the storage, and the 64-bit sum keeps a
            // huge shift from wrapping. Example: in 16-bit storage, 8 bits at shift 12 end at bit
            // 20, so the channel is dropped.
            if (bits[k] != 0 && u64(shifts[k]) + bits[k] <= storage)
                fields[k] = {shifts[k], bits[k]};
        }
    }

    // Storage outside 1 to 32 bits makes Prepare refuse the conversion.
    bool Usable() const { return storage >= 1 && storage <= 32; }
    bool Is(u32 storageBits, Field r, Field g, Field b, Field a) const
    {
        auto same = [](Field x, Field y) {
            // Absent fields match whatever their shift, so a layout without alpha matches none.
            return x.bits == y.bits && (x.bits == 0 || x.shift == y.shift);
        };
        return storage == storageBits && same(fields[0], r) && same(fields[1], g) &&
               same(fields[2], b) && same(fields[3], a);
    }
};

// Rows far beyond any buffer start here; every pixel of such a row fails the bounds test.
constexpr u64 kBeyond = u64(1) << 62;

struct Position
{
    u64 byte = 0;
    u32 bit = 0;
};

Position RowStart(u64 row, u32 pitch, u32 x, u32 storage)
{
    // The 128-bit product cannot wrap, and any start at or past kBeyond is clamped there. Example:
    // row 3, pitch 10 and x 5 in 4-bit storage give byte 30 + 20 / 8 = 32 and bit 4.
    const unsigned __int128 rowByte = (unsigned __int128)row * pitch;
    const u64 xBits = u64(x) * storage;
    const unsigned __int128 byte = rowByte + xBits / 8;
    if (byte >= kBeyond)
        return {kBeyond, 0};
    return {u64(byte), u32(xBits % 8)};
}

// How many whole pixels from the position fit the buffer.
u64 FitCount(u64 size, Position start, u32 storage)
{
    if (start.byte >= size)
        return 0;
    // Capping at kBeyond keeps the multiplication by 8 in range. Example: size 100 and a start at
    // byte 96, bit 4, with 8-bit storage: 32 bits less 4 leave 28, so 3 whole pixels fit.
    const u64 availableBits = std::min<u64>(size - start.byte, kBeyond) * 8;
    return availableBits < start.bit ? 0 : (availableBits - start.bit) / storage;
}

bool PixelFits(u64 size, Position p, u32 storage)
{
    // Counts the bytes the pixel touches, rounded up: at bit 4, an 8-bit pixel spans 2 bytes.
    return p.byte + (u64(p.bit) + storage + 7) / 8 <= size;
}

void Advance(Position& p, u32 storage)
{
    const u32 bits = p.bit + storage;
    p.byte += bits / 8;
    p.bit = bits % 8;
}

// Reads 1 to 4 bytes into the low end of a zeroed word, so a 3-byte pixel's top byte is 0.
u32 Load(const u8* p, u32 bytes)
{
    u32 word = 0;
    std::memcpy(&word, p, bytes); // little-endian host
    return word;
}

// Loads and stores go through memcpy, so no pixel address has to be aligned.
u32 Load32(const u8* p)
{
    u32 word;
    std::memcpy(&word, p, 4);
    return word;
}

void Store32(u8* p, u32 word)
{
    std::memcpy(p, &word, 4);
}

// A source channel of a packed pixel word taken to 8 bits, as the generic path scales it.
struct ChannelTo8
{
    u32 shift = 0;
    u32 mask = 0;
    u32 bits = 0;
    std::array<u8, 256> table{};

    explicit ChannelTo8(Field f) : shift(f.shift), bits(f.bits)
    {
        // The 64-bit shift keeps a 32-bit channel's mask from overflowing.
        mask = bits == 0 ? 0 : u32((u64(1) << bits) - 1);
        // Channels of up to 8 bits look every value up in a table that ScaleChannel fills; wider
        // ones keep their top 8 bits. Example: a 5-bit value of 31 maps to 255.
        if (bits <= 8)
            for (u32 v = 0; v <= mask; ++v)
                table[v] = u8(ScaleChannel(v, bits, 8));
    }

    u32 operator()(u32 word) const
    {
        const u32 v = (word >> shift) & mask;
        return bits <= 8 ? table[v] : v >> (bits - 8);
    }
};

// Every argument of one conversion, with the formats turned into Layouts. Rows count from dstY and
// srcY, and columns from dstX and srcX.
struct Conversion
{
    Layout dst;
    u8* dstBits;
    u32 dstPitch;
    u64 dstSize;
    GrPalette* dstPalette;
    u32 dstX, dstY;
    Layout src;
    const u8* srcBits;
    u32 srcPitch;
    u64 srcSize;
    const GrPalette* srcPalette;
    u32 srcX, srcY;
    u32 width, height;

    Position SrcRow(u32 r) const { return RowStart(u64(srcY) + r, srcPitch, srcX, src.storage); }
    Position DstRow(u32 r) const { return RowStart(u64(dstY) + r, dstPitch, dstX, dst.storage); }
    // The pixels of a row that both buffers hold from these starts, capped at the block width. The
    // fast routes convert only these.
    u64 RowFit(const Position& s, const Position& d) const
    {
        return std::min({u64(width), FitCount(srcSize, s, src.storage),
                         FitCount(dstSize, d, dst.storage)});
    }
};

// Reads each source pixel's channels as a value and a width, scales them to the destination's
// widths and writes them, so any pair of usable layouts works. A row stops at its first pixel past
// either buffer, at an index without a palette entry, or at a colour the destination palette
// cannot match. The next row starts afresh.
void ConvertGeneric(const Conversion& cv)
{
    const u32 sStorage = cv.src.storage;
    const u32 dStorage = cv.dst.storage;
    // The last palette index and its colour carry across pixels and rows, so a run of one index
    // looks its entry up once. The start value of -1 forces the first lookup.
    i64 lastIndex = -1;
    u32 colour = 0;
    for (u32 r = 0; r < cv.height; ++r) {
        Position s = cv.SrcRow(r);
        Position d = cv.DstRow(r);
        for (u32 c = 0; c < cv.width; ++c) {
            if (!PixelFits(cv.srcSize, s, sStorage) || !PixelFits(cv.dstSize, d, dStorage))
                break;
            u32 value[4];
            u32 bits[4];
            const u8* sBase = cv.srcBits + s.byte;
            if (cv.srcPalette) {
                const u32 index = sStorage < 8
                                      ? ReadSubBytePixel(sBase, s.bit, sStorage)
                                      : ReadBits(sBase, BitPosition(s.bit, sStorage), sStorage);
                if (i64(index) != lastIndex) {
                    if (!cv.srcPalette->GetEntry(index, &colour))
                        break;
                    lastIndex = index;
                }
                for (int k = 0; k < 4; ++k) {
                    // Byte k of a palette colour fills channel k (red, green, blue, alpha), each 8
                    // bits wide.
                    value[k] = (colour >> (8 * k)) & 0xFF;
                    bits[k] = 8;
                }
            } else if (sStorage < 8) {
                // The fields lie inside the pixel (Layout), so they come out of its value.
                const u32 pixel = ReadSubBytePixel(sBase, s.bit, sStorage);
                for (int k = 0; k < 4; ++k) {
                    bits[k] = cv.src.fields[k].bits;
                    // An absent field has zero bits, so its mask and its value are both 0.
                    value[k] = (pixel >> cv.src.fields[k].shift) & ((1u << bits[k]) - 1);
                }
            } else {
                const u64 at = BitPosition(s.bit, sStorage);
                for (int k = 0; k < 4; ++k) {
                    bits[k] = cv.src.fields[k].bits;
                    value[k] = ReadBits(sBase, at + cv.src.fields[k].shift, bits[k]);
                }
            }
            u8* dBase = cv.dstBits + d.byte;
            if (cv.dstPalette) {
                // Channels are scaled to 8 bits and packed with red lowest, the order palette
                // colours use, then matched to the nearest entry. No match ends the row.
                u32 packed = 0;
                for (int k = 0; k < 4; ++k)
                    packed |= ScaleChannel(value[k], bits[k], 8) << (8 * k);
                const i32 index = cv.dstPalette->FindNearestColor(0, packed);
                if (index < 0)
                    break;
                if (dStorage < 8)
                    WriteSubBytePixel(dBase, d.bit, dStorage, u32(index));
                else
                    WriteBits(dBase, BitPosition(d.bit, dStorage), dStorage, u32(index));
            } else if (dStorage < 8) {
                // A sub-byte destination is read, changed and written back, so its absent channels
                // and the neighbouring pixels that share the byte keep their bits.
                u32 pixel = ReadSubBytePixel(dBase, d.bit, dStorage);
                for (int k = 0; k < 4; ++k) {
                    const Field f = cv.dst.fields[k];
                    if (f.bits == 0)
                        continue;
                    const u32 mask = ((1u << f.bits) - 1) << f.shift;
                    pixel = (pixel & ~mask) |
                            ((ScaleChannel(value[k], bits[k], f.bits) << f.shift) & mask);
                }
                WriteSubBytePixel(dBase, d.bit, dStorage, pixel);
            } else {
                const u64 at = BitPosition(d.bit, dStorage);
                for (int k = 0; k < 4; ++k) {
                    const Field f = cv.dst.fields[k];
                    if (f.bits != 0)
                        WriteBits(dBase, at + f.shift, f.bits,
                                  ScaleChannel(value[k], bits[k], f.bits));
                }
            }
            Advance(s, sStorage);
            Advance(d, dStorage);
        }
    }
}

// Runs a fast route over the rows, split across threads when the rows are independent: every
// destination row apart from the others and from the source.
template <typename RowRange>
void RunRows(const Conversion& cv, u32 dstBytesPerPixel, const RowRange& rows)
{
    const u8* dstBegin = cv.dstBits;
    const u8* dstEnd = cv.dstBits + cv.dstSize;
    const u8* srcBegin = cv.srcBits;
    const u8* srcEnd = cv.srcBits + cv.srcSize;
    // Rows are split only when a destination row's pixels fit within its pitch, so rows cannot
    // overlap, and when the two buffers are apart; otherwise all rows run in order on this thread.
    // Example: width 100 at 4 bytes needs a pitch of at least 400.
    const bool separate = u64(cv.dstPitch) >= u64(cv.width) * dstBytesPerPixel &&
                          (dstEnd <= srcBegin || srcEnd <= dstBegin);
    if (!separate) {
        rows(0, cv.height);
        return;
    }
    // Each row counts as width units of work, so small blocks stay on the calling thread.
    ParallelRows(cv.height, cv.width, kParallelMinPixels,
                 [&rows](u32 first, u32 last) { rows(first, last); });
}

// Indexed 1, 2, 4 or 8-bit source into the display layout.
void IndexedToDisplay(const Conversion& cv)
{
    const u32 bpp = cv.src.storage;
    const u32 entries = 1u << bpp;
    std::array<u32, 256> lut{};
    std::array<bool, 256> known{};
    for (u32 i = 0; i < entries; ++i) {
        u32 colour = 0;
        // An entry the palette cannot give marks its index unknown. A row stops at its first such
        // pixel, as in ConvertGeneric.
        known[i] = cv.srcPalette->GetEntry(i, &colour);
        // Moves palette byte 0 (red) to bits 16 to 23 and byte 2 to bits 0 to 7. Example: colour
        // 0x00332211 becomes 0x00112233.
        lut[i] = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    }
    const u32 indexMask = entries - 1;
    const bool allKnown =
        std::all_of(known.begin(), known.begin() + entries, [](bool k) { return k; });
    RunRows(cv, 4, [&](u32 first, u32 last) {
        for (u32 r = first; r < last; ++r) {
            const Position s = cv.SrcRow(r);
            const Position d = cv.DstRow(r);
            const u64 n = cv.RowFit(s, d);
            const u8* sRow = cv.srcBits + s.byte;
            u8* dRow = cv.dstBits + d.byte;
            // Only 8-bit indices with every entry known take the loop without checks.
            if (bpp == 8 && allKnown) {
                // Every index has a colour: no row ends early.
                for (u64 c = 0; c < n; ++c) {
                    u8* out = dRow + 4 * c;
                    // The destination's top byte is kept; only the colour bytes change.
                    Store32(out, (Load32(out) & 0xFF000000u) | lut[sRow[c]]);
                }
                continue;
            }
            for (u64 c = 0; c < n; ++c) {
                u32 index;
                if (bpp == 8) {
                    index = sRow[c];
                } else {
                    const u64 p = s.bit + c * bpp;
                    // Sub-byte indices are read from the high bits of a byte first. Example: at 4
                    // bits, p = 0 shifts by 4 for the high nibble and p = 4 shifts by 0.
                    index = (sRow[p / 8] >> (8 - bpp - p % 8)) & indexMask;
                }
                if (!known[index])
                    break;
                u8* out = dRow + 4 * c;
                Store32(out, (Load32(out) & 0xFF000000u) | lut[index]);
            }
        }
    });
}

// Packed 16, 24 or 32-bit source of any channel layout into the display layout.
template <u32 Bytes>
void PackedToDisplay(const Conversion& cv)
{
    // Source alpha plays no part here.
    const ChannelTo8 red(cv.src.fields[0]);
    const ChannelTo8 green(cv.src.fields[1]);
    const ChannelTo8 blue(cv.src.fields[2]);
    auto colour = [&](u32 word) { return red(word) << 16 | green(word) << 8 | blue(word); };
    // Large 16-bit pictures look every pixel word up in a table of all 65536 words.
    std::vector<u32> table;
    // The table costs 65536 colour computations up front, so it is built only for 16-bit blocks of
    // at least kParallelMinPixels pixels. Without memory for it, each pixel is computed directly.
    if (Bytes == 2 && u64(cv.width) * cv.height >= kParallelMinPixels) {
        try {
            table.resize(65536);
            for (u32 word = 0; word < 65536; ++word)
                table[word] = colour(word);
        } catch (const std::bad_alloc&) {
            table.clear();
        }
    }
    RunRows(cv, 4, [&](u32 first, u32 last) {
        for (u32 r = first; r < last; ++r) {
            const Position s = cv.SrcRow(r);
            const Position d = cv.DstRow(r);
            const u64 n = cv.RowFit(s, d);
            const u8* sRow = cv.srcBits + s.byte;
            u8* dRow = cv.dstBits + d.byte;
            if (!table.empty()) {
                const u32* lut = table.data();
                for (u64 c = 0; c < n; ++c) {
                    u8* out = dRow + 4 * c;
                    Store32(out, (Load32(out) & 0xFF000000u) | lut[Load(sRow + 2 * c, 2)]);
                }
                continue;
            }
            for (u64 c = 0; c < n; ++c) {
                u8* out = dRow + 4 * c;
                Store32(out, (Load32(out) & 0xFF000000u) | colour(Load(sRow + Bytes * c, Bytes)));
            }
        }
    });
}

#if defined(__x86_64__)
// Four pixels at a time: twelve source bytes spread into four display words whose fourth bytes
// stay. Each sixteen-byte load reaches four bytes beyond its pixels, so it stops six pixels
// before the end. Returns the pixels done.
__attribute__((target("ssse3"))) u64 Bgr24ToDisplayWide(const u8* sRow, u8* dRow, u64 n)
{
    // Source bytes 3i to 3i + 2 go to bytes 0 to 2 of word i. The -1 entries zero byte 3, which
    // the OR then takes from the old display pixel.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i kept = _mm_set1_epi32(i32(0xFF000000u));
    u64 c = 0;
    // Example: n = 10 converts pixels 0 to 7 in two steps and returns 8. The load at pixel 4 ends
    // at byte 27 of the row's 30.
    for (; c + 6 <= n; c += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sRow + 3 * c));
        __m128i* out = reinterpret_cast<__m128i*>(dRow + 4 * c);
        const __m128i old = _mm_loadu_si128(out);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(old, kept), _mm_shuffle_epi8(in, spread)));
    }
    return c;
}

bool HasSsse3()
{
    // The processor is asked once, and the answer is kept in the static.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// 8-bit blue, green, red in bytes 0 to 2 of a 24 or 32-bit source: the colour bytes are copied
// and the display pixel's fourth byte stays.
void Bgr24ToDisplay(const Conversion& cv)
{
    RunRows(cv, 4, [&](u32 first, u32 last) {
        for (u32 r = first; r < last; ++r) {
            const Position s = cv.SrcRow(r);
            const Position d = cv.DstRow(r);
            const u64 n = cv.RowFit(s, d);
            const u8* sRow = cv.srcBits + s.byte;
            u8* dRow = cv.dstBits + d.byte;
            u64 c = 0;
#if defined(__x86_64__)
            if (HasSsse3())
                c = Bgr24ToDisplayWide(sRow, dRow, n);
#endif
            // A four-byte load reads one byte past the pixel, so the last pixel goes byte-wise.
            for (; c + 1 < n; ++c) {
                u8* out = dRow + 4 * c;
                // The mask drops the fourth byte read, which belongs to the next pixel.
                Store32(out, (Load32(out) & 0xFF000000u) | (Load32(sRow + 3 * c) & 0xFFFFFFu));
            }
            for (; c < n; ++c)
                std::memcpy(dRow + 4 * c, sRow + 3 * c, 3);
        }
    });
}

// A 32-bit source's fourth byte is dropped, and the display pixel keeps its own.
void Bgrx32ToDisplay(const Conversion& cv)
{
    RunRows(cv, 4, [&](u32 first, u32 last) {
        for (u32 r = first; r < last; ++r) {
            const Position s = cv.SrcRow(r);
            const Position d = cv.DstRow(r);
            const u64 n = cv.RowFit(s, d);
            const u8* sRow = cv.srcBits + s.byte;
            u8* dRow = cv.dstBits + d.byte;
            for (u64 c = 0; c < n; ++c) {
                u8* out = dRow + 4 * c;
                Store32(out, (Load32(out) & 0xFF000000u) | (Load32(sRow + 4 * c) & 0xFFFFFFu));
            }
        }
    });
}

// Packed 16, 24 or 32-bit source into the 8-bit alpha plane.
template <u32 Bytes>
void PackedToAlpha(const Conversion& cv)
{
    const ChannelTo8 alpha(cv.src.fields[3]);
    // An 8-bit alpha in the top byte of a 32-bit pixel is copied straight from byte 3; any other
    // alpha is scaled through ChannelTo8.
    const bool topByte = Bytes == 4 && alpha.shift == 24 && alpha.bits == 8;
    RunRows(cv, 1, [&](u32 first, u32 last) {
        for (u32 r = first; r < last; ++r) {
            const Position s = cv.SrcRow(r);
            const Position d = cv.DstRow(r);
            const u64 n = cv.RowFit(s, d);
            const u8* sRow = cv.srcBits + s.byte;
            u8* dRow = cv.dstBits + d.byte;
            if (topByte) {
                for (u64 c = 0; c < n; ++c)
                    dRow[c] = sRow[4 * c + 3];
            } else {
                for (u64 c = 0; c < n; ++c)
                    dRow[c] = u8(alpha(Load(sRow + Bytes * c, Bytes)));
            }
        }
    });
}

// Picks the 2, 3 or 4-byte instance of a route for 16, 24 or 32-bit storage. Any other storage
// returns false and leaves the conversion to ConvertGeneric.
template <template <u32> class Routine>
bool ByBytes(u32 storage, const Conversion& cv)
{
    switch (storage) {
    case 16:
        Routine<2>::Run(cv);
        return true;
    case 24:
        Routine<3>::Run(cv);
        return true;
    case 32:
        Routine<4>::Run(cv);
        return true;
    default:
        return false;
    }
}

template <u32 Bytes>
struct PackedToDisplayRoutine
{
    static void Run(const Conversion& cv) { PackedToDisplay<Bytes>(cv); }
};

template <u32 Bytes>
struct PackedToAlphaRoutine
{
    static void Run(const Conversion& cv) { PackedToAlpha<Bytes>(cv); }
};

bool TryFastPath(const Conversion& cv)
{
    // A destination palette needs the nearest-colour search, which only the generic path does.
    if (cv.dstPalette)
        return false;
    constexpr Field none{0, 0};
    const Field red{16, 8}, green{8, 8}, blue{0, 8}, alpha{0, 8};
    if (cv.dst.Is(32, red, green, blue, none)) {
        if (cv.srcPalette) {
            const u32 s = cv.src.storage;
            // Only 1, 2, 4 and 8-bit indices have a fast route, and a paletted source's channel
            // fields are not used.
            if (s != 1 && s != 2 && s != 4 && s != 8)
                return false;
            IndexedToDisplay(cv);
            return true;
        }
        const auto& f = cv.src.fields;
        // The source's alpha field is not tested, so an 8-bit BGR source takes the copying routes
        // with or without alpha.
        const bool bgr = f[0].shift == 16 && f[0].bits == 8 && f[1].shift == 8 && f[1].bits == 8 &&
                         f[2].shift == 0 && f[2].bits == 8;
        if (bgr && cv.src.storage == 24) {
            Bgr24ToDisplay(cv);
            return true;
        }
        if (bgr && cv.src.storage == 32) {
            Bgrx32ToDisplay(cv);
            return true;
        }
        return ByBytes<PackedToDisplayRoutine>(cv.src.storage, cv);
    }
    // The alpha plane is an 8-bit pixel whose only channel is 8 bits at shift 0. Paletted sources
    // into it go the generic way.
    if (cv.dst.Is(8, none, none, none, alpha) && !cv.srcPalette)
        return ByBytes<PackedToAlphaRoutine>(cv.src.storage, cv);
    return false;
}

bool Prepare(Conversion& cv)
{
    // Null buffers, an empty block or unusable storage leave the conversion undone.
    return cv.dstBits && cv.srcBits && cv.width != 0 && cv.height != 0 && cv.src.Usable() &&
           cv.dst.Usable();
}

} // namespace

u32 ScaleChannel(u32 value, u32 fromBits, u32 toBits)
{
    if (fromBits == toBits)
        return value;
    if (fromBits == 0 || toBits == 0)
        return 0;
    if (fromBits > toBits)
        return value >> (fromBits - toBits);
    // Repeat the value's bits from the top down so that all ones stay all ones.
    u64 out = 0;
    i32 pos = i32(toBits);
    // Example: 5-bit 22 to 8 bits gives 22 << 3 = 176, then 22 >> 2 = 5, for 181. A 5-bit 31 gives
    // 248 | 7 = 255.
    while (pos > 0) {
        pos -= i32(fromBits);
        out |= pos >= 0 ? u64(value) << pos : u64(value) >> -pos;
    }
    return u32(out & ((u64(1) << toBits) - 1));
}

// Returns true in every case, including when Prepare refuses the conversion and nothing is
// written.
bool ConvertPixels(const PixelFormat& dstFormat, void* dstBits, u32 dstPitch, u64 dstSize,
                   GrPalette* dstPalette, u32 dstX, u32 dstY, const PixelFormat& srcFormat,
                   const void* srcBits, u32 srcPitch, u64 srcSize, const GrPalette* srcPalette,
                   u32 srcX, u32 srcY, u32 width, u32 height)
{
    Conversion cv{Layout(dstFormat), static_cast<u8*>(dstBits), dstPitch, dstSize, dstPalette,
                  dstX, dstY, Layout(srcFormat), static_cast<const u8*>(srcBits), srcPitch,
                  srcSize, srcPalette, srcX, srcY, width, height};
    if (!Prepare(cv))
        return true;
    if (!TryFastPath(cv))
        ConvertGeneric(cv);
    return true;
}

// The same conversion with the fast routes left out: every pixel goes through ConvertGeneric.
bool ConvertPixelsGeneric(const PixelFormat& dstFormat, void* dstBits, u32 dstPitch, u64 dstSize,
                          GrPalette* dstPalette, u32 dstX, u32 dstY, const PixelFormat& srcFormat,
                          const void* srcBits, u32 srcPitch, u64 srcSize,
                          const GrPalette* srcPalette, u32 srcX, u32 srcY, u32 width, u32 height)
{
    Conversion cv{Layout(dstFormat), static_cast<u8*>(dstBits), dstPitch, dstSize, dstPalette,
                  dstX, dstY, Layout(srcFormat), static_cast<const u8*>(srcBits), srcPitch,
                  srcSize, srcPalette, srcX, srcY, width, height};
    if (Prepare(cv))
        ConvertGeneric(cv);
    return true;
}

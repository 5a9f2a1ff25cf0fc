/*
 * Decodes BMP files and answers the Convert dialog's pixel-format and compression queries from
 * fixed tables. Load gives BmpReadHeaders a reader whose callbacks go to the stream. BuildImage
 * then makes a 32-bit display bitmap and, where needed, an 8-bit alpha plane, and fills them in
 * row chunks or by expanding run-length codes. The result goes into one frame with one surface.
 */
#include "formats/bmp/bmp_codec.h"

#include "formats/bitmap_pages.h"
#include "formats/bmp/bmp_read.h"
#include "framework/stream.h"
#include "image/bitmap.h"
#include "image/frame.h"
#include "image/gr_palette.h"
#include "image/image.h"
#include "image/image_desc.h"
#include "image/pixel_conversion.h"
#include "image/pixel_format.h"
#include "image/surface.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace {

// One row per bit depth, with its channel masks; only 32 bits has an alpha mask, and indexed
// depths have none.
struct BmpTableEntry
{
    u32 bits, red, green, blue, alpha;
};

constexpr std::array<BmpTableEntry, 7> kBmpTable{{
    {1, 0, 0, 0, 0},
    {4, 0, 0, 0, 0},
    {8, 0, 0, 0, 0},
    {15, 0x7C00, 0x3E0, 0x1F, 0},
    {16, 0xF800, 0x7E0, 0x1F, 0},
    {24, 0xFF0000, 0xFF00, 0xFF, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
}};
// NextPixelFormat starts at table index 2, so the 1- and 4-bit layouts are never offered.
constexpr u32 kFirstOffered = 2;

struct CompressionEntry
{
    u32 code;
    const char16_t* name; // null ends a one-entry list
};

constexpr CompressionEntry kUncompressed{0, u"Uncompressed"};
constexpr CompressionEntry kNone{0, nullptr};
// The 16-bit layout is written with bit fields, so its uncompressed code is 3.
constexpr std::array<std::array<CompressionEntry, 2>, 7> kCompressions{{
    {kUncompressed, kNone},
    {kUncompressed, CompressionEntry{2, u"RLE (4 bit)"}},
    {kUncompressed, CompressionEntry{1, u"RLE (8 bit)"}},
    {kUncompressed, kNone},
    {CompressionEntry{3, u"Uncompressed"}, kNone},
    {kUncompressed, kNone},
    {kUncompressed, kNone},
}};

// GetInfo serves these by index; index 4, ".bmp", is what the Target Format page applies as the
// extension.
constexpr std::array<const char16_t*, 5> kInfo{u"BMP", u"Windows BMP", u"Windows bitmap file",
                                               u".bmp;.dib", u".bmp"};

u32 StreamRead(BmpReader* reader, void* destination, u32 count)
{
    const u32 got = reader->stream->Read(destination, count);
    // A failed read is reported to the reader as zero bytes.
    return got == kFailed32 ? 0 : got;
}

u64 StreamSize(BmpReader* reader)
{
    return reader->stream->GetSize();
}

bool StreamSeek(BmpReader* reader, u64 position)
{
    return reader->stream->Seek(i64(position), kSeekBegin);
}

struct BmpDataDeleter
{
    void operator()(BmpData* data) const { BmpFree(data); }
};

struct ImageReleaser
{
    void operator()(Image* image) const { image->Release(); }
};

bool ReadProbeBytes(Stream* stream, void* destination, u32 count)
{
    return stream->Read(destination, count) == count;
}

// Rows are read through a buffer of about this size and converted from it straight into the
// display bitmap, so the file's pixels are never held whole.
constexpr u64 kRowBufferBytes = 256 * 1024;

// Reads the stored rows and converts them into the fresh display bitmap and, when the format has
// an alpha field, the fresh alpha plane.
bool ReadRows(BmpReader& reader, const BmpData& data, const ImageDesc& desc, Bitmap& display,
              Bitmap* alpha)
{
    // Example: a stride of 3000 bytes gives 262144 / 3000 = 87 rows per read; clamping keeps at
    // least one row and at most the height.
    const u32 rowsPerRead = u32(std::clamp<u64>(kRowBufferBytes / data.stride, 1, data.height));
    std::unique_ptr<u8[]> rows(new (std::nothrow) u8[u64(rowsPerRead) * data.stride]);
    if (!rows) return false;

    const PixelFormat& format = *desc.GetPixelFormat();
    const GrPalette* palette = desc.GetPalette();
    const bool topDown = data.InfoHeader().biHeight < 0;
    struct Target
    {
        Bitmap* bitmap;
        PixelFormat format;
    };
    // Each chunk goes to both targets; the alpha one is skipped when no plane was made.
    const Target targets[] = {{&display, PixelFormat::Display()},
                              {alpha, PixelFormat::AlphaPlane()}};
    for (u32 done = 0; done < data.height;) {
        const u32 count = std::min(rowsPerRead, data.height - done);
        const u64 bytes = u64(count) * data.stride;
        if (!BmpReadBytes(&reader, rows.get(), bytes)) return false;
        // Memory row 0 of a bitmap is the picture's bottom row, as in a bottom-up file.
        const u32 firstRow = topDown ? data.height - done - count : done;
        for (const Target& target : targets) {
            if (!target.bitmap) continue;
            u8* bits = target.bitmap->Bits();
            const u32 dstStride = target.bitmap->Stride();
            const u64 dstSize = target.bitmap->ByteCount();
            MapZeroedRangeForWrite(bits + u64(firstRow) * dstStride, u64(count) * dstStride);
            if (!topDown) {
                // Bottom-up rows are already in memory order, so the whole chunk converts in one
                // call.
                ConvertPixels(target.format, bits, dstStride, dstSize, nullptr, 0, firstRow, format,
                              rows.get(), data.stride, bytes, palette, 0, 0, data.width, count);
            } else {
                // Top-down rows convert one at a time into reversed memory rows.
                for (u32 i = 0; i < count; ++i)
                    ConvertPixels(target.format, bits, dstStride, dstSize, nullptr, 0,
                                  data.height - 1 - (done + i), format,
                                  rows.get() + u64(i) * data.stride, data.stride, data.stride,
                                  palette, 0, 0, data.width, 1);
            }
        }
        done += count;
    }
    return true;
}

// Expands the run-length codes and converts the indexes into the display bitmap; defined (the
// alpha plane's size) marks the pixels the codes gave with 255. The others show palette entry 0.
bool ReadRle(BmpReader& reader, const BmpData& data, const ImageDesc& desc, Bitmap& display,
             Bitmap& defined)
{
    const u64 count = u64(data.width) * data.height;
    // One index byte per pixel with a stride equal to the width; zeroed so that pixels the codes
    // never set use palette entry 0.
    const std::unique_ptr<u8[]> indexes(new (std::nothrow) u8[count]());
    if (!indexes) return false;
    if (!BmpReadRle(&reader, data, indexes.get(), defined.Bits())) return false;
    // An 8-bit indexed layout without masks, matching the index buffer rather than the file's
    // layout.
    const PixelFormat indexed(8, 0, 0, 0, 0);
    MapZeroedRangeForWrite(display.Bits(), display.ByteCount());
    ConvertPixels(PixelFormat::Display(), display.Bits(), display.Stride(), display.ByteCount(),
                  nullptr, 0, 0, indexed, indexes.get(), data.width, count, desc.GetPalette(), 0, 0,
                  data.width, data.height);
    return true;
}

std::unique_ptr<Image, ImageReleaser> BuildImage(BmpCodec* codec, BmpReader& reader,
                                                 const BmpData& data)
{
    std::unique_ptr<Image, ImageReleaser> image(new (std::nothrow) Image(codec));
    if (!image) return nullptr;
    const BmpInfoHeader header = data.InfoHeader();
    const bool indexed = header.biBitCount < 9;
    const bool rle = BmpIsRle(data);
    GrPalette palette(0, GrPalette::kMaxEntries);
    if (indexed) {
        palette.Resize(data.paletteSize);
        for (u32 i = 0; i < data.paletteSize; ++i) {
            const u8* entry = data.palette + 4 * i;
            // File entries are blue, green, red, reserved; the bytes 10, 20, 30 become 0x0A141E.
            palette.SetEntry(i, u32(entry[2]) | u32(entry[1]) << 8 | u32(entry[0]) << 16);
        }
    }
    const PixelFormat format(header.biBitCount, data.redMask, data.greenMask, data.blueMask,
                             data.alphaMask);
    const ImageDesc desc(data.width, data.height, data.stride, &format,
                         indexed ? &palette : nullptr);

    std::unique_ptr<Bitmap> display = Bitmap::Create(data.width, data.height, 32);
    // Alpha comes from the file's alpha field or, for run-length codes, from the pixels the
    // codes skip: those are transparent.
    std::unique_ptr<Bitmap> alpha;
    // Run-length data always gets a plane; other data gets one only when the layout is not indexed
    // and has a masked alpha field.
    if (rle || (!indexed && data.alphaMask != 0)) {
        alpha = Bitmap::Create(data.width, data.height, 8);
        if (!alpha) return nullptr;
    }
    // Checked after the alpha plane; either failing returns null, and the unique pointers free
    // what was made.
    if (!display) return nullptr;
    PrepareBitmapForFill(*display);
    if (alpha) PrepareBitmapForFill(*alpha);
    if (rle ? !ReadRle(reader, data, desc, *display, *alpha)
            : !ReadRows(reader, data, desc, *display, alpha.get()))
        return nullptr;

    // A picture whose alpha is zero everywhere (or, run-length coded, given in full) is opaque:
    // many writers leave the field zero.
    const u8* plane = alpha ? alpha->Bits() : nullptr;
    const u64 planeBytes = alpha ? alpha->ByteCount() : 0;
    // Run-length: alpha is kept when any pixel was skipped (a 0 in the plane). Other: it is kept
    // when any alpha byte is nonzero, so an all-zero field reads as opaque.
    const bool keepAlpha =
        plane && (rle ? std::find(plane, plane + planeBytes, u8(0)) != plane + planeBytes
                      : std::find_if(plane, plane + planeBytes, [](u8 a) { return a != 0; }) !=
                            plane + planeBytes);

    Frame* frame = image->AddFrame();
    Surface* surface = frame ? frame->AddSurface() : nullptr;
    // The display bitmap moves into the surface; a missing frame or surface, or a refused
    // adoption, ends the load.
    if (!surface || !surface->AdoptBits(std::move(display), keepAlpha)) return nullptr;
    surface->SetSourceBitDepth(header.biBitCount);
    surface->SetInfoText(QStringView(data.compressionName));
    if (keepAlpha) {
        u8* to = surface->LockAlpha();
        if (!to) return nullptr;
        // The plane's bytes are copied into the surface's alpha, then the plane is freed before
        // unlocking.
        std::memcpy(to, plane, planeBytes);
        alpha.reset();
        surface->UnlockAlpha();
    }
    // The layout shown names an alpha field only where the picture has alpha.
    const PixelFormat shown(header.biBitCount, data.redMask, data.greenMask, data.blueMask,
                            keepAlpha && !indexed ? data.alphaMask : 0);
    const ImageDesc shownDesc(data.width, data.height, data.stride, &shown,
                              indexed ? &palette : nullptr);
    if (!surface->SetSourceDesc(shownDesc)) return nullptr;
    return image;
}

} // namespace

bool BmpCodec::Probe(Item*, Stream* stream, u32 kindMask)
{
    // Only kind masks 0 and 2 are accepted, and a stream is required.
    if ((kindMask != 0 && kindMask != 2) || !stream) return false;
    u8 fileHeader[14];
    u8 infoHeader[40];
    if (!ReadProbeBytes(stream, fileHeader, sizeof fileHeader) ||
        !ReadProbeBytes(stream, infoHeader, sizeof infoHeader))
        return false;
    // The "BM" signature alone is enough.
    if (fileHeader[0] == 'B' && fileHeader[1] == 'M') return true;
    u32 fileSize;
    u32 headerSize;
    std::memcpy(&fileSize, fileHeader + 2, sizeof fileSize);
    std::memcpy(&headerSize, infoHeader, sizeof headerSize);
    // Without it, either the size field at offset 2 equals the stream's size or the first
    // info-header field is 40; both are read in host byte order.
    return fileSize == stream->GetSize() || headerSize == 40;
}

bool BmpCodec::GetInfo(u32 index, QString& out)
{
    if (index >= kInfo.size()) return false;
    out = QString::fromUtf16(kInfo[index]);
    return true;
}

bool BmpCodec::Supports(u32)
{
    return false;
}

Image* BmpCodec::Load(Stream* stream)
{
    if (!stream) return nullptr;
    try {
        BmpReader reader;
        reader.read = StreamRead;
        reader.size = StreamSize;
        reader.seek = StreamSeek;
        reader.stream = stream;
        // BmpFree releases the header data on every path out of this block.
        std::unique_ptr<BmpData, BmpDataDeleter> data(BmpReadHeaders(&reader));
        if (!data) return nullptr;
        // release hands the image to the caller; a failing BuildImage has already released its
        // image through Release.
        return BuildImage(this, reader, *data).release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool BmpCodec::Save(Image*, Stream*, u32, u32, u32, u32)
{
    return false;
}

bool BmpCodec::NextPixelFormat(FormatQuery& query)
{
    // Only the default sub-format 0, or none (0xFFFFFFFF), has pixel formats.
    if (query.subformat != 0 && query.subformat != 0xFFFFFFFFu) return false;
    // Index 0xFFFFFFFF starts at 2; later calls step to 3, 4, 5 and 6 and stop after 6, so the
    // offered depths are 8, 15, 16, 24 and 32.
    if (query.index == 0xFFFFFFFFu)
        query.index = kFirstOffered;
    else if (query.index >= kBmpTable.size() - 1)
        return false;
    else
        ++query.index;
    const BmpTableEntry& entry = kBmpTable[query.index];
    query.format.SetMasks(entry.red, entry.green, entry.blue, entry.alpha);
    query.format.SetBitCount(entry.bits);
    return true;
}

bool BmpCodec::NextCompression(CompressionQuery& query)
{
    // formatIndex is an index from NextPixelFormat; larger ones have no compressions.
    if (query.formatIndex >= kCompressions.size()) return false;
    // The cursor goes 0xFFFFFFFF, 0, 1; for 8 bit that yields Uncompressed (0), then RLE (8 bit)
    // (1), then the end.
    query.cursor = query.cursor == 0xFFFFFFFFu ? 0 : query.cursor + 1;
    if (query.cursor >= kCompressions[query.formatIndex].size()) return false;
    const CompressionEntry& entry = kCompressions[query.formatIndex][query.cursor];
    // A null name ends a list after one entry, as for 24 bit.
    if (!entry.name) return false;
    query.name = QString::fromUtf16(entry.name);
    query.code = entry.code;
    return true;
}

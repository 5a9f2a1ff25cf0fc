#include "formats/freeimage/freeimage_codec.h"

#include "formats/bitmap_pages.h"
#include "formats/freeimage/decoder_client.h"
#include "formats/ilbm/ilbm_read.h"
#include "formats/pcx/pcx_read.h"
#include "formats/sunraster/sun_raster_read.h"
#include "framework/stream.h"
#include "image/bitmap.h"
#include "image/frame.h"
#include "image/gr_palette.h"
#include "image/image.h"
#include "image/image_desc.h"
#include "image/surface.h"

#include <QByteArray>

#include <cstring>
#include <memory>
#include <new>

namespace {
constexpr i32 kTargaId = 17;
constexpr i32 kDirectDrawId = 24;

struct Layout
{
    u32 bits, red, green, blue, alpha;
};
constexpr Layout kTargaLayouts[] = {
    {16, 0xF800, 0x7E0, 0x1F, 0},
    {16, 0xF00, 0xF0, 0xF, 0xF000},
    {15, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {32, 0xFF0000, 0xFF00, 0xFF, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
};

struct Releaser
{
    void operator()(RefObject* object) const { object->Release(); }
};
template <typename T> using RefPtr = std::unique_ptr<T, Releaser>;

// The display bitmap made over the decoder's pixels themselves, or null when they cannot be
// mapped as one. The decoder's 32-bit pixels are laid out as a display bitmap's (blue, green,
// red and a fourth byte, rows packed, bottom row first), so the bitmap takes them as they are;
// its writes stay in this process.
std::unique_ptr<Bitmap> AdoptPixels(const DecodedPicture& picture)
{
    if (picture.PixelFile() < 0) return nullptr;
    std::unique_ptr<Bitmap> display =
        Bitmap::Adopt(picture.width, picture.height, 32, picture.PixelFile());
    if (display &&
        (display->Stride() != picture.Pitch() || display->ByteCount() != picture.PixelBytes()))
        display.reset();
    return display;
}

// Fills a new surface of frame with a decoded picture; false when it cannot.
bool BuildSurface(Frame& frame, const DecodedPicture& picture)
{
    RefPtr<GrPalette> palette;
    if (!picture.palette.empty()) {
        palette.reset(new (std::nothrow) GrPalette(0, u32(picture.palette.size())));
        if (!palette) return false;
        for (u32 i = 0; i < picture.palette.size(); ++i)
            palette->SetEntry(i, picture.palette[i]);
    }
    const PixelFormat format(picture.bitsPerPixel, picture.redMask, picture.greenMask,
                             picture.blueMask, picture.alphaMask);
    const ImageDesc desc(picture.width, picture.height, 0, &format, palette.get());
    Surface* surface = frame.AddSurface();
    if (!surface) return false;
    const u8* alpha = picture.Alpha();
    if (std::unique_ptr<Bitmap> display = AdoptPixels(picture)) {
        if (!surface->AdoptBits(std::move(display), alpha != nullptr)) return false;
    } else {
        if (!surface->Create(picture.width, picture.height, alpha != nullptr)) return false;
        u8* bits = surface->LockBits();
        if (!bits) return false;
        // The copy is the first touch of the fresh bitmap's pages.
        PrepareBitmapForFill(*surface->GetDC());
        std::memcpy(bits, picture.Pixels(), picture.PixelBytes());
        surface->UnlockBits();
    }
    if (alpha) PrepareBitmapForFill(*surface->GetAlphaDC());
    surface->SetSourceBitDepth(picture.bitsPerPixel);
    if (alpha) {
        if (u8* plane = surface->LockAlpha()) {
            std::memcpy(plane, alpha, u64(picture.width) * picture.height);
            surface->UnlockAlpha();
        }
    }
    return surface->SetSourceDesc(desc);
}

// The pages of a file of several (TIFF directories, GIF frames) are decoded when shown: a page
// holds its pixels only while it is the image's current frame, so that a file of many pages
// costs about one page and the file's bytes.
class PagedImage : public Image
{
public:
    PagedImage(ImageCodec* codec, i32 formatId, QByteArray bytes)
        : Image(codec), m_formatId(formatId), m_bytes(std::move(bytes))
    {
    }
    // The frames go before the image does, without decoding the pages that become current as
    // the ones after them leave.
    ~PagedImage() override
    {
        m_closing = true;
        RemoveAllFrames(true);
    }
    Frame* CreateFrame() override;

    bool Closing() const { return m_closing; }
    i32 FormatId() const { return m_formatId; }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    i32 m_formatId;
    QByteArray m_bytes;
    bool m_closing = false;
};

class PageFrame : public Frame
{
public:
    bool OnSelect(Image* image, bool selected) override
    {
        auto* paged = static_cast<PagedImage*>(image);
        if (!paged || paged->Closing()) return true;
        if (!selected) {
            RemoveAllSurfaces(true);
        } else if (!GetFirstSurface()) {
            // A page that cannot be decoded shows nothing; the other pages stay reachable.
            std::optional<DecodedPicture> picture =
                DecoderClient::Shared().Load(paged->FormatId(), paged->Bytes(), page);
            try {
                if (picture && !BuildSurface(*this, *picture)) RemoveAllSurfaces(true);
            } catch (const std::bad_alloc&) {
                RemoveAllSurfaces(true);
            }
        }
        return true;
    }

    u32 page = 0;
};

Frame* PagedImage::CreateFrame()
{
    return new (std::nothrow) PageFrame();
}

// The image of a decoded picture, or null; for a file of several pages, the first page shown and
// the others decoded when shown. Takes the file's bytes when the image keeps them.
Image* BuildImage(ImageCodec* codec, const DecodedPicture& picture, i32 formatId, QByteArray& bytes)
{
    RefPtr<Image> image;
    if (picture.pageCount > 1)
        image.reset(new (std::nothrow) PagedImage(codec, formatId, std::move(bytes)));
    else
        image.reset(new (std::nothrow) Image(codec));
    bytes = QByteArray(); // the file's copy is not needed while the image is built
    if (!image) return nullptr;
    // Frames are attached without becoming current through AddFrame: a page frame that becomes
    // current decodes its page, and the first has its pixels already.
    for (u32 page = 0; page < std::max(picture.pageCount, 1u); ++page) {
        std::unique_ptr<Frame, Releaser> frame(image->CreateFrame());
        if (!frame) return nullptr;
        if (page > 0) static_cast<PageFrame*>(frame.get())->page = page;
        if (page == 0 && !BuildSurface(*frame, picture)) return nullptr;
        if (!image->AttachFrame(frame.get())) return nullptr;
        frame.release();
    }
    Frame* first = nullptr;
    image->NextFrame(first);
    image->SetCurrentFrame(first);
    return image.release();
}

// The image of a picture one of Vistrel's own readers decodes: decode(pixels, stride, alpha,
// alphaStride) fills the fresh display bitmap (and alpha plane, when withAlpha).
template <typename Decode>
Image* BuildOwnImage(ImageCodec* codec, u32 width, u32 height, bool withAlpha, u32 sourceBits,
                     const ImageDesc& desc, Decode decode)
{
    RefPtr<Image> image(new (std::nothrow) Image(codec));
    if (!image) return nullptr;
    Frame* frame = image->AddFrame();
    Surface* surface = frame ? frame->AddSurface() : nullptr;
    if (!surface || !surface->Create(width, height, withAlpha)) return nullptr;
    Bitmap* display = surface->GetDC();
    Bitmap* alphaPlane = withAlpha ? surface->GetAlphaDC() : nullptr;
    u8* bits = surface->LockBits();
    u8* alpha = withAlpha ? surface->LockAlpha() : nullptr;
    if (!display || !bits || (withAlpha && (!alphaPlane || !alpha))) return nullptr;
    PrepareBitmapForFill(*display);
    const bool decoded =
        decode(bits, display->Stride(), alpha, alphaPlane ? alphaPlane->Stride() : 0);
    surface->UnlockBits();
    if (!decoded) return nullptr;
    if (withAlpha) surface->UnlockAlpha();
    surface->SetSourceBitDepth(sourceBits);
    surface->SetSourceDesc(desc);
    return image.release();
}

GrPalette MakePalette(const u32* entries, u32 count)
{
    GrPalette palette(0, count);
    for (u32 i = 0; i < count; ++i)
        palette.SetEntry(i, entries[i]);
    return palette;
}

Image* LoadPcx(ImageCodec* codec, QByteArrayView bytes)
{
    const std::optional<PcxLayout> layout = PcxReadHeader(bytes);
    if (!layout) return nullptr;
    const u32 bits = layout->SourceBits();
    const GrPalette palette = MakePalette(layout->palette.data(), layout->paletteSize);
    const PixelFormat format = layout->paletteSize ? PixelFormat(bits, 0, 0, 0, 0)
                                                   : PixelFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
    const ImageDesc desc(layout->width, layout->height, 0, &format,
                         layout->paletteSize ? &palette : nullptr);
    return BuildOwnImage(codec, layout->width, layout->height, false, bits, desc,
                         [&](u8* pixels, u64 stride, u8*, u64) {
                             return PcxDecode(bytes, *layout, pixels, stride);
                         });
}

Image* LoadIlbm(ImageCodec* codec, QByteArrayView bytes)
{
    const std::optional<IlbmLayout> layout = IlbmReadHeader(bytes);
    if (!layout) return nullptr;
    using Mode = IlbmLayout::Mode;
    // Hold-and-modify pixels are colours, not indices: described as the true colour they give.
    const bool indexed = layout->mode == Mode::kIndexed || layout->mode == Mode::kHalfBrite;
    const bool alpha = layout->HasAlpha();
    const GrPalette palette = MakePalette(layout->palette.data(), layout->paletteSize);
    const PixelFormat format =
        indexed ? PixelFormat(layout->planes, 0, 0, 0, 0)
                : PixelFormat(alpha ? 32 : 24, 0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000 : 0);
    const ImageDesc desc(layout->width, layout->height, 0, &format, indexed ? &palette : nullptr);
    return BuildOwnImage(codec, layout->width, layout->height, alpha, layout->planes, desc,
                         [&](u8* pixels, u64 stride, u8* alphaBits, u64 alphaStride) {
                             return IlbmDecode(bytes, *layout, pixels, stride, alphaBits,
                                               alphaStride);
                         });
}
Image* LoadSunRaster(ImageCodec* codec, QByteArrayView bytes)
{
    const std::optional<SunRasterLayout> layout = SunRasterReadHeader(bytes);
    if (!layout) return nullptr;
    const bool indexed = layout->paletteSize != 0;
    const bool alpha = layout->HasAlpha();
    const GrPalette palette = MakePalette(layout->palette.data(), layout->paletteSize);
    const PixelFormat format =
        indexed ? PixelFormat(layout->depth, 0, 0, 0, 0)
                : PixelFormat(layout->depth, 0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000 : 0);
    const ImageDesc desc(layout->width, layout->height, 0, &format, indexed ? &palette : nullptr);
    return BuildOwnImage(codec, layout->width, layout->height, alpha, layout->depth, desc,
                         [&](u8* pixels, u64 stride, u8* alphaBits, u64 alphaStride) {
                             return SunRasterDecode(bytes, *layout, pixels, stride, alphaBits,
                                                    alphaStride);
                         });
}
} // namespace

bool ReadWholeStream(Stream& stream, QByteArray& out)
{
    const u64 size = stream.GetSize();
    const u64 position = stream.Tell();
    if (size == kUnknown64 || position == kUnknown64 || position > size) return false;
    const u64 remaining = size - position;
    if (remaining > u64(std::numeric_limits<qsizetype>::max() / 2)) return false;
    try {
        out.resize(qsizetype(remaining));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ReadExact(stream, out.data(), remaining);
}

FreeImageCodec::FreeImageCodec(const FreeImageFormat& format)
    : m_id(format.id), m_name(format.name), m_extensionList(format.extensionList),
      m_defaultExtension(format.defaultExtension)
{
}

bool FreeImageCodec::Probe(Item*, Stream* stream, u32 kindMask)
{
    if (!stream || (kindMask != 0 && kindMask != 2)) return false;
    Image* image = Load(stream);
    if (!image) return false;
    image->Release();
    return true;
}

bool FreeImageCodec::GetInfo(u32 index, QString& out)
{
    switch (index) {
    case 0:
    case 1:
    case 2:
        out = QString::fromUtf16(m_name);
        return true;
    case 3:
        out = QString::fromUtf16(m_extensionList);
        return true;
    case 4:
        out = QString::fromUtf16(m_defaultExtension);
        return true;
    default:
        return false;
    }
}

Image* FreeImageCodec::Load(Stream* stream)
{
    if (!stream) return nullptr;
    QByteArray bytes;
    if (!ReadWholeStream(*stream, bytes)) return nullptr;
    if (m_id == kDirectDrawId && !bytes.startsWith("DDS ")) return nullptr;
    // Where the library is wrong, Vistrel's own readers decode: PCX (common layouts refused),
    // ILBM (hold-and-modify, half-brite and masks decoded wrongly) and Sun rasters (full colour
    // maps refused, zero padding read as alpha; 1-bit ones without a map stay the library's).
    // DirectDraw surfaces have a codec of their own in the built-in plug-in, bound ahead of this
    // entry; what reaches the library here is what that codec refuses.
    try {
        if (m_id == kFreeImagePcxId) return LoadPcx(this, bytes);
        if (m_id == kFreeImageIlbmId) return LoadIlbm(this, bytes);
        if (m_id == kFreeImageSunRasterId && SunRasterReadHeader(bytes))
            return LoadSunRaster(this, bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::optional<DecodedPicture> picture = DecoderClient::Shared().Load(m_id, bytes);
    if (!picture || picture->width == 0 || picture->height == 0 || picture->bitsPerPixel == 0)
        return nullptr;
    try {
        return BuildImage(this, *picture, m_id, bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool FreeImageCodec::NextPixelFormat(FormatQuery& query)
{
    if (m_id != kTargaId) return false;
    u32 entry;
    if (query.cursor == 0xFFFFFFFFu || query.cursor == 0)
        entry = 0, query.cursor = 1;
    else if (query.cursor <= 4)
        entry = query.cursor++;
    else
        return false;
    const Layout& layout = kTargaLayouts[entry];
    query.format.SetMasks(layout.red, layout.green, layout.blue, layout.alpha);
    query.format.SetBitCount(layout.bits);
    return true;
}

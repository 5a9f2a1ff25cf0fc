#include "formats/dds/dds_codec.h"

#include "formats/bitmap_pages.h"
#include "formats/dds/dds_read.h"
#include "framework/stream.h"
#include "image/bitmap.h"
#include "image/image_desc.h"
#include "image/pixel_format.h"

#include <QString>

#include <cstring>

#include <memory>
#include <new>
#include <optional>

namespace {

// The display name differs from the library's DDS entry, which the convert dialog lists too.
constexpr const char16_t* kInfo[] = {u"DDS", u"DirectDraw Surface (BC1-BC7)",
                                     u"DirectDraw Surface texture", u".dds", u".dds"};

struct Releaser
{
    void operator()(RefObject* object) const { object->Release(); }
};

// The header at the stream's position, with the extension header when there is one, judged
// against the bytes the stream holds from there.
std::optional<DdsInfo> ReadInfo(Stream& stream)
{
    const u64 size = stream.GetSize();
    const u64 position = stream.Tell();
    if (size == kUnknown64 || position == kUnknown64 || position > size) return std::nullopt;
    u8 header[kDdsHeaderBytes + kDdsExtensionBytes];
    if (!ReadExact(stream, header, kDdsHeaderBytes)) return std::nullopt;
    // The extension header follows when the pixel format's FourCC names it.
    const bool extended = (header[80] & 0x4) && std::memcmp(header + 84, "DX10", 4) == 0;
    if (extended && !ReadExact(stream, header + kDdsHeaderBytes, kDdsExtensionBytes))
        return std::nullopt;
    return DdsReadHeader(header, extended ? sizeof header : kDdsHeaderBytes, size - position);
}

// The source description: the stored masks where they fit a 32-bit word and name colour
// channels; none for block, luminance, 16-bit-a-channel and floating-point data.
PixelFormat SourceFormat(const DdsFormat& f, bool alpha)
{
    if (f.encoding != DdsEncoding::kMasked || f.luminance)
        return PixelFormat(f.storedBits, 0, 0, 0, 0);
    return PixelFormat(f.storedBits, f.masks[0], f.masks[1], f.masks[2], alpha ? f.masks[3] : 0);
}

// Reads and decodes one stored surface into a new surface of the frame.
bool ReadSurface(Stream& stream, const DdsInfo& info, u32 level, Frame& frame,
                 std::unique_ptr<u8[]>& buffer, u64 bufferBytes)
{
    const u32 width = info.LevelWidth(level);
    const u32 height = info.LevelHeight(level);
    const u64 bytes = info.LevelBytes(level);
    if (bytes > bufferBytes || !ReadExact(stream, buffer.get(), bytes)) return false;
    Surface* surface = frame.AddSurface();
    const bool alpha = DdsSurfaceHasAlpha(info.format, buffer.get(), width, height);
    if (!surface || !surface->Create(width, height, alpha)) return false;
    Bitmap* display = surface->GetDC();
    Bitmap* plane = alpha ? surface->GetAlphaDC() : nullptr;
    if (!display || (alpha && !plane)) return false;
    PrepareBitmapForFill(*display);
    if (plane) PrepareBitmapForFill(*plane);
    if (!DdsDecodeSurface(info.format, buffer.get(), width, height, display->Bits(),
                          display->Stride(), plane ? plane->Bits() : nullptr,
                          plane ? plane->Stride() : 0))
        return false;
    surface->SetSourceBitDepth(info.format.storedBits);
    surface->SetInfoText(QString::fromStdString(info.format.name));
    const PixelFormat format = SourceFormat(info.format, alpha);
    return surface->SetSourceDesc(ImageDesc(width, height, 0, &format, nullptr));
}

} // namespace

bool DdsSurface::Draw(Bitmap* target, const Point destination[3], const Rect& source,
                      void* reserved, u32 flags)
{
    if (GetFrame() && GetFrame()->GetCurrentSurface() != this) return false;
    return Surface::Draw(target, destination, source, reserved, flags);
}

bool DdsSurface::GetBounds(Rect& out)
{
    if (GetFrame() && GetFrame()->GetCurrentSurface() != this) return false;
    return Surface::GetBounds(out);
}

Surface* DdsFrame::CreateSurface()
{
    return new (std::nothrow) DdsSurface();
}

Frame* DdsImage::CreateFrame()
{
    return new (std::nothrow) DdsFrame();
}

bool DdsCodec::Probe(Item*, Stream* stream, u32 kindMask)
{
    if ((kindMask != 0 && kindMask != 2) || !stream) return false;
    return ReadInfo(*stream).has_value();
}

bool DdsCodec::GetInfo(u32 index, QString& out)
{
    if (index >= std::size(kInfo)) return false;
    out = QString::fromUtf16(kInfo[index]);
    return true;
}

Image* DdsCodec::Load(Stream* stream)
{
    if (!stream) return nullptr;
    try {
        const std::optional<DdsInfo> info = ReadInfo(*stream);
        if (!info) return nullptr;
        // One buffer of the largest stored surface serves every surface in turn.
        const u64 bufferBytes = info->LevelBytes(0);
        std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[bufferBytes]);
        std::unique_ptr<Image, Releaser> image(new (std::nothrow) DdsImage(this));
        if (!buffer || !image) return nullptr;
        Frame* first = nullptr;
        for (u32 f = 0; f < info->frames; ++f) {
            Frame* frame = image->AddFrame();
            if (!frame) return nullptr;
            if (!first) first = frame;
            for (u32 level = 0; level < info->levels; ++level) {
                if (!ReadSurface(*stream, *info, level, *frame, buffer, bufferBytes))
                    return nullptr;
            }
        }
        // Checkerboard composites are made when a surface is first drawn over one, so that a
        // load holds no more than the display bitmaps and alpha planes.
        image->SetCurrentFrame(first);
        image->SetFrameKind(info->cube ? Image::kFrameCubeFace : Image::kFrameSlice);
        return image.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

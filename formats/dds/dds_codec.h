#pragma once
// The built-in reader of DirectDraw surfaces (".dds"): block-compressed, masked, 16-bit and
// floating-point textures with their mip levels, cube faces and array slices. Each face or slice
// is a frame of the image and each mip level a surface of that frame, largest first; level 0 of
// the first frame is current, and only a frame's current surface draws. Read only.

#include "formats/image_codec.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"

class DdsCodec : public ImageCodec
{
public:
    // "DDS " and a header this reader decodes, whose surfaces fit in the stream; does not rewind.
    bool Probe(Item* item, Stream* stream, u32 kindMask) override;
    bool GetInfo(u32 index, QString& out) override;
    bool Supports(u32) override { return false; }
    Image* Load(Stream* stream) override;
    bool NextPixelFormat(FormatQuery&) override { return false; }
    bool NextCompression(CompressionQuery&) override { return false; }
};

// A mip level: drawn, and counted in its frame's size, only while it is its frame's current
// surface, so that the levels of a frame never draw over each other and the frame's size is the
// shown level's.
class DdsSurface : public Surface
{
public:
    bool Draw(Bitmap* target, const Point destination[3], const Rect& source, void* reserved,
              u32 flags) override;
    bool GetBounds(Rect& out) override;
};

class DdsFrame : public Frame
{
public:
    Surface* CreateSurface() override;
};

class DdsImage : public Image
{
public:
    explicit DdsImage(ImageCodec* format = nullptr) : Image(format) {}
    Frame* CreateFrame() override;
};

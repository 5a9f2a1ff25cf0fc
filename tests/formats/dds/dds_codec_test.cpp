// The DirectDraw surface codec on files the tests write themselves: every layout it reads,
// checked pixel by pixel, the levels, faces and slices, and hostile headers.

#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_read.h"
#include "formats/texture/dxt/dxt.h"
#include "framework/memory_stream.h"
#include "image/bitmap.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/image_desc.h"
#include "image/surface.h"

#include <gtest/gtest.h>
#include <QByteArray>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Appends v as four bytes, lowest first, the byte order every DDS field uses: 124 becomes 7C 00 00
// 00.
void Le32(QByteArray& b, u32 v)
{
    b.append(char(v)).append(char(v >> 8)).append(char(v >> 16)).append(char(v >> 24));
}

// Pixel-format flags of the legacy header.
constexpr u32 kAlphaPixels = 0x1, kAlphaOnly = 0x2, kFourCc = 0x4, kRgb = 0x40,
              kLuminance = 0x20000;
// Surface-flag bits: 0x200 marks a cube map, and 0xFC00 is the six face bits together, 0x400 up to
// 0x8000, one bit for each face.
constexpr u32 kCube = 0x200, kAllFaces = 0xFC00;

// Packs four characters with the first one lowest, so that Le32 writes them back in order:
// Code("DXT1") is stored as 'D', 'X', 'T', '1'. Going through u8 stops characters above 0x7F from
// sign-extending into the higher bytes.
constexpr u32 Code(const char* c)
{
    return u32(u8(c[0])) | u32(u8(c[1])) << 8 | u32(u8(c[2])) << 16 | u32(u8(c[3])) << 24;
}

// What the tests' small DDS writer puts in a header.
struct Header
{
    u32 width = 1, height = 1;
    u32 levels = 0; // 0: no mip count
    // Header starts as a FourCC header whose code is 0. Legacy replaces the flags, and Bytes
    // ignores both flags and code when dxgi is set.
    u32 pixelFlags = kFourCc;
    u32 fourCc = 0;
    u32 bits = 0;
    // Red, green, blue and alpha masks, in the order the pixel-format block stores them.
    u32 masks[4] = {};
    u32 caps2 = 0;
    // The extension header, when dxgi is set.
    u32 dxgi = 0;
    // Written only into the extension header. The hostile-header test sets 4 and expects the file
    // to be refused as a volume.
    u32 dimension = 3;
    // Also extension-only: with 0x4 and an array size of 2, the slice test expects two cube maps,
    // which load as twelve frames.
    u32 misc = 0;
    u32 arraySize = 1;
    // Extension-only. The uncompressed test uses 3 to drop the stored alpha and 2 to divide a
    // premultiplied alpha out.
    u32 alphaMode = 0;
    // 124 is the size of the legacy header after the magic; the hostile test writes 100 and
    // expects a refusal.
    u32 headerSize = 124;
    u32 depth = 0;

    // Writes the magic, seven size and count words, 44 reserved zero bytes, the 32-byte
    // pixel-format block, the caps words, and the 20-byte extension header when it is used. That
    // gives 128 bytes, or 148 with the extension header; pixel data is appended by the caller.
    QByteArray Bytes() const
    {
        QByteArray f("DDS ");
        // 0x1007 marks caps, height, width and pixel format as present. 0x20000 marks the mip
        // count and is set only when levels is nonzero, so a chain appears only when a test asks
        // for one.
        const u32 flags = 0x1007 | (levels ? 0x20000u : 0u);
        // The zero between width and depth is the pitch, which these files leave unset.
        for (u32 v : {headerSize, flags, height, width, 0u, depth, levels})
            Le32(f, v);
        f.append(QByteArray(44, 0));
        // The block opens with its own size, 32. With dxgi set, the flags become kFourCc and the
        // code becomes "DX10", whatever pixelFlags and fourCc hold. 0x1000 is the caps word,
        // followed by caps2 and three zero words.
        for (u32 v : {32u, dxgi ? kFourCc : pixelFlags, dxgi ? Code("DX10") : fourCc, bits,
                      masks[0], masks[1], masks[2], masks[3], 0x1000u, caps2, 0u, 0u, 0u})
            Le32(f, v);
        // A dxgi value of 0 means no extension header, so Dxgi(w, h, 0) produces a legacy FourCC
        // header with code 0.
        if (dxgi) {
            for (u32 v : {dxgi, dimension, misc, arraySize, alphaMode})
                Le32(f, v);
        }
        return f;
    }
};

// An uncompressed header described by flags, bit count and masks; its fourCc stays 0.
Header Legacy(u32 w, u32 h, u32 flags, u32 bits, u32 r, u32 g, u32 b, u32 a)
{
    Header x;
    x.width = w, x.height = h, x.pixelFlags = flags, x.bits = bits;
    x.masks[0] = r, x.masks[1] = g, x.masks[2] = b, x.masks[3] = a;
    return x;
}

// A compressed or numbered layout named by its FourCC; the flags keep their default kFourCc.
Header FourCc(u32 w, u32 h, u32 code)
{
    Header x;
    x.width = w, x.height = h, x.fourCc = code;
    return x;
}

// A header that names its layout by DXGI number in the extension header; alphaMode defaults to 0.
Header Dxgi(u32 w, u32 h, u32 format, u32 alphaMode = 0)
{
    Header x;
    x.width = w, x.height = h, x.dxgi = format, x.alphaMode = alphaMode;
    return x;
}

// Loaded objects are reference counted, so the unique_ptr gives back its reference instead of
// deleting. The deleter takes a RefObject, so it works for Image and anything else that converts
// to one.
struct Releaser
{
    void operator()(RefObject* o) const { o->Release(); }
};
using ImagePtr = std::unique_ptr<Image, Releaser>;

// Each call makes a fresh codec and stream, so no state carries from one case to the next. A
// refused file gives a null ImagePtr.
ImagePtr Load(const QByteArray& file)
{
    DdsCodec codec;
    MemoryStream stream(file, kModeRead);
    return ImagePtr(codec.Load(&stream));
}

// Runs the codec's header check alone, with no image made, so the tests can require that probing
// and loading agree.
bool Probe(const QByteArray& file)
{
    DdsCodec codec;
    MemoryStream stream(file, kModeRead);
    return codec.Probe(nullptr, &stream, 2);
}

// A surface's pixels, top row first, as 0xAARRGGBB with the alpha plane's byte (0xFF without
// one).
std::vector<u32> Pixels(Surface& s)
{
    // The display bitmap is read as four bytes per pixel, blue first at 4 * x. The alpha plane,
    // when present, is one byte per pixel.
    const Bitmap* display = s.GetDC();
    const Bitmap* alpha = s.GetAlphaDC();
    std::vector<u32> out;
    for (u32 y = 0; y < display->Height(); ++y) {
        const u8* row = display->ScanLine(y);
        for (u32 x = 0; x < display->Width(); ++x) {
            // A surface without an alpha plane reads as opaque, which is why the expected values
            // carry 0xFF there.
            const u32 a = alpha ? alpha->ScanLine(y)[x] : 0xFF;
            out.push_back(a << 24 | u32(row[4 * x + 2]) << 16 | u32(row[4 * x + 1]) << 8 |
                          row[4 * x]);
        }
    }
    return out;
}

// NextSurface advances s from null through the frame's surfaces, which are its mip levels here,
// and returns false after the last one.
std::vector<Surface*> Surfaces(Frame& frame)
{
    std::vector<Surface*> out;
    for (Surface* s = nullptr; frame.NextSurface(s);)
        out.push_back(s);
    return out;
}

// Walks the frames the same way: faces, array slices, or the single frame of a plain texture.
std::vector<Frame*> Frames(Image& image)
{
    std::vector<Frame*> out;
    for (Frame* f = nullptr; image.NextFrame(f);)
        out.push_back(f);
    return out;
}

// The surface the image displays: the current surface of the current frame.
Surface& Shown(Image& image)
{
    return *image.GetCurrentFrame()->GetCurrentSurface();
}

// Channel text such as "B8:G8:R8:A8", an empty string for layouts without masks, and "none" when
// the surface has no source description.
QString Layout(Surface& s)
{
    ImageDesc desc;
    return s.GetSourceDesc(desc) ? PixelLayoutText(desc) : QString("none");
}

// Info index 0 is the layout name the tests compare with each case's name, qualifiers such as "
// (sRGB)" included.
QString Description(Surface& s)
{
    QString text;
    s.GetInfo(0, text);
    return text;
}

// Each int is cut to its low byte, so negative values become their two's-complement bytes.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// A colour block of one 5-6-5 colour: every index 0, or every index 3 in the three-colour mode
// (transparent in DXT1).
QByteArray Solid(u32 colour, bool transparent = false)
{
    // Equal endpoints make colour 0 no greater than colour 1, and that selects the three-colour
    // mode in which index 3 is transparent.
    QByteArray b;
    // The 5-6-5 colour is written low byte first, once for each endpoint.
    b.append(char(colour)).append(char(colour >> 8)).append(char(colour)).append(char(colour >> 8));
    // Each 0xFF byte holds four 2-bit indices of 3, and each zero byte holds four indices of 0.
    b.append(QByteArray(4, transparent ? char(0xFF) : char(0)));
    return b;
}

// A one-channel block whose every pixel is its first endpoint.
QByteArray Bc4(int value)
{
    // First endpoint value & 0xFF, second endpoint 0, six bytes of 3-bit indices all 0. Bc4(-64)
    // stores 0xC0, which a signed layout reads back as -64.
    return Bytes({value & 0xFF, 0, 0, 0, 0, 0, 0, 0});
}

// Blocks built field by field, lowest bit first.
struct Bits
{
    // A 128-bit block. Callers keep the total number of bits put at 128 or fewer.
    u8 bytes[16] = {};
    u32 at = 0;
    // Writes count bits of value, lowest first, from bit position at: Put(0x40, 7) sets bit 6, so
    // bytes[0] becomes 0x40 and at becomes 7.
    Bits& Put(u32 value, u32 count)
    {
        for (u32 i = 0; i < count; ++i, ++at)
            bytes[at / 8] |= u8((value >> i & 1) << (at % 8));
        return *this;
    }
    QByteArray Block() const { return QByteArray(reinterpret_cast<const char*>(bytes), 16); }
};

// Mode 6 with every index 0: each pixel is the first endpoint, (field << 1 | p-bit).
QByteArray Bc7Mode6(u32 r, u32 g, u32 b, u32 a, u32 pBit)
{
    // Six zero bits then a one give mode 6. After that come red, green, blue and alpha as first
    // and second endpoints of 7 bits each, then the two p-bits and the indices, which stay 0. Red
    // 0x20 with p-bit 1 gives (0x20 << 1 | 1) = 0x41, the red the BC7 case expects.
    return Bits()
        .Put(0x40, 7)
        .Put(r, 7)
        .Put(0, 7)
        .Put(g, 7)
        .Put(0, 7)
        .Put(b, 7)
        .Put(0, 7)
        .Put(a, 7)
        .Put(0, 7)
        .Put(pBit, 1)
        .Block();
}

// BC6H mode 11 (10-bit endpoints, one region) with every index 0: each pixel is the first
// endpoint; 495 unquantises to the half 1.0.
QByteArray Bc6hMode11(u32 r, u32 g, u32 b)
{
    // Five mode bits, then the first endpoint's three 10-bit channels. The second endpoint and all
    // indices stay 0.
    return Bits().Put(0x03, 5).Put(r, 10).Put(g, 10).Put(b, 10).Block();
}

// Full red and full blue in 5-6-5, each widening to 0xFF.
constexpr u32 kRed565 = 0xF800, kBlue565 = 0x001F;

} // namespace

// 3 x 2 pictures of two stored pixels in a checker, (x + y) odd the second: a picture turned
// over or read with the wrong row length shows.
TEST(DdsCodec, UncompressedLayoutsShowTheirPixels)
{
    struct Case
    {
        const char* name;
        Header header;
        QByteArray p0, p1;
        u32 e0, e1; // 0xAARRGGBB; alpha 0xFF without an alpha plane
        // Whether the surface must carry an alpha plane.
        bool alpha;
        // The expected PixelLayoutText, which is empty where the layout is not given as channel
        // masks.
        const char* layout;
        // Expected bits per stored pixel.
        u32 depth;
    };
    // Little-endian halves 1.0, 0.5, 0 and 0.5. The case expects 0x80FFBC00, so 0.5 shows as 0xBC
    // in colour but as 0x80 in alpha.
    const QByteArray half1_half05_0_half05 = Bytes({0, 0x3C, 0, 0x38, 0, 0, 0, 0x38});
    // Red 0xFFFF, green 0x8000, blue 0, alpha 0xFFFF. Keeping the top byte gives 0xFFFF8000.
    const QByteArray unorm16 = Bytes({0xFF, 0xFF, 0x00, 0x80, 0, 0, 0xFF, 0xFF});
    // 0.5, 0, 1, 1 and NaN, -1, infinity, NaN as floats.
    const QByteArray float4 =
        Bytes({0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F});
    // The expected 0x000000FF follows: NaN and -1 show as 0 and infinity as 0xFF, alpha included.
    const QByteArray float4Odd =
        Bytes({0, 0, 0xC0, 0x7F, 0, 0, 0x80, 0xBF, 0, 0, 0x80, 0x7F, 0, 0, 0xC0, 0x7F});
    const QByteArray zero8(8, 0);
    // Worked numbers: A1R5G5B5's 0x0010 holds blue 16 of 31, which widens to 16 << 3 | 16 >> 2 =
    // 0x84, with an alpha bit of 0. A2B10G10R10's 0x800803FF holds red 0x3FF, green 0x200 and
    // alpha 2 of 3, giving 0xFF, 0x80 and 0xAA. Alpha-only layouts show their alpha as grey too.
    const Case cases[] = {
        {"A8R8G8B8", Legacy(3, 2, kRgb | kAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         Bytes({0x10, 0x20, 0x30, 0x40}), Bytes({0xFF, 0, 0x80, 0xFF}), 0x40302010, 0xFF8000FF,
         true, "B8:G8:R8:A8", 32},
        {"X8R8G8B8", Legacy(3, 2, kRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         Bytes({0x10, 0x20, 0x30, 0x40}), Bytes({0xFF, 0, 0x80, 0xFF}), 0xFF302010, 0xFF8000FF,
         false, "B8:G8:R8:X8", 32},
        {"R8G8B8", Legacy(3, 2, kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0), Bytes({0x10, 0x20, 0x30}),
         Bytes({0xFF, 0, 0x80}), 0xFF302010, 0xFF8000FF, false, "B8:G8:R8", 24},
        {"R5G6B5", Legacy(3, 2, kRgb, 16, 0xF800, 0x7E0, 0x1F, 0), Bytes({0x00, 0xF8}),
         Bytes({0xFF, 0x07}), 0xFFFF0000, 0xFF00FFFF, false, "B5:G6:R5", 16},
        {"A1R5G5B5", Legacy(3, 2, kRgb | kAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000),
         Bytes({0x00, 0xFC}), Bytes({0x10, 0x00}), 0xFFFF0000, 0x00000084, true, "B5:G5:R5:A1", 16},
        {"A4R4G4B4", Legacy(3, 2, kRgb | kAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000),
         Bytes({0xA5, 0xF0}), Bytes({0, 0}), 0xFF00AA55, 0, true, "B4:G4:R4:A4", 16},
        {"A8B8G8R8", Legacy(3, 2, kRgb | kAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
         Bytes({0x10, 0x20, 0x30, 0x40}), Bytes({0, 0, 0, 0}), 0x40102030, 0, true, "R8:G8:B8:A8",
         32},
        {"A2B10G10R10",
         Legacy(3, 2, kRgb | kAlphaPixels, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000),
         Bytes({0xFF, 0x03, 0x08, 0x80}), Bytes({0, 0, 0, 0}), 0xAAFF8000, 0, true,
         "R10:G10:B10:A2", 32},
        {"L8", Legacy(3, 2, kLuminance, 8, 0xFF, 0, 0, 0), Bytes({0x40}), Bytes({0xFF}), 0xFF404040,
         0xFFFFFFFF, false, "", 8},
        {"A8L8", Legacy(3, 2, kLuminance | kAlphaPixels, 16, 0xFF, 0, 0, 0xFF00),
         Bytes({0x40, 0x80}), Bytes({0xFF, 0}), 0x80404040, 0x00FFFFFF, true, "", 16},
        {"L16", Legacy(3, 2, kLuminance, 16, 0xFFFF, 0, 0, 0), Bytes({0, 0x80}), Bytes({1, 1}),
         0xFF808080, 0xFF010101, false, "", 16},
        {"A8", Legacy(3, 2, kAlphaOnly, 8, 0, 0, 0, 0xFF), Bytes({0x40}), Bytes({0xFF}), 0x40404040,
         0xFFFFFFFF, true, "A8", 8},
        {"A16B16G16R16", FourCc(3, 2, 36), unorm16, zero8, 0xFFFF8000, 0, true, "", 64},
        {"A16B16G16R16F", FourCc(3, 2, 113), half1_half05_0_half05, zero8, 0x80FFBC00, 0, true, "",
         64},
        {"R16F", FourCc(3, 2, 111), Bytes({0, 0x38}), Bytes({0, 0x3C}), 0xFFBCBCBC, 0xFFFFFFFF,
         false, "", 16},
        // 2 is the picture's white: 0.5 tone-maps to 0.375.
        {"R32F", FourCc(3, 2, 114), Bytes({0, 0, 0, 0x40}), Bytes({0, 0, 0, 0x3F}), 0xFFFFFFFF,
         0xFFA5A5A5, false, "", 32},
        {"G16R16F (red/green)", FourCc(3, 2, 112), Bytes({0, 0x3C, 0, 0x38}), Bytes({0, 0, 0, 0}),
         0xFFFFBC00, 0xFF000000, false, "", 32},
        {"A32B32G32R32F", FourCc(3, 2, 116), float4, float4Odd, 0xFFBC00FF, 0x000000FF, true, "",
         128},
        {"R8G8B8A8", Dxgi(3, 2, 28), Bytes({0x10, 0x20, 0x30, 0x40}), Bytes({0, 0, 0, 0}),
         0x40102030, 0, true, "R8:G8:B8:A8", 32},
        {"R8G8B8A8 (sRGB)", Dxgi(3, 2, 29), Bytes({0x10, 0x20, 0x30, 0x40}), Bytes({0, 0, 0, 0}),
         0x40102030, 0, true, "R8:G8:B8:A8", 32},
        {"B8G8R8A8", Dxgi(3, 2, 87), Bytes({0x10, 0x20, 0x30, 0x40}), Bytes({0, 0, 0, 0}),
         0x40302010, 0, true, "B8:G8:R8:A8", 32},
        {"B8G8R8X8", Dxgi(3, 2, 88), Bytes({0x10, 0x20, 0x30, 0x40}), Bytes({0, 0, 0, 0}),
         0xFF302010, 0xFF000000, false, "B8:G8:R8:X8", 32},
        {"R10G10B10A2", Dxgi(3, 2, 24), Bytes({0xFF, 0x03, 0x08, 0x80}), Bytes({0, 0, 0, 0}),
         0xAAFF8000, 0, true, "R10:G10:B10:A2", 32},
        {"R16G16B16A16", Dxgi(3, 2, 11), unorm16, zero8, 0xFFFF8000, 0, true, "", 64},
        {"R16G16B16A16F", Dxgi(3, 2, 10), half1_half05_0_half05, zero8, 0x80FFBC00, 0, true, "",
         64},
        {"R32G32B32A32F", Dxgi(3, 2, 2), float4, float4Odd, 0xFFBC00FF, 0x000000FF, true, "", 128},
        {"R8", Dxgi(3, 2, 61), Bytes({0x40}), Bytes({0xFF}), 0xFF404040, 0xFFFFFFFF, false, "R8",
         8},
        {"R8G8 (red/green)", Dxgi(3, 2, 49), Bytes({0x40, 0x80}), Bytes({0, 0}), 0xFF408000,
         0xFF000000, false, "R8:G8", 16},
        {"R16", Dxgi(3, 2, 56), Bytes({0, 0x80}), Bytes({1, 1}), 0xFF808080, 0xFF010101, false,
         "R16", 16},
        {"R16F", Dxgi(3, 2, 54), Bytes({0, 0x38}), Bytes({0, 0x3C}), 0xFFBCBCBC, 0xFFFFFFFF, false,
         "", 16},
        {"R32F", Dxgi(3, 2, 41), Bytes({0, 0, 0, 0x40}), Bytes({0, 0, 0, 0x3F}), 0xFFFFFFFF,
         0xFFA5A5A5, false, "", 32},
        {"A8", Dxgi(3, 2, 65), Bytes({0x40}), Bytes({0xFF}), 0x40404040, 0xFFFFFFFF, true, "A8", 8},
        // The extension header's alpha mode: opaque drops the alpha, premultiplied divides it out.
        {"R8G8B8A8", Dxgi(3, 2, 28, 3), Bytes({0x10, 0x20, 0x30, 0x40}), Bytes({0, 0, 0, 0}),
         0xFF102030, 0xFF000000, false, "R8:G8:B8:X8", 32},
        {"R8G8B8A8", Dxgi(3, 2, 28, 2), Bytes({0x40, 0x20, 0x00, 0x80}), Bytes({0, 0, 0, 0}),
         0x80804000, 0, true, "R8:G8:B8:A8", 32},
    };
    // In the premultiplied case, red 0x40 at alpha 0x80 is divided out to 0x80.
    for (const Case& c : cases) {
        // Cases share names, so the trace also tells whether the extension header was used.
        SCOPED_TRACE(std::string(c.name) + (c.header.dxgi ? " (extension header)" : ""));
        QByteArray file = c.header.Bytes();
        // Rows are stored top first: 0, 1, 0 then 1, 0, 1. A picture flipped over would start its
        // top row with e1.
        for (u32 i = 0; i < 6; ++i)
            file += (i % 3 + i / 3) % 2 ? c.p1 : c.p0;
        // Probing must accept the file before loading is tried, so the two checks cannot drift
        // apart.
        ASSERT_TRUE(Probe(file));
        const ImagePtr image = Load(file);
        ASSERT_TRUE(image);
        Surface& s = Shown(*image);
        EXPECT_EQ(s.GetAlphaDC() != nullptr, c.alpha);
        const std::vector<u32> want = {c.e0, c.e1, c.e0, c.e1, c.e0, c.e1};
        EXPECT_EQ(Pixels(s), want);
        // The description must equal the case name exactly, suffixes included.
        EXPECT_EQ(Description(s), c.name);
        EXPECT_EQ(Layout(s), c.layout);
        EXPECT_EQ(s.GetSourceBitDepth(), c.depth);
    }
}

// 5 x 3 pictures: a full block column beside one with a single pixel column.
TEST(DdsCodec, BlockLayoutsShowTheirPixelsAtAnySize)
{
    struct Case
    {
        const char* name;
        Header header;
        QByteArray left, right; // the two blocks
        u32 e0, e1;             // 0xAARRGGBB; alpha 0xFF without an alpha plane
        bool alpha;
        u32 depth;
    };
    // Explicit 4-bit alpha: every nibble is 7, which widens to 0x77.
    const QByteArray dxt3Alpha(8, char(0x77));
    // Interpolated alpha with a first endpoint of 0xFF and all indices 0, so every pixel is
    // opaque.
    const QByteArray dxt5Alpha = Bytes({0xFF, 0, 0, 0, 0, 0, 0, 0});
    // Every nibble is 8, so the alpha is 0x88. With 0x4000, whose red field is 8 and widens to
    // 0x42, this builds the premultiplied cases.
    const QByteArray dxt3Eighth(8, char(0x88));
    const Case cases[] = {
        {"DXT1", FourCc(5, 3, Code("DXT1")), Solid(kRed565), Solid(kBlue565), 0xFFFF0000,
         0xFF0000FF, false, 4},
        // A block in the transparent colour gives the picture alpha.
        {"DXT1", FourCc(5, 3, Code("DXT1")), Solid(kRed565), Solid(kRed565, true), 0xFFFF0000,
         0x00000000, true, 4},
        {"DXT3", FourCc(5, 3, Code("DXT3")), dxt3Alpha + Solid(kRed565),
         dxt3Alpha + Solid(kBlue565), 0x77FF0000, 0x770000FF, true, 8},
        {"DXT5", FourCc(5, 3, Code("DXT5")), dxt5Alpha + Solid(kRed565),
         dxt5Alpha + Solid(kBlue565), 0xFFFF0000, 0xFF0000FF, true, 8},
        // Premultiplied: red 0x42 at alpha 0x88 is shown as 0x7C.
        {"DXT2 (premultiplied)", FourCc(5, 3, Code("DXT2")), dxt3Eighth + Solid(0x4000),
         dxt3Eighth + Solid(0), 0x887C0000, 0x88000000, true, 8},
        {"DXT4 (premultiplied)", FourCc(5, 3, Code("DXT4")),
         Bytes({0x88, 0, 0, 0, 0, 0, 0, 0}) + Solid(0x4000), dxt5Alpha + Solid(kBlue565),
         0x887C0000, 0xFF0000FF, true, 8},
        {"BC1", Dxgi(5, 3, 71), Solid(kRed565), Solid(kBlue565), 0xFFFF0000, 0xFF0000FF, false, 4},
        {"BC1 (sRGB)", Dxgi(5, 3, 72), Solid(kRed565), Solid(kRed565, true), 0xFFFF0000, 0, true,
         4},
        {"BC2", Dxgi(5, 3, 74), dxt3Alpha + Solid(kRed565), dxt3Alpha + Solid(kBlue565), 0x77FF0000,
         0x770000FF, true, 8},
        {"BC3 (sRGB)", Dxgi(5, 3, 78), dxt5Alpha + Solid(kRed565), dxt5Alpha + Solid(kBlue565),
         0xFFFF0000, 0xFF0000FF, true, 8},
        {"BC4 (grey)", FourCc(5, 3, Code("ATI1")), Bc4(200), Bc4(10), 0xFFC8C8C8, 0xFF0A0A0A, false,
         4},
        {"BC4 (grey)", FourCc(5, 3, Code("BC4U")), Bc4(200), Bc4(10), 0xFFC8C8C8, 0xFF0A0A0A, false,
         4},
        {"BC4 (grey)", Dxgi(5, 3, 80), Bc4(200), Bc4(10), 0xFFC8C8C8, 0xFF0A0A0A, false, 4},
        // Signed: -64 shows as 63, 127 as 255, -127 as 0.
        {"BC4 signed (grey)", FourCc(5, 3, Code("BC4S")), Bc4(-64), Bc4(127), 0xFF3F3F3F,
         0xFFFFFFFF, false, 4},
        {"BC4 signed (grey)", Dxgi(5, 3, 81), Bc4(-127), Bc4(0), 0xFF000000, 0xFF808080, false, 4},
        {"BC5 (red/green)", FourCc(5, 3, Code("ATI2")), Bc4(200) + Bc4(50), Bc4(10) + Bc4(255),
         0xFFC83200, 0xFF0AFF00, false, 8},
        {"BC5 (red/green)", FourCc(5, 3, Code("BC5U")), Bc4(200) + Bc4(50), Bc4(10) + Bc4(255),
         0xFFC83200, 0xFF0AFF00, false, 8},
        {"BC5 (red/green)", Dxgi(5, 3, 83), Bc4(200) + Bc4(50), Bc4(10) + Bc4(255), 0xFFC83200,
         0xFF0AFF00, false, 8},
        {"BC5 signed (red/green)", FourCc(5, 3, Code("BC5S")), Bc4(127) + Bc4(-127),
         Bc4(-64) + Bc4(0), 0xFFFF0000, 0xFF3F8000, false, 8},
        {"BC5 signed (red/green)", Dxgi(5, 3, 84), Bc4(127) + Bc4(-127), Bc4(-64) + Bc4(0),
         0xFFFF0000, 0xFF3F8000, false, 8},
        {"BC7", Dxgi(5, 3, 98), Bc7Mode6(0x20, 0x40, 0x60, 0x7F, 1), Bc7Mode6(0x7F, 0, 0, 0x40, 0),
         0xFF4181C1, 0x80FE0000, true, 8},
        {"BC7 (sRGB)", Dxgi(5, 3, 99), Bc7Mode6(0x20, 0x40, 0x60, 0x7F, 1),
         Bc7Mode6(0x7F, 0, 0, 0x40, 0), 0xFF4181C1, 0x80FE0000, true, 8},
        {"BC6H", Dxgi(5, 3, 95), Bc6hMode11(495, 0, 0), Bc6hMode11(0, 495, 0), 0xFFFF0000,
         0xFF00FF00, false, 8},
    };
    // In the signed BC4 case, 0 is shown as 0x80.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.header.dxgi ? " (extension header)" : ""));
        // A 5 x 3 picture needs one row of two blocks. The loader must crop the right block to its
        // first column and both blocks to three rows.
        const QByteArray file = c.header.Bytes() + c.left + c.right;
        ASSERT_TRUE(Probe(file));
        const ImagePtr image = Load(file);
        ASSERT_TRUE(image);
        Surface& s = Shown(*image);
        EXPECT_EQ(s.GetAlphaDC() != nullptr, c.alpha);
        std::vector<u32> want;
        // Pixel columns 0 to 3 come from the left block and column 4 from the right, on every row.
        for (u32 i = 0; i < 15; ++i)
            want.push_back(i % 5 < 4 ? c.e0 : c.e1);
        EXPECT_EQ(Pixels(s), want);
        EXPECT_EQ(Description(s), c.name);
        // Blocks store no channel masks.
        EXPECT_EQ(Layout(s), "");
        // Four bits per pixel for one-block-of-8-bytes layouts, eight for 16-byte blocks.
        EXPECT_EQ(s.GetSourceBitDepth(), c.depth);
    }
}

// Pictures of odd sizes encoded by Vistrel's DXT encoder show what the block decoder makes of
// their blocks, pixel for pixel; the larger one is decoded in bands on worker threads.
TEST(DdsCodec, EncodedPicturesOfOddSizesMatchTheBlockDecoder)
{
    struct Case
    {
        u32 width, height;
        DxtFormat format;
        const char* code;
    };
    for (const Case& c :
         {Case{141, 93, DxtFormat::Dxt5, "DXT5"}, Case{1030, 518, DxtFormat::Dxt1, "DXT1"}}) {
        SCOPED_TRACE(c.code);
        // Red and green ramp across the picture, blue is x ^ y, and alpha is (x + y) % 256, so
        // neighbouring blocks differ. Neither size is a multiple of 4, so the right and bottom
        // blocks are partial.
        std::vector<u32> picture(u64(c.width) * c.height);
        for (u32 y = 0; y < c.height; ++y) {
            for (u32 x = 0; x < c.width; ++x)
                picture[u64(y) * c.width + x] =
                    u32((x * 255 / c.width) << 16 | (y * 255 / c.height) << 8 | ((x ^ y) & 0xFF) |
                        ((x + y) % 256) << 24);
        }
        const size_t bytes = DxtEncodedSize(c.width, c.height, c.format);
        QByteArray blocks(qsizetype(bytes), 0);
        // The encoded blocks become the file's body, and DecodeDxt of the same blocks becomes the
        // reference, so only the loader's reading and cropping are tested.
        ASSERT_TRUE(EncodeDxt({picture.data(), c.width, c.height, size_t(c.width) * 4, true},
                              c.format, DxtLevel::Fast, 0, reinterpret_cast<u8*>(blocks.data())));
        std::vector<u32> decoded(picture.size());
        ASSERT_TRUE(DecodeDxt(reinterpret_cast<const u8*>(blocks.constData()), c.width, c.height,
                              c.format, decoded.data(), size_t(c.width) * 4));
        // A bare FourCC header with no mip count, followed by the encoder's blocks.
        const ImagePtr image = Load(FourCc(c.width, c.height, Code(c.code)).Bytes() + blocks);
        ASSERT_TRUE(image);
        const std::vector<u32> got = Pixels(Shown(*image));
        ASSERT_EQ(got.size(), decoded.size());
        // Fully transparent DXT1 pixels decode to black; compare alpha and colour as shown.
        u64 mismatches = 0;
        // Mismatches are counted rather than asserted one by one, so a fault gives one failure
        // instead of thousands.
        for (size_t i = 0; i < got.size(); ++i)
            mismatches += got[i] != decoded[i];
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(DdsCodec, EveryLevelFaceAndSliceIsLoadedAndLevelZeroOfTheFirstIsShown)
{
    // DXT1 9 x 6 with its whole chain (9 x 6, 4 x 3, 2 x 1, 1 x 1), one colour a level.
    {
        // Level 0 needs 3 x 2 = 6 blocks. 4 x 3, 2 x 1 and 1 x 1 each fit in one block, because
        // each level halves the previous one, rounding down.
        Header h = FourCc(9, 6, Code("DXT1"));
        h.levels = 4;
        const u32 colours[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
        const u32 blocks[] = {6, 1, 1, 1};
        QByteArray file = h.Bytes();
        for (int l = 0; l < 4; ++l)
            for (u32 b = 0; b < blocks[l]; ++b)
                file += Solid(colours[l]);
        const ImagePtr image = Load(file);
        ASSERT_TRUE(image);
        ASSERT_EQ(Frames(*image).size(), 1u);
        const std::vector<Surface*> levels = Surfaces(*image->GetCurrentFrame());
        ASSERT_EQ(levels.size(), 4u);
        const Size sizes[] = {{9, 6}, {4, 3}, {2, 1}, {1, 1}};
        // 0xF800, 0x07E0, 0x001F and 0xFFFF widen to full red, green, blue and white.
        const u32 shown[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        for (int l = 0; l < 4; ++l) {
            SCOPED_TRACE(l);
            const std::vector<u32> px = Pixels(*levels[l]);
            EXPECT_EQ(px, std::vector<u32>(u64(sizes[l].cx) * sizes[l].cy, shown[l]));
            EXPECT_EQ(i32(levels[l]->GetDC()->Width()), sizes[l].cx);
        }
        EXPECT_EQ(&Shown(*image), levels[0]);
        Size size;
        EXPECT_TRUE(image->GetSize(size));
        EXPECT_EQ(size, (Size{9, 6}));
        // Only the current level draws: the smaller ones never cover its corner.
        std::unique_ptr<Bitmap> target = Bitmap::Create(9, 6, 32);
        const Point corners[3] = {{0, 0}, {9, 0}, {0, 6}};
        image->Draw(target.get(), corners, Rect{0, 0, 9, 6}, nullptr, 0);
        for (u32 y = 0; y < 6; ++y)
            for (u32 x = 0; x < 9; ++x)
                ASSERT_EQ(target->ScanLine(y)[4 * x + 2], 0xFF) << x << "," << y;
        // A zero green byte at the corner shows that level 1, the green one, was not drawn over
        // it.
        EXPECT_EQ(target->ScanLine(0)[1], 0);
    }
    // A cube map of 2 x 2 faces with two levels each; then one that stores only two faces.
    for (const u32 faces : {kAllFaces, 0x400u | 0x2000u}) {
        // 2 x 2 faces whose second level is 1 x 1. Each face stores its whole chain before the
        // next face starts.
        Header h = Legacy(2, 2, kRgb | kAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        h.levels = 2;
        h.caps2 = kCube | faces;
        // 0x400 | 0x2000 sets two face bits, so only two faces are stored.
        const u32 count = faces == kAllFaces ? 6 : 2;
        QByteArray file = h.Bytes();
        for (u32 f = 0; f < count; ++f) {
            for (u32 l = 0; l < 2; ++l) {
                // Bytes are blue 7, green l * 100, red f * 40 and alpha 0xFF, so every face and
                // level has its own colour.
                for (u32 p = 0; p < (l ? 1u : 4u); ++p)
                    file += Bytes({7, int(l * 100), int(f * 40), 0xFF});
            }
        }
        const ImagePtr image = Load(file);
        ASSERT_TRUE(image);
        const std::vector<Frame*> frames = Frames(*image);
        // One frame per stored face, and the first face is the one shown.
        ASSERT_EQ(frames.size(), count);
        EXPECT_EQ(image->GetCurrentFrame(), frames[0]);
        for (u32 f = 0; f < count; ++f) {
            const std::vector<Surface*> levels = Surfaces(*frames[f]);
            ASSERT_EQ(levels.size(), 2u);
            EXPECT_EQ(frames[f]->GetCurrentSurface(), levels[0]);
            for (u32 l = 0; l < 2; ++l)
                EXPECT_EQ(Pixels(*levels[l]),
                          std::vector<u32>(l ? 1 : 4, 0xFF000007 | f * 40 << 16 | l * 100 << 8))
                    << f << "/" << l;
        }
    }
    // An array of three BC4 5 x 3 slices with two levels, and an array of two cube maps.
    {
        // Each slice has two levels, 5 x 3 as two blocks and 2 x 1 as one, so three blocks per
        // slice.
        Header h = Dxgi(5, 3, 80);
        h.arraySize = 3;
        h.levels = 2;
        QByteArray file = h.Bytes();
        for (int s = 0; s < 3; ++s)
            file += Bc4(10 + 50 * s) + Bc4(10 + 50 * s) + Bc4(11 + 50 * s);
        const ImagePtr image = Load(file);
        ASSERT_TRUE(image);
        const std::vector<Frame*> frames = Frames(*image);
        ASSERT_EQ(frames.size(), 3u);
        for (u32 s = 0; s < 3; ++s) {
            const std::vector<Surface*> levels = Surfaces(*frames[s]);
            ASSERT_EQ(levels.size(), 2u);
            const u32 grey0 = 10 + 50 * s, grey1 = 11 + 50 * s;
            // Multiplying by 0x010101 copies the grey into red, green and blue.
            EXPECT_EQ(Pixels(*levels[0]), std::vector<u32>(15, 0xFF000000 | grey0 * 0x010101));
            EXPECT_EQ(Pixels(*levels[1]), std::vector<u32>(2, 0xFF000000 | grey1 * 0x010101));
        }
    }
    {
        // A 1 x 1 single-channel layout. Misc 0x4 with array size 2 makes two cube maps of six
        // faces each, one byte per face.
        Header h = Dxgi(1, 1, 61);
        h.arraySize = 2;
        h.misc = 0x4;
        QByteArray file = h.Bytes();
        for (int i = 0; i < 12; ++i)
            file += char(i * 20);
        const ImagePtr image = Load(file);
        ASSERT_TRUE(image);
        const std::vector<Frame*> frames = Frames(*image);
        ASSERT_EQ(frames.size(), 12u);
        // The last face of the second cube holds the twelfth byte, 11 * 20 = 220.
        EXPECT_EQ(Pixels(*frames[11]->GetCurrentSurface()),
                  std::vector<u32>(1, 0xFF000000 | 220 * 0x010101));
    }
}

TEST(DdsCodec, HostileAndForeignHeadersAreRefusedBeforeAnythingIsMade)
{
    const QByteArray block = Solid(kRed565);
    auto dxt1 = [](u32 w, u32 h) { return FourCc(w, h, Code("DXT1")); };
    // Applies change to a copy of the header and returns the changed copy, so each case differs
    // from the good file in one field.
    auto with = [](Header h, auto change) {
        change(h);
        return h;
    };
    // A 3 x 5 DXT1 picture needs one column of two blocks.
    const QByteArray ok = dxt1(3, 5).Bytes() + block + block;
    // The baseline must load, so each refusal below comes from the case's one change.
    ASSERT_TRUE(Load(ok));
    // Counts that follow: a 3 x 5 chain is 3 x 5, 1 x 2 and 1 x 1, so four levels are one too
    // many. Three levels need four blocks but only three are given. 16384 x 16385 is 268451840
    // pixels. 140 bytes cut the 148-byte extension header short.
    const struct
    {
        const char* name;
        QByteArray file;
    } refused[] = {
        {"not a DirectDraw surface", "DDT " + ok.mid(4)},
        {"a header of another size",
         with(dxt1(3, 5), [](Header& h) { h.headerSize = 100; }).Bytes() + block + block},
        {"a short header", ok.left(100)},
        {"blocks cut short", ok.left(ok.size() - 1)},
        {"empty", dxt1(0, 4).Bytes() + block},
        {"no height", dxt1(4, 0).Bytes() + block},
        {"wider than 65536", dxt1(65537, 4).Bytes() + block},
        {"more than 268435456 pixels", dxt1(16384, 16385).Bytes() + block},
        {"more levels than the size allows",
         with(dxt1(3, 5), [](Header& h) { h.levels = 4; }).Bytes() + block + block + block + block +
             block},
        {"levels the file does not hold",
         with(dxt1(3, 5), [](Header& h) { h.levels = 3; }).Bytes() + block + block + block},
        {"a count of levels beyond any size",
         with(dxt1(3, 5), [](Header& h) { h.levels = 0xFFFFFFFF; }).Bytes() + block + block},
        {"a cube map without faces",
         with(dxt1(4, 4), [](Header& h) { h.caps2 = kCube; }).Bytes() + block},
        {"a cube map short of its faces",
         with(dxt1(4, 4), [](Header& h) { h.caps2 = kCube | kAllFaces; }).Bytes() + block + block},
        {"a volume", with(dxt1(4, 4), [](Header& h) { h.caps2 = 0x200000, h.depth = 2; }).Bytes() +
                         block + block},
        {"an array beyond the limit",
         with(Dxgi(4, 4, 71), [](Header& h) { h.arraySize = 0xFFFFFFFF; }).Bytes() + block},
        {"a cube array beyond the limit",
         with(Dxgi(4, 4, 71), [](Header& h) { h.arraySize = 342, h.misc = 4; }).Bytes() + block},
        {"more pixels than all surfaces may have",
         with(Dxgi(16384, 16384, 71), [](Header& h) { h.arraySize = 2, h.levels = 2; }).Bytes()},
        {"an extension header cut short", Dxgi(4, 4, 71).Bytes().left(140)},
        {"a volume in the extension header",
         with(Dxgi(4, 4, 71), [](Header& h) { h.dimension = 4; }).Bytes() + block},
        {"an unknown DXGI format", Dxgi(4, 4, 0).Bytes() + block},
        {"a DXGI format this reader leaves alone", Dxgi(4, 4, 26).Bytes() + block + block},
        {"an unknown FourCC", FourCc(4, 4, Code("YUY2")).Bytes() + block + block},
        {"a palette", Legacy(4, 4, 0x20, 8, 0, 0, 0, 0).Bytes() + QByteArray(1040, 0)},
        {"masks wider than the pixel",
         Legacy(4, 4, kRgb, 16, 0xFF0000, 0xFF00, 0xFF, 0).Bytes() + QByteArray(32, 0)},
        {"an odd pixel size",
         Legacy(4, 4, kRgb, 12, 0xF00, 0xF0, 0xF, 0).Bytes() + QByteArray(32, 0)},
    };
    // Every file must be refused by both the probe and the load.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Probe(c.file));
        EXPECT_FALSE(Load(c.file));
    }
}

TEST(DdsCodec, DescribesItselfAsAReadOnlyFormat)
{
    DdsCodec codec;
    QString text;
    const char* expected[] = {"DDS", "DirectDraw Surface (BC1-BC7)", "DirectDraw Surface texture",
                              ".dds", ".dds"};
    // Info indices 0 to 4 give the short name, the long name, the description, and the extension
    // twice.
    for (u32 i = 0; i < 5; ++i) {
        ASSERT_TRUE(codec.GetInfo(i, text));
        EXPECT_EQ(text, expected[i]);
    }
    // A failed query must leave the caller's text as it was.
    text = "unchanged";
    EXPECT_FALSE(codec.GetInfo(5, text));
    EXPECT_EQ(text, "unchanged");
    // Features 0, 1 and 2 are all unsupported, and no pixel formats or compressions are offered
    // for saving.
    for (u32 feature : {0u, 1u, 2u})
        EXPECT_FALSE(codec.Supports(feature));
    FormatQuery formats;
    EXPECT_FALSE(codec.NextPixelFormat(formats));
    CompressionQuery compressions;
    EXPECT_FALSE(codec.NextCompression(compressions));
    MemoryStream stream;
    // Saving fails without writing a single byte to the stream.
    EXPECT_FALSE(codec.Save(nullptr, &stream, 0, 0, 0, 1));
    EXPECT_EQ(stream.GetSize(), 0u);
}

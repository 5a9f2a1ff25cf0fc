// The texture codec: exact file bytes, load rules, round trips, alpha and hostile headers.

#include "formats/texture/texture_codec.h"
#include "formats/texture/texture_image.h"
#include "formats/texture/texture_pipeline.h"
#include "formats/texture/texture_surface.h"
#include "framework/memory_stream.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/raster.h"
#include "image/surface.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct ImageDeleter
{
    // An ImagePtr releases its image rather than deleting it.
    void operator()(Image* image) const { image->Release(); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

u32 Argb(u32 a, u32 r, u32 g, u32 b)
{
    // Nothing is masked, so each part must be below 256 or it spills into the next.
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A picture with smooth gradients, some noise and a varying alpha.
std::vector<u32> Textured(u32 width, u32 height, unsigned seed = 1)
{
    // A fixed seed gives the same picture on every call, so two saves of it can be compared byte
    // for byte.
    std::mt19937 rng(seed);
    std::vector<u32> pixels(u64(width) * height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            // Noise from -4 to 4 is added to red, green and blue, then clamped to 0..255.
            const int n = int(rng() % 9) - 4;
            auto c = [&](int v) { return u32(std::clamp(v + n, 0, 255)); };
            // Alpha climbs from 0 at the left to 255 at the right, shifted by y and wrapped modulo
            // 256; red follows x, green y and blue x + y. max(1u, width - 1) keeps a width of 1
            // from dividing by zero.
            pixels[u64(y) * width + x] = Argb(
                u32((x * 255 / std::max(1u, width - 1) + y) % 256), c(int(x * 200 / width) + 20),
                c(int(y * 220 / height)), c(int((x + y) * 127 / (width + height)) + 60));
        }
    return pixels;
}

ImagePtr MakeImage(u32 width, u32 height, const std::vector<u32>& pixels, bool withAlpha)
{
    // The image gets one frame with one surface. Colour bytes go blue, green, red at 4 * x of each
    // scan line, and alpha goes into a separate plane only when withAlpha is set.
    ImagePtr image(new Image());
    Surface* surface = image->AddFrame()->AddSurface();
    // EXPECT is used rather than ASSERT because the function returns a value.
    EXPECT_TRUE(surface->Create(width, height, withAlpha));
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const u32 px = pixels[u64(y) * width + x];
            u8* d = surface->GetDC()->ScanLine(y) + 4 * x;
            d[0] = u8(px);
            d[1] = u8(px >> 8);
            d[2] = u8(px >> 16);
            if (withAlpha) surface->GetAlphaDC()->ScanLine(y)[x] = u8(px >> 24);
        }
    return image;
}

QByteArray SaveBytes(TextureCodec& codec, Image* image, u32 pixelFormat, u32 compression,
                     u32 mipLevels)
{
    MemoryStream stream;
    // Subformat 0xFFFFFFFF is accepted here and 0 elsewhere; the refusal test shows that 1 is not.
    EXPECT_TRUE(codec.Save(image, &stream, 0xFFFFFFFF, pixelFormat, compression, mipLevels));
    return stream.Data();
}

ImagePtr LoadBytes(TextureCodec& codec, const QByteArray& bytes)
{
    MemoryStream stream(bytes, kModeRead);
    // A refused file gives a null ImagePtr.
    return ImagePtr(codec.Load(&stream));
}

TextureSurface* SurfaceOf(Image* image)
{
    // The static cast holds only for images this codec loaded.
    return static_cast<TextureSurface*>(image->GetCurrentFrame()->GetCurrentSurface());
}

// The loaded picture as 0xAARRGGBB words (alpha 255 without an alpha plane).
std::vector<u32> PictureOf(Image* image)
{
    // The current surface is read, so in the multi-level test the picture follows whichever level
    // is current.
    Surface* s = SurfaceOf(image);
    Bitmap* d = s->GetDC();
    Bitmap* a = s->GetAlphaDC();
    std::vector<u32> out(u64(d->Width()) * d->Height());
    for (u32 y = 0; y < d->Height(); ++y)
        for (u32 x = 0; x < d->Width(); ++x) {
            const u8* p = d->ScanLine(y) + 4 * x;
            out[u64(y) * d->Width() + x] = Argb(a ? a->ScanLine(y)[x] : 255, p[2], p[1], p[0]);
        }
    return out;
}

// Returns the largest absolute difference in the byte at shift (0 blue, 8 green, 16 red, 24 alpha)
// between two pictures of equal size.
int MaxChannelError(const std::vector<u32>& a, const std::vector<u32>& b, int shift)
{
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst =
            std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return worst;
}

double Psnr(const std::vector<u32>& a, const std::vector<u32>& b, std::initializer_list<int> shifts)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s : shifts) {
            const double d = double((a[i] >> s) & 0xFF) - double((b[i] >> s) & 0xFF);
            sum += d * d;
        }
    // Averages the squared error over every pixel and chosen channel. An error of 26 gives 10 *
    // log10(65025 / 26), about 34.0 dB, the colour floor of the block cases. Identical pictures
    // return 99.
    const double mse = sum / double(a.size() * shifts.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

QByteArray Header(u32 version, u32 format, u32 mipLevels, u32 width, u32 height, u8 hasAlpha)
{
    // The header is 59 bytes of little-endian words: version at 0, format code at 4, level count
    // at 12, width at 16, height at 20 and the alpha byte at 24. Everything else, offset 8
    // included, stays zero.
    QByteArray h(59, '\0');
    auto put = [&](int at, u32 v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char(u8(v >> (8 * i)));
    };
    put(0, version);
    put(4, format);
    put(12, mipLevels);
    put(16, width);
    put(20, height);
    h[24] = char(hasAlpha);
    return h;
}

u32 WordAt(const QByteArray& bytes, int at)
{
    u32 v = 0;
    // The four bytes are copied in host order, which matches the file's little-endian words only
    // on a little-endian host.
    std::memcpy(&v, bytes.constData() + at, 4);
    return v;
}

TEST(TextureCodec, HeaderBytesAndLevelSizes)
{
    struct Case
    {
        u32 width, height;
        bool alphaPlane;
        u32 pixelFormat, compression, mipLevels;
        u32 code;
        u8 hasAlpha;
        // code is the format word the file gets, hasAlpha its byte 24, and levels the expected
        // size of each level in bytes.
        std::vector<u64> levels;
    };
    // Uncompressed pixel formats 0 to 4 save as codes 1 to 5, and compressions 1 to 3 save as
    // codes 6 to 8 whatever the pixel format. Here codes 1 and 4 get alpha byte 0, code 6 follows
    // the alpha plane, and the rest get 1. mipLevels 0 stores the whole chain down to 1 x 1, nine
    // levels for 256 x 256. Below a block, DXT sizes shrink with height: a 2 x 2 DXT1 level takes
    // 4 bytes and 1 x 1 takes 2.
    const Case cases[] = {
        {256, 256, false, 0, 1, 0, 6, 0, {32768, 8192, 2048, 512, 128, 32, 8, 4, 2}},
        {256, 128, false, 0, 0, 1, 1, 0, {65536}},
        {256, 256, true, 3, 1, 2, 6, 1, {32768, 8192}},
        {8, 8, false, 0, 3, 0, 8, 1, {64, 16, 8, 4}},
        {8, 8, true, 0, 2, 0, 7, 1, {64, 16, 8, 4}},
        {4, 2, false, 4, 0, 0, 5, 1, {32, 8, 4}},
        {4, 2, true, 3, 0, 0, 4, 0, {32, 8, 4}},
        {5, 3, true, 1, 0, 2, 2, 1, {30, 4}},
        {5, 3, false, 2, 0, 1, 3, 1, {30}},
    };
    TextureCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " code " << c.code);
        ImagePtr image = MakeImage(c.width, c.height, Textured(c.width, c.height), c.alphaPlane);
        const QByteArray file =
            SaveBytes(codec, image.get(), c.pixelFormat, c.compression, c.mipLevels);
        // The header keeps mipLevels as passed, 0 included.
        QByteArray expected = Header(1, c.code, c.mipLevels, c.width, c.height, c.hasAlpha);
        EXPECT_EQ(file.left(59), expected);
        u64 total = 59;
        for (u32 i = 0; i < c.levels.size(); ++i) {
            // Level i halves each side but never goes below 1.
            const u32 w = std::max(1u, c.width >> i);
            const u32 h = std::max(1u, c.height >> i);
            EXPECT_EQ(TextureLevelSize(c.code, w, h), c.levels[i]) << "level " << i;
            total += c.levels[i];
        }
        // Nothing follows the last level.
        EXPECT_EQ(u64(file.size()), total);
    }
    EXPECT_EQ(
        SaveBytes(codec, MakeImage(256, 128, Textured(256, 128), false).get(), 0, 0, 1).size(),
        65595);
}

TEST(TextureCodec, ProbeRules)
{
    struct Case
    {
        QByteArray bytes;
        u32 kindMask;
        bool claimed;
    };
    // This is a 4 x 4, one-level header of code 5.
    const QByteArray good = Header(1, 5, 1, 4, 4, 0);
    // Kind masks 2 and 0 are claimed, but 1 and 3 are not. 58 bytes and version 2 are refused.
    // Unknown code 77 with zero sides is still claimed, so the probe does not reject on code or
    // sides.
    const Case cases[] = {
        {good, 2, true},
        {good, 0, true},
        {good, 1, false},
        {good, 3, false},
        {good.left(58), 2, false},
        {Header(2, 5, 1, 4, 4, 0), 2, false},
        {Header(1, 77, 0, 0, 0, 0) + "anything", 2, true},
    };
    TextureCodec codec;
    for (const Case& c : cases) {
        MemoryStream stream(c.bytes, kModeRead);
        EXPECT_EQ(codec.Probe(nullptr, &stream, c.kindMask), c.claimed);
    }
    // A null stream is not claimed.
    EXPECT_FALSE(codec.Probe(nullptr, nullptr, 2));
    MemoryStream stream(good + QByteArray(64, '\0'), kModeRead);
    EXPECT_TRUE(codec.Probe(nullptr, &stream, 2));
    // A successful probe leaves the stream just past the 59-byte header.
    EXPECT_EQ(stream.Tell(), 59u);
}

TEST(TextureCodec, LoadRulesByCode)
{
    struct Case
    {
        u32 code, width, height;
        u8 hasAlpha;
        bool loads;
        const char16_t* text;
        bool sourceDesc;
        // text is the surface's info string 0, and the texture sizes are the surface's own texture
        // dimensions.
        u32 textureWidth, textureHeight;
    };
    // None of these headers is followed by pixel data. Codes 9 and 10 load as "Unknown" without a
    // source description, while 0 and 11 are refused. The 2 x 2 block case keeps a 2 x 2 picture
    // on a 4 x 4 texture.
    const Case cases[] = {
        {5, 4, 4, 0, true, u"Uncompressed", true, 4, 4},
        {5, 4, 4, 1, true, u"Uncompressed", true, 4, 4},
        {1, 3, 5, 0, true, u"Uncompressed", true, 3, 5},
        {6, 2, 2, 0, true, u"", false, 4, 4}, // short data: no "DXT1"
        {9, 8, 8, 0, true, u"Unknown", false, 8, 8},
        {10, 8, 8, 1, true, u"Unknown", false, 8, 8},
        {0, 8, 8, 0, false, u"", false, 0, 0},
        {11, 8, 8, 0, false, u"", false, 0, 0},
    };
    TextureCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        ImagePtr image = LoadBytes(codec, Header(1, c.code, 1, c.width, c.height, c.hasAlpha));
        ASSERT_EQ(image != nullptr, c.loads);
        if (!image) continue;
        EXPECT_NE(dynamic_cast<TextureImage*>(image.get()), nullptr);
        EXPECT_EQ(image->GetFormat(), &codec);
        TextureSurface* surface = SurfaceOf(image.get());
        EXPECT_EQ(surface->GetDC()->Width(), c.width);
        EXPECT_EQ(surface->GetDC()->Height(), c.height);
        EXPECT_EQ(surface->GetAlphaDC() != nullptr, c.hasAlpha != 0);
        EXPECT_EQ(surface->GetTextureWidth(), c.textureWidth);
        EXPECT_EQ(surface->GetTextureHeight(), c.textureHeight);
        // The source bit depth is 32 for every code here.
        EXPECT_EQ(surface->GetSourceBitDepth(), 32u);
        QString text;
        EXPECT_TRUE(surface->GetInfo(0, text));
        EXPECT_EQ(text, QString::fromUtf16(c.text));
        ImageDesc desc;
        EXPECT_EQ(surface->GetSourceDesc(desc), c.sourceDesc);
    }
    // The recorded masks of code 1 are descriptive: red in the low bits.
    ImagePtr image = LoadBytes(codec, Header(1, 1, 1, 2, 2, 0));
    ImageDesc desc;
    ASSERT_TRUE(SurfaceOf(image.get())->GetSourceDesc(desc));
    EXPECT_EQ(desc.GetPixelFormat()->RedMask(), 0x001Fu);
    EXPECT_EQ(desc.GetPixelFormat()->BlueMask(), 0xF800u);
    EXPECT_EQ(desc.GetPixelFormat()->BitsPerPixel(), 0u);
}

TEST(TextureCodec, HostileHeadersAreRefused)
{
    struct Case
    {
        u32 code, mipLevels, width, height;
        bool loads;
    };
    // A side of 65537, 65536 x 65536 and 16384 x 16385 are all refused, while the huge-claim test
    // loads 16384 x 16384 for the same codes. A 256 x 256 chain has nine levels, so 9 loads and 10
    // is refused.
    const Case cases[] = {
        {5, 1, 0, 4, false},
        {5, 1, 4, 0, false},
        {5, 1, 65537, 1, false},
        {6, 1, 1, 65537, false},
        {5, 1, 65536, 65536, false},
        {8, 1, 16384, 16385, false},
        {5, 1, 0xFFFFFFFF, 0xFFFFFFFF, false},
        {5, 10, 256, 256, false},
        {5, 9, 256, 256, true},
        {6, 4, 2, 2, false},
        {6, 3, 2, 2, true}, // the raised 4 x 4 allows 3
        {5, 0xFFFFFFFF, 4, 4, false},
    };
    TextureCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mips " << c.mipLevels);
        // Every header sets the alpha byte.
        EXPECT_EQ(LoadBytes(codec, Header(1, c.code, c.mipLevels, c.width, c.height, 1)) != nullptr,
                  c.loads);
    }
}

TEST(TextureCodec, SaveRefusesBadArgumentsBeforeWriting)
{
    struct Case
    {
        u32 subformat, pixelFormat, compression, mipLevels;
    };
    // The cases are subformat 1, pixel format 5, compression 4, and ten levels on a 256 x 256
    // picture whose chain has nine, tried with a block and an uncompressed layout.
    const Case cases[] = {{1, 0, 0, 1}, {0, 5, 0, 1}, {0, 0, 4, 1}, {0, 0, 1, 10}, {0, 4, 0, 10}};
    TextureCodec codec;
    ImagePtr image = MakeImage(256, 256, Textured(256, 256), true);
    for (const Case& c : cases) {
        MemoryStream stream;
        EXPECT_FALSE(codec.Save(image.get(), &stream, c.subformat, c.pixelFormat, c.compression,
                                c.mipLevels));
        // A refusal leaves the stream empty.
        EXPECT_EQ(stream.GetSize(), 0u);
    }
    MemoryStream stream;
    ImagePtr empty(new Image());
    // An image with no frame and a null image are refused too.
    EXPECT_FALSE(codec.Save(empty.get(), &stream, 0, 0, 0, 1));
    EXPECT_FALSE(codec.Save(nullptr, &stream, 0, 0, 0, 1));
}

TEST(TextureCodec, UncompressedStoresRoundToNearest)
{
    // Pixels chosen so that rounding and truncating differ.
    const std::vector<u32> pixels = {Argb(9, 5, 3, 5), Argb(128, 8, 25, 26),
                                     Argb(127, 255, 0, 132)};
    struct Case
    {
        u32 pixelFormat;
        std::vector<u8> bytes;
    };
    // In pixel format 0, the first pixel's red of 5 becomes 5 * 31 / 255 = 0.61, stored as 1 where
    // truncation gives 0, so the pixel is 0x0821 (bytes 21 08). In format 2, the single alpha bit
    // is set from 128 up: the second pixel's 0x8463 has it and the third's 0x7C10 does not. Format
    // 3 writes 0xFF in place of alpha, while format 4 keeps alpha.
    const Case cases[] = {
        {0, {0x21, 0x08, 0xC3, 0x08, 0x10, 0xF8}},
        {1, {0x00, 0x10, 0x12, 0x80, 0x08, 0x7F}},
        {2, {0x01, 0x04, 0x63, 0x84, 0x10, 0x7C}},
        {3, {5, 3, 5, 0xFF, 26, 25, 8, 0xFF, 132, 0, 255, 0xFF}},
        {4, {5, 3, 5, 9, 26, 25, 8, 128, 132, 0, 255, 127}},
    };
    TextureCodec codec;
    ImagePtr image = MakeImage(3, 1, pixels, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        const QByteArray file = SaveBytes(codec, image.get(), c.pixelFormat, 0, 1);
        // The file holds three pixels and no further levels.
        ASSERT_EQ(u64(file.size()), 59 + c.bytes.size());
        EXPECT_EQ(std::vector<u8>(file.begin() + 59, file.end()), c.bytes);
    }
}

TEST(TextureCodec, SixteenBitUnitsWidenByBitReplication)
{
    struct Case
    {
        u32 code;
        u16 unit;
        u32 pixel;
    };
    // Each field widens by repeating its top bits in the low ones. In code 1, 0x0821 holds red,
    // green and blue of 1, widening to 8, 4 and 8. In code 2, a nibble of 8 becomes 0x88. In code
    // 3, the top bit is a one-bit alpha of 0 or 255.
    const Case cases[] = {
        {1, 0xF800, Argb(255, 255, 0, 0)},     {1, 0x0821, Argb(255, 8, 4, 8)},
        {1, 0x8410, Argb(255, 132, 130, 132)}, {2, 0x8F4C, Argb(136, 255, 68, 204)},
        {2, 0x0000, Argb(0, 0, 0, 0)},         {3, 0x87E0, Argb(255, 8, 255, 0)},
        {3, 0x7FFF, Argb(0, 255, 255, 255)},
    };
    TextureCodec codec;
    for (const Case& c : cases) {
        // A 1 x 1 header with the alpha byte set is followed by one little-endian unit.
        QByteArray file = Header(1, c.code, 1, 1, 1, 1);
        file.append(char(c.unit & 0xFF));
        file.append(char(c.unit >> 8));
        ImagePtr image = LoadBytes(codec, file);
        ASSERT_TRUE(image);
        EXPECT_EQ(PictureOf(image.get())[0], c.pixel) << std::hex << c.unit;
    }
}

TEST(TextureCodec, RoundTripsOfEveryLayout)
{
    struct Case
    {
        u32 pixelFormat, compression;
        int maxRgbError;           // per channel, for the uncompressed layouts
        int maxAlphaError;         // -1: alpha is not kept
        double rgbPsnr, alphaPsnr; // floors for the block layouts
    };
    // Formats 0 and 2 allow an error of 5 per channel, format 1 allows 9, and formats 3 and 4
    // allow none. Format 2's one alpha bit allows 128. The block layouts need 34 dB for colour and
    // have alpha floors only for DXT3 and DXT5.
    const Case cases[] = {
        {0, 0, 5, -1, 0, 0}, {1, 0, 9, 9, 0, 0},    {2, 0, 5, 128, 0, 0},   {3, 0, 0, -1, 0, 0},
        {4, 0, 0, 0, 0, 0},  {0, 1, -1, -1, 34, 0}, {0, 2, -1, -1, 34, 33}, {0, 3, -1, -1, 34, 40},
    };
    // 61 is 15 whole blocks plus one column of a 16th, and 36 is 9 block rows.
    const u32 w = 61, h = 36; // edge blocks at the right
    const std::vector<u32> source = Textured(w, h);
    // Each encoder level gets a codec of its own.
    for (DxtLevel level : {DxtLevel::Quality, DxtLevel::Fast}) {
        TextureCodec codec;
        codec.SetEncoderLevel(level);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.pixelFormat << "/" << c.compression);
            // DXT1 would make the translucent half black: it is judged without an alpha plane.
            ImagePtr image = MakeImage(w, h, source, c.compression != 1);
            ImagePtr loaded =
                LoadBytes(codec, SaveBytes(codec, image.get(), c.pixelFormat, c.compression, 0));
            ASSERT_TRUE(loaded);
            const std::vector<u32> picture = PictureOf(loaded.get());
            if (c.compression == 0) {
                for (int shift : {0, 8, 16})
                    EXPECT_LE(MaxChannelError(picture, source, shift), c.maxRgbError);
                if (c.maxAlphaError >= 0) {
                    EXPECT_LE(MaxChannelError(picture, source, 24), c.maxAlphaError);
                }
            } else {
                EXPECT_GE(Psnr(picture, source, {0, 8, 16}), c.rgbPsnr);
                if (c.alphaPsnr > 0) {
                    EXPECT_GE(Psnr(picture, source, {24}), c.alphaPsnr);
                }
            }
        }
    }
}

TEST(TextureCodec, DxtCarriesTheAlphaPlane)
{
    const u32 w = 16, h = 12;
    std::vector<u32> source = Textured(w, h);
    // Every third pixel is fully clear and the rest are opaque, values a one-bit alpha can carry.
    for (u32 i = 0; i < source.size(); ++i)
        source[i] = (source[i] & 0xFFFFFF) | (i % 3 == 0 ? 0u : 0xFF000000u);
    struct Case
    {
        u32 compression;
        bool alphaPlane;
        u8 hasAlpha;
    };
    // DXT1 sets the alpha byte only when the picture has an alpha plane; DXT3 and DXT5 set it
    // regardless of the plane.
    const Case cases[] = {{1, true, 1},  {1, false, 0}, {2, true, 1},
                          {2, false, 1}, {3, true, 1},  {3, false, 1}};
    TextureCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "compression " << c.compression << " plane " << c.alphaPlane);
        ImagePtr image = MakeImage(w, h, source, c.alphaPlane);
        const QByteArray file = SaveBytes(codec, image.get(), 0, c.compression, 1);
        EXPECT_EQ(u8(file[24]), c.hasAlpha);
        ImagePtr loaded = LoadBytes(codec, file);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(SurfaceOf(loaded.get())->GetAlphaDC() != nullptr, c.hasAlpha != 0);
        const std::vector<u32> picture = PictureOf(loaded.get());
        for (size_t i = 0; i < picture.size(); ++i) {
            // Without an alpha plane, the loaded alpha is 255 throughout, even where the alpha
            // byte is set.
            const u32 expected = c.alphaPlane ? source[i] >> 24 : 255;
            ASSERT_EQ(picture[i] >> 24, expected) << i;
        }
    }
}

TEST(TextureCodec, LevelZeroOfNarrowBlockPicturesIsReadWhole)
{
    // Sizes whose (height x width) / 2 differs from the stored level size.
    struct Case
    {
        u32 width, height, compression;
    };
    // A 5 x 8 DXT1 picture stores 2 blocks per row in 2 rows, 32 bytes, where 8 * 5 / 2 would be
    // 20.
    const Case cases[] = {{5, 8, 1}, {6, 4, 3}, {13, 4, 2}, {2, 12, 1}};
    TextureCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::vector<u32> source = Textured(c.width, c.height);
        ImagePtr image = MakeImage(c.width, c.height, source, false);
        const QByteArray file = SaveBytes(codec, image.get(), 0, c.compression, 1);
        ImagePtr loaded = LoadBytes(codec, file);
        ASSERT_TRUE(loaded);
        QString text;
        SurfaceOf(loaded.get())->GetInfo(0, text);
        EXPECT_TRUE(text.startsWith(u"DXT"));
        // Every block of the level comes back, not only the first (height x width) / 2 bytes.
        std::vector<u8> blocks;
        // The expectation encodes the source as one DXT level at Quality on one thread and decodes
        // it again. It matches only if the codec's default encoder makes the same blocks.
        ASSERT_TRUE(EncodeTextureLevel(source.data(), c.width, c.height,
                                       kTextureDxt1 + c.compression - 1, false, DxtLevel::Quality,
                                       1, blocks));
        std::vector<u32> expected(source.size());
        // Compressions 1, 2 and 3 map to DXT1, DXT3 and DXT5, and kTextureDxt1 + compression - 1
        // gives their codes.
        const DxtFormat format = c.compression == 1   ? DxtFormat::Dxt1
                                 : c.compression == 2 ? DxtFormat::Dxt3
                                                      : DxtFormat::Dxt5;
        ASSERT_TRUE(
            DecodeDxt(blocks.data(), c.width, c.height, format, expected.data(), c.width * 4));
        EXPECT_EQ(PictureOf(loaded.get()), expected);
    }
}

TEST(TextureCodec, MipLevelsAreFullPrecisionBoxAverages)
{
    // Level 1 averages 0.5, 0.5, 0.25, 0.25 round to 1, 1, 0, 0, whose average would round to
    // 1; the sixteen pixels average 0.375, which rounds to 0.
    const u32 values[16] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    // Only the blue byte carries the values.
    std::vector<u32> pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = Argb(255, 0, 0, values[i]);
    TextureCodec codec;
    ImagePtr image = MakeImage(4, 4, pixels, false);
    // Format 3 stores 0xFF as alpha, so each word reads 0xFF0000nn. The chain after level 0's 64
    // bytes is 16 bytes for 2 x 2, then 4 for 1 x 1.
    const QByteArray file = SaveBytes(codec, image.get(), 3, 0, 0);
    ASSERT_EQ(file.size(), 59 + 64 + 16 + 4);
    // Level 1 starts at 59 + 64.
    EXPECT_EQ(WordAt(file, 59 + 64), 0xFF000001u);
    EXPECT_EQ(WordAt(file, 59 + 68), 0xFF000001u);
    EXPECT_EQ(WordAt(file, 59 + 72), 0xFF000000u);
    EXPECT_EQ(WordAt(file, 59 + 76), 0xFF000000u);
    // Level 2 starts at 59 + 80.
    EXPECT_EQ(WordAt(file, 59 + 80), 0xFF000000u);

    // A side of 1 pairs its pixel with itself; an odd side leaves its last column out.
    const std::vector<u32> row = {Argb(0, 10, 0, 0), Argb(255, 21, 0, 0), Argb(255, 200, 0, 0)};
    // Level 1 of 3 x 1 is 1 x 1, built from pixels 0 and 1, each paired with itself. Red (10 + 21)
    // / 2 = 15.5 rounds to 16 and alpha 127.5 rounds to 128, while the 200 is not used.
    const QByteArray oddFile = SaveBytes(codec, MakeImage(3, 1, row, true).get(), 4, 0, 0);
    ASSERT_EQ(oddFile.size(), 59 + 12 + 4);
    EXPECT_EQ(WordAt(oddFile, 59 + 12), Argb(128, 16, 0, 0));
}

TEST(TextureCodec, DxtLevelsComeFromTheUncompressedChain)
{
    const u32 w = 64, h = 32;
    TextureCodec codec;
    ImagePtr image = MakeImage(w, h, Textured(w, h), true);
    // Format 4 keeps whole ARGB words, giving the exact level pictures that the DXT5 save should
    // start from.
    const QByteArray plain = SaveBytes(codec, image.get(), 4, 0, 0);
    const QByteArray dxt = SaveBytes(codec, image.get(), 0, 3, 0);
    u64 plainAt = 59, dxtAt = 59;
    for (u32 level = 0; level < TextureChainLength(w, h); ++level) {
        const u32 lw = std::max(1u, w >> level), lh = std::max(1u, h >> level);
        std::vector<u32> picture(u64(lw) * lh);
        // Level words are read back in host order as 0xAARRGGBB.
        std::memcpy(picture.data(), plain.constData() + plainAt, picture.size() * 4);
        std::vector<u8> expected;
        ASSERT_TRUE(EncodeTextureLevel(picture.data(), lw, lh, kTextureDxt5, true,
                                       DxtLevel::Quality, 1, expected));
        // Each DXT5 level must equal the encoding of the matching uncompressed level at Quality on
        // one thread, with alpha.
        EXPECT_EQ(0, std::memcmp(expected.data(), dxt.constData() + dxtAt, expected.size()))
            << "level " << level;
        plainAt += TextureLevelSize(kTextureA8R8G8B8, lw, lh);
        dxtAt += expected.size();
    }
    // No bytes follow the last level.
    EXPECT_EQ(u64(dxt.size()), dxtAt);
}

// Every stored level loads as a surface of the one frame, largest first, and decodes to what the
// file stores for it; level 0 is current, and only the current level draws and sizes the frame.
// A level the file holds only part of is the last one loaded.
TEST(TextureCodec, LevelsLoadAsSurfacesOfTheFrame)
{
    const u32 w = 16, h = 8;
    TextureCodec codec;
    ImagePtr image = MakeImage(w, h, Textured(w, h), true);
    struct Case
    {
        const char* name;
        u32 compression, mipLevels;
        int chop;            // bytes cut from the end of the file
        u32 expectedSurfaces;
    };
    // 16 x 8 has five levels, taking 512, 128, 32, 8 and 4 bytes uncompressed. The last case keeps
    // level 0 and part of level 1.
    const Case cases[] = {
        {"uncompressed, full chain", 0, 0, 0, 5},
        {"DXT5, three levels", 3, 3, 0, 3},
        {"DXT1, full chain", 1, 0, 0, 5},
        // The last level (1 x 1 of a DXT5 block row: 16 bytes * 1 / 4) loses a byte.
        {"DXT5, the last level short", 3, 0, 1, 5},
        // Level 1 (8 x 4 words) loses its last row and everything after it.
        {"uncompressed, ends inside level 1", 0, 0, 32 + 8 + 4 + 4 + 8 * 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pixel format 4 is used throughout, and the compression picks the stored layout.
        QByteArray file = SaveBytes(codec, image.get(), 4, c.compression, c.mipLevels);
        const QByteArray whole = file;
        file.chop(c.chop);
        ImagePtr loaded = LoadBytes(codec, file);
        ASSERT_TRUE(loaded);
        Frame* frame = loaded->GetCurrentFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetNextFrame(), nullptr);
        std::vector<Surface*> levels;
        // NextSurface starts from a null cursor and returns false after the last surface.
        for (Surface* cursor = nullptr; frame->NextSurface(cursor);)
            levels.push_back(cursor);
        ASSERT_EQ(levels.size(), c.expectedSurfaces);
        EXPECT_EQ(frame->GetCurrentSurface(), levels[0]);
        const u32 code = c.compression == 0 ? kTextureA8R8G8B8 : kTextureDxt1 + c.compression - 1;
        // Level 0 starts right after the header.
        u64 at = kTextureHeaderSize;
        for (u32 level = 0; level < levels.size(); ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level);
            const u32 lw = std::max(1u, w >> level), lh = std::max(1u, h >> level);
            ASSERT_TRUE(frame->SetCurrentSurface(levels[level]));
            Size size;
            // Making a level current changes the size the image reports.
            ASSERT_TRUE(loaded->GetSize(size));
            EXPECT_EQ(size.cx, i32(lw));
            EXPECT_EQ(size.cy, i32(lh));
            // The level decodes as a file of that level alone would.
            const u64 bytes = TextureLevelSize(code, lw, lh);
            // Only levels the chopped file holds whole are compared with a one-level file of their
            // own.
            if (at + bytes <= u64(file.size())) {
                QByteArray alone = Header(1, code, 1, lw, lh, 1);
                alone.append(whole.mid(qsizetype(at), qsizetype(bytes)));
                EXPECT_EQ(PictureOf(loaded.get()), PictureOf(LoadBytes(codec, alone).get()));
            }
            // at advances past a partial level too, and the check above has already skipped it.
            at += bytes;
            // The levels that are not current neither draw nor count in the frame's size.
            Rect bounds;
            for (Surface* other : levels)
                EXPECT_EQ(other->GetBounds(bounds), other == levels[level]);
        }
    }
}

TEST(TextureCodec, BytesDoNotDependOnThreadCount)
{
    // Neither side is a multiple of 4, so edge blocks appear in both directions.
    ImagePtr image = MakeImage(203, 150, Textured(203, 150), true);
    for (u32 compression : {0u, 1u, 3u}) {
        TextureCodec one, many;
        one.SetThreadCount(1);
        many.SetThreadCount(3);
        // Pixel format 2 is used throughout; only the thread count differs.
        const QByteArray file = SaveBytes(one, image.get(), 2, compression, 0);
        EXPECT_EQ(file, SaveBytes(many, image.get(), 2, compression, 0));
        EXPECT_EQ(PictureOf(LoadBytes(one, file).get()), PictureOf(LoadBytes(many, file).get()));
    }
}

TEST(TextureCodec, ShortLevelDataStillLoads)
{
    TextureCodec codec;
    ImagePtr image = MakeImage(8, 8, Textured(8, 8), true);
    for (u32 compression : {0u, 3u}) {
        QByteArray file = SaveBytes(codec, image.get(), 4, compression, 1);
        // Cutting 20 bytes from one-level 8 x 8 files cuts into level 0 of both layouts.
        file.chop(20);
        ImagePtr loaded = LoadBytes(codec, file);
        ASSERT_TRUE(loaded);
        QString text;
        SurfaceOf(loaded.get())->GetInfo(0, text);
        // A short block level gives empty info text, as the header-only DXT1 case does, while
        // short uncompressed data still reports "Uncompressed".
        EXPECT_EQ(text, compression == 0 ? u"Uncompressed" : u"");
    }
}

// A file that holds only part of level 0 shows the pixels it holds as the whole file shows them,
// and black with the alpha that zero bytes decode to where its data ends, for every stored layout
// and whether or not it claims lower levels. The data ends on pixel or block boundaries: before
// the first, after one and a half rows, one row short of level 0, or not at all.
TEST(TextureCodec, ShortFilesShowTheirPixelsAndBlackForTheRest)
{
    struct Case
    {
        const char* name;
        u32 pixelFormat, compression;
        bool alphaPlane;  // of the picture saved; a file without alpha loads opaque
        u32 missingAlpha; // where the data ends
    };
    // Past the data, layouts without alpha, DXT1 included, show opaque black, and the others show
    // clear black.
    const Case cases[] = {
        {"R5G6B5", 0, 0, false, 255},
        {"A4R4G4B4", 1, 0, true, 0},
        {"A8R8G8B8", 4, 0, true, 0},
        {"DXT1 with alpha", 0, 1, true, 255},
        {"DXT1 without alpha", 0, 1, false, 255},
        {"DXT3", 0, 2, true, 0},
        {"DXT5", 0, 3, true, 0},
    };
    // The last block row is the partial one the level-size rule stores for a height of 13.
    const u32 w = 22, h = 13;
    TextureCodec codec;
    for (const Case& c : cases) {
        const ImagePtr source = MakeImage(w, h, Textured(w, h), c.alphaPlane);
        const bool blocks = c.compression != 0;
        // Uncompressed codes are the pixel format plus 1, and block codes run from 6 to 8.
        const u32 code = blocks ? kTextureDxt1 + c.compression - 1 : c.pixelFormat + 1;
        // A unit is a pixel, or a block of 4 x 4 pixels, and a unit row a row of them.
        const u32 unitBytes = blocks ? (code == kTextureDxt1 ? 8 : 16) : (code <= 3 ? 2 : 4);
        // 22 pixels make 6 block columns, the last one 2 wide.
        const u32 unitsPerRow = blocks ? (w + 3) / 4 : w;
        const u32 levelSize = u32(TextureLevelSize(code, w, h));
        // With 2-byte pixels, level 0 of 22 x 13 is 572 bytes, so wholeUnitRows is 572 / 44 = 13.
        const u32 wholeUnitRows = levelSize / (unitBytes * unitsPerRow);
        for (u32 mipLevels : {1u, 0u}) {
            const QByteArray file =
                SaveBytes(codec, source.get(), c.pixelFormat, c.compression, mipLevels);
            // The uncut load is the reference for every held pixel.
            const ImagePtr whole = LoadBytes(codec, file);
            ASSERT_TRUE(whole);
            const std::vector<u32> wholePicture = PictureOf(whole.get());
            // For 2-byte pixels, the held units are 0, 33, 264 and 286, the last being the whole
            // level.
            for (u32 heldUnits : {0u, unitsPerRow + unitsPerRow / 2,
                                  (wholeUnitRows - 1) * unitsPerRow, levelSize / unitBytes}) {
                SCOPED_TRACE(testing::Message() << c.name << ", mip levels " << mipLevels
                                                << ", units held " << heldUnits);
                // Each cut keeps the header and heldUnits whole units.
                const ImagePtr loaded = LoadBytes(codec, file.left(59 + heldUnits * unitBytes));
                ASSERT_TRUE(loaded);
                Size size;
                ASSERT_TRUE(loaded->GetSize(size));
                EXPECT_EQ(size.cx, i32(w));
                EXPECT_EQ(size.cy, i32(h));
                const std::vector<u32> picture = PictureOf(loaded.get());
                for (u32 y = 0; y < h; ++y) {
                    for (u32 x = 0; x < w; ++x) {
                        // Units are numbered in file order, row by row of pixels or of 4 x 4
                        // blocks.
                        const u32 unit = blocks ? y / 4 * unitsPerRow + x / 4 : y * w + x;
                        const u32 expected = unit < heldUnits ? wholePicture[y * w + x]
                                                              : Argb(c.missingAlpha, 0, 0, 0);
                        ASSERT_EQ(picture[y * w + x], expected) << x << ", " << y;
                    }
                }
            }
        }
    }
}

namespace {

// The process's resident memory in kB, now ("VmRSS") or at its peak ("VmHWM").
long ResidentKb(const std::string& field)
{
    // This works only on Linux; where the file or field is missing, the result is -1.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts a new peak from the present resident memory; false where the system cannot.
bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    // On Linux, writing 5 to clear_refs resets the peak resident size.
    clear << "5";
    clear.flush();
    // Returns false where the write fails or the status has no peak field.
    return clear.good() && ResidentKb("VmHWM") >= 0;
}

} // namespace

// A header that claims 16384 x 16384 pixels and holds none loads, and draws fitted over the
// checkerboard as the image view paints it, without the gigabytes the claim would need.
TEST(TextureCodec, AHugeClaimWithoutDataCostsWhatTheFileHolds)
{
    if (!ResetPeakResident()) GTEST_SKIP() << "the peak resident memory cannot be reset here";
    struct Case
    {
        u32 code;
        u8 hasAlpha;
        u32 missingAlpha;
    };
    // Codes 1 and 6 leave missing pixels opaque, while codes 5, 7 and 8 leave them clear, matching
    // the short-file test.
    const Case cases[] = {{1, 0, 255}, {5, 1, 0}, {6, 1, 255}, {7, 1, 0}, {8, 1, 0}};
    const u32 side = 16384;
    TextureCodec codec;
    for (const Case& c : cases) {
        for (u32 mipLevels : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << ", mip levels " << mipLevels);
            // The pane is allocated before the peak is reset, so its memory does not count.
            auto pane = Bitmap::Create(800, 600, 32);
            ASSERT_TRUE(ResetPeakResident());
            const long before = ResidentKb("VmRSS");
            ImagePtr image = LoadBytes(codec, Header(1, c.code, mipLevels, side, side, c.hasAlpha));
            ASSERT_TRUE(image);
            // These are the top left, top right and bottom left of a 600 x 600 square centred
            // across the 800-wide pane.
            const Point fitted[3] = {{100, 0}, {700, 0}, {100, 600}};
            image->Draw(pane.get(), fitted, Rect{0, 0, i32(side), i32(side)}, nullptr,
                        kDrawCheckerboard);
            const long peak = ResidentKb("VmHWM");
            // A single 32-bit plane of 16384 x 16384 pixels is 1 GiB, yet the peak may grow by
            // less than 64 MiB.
            EXPECT_LT(peak - before, 64 * 1024) << "kB resident at the peak beyond the start";

            Size size;
            ASSERT_TRUE(image->GetSize(size));
            EXPECT_EQ(size.cx, i32(side));
            EXPECT_EQ(size.cy, i32(side));
            // Black where opaque; the bare checkerboard where the missing pixels are clear.
            std::set<u32> colours;
            for (u32 y = 0; y < 600; ++y)
                for (u32 x = 100; x < 700; ++x)
                    colours.insert(reinterpret_cast<const u32*>(pane->ScanLine(y))[x]);
            // Where the missing pixels are clear, the checkerboard's two colours show; otherwise
            // the square is all black.
            const std::set<u32> shown =
                c.hasAlpha && c.missingAlpha == 0 ? std::set<u32>{0, 0xFFFFFF} : std::set<u32>{0};
            EXPECT_EQ(colours, shown);
            Surface* surface = SurfaceOf(image.get());
            if (Bitmap* alpha = surface->GetAlphaDC()) {
                // The corners of the alpha plane read the missing alpha.
                EXPECT_EQ(alpha->ScanLine(0)[0], c.missingAlpha);
                EXPECT_EQ(alpha->ScanLine(side - 1)[side - 1], c.missingAlpha);
            }
        }
    }
}

TEST(TextureCodec, TablesAndInformation)
{
    TextureCodec codec;
    // The all-ones and 0 subformats list the same tables.
    for (u32 subformat : {0xFFFFFFFFu, 0u}) {
        FormatQuery formats(subformat);
        u32 count = 0;
        while (codec.NextPixelFormat(formats)) {
            // Indices count up from 0.
            EXPECT_EQ(formats.index, count);
            ++count;
        }
        EXPECT_EQ(count, 5u);
        // After the last entry, the query still holds a 32-bit format with alpha in the top byte.
        EXPECT_EQ(formats.format.BitsPerPixel(), 32u);
        EXPECT_EQ(formats.format.AlphaMask(), 0xFF000000u);

        CompressionQuery compressions(4);
        compressions.subformat = subformat;
        QStringList names;
        while (codec.NextCompression(compressions))
            names << compressions.name;
        EXPECT_EQ(names,
                  QStringList({"Uncompressed", "DXT1 8x compressed [16 bit color, 1 bit alpha]",
                               "DXT3 4x compressed [16 bit color, 4 bit alpha]",
                               "DXT5 4x compressed [16 bit color, 8 bit indexed alpha]"}));
    }
    FormatQuery formats(1);
    EXPECT_FALSE(codec.NextPixelFormat(formats));
    CompressionQuery compressions(0);
    compressions.subformat = 1;
    // Subformat 1 lists neither table.
    EXPECT_FALSE(codec.NextCompression(compressions));

    FormatQuery first;
    ASSERT_TRUE(codec.NextPixelFormat(first));
    // A default query starts at the 16-bit format with red in the top five bits.
    EXPECT_EQ(first.format.BitsPerPixel(), 16u);
    EXPECT_EQ(first.format.RedMask(), 0xF800u);

    // Info fields 0 to 4 are the short name, two descriptions and two extension lists.
    const char* info[] = {"MRT", "* Morvalen Texture", "* Morvalen Texture file", ".t", ".t"};
    for (u32 i = 0; i < 5; ++i) {
        QString text;
        EXPECT_TRUE(codec.GetInfo(i, text));
        EXPECT_EQ(text, info[i]);
    }
    QString untouched = "x";
    // Field 5 is past the table, and the string is left as it was.
    EXPECT_FALSE(codec.GetInfo(5, untouched));
    EXPECT_EQ(untouched, "x");
    // Only kind 2 is supported, and it is the kind the codec reports.
    EXPECT_TRUE(codec.Supports(2));
    EXPECT_FALSE(codec.Supports(0));
    EXPECT_FALSE(codec.Supports(1));
    EXPECT_EQ(codec.GetKind(nullptr), 2u);
}

} // namespace

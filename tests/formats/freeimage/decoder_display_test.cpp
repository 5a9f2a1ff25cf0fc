// What the decoder makes of pictures that need more than the library's plain load to show right:
// floating-point pictures and pictures stored turned or mirrored.

#include "freeimage_test_support.h"
#include "formats/freeimage/decoder_client.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <QByteArray>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using freeimage_test::Bitmap;
using freeimage_test::QuietMessage;
using freeimage_test::Save;

class DecoderDisplayTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(QuietMessage);
    }
    static void TearDownTestSuite() { FreeImage_DeInitialise(); }

    void SetUp() override { m_client.SetDeadline(5000); }

    DecoderClient m_client;
};

// ---- Floating-point pictures

constexpr int kFloatWidth = 8;
constexpr int kFloatHeight = 4;

// Red, green, blue and alpha of pixel (x, y) in library rows (bottom first).
using FloatPixel = std::function<std::array<float, 4>(int, int)>;

Bitmap FloatPicture(FREE_IMAGE_TYPE type, const FloatPixel& value)
{
    Bitmap dib(FreeImage_AllocateT(type, kFloatWidth, kFloatHeight));
    for (int y = 0; y < kFloatHeight; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib.get(), y);
        for (int x = 0; x < kFloatWidth; ++x) {
            const std::array<float, 4> v = value(x, y);
            switch (type) {
            case FIT_FLOAT:
                reinterpret_cast<float*>(row)[x] = v[0];
                break;
            case FIT_RGBF:
                std::memcpy(row + x * 12, v.data(), 12);
                break;
            default:
                std::memcpy(row + x * 16, v.data(), 16);
                break;
            }
        }
    }
    return dib;
}

// The byte a linear value in 0..1 shows as: the sRGB curve, x 255, rounded.
u8 SrgbByte(double linear)
{
    const double e =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return u8(std::lround(e * 255));
}

// Values in 0..1 that fall on many different bytes, the dark end (the curve's linear part)
// included.
std::array<float, 4> UnitPixel(int x, int y)
{
    const float base = float(x + y * kFloatWidth) / float(kFloatWidth * kFloatHeight - 1);
    return {base, base * base, 1.0f - base, 0.5f + 0.5f * base};
}

void Put16(QByteArray& out, bool little, u16 v)
{
    out.append(char(little ? v & 0xFF : v >> 8)).append(char(little ? v >> 8 : v & 0xFF));
}

void Put32(QByteArray& out, bool little, u32 v)
{
    Put16(out, little, u16(little ? v & 0xFFFF : v >> 16));
    Put16(out, little, u16(little ? v >> 16 : v & 0xFFFF));
}

// An ICC profile holding only a red tone curve of the given gamma: enough to say how the samples
// are encoded.
QByteArray GammaProfile(double gamma)
{
    QByteArray profile(128, '\0'); // a header the reader does not need
    Put32(profile, false, 1);      // one tag
    profile.append("rTRC");
    Put32(profile, false, 144);
    Put32(profile, false, 14);
    profile.append("curv");
    Put32(profile, false, 0);
    Put32(profile, false, 1);
    Put16(profile, false, u16(std::lround(gamma * 256)));
    Put16(profile, false, 0);
    return profile;
}

TEST_F(DecoderDisplayTest, FloatPicturesWithinZeroToOneShowTheirValuesAsStored)
{
    struct Case
    {
        const char* name;
        FREE_IMAGE_TYPE type;
        FREE_IMAGE_FORMAT fif;
        int flags;
        double profileGamma; // 0: no profile
    };
    // Linear light gets the sRGB curve; a profile with another curve says the samples are
    // encoded for display already.
    const Case cases[] = {
        {"rgb pfm", FIT_RGBF, FIF_PFM, 0, 0},
        {"grey pfm", FIT_FLOAT, FIF_PFM, 0, 0},
        {"rgb float tiff", FIT_RGBF, FIF_TIFF, 0, 0},
        {"grey float tiff", FIT_FLOAT, FIF_TIFF, 0, 0},
        {"rgba float exr", FIT_RGBAF, FIF_EXR, EXR_FLOAT | EXR_NONE, 0},
        {"float tiff with a linear profile", FIT_RGBF, FIF_TIFF, 0, 1.0},
        {"float tiff with a gamma 2.2 profile", FIT_RGBF, FIF_TIFF, 0, 2.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap dib = FloatPicture(c.type, UnitPixel);
        QByteArray profile = c.profileGamma > 0 ? GammaProfile(c.profileGamma) : QByteArray();
        if (!profile.isEmpty()) {
            ASSERT_NE(FreeImage_CreateICCProfile(dib.get(), profile.data(), long(profile.size())),
                      nullptr);
        }
        const QByteArray file = Save(dib.get(), c.fif, c.flags);
        ASSERT_FALSE(file.isEmpty());
        std::optional<DecodedPicture> picture = m_client.Load(c.fif, file);
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->width, u32(kFloatWidth));
        ASSERT_EQ(picture->height, u32(kFloatHeight));
        const bool alpha = c.type == FIT_RGBAF;
        ASSERT_EQ(picture->Alpha() != nullptr, alpha);
        const bool encoded = c.profileGamma > 1.5;
        auto shows = [&](float v) { return encoded ? u8(std::lround(v * 255)) : SrgbByte(v); };
        for (int y = 0; y < kFloatHeight; ++y) {
            for (int x = 0; x < kFloatWidth; ++x) {
                const std::array<float, 4> v = UnitPixel(x, y);
                const u8* p = picture->Pixels() + (y * kFloatWidth + x) * 4;
                const bool grey = c.type == FIT_FLOAT;
                ASSERT_EQ(p[FI_RGBA_RED], shows(v[0])) << x << "," << y;
                ASSERT_EQ(p[FI_RGBA_GREEN], shows(grey ? v[0] : v[1])) << x << "," << y;
                ASSERT_EQ(p[FI_RGBA_BLUE], shows(grey ? v[0] : v[2])) << x << "," << y;
                // Alpha is linear coverage: scaled, not curved.
                const u8 a = alpha ? u8(std::lround(v[3] * 255)) : 255;
                ASSERT_EQ(p[FI_RGBA_ALPHA], a) << x << "," << y;
                if (alpha) {
                    ASSERT_EQ(picture->Alpha()[y * kFloatWidth + x], a);
                }
            }
        }
    }
}

// A ramp whose brightest pixel is 16 and whose darkest are far below 1: pixel (x, y) is
// 2^(x - 4) x (y + 1) / 4 times a colour that keeps red, green and blue in ratio 4 : 2 : 1.
std::array<float, 4> BrightPixel(int x, int y)
{
    const float level = std::ldexp(1.0f, x - 4) * float(y + 1) / 4.0f * (16.0f / 8.0f);
    return {level, level / 2, level / 4, float(x) / float(kFloatWidth - 1)};
}

TEST_F(DecoderDisplayTest, FloatPicturesBrighterThanOneAreToneMappedKeepingShadowsAndHues)
{
    struct Case
    {
        const char* name;
        FREE_IMAGE_TYPE type;
        FREE_IMAGE_FORMAT fif;
        int flags;
    };
    const Case cases[] = {
        {"radiance", FIT_RGBF, FIF_HDR, 0},
        {"openexr half", FIT_RGBAF, FIF_EXR, EXR_DEFAULT},
        {"float tiff", FIT_RGBF, FIF_TIFF, 0},
        {"pfm", FIT_RGBF, FIF_PFM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = Save(FloatPicture(c.type, BrightPixel).get(), c.fif, c.flags);
        ASSERT_FALSE(file.isEmpty());
        std::optional<DecodedPicture> picture = m_client.Load(c.fif, file);
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->width, u32(kFloatWidth));
        auto at = [&](int x, int y) { return picture->Pixels() + (y * kFloatWidth + x) * 4; };

        // The brightest pixel shows at full brightness, its hue kept.
        const u8* brightest = at(kFloatWidth - 1, kFloatHeight - 1);
        EXPECT_EQ(brightest[FI_RGBA_RED], 255);
        EXPECT_NEAR(brightest[FI_RGBA_GREEN], SrgbByte(0.5), 1);
        EXPECT_NEAR(brightest[FI_RGBA_BLUE], SrgbByte(0.25), 1);
        // Brighter stays brighter.
        for (int y = 0; y < kFloatHeight; ++y) {
            for (int x = 1; x < kFloatWidth; ++x)
                EXPECT_GT(at(x, y)[FI_RGBA_RED], at(x - 1, y)[FI_RGBA_RED]) << x << "," << y;
        }
        // Shadows are not lifted: a value of 1/32 shows within a few steps of what it shows
        // untouched (a logarithmic operator shows it at about twice that).
        const std::array<float, 4> dark = BrightPixel(0, 0);
        ASSERT_LT(dark[0], 0.04f);
        EXPECT_LE(at(0, 0)[FI_RGBA_RED], SrgbByte(dark[0]));
        EXPECT_GE(at(0, 0)[FI_RGBA_RED], SrgbByte(dark[0]) - 3);
        if (c.type == FIT_RGBAF) {
            ASSERT_NE(picture->Alpha(), nullptr);
            for (int x = 0; x < kFloatWidth; ++x)
                EXPECT_NEAR(picture->Alpha()[x], BrightPixel(x, 0)[3] * 255, 1) << x;
        }
    }
}

TEST_F(DecoderDisplayTest, NonFiniteAndNegativeFloatSamplesShowAsBlackOrFullBrightness)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        float brightest; // the picture's other pixels' value
        u8 shows;
    };
    const Case cases[] = {
        {nan, 0.5f, 0},   {-1.0f, 0.5f, 0}, {-inf, 0.5f, 0},   {inf, 0.5f, 255}, {nan, 4.0f, 0},
        {-2.0f, 4.0f, 0}, {inf, 4.0f, 255}, {1.0f, 1.0f, 255}, {0.0f, 4.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " beside " << c.brightest);
        const Bitmap dib = FloatPicture(FIT_RGBF, [&](int x, int y) {
            const float v = x == 0 && y == 0 ? c.value : c.brightest;
            return std::array<float, 4>{v, v, v, 1.0f};
        });
        const QByteArray file = Save(dib.get(), FIF_TIFF);
        std::optional<DecodedPicture> picture = m_client.Load(FIF_TIFF, file);
        ASSERT_TRUE(picture.has_value());
        for (int channel : {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE})
            EXPECT_EQ(picture->Pixels()[channel], c.shows);
        // The rest of the picture is untouched by the odd sample: 0.5 as stored, or the brightest
        // value at full brightness.
        EXPECT_EQ(picture->Pixels()[4 + FI_RGBA_RED],
                  c.brightest > 1 ? 255 : SrgbByte(c.brightest));
    }
}

// ---- Pictures stored turned or mirrored

// A picture's pixels top row first, 4 bytes each, as the decoder gives them (bottom row first)
// turned around.
struct Grid
{
    int width = 0;
    int height = 0;
    std::vector<u32> pixels;

    u32 At(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

Grid TopDown(const DecodedPicture& picture)
{
    Grid grid{int(picture.width), int(picture.height), {}};
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            u32 value;
            std::memcpy(&value, picture.Pixels() + ((grid.height - 1 - y) * grid.width + x) * 4, 4);
            grid.pixels.push_back(value);
        }
    }
    return grid;
}

// Where the orientation tag says the stored first row and first column show.
enum class Side
{
    kTop,
    kBottom,
    kLeft,
    kRight
};
struct OrientationCase
{
    int tag; // 0: no tag
    Side firstRow;
    Side firstColumn;
};
const OrientationCase kOrientations[] = {
    {0, Side::kTop, Side::kLeft},    {1, Side::kTop, Side::kLeft},
    {2, Side::kTop, Side::kRight},   {3, Side::kBottom, Side::kRight},
    {4, Side::kBottom, Side::kLeft}, {5, Side::kLeft, Side::kTop},
    {6, Side::kRight, Side::kTop},   {7, Side::kRight, Side::kBottom},
    {8, Side::kLeft, Side::kBottom}, {9, Side::kTop, Side::kLeft}, // out of range: as stored
};

// The stored picture as the orientation case says it is seen.
Grid Seen(const Grid& stored, const OrientationCase& c)
{
    const bool across = c.firstRow == Side::kLeft || c.firstRow == Side::kRight;
    Grid seen{across ? stored.height : stored.width, across ? stored.width : stored.height, {}};
    seen.pixels.resize(stored.pixels.size());
    for (int y = 0; y < stored.height; ++y) {
        for (int x = 0; x < stored.width; ++x) {
            int sx, sy;
            if (across) {
                sx = c.firstRow == Side::kLeft ? y : stored.height - 1 - y;
                sy = c.firstColumn == Side::kTop ? x : stored.width - 1 - x;
            } else {
                sx = c.firstColumn == Side::kLeft ? x : stored.width - 1 - x;
                sy = c.firstRow == Side::kTop ? y : stored.height - 1 - y;
            }
            seen.pixels[size_t(sy * seen.width + sx)] = stored.At(x, y);
        }
    }
    return seen;
}

struct TiffEntry
{
    u16 tag;
    u16 type; // 1 BYTE, 3 SHORT, 4 LONG
    u32 count;
    u32 value; // several values packed, the first in the lowest bits
};

// A TIFF structure with one directory of entries, followed by data (whose offset the entries
// may refer to as dataOffset).
QByteArray TiffStructure(bool little, std::vector<TiffEntry> entries, const QByteArray& data)
{
    const u32 dataOffset = u32(8 + 2 + entries.size() * 12 + 4);
    QByteArray out(little ? "II" : "MM");
    Put16(out, little, 42);
    Put32(out, little, 8);
    Put16(out, little, u16(entries.size()));
    for (TiffEntry& e : entries) {
        if (e.tag == 273) e.value = dataOffset; // the strip
        Put16(out, little, e.tag);
        Put16(out, little, e.type);
        Put32(out, little, e.count);
        if (e.type == 1) { // up to four bytes, the first in the lowest bits
            for (int i = 0; i < 4; ++i)
                out.append(char(e.value >> (8 * i) & 0xFF));
        } else if (e.type == 3) {
            Put16(out, little, u16(e.value & 0xFFFF));
            Put16(out, little, u16(e.value >> 16));
        } else {
            Put32(out, little, e.value);
        }
    }
    Put32(out, little, 0);
    return out + data;
}

constexpr int kStoredWidth = 5;
constexpr int kStoredHeight = 3;

// A 5 x 3 uncompressed 8-bit TIFF, every pixel different, RGB or (when ycbcr) grey as YCbCr.
QByteArray Tiff(bool ycbcr, int orientation)
{
    QByteArray strip;
    for (int y = 0; y < kStoredHeight; ++y) {
        for (int x = 0; x < kStoredWidth; ++x) {
            const int v = 10 + x * 40 + y * 13;
            if (ycbcr)
                strip.append(char(v)).append(char(128)).append(char(128));
            else
                strip.append(char(v)).append(char(255 - v)).append(char(v / 2));
        }
    }
    std::vector<TiffEntry> entries = {
        {256, 3, 1, kStoredWidth},
        {257, 3, 1, kStoredHeight},
        {258, 3, 1, 8}, // for every sample
        {259, 3, 1, 1},
        {262, 3, 1, ycbcr ? 6u : 2u},
        {273, 4, 1, 0},
        {277, 3, 1, 3},
        {278, 3, 1, kStoredHeight},
        {279, 4, 1, u32(strip.size())},
        {284, 3, 1, 1},
    };
    if (orientation) entries.insert(entries.begin() + 6, {274, 3, 1, u32(orientation)});
    if (ycbcr) entries.push_back({530, 3, 2, 1 | 1 << 16}); // no chroma subsampling
    return TiffStructure(true, entries, strip);
}

// A JPEG with an Exif block holding only the orientation tag (none for 0) put after its start
// marker, in either byte order.
QByteArray WithExif(const QByteArray& jpeg, int orientation, bool little)
{
    std::vector<TiffEntry> entries;
    if (orientation) entries.push_back({274, 3, 1, u32(orientation)});
    const QByteArray block =
        QByteArray("Exif\0\0", 6) + TiffStructure(little, entries, QByteArray());
    QByteArray segment("\xFF\xE1", 2);
    Put16(segment, false, u16(block.size() + 2));
    return jpeg.left(2) + segment + block + jpeg.mid(2);
}

QByteArray Jpeg()
{
    Bitmap dib(FreeImage_Allocate(24, 16, 24));
    for (int y = 0; y < 16; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib.get(), y);
        for (int x = 0; x < 24 * 3; ++x)
            row[x] = BYTE(x * 5 + y * 17);
    }
    return Save(dib.get(), FIF_JPEG, JPEG_QUALITYSUPERB);
}

TEST_F(DecoderDisplayTest, JpegAndTiffPicturesShowUprightByTheirOrientationTag)
{
    struct Kind
    {
        const char* name;
        FREE_IMAGE_FORMAT fif;
        std::function<QByteArray(int)> make;
    };
    const QByteArray jpeg = Jpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    const Kind kinds[] = {
        {"jpeg", FIF_JPEG, [&](int o) { return WithExif(jpeg, o, o % 2 == 0); }},
        {"rgb tiff", FIF_TIFF, [](int o) { return Tiff(false, o); }},
        // Read through another path of the library, which mirrors by the tag itself.
        {"ycbcr tiff", FIF_TIFF, [](int o) { return Tiff(true, o); }},
    };
    for (const Kind& kind : kinds) {
        // The picture as stored: the file without a tag.
        std::optional<DecodedPicture> plain = m_client.Load(kind.fif, kind.make(0));
        ASSERT_TRUE(plain.has_value()) << kind.name;
        const Grid stored = TopDown(*plain);
        if (kind.fif == FIF_TIFF) {
            ASSERT_EQ(stored.width, kStoredWidth);
            ASSERT_EQ(stored.At(1, 2) >> 16 & 0xFF, u32(10 + 40 + 26)) << kind.name; // red
        }
        for (const OrientationCase& c : kOrientations) {
            SCOPED_TRACE(testing::Message() << kind.name << " orientation " << c.tag);
            std::optional<DecodedPicture> picture = m_client.Load(kind.fif, kind.make(c.tag));
            ASSERT_TRUE(picture.has_value());
            const Grid seen = TopDown(*picture);
            const Grid expected = Seen(stored, c);
            ASSERT_EQ(seen.width, expected.width);
            ASSERT_EQ(seen.height, expected.height);
            EXPECT_EQ(seen.pixels, expected.pixels);
        }
    }
}

// A 64 x 48 camera RAW file: a DNG whose 12-bit sensor values under an RGGB pattern see a grey
// scene, dark in its top four rows, darker on the left half than on the right.
QByteArray Dng(int orientation)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    QByteArray strip;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const u16 v = y < 4 ? 200 : x < kWidth / 2 ? 800 : 3000;
            Put16(strip, true, v);
        }
    }
    const std::vector<TiffEntry> entries = {
        {254, 4, 1, 0}, // the main picture
        {256, 4, 1, kWidth},
        {257, 4, 1, kHeight},
        {258, 3, 1, 16},
        {259, 3, 1, 1},
        {262, 3, 1, 32803}, // colour filter array
        {273, 4, 1, 0},
        {274, 3, 1, u32(orientation)},
        {277, 3, 1, 1},
        {278, 4, 1, kHeight},
        {279, 4, 1, u32(strip.size())},
        {284, 3, 1, 1},
        {33421, 3, 2, 2 | 2 << 16}, // a 2 x 2 pattern
        {33422, 1, 4, 0x02010100},  // red, green, green, blue
        {50706, 1, 4, 0x00000401},  // DNG 1.4
        {50717, 3, 1, 4095},        // white level
    };
    return TiffStructure(true, entries, strip);
}

TEST_F(DecoderDisplayTest, CameraRawIsDevelopedForDisplayAndUpright)
{
    struct Case
    {
        int orientation;
        int width;
        int height;
    };
    // As stored, and turned a quarter clockwise to be seen.
    const Case cases[] = {{1, 64, 48}, {6, 48, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        std::optional<DecodedPicture> picture = m_client.Load(FIF_RAW, Dng(c.orientation));
        ASSERT_TRUE(picture.has_value());
        const Grid seen = TopDown(*picture);
        ASSERT_EQ(seen.width, c.width);
        ASSERT_EQ(seen.height, c.height);
        // Sampled away from the edges, where demosaicing mixes the areas.
        auto pixel = [&](int storedX, int storedY) {
            return c.orientation == 1 ? seen.At(storedX, storedY)
                                      : seen.At(c.width - 1 - storedY, storedX);
        };
        const u32 dark = pixel(40, 1);
        const u32 left = pixel(10, 30);
        const u32 right = pixel(50, 30);
        for (const u32 p : {dark, left, right}) {
            const int red = int(p >> 16 & 0xFF);
            EXPECT_NEAR(int(p >> 8 & 0xFF), red, 3) << "grey stays grey";
            EXPECT_NEAR(int(p & 0xFF), red, 3) << "grey stays grey";
        }
        // Linear sensor data would show 800 of 4095 at about 50 and 3000 at about 187; the
        // display curve brightens the mid-tones.
        EXPECT_LT(dark >> 16 & 0xFF, left >> 16 & 0xFF);
        EXPECT_GT(left >> 16 & 0xFF, 80u);
        EXPECT_GT(right >> 16 & 0xFF, 200u);
    }
}

} // namespace

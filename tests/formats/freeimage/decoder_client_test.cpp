/*
 * Tests DecoderClient, which passes picture bytes to a separate decoder program, under bubblewrap
 * when it can, and gets back a DecodedPicture whose 32-bit pixels live in a memfd. Also tests
 * FreeImageCodec, which builds surfaces over that memfd. The helpers at the top write test files
 * with FreeImage in this process, and that library's own 32-bit conversion is the reference the
 * client's pixels must match byte for byte. Each test gets a fresh client from the fixture.
 * StartCount tells how many decoders that client has started, so a count of 1 shows that failures
 * did not cost the decoder. Later tests kill the decoder, feed files that crash or hang the
 * library, swap programs through environment variables, and read /proc to check confinement.
 */
#include "freeimage_test_support.h"
#include "formats/freeimage/decoder_client.h"

#include "formats/freeimage/decoder_protocol.h"
#include "formats/freeimage/freeimage_codec.h"
#include "formats/freeimage/freeimage_format_table.h"
#include "framework/memory_stream.h"
#include "image/bitmap.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "support/temp_dir.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSize>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using freeimage_test::Bitmap;
using freeimage_test::QuietMessage;
using freeimage_test::Save;

using Clock = std::chrono::steady_clock;
// Each client gets this deadline; the size-limit test also requires every refusal within half of
// it.
constexpr int kTestDeadlineMs = 2000;
// Shorter for the files that hang the library, which each wait for it.
constexpr int kHangDeadlineMs = 1000;

// A picture whose every byte differs from its neighbours, so that row order, channel order and
// pitch mistakes show.
Bitmap Pattern(int width, int height, int bpp)
{
    // Only width * bpp / 8 bytes of each scanline are written, so row padding keeps whatever the
    // allocation left there. Byte x of scanline y is (7x + 31y + 3) mod 256, e.g. scanline 1
    // starts 34, 41, 48.
    Bitmap dib(FreeImage_Allocate(width, height, bpp));
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib.get(), y);
        for (int x = 0; x < width * bpp / 8; ++x)
            row[x] = BYTE(x * 7 + y * 31 + 3);
    }
    return dib;
}

// An 8-bit palette picture whose entry 3 is fully transparent and entry 5 half transparent.
Bitmap TransparentPalette(int width, int height)
{
    Bitmap dib(FreeImage_Allocate(width, height, 8));
    RGBQUAD* palette = FreeImage_GetPalette(dib.get());
    // RGBQUAD's field order is blue, green, red, reserved, so entry i is blue i, green 255 - i,
    // red 3i.
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib.get(), y);
        // Only indexes 0..7 are used, as (x + y) % 8.
        for (int x = 0; x < width; ++x)
            row[x] = BYTE((x + y) % 8);
    }
    // The table covers the eight used indexes: index 3 gets alpha 0, index 5 gets 128, and the
    // rest stay opaque.
    BYTE table[8] = {255, 255, 255, 0, 255, 128, 255, 255};
    FreeImage_SetTransparencyTable(dib.get(), table, 8);
    return dib;
}

QByteArray Png24()
{
    // 37 pixels of 3 bytes make 111 bytes, not a multiple of 4, so padded scanlines must be
    // dropped to match.
    return Save(Pattern(37, 23, 24).get(), FIF_PNG);
}
QByteArray Png32()
{
    return Save(Pattern(19, 11, 32).get(), FIF_PNG);
}
QByteArray PalettePng()
{
    return Save(TransparentPalette(21, 9).get(), FIF_PNG);
}
QByteArray Tga24()
{
    return Save(Pattern(13, 7, 24).get(), FIF_TARGA);
}
QByteArray Tga32Rle()
{
    return Save(Pattern(13, 7, 32).get(), FIF_TARGA, TARGA_SAVE_RLE);
}
QByteArray Jpeg()
{
    return Save(Pattern(40, 24, 24).get(), FIF_JPEG, JPEG_QUALITYGOOD);
}

QByteArray TransparentGif()
{
    // GIF carries one transparent index only.
    Bitmap dib = TransparentPalette(21, 9);
    // Only index 3 stays transparent, so index 5 loses its half alpha; the palette test expects
    // 128 only for PNG.
    FreeImage_SetTransparentIndex(dib.get(), 3);
    return Save(dib.get(), FIF_GIF);
}

template <typename Pixel>
Bitmap Typed(FREE_IMAGE_TYPE type, int width, int height,
             const std::function<Pixel(int, int)>& value)
{
    // value(x, y) is written into scanline y, so y counts from the library's first scanline.
    Bitmap dib(FreeImage_AllocateT(type, width, height));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Pixel*>(FreeImage_GetScanLine(dib.get(), y));
        for (int x = 0; x < width; ++x)
            row[x] = value(x, y);
    }
    return dib;
}

u16 Sample16(int x, int y, int channel)
{
    // Masked to 16 bits. The channel term makes red, green, blue and alpha differ at the same
    // pixel.
    return u16((x * 2311 + y * 977 + channel * 15013) & 0xFFFF);
}

QByteArray Grey16Png()
{
    return Save(Typed<u16>(FIT_UINT16, 9, 5, [](int x, int y) { return Sample16(x, y, 0); }).get(),
                FIF_PNG);
}

QByteArray Rgb16Png()
{
    return Save(
        Typed<FIRGB16>(FIT_RGB16, 9, 5,
                       [](int x, int y) {
                           return FIRGB16{Sample16(x, y, 0), Sample16(x, y, 1), Sample16(x, y, 2)};
                       })
            .get(),
        FIF_PNG);
}

QByteArray Rgba16Png()
{
    return Save(Typed<FIRGBA16>(FIT_RGBA16, 9, 5,
                                [](int x, int y) {
                                    return FIRGBA16{Sample16(x, y, 0), Sample16(x, y, 1),
                                                    Sample16(x, y, 2), Sample16(x, y, 3)};
                                })
                    .get(),
                FIF_PNG);
}

FIRGBF Radiance(int x, int y)
{
    // Red runs up to 1.75 with x, green up to 2.5 with y, and blue is 2.0 everywhere, so values
    // exceed 1.0 and must be tone mapped.
    return FIRGBF{x * 0.25f, y * 0.5f, 2.0f};
}

QByteArray RgbfHdr()
{
    return Save(Typed<FIRGBF>(FIT_RGBF, 8, 6, Radiance).get(), FIF_HDR);
}

QByteArray RgbfPfm()
{
    return Save(Typed<FIRGBF>(FIT_RGBF, 8, 6, Radiance).get(), FIF_PFM);
}

float UnitAlpha(int x, int y)
{
    // (x + 8y) mod 11, divided by 10, gives alpha from 0.0 to 1.0 in steps of a tenth.
    return float((x + y * 8) % 11) / 10.0f;
}

QByteArray RgbafExr()
{
    // EXR_NONE saves without compression.
    return Save(Typed<FIRGBAF>(FIT_RGBAF, 8, 6,
                               [](int x, int y) {
                                   const FIRGBF c = Radiance(x, y);
                                   return FIRGBAF{c.red, c.green, c.blue, UnitAlpha(x, y)};
                               })
                    .get(),
                FIF_EXR, EXR_NONE);
}

// What the library gives in process for a standard bitmap: the 32-bit conversion, rows packed.
QByteArray InProcess32(const QByteArray& file, FREE_IMAGE_FORMAT fif, unsigned& width,
                       unsigned& height)
{
    // The memory stream wraps the array's bytes. The const_cast is needed because the API takes a
    // non-const BYTE pointer.
    FIMEMORY* memory = FreeImage_OpenMemory(
        reinterpret_cast<BYTE*>(const_cast<char*>(file.constData())), DWORD(file.size()));
    Bitmap loaded(FreeImage_LoadFromMemory(fif, memory, 0));
    FreeImage_CloseMemory(memory);
    // On failure the array comes back empty and width and height keep their old values.
    if (!loaded) return {};
    Bitmap rgba(FreeImage_ConvertTo32Bits(loaded.get()));
    width = FreeImage_GetWidth(rgba.get());
    height = FreeImage_GetHeight(rgba.get());
    QByteArray out;
    // Rows are copied in the library's scanline order, width * 4 bytes each, the layout
    // DecodedPicture::Pixels is compared against.
    for (unsigned y = 0; y < height; ++y)
        out.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(rgba.get(), int(y))),
                   qsizetype(width) * 4);
    return out;
}

// The decoder program running for the client: the client's child itself, or under bubblewrap a
// descendant of it.
pid_t DecoderProcess(pid_t root)
{
    // If root's executable is named vistrel-decoder, root is the decoder. Otherwise each thread's
    // children file, a list of pids separated by spaces, is searched depth first. The result is 0
    // when nothing matches or /proc cannot be read.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(root)).symLinkTarget();
    if (QFileInfo(exe).fileName() == QStringLiteral("vistrel-decoder")) return root;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(root));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (child.trimmed().isEmpty()) continue;
            if (const pid_t found = DecoderProcess(pid_t(child.trimmed().toInt()))) return found;
        }
    }
    return 0;
}

QString StatusLine(pid_t pid, const char* key)
{
    // Matching "key:" keeps "Seccomp" from matching "Seccomp_filters:". The value after the colon
    // is returned trimmed, or an empty string if the process or key is absent.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key) + ':'))
            return QString::fromLatin1(line.mid(qsizetype(std::strlen(key)) + 1).trimmed());
    }
    return {};
}

class DecoderClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The library is set up once for the suite because the helpers and InProcess32 use it
        // here; QuietMessage is installed as its message handler.
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(QuietMessage);
    }
    static void TearDownTestSuite() { FreeImage_DeInitialise(); }

    // Each test starts with a client of its own, so StartCount begins afresh; a test may shorten
    // the deadline.
    void SetUp() override { m_client.SetDeadline(kTestDeadlineMs); }

    DecoderClient m_client;
};

// bitsPerPixel is the source depth the picture reports. alphaPlane says whether Alpha() is
// non-null. alphaMask and paletteCount are the values DecodedPicture should report.
struct StandardCase
{
    const char* name;
    QByteArray (*make)();
    FREE_IMAGE_FORMAT fif;
    u32 bitsPerPixel;
    bool transparent;
    bool alphaPlane;
    u32 alphaMask;
    u32 paletteCount;
};

// The palette PNG and the GIF carry an alpha plane with mask 0 and 256 palette entries; the 32-bit
// files report mask 0xFF000000.
const StandardCase kStandardCases[] = {
    {"png24", Png24, FIF_PNG, 24, false, false, 0, 0},
    {"png32", Png32, FIF_PNG, 32, true, true, 0xFF000000u, 0},
    {"palette png with transparency", PalettePng, FIF_PNG, 8, true, true, 0, 256},
    {"gif with a transparent index", TransparentGif, FIF_GIF, 8, true, true, 0, 256},
    {"tga24", Tga24, FIF_TARGA, 24, false, false, 0, 0},
    {"tga32 rle", Tga32Rle, FIF_TARGA, 32, true, true, 0xFF000000u, 0},
    {"jpeg", Jpeg, FIF_JPEG, 24, false, false, 0, 0},
};

TEST_F(DecoderClientTest, StandardBitmapsMatchTheLibrarysInProcessDecode)
{
    for (const StandardCase& c : kStandardCases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        ASSERT_FALSE(file.isEmpty());
        EXPECT_EQ(m_client.Identify(file), c.fif);

        std::optional<DecodedPicture> picture = m_client.Load(c.fif, file);
        ASSERT_TRUE(picture.has_value());
        unsigned width = 0;
        unsigned height = 0;
        const QByteArray expected = InProcess32(file, c.fif, width, height);
        ASSERT_EQ(picture->width, width);
        ASSERT_EQ(picture->height, height);
        // The pitch is exactly width * 4, with no padding.
        EXPECT_EQ(picture->Pitch(), width * 4);
        EXPECT_EQ(picture->bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(picture->transparent, c.transparent);
        EXPECT_EQ(picture->alphaMask, c.alphaMask);
        EXPECT_EQ(picture->palette.size(), c.paletteCount);
        ASSERT_EQ(qsizetype(picture->PixelBytes()), expected.size());
        EXPECT_EQ(std::memcmp(picture->Pixels(), expected.constData(), size_t(expected.size())), 0);

        // The alpha plane is one byte per pixel and must equal byte 3 of each reference pixel.
        ASSERT_EQ(picture->Alpha() != nullptr, c.alphaPlane);
        if (c.alphaPlane) {
            for (u64 i = 0; i < u64(width) * height; ++i)
                ASSERT_EQ(picture->Alpha()[i], u8(expected[qsizetype(i * 4 + 3)])) << i;
        }
        if (c.bitsPerPixel == 24) {
            EXPECT_EQ(picture->redMask, 0xFF0000u);
            EXPECT_EQ(picture->greenMask, 0xFF00u);
            EXPECT_EQ(picture->blueMask, 0xFFu);
        }
    }
    // Seven loads and their identifies all ran on the decoder started first.
    EXPECT_EQ(m_client.StartCount(), 1) << "one decoder serves every request";
}

// The surface the codec built before its bitmaps were mapped: new bitmaps, the pixels and the
// alpha plane copied in.
void BuildCopied(const DecodedPicture& picture, Surface& surface)
{
    // The alpha plane is width * height bytes with no padding, copied separately from the 32-bit
    // pixels.
    ASSERT_TRUE(surface.Create(picture.width, picture.height, picture.Alpha() != nullptr));
    std::memcpy(surface.LockBits(), picture.Pixels(), picture.PixelBytes());
    if (picture.Alpha())
        std::memcpy(surface.LockAlpha(), picture.Alpha(), u64(picture.width) * picture.height);
}

void ExpectSameBitmaps(Surface& actual, Surface& expected)
{
    // Headers are compared as raw BitmapInfoHeader bytes, then the display bits, whether each side
    // has alpha, and the alpha bits.
    EXPECT_EQ(std::memcmp(&actual.GetDisplayHeader(), &expected.GetDisplayHeader(),
                          sizeof(BitmapInfoHeader)),
              0);
    EXPECT_EQ(
        std::memcmp(&actual.GetAlphaHeader(), &expected.GetAlphaHeader(), sizeof(BitmapInfoHeader)),
        0);
    ASSERT_NE(actual.GetDC(), nullptr);
    ASSERT_EQ(actual.GetDC()->ByteCount(), expected.GetDC()->ByteCount());
    EXPECT_EQ(
        std::memcmp(actual.GetDC()->Bits(), expected.GetDC()->Bits(), actual.GetDC()->ByteCount()),
        0);
    ASSERT_EQ(actual.GetAlphaDC() != nullptr, expected.GetAlphaDC() != nullptr);
    if (expected.GetAlphaDC()) {
        EXPECT_EQ(std::memcmp(actual.GetAlphaDC()->Bits(), expected.GetAlphaDC()->Bits(),
                              expected.GetAlphaDC()->ByteCount()),
                  0);
    }
}

// The name of the mapping that holds address in this process ("" when none has one).
std::string MappingName(const void* address)
{
    // Each maps line reads "start-end perms offset dev inode path". simplified() collapses the
    // column spacing, and fields from the sixth on are joined back with single spaces as the path.
    // Anonymous mappings give "".
    const auto at = reinterpret_cast<quintptr>(address);
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (range.size() != 2) continue;
        if (at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16))
            return fields.size() > 5 ? fields.mid(5).join(' ').toStdString() : std::string();
    }
    return {};
}

TEST_F(DecoderClientTest, SurfacesOverThePixelFileEqualTheCopiesAndKeepTheirWrites)
{
    for (const StandardCase& c : kStandardCases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        std::optional<DecodedPicture> loaded = m_client.Load(c.fif, file);
        ASSERT_TRUE(loaded.has_value());
        // The descriptor moves with the picture.
        const int fd = loaded->PixelFile();
        ASSERT_GE(fd, 0);
        const DecodedPicture picture = std::move(*loaded);
        EXPECT_EQ(loaded->PixelFile(), -1);
        ASSERT_EQ(picture.PixelFile(), fd);
        // A snapshot of the decoder's pixels, compared after the surface is written to.
        const std::vector<u8> before(picture.Pixels(), picture.Pixels() + picture.PixelBytes());

        Surface copied;
        BuildCopied(picture, copied);
        Surface adopted;
        // Adopt builds a 32-bit bitmap over the memfd; alpha is copied in separately because the
        // memfd holds only the 32-bit pixels.
        ASSERT_TRUE(adopted.AdoptBits(
            ::Bitmap::Adopt(picture.width, picture.height, 32, picture.PixelFile()),
            picture.Alpha() != nullptr));
        if (picture.Alpha())
            std::memcpy(adopted.LockAlpha(), picture.Alpha(), u64(picture.width) * picture.height);
        ExpectSameBitmaps(adopted, copied);

        // Writes to the surface stay in it: the memfd, and every later bitmap over it, keep the
        // decoder's pixels.
        u8* bits = adopted.LockBits();
        // Inverting changes every byte. The picture's own mapping and a new Adopt over the fd must
        // still show the snapshot, while bits[0] shows the write did reach the surface.
        for (u64 i = 0; i < picture.PixelBytes(); ++i)
            bits[i] = u8(~bits[i]);
        EXPECT_EQ(std::memcmp(picture.Pixels(), before.data(), before.size()), 0);
        std::unique_ptr<::Bitmap> again =
            ::Bitmap::Adopt(picture.width, picture.height, 32, picture.PixelFile());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(std::memcmp(again->Bits(), before.data(), before.size()), 0);
        EXPECT_EQ(bits[0], u8(~before[0]));
    }
}

TEST_F(DecoderClientTest, CodecImagesShowTheDecodersPixelsMappedInPlace)
{
    for (const StandardCase& c : kStandardCases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        // The codec is built from the library's format table and loads through a MemoryStream, as
        // an application load would.
        const FreeImageFormat* format = FindFreeImageFormat(c.fif);
        ASSERT_NE(format, nullptr);
        FreeImageCodec codec(*format);
        MemoryStream stream(file, kModeRead);
        Image* image = codec.Load(&stream);
        ASSERT_NE(image, nullptr);
        Frame* frame = nullptr;
        ASSERT_TRUE(image->NextFrame(frame));
        Surface* surface = frame->GetFirstSurface();
        ASSERT_NE(surface, nullptr);

        std::optional<DecodedPicture> picture = m_client.Load(c.fif, file);
        ASSERT_TRUE(picture.has_value());
        Surface copied;
        BuildCopied(*picture, copied);
        ExpectSameBitmaps(*surface, copied);
        EXPECT_EQ(surface->GetSourceBitDepth(), c.bitsPerPixel);
        // The display bitmap is the decoder's memfd mapped, not a copy of it.
        EXPECT_EQ(MappingName(surface->GetDC()->Bits()).rfind("/memfd:vistrel-pixels", 0), 0u)
            << MappingName(surface->GetDC()->Bits());
        image->Release();
    }
}

TEST_F(DecoderClientTest, PaletteEntriesAndTransparentColoursArriveAsTheLibraryHasThem)
{
    for (FREE_IMAGE_FORMAT fif : {FIF_PNG, FIF_GIF}) {
        const QByteArray file = fif == FIF_PNG ? PalettePng() : TransparentGif();
        std::optional<DecodedPicture> picture = m_client.Load(fif, file);
        ASSERT_TRUE(picture.has_value()) << fif;
        // The packed entry holds red in its low byte, green next and blue in the third byte. Entry
        // 2, for example, must read 0x02FD06 under the mask.
        ASSERT_EQ(picture->palette.size(), 256u);
        // Entry i was blue i, green 255 - i, red 3 i.
        for (u32 i = 0; i < 8; ++i)
            EXPECT_EQ(picture->palette[i] & 0xFFFFFFu, u32(u8(i * 3)) | u32(255 - i) << 8 | i << 16)
                << fif << " entry " << i;
        ASSERT_NE(picture->Alpha(), nullptr);
        // Index (x + y) % 8: entry 3 is transparent (and 5 half so, where the format keeps it).
        const u32 width = picture->width;
        for (u32 y = 0; y < picture->height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                const u32 index = (x + y) % 8;
                u8 want = index == 3 ? 0 : 255;
                if (fif == FIF_PNG && index == 5) want = 128;
                ASSERT_EQ(picture->Alpha()[y * width + x], want) << fif << " " << x << "," << y;
                // Byte 3 of the 32-bit pixel carries the same alpha as the plane.
                ASSERT_EQ(picture->Pixels()[(y * width + x) * 4 + 3], want);
            }
        }
    }
}

TEST_F(DecoderClientTest, HighBitDepthPicturesLoadAsEightBitsKeepingTheirSourceDepth)
{
    // 16 bits per sample keep their high byte.
    struct Case
    {
        const char* name;
        QByteArray (*make)();
        u32 bitsPerPixel;
        int channels;
    };
    const Case cases[] = {
        {"grey16", Grey16Png, 16, 1}, {"rgb16", Rgb16Png, 48, 3}, {"rgba16", Rgba16Png, 64, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        ASSERT_FALSE(file.isEmpty());
        std::optional<DecodedPicture> picture = m_client.Load(FIF_PNG, file);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->bitsPerPixel, c.bitsPerPixel);
        ASSERT_EQ(picture->width, 9u);
        ASSERT_EQ(picture->height, 5u);
        EXPECT_EQ(picture->Alpha() != nullptr, c.channels == 4);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) {
                // Typed wrote scanline y, so pixel (x, y) sits at (y * 9 + x) * 4. Grey is copied
                // into all three colours, and alpha is 255 unless the file has four channels.
                const u8* p = picture->Pixels() + (y * 9 + x) * 4;
                const u8 red = u8(Sample16(x, y, 0) >> 8);
                const u8 green = c.channels == 1 ? red : u8(Sample16(x, y, 1) >> 8);
                const u8 blue = c.channels == 1 ? red : u8(Sample16(x, y, 2) >> 8);
                const u8 alpha = c.channels == 4 ? u8(Sample16(x, y, 3) >> 8) : 255;
                ASSERT_EQ(p[FI_RGBA_RED], red) << x << "," << y;
                ASSERT_EQ(p[FI_RGBA_GREEN], green) << x << "," << y;
                ASSERT_EQ(p[FI_RGBA_BLUE], blue) << x << "," << y;
                ASSERT_EQ(p[FI_RGBA_ALPHA], alpha) << x << "," << y;
                if (c.channels == 4) {
                    ASSERT_EQ(picture->Alpha()[y * 9 + x], alpha);
                }
            }
        }
    }
}

TEST_F(DecoderClientTest, FloatingPointPicturesAreToneMappedKeepingAlpha)
{
    struct Case
    {
        const char* name;
        QByteArray (*make)();
        FREE_IMAGE_FORMAT fif;
        u32 bitsPerPixel;
        bool alpha;
    };
    const Case cases[] = {{"hdr", RgbfHdr, FIF_HDR, 96, false},
                          {"pfm", RgbfPfm, FIF_PFM, 96, false},
                          {"exr", RgbafExr, FIF_EXR, 128, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        ASSERT_FALSE(file.isEmpty());
        EXPECT_EQ(m_client.Identify(file), c.fif);
        std::optional<DecodedPicture> picture = m_client.Load(c.fif, file);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->bitsPerPixel, c.bitsPerPixel);
        ASSERT_EQ(picture->width, 8u);
        ASSERT_EQ(picture->height, 6u);
        ASSERT_EQ(picture->Alpha() != nullptr, c.alpha);
        // Brighter radiance stays brighter after tone mapping; blue is the same everywhere.
        const u8* first = picture->Pixels();
        const u8* last = picture->Pixels() + (5 * 8 + 7) * 4;
        EXPECT_LT(first[FI_RGBA_RED], last[FI_RGBA_RED]);
        EXPECT_LT(first[FI_RGBA_GREEN], last[FI_RGBA_GREEN]);
        if (c.alpha) {
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 8; ++x)
                    ASSERT_NEAR(picture->Alpha()[y * 8 + x], UnitAlpha(x, y) * 255.0f, 1.0)
                        << x << "," << y;
            }
        } else {
            // 48 pixels are the whole 8x6 picture.
            for (int i = 0; i < 48; ++i)
                ASSERT_EQ(picture->Pixels()[i * 4 + FI_RGBA_ALPHA], 255);
        }
    }
}

TEST_F(DecoderClientTest, UnreadableBytesFailWithoutCostingTheDecoder)
{
    // 45 is the exact length of the literal.
    const QByteArray garbage("this is not a picture of any kind, only words", 45);
    EXPECT_EQ(m_client.Identify(garbage), -1);
    EXPECT_FALSE(m_client.Load(FIF_PNG, garbage).has_value());
    // A PNG handed over as a JPEG, and a truncated PNG.
    const QByteArray png = Png24();
    EXPECT_FALSE(m_client.Load(FIF_JPEG, png).has_value());
    EXPECT_FALSE(m_client.Load(FIF_PNG, png.left(40)).has_value());
    EXPECT_FALSE(m_client.Load(FIF_PNG, QByteArray()).has_value());
    EXPECT_EQ(m_client.Identify(QByteArray()), -1);
    // An ICO is identified as the library's ICO id, which no table entry has.
    Bitmap small = Pattern(16, 16, 32);
    EXPECT_EQ(m_client.Identify(Save(small.get(), FIF_ICO)), FIF_ICO);

    // After every failure above, the decoder started first still loads, so none of them cost it.
    EXPECT_TRUE(m_client.Load(FIF_PNG, png).has_value());
    EXPECT_EQ(m_client.StartCount(), 1);
}

// A file of several pages written with the library's page writer: page i is pages[i], each
// filled with a colour of its own (palette entry 0 for 8-bit pages).
QByteArray PagedFile(FREE_IMAGE_FORMAT fif, int bits, std::initializer_list<QSize> pages)
{
    // The TempDir keeps the file until ReadWholeFile has read it. An empty array comes back if the
    // library cannot create it.
    TempDir dir;
    const QString path = dir / QStringLiteral("pages");
    FIMULTIBITMAP* file =
        FreeImage_OpenMultiBitmap(fif, path.toUtf8().constData(), TRUE, FALSE, TRUE);
    if (!file) return {};
    int index = 0;
    for (const QSize& size : pages) {
        Bitmap dib(FreeImage_Allocate(size.width(), size.height(), bits));
        RGBQUAD colour{};
        // Page i gets blue 40i and red 200 - 40i, e.g. page 2 has blue 80 and red 120. An 8-bit
        // page sets only palette entry 0.
        colour.rgbBlue = BYTE(40 * index);
        colour.rgbRed = BYTE(200 - 40 * index);
        if (bits == 8)
            FreeImage_GetPalette(dib.get())[0] = colour;
        else
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    FreeImage_SetPixelColor(dib.get(), x, y, &colour);
        FreeImage_AppendPage(file, dib.get());
        ++index;
    }
    // Closing writes the pages to the file.
    FreeImage_CloseMultiBitmap(file);
    return ReadWholeFile(path);
}

// A load asks for one page and learns how many there are; an animated GIF's pages are its frames
// as the animation shows them, at the animation's size. Asking past the last page fails without
// costing the decoder, and a file of one picture has one page.
TEST_F(DecoderClientTest, PagesLoadOneAtATime)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        FREE_IMAGE_FORMAT fif;
        std::vector<QSize> shown;
    };
    // GIF frames are shown at the animation's 8x6. The PNG's empty size checks only its page
    // count.
    const Case cases[] = {
        {"tiff", PagedFile(FIF_TIFF, 24, {{8, 6}, {4, 2}, {3, 5}}), FIF_TIFF,
         {{8, 6}, {4, 2}, {3, 5}}},
        {"animated gif", PagedFile(FIF_GIF, 8, {{8, 6}, {4, 2}}), FIF_GIF, {{8, 6}, {8, 6}}},
        {"png", Png24(), FIF_PNG, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        for (u32 page = 0; page < c.shown.size(); ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            std::optional<DecodedPicture> picture = m_client.Load(c.fif, c.file, page);
            ASSERT_TRUE(picture.has_value());
            EXPECT_EQ(picture->pageCount, c.shown.size());
            if (c.shown[page].isEmpty()) continue;
            EXPECT_EQ(picture->width, u32(c.shown[page].width()));
            EXPECT_EQ(picture->height, u32(c.shown[page].height()));
            // The page's own colour at the top-left pixel, which the later GIF frame covers.
            const u8* p = picture->Pixels() + u64(picture->height - 1) * picture->Pitch();
            EXPECT_EQ(p[0], 40 * page);
            EXPECT_EQ(p[2], 200 - 40 * page);
        }
        // A page index equal to the count must fail, and the decoder must survive it.
        EXPECT_FALSE(m_client.Load(c.fif, c.file, u32(c.shown.size())).has_value());
    }
    EXPECT_EQ(m_client.StartCount(), 1);
}

// A library file of several pages loads as frames, the first current; a page holds its pixels
// only while it is shown.
TEST_F(DecoderClientTest, CodecPagesAreFramesDecodedWhenShown)
{
    const FreeImageFormat* format = FindFreeImageFormat(FIF_TIFF);
    ASSERT_NE(format, nullptr);
    FreeImageCodec codec(*format);
    const QByteArray file = PagedFile(FIF_TIFF, 24, {{8, 6}, {4, 2}, {3, 5}});
    MemoryStream stream(file, kModeRead);
    Image* image = codec.Load(&stream);
    ASSERT_NE(image, nullptr);
    std::vector<Frame*> frames;
    // NextFrame advances the cursor until it returns false.
    for (Frame* cursor = nullptr; image->NextFrame(cursor);)
        frames.push_back(cursor);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(image->GetCurrentFrame(), frames[0]);
    const QSize sizes[] = {{8, 6}, {4, 2}, {3, 5}};
    // The order 0, 2, 1, 0 steps forward, back and back to the first page. Only the current frame
    // may hold a surface.
    for (int shown : {0, 2, 1, 0}) {
        SCOPED_TRACE(testing::Message() << "page " << shown);
        ASSERT_TRUE(image->SetCurrentFrame(frames[shown]));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frames[i]->GetFirstSurface() != nullptr, i == shown) << i;
        Size size;
        ASSERT_TRUE(image->GetSize(size));
        EXPECT_EQ(size.cx, sizes[shown].width());
        EXPECT_EQ(size.cy, sizes[shown].height());
        EXPECT_EQ(image->GetSourceBitDepth(), 24u);
    }
    // Destroyed while a later page is shown: the pages before it are not decoded on the way.
    ASSERT_TRUE(image->SetCurrentFrame(frames[2]));
    // The codec uses the shared client, not m_client, so starts are counted there.
    const int starts = DecoderClient::Shared().StartCount();
    image->Release();
    EXPECT_EQ(DecoderClient::Shared().StartCount(), starts);
}

// A BMP header announcing width x height at 24 bits, followed by a few bytes of pixels.
QByteArray BmpHeader(i32 width, i32 height)
{
    // A 14-byte file header plus a 40-byte info header make 54 bytes, followed by 64 zero bytes;
    // unset fields such as compression stay zero. memcpy writes host byte order, which BMP reads
    // as little-endian. At 4x2, two rows of 12 bytes fit in the 64.
    QByteArray file(54 + 64, '\0');
    auto put32 = [&](int at, u32 v) { std::memcpy(file.data() + at, &v, 4); };
    auto put16 = [&](int at, u16 v) { std::memcpy(file.data() + at, &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, u32(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, u32(width));
    put32(22, u32(height));
    put16(26, 1);
    put16(28, 24);
    return file;
}

TEST_F(DecoderClientTest, PicturesBeyondTheSizeLimitsAreRefusedBeforeTheirPixelsExist)
{
    // The test needs a format the library can read without pixels.
    ASSERT_TRUE(FreeImage_FIFSupportsNoPixels(FIF_BMP));
    struct Case
    {
        i32 width;
        i32 height;
    };
    // Too wide, too high, too many pixels (about 16 GiB as 32-bit pixels).
    const Case cases[] = {{65537, 1}, {1, 65537}, {65536, 65536}, {20000, 20000}};
    for (const Case& c : cases) {
        const auto start = Clock::now();
        EXPECT_FALSE(m_client.Load(FIF_BMP, BmpHeader(c.width, c.height)).has_value())
            << c.width << "x" << c.height;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTestDeadlineMs / 2));
    }
    // Refused, not crashed: the same decoder goes on.
    EXPECT_EQ(m_client.StartCount(), 1);
    EXPECT_TRUE(m_client.Load(FIF_BMP, BmpHeader(4, 2)).has_value());
    EXPECT_EQ(m_client.StartCount(), 1);
}

TEST_F(DecoderClientTest, FilesThatCrashOrHangTheLibraryFailCleanlyWithinTheDeadline)
{
    // Named <format>-<what was done to it>-<crash|hang>[-refused...].<extension>: each one
    // crashes or hangs the library in process.
    m_client.SetDeadline(kHangDeadlineMs);
    // Fixture files live in a directory named at build time.
    const QDir fixtures(QStringLiteral(VISTREL_FREEIMAGE_FIXTURES));
    const QStringList names = fixtures.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    const QByteArray png = Png24();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString extension = u'.' + QFileInfo(name).suffix().toLower();
        const FreeImageFormat* format = nullptr;
        // Extension lists are separated by ';' and include the dot, e.g. ".png". The last table
        // entry listing the extension wins.
        for (const FreeImageFormat& f : kFreeImageFormats) {
            if (QStringView(f.extensionList).split(u';').contains(QStringView(extension)))
                format = &f;
        }
        ASSERT_NE(format, nullptr);
        const QByteArray file = ReadWholeFile(fixtures.filePath(name));
        ASSERT_FALSE(file.isEmpty());

        const int startsBefore = m_client.StartCount();
        const auto start = Clock::now();
        EXPECT_FALSE(m_client.Load(format->id, file).has_value());
        // The hang deadline, plus a second for the client to give up and clean up.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kHangDeadlineMs + 1000));

        // A good PNG right afterwards must load, whether or not the decoder had to be started
        // again.
        std::optional<DecodedPicture> next = m_client.Load(FIF_PNG, png);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->width, 37u);
        // Files the size check stops never reach the part of the library that fails on them;
        // the others take the decoder down with them.
        if (name.contains(QStringLiteral("-refused"))) {
            EXPECT_EQ(m_client.StartCount(), startsBefore);
        } else {
            EXPECT_GT(m_client.StartCount(), startsBefore) << "the decoder was replaced";
        }
    }
}

// Waits until the process has exited (a zombie, or reaped); false after two seconds.
bool WaitForExit(pid_t pid)
{
    // 200 tries of 10 ms make two seconds. A missing stat file means the process was reaped. The
    // state follows ") " after the last ')', since the command name in parentheses may itself
    // contain ')'. 'Z' is a zombie.
    for (int i = 0; i < 200; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0 || text.mid(close + 2, 1) == "Z") return true;
        usleep(10000);
    }
    return false;
}

TEST_F(DecoderClientTest, ADecoderKilledBetweenRequestsIsReplacedOnTheNextOne)
{
    const QByteArray png = Png24();
    // The decoder program itself, and the process the client started (the sandbox, when there
    // is one).
    for (const bool killRoot : {false, true}) {
        SCOPED_TRACE(killRoot ? "started process" : "decoder program");
        ASSERT_TRUE(m_client.Load(FIF_PNG, png).has_value());
        const int starts = m_client.StartCount();
        const pid_t root = m_client.ProcessId();
        ASSERT_GT(root, 0);
        const pid_t victim = killRoot ? root : DecoderProcess(root);
        ASSERT_GT(victim, 0);
        ASSERT_EQ(kill(victim, SIGKILL), 0);
        // Both must be gone before the next load, so that load meets a dead decoder rather than
        // racing its death.
        ASSERT_TRUE(WaitForExit(victim));
        ASSERT_TRUE(WaitForExit(root));

        std::optional<DecodedPicture> picture = m_client.Load(FIF_PNG, png);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, 37u);
        // Exactly one restart, under a new process id.
        EXPECT_EQ(m_client.StartCount(), starts + 1);
        EXPECT_NE(m_client.ProcessId(), root);
        EXPECT_EQ(m_client.Identify(png), FIF_PNG);
    }
}

TEST_F(DecoderClientTest, ProgramsThatLetChildrenBeReapedForThemKeepOneDecoder)
{
    struct sigaction ignore
    {
    };
    struct sigaction before
    {
    };
    // With SIGCHLD ignored, the kernel reaps children itself. The client must still keep one
    // decoder across three loads and start exactly one more after the kill.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &before);
    const QByteArray png = Png24();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_client.Load(FIF_PNG, png).has_value());
    EXPECT_EQ(m_client.StartCount(), 1);
    const pid_t root = m_client.ProcessId();
    const pid_t decoder = DecoderProcess(root);
    ASSERT_GT(decoder, 0);
    ASSERT_EQ(kill(decoder, SIGKILL), 0);
    ASSERT_TRUE(WaitForExit(decoder));
    ASSERT_TRUE(WaitForExit(root));
    EXPECT_TRUE(m_client.Load(FIF_PNG, png).has_value());
    EXPECT_EQ(m_client.StartCount(), 2);
    // The previous SIGCHLD action is put back.
    sigaction(SIGCHLD, &before, nullptr);
}

TEST_F(DecoderClientTest, TheDecoderRunsConfined)
{
    // Nothing is known about confinement until a first request starts the decoder.
    EXPECT_FALSE(m_client.Confinement().has_value());
    ASSERT_EQ(m_client.Identify(Png24()), FIF_PNG);
    using namespace decoder_protocol;
    const std::optional<DecoderConfinement> confinement = m_client.Confinement();
    ASSERT_TRUE(confinement.has_value());
    EXPECT_EQ(confinement->flags & (kConfinedAddressSpace | kConfinedCpu | kConfinedSeccomp),
              kConfinedAddressSpace | kConfinedCpu | kConfinedSeccomp);
    const pid_t decoder = DecoderProcess(m_client.ProcessId());
    ASSERT_GT(decoder, 0);
    // The sandbox checks run only when bwrap is installed there.
    if (access("/usr/bin/bwrap", X_OK) == 0) {
        EXPECT_EQ(confinement->sandbox, DecoderConfinement::Sandbox::kRunning);
        EXPECT_TRUE(confinement->Full());
        EXPECT_EQ(confinement->Text(),
                  "confined (sandbox, system-call filter, memory and CPU limits)");
        // Its own network (none) and its own, read-only, view of the file system.
        for (const char* ns : {"net", "mnt", "pid"}) {
            // Differing namespace links show the decoder has its own network, mount and pid
            // namespaces.
            const QString mine = QFileInfo(QStringLiteral("/proc/self/ns/") + ns).symLinkTarget();
            const QString its =
                QFileInfo(QStringLiteral("/proc/%1/ns/").arg(decoder) + ns).symLinkTarget();
            EXPECT_FALSE(its.isEmpty()) << ns;
            EXPECT_NE(its, mine) << ns;
        }
        QFile mounts(QStringLiteral("/proc/%1/mountinfo").arg(decoder));
        ASSERT_TRUE(mounts.open(QIODevice::ReadOnly));
        bool rootReadOnly = false;
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // In mountinfo, field 4 is the mount point and field 5 its options; the last line for
            // "/" decides.
            if (fields.size() > 5 && fields[4] == "/")
                rootReadOnly = fields[5].split(',').contains("ro");
        }
        EXPECT_TRUE(rootReadOnly);
    }
    // Seccomp 2 is filter mode.
    EXPECT_EQ(StatusLine(decoder, "Seccomp"), QStringLiteral("2"));
    EXPECT_EQ(StatusLine(decoder, "NoNewPrivs"), QStringLiteral("1"));
    const QStringList fds = QDir(QStringLiteral("/proc/%1/fd").arg(decoder))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // Only descriptors 0, 1 and 2 may be open in the decoder.
    EXPECT_EQ(fds, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    QFile limits(QStringLiteral("/proc/%1/limits").arg(decoder));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QByteArray text = limits.readAll();
    // The limits file pads names to a column, so these strings match only an unlimited value.
    EXPECT_FALSE(text.contains("Max address space         unlimited")) << text.constData();
    EXPECT_FALSE(text.contains("Max cpu time              unlimited")) << text.constData();
}

TEST_F(DecoderClientTest, WeakerConfinementNamesWhatIsMissingAndWhy)
{
    // The lying decoder puts no confinement of its own in place.
    struct Case
    {
        const char* decoder;
        const char* bubblewrap;
        const char* text;
    };
    // /bin/false exists but exits with failure, so bubblewrap is present yet cannot set up the
    // sandbox.
    const Case cases[] = {
        {nullptr, "/nonexistent/bwrap",
         "weaker confinement: no sandbox (bubblewrap is not installed)"},
        {nullptr, "/bin/false", "weaker confinement: no sandbox (bubblewrap could not set it up)"},
        {VISTREL_LYING_DECODER, "/nonexistent/bwrap",
         "weaker confinement: no sandbox (bubblewrap is not installed), no system-call filter, no "
         "memory limit, no CPU limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The variables are read when the client starts its decoder on the first request, and are
        // cleared afterwards so later clients are unaffected.
        if (c.decoder) qputenv("VISTREL_DECODER", c.decoder);
        qputenv("VISTREL_BUBBLEWRAP", c.bubblewrap);
        DecoderClient client;
        client.SetDeadline(kTestDeadlineMs);
        client.Identify(Png24());
        // The path is read before the variables are cleared, so it names the program this client
        // started.
        const QString program = QFileInfo(DecoderClient::DecoderPath()).fileName();
        qunsetenv("VISTREL_BUBBLEWRAP");
        qunsetenv("VISTREL_DECODER");
        const std::optional<DecoderConfinement> confinement = client.Confinement();
        ASSERT_TRUE(confinement.has_value());
        EXPECT_FALSE(confinement->Full());
        EXPECT_EQ(confinement->Text(), c.text);
        // "sandbox" comes first in the list of what is missing.
        EXPECT_EQ(confinement->Missing().first(), "sandbox");
        // Without the sandbox the client's child is the decoder itself.
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(client.ProcessId()))
                      .symLinkTarget()
                      .section(u'/', -1),
                  program);
    }
}

TEST_F(DecoderClientTest, AMissingDecoderProgramFailsCleanly)
{
    qputenv("VISTREL_DECODER", "/nonexistent/vistrel-decoder");
    const QByteArray png = Png24();
    // With no program to start, both requests fail. Once the variable is cleared, the same client
    // starts a decoder on the next request.
    EXPECT_EQ(m_client.Identify(png), -1);
    EXPECT_FALSE(m_client.Load(FIF_PNG, png).has_value());
    qunsetenv("VISTREL_DECODER");
    EXPECT_TRUE(m_client.Load(FIF_PNG, png).has_value());
}

TEST_F(DecoderClientTest, RepliesThatDoNotAddUpAreRefused)
{
    // The lying decoder's honest answer gets through, so each refusal below is the check's.
    qputenv("VISTREL_DECODER", VISTREL_LYING_DECODER);
    const QByteArray bytes("any bytes", 9);
    // The format number picks the lying decoder's answer: 0 is honest and gives a picture 2 pixels
    // wide.
    std::optional<DecodedPicture> honest = m_client.Load(0, bytes);
    ASSERT_TRUE(honest.has_value());
    EXPECT_EQ(honest->width, 2u);
    const struct
    {
        i32 lie;
        const char* what;
    } lies[] = {{1, "memfd smaller than the pixels"},
                {2, "memfd not sealed"},
                {3, "beyond the size limits"},
                {4, "no memfd"},
                {5, "answer of another kind"},
                {6, "palette too long"},
                {7, "pixel bytes not width x height x 4"},
                {8, "no pages"},
                {9, "more pages than allowed"}};
    for (const auto& l : lies) {
        EXPECT_FALSE(m_client.Load(l.lie, bytes).has_value()) << l.what;
        // An honest load after each refusal shows that the refusal left the client working.
        EXPECT_TRUE(m_client.Load(0, bytes).has_value()) << "after " << l.what;
    }
    qunsetenv("VISTREL_DECODER");
}

} // namespace

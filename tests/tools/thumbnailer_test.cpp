// vistrel-thumbnailer called as a file manager calls it: "-s 128 INPUT OUTPUT", INPUT a path or
// a file:// URI, on texture and DirectDraw files the tests write.

#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#ifdef VISTREL_TEST_PNG_PIXELS
#include <QImage>
#endif

#include <functional>
#include <sys/stat.h>

namespace {

using u8 = quint8;
using u16 = quint16;
using u32 = quint32;

// Stores value little-endian in the four bytes from at, low byte first: 124 becomes 7C 00 00 00.
// The array must already reach at + 4, which is why TextureFile appends four zero bytes before it
// writes each pixel.
void PutU32(QByteArray& bytes, qsizetype at, u32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// A DXT5 surface whose 4 x 4 blocks are each one colour (R5G6B5) and one alpha.
struct Block
{
    // A packed R5G6B5 colour, such as kRed, kGreen or kBlue below, written as both colour end
    // points of the block.
    u16 colour;
    // The block's alpha, 0 for transparent up to 255 for opaque, written as both alpha end points.
    u8 alpha;
};
// Builds a 128-byte DDS header (the magic, then header fields from offset 4), followed by every
// block in row order. Sizes that are not multiples of 4 round up, so 300 x 200 gives 75 x 50 =
// 3750 blocks, 60000 bytes. The callback gets block coordinates, not pixel ones: block bx covers
// columns 4 bx to 4 bx + 3.
QByteArray Dxt5File(u32 width, u32 height, const std::function<Block(u32 bx, u32 by)>& block)
{
    QByteArray file(128, '\0');
    file.replace(0, 4, "DDS ");
    PutU32(file, 4, 124);
    // Flags for caps, height, width, pixel format and linear size, the fields this function sets.
    PutU32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
    PutU32(file, 12, height);
    PutU32(file, 16, width);
    // One row of blocks in bytes: (300 + 3) / 4 * 16 = 1200 for the wide picture.
    PutU32(file, 20, (width + 3) / 4 * 16);
    // A single mip level.
    PutU32(file, 28, 1);
    // The pixel format structure starts here and gives its own size, 32 bytes.
    PutU32(file, 76, 32);
    PutU32(file, 80, 0x4); // a FourCC code
    file.replace(84, 4, "DXT5");
    // Caps: a plain texture.
    PutU32(file, 108, 0x1000);
    for (u32 by = 0; by < (height + 3) / 4; ++by) {
        for (u32 bx = 0; bx < (width + 3) / 4; ++bx) {
            const Block b = block(bx, by);
            // Both alpha end points and both colour end points alike, every index 0.
            const char bytes[16] = {char(b.alpha),
                                    char(b.alpha),
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    char(b.colour),
                                    char(b.colour >> 8),
                                    char(b.colour),
                                    char(b.colour >> 8),
                                    0,
                                    0,
                                    0,
                                    0};
            file.append(bytes, 16);
        }
    }
    return file;
}

// An uncompressed 32-bit texture whose pixels are pixel(x, y), 0xAARRGGBB; without alpha the
// top byte is left unused.
QByteArray TextureFile(u32 width, u32 height, const std::function<u32(u32 x, u32 y)>& pixel,
                       bool alpha = true)
{
    // The header takes 59 bytes. Pixels follow with row y = 0 first, each as a little-endian
    // 32-bit value, so 0xAARRGGBB lands in the file as B, G, R, A. Only the header fields set
    // below are non-zero.
    QByteArray file(59, '\0');
    PutU32(file, 0, 1);             // version
    PutU32(file, 4, alpha ? 5 : 4); // A8R8G8B8 or X8R8G8B8
    PutU32(file, 12, 1);            // levels
    PutU32(file, 16, width);
    PutU32(file, 20, height);
    // An alpha flag byte, 1 only together with format 5.
    file[24] = alpha ? 1 : 0;
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // Grows the array first, so that PutU32 writes inside it.
            file.append(4, '\0');
            PutU32(file, file.size() - 4, pixel(x, y));
        }
    }
    return file;
}

// The defaults stay when the file is not a PNG, so width 0 and colour type -1 fail every
// comparison with the expected values.
struct PngHeader
{
    u32 width = 0;
    u32 height = 0;
    int colourType = -1;
};

// Reads four bytes most significant first, the order PNG uses for its numbers. Each char goes
// through u8 so that a byte such as 0x80 is not sign-extended into the upper bits.
u32 BigEndian(const QByteArray& bytes, qsizetype at)
{
    return u32(u8(bytes[at])) << 24 | u32(u8(bytes[at + 1])) << 16 | u32(u8(bytes[at + 2])) << 8 |
           u8(bytes[at + 3]);
}

// Checks the 8-byte signature and that the first chunk is IHDR, then reads the width at 16, the
// height at 20 and the colour type at 25. 33 bytes is the least that holds the signature, chunk
// length, chunk type, 13 data bytes and CRC: 8 + 4 + 4 + 13 + 4.
PngHeader ReadPngHeader(const QString& path)
{
    const QByteArray png = ReadWholeFile(path);
    if (png.size() < 33 || !png.startsWith("\x89PNG\r\n\x1a\n") || png.mid(12, 4) != "IHDR")
        return {};
    return {BigEndian(png, 16), BigEndian(png, 20), u8(png[25])};
}

// Hidden and system entries count too, so a leftover dot-named temporary file in the folder would
// show up in the counts below.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

struct Thumbnailer : testing::Test
{
    TempDir temp;

    ProgramRun Run(const QStringList& arguments)
    {
        // Runs the thumbnailer from VISTREL_BIN_DIR, the folder the build puts it in.
        return RunProgram(QStringLiteral(VISTREL_BIN_DIR "/vistrel-thumbnailer"), arguments, 60000);
    }
    static QString Uri(const QString& path)
    {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
};

// Packs the channels as 0xAARRGGBB, the layout QImage::pixel returns: Rgba(255, 0, 0, 218) is
// 0xDAFF0000.
constexpr u32 Rgba(u32 r, u32 g, u32 b, u32 a)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// R5G6B5 puts red in the top 5 bits, green in the middle 6 and blue in the low 5; each constant is
// one channel at full strength.
constexpr u16 kRed = 0xF800;
constexpr u16 kBlue = 0x001F;
constexpr u16 kGreen = 0x07E0;

} // namespace

TEST_F(Thumbnailer, WritesPngsOfAtMostTheSizeAsked)
{
    // Red and opaque up to column 152, then transparent blue: the 300 x 200 picture shrinks by
    // 2.34, so thumbnail column 64 covers both.
    temp.WriteFile("wide.dds", Dxt5File(300, 200, [](u32 bx, u32) {
                       // Blocks 0 to 37 cover columns 0 to 151, since 38 x 4 = 152.
                       return bx < 38 ? Block{kRed, 255} : Block{kBlue, 0};
                   }));
    // 64 x 30 already fits in 128, so the thumbnail keeps that size rather than growing.
    temp.WriteFile("small.dds", Dxt5File(64, 30, [](u32, u32) { return Block{kGreen, 128}; }));
    // Top half opaque yellow, bottom half half-transparent cyan.
    temp.WriteFile("tall texture.t", TextureFile(64, 200, [](u32, u32 y) {
                       // 0xFFFFFF00 is opaque yellow and 0x8000FFFF is cyan at alpha 128. The 200
                       // rows scale to 128, so the 64 columns become 64 x 128 / 200 = 40.96,
                       // expected as 41.
                       return y < 100 ? 0xFFFFFF00u : 0x8000FFFFu;
                   }));
    // A grey ramp along the diagonal, opaque: 300 x 300 to 128 x 128.
    temp.WriteFile("opaque.t", TextureFile(
                                   300, 300,
                                   [](u32 x, u32 y) {
                                       // x + y runs from 0 to 598, so v runs from 0 at the top
                                       // left to 255 at the bottom right.
                                       const u32 v = (x + y) * 255 / 598;
                                       // The top byte stays 0: with alpha false the format leaves
                                       // it unused, and the thumbnail is expected as RGB, colour
                                       // type 2.
                                       return v << 16 | v << 8 | v;
                                   },
                                   false));
    temp.WriteFile("tiny.t", TextureFile(20, 10, [](u32 x, u32) {
                       // Blue on the left half, red on the right half, both opaque; 20 x 10 stays
                       // unscaled, so the corners keep their exact colours.
                       return x < 10 ? 0xFF0000FFu : 0xFFFF0000u;
                   }));

    struct Pixel
    {
        int x, y;
        u32 rgba; // 0xAARRGGBB, not premultiplied
    };
    struct Case
    {
        QString input;
        bool asUri;
        u32 width, height;
        int colourType; // 6: RGBA, 2: RGB
        QList<Pixel> pixels;
    };
    // clang-format off
    const Case cases[] = {
        // The mixed column 64 keeps red: transparent blue adds coverage, not colour.
        {"wide.dds", false, 128, 85, 6,
         {{10, 40, Rgba(255, 0, 0, 255)}, {64, 40, Rgba(255, 0, 0, 218)}, {100, 40, 0}}},
        {"small.dds", true, 64, 30, 6, {{5, 5, Rgba(0, 255, 0, 128)}}},
        {"tall texture.t", true, 41, 128, 6,
         {{20, 10, Rgba(255, 255, 0, 255)}, {20, 120, Rgba(0, 255, 255, 128)}}},
        {"tiny.t", false, 20, 10, 6, {{0, 0, Rgba(0, 0, 255, 255)}, {19, 9, Rgba(255, 0, 0, 255)}}},
        {"opaque.t", false, 128, 128, 2,
         {{0, 0, Rgba(0, 0, 0, 255)}, {127, 127, Rgba(254, 254, 254, 255)},
          {64, 64, Rgba(128, 128, 128, 255)}}},
    };
    // clang-format on
    const QString out = temp.MakeDir("out");
    for (const Case& c : cases) {
        // Names the current input in every assertion message of this case.
        SCOPED_TRACE(c.input.toStdString());
        const QString input = temp / c.input;
        // Each output name keeps its input's name, space included, so every case writes a distinct
        // file.
        const QString output = out + "/" + c.input + ".png";
        const ProgramRun run = Run({"-s", "128", c.asUri ? Uri(input) : input, output});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // A successful run must print nothing on standard error.
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        // The header is read from the raw bytes, so size and colour type are checked even when the
        // pixel checks are compiled out.
        const PngHeader header = ReadPngHeader(output);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.colourType, c.colourType);
#ifdef VISTREL_TEST_PNG_PIXELS
        const QImage image(output);
        ASSERT_FALSE(image.isNull());
        for (const Pixel& p : c.pixels) {
            // QImage::pixel gives 0xAARRGGBB without premultiplication, the same layout as Rgba,
            // so expected and actual values compare as plain numbers.
            const u32 got = image.pixel(p.x, p.y);
            // Fully transparent pixels have no colour to check.
            EXPECT_EQ(p.rgba >> 24 == 0 ? got & 0xFF000000u : got, p.rgba)
                << p.x << "," << p.y << ": " << std::hex << got;
        }
#endif
    }
    // Only the thumbnails: no temporary file stays behind.
    EXPECT_EQ(FilesIn(out).size(), std::size(cases)) << FilesIn(out).join(' ').toStdString();
}

// A thumbnail service may create the output file itself before calling: it is replaced.
TEST_F(Thumbnailer, ReplacesAnOutputThatExists)
{
    // An 8 x 8 picture with -s 256: it is smaller than the size asked, so the thumbnail stays 8
    // wide.
    const QString input = temp.WriteFile("a.dds", Dxt5File(8, 8, [](u32, u32) {
                                             return Block{kRed, 255};
                                         }));
    // An empty file takes the output's place before the run.
    const QString output = temp.WriteFile("a.png", "");
    const ProgramRun run = Run({"-s", "256", input, output});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // A width of 8 can only come from a PNG written over the empty file.
    EXPECT_EQ(ReadPngHeader(output).width, 8u);
}

TEST_F(Thumbnailer, FailuresSayWhyOnOneLineAndLeaveNoFile)
{
    const QString good = temp.WriteFile("good.dds", Dxt5File(8, 8, [](u32, u32) {
                                            return Block{kRed, 255};
                                        }));
    // The right magic, followed by a header of 0xFF bytes.
    temp.WriteFile("garbage.dds", QByteArray("DDS ") + QByteArray(200, '\xFF'));
    temp.WriteFile("garbage.t", QByteArray(100, '\x07'));
    // A named pipe with mode 0600. ASSERT stops the test if the pipe cannot be made, because the
    // pipe case needs it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp / "pipe.dds").constData(), 0600), 0);
    const QString out = temp.MakeDir("out");
    struct Case
    {
        QString input;
        QString output;
    };
    // Every failure writes into out except the last one, whose folder is missing; out is checked
    // to be empty after the loop.
    const Case cases[] = {
        {temp / "garbage.dds", out + "/a.png"},
        {temp / "garbage.t", out + "/b.png"},
        {temp / "missing.t", out + "/c.png"},
        // A pipe would hold a reader that waits for its data.
        {temp / "pipe.dds", out + "/d.png"},
        {"smb://server/share/good.dds", out + "/e.png"},
        {"file://elsewhere" + good, out + "/f.png"},
        {good, temp / "no-such-folder/g.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const ProgramRun run = Run({"-s", "128", c.input, c.output});
        // Any non-zero exit counts here; the usage code 2 is checked separately below.
        EXPECT_GT(run.exitCode, 0);
        EXPECT_TRUE(run.err.startsWith("vistrel-thumbnailer: ")) << run.err.toStdString();
        // Exactly one newline, so each failure gives one line that starts with the program's name.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    }
    EXPECT_TRUE(FilesIn(out).isEmpty()) << FilesIn(out).join(' ').toStdString();
    // The program must not create the missing folder for its output.
    EXPECT_FALSE(QFileInfo::exists(temp / "no-such-folder"));

    // Each of these is a usage error that exits with 2: no arguments, size 0, no output path, or
    // an unknown option.
    for (const QStringList& arguments : {QStringList{},
                                         {"-s", "0", good, out + "/x.png"},
                                         {"-s", "128", good},
                                         {"--bogus", good, out + "/x.png"}})
        EXPECT_EQ(Run(arguments).exitCode, 2) << arguments.join(' ').toStdString();
}

// The standard plug-ins together: which providers a file gets, in which order.

#include "formats/freeimage/freeimage_codec.h"
#include "formats/freeimage/freeimage_plugin.h"
#include "formats/image_codec.h"
#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/plugin.h"
#include "framework/provider_instance.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "image/image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {
// Computes the bitwise CRC-32 that PNG chunks carry: start at all ones, use the reflected
// polynomial 0xEDB88320, and invert the result at the end.
u32 Crc32(const QByteArray& bytes)
{
    u32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= u8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends one PNG chunk: the big-endian length of data alone, then the four-letter type and the
// data, then the CRC of type and data together.
void Chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    char length[4];
    qToBigEndian<u32>(u32(data.size()), length);
    png.append(length, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    char crc[4];
    qToBigEndian<u32>(Crc32(body), crc);
    png.append(crc, 4);
}

// A w x h 8-bit RGB PNG of one colour.
QByteArray SolidPng(u32 w, u32 h, u8 r, u8 g, u8 b)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The IHDR data holds width, height, depth and colour type; the compression, filter and
    // interlace bytes stay 0.
    QByteArray header(13, 0);
    qToBigEndian<u32>(w, header.data());
    qToBigEndian<u32>(h, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    Chunk(png, "IHDR", header);
    QByteArray raw;
    for (u32 y = 0; y < h; ++y) {
        // Every row starts with filter type 0, meaning no filtering.
        raw.append(char(0));
        for (u32 x = 0; x < w; ++x)
            raw.append(char(r)).append(char(g)).append(char(b));
    }
    Chunk(png, "IDAT", qCompress(raw).mid(4)); // a zlib stream after Qt's length prefix
    Chunk(png, "IEND", {});
    return png;
}

QByteArray SolidBmp(u32 w, u32 h)
{
    // Rows take 3 bytes per pixel rounded up to a multiple of 4, so width 3 gives 9 and then 12.
    const u32 stride = (w * 3 + 3) & ~3u;
    // The 54 header bytes are the 14-byte file header and the 40-byte info header.
    QByteArray bmp(54 + stride * h, 0);
    char* p = bmp.data();
    p[0] = 'B', p[1] = 'M';
    qToLittleEndian<u32>(u32(bmp.size()), p + 2);
    // Pixel data starts right after the headers.
    qToLittleEndian<u32>(54, p + 10);
    qToLittleEndian<u32>(40, p + 14);
    qToLittleEndian<u32>(w, p + 18);
    qToLittleEndian<u32>(h, p + 22);
    qToLittleEndian<u16>(1, p + 26);
    qToLittleEndian<u16>(24, p + 28);
    // Each pixel byte takes the low 8 bits of its offset, so the colour data varies from byte to
    // byte.
    for (qsizetype i = 54; i < bmp.size(); ++i)
        p[i] = char(i);
    return bmp;
}

QString ShortName(Provider* provider)
{
    // The name stays empty for a null provider or when GetInfo(0) writes nothing.
    QString name;
    if (provider)
        provider->GetInfo(0, name);
    return name;
}

// Each test gets its own temporary directory and provider manager, and the destructor releases the
// manager.
struct Registry : testing::Test
{
    TempDir temp;
    ProviderManager* manager = CreateProviderManager();
    ~Registry() override { manager->Release(); }

    QStringList Bound(const QString& relative)
    {
        // A path that cannot be located gives an empty list.
        Item* item = LocateItem(*manager, temp / relative);
        QStringList names;
        if (!item)
            return names;
        // The provider of kind 2 is asked for before the walk, and the names then follow the
        // item's instances in their order.
        item->GetProvider(2);
        for (ProviderInstance* i = item->FirstInstance(); i; i = i->NextInItem())
            names.append(ShortName(i->GetProvider()));
        return names;
    }
};
} // namespace

TEST_F(Registry, PluginsAndProvidersInTheirOrder)
{
    // The first plugin must be the library plugin, with 29 providers, and the last the built-in
    // one with four.
    auto* library = dynamic_cast<FreeImagePlugin*>(manager->FirstPlugin());
    ASSERT_NE(library, nullptr);
    int count = 0;
    for (Provider* p = library->FirstProvider(); p; p = p->NextProviderInList())
        ++count;
    EXPECT_EQ(count, 29);
    QStringList builtin;
    for (Provider* p = manager->LastPlugin()->FirstProvider(); p; p = p->NextProviderInList())
        builtin.append(ShortName(p));
    EXPECT_EQ(builtin, QStringList({"PosixFS", "MRT", "BMP", "DDS"}));
}

TEST_F(Registry, FilesAreClassifiedByTheirBytesOnly)
{
    temp.WriteFile("picture.bmp", SolidBmp(3, 2));
    // PNG bytes go under a .bmp name and plain text under a .png name, so file names cannot decide
    // the outcome.
    temp.WriteFile("really-a-png.bmp", SolidPng(5, 4, 10, 20, 30));
    temp.WriteFile("notes.png", "just some text, not a picture");
    // Both the built-in reader and the library read a BMP: the built-in one is bound first.
    EXPECT_EQ(Bound("picture.bmp"), QStringList({"BMP", "Microsoft Windows Bitmap"}));
    EXPECT_EQ(Bound("really-a-png.bmp"), QStringList({"Portable Network Graphics"}));
    EXPECT_EQ(Bound("notes.png"), QStringList());

    Item* png = LocateItem(*manager, temp / "really-a-png.bmp");
    // The stream is opened, read through the kind-2 provider and closed before the image is
    // checked; the image is still used after the close.
    Stream* stream = png->OpenStream(kModeRead);
    auto* codec = dynamic_cast<ImageCodec*>(png->GetProvider(2));
    ASSERT_NE(codec, nullptr);
    Image* image = codec->Load(stream);
    png->CloseStream(stream, true);
    ASSERT_NE(image, nullptr);
    Size size;
    EXPECT_TRUE(image->GetSize(size));
    EXPECT_EQ(size, (Size{5, 4}));
    image->Release();
}

// A DDS of a 4 x 4 A8R8G8B8 picture whose header claims mipLevels levels; only level 0 is
// stored.
QByteArray Dds(u32 mipLevels, u32 width = 4)
{
    // The file starts with the "DDS " magic, then the header size, flags, height 4, width, two
    // zero words and the level count.
    QByteArray f("DDS ");
    auto put = [&f](u32 v) {
        char b[4];
        qToLittleEndian<u32>(v, b);
        f.append(b, 4);
    };
    for (u32 v : {124u, 0x21007u, 4u, width, 0u, 0u, mipLevels})
        put(v);
    // These 44 zero bytes fill the reserved words.
    f.append(QByteArray(44, 0));
    // Next comes the 32-byte pixel format, with 32 bits per pixel and red, green, blue and alpha
    // masks, followed by the capability words.
    for (u32 v :
         {32u, 0x41u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x1000u, 0u, 0u, 0u, 0u})
        put(v);
    // 4 * width pixels of 10 20 30 FF make up exactly level 0 of a picture 4 rows high.
    for (u32 i = 0; i < 4 * width; ++i)
        f.append(QByteArray("\x10\x20\x30\xFF", 4));
    return f;
}

TEST_F(Registry, OwnDdsCodecIsBoundAheadOfTheLibraryEntry)
{
    // Both read it: Vistrel's codec first, asked before BMP even where a width of 40 passes
    // BMP's loose header test.
    temp.WriteFile("plain.dds", Dds(1));
    EXPECT_EQ(Bound("plain.dds"), QStringList({"DDS", "DirectDraw Surface"}));
    temp.WriteFile("forty.dds", Dds(1, 40));
    EXPECT_EQ(Bound("forty.dds").first(), "DDS");

    // Levels the file does not hold: Vistrel's codec refuses it, the library reads level 0.
    temp.WriteFile("short.dds", Dds(3));
    // Three levels are claimed but only one is stored.
    EXPECT_EQ(Bound("short.dds"), QStringList({"DirectDraw Surface"}));
    Item* item = LocateItem(*manager, temp / "short.dds");
    Stream* stream = item->OpenStream(kModeRead);
    auto* codec = dynamic_cast<ImageCodec*>(item->GetProvider(2));
    ASSERT_NE(codec, nullptr);
    Image* image = codec->Load(stream);
    item->CloseStream(stream, true);
    ASSERT_NE(image, nullptr);
    Size size;
    EXPECT_TRUE(image->GetSize(size));
    // The library reads level 0, which is 4 x 4.
    EXPECT_EQ(size, (Size{4, 4}));
    image->Release();
}

TEST_F(Registry, CodecBaseAnswers)
{
    temp.WriteFile("picture.bmp", SolidBmp(2, 2));
    Item* item = LocateItem(*manager, temp / "picture.bmp");
    ImageCodec* bmp = nullptr;
    // The BMP provider is picked out of the built-in plugin by its short name.
    for (Provider* p = manager->LastPlugin()->FirstProvider(); p; p = p->NextProviderInList()) {
        if (ShortName(p) == "BMP") bmp = dynamic_cast<ImageCodec*>(p);
    }
    ASSERT_NE(bmp, nullptr);
    // Only kind 2 is accepted.
    EXPECT_TRUE(bmp->Accepts(item, nullptr, 2));
    EXPECT_FALSE(bmp->Accepts(item, nullptr, 1));
    EXPECT_FALSE(bmp->Accepts(item, nullptr, 3));
    QString out = "unchanged";
    // An info index past the table returns false and leaves out as it was.
    EXPECT_FALSE(bmp->GetInfo(5, out));
    EXPECT_EQ(out, "unchanged");
    Stream* stream = item->OpenStream(kModeRead);
    EXPECT_EQ(bmp->OpenAs(stream, 1), nullptr);
    EXPECT_EQ(stream->Tell(), 0u); // not read
    // Kind 2 loads, and the result is an Image, released through RefObject.
    RefObject* loaded = bmp->OpenAs(stream, 2);
    EXPECT_NE(dynamic_cast<Image*>(loaded), nullptr);
    if (loaded)
        loaded->Release();
    item->CloseStream(stream, true);
}

TEST_F(Registry, LibraryFormatTables)
{
    auto* library = dynamic_cast<FreeImagePlugin*>(manager->FirstPlugin());
    ASSERT_NE(library, nullptr);
    // Codecs are fetched by their index in the library plugin's table.
    FreeImageCodec* png = library->GetCodec(12);
    FreeImageCodec* tga = library->GetCodec(14);
    FreeImageCodec* dds = library->GetCodec(20);
    ASSERT_TRUE(png && tga && dds);
    FormatQuery query;
    // A fresh query on the PNG entry yields no pixel format at all.
    EXPECT_FALSE(png->NextPixelFormat(query));
    int formats = 0;
    FormatQuery tgaQuery;
    // The TGA entry lists 5 pixel formats, and the query's index is then left at 0xFFFFFFFF.
    while (tga->NextPixelFormat(tgaQuery))
        ++formats;
    EXPECT_EQ(formats, 5);
    EXPECT_EQ(tgaQuery.index, 0xFFFFFFFFu);
    CompressionQuery compression;
    EXPECT_FALSE(tga->NextCompression(compression));
    QString text;
    EXPECT_TRUE(tga->GetInfo(3, text));
    // Info field 3 is the list of extensions, separated by semicolons.
    EXPECT_EQ(text, ".tga;.vda;.icb;.vst");

    // The DirectDraw entry wants its magic before the library sees anything.
    temp.WriteFile("fake.dds", QByteArray(128, 'x'));
    Item* item = LocateItem(*manager, temp / "fake.dds");
    Stream* stream = item->OpenStream(kModeRead);
    EXPECT_EQ(dds->Load(stream), nullptr);
    item->CloseStream(stream, true);
}

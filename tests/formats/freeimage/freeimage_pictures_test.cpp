// Pictures of the library's formats as the program loads them: the entry a file binds and the
// pixels and alpha it loads as, through the registry.

#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_instance.h"
#include "framework/provider_manager.h"
#include "image/bitmap.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "support/temp_dir.h"
#include "tools/tool_support.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

// A loaded picture, top row first, four bytes a pixel: red, green, blue, alpha (255 where the
// surface has no alpha plane).
struct Loaded
{
    // Name of the codec that loaded the picture, read through ShortName, so the tests can compare
    // it with the format each file should bind.
    QString format;
    u32 width = 0;
    u32 height = 0;
    // True only when the surface also gives an alpha bitmap; the rgba bytes then carry that
    // plane's values rather than 255.
    bool alphaPlane = false;
    // Width x height x 4 bytes in row order, filled by Load; empty when the image had no frame,
    // surface or display bitmap.
    std::vector<u8> rgba;
};

// Takes the provider's info at index 0 as its name; a null provider, as when no codec was
// reported, gives an empty name.
QString ShortName(Provider* provider)
{
    QString name;
    if (provider) provider->GetInfo(0, name);
    return name;
}

class FreeImagePictures : public testing::Test
{
protected:
    // Each fixture makes its own manager in the member initialiser and releases it here, so paths
    // located in one test are not seen by another.
    ~FreeImagePictures() override { m_manager->Release(); }

    // Returns the names of every provider instance on the item in their list order, or an empty
    // list when the path locates no item, so a test can demand exactly one binding.
    QStringList Bound(const QString& path)
    {
        Item* item = LocateItem(*m_manager, path);
        QStringList names;
        if (!item) return names;
        item->GetProvider(2);
        for (ProviderInstance* i = item->FirstInstance(); i; i = i->NextInItem())
            names.append(ShortName(i->GetProvider()));
        return names;
    }

    // Gives nullopt when the path locates no item or the item yields no image; an image without a
    // first frame, surface or display bitmap still gives a value, with zero size and empty rgba.
    std::optional<Loaded> Load(const QString& path)
    {
        Item* item = LocateItem(*m_manager, path);
        ImageCodec* used = nullptr;
        Image* image = item ? LoadItemImage(*item, &used) : nullptr;
        if (!image) return std::nullopt;
        Loaded out;
        out.format = ShortName(used);
        Frame* frame = nullptr;
        // Only the first frame and its first surface are copied; any further frames are not looked
        // at.
        Surface* surface = image->NextFrame(frame) ? frame->GetFirstSurface() : nullptr;
        Bitmap* display = surface ? surface->GetDC() : nullptr;
        if (display) {
            Bitmap* alpha = surface->GetAlphaDC();
            out.width = display->Width();
            out.height = display->Height();
            out.alphaPlane = alpha != nullptr;
            for (u32 y = 0; y < out.height; ++y) {
                const u8* row = display->ScanLine(y);
                for (u32 x = 0; x < out.width; ++x) {
                    // The display bitmap holds four bytes a pixel with blue first, so bytes 2, 1
                    // and 0 are taken to give red, green, blue; its fourth byte is not used.
                    out.rgba.insert(out.rgba.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]});
                    // The alpha bitmap has one byte a pixel, so it is indexed by x rather than x *
                    // 4.
                    out.rgba.push_back(alpha ? alpha->ScanLine(y)[x] : 255);
                }
            }
        }
        // Released before returning; everything the caller needs has been copied into out.
        image->Release();
        return out;
    }

    // Holds the files each test writes; the tests locate them by path afterwards.
    TempDir m_temp;
    ProviderManager* m_manager = CreateProviderManager();
};

// Where the picture differs from the expected RGBA by more than tolerance: "" when nowhere.
// Negative expected values match anything (the colour under a transparent pixel).
std::string Difference(const Loaded& got, u32 width, u32 height, const std::vector<int>& want,
                       int tolerance)
{
    // Size is checked first, e.g. a 3 x 2 picture against a 2 x 1 reference reports "size 3x2".
    if (got.width != width || got.height != height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
    if (want.size() != got.rgba.size()) return "reference of another size";
    for (size_t i = 0; i < want.size(); ++i) {
        // A negative want is skipped, so pixels whose colour does not matter match anything. With
        // tolerance 1, want 128 accepts 127 to 129; with tolerance 0 only 128.
        if (want[i] >= 0 && std::abs(int(got.rgba[i]) - want[i]) > tolerance) {
            // Index i counts bytes over all rows: i = 9 reports pixel 2, channel 1 (green).
            return "pixel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4) + ": " +
                   std::to_string(got.rgba[i]) + ", want " + std::to_string(want[i]);
        }
    }
    // An empty string means a match, which is what the tests compare against.
    return {};
}

// ---- PNG files written here

u32 Crc32(const QByteArray& bytes)
{
    // The reflected CRC-32 that PNG chunks carry: start at all ones, fold in each byte a bit at a
    // time, invert at the end.
    u32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= u8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes one PNG chunk: big-endian length of data alone, then type and data, then the CRC over
// type and data but not the length.
void Chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    char word[4];
    qToBigEndian<u32>(u32(data.size()), word);
    png.append(word, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    qToBigEndian<u32>(Crc32(body), word);
    png.append(word, 4);
}

// Each value's low 16 bits, high byte first; anything above bit 15 is dropped by the char
// conversions.
QByteArray Big16(std::initializer_list<u32> values)
{
    QByteArray out;
    for (u32 v : values)
        out.append(char(v >> 8)).append(char(v));
    return out;
}

// One row of samples packed at depth bits, most significant first.
QByteArray PackRow(const std::vector<u32>& samples, u32 depth)
{
    QByteArray row;
    if (depth == 16) {
        for (u32 s : samples)
            row.append(Big16({s}));
        return row;
    }
    // For depths 1, 2, 4 and 8, samples accumulate in bits until a full byte is formed; depths
    // that do not divide 8 never reach used == 8.
    u32 bits = 0;
    u32 used = 0;
    for (u32 s : samples) {
        bits = bits << depth | s;
        used += depth;
        if (used == 8) row.append(char(bits)), bits = 0, used = 0;
    }
    // Pads the last partial byte with zero low bits. Depth 2 with samples 0, 1, 2, 3, 2 gives
    // 0x1B, then 2 shifted left by 6, 0x80.
    if (used) row.append(char(bits << (8 - used)));
    return row;
}

struct PngCase
{
    const char* name;
    u32 depth;
    u32 colourType;           // 0 grey, 2 RGB
    // Width is samples.size() / channels; the row height is always 1.
    std::vector<u32> samples; // one row, channel by channel
    // One value for grey, three for RGB, compared against whole stored samples, not reduced ones.
    std::vector<u32> key;     // the tRNS key, when not empty
    // The expected values ignore it, so the loader is required to give stored samples despite the
    // chunk.
    bool gamma;               // with a gAMA chunk that a display would correct
};

QByteArray MakePng(const PngCase& c)
{
    // Interlace, compression and filter method stay zero from the header's zero fill.
    const u32 channels = c.colourType == 2 ? 3 : 1;
    const u32 width = u32(c.samples.size()) / channels;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, 0);
    qToBigEndian<u32>(width, header.data());
    qToBigEndian<u32>(1, header.data() + 4);
    header[8] = char(c.depth);
    header[9] = char(c.colourType);
    Chunk(png, "IHDR", header);
    if (c.gamma) Chunk(png, "gAMA", QByteArray("\x00\x01\x86\xa0", 4)); // linear samples
    if (!c.key.empty()) {
        QByteArray key;
        for (u32 v : c.key)
            key.append(Big16({v}));
        Chunk(png, "tRNS", key);
    }
    // The leading zero is the row's filter-type byte (no filter), needed before every PNG
    // scanline.
    const QByteArray raw = QByteArray(1, 0) + PackRow(c.samples, c.depth);
    Chunk(png, "IDAT", qCompress(raw).mid(4)); // a zlib stream after Qt's length prefix
    Chunk(png, "IEND", {});
    return png;
}

// What the case's stored samples are at 8 bits, with the key transparent.
std::vector<int> Expected(const PngCase& c)
{
    const u32 channels = c.colourType == 2 ? 3 : 1;
    // Largest sample at this depth, e.g. 15 for 4 bits.
    const u32 largest = (1u << c.depth) - 1;
    std::vector<int> out;
    for (size_t p = 0; p < c.samples.size(); p += channels) {
        bool keyed = !c.key.empty();
        // Three colour values are written even for grey, repeating the single sample.
        for (u32 k = 0; k < 3; ++k) {
            const u32 s = c.samples[p + (channels == 3 ? k : 0)];
            // Sixteen-bit samples keep their high byte; others scale and truncate: depth 2, sample
            // 2 gives 2 * 255 / 3 = 170; depth 4, sample 5 gives 85.
            out.push_back(c.depth == 16 ? int(s >> 8) : int(s * 255 / largest));
            // Only existing channels take part, and whole samples are compared, so key 0x1234
            // leaves 0x1235 opaque though both share the high byte 0x12.
            if (k < channels) keyed = keyed && s == c.key[k];
        }
        // Alpha is 0 for a pixel matching the key on every channel, 255 otherwise.
        out.push_back(keyed ? 0 : 255);
    }
    return out;
}

TEST_F(FreeImagePictures, PngsLoadTheirStoredValuesWithTheirKeyColourTransparent)
{
    const PngCase cases[] = {
        {"grey 8 with gamma", 8, 0, {1, 2, 3, 200}, {}, true},
        {"rgb 8 with gamma", 8, 2, {1, 2, 3, 100, 150, 200}, {}, true},
        {"grey 16 with gamma", 16, 0, {0x0100, 0x0280, 0xC8FF}, {}, true},
        {"grey 1 with a key", 1, 0, {0, 1, 0, 1, 1, 0, 0, 1, 1}, {1}, false},
        {"grey 2 with a key", 2, 0, {0, 1, 2, 3, 2}, {2}, true},
        {"grey 4 with a key", 4, 0, {0, 5, 15, 5}, {5}, false},
        {"grey 4 with a key beyond its depth", 4, 0, {0, 5, 15, 1}, {17}, false},
        {"grey 8 with a key", 8, 0, {7, 8, 9}, {8}, false},
        // The key matches all 16 bits, not the 8 that are kept.
        {"grey 16 with a key", 16, 0, {0x1234, 0x1235, 0xFF00}, {0x1234}, false},
        {"rgb 8 with a key", 8, 2, {1, 2, 3, 1, 2, 4, 1, 2, 3}, {1, 2, 3}, false},
        {"rgb 16 with a key", 16, 2, {0x102, 3, 5, 0x103, 3, 5}, {0x102, 3, 5}, false},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_temp.WriteFile(QString::fromLatin1(c.name) + ".png", MakePng(c));
        const std::optional<Loaded> got = Load(path);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->format, "Portable Network Graphics");
        // Any tRNS key asks for an alpha plane, even the 4-bit key of 17 that no sample can match.
        EXPECT_EQ(got->alphaPlane, !c.key.empty());
        const u32 width = u32(c.samples.size()) / (c.colourType == 2 ? 3 : 1);
        // Sixteen-bit cases allow one step between the high byte and the loaded value; the others
        // must match exactly.
        EXPECT_EQ(Difference(*got, width, 1, Expected(c), c.depth == 16 ? 1 : 0), "");
    }
}

// ---- PngSuite

std::vector<int> ReadReference(const QString& path)
{
    // A missing or unreadable file, or JSON that is not an array, gives an empty vector, which the
    // caller takes as no reference.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    std::vector<int> values;
    values.reserve(size_t(array.size()));
    for (const QJsonValue& v : array)
        values.push_back(v.toInt());
    return values;
}

TEST_F(FreeImagePictures, PngSuiteLoadsAsStoredAndRefusesItsCorruptFiles)
{
    const QString shared = SharedDataDir();
    // The suite lives outside the repository, so its absence skips rather than fails.
    if (shared.isEmpty()) GTEST_SKIP() << "no shared test data (../shared/testdata)";
    const QDir suite(shared + QStringLiteral("/testdata/pngsuite"));
    QFile index(suite.filePath(QStringLiteral("INDEX.tsv")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // Needs a tar on the PATH that exits with 0; the archive is unpacked into the test's temporary
    // directory.
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"),
                                {QStringLiteral("-xJf"),
                                 suite.filePath(QStringLiteral("reference-rgba-json.tar.xz")),
                                 QStringLiteral("-C"), m_temp.Path()}),
              0);
    const QDir reference(m_temp / QStringLiteral("json"));

    int exact = 0, valid = 0, refused = 0, corrupt = 0;
    const QList<QByteArray> lines = index.readAll().split('\n');
    // The first line of the index is its header and is skipped.
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> fields = line.split('\t');
        // Lines with fewer than eight tab-separated fields, such as the empty one after the final
        // newline, are ignored.
        if (fields.size() < 8) continue;
        const QString name = QString::fromLatin1(fields[0]);
        SCOPED_TRACE(name.toStdString());
        const std::optional<Loaded> got = Load(suite.filePath(name));
        // Column 7 not starting with "loads" marks a corrupt file: it must fail to load and is
        // counted among those refused.
        if (!fields[7].startsWith("loads")) {
            ++corrupt;
            EXPECT_FALSE(got.has_value());
            refused += got ? 0 : 1;
            continue;
        }
        ++valid;
        ASSERT_TRUE(got.has_value());
        // Drops the four-character ".png" to find the matching reference names.
        const QString stem = name.chopped(4);
        std::vector<int> want = ReadReference(reference.filePath(stem + "_to8.json"));
        if (want.empty()) {
            // Sixteen-bit files without a reduced reference: reduced here.
            want = ReadReference(reference.filePath(stem + ".json"));
            if (fields[3] == "16") {
                for (int& v : want)
                    v = (v * 255 + 32767) / 65535;
            }
        }
        ASSERT_FALSE(want.empty());
        // Column 5 holds "WxH"; a missing part gives a size of 0, which then fails the size check.
        const QList<QByteArray> dims = fields[5].split('x');
        const std::string difference =
            Difference(*got, dims.value(0).toUInt(), dims.value(1).toUInt(), want, 1);
        EXPECT_EQ(difference, "");
        exact += difference.empty() ? 1 : 0;
    }
    EXPECT_GT(valid, 0);
    // The summary reports how many valid files matched and how many corrupt ones were refused, on
    // top of the per-file expectations.
    std::printf("PngSuite: %d of %d valid files as stored, %d of %d corrupt files refused\n", exact,
                valid, refused, corrupt);
}

// ---- Formats the library cannot tell by content

constexpr int kBlack[] = {0, 0, 0, 255};
constexpr int kWhite[] = {255, 255, 255, 255};

// Pixels given with three values get alpha 255; those with four keep their alpha.
std::vector<int> Pixels(std::initializer_list<std::initializer_list<int>> pixels)
{
    std::vector<int> out;
    for (const auto& p : pixels) {
        out.insert(out.end(), p);
        if (p.size() == 3) out.push_back(255);
    }
    return out;
}

// One pixel per character: black for "1" (as a PBM has it), white for anything else.
std::vector<int> Blacks(const char* ones)
{
    // "10" gives black then white: 0, 0, 0, 255, 255, 255, 255, 255.
    std::vector<int> out;
    for (const char* c = ones; *c; ++c)
        out.insert(out.end(), *c == '1' ? std::begin(kBlack) : std::begin(kWhite),
                   *c == '1' ? std::end(kBlack) : std::end(kWhite));
    return out;
}

struct PictureCase
{
    const char* name;
    QByteArray bytes;
    const char* format;
    u32 width;
    u32 height;
    std::vector<int> rgba;
};

// Each portable anymap flavour, in text and raw, and WBMP files.
std::vector<PictureCase> AnymapCases()
{
    const QByteArray greys("\x00\x80\xff\x0a\x14\x1e", 6);
    const QByteArray colours("\xff\x00\x00\x00\x00\xff", 6);
    const std::vector<int> grey = Pixels(
        {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {10, 10, 10}, {20, 20, 20}, {30, 30, 30}});
    const std::vector<int> colour = Pixels({{255, 0, 0}, {0, 0, 255}});
    return {
        {"P1", "P1\n3 2\n1 0 1\n0 1 0\n", "B/W Portable Bitmap Graphics", 3, 2, Blacks("101010")},
        {"P4", QByteArray("P4\n3 2\n\xa0\x40", 9), "B/W Portable Bitmap Graphics/Raw", 3, 2,
         Blacks("101010")},
        {"P2", "P2\n3 2\n255\n0 128 255\n10 20 30\n", "Grayscale Portable Bitmap Graphics", 3, 2,
         grey},
        {"P5", "P5 3 2 255\n" + greys, "Grayscale Portable Bitmap Graphics/Raw", 3, 2, grey},
        {"P3", "P3\n# a comment\n2 1\n255\n255 0 0 0 0 255\n", "RGB Portable Bitmap Graphics", 2, 1,
         colour},
        {"P6", "P6\n2 1\n255\n" + colours, "RGB Portable Bitmap Graphics/Raw", 2, 1, colour},
        // Type 0, header 0, width 10, height 2, rows of two bytes; a set bit is white.
        {"WBMP", QByteArray("\x00\x00\x0a\x02\xb0\x40\xff\xc0", 8), "Wireless Bitmap", 10, 2,
         Blacks("01001111100000000000")},
        {"WBMP with multi-byte sides", QByteArray("\x00\x00\x81\x00\x01", 5) + QByteArray(16, 0),
         "Wireless Bitmap", 128, 1, Blacks(std::string(128, '1').c_str())},
    };
}

TEST_F(FreeImagePictures, AnymapsAndWirelessBitmapsBindTheirOwnEntryWhateverTheirName)
{
    for (const PictureCase& c : AnymapCases()) {
        // Each case is written under ".ppm" and under a meaningless extension, so the binding has
        // to come from the bytes, not the name.
        for (const char* extension : {".ppm", ".x"}) {
            SCOPED_TRACE(std::string(c.name) + " named " + extension);
            // A name per file: the manager keeps what it found for a path.
            const QString path = m_temp.WriteFile(QString::fromLatin1(c.name) + extension, c.bytes);
            // Exactly one provider, the case's own, must bind.
            EXPECT_EQ(Bound(path), QStringList(QString::fromLatin1(c.format)));
            const std::optional<Loaded> got = Load(path);
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->format, QString::fromLatin1(c.format));
            EXPECT_FALSE(got->alphaPlane);
            EXPECT_EQ(Difference(*got, c.width, c.height, c.rgba, 0), "");
        }
    }
}

TEST_F(FreeImagePictures, FilesThatOnlyResembleAWirelessBitmapBindNothing)
{
    // The valid WBMP of AnymapCases, from which each case below departs.
    const QByteArray wbmp("\x00\x00\x0a\x02\xb0\x40\xff\xc0", 8);
    const QByteArray cases[] = {
        wbmp + '\0',                                           // a byte past the rows
        wbmp.chopped(1),                                       // a byte short
        QByteArray("\x00\x00\x00\x02\xff", 5),                 // no width
        QByteArray("\x00\x01\x0a\x02\xb0\x40\xff\xc0", 8),     // another header byte
        QByteArray("\x00\x00\x80\x0a\x02\xb0\x40\xff\xc0", 9), // a leading zero group
        QByteArray(64, '\0'),
        QByteArray("P7\n3 2\n", 7), // not an anymap either
    };
    for (const QByteArray& bytes : cases) {
        // The hex of the bytes gives every case a file of its own.
        const QString name = QString::fromLatin1(bytes.toHex()) + QStringLiteral(".wbmp");
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Bound(m_temp.WriteFile(name, bytes)), QStringList());
    }
}

// ---- Single-colour transparency

constexpr int kClear[] = {-1, -1, -1, 0};

QByteArray Xpm(const QByteArray& header, const QList<QByteArray>& strings)
{
    // Builds XPM source: the header string first, then the colour strings and the pixel rows, each
    // quoted and comma-ended.
    QByteArray xpm = "/* XPM */\nstatic char *picture[] = {\n/* width height colours chars */\n\"" +
                     header + "\",\n";
    for (const QByteArray& s : strings)
        xpm += "\"" + s + "\",\n";
    return xpm + "};\n";
}

// More colours than a palette holds: the library gives 24-bit pixels. Colour i is red i % 256,
// green i / 256, blue 7, with the chars of i in base 64; colour 0 is "None".
PictureCase ManyColourXpm()
{
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-";
    constexpr int kColours = 300;
    QList<QByteArray> strings;
    QByteArray row;
    std::vector<int> rgba;
    for (int i = 0; i < kColours; ++i) {
        // Two base-64 characters, i / 64 then i % 64; with 300 colours the first stays within the
        // first five digits.
        const QByteArray code = QByteArray(1, digits[i / 64]) + digits[i % 64];
        const QByteArray colour =
            i == 0 ? QByteArray("None")
                   : "#" + QByteArray::number(0x07 | (i % 256) << 16 | (i / 256) << 8, 16)
                               .rightJustified(6, '0');
        strings.append(code + " c " + colour);
        row += code;
        if (i == 0)
            rgba.insert(rgba.end(), std::begin(kClear), std::end(kClear));
        else
            rgba.insert(rgba.end(), {i % 256, i / 256, 7, 255});
    }
    strings.append(row);
    return {"XPM of 300 colours", Xpm("300 1 300 2", strings), "Pixel Map", kColours, 1, rgba};
}

// Type, big-endian length of the unpadded data, the data, then a zero pad byte when the length is
// odd; the pad is not counted in the length.
QByteArray IffChunk(const char* type, const QByteArray& data)
{
    QByteArray out(type, 4);
    char length[4];
    qToBigEndian<u32>(u32(data.size()), length);
    out.append(length, 4).append(data);
    if (data.size() % 2) out.append('\0');
    return out;
}

// Four pixels of colours 0 to 3 in two planes; the header names colour 1 transparent.
QByteArray MaskedIlbm()
{
    QByteArray header(20, 0);
    qToBigEndian<u16>(4, header.data());     // width
    qToBigEndian<u16>(1, header.data() + 2); // height
    header[8] = 2;                           // planes
    header[9] = 2;                           // masking: a transparent colour
    // The transparent colour value, 1 here, so palette entry 1 (green) is the one made clear.
    qToBigEndian<u16>(1, header.data() + 12);
    header[14] = 10, header[15] = 11;
    const QByteArray palette("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x09\x09\x09", 12);
    // Each pixel's colour is its plane 0 bit plus twice its plane 1 bit, giving colours 0, 1, 2
    // and 3 in turn.
    const QByteArray body("\x50\x00\x30\x00", 4); // plane 0: 0101, plane 1: 0011
    const QByteArray form =
        "ILBM" + IffChunk("BMHD", header) + IffChunk("CMAP", palette) + IffChunk("BODY", body);
    return IffChunk("FORM", form);
}

// A colour-mapped TGA of three pixels, red, green and blue, whose palette entries make green
// clear: 32-bit entries with alpha 255, 0 and 128, or 16-bit entries with the attribute bit.
QByteArray PaletteTga(int entryBits)
{
    QByteArray tga("\x00\x01\x01\x00\x00\x03\x00\x20\x00\x00\x00\x00\x03\x00\x01\x00\x08\x28", 18);
    if (entryBits == 32) {
        tga += QByteArray("\x00\x00\xff\xff\x00\xff\x00\x00\xff\x00\x00\x80", 12);
    } else {
        tga[7] = 16;
        tga[17] = 0x21; // one attribute bit
        tga += QByteArray("\x00\xfc\xe0\x03\x1f\x80", 6);
    }
    // Colour indexes 0, 1 and 2, one pixel each.
    tga += QByteArray("\x00\x01\x02", 3);
    // A footer whose two offsets are zero, followed by the signature string.
    tga += QByteArray(8, 0) + QByteArray("TRUEVISION-XFILE.\0", 18);
    return tga;
}

// A true-colour TGA of 2 x 2 pixels at 16 bits with one attribute bit: red and a clear green on
// top, blue and a clear white below, stored bottom row first or, run-length coded, from the top.
QByteArray AttributeTga(bool packed)
{
    QByteArray tga("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x10\x01", 18);
    const QByteArray red("\x00\xfc", 2), green("\xe0\x03", 2), blue("\x1f\x80", 2);
    const QByteArray white("\xff\x7f", 2);
    if (!packed) {
        // Uncoded pixels run bottom row first: blue and white, then red and green.
        tga += blue + white + red + green;
    } else {
        // Byte 2 selects the run-length coded true-colour type.
        tga[2] = 10;
        tga[17] = 0x21; // from the top
        // Two raw packets of one pixel, then two runs of one.
        tga += QByteArray(1, 0x00) + red + QByteArray(1, 0x00) + green;
        tga += QByteArray(1, char(0x80)) + blue + QByteArray(1, char(0x80)) + white;
    }
    return tga;
}

// A palette PNG of three pixels whose tRNS makes entry 1 clear and entry 2 half so.
QByteArray PalettePng()
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, 0);
    qToBigEndian<u32>(3, header.data());
    qToBigEndian<u32>(1, header.data() + 4);
    header[8] = 8;
    // Colour type 3: pixels are palette indexes.
    header[9] = 3;
    Chunk(png, "IHDR", header);
    Chunk(png, "PLTE", QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9));
    Chunk(png, "tRNS", QByteArray("\xff\x00\x80", 3));
    // Filter byte 0, then indexes 0, 1 and 2.
    Chunk(png, "IDAT", qCompress(QByteArray("\x00\x00\x01\x02", 4)).mid(4));
    Chunk(png, "IEND", {});
    return png;
}

// A GIF of four pixels (red, green, blue, grey) with blue transparent, by the library's writer.
QByteArray TransparentGif()
{
    FIBITMAP* dib = FreeImage_Allocate(4, 1, 8);
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    // RGBQUAD stores blue first, so entry 0 is red and entry 2, made transparent below, is blue.
    const RGBQUAD colours[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {9, 9, 9, 0}};
    std::copy(std::begin(colours), std::end(colours), palette);
    BYTE* row = FreeImage_GetScanLine(dib, 0);
    for (int x = 0; x < 4; ++x)
        row[x] = BYTE(x);
    FreeImage_SetTransparentIndex(dib, 2);
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray out;
    // On a failed save out stays empty, and the test's load of that file then fails.
    if (FreeImage_SaveToMemory(FIF_GIF, dib, memory, 0)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        // The pointer belongs to the memory stream, so the bytes are copied before the stream is
        // closed.
        FreeImage_AcquireMemory(memory, &data, &size);
        out = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(dib);
    return out;
}

TEST_F(FreeImagePictures, SingleTransparentColoursGiveAnAlphaPlane)
{
    const std::vector<int> red = {255, 0, 0, 255};
    const std::vector<int> blue = {0, 0, 255, 255};
    // Colour ignored, alpha 0: used where only transparency matters.
    const std::vector<int> clear(std::begin(kClear), std::end(kClear));
    auto row = [](std::initializer_list<std::vector<int>> pixels) {
        std::vector<int> out;
        for (const std::vector<int>& p : pixels)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Where a palette gives partial or zero alpha, the colour under it is checked too; where a
    // single colour is made clear, only its alpha is.
    const PictureCase cases[] = {
        {"XPM with None",
         Xpm("4 2 3 1", {"a c #FF0000", ". c None", "b c #0000FF", "a.b.", "..ab"}), "Pixel Map", 4,
         2, row({red, clear, blue, clear, clear, clear, red, blue})},
        {"XPM with None among named keys",
         Xpm("2 1 2 2", {"aa s background m white c none", "bb c #0000FF s blue", "aabb"}),
         "Pixel Map", 2, 1, row({clear, blue})},
        ManyColourXpm(),
        {"ILBM with a transparent colour", MaskedIlbm(), "Amiga IFF (FORM ILBM)", 4, 1,
         row({red, clear, blue, {9, 9, 9, 255}})},
        {"TGA with alpha in its palette", PaletteTga(32), "TrueVision Targa File", 3, 1,
         row({red, {0, 255, 0, 0}, {0, 0, 255, 128}})},
        {"TGA with 16-bit palette entries", PaletteTga(16), "TrueVision Targa File", 3, 1,
         row({red, clear, blue})},
        {"TGA with an attribute bit in its pixels", AttributeTga(false), "TrueVision Targa File", 2,
         2, row({red, clear, blue, clear})},
        {"run-length TGA with an attribute bit", AttributeTga(true), "TrueVision Targa File", 2, 2,
         row({red, clear, blue, clear})},
        {"palette PNG", PalettePng(), "Portable Network Graphics", 3, 1,
         row({red, {0, 255, 0, 0}, {0, 0, 255, 128}})},
        {"GIF with a transparent index", TransparentGif(), "Graphics Interchange Format", 4, 1,
         row({red, {0, 255, 0, 255}, clear, {9, 9, 9, 255}})},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name, with no extension, serves as the file name, so the format is found from
        // content.
        const std::optional<Loaded> got = Load(m_temp.WriteFile(c.name, c.bytes));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->format, QString::fromLatin1(c.format));
        // Every case here must give an alpha plane, including the GIF, whose green stays opaque.
        EXPECT_TRUE(got->alphaPlane);
        EXPECT_EQ(Difference(*got, c.width, c.height, c.rgba, 0), "");
    }
}

} // namespace

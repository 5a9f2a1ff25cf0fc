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
    QString format;
    u32 width = 0;
    u32 height = 0;
    bool alphaPlane = false;
    std::vector<u8> rgba;
};

QString ShortName(Provider* provider)
{
    QString name;
    if (provider) provider->GetInfo(0, name);
    return name;
}

class FreeImagePictures : public testing::Test
{
protected:
    ~FreeImagePictures() override { m_manager->Release(); }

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

    std::optional<Loaded> Load(const QString& path)
    {
        Item* item = LocateItem(*m_manager, path);
        ImageCodec* used = nullptr;
        Image* image = item ? LoadItemImage(*item, &used) : nullptr;
        if (!image) return std::nullopt;
        Loaded out;
        out.format = ShortName(used);
        Frame* frame = nullptr;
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
                    out.rgba.insert(out.rgba.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]});
                    out.rgba.push_back(alpha ? alpha->ScanLine(y)[x] : 255);
                }
            }
        }
        image->Release();
        return out;
    }

    TempDir m_temp;
    ProviderManager* m_manager = CreateProviderManager();
};

// Where the picture differs from the expected RGBA by more than tolerance: "" when nowhere.
std::string Difference(const Loaded& got, u32 width, u32 height, const std::vector<int>& want,
                       int tolerance)
{
    if (got.width != width || got.height != height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
    if (want.size() != got.rgba.size()) return "reference of another size";
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::abs(int(got.rgba[i]) - want[i]) > tolerance) {
            return "pixel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4) + ": " +
                   std::to_string(got.rgba[i]) + ", want " + std::to_string(want[i]);
        }
    }
    return {};
}

// ---- PNG files written here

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
    u32 bits = 0;
    u32 used = 0;
    for (u32 s : samples) {
        bits = bits << depth | s;
        used += depth;
        if (used == 8) row.append(char(bits)), bits = 0, used = 0;
    }
    if (used) row.append(char(bits << (8 - used)));
    return row;
}

struct PngCase
{
    const char* name;
    u32 depth;
    u32 colourType;           // 0 grey, 2 RGB
    std::vector<u32> samples; // one row, channel by channel
    std::vector<u32> key;     // the tRNS key, when not empty
    bool gamma;               // with a gAMA chunk that a display would correct
};

QByteArray MakePng(const PngCase& c)
{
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
    const QByteArray raw = QByteArray(1, 0) + PackRow(c.samples, c.depth);
    Chunk(png, "IDAT", qCompress(raw).mid(4)); // a zlib stream after Qt's length prefix
    Chunk(png, "IEND", {});
    return png;
}

// What the case's stored samples are at 8 bits, with the key transparent.
std::vector<int> Expected(const PngCase& c)
{
    const u32 channels = c.colourType == 2 ? 3 : 1;
    const u32 largest = (1u << c.depth) - 1;
    std::vector<int> out;
    for (size_t p = 0; p < c.samples.size(); p += channels) {
        bool keyed = !c.key.empty();
        for (u32 k = 0; k < 3; ++k) {
            const u32 s = c.samples[p + (channels == 3 ? k : 0)];
            out.push_back(c.depth == 16 ? int(s >> 8) : int(s * 255 / largest));
            if (k < channels) keyed = keyed && s == c.key[k];
        }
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
        {"rgb 16 with a key",
         16,
         2,
         {0x102, 0x304, 0x506, 0x103, 0x304, 0x506},
         {0x102, 0x304, 0x506},
         false},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_temp.WriteFile(QStringLiteral("case.png"), MakePng(c));
        const std::optional<Loaded> got = Load(path);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->format, "Portable Network Graphics");
        EXPECT_EQ(got->alphaPlane, !c.key.empty());
        const u32 width = u32(c.samples.size()) / (c.colourType == 2 ? 3 : 1);
        EXPECT_EQ(Difference(*got, width, 1, Expected(c), c.depth == 16 ? 1 : 0), "");
    }
}

// ---- PngSuite

std::vector<int> ReadReference(const QString& path)
{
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
    if (shared.isEmpty()) GTEST_SKIP() << "no shared test data (../shared/testdata)";
    const QDir suite(shared + QStringLiteral("/testdata/pngsuite"));
    QFile index(suite.filePath(QStringLiteral("INDEX.tsv")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"),
                                {QStringLiteral("-xJf"),
                                 suite.filePath(QStringLiteral("reference-rgba-json.tar.xz")),
                                 QStringLiteral("-C"), m_temp.Path()}),
              0);
    const QDir reference(m_temp / QStringLiteral("json"));

    int exact = 0, valid = 0, refused = 0, corrupt = 0;
    const QList<QByteArray> lines = index.readAll().split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 8) continue;
        const QString name = QString::fromLatin1(fields[0]);
        SCOPED_TRACE(name.toStdString());
        const std::optional<Loaded> got = Load(suite.filePath(name));
        if (!fields[7].startsWith("loads")) {
            ++corrupt;
            EXPECT_FALSE(got.has_value());
            refused += got ? 0 : 1;
            continue;
        }
        ++valid;
        ASSERT_TRUE(got.has_value());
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
        const QList<QByteArray> dims = fields[5].split('x');
        const std::string difference =
            Difference(*got, dims.value(0).toUInt(), dims.value(1).toUInt(), want, 1);
        EXPECT_EQ(difference, "");
        exact += difference.empty() ? 1 : 0;
    }
    EXPECT_GT(valid, 0);
    std::printf("PngSuite: %d of %d valid files as stored, %d of %d corrupt files refused\n", exact,
                valid, refused, corrupt);
}

} // namespace

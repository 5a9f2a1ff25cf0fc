// The public BMP conformance suite: every good file loads with its reference's colours, the
// questionable files with alpha and run-length gaps load with the reference's alpha, the
// questionable files the reader cannot decode are refused, and the bad files never crash; the
// plainly broken ones are refused.

#include "byte_stream.h"
#include "support/temp_dir.h"

#include "formats/bmp/bmp_codec.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/image_desc.h"
#include "image/pixel_format.h"
#include "image/surface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#ifdef VISTREL_BMP_TEST_HAVE_GUI
#include <QImage>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

struct SuiteEntry
{
    QString file;
    QString category;
    int width = 0;
    int height = 0;
    QStringList references;
};

QString SuiteDir()
{
    const QString shared = SharedDataDir();
    if (shared.isEmpty()) return {};
    const QString dir = shared + QStringLiteral("/testdata/bmpsuite");
    return QFile::exists(dir + QStringLiteral("/INDEX.tsv")) ? dir : QString();
}

std::vector<SuiteEntry> ReadIndex(const QString& dir)
{
    std::vector<SuiteEntry> entries;
    const QStringList lines =
        QString::fromUtf8(ReadWholeFile(dir + QStringLiteral("/INDEX.tsv"))).split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u'\t');
        if (fields.size() < 10) continue;
        SuiteEntry entry;
        entry.file = fields[0];
        entry.category = fields[1];
        const QStringList dims = fields[5].split(u'x');
        if (dims.size() == 2) {
            entry.width = dims[0].toInt();
            entry.height = dims[1].toInt();
        }
        if (!fields[9].isEmpty()) entry.references = fields[9].split(u';');
        entries.push_back(entry);
    }
    return entries;
}

// Questionable files that must load and match their first reference, alpha included: alpha
// masks of every width, alpha bit fields, run-length codes that skip pixels (those are
// transparent, as the first reference shows them), short and OS/2 headers, odd offsets and
// tables. Left out: rgb24prof2, whose colours are right only through its embedded profile.
const std::set<std::string> kQuestionableExact = {
    "q/pal1p1.bmp",         "q/pal2.bmp",
    "q/pal2color.bmp",      "q/pal4rlecut.bmp",
    "q/pal4rletrns.bmp",    "q/pal8offs.bmp",
    "q/pal8os2-hs.bmp",     "q/pal8os2-sz.bmp",
    "q/pal8os2sp.bmp",      "q/pal8os2v2-16.bmp",
    "q/pal8os2v2-40sz.bmp", "q/pal8os2v2-sz.bmp",
    "q/pal8os2v2.bmp",      "q/pal8oversizepal.bmp",
    "q/pal8rlecut.bmp",     "q/pal8rletrns.bmp",
    "q/rgb16-231.bmp",      "q/rgb16-3103.bmp",
    "q/rgb16faketrns.bmp",  "q/rgb24largepal.bmp",
    "q/rgb24lprof.bmp",     "q/rgb24prof.bmp",
    "q/rgb32-111110.bmp",   "q/rgb32-7187.bmp",
    "q/rgb32-xbgr.bmp",     "q/rgb32fakealpha.bmp",
    "q/rgb32h52.bmp",       "q/rgba16-1924.bmp",
    "q/rgba16-4444.bmp",    "q/rgba16-5551.bmp",
    "q/rgba32-1.bmp",       "q/rgba32-1010102.bmp",
    "q/rgba32-2.bmp",       "q/rgba32-61754.bmp",
    "q/rgba32-81284.bmp",   "q/rgba32abf.bmp",
    "q/rgba32h56.bmp",
};

// Questionable files in encodings the reader does not decode: Huffman 1D (compression 3 at one
// bit), embedded JPEG and PNG, OS/2's 24-bit run lengths, 64 bits per pixel.
const std::set<std::string> kQuestionableRefused = {
    "q/pal1huffmsb.bmp", "q/rgb24jpeg.bmp", "q/rgb24png.bmp", "q/rgb24rle24.bmp", "q/rgba64.bmp",
};

// Bad files that must be refused; the other bad files have harmless faults in fields the reader
// does not use (density, image size, planes, colours used) and may load. The bad run-length
// files code runs past the padded row or deltas out of the picture, and top-down run lengths are
// invalid.
const std::set<std::string> kMustFail = {
    "b/badbitcount.bmp", "b/badrle.bmp",     "b/badrle4.bmp",   "b/badrle4bis.bmp",
    "b/badrle4ter.bmp",  "b/badrlebis.bmp",  "b/badrleter.bmp", "b/badwidth.bmp",
    "b/reallybig.bmp",   "b/rletopdown.bmp", "b/shortfile.bmp",
};

struct ImageReleaser
{
    void operator()(Image* image) const { image->Release(); }
};

#ifdef VISTREL_BMP_TEST_HAVE_GUI
struct Difference
{
    bool compared = false;
    // Largest channel difference where the reference is not fully transparent (a transparent
    // pixel's colour is anyone's guess), and largest alpha difference; no alpha plane is 255.
    int colour = 0;
    int alpha = 0;
};

Difference ReferenceDifference(const QString& dir, const SuiteEntry& entry, Surface& surface)
{
    Difference out;
    const BitmapInfoHeader& header = surface.GetDisplayHeader();
    for (const QString& reference : entry.references) {
        QImage image(dir + u'/' + reference);
        if (image.isNull() || image.width() != header.biWidth || image.height() != header.biHeight)
            continue;
        image = image.convertToFormat(QImage::Format_ARGB32);
        const u8* bits = surface.LockBits();
        const u8* alpha = surface.GetAlphaDC() ? surface.LockAlpha() : nullptr;
        const u64 width = u64(header.biWidth);
        for (int y = 0; y < image.height(); ++y) {
            const u64 row = u64(image.height() - 1 - y) * width;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb want = image.pixel(x, y);
                const u8* got = bits + (row + x) * 4;
                const int gotAlpha = alpha ? alpha[row + x] : 255;
                out.alpha = std::max(out.alpha, std::abs(gotAlpha - qAlpha(want)));
                if (qAlpha(want) == 0) continue;
                out.colour = std::max({out.colour, std::abs(int(got[2]) - qRed(want)),
                                       std::abs(int(got[1]) - qGreen(want)),
                                       std::abs(int(got[0]) - qBlue(want))});
            }
        }
        out.compared = true;
        return out;
    }
    return out;
}

// Channels of other widths than 8 are widened by repeating their high bits (or narrowed by
// keeping their top 8), which may differ by one from the references' rounded rescale.
int Tolerance(Surface& surface)
{
    ImageDesc desc;
    if (!surface.GetSourceDesc(desc) || !desc.GetPixelFormat()) return 0;
    const PixelFormat& format = *desc.GetPixelFormat();
    if (format.BitsPerPixel() <= 8) return 0;
    for (u32 bits : {format.RedBits(), format.GreenBits(), format.BlueBits(), format.AlphaBits()})
        if (bits != 0 && bits != 8) return 1;
    return 0;
}
#endif

TEST(BmpSuite, FilesLoadOrFailAsTheSuiteExpects)
{
    const QString dir = SuiteDir();
    if (dir.isEmpty()) GTEST_SKIP() << "BMP Suite not found under the shared test data";
    const std::vector<SuiteEntry> entries = ReadIndex(dir);
    ASSERT_FALSE(entries.empty());
    BmpCodec codec;
    std::map<std::string, std::pair<int, int>> tally; // category: loaded, refused
    [[maybe_unused]] int exact = 0;
    for (const SuiteEntry& entry : entries) {
        const std::string name = entry.file.toStdString();
        SCOPED_TRACE(name);
        const QByteArray bytes = ReadWholeFile(dir + u'/' + entry.file);
        ASSERT_FALSE(bytes.isEmpty());
        ByteStream stream(bytes);
        std::unique_ptr<Image, ImageReleaser> image(codec.Load(&stream));
        ++(image ? tally[entry.category.toStdString()].first
                 : tally[entry.category.toStdString()].second);

        const bool good = entry.category == QStringLiteral("good");
        const bool exactExpected = good || kQuestionableExact.count(name) != 0;
        if (exactExpected) {
            EXPECT_TRUE(image);
        }
        if (kMustFail.count(name) != 0 || kQuestionableRefused.count(name) != 0) {
            EXPECT_FALSE(image);
        }
        if (!image) continue;
        Surface* surface = image->GetCurrentFrame()->GetCurrentSurface();
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->GetDisplayHeader().biWidth, entry.width);
        EXPECT_EQ(surface->GetDisplayHeader().biHeight, entry.height);
#ifdef VISTREL_BMP_TEST_HAVE_GUI
        if (exactExpected) {
            const Difference difference = ReferenceDifference(dir, entry, *surface);
            EXPECT_TRUE(difference.compared);
            const int tolerance = Tolerance(*surface);
            EXPECT_LE(difference.colour, tolerance);
            EXPECT_EQ(difference.alpha, 0);
            exact += difference.compared && difference.colour <= tolerance && difference.alpha == 0;
        }
#endif
    }
    std::string summary;
    for (const auto& [category, counts] : tally)
        summary += category + ": " + std::to_string(counts.first) + " loaded, " +
                   std::to_string(counts.second) + " refused; ";
    std::printf("BMP Suite: %s%d match their reference\n", summary.c_str(), exact);
}

} // namespace

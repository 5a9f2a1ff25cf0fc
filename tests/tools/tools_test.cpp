// End-to-end runs of vistrel-convert and vistrel-info on temporary folders.

#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_manager.h"
#include "image/bitmap.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "framework/temporary_file.h"
#include "tools/tool_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <csignal>
#include <unistd.h>

namespace {
using ToolRun = ProgramRun;

// Runs a built tool by name from VISTREL_BIN_DIR.
ToolRun Tool(const QString& name, const QStringList& arguments)
{
    return RunProgram(QStringLiteral(VISTREL_BIN_DIR "/") + name, arguments, 120000);
}

struct Tools : testing::Test
{
    TempDir temp;
    void SetUp() override
    {
        // vistrel-samples fills the fresh folder with the sample pictures the tests read, such as
        // scene.bmp and sprite.tga. A fatal failure here keeps the test body from running.
        ASSERT_EQ(Tool("vistrel-samples", {temp.Path()}).exitCode, 0);
    }
    ToolRun Convert(QStringList arguments) { return Tool("vistrel-convert", arguments); }
};

// RGB PSNR of two pictures of the same size, through the loaders the browser uses.
double Psnr(const QString& a, const QString& b)
{
    // Loads both files through a fresh provider manager and compares the current surface of each
    // one's current frame, then releases both images before the manager. Returns -1 when either
    // file fails to load or the sizes differ, and 99 for identical pixels, so a case that demands
    // 99 means lossless.
    ProviderManager* manager = CreateProviderManager();
    Image* first = nullptr;
    Image* second = nullptr;
    if (Item* item = LocateItem(*manager, a))
        first = LoadItemImage(*item);
    if (Item* item = LocateItem(*manager, b))
        second = LoadItemImage(*item);
    double psnr = -1;
    if (first && second) {
        const Bitmap* x = first->GetCurrentFrame()->GetCurrentSurface()->GetDC();
        const Bitmap* y = second->GetCurrentFrame()->GetCurrentSurface()->GetDC();
        if (x->Width() == y->Width() && x->Height() == y->Height()) {
            double sum = 0;
            // u64 keeps Width x Height from overflowing before the 4-byte index multiplies it.
            const u64 pixels = u64(x->Width()) * x->Height();
            for (u64 i = 0; i < pixels; ++i) {
                for (int c = 0; c < 3; ++c) {
                    // Bits() is read as Width x Height pixels of 4 bytes each. Only the first
                    // three bytes of each pixel are summed, so the fourth byte never counts.
                    const double d = double(x->Bits()[i * 4 + c]) - y->Bits()[i * 4 + c];
                    sum += d * d;
                }
            }
            const double mse = sum / (pixels * 3.0);
            // PSNR = 10 log10(255 x 255 / MSE): an MSE of 10 gives 10 x log10(6502.5), about 38.1
            // dB.
            psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
        }
    }
    if (first)
        first->Release();
    if (second)
        second->Release();
    manager->Release();
    return psnr;
}
} // namespace

TEST_F(Tools, UsageErrorsExitWithTwo)
{
    const QString source = temp / "scene.bmp";
    // Each of these is a usage error: no input, an unknown option, a non-numeric --mips, --name
    // with two inputs, a negative timeout, or -o with no folder.
    const QList<QStringList> cases = {
        {},
        {"--bogus", source},
        {"--mips", "many", source},
        {"--name", "x.t", source, temp / "sprite.tga"},
        {"--timeout", "-1", source},
        {"-o"},
    };
    for (const QStringList& arguments : cases)
        EXPECT_EQ(Convert(arguments).exitCode, 2) << arguments.join(' ').toStdString();

    // BMP loads but cannot be saved, so asking for it as the output format is a usage error.
    const ToolRun bmp = Convert({"--format", "BMP", source});
    EXPECT_EQ(bmp.exitCode, 2);
    EXPECT_TRUE(bmp.err.contains("MRT")) << bmp.err.toStdString(); // names the formats that save
    // An unknown pixel format or compression is answered with the valid names, R8G8B8A8 and DXT5
    // among them.
    const ToolRun pixel = Convert({"--pixel-format", "R9G9B9", source});
    EXPECT_EQ(pixel.exitCode, 2);
    EXPECT_TRUE(pixel.err.contains("R8G8B8A8")) << pixel.err.toStdString();
    const ToolRun compression = Convert({"--compression", "dxt9", source});
    EXPECT_EQ(compression.exitCode, 2);
    EXPECT_TRUE(compression.err.contains("DXT5")) << compression.err.toStdString();
}

TEST_F(Tools, ListShowsWhatEachFormatCanDo)
{
    // --list prints tab-separated id, name and abilities for each format, then the numbered pixel
    // formats and compressions.
    const ToolRun run = Convert({"--list"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("MRT\t* Morvalen Texture\tload, save")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("BMP\tWindows BMP\tload"));
    EXPECT_TRUE(run.out.contains("pixel format 4: R8G8B8A8 [32 bit color]"));
    EXPECT_TRUE(run.out.contains("compression 3: DXT5 4x compressed"));
}

TEST_F(Tools, ConvertsEveryPixelFormatAndCompression)
{
    struct Case
    {
        QStringList options;
        double minimumPsnr;
    };
    // Lossless formats must match exactly (99); each lossy case gives its own least PSNR. A pixel
    // format is named by its name or its number, "4" being R8G8B8A8 in the list, and a compression
    // by its lower-case name or its full description.
    const Case cases[] = {
        {{"--pixel-format", "R8G8B8"}, 99},
        {{"--pixel-format", "4"}, 99},
        {{"--pixel-format", "R5G6B5"}, 38},
        {{"--pixel-format", "R4G4B4A4"}, 30},
        {{"--pixel-format", "R5G5B5A1"}, 36},
        {{"--compression", "dxt1"}, 33},
        {{"--compression", "dxt3", "--fast"}, 32},
        {{"--compression", "DXT5 4x compressed [16 bit color, 8 bit indexed alpha]"}, 33},
    };
    const QString source = temp / "scene.bmp";
    for (const Case& c : cases) {
        // -y lets each case replace the out/scene.t left by the case before; the output keeps the
        // input's name with a .t extension.
        const ToolRun run = Convert(QStringList{"-y", "-q", "-o", temp.MakeDir("out"), source} + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_GE(Psnr(source, temp / "out/scene.t"), c.minimumPsnr)
            << c.options.join(' ').toStdString();
    }
    // Through the library reader too, with a name of our own and the whole mip chain.
    const ToolRun run = Convert({"--name", "sprite-mips.t", "--mips", "full", "--compression", "dxt5",
                             temp / "sprite.tga"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // A full chain halves 128 down to 1: 128, 64, 32, 16, 8, 4, 2, 1, which is eight levels.
    EXPECT_TRUE(run.err.contains("128 x 128, 8 levels")) << run.err.toStdString();
    EXPECT_GE(Psnr(temp / "sprite.tga", temp / "sprite-mips.t"), 30);

    // --pow2 brings 300 x 200 to 256 x 128, with both sides going down to a power of two, as the
    // info output below checks.
    ASSERT_EQ(Convert({"--pow2", temp / "scene-300x200.tga"}).exitCode, 0);
    const ToolRun info = Tool("vistrel-info", {"--json", temp / "scene-300x200.t"});
    ASSERT_EQ(info.exitCode, 0);
    // --json prints one object; its dimensions read WIDTH x HEIGHT @ BITS.
    const QJsonObject object = QJsonDocument::fromJson(info.out.toUtf8()).object();
    EXPECT_EQ(object["dimensions"].toString(), "256 x 128 @ 32");
    EXPECT_EQ(object["formats"].toArray().first().toString(), "MRT");
    EXPECT_EQ(object["type"].toString(), "Morvalen texture");
}

TEST_F(Tools, ExistingOutputsAreKeptUnlessReplaced)
{
    const QString source = temp / "scene.bmp";
    const QString target = temp / "scene.t";
    temp.WriteFile("scene.t", "old contents");
    // Without -y an existing output is skipped and reported on stderr, and the run still succeeds.
    const ToolRun skipped = Convert({source});
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_TRUE(skipped.err.contains("skipped"));
    EXPECT_EQ(ReadWholeFile(target), "old contents");

    // A save that fails (more levels than the size allows) leaves the old file and no partial one.
    const ToolRun failed = Convert({"-y", "--mips", "12", source});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(ReadWholeFile(target), "old contents");
    // No file name in the folder, hidden ones included, may still contain .tmp.
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::Hidden | QDir::Files).filter(".tmp").size(), 0);

    EXPECT_EQ(Convert({"-y", source}).exitCode, 0);
    EXPECT_NE(ReadWholeFile(target), "old contents");
    // A missing input fails with 1, not with the usage code 2.
    EXPECT_EQ(Convert({temp / "missing.bmp"}).exitCode, 1);
}

// The temporary file of a conversion used to be ".NAME.PID.tmp", opened through any link at
// that name: a link planted there for the next process ids would have had the converter
// overwrite the file it points to. Now nothing is written through it.
TEST_F(Tools, APlantedLinkDoesNotRedirectTheWrite)
{
    TempDir other;
    const QString victim = other.WriteFile(QStringLiteral("victim"), "PRECIOUS");
    // This file holds the last process id the kernel handed out in this namespace; the converter's
    // id would come after it.
    QFile lastPid(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    ASSERT_TRUE(lastPid.open(QIODevice::ReadOnly));
    const int last = lastPid.readAll().trimmed().toInt();
    // 200 links, one for each of the next process ids, each at the old temporary name and pointing
    // to victim in another folder.
    for (int pid = last + 1; pid <= last + 200; ++pid)
        ASSERT_TRUE(QFile::link(victim, temp / QStringLiteral(".scene.t.%1.tmp").arg(pid)));
    const ToolRun run = Convert({temp / "scene.bmp"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadWholeFile(victim), QByteArray("PRECIOUS"));
    // The output must be a regular file, not one of the links, and must hold a real texture of
    // over 1000 bytes.
    EXPECT_FALSE(QFileInfo(temp / "scene.t").isSymLink());
    EXPECT_GT(QFileInfo(temp / "scene.t").size(), 1000);
}

// A conversion stopped by a signal while it writes removes its temporary file and still dies
// of that signal.
TEST_F(Tools, AnEndingSignalRemovesTheTemporaryFile)
{
    // A picture big enough that its DXT5 chain takes a while to encode.
    constexpr int kSide = 2048;
    // A 24-bit BMP: the 14-byte file header and the 40-byte info header make the offset of 54 at
    // which the pixels start. Rows of 2048 x 3 = 6144 bytes are a multiple of 4, so no row padding
    // is needed.
    QByteArray bmp("BM");
    const u32 pixelBytes = kSide * kSide * 3;
    // File size, the two reserved words as one zero, pixel offset, info header size, width and
    // height.
    for (u32 value : {54 + pixelBytes, 0u, 54u, 40u, u32(kSide), u32(kSide)})
        bmp.append(reinterpret_cast<const char*>(&value), 4);
    // One plane, 24 bits per pixel.
    bmp.append("\x01\x00\x18\x00", 4);
    // No compression, the pixel byte count, 2835 pixels per metre both ways, and zero palette
    // counts.
    for (u32 value : {0u, pixelBytes, 2835u, 2835u, 0u, 0u})
        bmp.append(reinterpret_cast<const char*>(&value), 4);
    QByteArray pixels(pixelBytes, Qt::Uninitialized);
    // A linear congruential generator with a fixed seed gives the same noisy picture on each run.
    // The top byte is taken because the low bits of such a generator repeat quickly.
    u32 seed = 12345;
    for (char& c : pixels) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    bmp.append(pixels);
    const QString source = temp.WriteFile(QStringLiteral("big.bmp"), bmp);

    // Each of the three signals is tried on a fresh conversion.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess convert;
        convert.start(QStringLiteral(VISTREL_BIN_DIR "/vistrel-convert"),
                      {"-q", "--pixel-format", "R8G8B8A8", "--compression", "dxt5", "--mips",
                       "full", source});
        ASSERT_TRUE(convert.waitForStarted());
        // Waits for the temporary file to appear, then interrupts the conversion.
        bool seen = false;
        // Polls about once a millisecond, up to 30000 times, and stops early once a hidden
        // temporary file named after big.t appears or the converter exits.
        for (int i = 0; i < 30000 && !seen && convert.state() == QProcess::Running; ++i) {
            seen = !QDir(temp.Path()).entryList({".big.t.*"}, QDir::Hidden | QDir::Files).isEmpty();
            if (!seen) ::usleep(1000);
        }
        // If the converter finished before any temporary file was seen, there is nothing to
        // interrupt.
        ASSERT_TRUE(seen);
        ::kill(pid_t(convert.processId()), signal);
        ASSERT_TRUE(convert.waitForFinished(60000));
        // QProcess reports CrashExit when the process ended by a signal, so the converter must end
        // by that signal after its cleanup rather than exit normally.
        EXPECT_EQ(convert.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(QDir(temp.Path()).entryList({".big.t.*"}, QDir::Hidden | QDir::Files).isEmpty());
        // Neither the temporary file nor a finished big.t may remain.
        EXPECT_FALSE(QFileInfo::exists(temp / "big.t"));
    }
}

TEST_F(Tools, InfoDescribesFilesAndTheirFormats)
{
    const ToolRun run = Tool("vistrel-info", {temp / "scene-565.bmp", temp / "palette.bmp"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("dimensions:  128 x 128 @ 16")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("description: Uncompressed"));
    EXPECT_TRUE(run.out.contains("formats:     BMP, Microsoft Windows Bitmap"));
    EXPECT_TRUE(run.out.contains("layout:      8 bit (paletted)"));
    // The decoder's line, whatever this machine allows; the log speaks only when it is weaker.
    const qsizetype decoder = run.out.indexOf("  decoder:     ");
    ASSERT_GE(decoder, 0) << run.out.toStdString();
    // The full line names every kind of confinement; any other decoder line must start with weaker
    // confinement.
    const bool full = run.out.mid(decoder).startsWith(
        "  decoder:     confined (sandbox, system-call filter, memory and CPU limits)\n");
    EXPECT_TRUE(full || run.out.mid(decoder).startsWith("  decoder:     weaker confinement: no "));
    // The stderr note about the decoder appears exactly when confinement is not full.
    EXPECT_EQ(run.err.contains("the image decoder runs with"), !full) << run.err.toStdString();
    // A missing file exits with 1.
    EXPECT_EQ(Tool("vistrel-info", {temp / "nothing"}).exitCode, 1);
}

TEST_F(Tools, InfoFailsOnFilesWithoutAPictureAndTakesNamesAfterTheEndOfOptions)
{
    // A copy of palette.bmp under a .png name that begins with a dash.
    QFile::copy(temp / "palette.bmp", temp / "-x.png");
    QFile garbage(temp / "notes.txt");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture at all\n");
    garbage.close();

    // -- ends the options, and the file is read from its BMP content despite the .png name: 96 x
    // 64 at 8 bits.
    const ToolRun dashed = Tool("vistrel-info", {"--json", "--", temp / "-x.png"});
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err.toStdString();
    const QJsonObject picture = QJsonDocument::fromJson(dashed.out.toUtf8()).object();
    EXPECT_EQ(picture["dimensions"].toString(), QStringLiteral("96 x 64 @ 8"));
    // A described file has no error field.
    EXPECT_TRUE(picture["error"].isNull());

    // With several files, --json prints one object per line, failures included, and the exit code
    // is 1 if any file fails.
    const ToolRun run = Tool("vistrel-info", {"--json", temp / "notes.txt", temp / "nothing"});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.out.trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(lines[0].toUtf8()).object()["error"].toString(),
              QStringLiteral("no image format reads this file"));
    EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8()).object()["error"].toString(),
              QStringLiteral("not found"));
}

TEST_F(Tools, InfoAndTheLogSayWhenTheDecoderRunsWithoutItsSandbox)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A bubblewrap path that cannot exist, so the decoder runs without its sandbox.
    environment.insert("VISTREL_BUBBLEWRAP", "/nonexistent/bwrap");
    const QString bin = QStringLiteral(VISTREL_BIN_DIR "/vistrel-info");
    // The first file crashes the decoder, so the second needs a new one: the log still hears it
    // once.
    const QString crash = QStringLiteral(VISTREL_FREEIMAGE_FIXTURES "/psd-bit-flips-crash.psd");
    const ProgramRun text = RunProgram(bin, {crash, temp / "sprite.tga"}, 120000, {}, environment);
    // The crashing file holds no picture, so the run fails; the second file is still described.
    ASSERT_EQ(text.exitCode, 1) << text.err.toStdString();
    // One decoder line for each file named, two in all.
    EXPECT_EQ(text.out.count("  decoder:     weaker confinement: no sandbox (bubblewrap is not "
                             "installed)\n"),
              2)
        << text.out.toStdString();
    EXPECT_EQ(text.err,
              "vistrel: the image decoder runs with weaker confinement: no sandbox (bubblewrap "
              "is not installed)\n");

    const ProgramRun json =
        RunProgram(bin, {"--json", temp / "sprite.tga"}, 120000, {}, environment);
    ASSERT_EQ(json.exitCode, 0);
    const QJsonObject decoder =
        QJsonDocument::fromJson(json.out.toUtf8()).object()["decoder"].toObject();
    // The JSON gives the same facts as fields: confinement is weaker, and missing lists only the
    // sandbox.
    EXPECT_EQ(decoder["confinement"].toString(), "weaker");
    EXPECT_EQ(decoder["missing"].toArray(), QJsonArray{"sandbox"});
}

namespace {
// The shared helper that puts a finished temporary file in place: only an agreed replacement
// may overwrite, and a refused rename leaves both files as they were.
TEST(RenameIntoPlace, ReplacesOnlyWhenAllowed)
{
    TempDir temp;
    const QString target = temp.WriteFile(QStringLiteral("a.t"), "OLD");
    // TemporaryNameFor gives a hidden name beginning with ".a.t.", the same pattern the signal
    // test looks for.
    const QString first = temp.WriteFile(TemporaryNameFor(QStringLiteral("a.t")), "NEW");
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral(".a.t.")));
    QString why;
    // With replacement refused and the target present, the rename fails, fills in why, and leaves
    // both files untouched.
    EXPECT_FALSE(RenameIntoPlace(first, target, false, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(ReadWholeFile(target), QByteArray("OLD"));
    EXPECT_EQ(ReadWholeFile(first), QByteArray("NEW"));
    // When replacement is allowed, the rename replaces the target and the temporary name is gone.
    EXPECT_TRUE(RenameIntoPlace(first, target, true));
    EXPECT_EQ(ReadWholeFile(target), QByteArray("NEW"));
    EXPECT_FALSE(QFileInfo::exists(first));
    // Any source name works, and with no target present the rename succeeds even without leave to
    // replace.
    const QString second = temp.WriteFile(QStringLiteral("b.tmp"), "B");
    EXPECT_TRUE(RenameIntoPlace(second, temp / QStringLiteral("b.t"), false));
    EXPECT_EQ(ReadWholeFile(temp / QStringLiteral("b.t")), QByteArray("B"));
}
} // namespace

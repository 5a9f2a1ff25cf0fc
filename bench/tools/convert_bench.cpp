// Converting a 4096 x 4096 RGBA picture into DXT1 and DXT5 blocks with the full mip chain: the
// wall time of the whole vistrel-convert process (PNG load through the decoder process, mip
// chain, encoding, writing) at both encoder levels, against the DDS writers Debian offers,
// nvcompress in its fast mode and ImageMagick's cluster fit. The picture is a tiling of the Kodak
// pictures with their alpha, the same every run. Each conversion runs once an iteration.
//
// The counters compare level 0 with the picture: RGB PSNR over every pixel, over the pixels
// whose alpha is 128 or more, and over the 4 x 4 blocks made only of such pixels; for DXT5 the
// alpha PSNR, for DXT1 the share of pixels whose one-bit alpha agrees with the picture's.
// Vistrel's DXT1 keeps alpha as one bit (below 128 is transparent black, in three-colour blocks)
// while nvcompress -bc1 drops it, so for DXT1 only the blocks that are opaque in the picture hold
// the same job for every encoder; the goals use that figure for DXT1 and every pixel for DXT5.
//
// After the run a summary gives the median times, the ratios and whether the goals are met:
//   fast level:    faster than nvcompress -fast with a PSNR at least as high;
//   quality level: at least 5 x faster than ImageMagick's cluster fit, PSNR at least as high.
// A peer that is not installed is skipped with a message (scripts/install-deps --bench adds it).

#include "level_psnr.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr u32 kSide = 4096;
constexpr u32 kTile = 512;

enum class Tool
{
    VistrelFast,
    VistrelQuality,
    NvcompressFast,
    ImageMagickClusterFit,
};

const char* ToolName(Tool tool)
{
    switch (tool) {
    case Tool::VistrelFast:
        return "vistrel-convert --fast";
    case Tool::VistrelQuality:
        return "vistrel-convert";
    case Tool::NvcompressFast:
        return "nvcompress -fast";
    case Tool::ImageMagickClusterFit:
        return "ImageMagick cluster fit";
    }
    return "";
}

bool IsDxt1(int format)
{
    return format == 1;
}

QString WorkDir()
{
    return QStringLiteral(VISTREL_BINARY_DIR "/convert_bench");
}

QString SourcePath()
{
    return WorkDir() + QStringLiteral("/kodak_tiles_4096.png");
}

// The source picture: 8 x 8 tiles, each the centre 512 x 512 of a Kodak picture with its alpha,
// the 24 pictures in name order and again from the start.
struct Source
{
    std::vector<u32> pixels; // 0xAARRGGBB, what the PNG holds
    QString error;
};

const Source& TheSource()
{
    static Source source = [] {
        Source s;
        const QDir dir(QStringLiteral(VISTREL_SHARED_DIR "/bench-images/kodak-alpha"));
        const QStringList names = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        std::vector<QImage> pictures;
        for (const QString& name : names) {
            QImage image = QImage(dir.filePath(name)).convertToFormat(QImage::Format_ARGB32);
            if (image.width() >= int(kTile) && image.height() >= int(kTile))
                pictures.push_back(std::move(image));
        }
        if (pictures.empty()) {
            s.error = QStringLiteral("no pictures in %1 (../shared absent?)").arg(dir.path());
            return s;
        }
        QImage tiled(int{kSide}, int{kSide}, QImage::Format_ARGB32);
        for (u32 ty = 0; ty < kSide / kTile; ++ty)
            for (u32 tx = 0; tx < kSide / kTile; ++tx) {
                const QImage& p = pictures[(ty * (kSide / kTile) + tx) % pictures.size()];
                const int x0 = (p.width() - int(kTile)) / 2;
                const int y0 = (p.height() - int(kTile)) / 2;
                for (u32 y = 0; y < kTile; ++y)
                    std::memcpy(tiled.scanLine(int(ty * kTile + y)) + tx * kTile * 4,
                                p.constScanLine(y0 + int(y)) + x0 * 4, kTile * 4);
            }
        QDir().mkpath(WorkDir());
        // Written under another name and renamed, so no reader ever sees half a picture.
        const QString partial = SourcePath() + QStringLiteral(".part");
        if (!tiled.save(partial, "PNG") ||
            ::rename(partial.toLocal8Bit().constData(), SourcePath().toLocal8Bit().constData())) {
            s.error = QStringLiteral("cannot write ") + SourcePath();
            return s;
        }
        s.pixels.resize(size_t(kSide) * kSide);
        for (u32 y = 0; y < kSide; ++y)
            std::memcpy(s.pixels.data() + size_t(y) * kSide, tiled.constScanLine(int(y)),
                        size_t(kSide) * 4);
        return s;
    }();
    return source;
}

// The first of the names found on PATH; empty when none is.
std::string FindProgram(std::initializer_list<const char*> names)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (const char* name : names) {
        size_t begin = 0;
        while (begin <= dirs.size()) {
            const size_t end = std::min(dirs.find(':', begin), dirs.size());
            const std::string candidate = dirs.substr(begin, end - begin) + "/" + name;
            if (end > begin && ::access(candidate.c_str(), X_OK) == 0) return candidate;
            begin = end + 1;
        }
    }
    return {};
}

struct Command
{
    std::vector<std::string> argv; // empty: the program is missing
    QString output;
    std::string missing;
};

Command CommandFor(Tool tool, int format)
{
    const std::string in = SourcePath().toStdString();
    const char* ext = tool == Tool::VistrelFast || tool == Tool::VistrelQuality ? ".t" : ".dds";
    const std::string name = std::string(tool == Tool::VistrelFast      ? "vistrel_fast"
                                         : tool == Tool::VistrelQuality ? "vistrel_quality"
                                         : tool == Tool::NvcompressFast ? "nvcompress_fast"
                                                                        : "imagemagick_cluster") +
                             (IsDxt1(format) ? "_dxt1" : "_dxt5") + ext;
    Command c;
    c.output = WorkDir() + "/" + QString::fromStdString(name);
    const std::string out = c.output.toStdString();
    switch (tool) {
    case Tool::VistrelFast:
    case Tool::VistrelQuality:
        c.argv = {VISTREL_CONVERT_PATH,
                  "-q",
                  "-y",
                  "-o",
                  WorkDir().toStdString(),
                  "--name",
                  name,
                  "--compression",
                  IsDxt1(format) ? "dxt1" : "dxt5",
                  "--mips",
                  "full"};
        if (tool == Tool::VistrelFast) c.argv.push_back("--fast");
        c.argv.push_back(in);
        break;
    case Tool::NvcompressFast: {
        const std::string program = FindProgram({"nvcompress"});
        if (program.empty()) {
            c.missing = "nvcompress not installed (scripts/install-deps --bench), skipped";
            break;
        }
        c.argv = {program, "-silent", "-nocuda", "-fast", IsDxt1(format) ? "-bc1" : "-bc3",
                  in,      out};
        break;
    }
    case Tool::ImageMagickClusterFit: {
        // ImageMagick 6 itself, not whatever else may answer to "convert" first on PATH.
        const std::string program = FindProgram({"convert-im6.q16", "convert-im6", "convert"});
        if (program.empty()) {
            c.missing = "ImageMagick not installed (scripts/install-deps --bench), skipped";
            break;
        }
        c.argv = {program,   in,
                  "-define", IsDxt1(format) ? "dds:compression=dxt1" : "dds:compression=dxt5",
                  "-define", "dds:cluster-fit=true",
                  "-define", "dds:mipmaps=12",
                  out};
        break;
    }
    }
    return c;
}

// Runs the command with its output in a log file; the wall time in seconds, nothing when it
// could not start or did not exit with 0.
std::optional<double> Run(const Command& command, const QString& log)
{
    std::vector<char*> argv;
    for (const std::string& a : command.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string logPath = log.toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::chrono::duration<double>(end - start).count();
}

struct Result
{
    std::vector<double> seconds; // one a repetition
    std::optional<LevelError> error;
};

std::map<std::pair<int, Tool>, Result>& Results()
{
    static std::map<std::pair<int, Tool>, Result> results;
    return results;
}

void BM_Convert(benchmark::State& state, Tool tool, int format)
{
    const Command command = CommandFor(tool, format);
    if (command.argv.empty()) {
        state.SkipWithError(command.missing.c_str());
        return;
    }
    const Source& source = TheSource();
    if (!source.error.isEmpty()) {
        state.SkipWithError(source.error.toStdString().c_str());
        return;
    }
    const QString log = command.output + QStringLiteral(".log");
    Result& result = Results()[{format, tool}];
    for (auto _ : state) {
        QFile::remove(command.output);
        const std::optional<double> seconds = Run(command, log);
        if (!seconds) {
            state.SkipWithError(("failed, see " + log.toStdString()).c_str());
            return;
        }
        state.SetIterationTime(*seconds);
        result.seconds.push_back(*seconds);
    }
    if (!result.error) {
        DecodedLevel level;
        QString why;
        const bool decoded = tool == Tool::VistrelFast || tool == Tool::VistrelQuality
                                 ? DecodeTextureLevelZero(command.output, level, why)
                                 : DecodeDdsLevelZero(command.output, level, why);
        if (!decoded || level.width != kSide || level.height != kSide) {
            state.SkipWithError((decoded ? QStringLiteral("level 0 is not 4096 x 4096") : why)
                                    .toStdString()
                                    .c_str());
            return;
        }
        result.error = CompareLevel(source.pixels.data(), level.pixels.data(), kSide, kSide);
    }
    state.counters["PSNR_rgb"] = result.error->rgbDb;
    state.counters["PSNR_rgb_a128"] = result.error->rgbVisibleDb;
    state.counters["PSNR_rgb_opaque_blocks"] = result.error->rgbOpaqueBlockDb;
    if (IsDxt1(format))
        state.counters["alpha_bit_match"] = result.error->alphaBitMatch;
    else
        state.counters["PSNR_alpha"] = result.error->alphaDb;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The PSNR a format's goals compare (see the top of the file).
double GoalPsnr(int format, const LevelError& e)
{
    return IsDxt1(format) ? e.rgbOpaqueBlockDb : e.rgbDb;
}

void PrintSummary()
{
    const auto& results = Results();
    if (results.empty()) return;
    std::printf(
        "\nConversion summary: median wall time; ratio: a peer's time over the Vistrel level its "
        "goal\n"
        "names; PSNR in dB (a>=128: pixels with alpha 128 or more; opaque-b: blocks of such\n"
        "pixels); alpha: PSNR for DXT5, pixels whose one-bit alpha agrees for DXT1\n");
    std::printf("%-5s %-24s %4s %8s %7s %9s %9s %9s %9s\n", "", "tool", "runs", "time s", "ratio",
                "PSNR rgb", "a>=128", "opaque-b", "alpha");
    for (const auto& [key, r] : results) {
        if (r.seconds.empty() || !r.error) continue;
        // Peers against the Vistrel level their goal names; Vistrel's levels against nvcompress.
        const Tool base = key.second == Tool::ImageMagickClusterFit ? Tool::VistrelQuality
                          : key.second == Tool::NvcompressFast      ? Tool::VistrelFast
                                                                    : key.second;
        const auto b = results.find({key.first, base});
        std::string ratio;
        if (base != key.second && b != results.end() && !b->second.seconds.empty())
            ratio = QString::number(Median(r.seconds) / Median(b->second.seconds), 'f', 2)
                        .toStdString();
        const std::string alpha =
            IsDxt1(key.first)
                ? QString::number(100 * r.error->alphaBitMatch, 'f', 1).toStdString() + "%"
                : QString::number(r.error->alphaDb, 'f', 2).toStdString();
        std::printf("%-5s %-24s %4zu %8.2f %7s %9.2f %9.2f %9.2f %9s\n",
                    IsDxt1(key.first) ? "DXT1" : "DXT5", ToolName(key.second), r.seconds.size(),
                    Median(r.seconds), ratio.c_str(), r.error->rgbDb, r.error->rgbVisibleDb,
                    r.error->rgbOpaqueBlockDb, alpha.c_str());
    }
    for (int format : {1, 5}) {
        const char* fname = IsDxt1(format) ? "DXT1" : "DXT5";
        const struct
        {
            Tool ours, peer;
            double minRatio;
            const char* what;
        } goals[] = {
            {Tool::VistrelFast, Tool::NvcompressFast, 1.0, "fast level vs nvcompress -fast"},
            {Tool::VistrelQuality, Tool::ImageMagickClusterFit, 5.0,
             "quality level vs ImageMagick cluster fit"}};
        for (const auto& g : goals) {
            const auto ours = results.find({format, g.ours});
            const auto peer = results.find({format, g.peer});
            if (ours == results.end() || peer == results.end() || ours->second.seconds.empty() ||
                peer->second.seconds.empty() || !ours->second.error || !peer->second.error) {
                std::printf("%s %s: not measured\n", fname, g.what);
                continue;
            }
            const double ratio = Median(peer->second.seconds) / Median(ours->second.seconds);
            const double ourDb = GoalPsnr(format, *ours->second.error);
            const double peerDb = GoalPsnr(format, *peer->second.error);
            const bool met = ratio > g.minRatio && ourDb >= peerDb;
            std::printf("%s %s: %.2f x faster (goal %s%.0f x), PSNR %.2f vs %.2f dB: %s\n", fname,
                        g.what, ratio, g.minRatio > 1 ? "" : "over ", g.minRatio, ourDb, peerDb,
                        met ? "met" : "MISSED");
        }
    }
}

struct Registration
{
    Registration()
    {
        const struct
        {
            Tool tool;
            const char* name;
        } tools[] = {{Tool::VistrelFast, "VistrelFast"},
                     {Tool::NvcompressFast, "NvcompressFast"},
                     {Tool::VistrelQuality, "VistrelQuality"},
                     {Tool::ImageMagickClusterFit, "ImageMagickClusterFit"}};
        // ImageMagick's cluster fit takes minutes a conversion: it comes last and runs once,
        // whatever --benchmark_repetitions asks of the others.
        for (bool slow : {false, true})
            for (int format : {1, 5})
                for (const auto& t : tools) {
                    if ((t.tool == Tool::ImageMagickClusterFit) != slow) continue;
                    const std::string name = std::string("BM_Convert4096") +
                                             (IsDxt1(format) ? "Dxt1/" : "Dxt5/") + t.name;
                    benchmark::internal::Benchmark* b =
                        benchmark::RegisterBenchmark(name.c_str(), BM_Convert, t.tool, format)
                            ->Unit(benchmark::kMillisecond)
                            ->UseManualTime()
                            ->Iterations(1);
                    if (slow) b->Repetitions(1);
                }
    }
} registration;

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}

// Loading a 4096 x 4096 DirectDraw surface with its full mip chain (13 levels) in BC1, BC3 and
// BC7 through Vistrel's codec, against reading the file's bytes alone and, for BC1 and BC3,
// against the library's own load of the same file in process (FreeImage_LoadFromMemory, which
// reads level 0 only). Every load starts from the file: the bytes are read each iteration.
//
// Goals: BC1 and BC3 loads faster than the library's; BC7 decodes at least 100 Mpixels/s on one
// thread (Load/bc7/threads:1; the counter counts the pixels of every level).
//
// The files are written once per run to the build folder: BC1 and BC3 by Vistrel's encoder (its
// fast level) from a picture with gradients, noise and a varying alpha, each level a 2 x 2 box
// filter of the one above; BC7 from blocks of each of the eight modes in turn with random fields,
// as no encoder is at hand, so that every mode's decode is timed alike.

#include "formats/dds/dds_codec.h"
#include "formats/texture/dxt/dxt.h"
#include "framework/memory_stream.h"
#include "image/image.h"
#include "image/parallel_rows.h"

#include <benchmark/benchmark.h>
#include <FreeImage.h>
#include <QByteArray>
#include <QFile>
#include <QString>

#include <random>
#include <vector>

namespace {

constexpr u32 kSide = 4096;
constexpr u32 kLevels = 13;

enum Kind : int
{
    kBc1,
    kBc3,
    kBc7
};

const char* KindName(int kind)
{
    return kind == kBc1 ? "bc1" : (kind == kBc3 ? "bc3" : "bc7");
}

QString Path(int kind)
{
    return QStringLiteral(VISTREL_BINARY_DIR "/dds_bench_%1.dds").arg(KindName(kind));
}

void Le32(QByteArray& b, u32 v)
{
    b.append(char(v)).append(char(v >> 8)).append(char(v >> 16)).append(char(v >> 24));
}

QByteArray Header(int kind)
{
    QByteArray f("DDS ");
    for (u32 v : {124u, 0x21007u, kSide, kSide, 0u, 0u, kLevels})
        Le32(f, v);
    f.append(QByteArray(44, 0));
    const char* code = kind == kBc1 ? "DXT1" : (kind == kBc3 ? "DXT5" : "DX10");
    Le32(f, 32);
    Le32(f, 0x4);
    f.append(code, 4);
    for (u32 v : {0u, 0u, 0u, 0u, 0u, 0x401008u, 0u, 0u, 0u, 0u})
        Le32(f, v);
    if (kind == kBc7) {
        for (u32 v : {98u, 3u, 0u, 1u, 0u})
            Le32(f, v);
    }
    return f;
}

// 0xAARRGGBB pixels with gradients, noise and a varying alpha.
std::vector<u32> Picture()
{
    std::vector<u32> out(u64(kSide) * kSide);
    std::mt19937 rng(7);
    for (u32 y = 0; y < kSide; ++y) {
        for (u32 x = 0; x < kSide; ++x) {
            const u32 noise = rng() & 15;
            out[u64(y) * kSide + x] =
                u32(((x * 3 + y) >> 6) & 0xFF) << 24 | u32((((x + y) >> 5) + noise) & 0xFF) << 16 |
                u32(((y >> 4) + noise) & 0xFF) << 8 | u32(((x >> 4) + noise) & 0xFF);
        }
    }
    return out;
}

std::vector<u32> HalfSize(const std::vector<u32>& src, u32 side)
{
    const u32 half = side / 2;
    std::vector<u32> out(u64(half) * half);
    for (u32 y = 0; y < half; ++y) {
        for (u32 x = 0; x < half; ++x) {
            u32 packed = 0;
            for (u32 c = 0; c < 32; c += 8) {
                u32 sum = 2;
                for (u32 k = 0; k < 4; ++k)
                    sum += src[u64(2 * y + k / 2) * side + 2 * x + k % 2] >> c & 0xFF;
                packed |= (sum / 4) << c;
            }
            out[u64(y) * half + x] = packed;
        }
    }
    return out;
}

QByteArray Bc7Blocks(u64 count, std::mt19937& rng)
{
    QByteArray out(qsizetype(count * 16), 0);
    for (u64 i = 0; i < count; ++i) {
        u8* block = reinterpret_cast<u8*>(out.data()) + i * 16;
        for (int k = 0; k < 16; ++k)
            block[k] = u8(rng());
        // Mode m: m zero bits, then a one.
        const u32 mode = u32(i % 8);
        block[0] = u8((block[0] & ~((2u << mode) - 1)) | (1u << mode));
    }
    return out;
}

// Writes the three files once per run.
bool MakeFiles()
{
    static const bool made = [] {
        std::vector<u32> level = Picture();
        QByteArray files[3] = {Header(kBc1), Header(kBc3), Header(kBc7)};
        std::mt19937 rng(11);
        for (u32 l = 0, side = kSide; l < kLevels; ++l, side /= 2) {
            for (int kind : {kBc1, kBc3}) {
                const DxtFormat format = kind == kBc1 ? DxtFormat::Dxt1 : DxtFormat::Dxt5;
                QByteArray blocks(qsizetype(DxtEncodedSize(side, side, format)), 0);
                if (!EncodeDxt({level.data(), side, side, size_t(side) * 4, true}, format,
                               DxtLevel::Fast, 0, reinterpret_cast<u8*>(blocks.data())))
                    return false;
                files[kind] += blocks;
            }
            files[kBc7] += Bc7Blocks(u64((side + 3) / 4) * ((side + 3) / 4), rng);
            if (side > 1) level = HalfSize(level, side);
        }
        for (int kind : {kBc1, kBc3, kBc7}) {
            QFile file(Path(kind));
            if (!file.open(QIODevice::WriteOnly) || file.write(files[kind]) != files[kind].size())
                return false;
        }
        return true;
    }();
    return made;
}

QByteArray ReadFile(int kind)
{
    QFile file(Path(kind));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pixels of every level of the chain.
double ChainPixels()
{
    double pixels = 0;
    for (u32 side = kSide; side >= 1; side /= 2)
        pixels += double(side) * side;
    return pixels;
}

void BM_ReadBytes(benchmark::State& state)
{
    if (!MakeFiles()) state.SkipWithError("the files could not be written");
    for (auto _ : state) {
        QByteArray bytes = ReadFile(int(state.range(0)));
        if (bytes.isEmpty()) state.SkipWithError("no file");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel(KindName(int(state.range(0))));
}
BENCHMARK(BM_ReadBytes)->Arg(kBc1)->Arg(kBc3)->Arg(kBc7)->Unit(benchmark::kMillisecond);

// range(0): the kind; range(1): worker threads, 0 for every core.
void BM_Load(benchmark::State& state)
{
    if (!MakeFiles()) state.SkipWithError("the files could not be written");
    SetParallelRowsLimit(u32(state.range(1)));
    DdsCodec codec;
    for (auto _ : state) {
        MemoryStream stream(ReadFile(int(state.range(0))), kModeRead);
        Image* image = codec.Load(&stream);
        if (!image)
            state.SkipWithError("load failed");
        else
            image->Release();
    }
    SetParallelRowsLimit(0);
    state.SetLabel(KindName(int(state.range(0))));
    state.counters["Mpixels/s"] =
        benchmark::Counter(ChainPixels() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Load)
    ->ArgsProduct({{kBc1, kBc3, kBc7}, {0, 1}})
    ->ArgNames({"kind", "threads"})
    ->Unit(benchmark::kMillisecond);

void QuietMessage(FREE_IMAGE_FORMAT, const char*) {}

void BM_LibraryLoad(benchmark::State& state)
{
    if (!MakeFiles()) state.SkipWithError("the files could not be written");
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(QuietMessage);
    for (auto _ : state) {
        QByteArray bytes = ReadFile(int(state.range(0)));
        FIMEMORY* memory =
            FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
        FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_DDS, memory, 0);
        FreeImage_CloseMemory(memory);
        if (!dib)
            state.SkipWithError("the library did not load the file");
        else
            FreeImage_Unload(dib);
    }
    FreeImage_DeInitialise();
    state.SetLabel(KindName(int(state.range(0))));
}
BENCHMARK(BM_LibraryLoad)->Arg(kBc1)->Arg(kBc3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

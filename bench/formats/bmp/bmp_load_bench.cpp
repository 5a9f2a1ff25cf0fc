// Loading a 4096 x 4096 BMP from memory, against copying the same bytes out of the stream: the
// ratio says how much the decoder and pixel conversion add to the bare read. ReadFileBytes reads
// into a buffer allocated once; ReadFileBytesFresh allocates it for every read, as a loader must
// allocate its picture. LoadBmp24 is the 24-bit bottom-up file; LoadBmp covers the other common
// layouts (bits per pixel, 1 for a top-down file).

#include "formats/bmp/bmp_codec.h"
#include "framework/memory_stream.h"
#include "image/image.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

constexpr u32 kSide = 4096;

void PutU32(char* at, u32 value)
{
    std::memcpy(at, &value, 4);
}

QByteArray MakeBmp(u32 bits, bool topDown)
{
    const u32 stride = (kSide * bits / 8 + 3) / 4 * 4;
    const u32 pixelBytes = stride * kSide;
    const u32 paletteBytes = bits == 8 ? 1024 : 0;
    const u32 offset = 54 + paletteBytes;
    QByteArray out(qsizetype(offset) + qsizetype(pixelBytes), '\0');
    char* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, u32(out.size()));
    PutU32(p + 10, offset);
    PutU32(p + 14, 40);
    PutU32(p + 18, kSide);
    PutU32(p + 22, topDown ? u32(-i32(kSide)) : kSide);
    p[26] = 1;
    p[28] = char(bits);
    for (u32 i = 0; i < paletteBytes / 4; ++i)
        PutU32(p + 54 + 4 * i, i * 0x010203u);
    u8* pixels = reinterpret_cast<u8*>(p + offset);
    for (u32 i = 0; i < pixelBytes; ++i)
        pixels[i] = u8(i * 2654435761u >> 24);
    return out;
}

const QByteArray& LargeBmp(u32 bits = 24, bool topDown = false)
{
    static std::map<std::pair<u32, bool>, QByteArray> files;
    QByteArray& bytes = files[{bits, topDown}];
    if (bytes.isEmpty()) bytes = MakeBmp(bits, topDown);
    return bytes;
}

void BM_ReadFileBytes(benchmark::State& state)
{
    const QByteArray& bytes = LargeBmp();
    QByteArray target(bytes.size(), '\0');
    for (auto _ : state) {
        MemoryStream stream(bytes, kModeRead);
        benchmark::DoNotOptimize(stream.Read(target.data(), u32(target.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

void BM_ReadFileBytesFresh(benchmark::State& state)
{
    const QByteArray& bytes = LargeBmp();
    for (auto _ : state) {
        std::unique_ptr<char[]> target(new char[std::size_t(bytes.size())]);
        MemoryStream stream(bytes, kModeRead);
        benchmark::DoNotOptimize(stream.Read(target.get(), u32(bytes.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadFileBytesFresh)->Unit(benchmark::kMillisecond);

void LoadLoop(benchmark::State& state, const QByteArray& bytes)
{
    BmpCodec codec;
    for (auto _ : state) {
        MemoryStream stream(bytes, kModeRead);
        Image* image = codec.Load(&stream);
        if (!image) {
            state.SkipWithError("load failed");
            break;
        }
        image->Release();
    }
    state.SetBytesProcessed(i64(state.iterations()) * bytes.size());
}

void BM_LoadBmp24(benchmark::State& state)
{
    LoadLoop(state, LargeBmp());
}
BENCHMARK(BM_LoadBmp24)->Unit(benchmark::kMillisecond);

void BM_LoadBmp(benchmark::State& state)
{
    LoadLoop(state, LargeBmp(u32(state.range(0)), state.range(1) != 0));
}
BENCHMARK(BM_LoadBmp)
    ->ArgNames({"bits", "topdown"})
    ->Args({24, 1})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

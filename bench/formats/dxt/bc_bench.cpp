// BC7 decoding of a 4096 x 4096 picture on one thread, beside a memcpy of the same 64 MB of
// output as the baseline; the counters give Mpixels/s. The blocks are random apart from their
// mode, which is spread evenly over the eight modes, so the mix does not favour the cheap ones.
// BC6H runs the same way for comparison.

#include "formats/texture/dxt/bc.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr u32 kSide = 4096;

std::vector<u8> Blocks(BcFormat format)
{
    std::vector<u8> blocks(BcEncodedSize(kSide, kSide, format));
    std::mt19937 rng(5);
    for (size_t at = 0; at < blocks.size(); at += 16) {
        for (size_t i = 0; i < 16; i += 4) {
            const u32 r = rng();
            std::memcpy(&blocks[at + i], &r, 4);
        }
        if (format == BcFormat::Bc7) {
            // Mode m is m zero bits and a one.
            const u32 mode = rng() % 8;
            blocks[at] = u8((blocks[at] & ~((2u << mode) - 1)) | (1u << mode));
        }
    }
    return blocks;
}

void SetPixelRate(benchmark::State& state)
{
    state.counters["Mpix/s"] = benchmark::Counter(double(kSide) * kSide / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void Decode(benchmark::State& state, BcFormat format)
{
    const std::vector<u8> blocks = Blocks(format);
    const size_t pitch = size_t(kSide) * BcPixelBytes(format);
    std::vector<u8> out(pitch * kSide);
    for (auto _ : state) {
        DecodeBc(blocks.data(), kSide, kSide, format, out.data(), pitch, 1);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixelRate(state);
}

void Bc7Decode4096(benchmark::State& state)
{
    Decode(state, BcFormat::Bc7);
}

void Bc6hDecode4096(benchmark::State& state)
{
    Decode(state, BcFormat::Bc6hUf16);
}

// The same bytes a BC7 decode writes, copied.
void MemcpyRgba4096(benchmark::State& state)
{
    const size_t bytes = size_t(kSide) * kSide * 4;
    std::vector<u8> src(bytes, 7), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
    }
    SetPixelRate(state);
}

} // namespace

BENCHMARK(MemcpyRgba4096)->Unit(benchmark::kMillisecond);
BENCHMARK(Bc7Decode4096)->Unit(benchmark::kMillisecond);
BENCHMARK(Bc6hDecode4096)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

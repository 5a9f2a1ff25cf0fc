// The image model's hot paths on a 4096 x 4096 picture, each beside a memcpy of as many bytes
// as the larger of its source and destination, in the same run. Times are wall-clock times,
// since the image model splits large pictures across threads.

#include "image/bitmap.h"
#include "image/gr_palette.h"
#include "image/mip_pyramid.h"
#include "image/parallel_rows.h"
#include "image/pixel_conversion.h"
#include "image/raster.h"
#include "image/surface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr u32 kSide = 4096;

std::vector<u8> Noise(u64 bytes)
{
    std::vector<u8> data(bytes);
    u32 state = 12345;
    for (u8& b : data) {
        state = state * 1664525u + 1013904223u;
        b = u8(state >> 24);
    }
    return data;
}

struct Layout
{
    const char* name;
    PixelFormat source;
    PixelFormat target;
};

void Convert(benchmark::State& state, PixelFormat source, PixelFormat target)
{
    const u32 srcPitch = source.RowBytes(kSide);
    const u32 dstPitch = target.RowBytes(kSide);
    const std::vector<u8> src = Noise(u64(srcPitch) * kSide);
    std::vector<u8> dst(u64(dstPitch) * kSide);
    GrPalette palette(0, 256);
    for (u32 i = 0; i < 256; ++i)
        palette.SetEntry(i, i * 0x010203u);
    const GrPalette* srcPalette = source.IsIndexed() ? &palette : nullptr;
    for (auto _ : state) {
        ConvertPixels(target, dst.data(), dstPitch, dst.size(), nullptr, 0, 0, source, src.data(),
                      srcPitch, src.size(), srcPalette, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * i64(std::max(src.size(), dst.size())));
}

void Memcpy(benchmark::State& state)
{
    const u64 bytes = u64(state.range(0));
    const std::vector<u8> src = Noise(bytes);
    std::vector<u8> dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * i64(bytes));
}

const PixelFormat kDisplay = PixelFormat::Display();

void BM_Convert24ToDisplay(benchmark::State& s) { Convert(s, PixelFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), kDisplay); }
void BM_Convert32ToDisplay(benchmark::State& s) { Convert(s, PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), kDisplay); }
void BM_Convert8IndexedToDisplay(benchmark::State& s) { Convert(s, PixelFormat(8, 0, 0, 0, 0), kDisplay); }
void BM_Convert565ToDisplay(benchmark::State& s) { Convert(s, PixelFormat(16, 0xF800, 0x7E0, 0x1F, 0), kDisplay); }
void BM_Convert32ToAlphaPlane(benchmark::State& s) { Convert(s, PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), PixelFormat::AlphaPlane()); }

Surface* MakeSurface(bool alpha)
{
    auto* surface = new Surface;
    surface->Create(kSide, kSide, alpha);
    const std::vector<u8> noise = Noise(u64(kSide) * kSide * 4);
    std::memcpy(surface->LockBits(), noise.data(), noise.size());
    surface->UnlockBits();
    if (alpha) {
        std::memcpy(surface->LockAlpha(), noise.data(), u64(kSide) * kSide);
        surface->UnlockAlpha();
    }
    return surface;
}

void BM_Composite(benchmark::State& state)
{
    Surface* surface = MakeSurface(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(surface->Composite(false));
    state.SetBytesProcessed(state.iterations() * i64(kSide) * kSide * 4);
    surface->Release();
}

void BM_MakePowerOfTwo(benchmark::State& state)
{
    // 4095 x 4095 reduces to 2048 x 2048, the worst case for a 4096-class picture.
    for (auto _ : state) {
        state.PauseTiming();
        auto* surface = new Surface;
        surface->Create(kSide - 1, kSide - 1, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(surface->MakePowerOfTwo());
        state.PauseTiming();
        surface->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * i64(kSide - 1) * (kSide - 1) * 4);
}

// The whole picture fitted into a 1920 x 1080 target at an angle in degrees.
void BM_BlitFitted(benchmark::State& state)
{
    const double angle = double(state.range(0)) * M_PI / 180.0;
    std::unique_ptr<Bitmap> source = Bitmap::Create(kSide, kSide, 32);
    const std::vector<u8> noise = Noise(source->ByteCount());
    std::memcpy(source->Bits(), noise.data(), noise.size());
    std::unique_ptr<Bitmap> target = Bitmap::Create(1920, 1080, 32);
    const double c = std::cos(angle), s = std::sin(angle);
    // Scale so that the turned square fits the target's height.
    const double scale = 1080.0 / (kSide * (std::fabs(c) + std::fabs(s)));
    const double half = kSide * scale / 2;
    auto at = [&](double x, double y) {
        return Point{i32(std::lround(960 + (x - half) * c - (y - half) * s)),
                     i32(std::lround(540 + (x - half) * s + (y - half) * c))};
    };
    const double side = kSide * scale;
    const Point destination[3] = {at(0, 0), at(side, 0), at(0, side)};
    const Rect sourceRect{0, 0, i32(kSide), i32(kSide)};
    for (auto _ : state) {
        PlgBlt(*target, destination, *source, sourceRect);
        benchmark::DoNotOptimize(target->Bits());
    }
    state.SetBytesProcessed(state.iterations() * i64(target->ByteCount()));
}

// The image view's own mapping of the same picture: fitted into a 1080 x 1080 square in the
// middle of the 1920 x 1080 pane, turned about the pane's centre by the angle in degrees (the
// turned square then overflows the pane at the top and bottom), and drawn upside down, as the
// view draws into its bitmap: a mirrored mapping.
void BM_BlitView(benchmark::State& state)
{
    const double angle = double(state.range(0)) * M_PI / 180.0;
    std::unique_ptr<Bitmap> source = Bitmap::Create(kSide, kSide, 32);
    const std::vector<u8> noise = Noise(source->ByteCount());
    std::memcpy(source->Bits(), noise.data(), noise.size());
    std::unique_ptr<Bitmap> target = Bitmap::Create(1920, 1080, 32);
    const double c = std::cos(-angle), s = std::sin(-angle);
    auto at = [&](double x, double y) {
        x -= 960;
        y -= 540;
        return Point{i32(960 + std::trunc(x * c - y * s)),
                     i32(1080 - (540 + std::trunc(x * s + y * c)))};
    };
    const Point destination[3] = {at(420, 0), at(1500, 0), at(420, 1080)};
    const Rect sourceRect{0, 0, i32(kSide), i32(kSide)};
    for (auto _ : state) {
        PlgBlt(*target, destination, *source, sourceRect);
        benchmark::DoNotOptimize(target->Bits());
    }
    state.SetBytesProcessed(state.iterations() * i64(target->ByteCount()));
}
// The smooth overview's pyramid of a 4096 x 4096 picture, every level down to 1 x 1, as the
// first smooth paint of a picture fitted far below its size makes it.
void BM_MipPyramid(benchmark::State& state)
{
    std::unique_ptr<Bitmap> source = Bitmap::Create(kSide, kSide, 32);
    const std::vector<u8> noise = Noise(source->ByteCount());
    std::memcpy(source->Bits(), noise.data(), noise.size());
    const u32 levels = MipPyramid::LevelCount(kSide, kSide);
    for (auto _ : state) {
        MipPyramid pyramid;
        benchmark::DoNotOptimize(pyramid.Level(*source, levels));
    }
    state.SetBytesProcessed(state.iterations() * i64(source->ByteCount()));
}
} // namespace

// The least time of the repetitions: on a busy machine the one least disturbed by other work.
double Least(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// Every benchmark in milliseconds of wall-clock time, with the least time beside the median.
void Timed(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Least);
}

constexpr i64 kPicture32 = i64(kSide) * kSide * 4;
BENCHMARK(Memcpy)->Arg(kPicture32)->Arg(1920 * 1080 * 4)->Apply(Timed);
BENCHMARK(BM_Convert24ToDisplay)->Apply(Timed);
BENCHMARK(BM_Convert32ToDisplay)->Apply(Timed);
BENCHMARK(BM_Convert8IndexedToDisplay)->Apply(Timed);
BENCHMARK(BM_Convert565ToDisplay)->Apply(Timed);
BENCHMARK(BM_Convert32ToAlphaPlane)->Apply(Timed);
BENCHMARK(BM_Composite)->Apply(Timed);
BENCHMARK(BM_MakePowerOfTwo)->Apply(Timed);
BENCHMARK(BM_BlitFitted)->Arg(0)->Arg(90)->Arg(30)->Apply(Timed);
BENCHMARK(BM_BlitView)->Arg(0)->Arg(30)->Apply(Timed);
BENCHMARK(BM_MipPyramid)->Apply(Timed);

// VISTREL_THREADS=n limits the image model to n threads (1: everything on the calling thread).
int main(int argc, char** argv)
{
    if (const char* threads = std::getenv("VISTREL_THREADS"))
        SetParallelRowsLimit(u32(std::strtoul(threads, nullptr, 10)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

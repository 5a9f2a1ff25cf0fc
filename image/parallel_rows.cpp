#include "image/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr u32 kMostThreads = 16;
std::atomic<u32> g_limit{0};

u32 Cores()
{
    const u32 limit = g_limit.load(std::memory_order_relaxed);
    if (limit != 0) return limit;
    static const u32 cores =
        std::max(1u, std::min(kMostThreads, std::thread::hardware_concurrency()));
    return cores;
}

} // namespace

void SetParallelRowsLimit(u32 threads)
{
    g_limit.store(std::min(threads, kMostThreads), std::memory_order_relaxed);
}

void ParallelRows(u32 rowCount, u64 unitsPerRow, u64 minUnitsPerBand,
                  const std::function<void(u32, u32)>& work)
{
    if (rowCount == 0) return;
    const u64 total = u64(rowCount) * std::max<u64>(unitsPerRow, 1);
    const u64 byWork = std::max<u64>(minUnitsPerBand, 1);
    const u32 bands = u32(std::min<u64>({Cores(), rowCount, std::max<u64>(1, total / byWork)}));
    if (bands <= 1) {
        work(0, rowCount);
        return;
    }
    auto bandStart = [&](u32 band) { return u32(u64(rowCount) * band / bands); };
    std::vector<std::thread> workers;
    std::vector<u32> leftOver;
    try {
        workers.reserve(bands - 1);
        leftOver.reserve(bands - 1);
    } catch (...) {
        work(0, rowCount);
        return;
    }
    for (u32 band = 1; band < bands; ++band) {
        try {
            workers.emplace_back([&work, first = bandStart(band), last = bandStart(band + 1)] {
                work(first, last);
            });
        } catch (...) {
            leftOver.push_back(band);
        }
    }
    work(0, bandStart(1));
    for (u32 band : leftOver)
        work(bandStart(band), bandStart(band + 1));
    for (std::thread& worker : workers)
        worker.join();
}

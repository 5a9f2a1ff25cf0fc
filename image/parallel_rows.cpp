#include "image/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr u32 kMostThreads = 16;
// Each thread's share is cut into this many chunks, which the threads take in turn, so a thread
// that starts late (the machine being busy) leaves its chunks to the others.
constexpr u32 kChunksPerThread = 4;

std::atomic<u32> g_limit{0};

u32 Threads()
{
    const u32 limit = g_limit.load(std::memory_order_relaxed);
    if (limit != 0)
        return limit;
    static const u32 cores =
        std::max(1u, std::min(kMostThreads, std::thread::hardware_concurrency()));
    return cores;
}

// What the calling thread and its helpers share. Helpers hold it until they finish, so one
// that starts after every chunk is done finds nothing left and touches nothing of the caller's.
struct Shared
{
    u32 rowCount = 0;
    u32 chunks = 0;
    const std::function<void(u32, u32)>* work = nullptr;
    std::atomic<u32> next{0};
    std::atomic<u32> done{0};
    std::mutex mutex;
    std::condition_variable finished;

    u32 ChunkStart(u32 chunk) const { return u32(u64(rowCount) * chunk / chunks); }

    void Drain()
    {
        for (;;) {
            const u32 chunk = next.fetch_add(1);
            if (chunk >= chunks)
                return;
            (*work)(ChunkStart(chunk), ChunkStart(chunk + 1));
            if (done.fetch_add(1) + 1 == chunks) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }
};

} // namespace

void SetParallelRowsLimit(u32 threads)
{
    g_limit.store(std::min(threads, kMostThreads), std::memory_order_relaxed);
}

void ParallelRows(u32 rowCount, u64 unitsPerRow, u64 minUnitsPerBand,
                  const std::function<void(u32, u32)>& work)
{
    if (rowCount == 0)
        return;
    const u64 total = u64(rowCount) * std::max<u64>(unitsPerRow, 1);
    const u64 perBand = std::max<u64>(minUnitsPerBand, 1);
    const u32 threads =
        u32(std::min<u64>({Threads(), rowCount, std::max<u64>(1, total / perBand)}));
    if (threads <= 1) {
        work(0, rowCount);
        return;
    }
    std::shared_ptr<Shared> shared;
    try {
        shared = std::make_shared<Shared>();
    } catch (...) {
        work(0, rowCount);
        return;
    }
    shared->rowCount = rowCount;
    shared->chunks = std::min(rowCount, threads * kChunksPerThread);
    shared->work = &work;
    for (u32 i = 1; i < threads; ++i) {
        try {
            std::thread([shared] { shared->Drain(); }).detach();
        } catch (...) {
            break; // the threads already started and this one share the chunks
        }
    }
    shared->Drain();
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done.load() == shared->chunks; });
}

#pragma once
// Splitting pure pixel work across threads by rows. Rows are handed out in contiguous chunks,
// each handled by one thread, and the work for a chunk must write only its own rows, so the
// result is the same whatever the split.

#include "framework/types.h"

#include <functional>

// Calls work(first, last) for contiguous chunks that together cover rows [0, rowCount), on the
// calling thread and up to one helper thread per further processor core; returns when every
// chunk is done. Threads take chunks in turn, so the work never waits for a helper that the
// system starts late. Pictures with fewer than minUnitsPerBand units of work per thread
// (unitsPerRow units a row) stay on the calling thread, and so does everything when no helper
// can be started.
void ParallelRows(u32 rowCount, u64 unitsPerRow, u64 minUnitsPerBand,
                  const std::function<void(u32, u32)>& work);

// The most threads ParallelRows uses, 1 to keep all work on the calling thread; 0 restores the
// number of processor cores. For tests that compare a split result with a one-thread result.
void SetParallelRowsLimit(u32 threads);

// A sensible amount of work per band for simple per-pixel loops, in pixels.
constexpr u64 kParallelMinPixels = u64(1) << 18;

#pragma once
// Splitting pure pixel work across worker threads by rows. Each band of rows is handled by one
// thread and must write only its own rows, so the result is the same whatever the split.

#include "framework/types.h"

#include <functional>

// Calls work(first, last) for contiguous bands that together cover rows [0, rowCount), at most
// one band per processor core; the calling thread takes the first band and waits for the rest.
// Pictures with fewer than minUnitsPerBand units of work per band (unitsPerRow units a row)
// stay on the calling thread. When a thread cannot be started, its band runs on the caller.
void ParallelRows(u32 rowCount, u64 unitsPerRow, u64 minUnitsPerBand,
                  const std::function<void(u32, u32)>& work);

// The most threads ParallelRows uses, 1 to keep all work on the calling thread; 0 restores the
// number of processor cores. For tests that compare a split result with a one-thread result.
void SetParallelRowsLimit(u32 threads);

// A sensible amount of work per band for simple per-pixel loops, in pixels.
constexpr u64 kParallelMinPixels = u64(1) << 18;

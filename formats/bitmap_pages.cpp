#include "formats/bitmap_pages.h"

#include "image/bitmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Below this the large pages cannot pay.
constexpr u64 kLargeBitmap = u64(4) << 20;
constexpr u64 kTouchStep = 4096;

} // namespace

void PrepareBitmapForFill(Bitmap& bitmap)
{
#ifdef MADV_HUGEPAGE
    const u64 size = bitmap.ByteCount();
    if (size < kLargeBitmap) return;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(bitmap.Bits());
    const std::uintptr_t first = (begin + u64(page) - 1) / u64(page) * u64(page);
    const std::uintptr_t last = (begin + size) / u64(page) * u64(page);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)bitmap;
#endif
}

void MapZeroedRangeForWrite(u8* bytes, u64 count)
{
    if (!bytes || count == 0) return;
    // A volatile store, so that writing the zero that is already there is not dropped.
    volatile u8* at = bytes;
    for (u64 i = 0; i < count; i += kTouchStep)
        at[i] = 0;
    at[count - 1] = 0;
}

#include "image/bitmap.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

// Large bitmaps are mapped directly and asked to use huge pages: a blit that walks a big
// picture across its rows then misses the address translation cache far less often, and a new
// bitmap faults in far fewer pages.
constexpr u64 kMappedFrom = u64(4) << 20;

u8* MapZeroed(u64 bytes)
{
    void* bits = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bits == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(bits, bytes, MADV_HUGEPAGE); // a hint; without it the pages are ordinary ones
#endif
    return static_cast<u8*>(bits);
}

} // namespace

std::unique_ptr<Bitmap> Bitmap::Create(u32 width, u32 height, u32 bitsPerPixel)
{
    if (bitsPerPixel != 8 && bitsPerPixel != 32)
        return nullptr;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        u64(width) * height > kMaxPixels)
        return nullptr;
    const u32 bytesPerPixel = bitsPerPixel / 8;
    const u64 bytes = u64(width) * height * bytesPerPixel;
    const u64 mapped = bytes >= kMappedFrom ? bytes : 0;
    // Both routes give zeroed memory without touching every page first.
    u8* bits = mapped ? MapZeroed(mapped)
                      : static_cast<u8*>(std::calloc(u64(width) * height, bytesPerPixel));
    if (!bits)
        return nullptr;
    Bitmap* bitmap = new (std::nothrow) Bitmap(width, height, bytesPerPixel, bits, mapped);
    if (!bitmap) {
        if (mapped)
            munmap(bits, mapped);
        else
            std::free(bits);
        return nullptr;
    }
    return std::unique_ptr<Bitmap>(bitmap);
}

Bitmap::~Bitmap()
{
    if (m_mappedBytes)
        munmap(m_bits, m_mappedBytes);
    else
        std::free(m_bits);
}

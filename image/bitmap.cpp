#include "image/bitmap.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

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

// A depth and size a bitmap may have.
bool ValidShape(u32 width, u32 height, u32 bitsPerPixel)
{
    return (bitsPerPixel == 8 || bitsPerPixel == 32) && width != 0 && height != 0 &&
           width <= Bitmap::kMaxSide && height <= Bitmap::kMaxSide &&
           u64(width) * height <= Bitmap::kMaxPixels;
}

// The file's first bytes mapped copy-on-write and read in: the pages are the file's own until
// the first write to one copies it. Populating a writable private mapping would copy every page
// at once, so the pages are populated for reading only.
u8* MapFilePrivate(int fd, u64 bytes)
{
    void* bits = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (bits == MAP_FAILED) return nullptr;
#ifdef MADV_POPULATE_READ
    madvise(bits, bytes, MADV_POPULATE_READ); // a hint; unpopulated pages fault in on use
#endif
    return static_cast<u8*>(bits);
}

} // namespace

Bitmap::Bitmap(u32 width, u32 height, u32 bytesPerPixel, u8* bits, u64 mappedBytes)
    : m_width(width), m_height(height), m_bytesPerPixel(bytesPerPixel), m_bits(bits),
      m_mappedBytes(mappedBytes)
{
    static std::atomic<u64> serials{0};
    m_serial = ++serials;
}

std::unique_ptr<Bitmap> Bitmap::Create(u32 width, u32 height, u32 bitsPerPixel)
{
    if (!ValidShape(width, height, bitsPerPixel)) return nullptr;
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

std::unique_ptr<Bitmap> Bitmap::Adopt(u32 width, u32 height, u32 bitsPerPixel, int fd)
{
    if (fd < 0 || !ValidShape(width, height, bitsPerPixel)) return nullptr;
    const u64 bytes = u64(width) * height * (bitsPerPixel / 8);
    // A file that could shrink would fault the mapping; one that could be written would change
    // the pixels of every page not yet copied.
    const int seals = fcntl(fd, F_GET_SEALS);
    struct stat st
    {
    };
    if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE) ||
        fstat(fd, &st) != 0 || st.st_size < 0 || u64(st.st_size) < bytes)
        return nullptr;
    u8* bits = MapFilePrivate(fd, bytes);
    if (!bits) return nullptr;
    Bitmap* bitmap = new (std::nothrow) Bitmap(width, height, bitsPerPixel / 8, bits, bytes);
    if (!bitmap) {
        munmap(bits, bytes);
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

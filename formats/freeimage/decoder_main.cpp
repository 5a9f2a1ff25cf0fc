// vistrel-decoder: the only code that hands file bytes to FreeImage.
//
// FreeImage is unmaintained and crashes, hangs or exhausts memory on hostile files, so it runs
// here, in a confined process that DecoderClient can kill and restart, instead of in the program
// that shows the pictures. Requests arrive on standard input and replies leave on standard
// output; both are one end of a SOCK_SEQPACKET socket (decoder_protocol.h).

#include "formats/freeimage/decoder_display.h"
#include "formats/freeimage/decoder_float.h"
#include "formats/freeimage/decoder_limits.h"
#include "formats/freeimage/decoder_protocol.h"
#include "formats/freeimage/decoder_syscall_filter.h"
#include "formats/freeimage/decoder_transparency.h"

#include <FreeImage.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace decoder_protocol;

namespace {

constexpr int kRequestFd = 0;
constexpr int kReplyFd = 1;

// CPU seconds the decoder may use over its whole life; past half of it, it retires so that the
// per-request limit below the hard limit always has room.
constexpr rlim_t kCpuBudgetSeconds = 3600;

void QuietMessage(FREE_IMAGE_FORMAT, const char*) {}

void CloseInheritedDescriptors()
{
    if (close_range(3, ~0u, 0) == 0) return;
    // Kernels before 5.9: walk the descriptor table. Collect first, since closing while reading
    // the folder would close the folder's own descriptor.
    int fds[1024];
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (dirent* entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != own && count < 1024) fds[count++] = fd;
        }
        closedir(dir);
    }
    for (int i = 0; i < count; ++i)
        close(fds[i]);
}

u32 LimitResources()
{
    const DecoderLimits applied = LimitDecodingProcess(kDecodeCpuSeconds, kCpuBudgetSeconds);
    return (applied.addressSpace ? kConfinedAddressSpace : 0u) | (applied.cpu ? kConfinedCpu : 0u);
}

u64 CpuSecondsUsed()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return u64(usage.ru_utime.tv_sec) + u64(usage.ru_stime.tv_sec) + 1;
}

// Lets the coming request use cpuSeconds more; false when the lifetime budget is nearly spent.
bool ArmCpuLimit(u32 cpuSeconds)
{
    const u64 used = CpuSecondsUsed();
    const u64 soft = std::min<u64>(used + std::max<u32>(cpuSeconds, 1), kCpuBudgetSeconds);
    const rlimit cpu{rlim_t(soft), kCpuBudgetSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    return used < kCpuBudgetSeconds / 2;
}

bool SendReply(const Reply& reply, int fd)
{
    iovec io{const_cast<Reply*>(&reply), sizeof reply};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    DescriptorControl control;
    if (fd >= 0)
        AttachDescriptor(msg, control, fd);
    for (;;) {
        if (sendmsg(kReplyFd, &msg, MSG_NOSIGNAL) == ssize_t(sizeof reply)) return true;
        if (errno != EINTR) return false;
    }
}

// One received request with its file bytes mapped read-only.
struct Received
{
    Request request;
    const u8* bytes = nullptr;
    u64 mappedSize = 0;

    ~Received()
    {
        if (bytes) munmap(const_cast<u8*>(bytes), mappedSize);
    }
};

enum class ReceiveResult
{
    kOk,
    kBad,
    kClosed
};

ReceiveResult ReceiveRequest(Received& out)
{
    iovec io{&out.request, sizeof out.request};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(kRequestFd, &msg, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return ReceiveResult::kClosed;

    int fd = -1;
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
        const size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(cmsg) + i * sizeof(int), sizeof received);
            if (fd < 0)
                fd = received;
            else
                close(received);
        }
    }
    const Request& r = out.request;
    bool ok = got == ssize_t(sizeof r) && !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) &&
              r.magic == kMagic && (r.kind == kIdentify || r.kind == kLoad) && fd >= 0 &&
              r.size > 0 && r.size <= 0xFFFFFFFFu;
    struct stat st
    {
    };
    ok = ok && fstat(fd, &st) == 0 && u64(st.st_size) >= r.size;
    if (ok) {
        void* map = mmap(nullptr, r.size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            out.bytes = static_cast<const u8*>(map);
            out.mappedSize = r.size;
        } else {
            ok = false;
        }
    }
    if (fd >= 0) close(fd);
    return ok ? ReceiveResult::kOk : ReceiveResult::kBad;
}

struct BitmapDeleter
{
    void operator()(FIBITMAP* dib) const
    {
        if (dib) FreeImage_Unload(dib);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter
{
    void operator()(FIMEMORY* memory) const
    {
        if (memory) FreeImage_CloseMemory(memory);
    }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryDeleter>;

Memory OpenMemory(const Received& in)
{
    return Memory(FreeImage_OpenMemory(const_cast<BYTE*>(in.bytes), DWORD(in.request.size)));
}

bool WithinLimits(u64 width, u64 height)
{
    return width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// The 32-bit bitmap of a loaded one: high-bit-depth and floating-point pictures, which the 32-bit
// conversion refuses, become 8 bits per channel first, keeping an alpha channel where the source
// has one.
Bitmap Convert32(Bitmap dib)
{
    return dib ? Bitmap(FreeImage_ConvertTo32Bits(dib.get())) : nullptr;
}

Bitmap To32Bits(FIBITMAP* dib, FREE_IMAGE_FORMAT fif)
{
    if (IsFloatType(FreeImage_GetImageType(dib)))
        return Bitmap(FloatTo32Bits(dib, FloatTransferOf(fif, dib)));
    switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
        return Bitmap(FreeImage_ConvertTo32Bits(dib));
    case FIT_RGB16:
        return Convert32(Bitmap(FreeImage_ConvertTo24Bits(dib)));
    case FIT_RGBA16:
        return Bitmap(FreeImage_ConvertTo32Bits(dib));
    case FIT_UINT16:
        // The high byte of each sample, as a 16-bit greyscale file shows elsewhere.
        return Convert32(Bitmap(FreeImage_ConvertTo8Bits(dib)));
    default:
        // Single-channel integer and complex samples: scaled linearly to 8 bits.
        return Convert32(Bitmap(FreeImage_ConvertToStandardType(dib, TRUE)));
    }
}

bool WriteAt(int fd, const u8* data, u64 size, u64 offset)
{
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, std::min<u64>(size, u64(1) << 30), off_t(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= u64(written);
        offset += u64(written);
    }
    return true;
}

// Creates the sealed memfd holding the reply's pixels and alpha from a 32-bit bitmap, or from a
// 24-bit one expanded as the 32-bit conversion does (opaque alpha); -1 on failure. Written
// through pwrite in slices rather than through a mapping: faulting in a fresh shared mapping
// page by page costs as much as decoding a large picture.
int WritePixels(FIBITMAP* dib, bool withAlpha, u64 width, u64 height)
{
    const u64 pixelBytes = width * height * 4;
    const u64 total = pixelBytes + (withAlpha ? width * height : 0);
    const int fd = memfd_create("vistrel-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    const bool expand = FreeImage_GetBPP(dib) == 24;
    const u64 rowBytes = width * 4;
    const u64 sliceRows = std::max<u64>(1, (u64(1) << 20) / rowBytes);
    std::vector<u8> slice(size_t(sliceRows * rowBytes));
    std::vector<u8> alpha(withAlpha ? size_t(sliceRows * width) : 0);
    bool ok = ftruncate(fd, off_t(total)) == 0;
    for (u64 first = 0; ok && first < height; first += sliceRows) {
        const u64 rows = std::min(sliceRows, height - first);
        for (u64 r = 0; r < rows; ++r) {
            const BYTE* src = FreeImage_GetScanLine(dib, int(first + r));
            u8* dst = slice.data() + r * rowBytes;
            if (expand) {
                for (u64 x = 0; x < width; ++x) {
                    dst[x * 4 + FI_RGBA_BLUE] = src[x * 3 + FI_RGBA_BLUE];
                    dst[x * 4 + FI_RGBA_GREEN] = src[x * 3 + FI_RGBA_GREEN];
                    dst[x * 4 + FI_RGBA_RED] = src[x * 3 + FI_RGBA_RED];
                    dst[x * 4 + FI_RGBA_ALPHA] = 0xFF;
                }
            } else {
                std::memcpy(dst, src, rowBytes);
            }
            if (withAlpha) {
                for (u64 x = 0; x < width; ++x)
                    alpha[r * width + x] = dst[x * 4 + FI_RGBA_ALPHA];
            }
        }
        ok = WriteAt(fd, slice.data(), rows * rowBytes, first * rowBytes);
        if (ok && withAlpha)
            ok = WriteAt(fd, alpha.data(), rows * width, pixelBytes + first * width);
    }
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (!ok || fcntl(fd, F_ADD_SEALS, seals) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Identify(const Received& in, Reply& reply)
{
    Memory memory = OpenMemory(in);
    if (!memory) {
        reply.status = kNoMemory;
        return;
    }
    reply.formatId = FreeImage_GetFileTypeFromMemory(
        memory.get(), int(std::min<u64>(in.request.size, 0x7FFFFFFF)));
    reply.status = kOk;
}

struct PagesDeleter
{
    void operator()(FIMULTIBITMAP* pages) const
    {
        if (pages) FreeImage_CloseMultiBitmap(pages);
    }
};
using Pages = std::unique_ptr<FIMULTIBITMAP, PagesDeleter>;

// The formats the library reads as several pages.
bool HasPages(FREE_IMAGE_FORMAT fif)
{
    return fif == FIF_TIFF || fif == FIF_GIF || fif == FIF_ICO;
}

// An animated GIF's frames are shown as the animation shows them: each drawn over the ones
// before, at the size of the whole animation.
int PageLoadFlags(FREE_IMAGE_FORMAT fif)
{
    return fif == FIF_GIF ? GIF_PLAYBACK : DisplayLoadFlags(fif);
}

// The pages the file holds; 1 for a format or file without several.
u32 CountPages(const Received& in, FREE_IMAGE_FORMAT fif)
{
    if (!HasPages(fif)) return 1;
    Memory memory = OpenMemory(in);
    if (!memory) return 1;
    Pages pages(FreeImage_LoadMultiBitmapFromMemory(fif, memory.get(), 0));
    const int count = pages ? FreeImage_GetPageCount(pages.get()) : 0;
    return count < 1 ? 1 : u32(std::min<int>(count, int(kMaxPages)));
}

// A copy of one page as the library loads it with flags; null with reply.status saying why.
Bitmap LoadPage(const Received& in, FREE_IMAGE_FORMAT fif, int flags, Reply& reply)
{
    Memory memory = OpenMemory(in);
    if (!memory) {
        reply.status = kNoMemory;
        return nullptr;
    }
    Pages pages(FreeImage_LoadMultiBitmapFromMemory(fif, memory.get(), flags));
    FIBITMAP* locked = pages ? FreeImage_LockPage(pages.get(), int(in.request.page)) : nullptr;
    if (!locked) {
        reply.status = kUnreadable;
        return nullptr;
    }
    Bitmap copy(FreeImage_Clone(locked));
    FreeImage_UnlockPage(pages.get(), locked, FALSE);
    if (!copy) reply.status = kNoMemory;
    return copy;
}

// The asked page of a file of several, its size checked from its header first where the format
// can load one alone.
Bitmap LoadPagePixels(const Received& in, FREE_IMAGE_FORMAT fif, Reply& reply)
{
    if (FreeImage_FIFSupportsNoPixels(fif)) {
        Bitmap header = LoadPage(in, fif, PageLoadFlags(fif) | FIF_LOAD_NOPIXELS, reply);
        if (!header) return nullptr;
        if (!WithinLimits(FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()))) {
            reply.status = kTooLarge;
            return nullptr;
        }
    }
    return LoadPage(in, fif, PageLoadFlags(fif), reply);
}

// The file's single picture; null with reply.status saying why.
Bitmap LoadWholeFile(const Received& in, FREE_IMAGE_FORMAT fif, Reply& reply)
{
    Memory memory = OpenMemory(in);
    if (!memory) {
        reply.status = kNoMemory;
        return nullptr;
    }
    if (FreeImage_FIFSupportsNoPixels(fif)) {
        Bitmap header(FreeImage_LoadFromMemory(fif, memory.get(), FIF_LOAD_NOPIXELS));
        if (!header) {
            reply.status = kUnreadable;
            return nullptr;
        }
        if (!WithinLimits(FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()))) {
            reply.status = kTooLarge;
            return nullptr;
        }
        header.reset();
        memory = OpenMemory(in);
        if (!memory) {
            reply.status = kNoMemory;
            return nullptr;
        }
    }
    Bitmap source(FreeImage_LoadFromMemory(fif, memory.get(), DisplayLoadFlags(fif)));
    memory.reset();
    if (!source || !FreeImage_HasPixels(source.get())) {
        reply.status = kUnreadable;
        return nullptr;
    }
    if (!WithinLimits(FreeImage_GetWidth(source.get()), FreeImage_GetHeight(source.get()))) {
        reply.status = kTooLarge;
        return nullptr;
    }
    return source;
}

// Describes the loaded bitmap in reply and returns the memfd of its 32-bit pixels, or -1 with
// reply.status saying why. firstPageFixes: the fixes made from the file's bytes apply.
int Convey(const Received& in, FREE_IMAGE_FORMAT fif, Bitmap source, bool firstPageFixes,
           Reply& reply)
{
    const u32 bpp = FreeImage_GetBPP(source.get());
    reply.bitsPerPixel = bpp;
    reply.redMask = FreeImage_GetRedMask(source.get());
    reply.greenMask = FreeImage_GetGreenMask(source.get());
    reply.blueMask = FreeImage_GetBlueMask(source.get());
    reply.colorType = FreeImage_GetColorType(source.get());
    if (reply.colorType == FIC_RGBALPHA) {
        // In 64 bits: a shift by 32 or more is undefined in 32 (high-bit-depth sources).
        const u64 all = bpp >= 32 ? 0xFFFFFFFFu : (u64(1) << bpp);
        reply.alphaMask = u32(all) & ~(reply.redMask | reply.greenMask | reply.blueMask);
    }
    reply.transparent = FreeImage_IsTransparent(source.get()) ? 1 : 0;
    if (const RGBQUAD* palette = FreeImage_GetPalette(source.get())) {
        const u32 count = std::min<u32>(FreeImage_GetColorsUsed(source.get()), kMaxPalette);
        reply.paletteCount = count;
        for (u32 i = 0; i < count; ++i) {
            const RGBQUAD& e = palette[i];
            reply.palette[i] = u32(e.rgbRed) | u32(e.rgbGreen) << 8 | u32(e.rgbBlue) << 16 |
                               u32(e.rgbReserved) << 24;
        }
    }

    FIBITMAP* replacement = nullptr;
    if (firstPageFixes &&
        RestoreDroppedTransparency(fif, in.bytes, in.request.size, source.get(), &replacement)) {
        reply.transparent = 1;
        if (replacement) source.reset(replacement);
    }

    // A 32-bit bitmap already has the layout wanted, and a 24-bit one is expanded while it is
    // written out: converting them first would only add a copy.
    const u32 sourceBpp = FreeImage_GetBPP(source.get());
    const bool direct = FreeImage_GetImageType(source.get()) == FIT_BITMAP &&
                        (sourceBpp == 32 || (sourceBpp == 24 && reply.redMask == FI_RGBA_RED_MASK &&
                                             reply.greenMask == FI_RGBA_GREEN_MASK &&
                                             reply.blueMask == FI_RGBA_BLUE_MASK));
    Bitmap rgba = direct ? std::move(source) : To32Bits(source.get(), fif);
    source.reset();
    if (!rgba || (FreeImage_GetBPP(rgba.get()) != 32 && !direct)) {
        reply.status = kUnsupported;
        return -1;
    }
    if (const int orientation =
            firstPageFixes ? OrientationToApply(fif, in.bytes, in.request.size) : 1;
        orientation != 1) {
        rgba.reset(Upright(rgba.get(), orientation));
        if (!rgba) {
            reply.status = kNoMemory;
            return -1;
        }
    }
    const u64 width = FreeImage_GetWidth(rgba.get());
    const u64 height = FreeImage_GetHeight(rgba.get());
    if (width == 0 || height == 0 || bpp == 0) {
        reply.status = kUnreadable;
        return -1;
    }
    if (!WithinLimits(width, height)) {
        reply.status = kTooLarge;
        return -1;
    }
    // The library's transparency (a palette's transparent entries included) lives in the 32-bit
    // conversion's alpha bytes.
    const bool withAlpha = reply.alphaMask != 0 || reply.transparent != 0;
    const int fd = WritePixels(rgba.get(), withAlpha, width, height);
    if (fd < 0) {
        reply.status = kNoMemory;
        return -1;
    }
    reply.width = u32(width);
    reply.height = u32(height);
    reply.hasAlpha = withAlpha ? 1 : 0;
    reply.pixelBytes = width * height * 4;
    reply.alphaBytes = withAlpha ? width * height : 0;
    reply.status = kOk;
    return fd;
}

// Fills reply and returns the pixels' memfd, or -1 with reply.status saying why.
int Load(const Received& in, Reply& reply)
{
    const auto fif = FREE_IMAGE_FORMAT(in.request.formatId);
    reply.pageCount = CountPages(in, fif);
    if (in.request.page >= reply.pageCount) {
        reply.status = kBadRequest;
        return -1;
    }
    // A file of one page loads as it always did; pages of a file of several come through the
    // library's page interface, and the fixes made from the file's own bytes (dropped
    // transparency, orientation) apply to its first page only, which those bytes describe.
    const bool paged = reply.pageCount > 1;
    const bool firstPageFixes = !paged || (in.request.page == 0 && fif != FIF_GIF);
    Bitmap source;
    if (paged) {
        source = LoadPagePixels(in, fif, reply);
        if (!source) return -1;
    } else {
        source = LoadWholeFile(in, fif, reply);
        if (!source) return -1;
    }
    return Convey(in, fif, std::move(source), firstPageFixes, reply);
}

} // namespace

int main()
{
    // A decoder outliving the program would only burn CPU.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    CloseInheritedDescriptors();
    Reply hello;
    hello.kind = kHello;
    hello.status = kOk;
    hello.flags = LimitResources();

    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(QuietMessage);
    if (AllowSyscalls()) hello.flags |= kConfinedSeccomp;
    if (!SendReply(hello, -1)) return 1;

    for (;;) {
        Received in;
        const ReceiveResult received = ReceiveRequest(in);
        if (received == ReceiveResult::kClosed) return 0;
        Reply reply;
        reply.kind = in.request.kind;
        int fd = -1;
        if (received == ReceiveResult::kOk) {
            if (!ArmCpuLimit(in.request.cpuSeconds)) reply.flags |= kRetiring;
            try {
                if (in.request.kind == kIdentify)
                    Identify(in, reply);
                else
                    fd = Load(in, reply);
            } catch (...) {
                // std::bad_alloc and friends from the library's C++ plug-ins. A plug-in left in
                // the middle of a decode may hold leaked or inconsistent state: a fresh decoder
                // takes the next request.
                fd = -1;
                reply.status = kNoMemory;
                reply.flags |= kRetiring;
            }
        }
        const bool sent = SendReply(reply, fd);
        if (fd >= 0) close(fd);
        if (!sent || (reply.flags & kRetiring)) return 0;
    }
}

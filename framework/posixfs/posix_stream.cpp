/*
 * Opens regular files by path and wraps their descriptors as streams. open, read, write and
 * ftruncate are retried when a signal interrupts them, and each stream call turns a failing call
 * into kFailed32, kUnknown64 or false. GetContentStamp reads the open file's device, inode, size
 * and nanosecond times into a ContentStamp.
 */
#include "framework/posixfs/posix_stream.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Calls again only when the call failed with EINTR. Any non-negative result, or any other error,
// is returned as it is.
template <typename F>
auto RetryOnInterrupt(F call)
{
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

i64 Nanoseconds(const struct statx_timestamp& t)
{
    // E.g. 2 seconds and 500 nanoseconds give 2000000500.
    return i64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

int OpenRegularFile(const QByteArray& nativePath, u32 mode)
{
    const bool read = mode & kModeRead;
    const bool write = mode & kModeWrite;
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, and it is cleared once the file
    // is known to be regular. O_CLOEXEC keeps the descriptor out of executed programs.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // Read with write gives O_RDWR, write alone O_WRONLY, and anything else, including neither,
    // O_RDONLY.
    flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    bool toEnd = false;
    bool truncates = false;
    switch (mode & kModeDispositionMask) {
    case kModeCreateAlways: flags |= O_CREAT | O_TRUNC, truncates = true; break;
    case kModeCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kModeOpenAlways: flags |= O_CREAT; break;
    case kModeTruncateExisting: flags |= O_TRUNC, truncates = true; break;
    case kModeOpenAlwaysAppend: flags |= O_CREAT, toEnd = true; break;
    case kModeOpenExistingAppend: toEnd = true; break;
    default: break; // open existing
    }
    // Truncating needs write access; without it the kernel would truncate a read-only open.
    if (truncates && !write)
        return -1;
    // Permission bits 0666 are reduced by the process umask when the file is created.
    const int fd = RetryOnInterrupt([&] { return ::open(nativePath.constData(), flags, 0666); });
    if (fd < 0)
        return -1;
    struct stat st;
    // Any failed check closes the descriptor. The checks are: the file is regular, blocking mode
    // comes back, and an append open can seek to its end. The append modes move the position to
    // the end once, at open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (toEnd && ::lseek(fd, 0, SEEK_END) < 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

PosixStream::PosixStream(int fd, u32 mode) : Stream(mode), m_fd(fd) {}

PosixStream::~PosixStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

u32 PosixStream::Read(void* buffer, u32 count)
{
    const ssize_t got = RetryOnInterrupt([&] { return ::read(m_fd, buffer, count); });
    // A negative result becomes kFailed32; a short count is passed on unchanged.
    return got < 0 ? kFailed32 : u32(got);
}

u32 PosixStream::Write(const void* buffer, u32 count)
{
    const ssize_t put = RetryOnInterrupt([&] { return ::write(m_fd, buffer, count); });
    return put < 0 ? kFailed32 : u32(put);
}

u64 PosixStream::GetSize()
{
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? u64(st.st_size) : kUnknown64;
}

bool PosixStream::SetSize(u64 size)
{
    // Sizes above INT64_MAX are refused before the cast to off_t.
    if (size > u64(INT64_MAX))
        return false;
    // After truncating or extending, the position moves to the new end.
    return RetryOnInterrupt([&] { return ::ftruncate(m_fd, off_t(size)); }) == 0 &&
           ::lseek(m_fd, off_t(size), SEEK_SET) >= 0;
}

bool PosixStream::Seek(i64 offset, u32 origin)
{
    int whence;
    switch (origin) {
    case kSeekBegin: whence = SEEK_SET; break;
    case kSeekCurrent: whence = SEEK_CUR; break;
    case kSeekEnd: whence = SEEK_END; break;
    default: return false;
    }
    return ::lseek(m_fd, off_t(offset), whence) >= 0;
}

u64 PosixStream::Tell()
{
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    return position < 0 ? kUnknown64 : u64(position);
}

bool PosixStream::GetContentStamp(ContentStamp& out)
{
    // The descriptor's own file: what is read through it, even when its name was replaced since.
    struct statx st;
    if (::statx(m_fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &st) != 0)
        return false;
    // Major goes in the high 32 bits and minor in the low 32 bits of one device value.
    out.device = (u64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    out.inode = st.stx_ino;
    out.size = st.stx_size;
    out.modifiedNs = Nanoseconds(st.stx_mtime);
    out.changedNs = Nanoseconds(st.stx_ctime);
    return true;
}

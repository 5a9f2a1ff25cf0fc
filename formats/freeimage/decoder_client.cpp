/*
 * Runs the image decoder as a separate child process and talks to it over a socket pair, one
 * request and one reply at a time. Each request hands the file's bytes over as a sealed memfd. The
 * decoder's reply passes back a sealed memfd of pixels, which Load checks and then maps as a
 * DecodedPicture. Public methods hold m_mutex, and the private ones assume it is already held. The
 * decoder is started on demand, first under bubblewrap where possible. It is killed and reaped
 * after a timeout, a hang-up or a malformed reply, and the next request starts a new one.
 */
#include "formats/freeimage/decoder_client.h"

#include "formats/freeimage/decoder_protocol.h"

#include <QByteArray>
#include <QDebug>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace decoder_protocol;

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on scope exit unless Release hands it over.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0) close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

int RemainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A deadline already past gives 0, so poll returns at once rather than waiting.
    return left.count() > 0 ? int(left.count()) : 0;
}

// A sealed memfd holding a copy of the bytes.
int MakeFileMemory(QByteArrayView bytes)
{
    UniqueFd fd(memfd_create("vistrel-file", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.Get() < 0) return -1;
    const char* data = bytes.data();
    u64 left = u64(bytes.size());
    while (left > 0) {
        // Writes at most 1 GiB per call. A short write advances through the buffer, an interrupted
        // one is retried, and a zero or failed write gives up; the UniqueFd then closes the
        // descriptor.
        const ssize_t written = write(fd.Get(), data, std::min<u64>(left, u64(1) << 30));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return -1;
        data += written;
        left -= u64(written);
    }
    // Once sealed, no one can resize or write the file, and the seals themselves cannot be
    // removed. The bytes the decoder reads are therefore exactly the ones written here.
    if (fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return -1;
    return fd.Release();
}

// Every restart would repeat the same words, so the log hears them once per process.
void WarnIfWeaker(const DecoderConfinement& confinement)
{
    static std::atomic<bool> warned{false};
    // A fully confined decoder never sets the flag, so a weaker one started later still warns
    // once.
    if (confinement.Full() || warned.exchange(true)) return;
    qWarning().noquote() << QStringLiteral("vistrel: the image decoder runs with ") +
                                confinement.Text();
}

bool ValidReply(const Reply& r, u32 kind)
{
    if (r.magic != kMagic || r.kind != kind) return false;
    // Only a successful load carries sizes to check. Other kinds, and failures, need only the
    // right magic and kind.
    if (kind != kLoad || r.status != kOk) return true;
    const u64 width = r.width;
    const u64 height = r.height;
    // The sides are widened to 64 bits, so the products cannot wrap. Example: for a 100 x 50
    // picture, pixelBytes must be 20000, and alphaBytes must be 5000 with alpha or 0 without.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels && r.paletteCount <= kMaxPalette &&
           r.pixelBytes == width * height * 4 &&
           r.alphaBytes == (r.hasAlpha ? width * height : 0) && r.bitsPerPixel != 0 &&
           r.pageCount >= 1 && r.pageCount <= kMaxPages;
}

} // namespace

DecodedPicture::DecodedPicture(DecodedPicture&& other) noexcept
{
    *this = std::move(other);
}

DecodedPicture& DecodedPicture::operator=(DecodedPicture&& other) noexcept
{
    if (this != &other) {
        // Releases this picture's own mapping and descriptor first. The fields moved from are then
        // cleared so that the other picture's destructor does not unmap or close what this one now
        // owns.
        Reset();
        bitsPerPixel = other.bitsPerPixel;
        redMask = other.redMask;
        greenMask = other.greenMask;
        blueMask = other.blueMask;
        colorType = other.colorType;
        alphaMask = other.alphaMask;
        transparent = other.transparent;
        palette = std::move(other.palette);
        width = other.width;
        height = other.height;
        pageCount = other.pageCount;
        m_map = other.m_map;
        m_mapSize = other.m_mapSize;
        m_fd = other.m_fd;
        m_hasAlpha = other.m_hasAlpha;
        other.m_map = nullptr;
        other.m_mapSize = 0;
        other.m_fd = -1;
        other.m_hasAlpha = false;
    }
    return *this;
}

DecodedPicture::~DecodedPicture()
{
    Reset();
}

void DecodedPicture::Reset()
{
    if (m_map) munmap(m_map, m_mapSize);
    if (m_fd >= 0) close(m_fd);
    m_map = nullptr;
    m_mapSize = 0;
    m_fd = -1;
    m_hasAlpha = false;
}

bool DecoderConfinement::Full() const
{
    return Missing().isEmpty();
}

QStringList DecoderConfinement::Missing() const
{
    QStringList missing;
    if (sandbox != Sandbox::kRunning) missing.append(QStringLiteral("sandbox"));
    if (!(flags & kConfinedSeccomp)) missing.append(QStringLiteral("system-call filter"));
    if (!(flags & kConfinedAddressSpace)) missing.append(QStringLiteral("memory limit"));
    if (!(flags & kConfinedCpu)) missing.append(QStringLiteral("CPU limit"));
    return missing;
}

QString DecoderConfinement::Text() const
{
    QStringList missing = Missing();
    // Example: with every flag set but no bubblewrap, this gives "weaker confinement: no sandbox
    // (bubblewrap is not installed)". A reason is attached only when the sandbox is absent, and
    // "sandbox" is then always first in the list.
    if (missing.isEmpty())
        return QStringLiteral("confined (sandbox, system-call filter, memory and CPU limits)");
    if (sandbox == Sandbox::kNotInstalled)
        missing.first() += QStringLiteral(" (bubblewrap is not installed)");
    else if (sandbox == Sandbox::kFailed)
        missing.first() += QStringLiteral(" (bubblewrap could not set it up)");
    return QStringLiteral("weaker confinement: no ") + missing.join(QStringLiteral(", no "));
}

// Holds one reply and the descriptor it carried. The destructor closes that descriptor unless Load
// has taken it.
struct DecoderClient::Exchange
{
    Reply reply;
    int fd = -1;

    ~Exchange()
    {
        if (fd >= 0) close(fd);
    }
};

DecoderClient::DecoderClient() = default;

DecoderClient::~DecoderClient()
{
    // Kills and reaps any running decoder so it does not outlive the client.
    std::lock_guard lock(m_mutex);
    Stop();
}

DecoderClient& DecoderClient::Shared()
{
    static DecoderClient client;
    return client;
}

void DecoderClient::SetDeadline(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    // A zero or negative value restores the default of 10 seconds.
    m_deadlineMs = milliseconds > 0 ? milliseconds : kDefaultDeadlineMs;
}

int DecoderClient::Deadline() const
{
    std::lock_guard lock(m_mutex);
    return m_deadlineMs;
}

pid_t DecoderClient::ProcessId() const
{
    std::lock_guard lock(m_mutex);
    return m_pid;
}

int DecoderClient::StartCount() const
{
    std::lock_guard lock(m_mutex);
    return m_startCount;
}

std::optional<DecoderConfinement> DecoderClient::Confinement() const
{
    std::lock_guard lock(m_mutex);
    return m_confinement;
}

QString DecoderClient::DecoderPath()
{
    const QByteArray fromEnvironment = qgetenv("VISTREL_DECODER");
    if (!fromEnvironment.isEmpty()) return QString::fromLocal8Bit(fromEnvironment);
    // Resolves the running program's real path, so the decoder is looked for beside it even when
    // started through a link.
    const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    const QString beside = self.absolutePath() + QStringLiteral("/vistrel-decoder");
    if (QFileInfo(beside).isExecutable()) return beside;
#ifdef VISTREL_DECODER_BUILD_PATH
    return QStringLiteral(VISTREL_DECODER_BUILD_PATH);
#else
    // Returned even when not executable; the spawn then fails.
    return beside;
#endif
}

QString DecoderClient::BubblewrapPath()
{
    const QByteArray fromEnvironment = qgetenv("VISTREL_BUBBLEWRAP");
    if (!fromEnvironment.isEmpty()) {
        const QString path = QString::fromLocal8Bit(fromEnvironment);
        // A set but unusable override gives no bubblewrap at all, without falling back to the
        // usual places.
        return QFileInfo(path).isExecutable() ? path : QString();
    }
    for (const char* path : {"/usr/bin/bwrap", "/bin/bwrap", "/usr/local/bin/bwrap"}) {
        if (access(path, X_OK) == 0) return QString::fromLatin1(path);
    }
    return {};
}

i32 DecoderClient::Identify(QByteArrayView bytes)
{
    std::lock_guard lock(m_mutex);
    Exchange exchange;
    // A reply with a status other than kOk leaves the decoder running; only transport failures
    // stop it.
    if (!Transact(kIdentify, -1, bytes, exchange) || exchange.reply.status != kOk) return -1;
    return exchange.reply.formatId;
}

std::optional<DecodedPicture> DecoderClient::Load(i32 formatId, QByteArrayView bytes, u32 page)
{
    std::lock_guard lock(m_mutex);
    Exchange exchange;
    if (!Transact(kLoad, formatId, bytes, exchange, page) || exchange.reply.status != kOk)
        return std::nullopt;
    const Reply& r = exchange.reply;
    // The memfd must be sealed against shrinking (a shrunk file would fault our mapping) and
    // writing (the decoder could change pixels while we read them), and hold what the reply says.
    const u64 total = r.pixelBytes + r.alphaBytes;
    struct stat st
    {
    };
    const int seals = exchange.fd >= 0 ? fcntl(exchange.fd, F_GET_SEALS) : -1;
    if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE) ||
        fstat(exchange.fd, &st) != 0 || u64(st.st_size) < total) {
        // Mismatched seals or sizes mean the decoder is not telling the truth, so it is replaced.
        Stop();
        return std::nullopt;
    }
    // The pixels are read in only when read through this mapping: the image usually maps them
    // itself (Bitmap::Adopt), and the mapping then only serves the alpha plane.
    void* map = mmap(nullptr, total, PROT_READ, MAP_SHARED, exchange.fd, 0);
    if (map == MAP_FAILED) return std::nullopt;
#ifdef MADV_POPULATE_READ
    if (r.alphaBytes) {
        const u64 page = u64(sysconf(_SC_PAGESIZE));
        // Rounds down to the page holding the first alpha byte. Example: with 10000 pixel bytes
        // and 4096-byte pages, prefaulting starts at 8192 and covers the rest of the file.
        const u64 first = r.pixelBytes / page * page;
        madvise(static_cast<u8*>(map) + first, total - first, MADV_POPULATE_READ);
    }
#endif

    std::optional<DecodedPicture> picture(std::in_place);
    picture->m_map = static_cast<u8*>(map);
    picture->m_mapSize = total;
    picture->m_fd = exchange.fd;
    // The picture now owns the descriptor, so Exchange must not close it.
    exchange.fd = -1;
    picture->m_hasAlpha = r.hasAlpha != 0;
    picture->bitsPerPixel = r.bitsPerPixel;
    picture->redMask = r.redMask;
    picture->greenMask = r.greenMask;
    picture->blueMask = r.blueMask;
    picture->colorType = r.colorType;
    picture->alphaMask = r.alphaMask;
    picture->transparent = r.transparent != 0;
    picture->width = r.width;
    picture->height = r.height;
    picture->pageCount = r.pageCount;
    try {
        // If the palette cannot be allocated, the picture's destructor unmaps and closes what it
        // took.
        picture->palette.assign(r.palette, r.palette + r.paletteCount);
    } catch (...) {
        return std::nullopt;
    }
    return picture;
}

bool DecoderClient::Transact(u32 kind, i32 formatId, QByteArrayView bytes, Exchange& exchange,
                             u32 page)
{
    // Empty input is refused, and so are files of 4 GiB or more.
    if (bytes.isEmpty() || u64(bytes.size()) > 0xFFFFFFFFu) return false;
    UniqueFd fileFd(MakeFileMemory(bytes));
    if (fileFd.Get() < 0) return false;
    // A decoder that died since the last request (killed from outside, or retired) is replaced
    // first; one that dies before it has read the request is replaced once more, since the
    // request itself cannot have been the cause.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Alive()) {
            Stop();
            if (!Start()) return false;
        }
        // Set only when sending failed with a hang-up. A decoder that dies while decoding is never
        // retried, so the same file cannot kill two decoders.
        bool hungUpBeforeReply = false;
        if (TransactOnce(fileFd.Get(), u64(bytes.size()), kind, formatId, page, exchange,
                         hungUpBeforeReply))
            return true;
        if (!hungUpBeforeReply) return false;
    }
    return false;
}

bool DecoderClient::TransactOnce(int fileFd, u64 size, u32 kind, i32 formatId, u32 page,
                                 Exchange& exchange, bool& hungUpBeforeReply)
{
    // One deadline covers both sending the request and waiting for the reply.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_deadlineMs);
    Request request;
    request.kind = kind;
    request.formatId = formatId;
    // The CPU limit is the deadline in whole seconds plus 2; the default 10000 ms gives 12.
    request.cpuSeconds = u32(m_deadlineMs / 1000 + 2);
    request.size = size;
    request.page = page;

    iovec io{&request, sizeof request};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    DescriptorControl control;
    // The file's memfd travels with the request as an SCM_RIGHTS descriptor.
    AttachDescriptor(msg, control, fileFd);

    for (;;) {
        // MSG_NOSIGNAL turns writing to a dead decoder into EPIPE rather than SIGPIPE.
        // MSG_DONTWAIT lets a full socket be waited on with poll under the deadline.
        const ssize_t sent = sendmsg(m_socket, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        // A sequenced-packet socket sends the whole request or none of it, so any other count is a
        // failure.
        if (sent == ssize_t(sizeof request)) break;
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_socket, POLLOUT, 0};
            if (poll(&p, 1, RemainingMs(deadline)) > 0 && !(p.revents & (POLLHUP | POLLERR)))
                continue;
            // A timeout leaves revents 0 and is not counted as a hang-up, so it is not retried.
            hungUpBeforeReply = (p.revents & (POLLHUP | POLLERR)) != 0;
        } else {
            hungUpBeforeReply = sent < 0 && (errno == EPIPE || errno == ECONNRESET);
        }
        Stop();
        return false;
    }

    for (;;) {
        pollfd p{m_socket, POLLIN, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            // Missed the deadline: the decoder is hung on this file.
            Stop();
            return false;
        }
        if (!(p.revents & POLLIN)) {
            // Died while decoding: a crash, or a limit it ran into.
            Stop();
            return false;
        }
        iovec in{&exchange.reply, sizeof exchange.reply};
        msghdr reply{};
        reply.msg_iov = &in;
        reply.msg_iovlen = 1;
        // Has room for four descriptors, so extras arrive and can be closed rather than being cut
        // off with MSG_CTRUNC.
        alignas(cmsghdr) char replyControl[CMSG_SPACE(sizeof(int) * 4)];
        reply.msg_control = replyControl;
        reply.msg_controllen = sizeof replyControl;
        // MSG_CMSG_CLOEXEC makes received descriptors close-on-exec, so later decoder spawns do
        // not inherit them.
        const ssize_t got = recvmsg(m_socket, &reply, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        for (cmsghdr* c = CMSG_FIRSTHDR(&reply); c; c = CMSG_NXTHDR(&reply, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // Counts the descriptors in this message: its payload length divided by the size of an
            // int.
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                // Only the first descriptor is kept. Descriptors are taken before the reply is
                // checked, so even after a bad reply they end up closed, here or by Exchange.
                if (exchange.fd < 0)
                    exchange.fd = fd;
                else
                    close(fd);
            }
        }
        if (got != ssize_t(sizeof exchange.reply) || (reply.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
            !ValidReply(exchange.reply, kind)) {
            // A decoder that says something else than asked is not to be trusted further.
            Stop();
            return false;
        }
        // The decoder asks to be replaced after this request. Alive then reports it gone, and the
        // next Transact restarts it.
        if (exchange.reply.flags & kRetiring) m_retiring = true;
        return true;
    }
}

bool DecoderClient::Alive()
{
    if (m_pid <= 0 || m_socket < 0 || m_retiring) return false;
    pollfd p{m_socket, POLLIN, 0};
    // Any event between requests (a hang-up, or data nobody asked for) means it is gone.
    if (poll(&p, 1, 0) != 0) return false;
    int status;
    const pid_t waited = waitpid(m_pid, &status, WNOHANG);
    // ECHILD: the program lets its children be reaped for it (SIGCHLD ignored); the socket
    // then tells alone.
    if (waited == 0 || (waited < 0 && errno == ECHILD)) return true;
    m_pid = 0; // reaped already: never signal a number that may have been reused
    return false;
}

bool DecoderClient::Start()
{
    using Sandbox = DecoderConfinement::Sandbox;
    // Once bubblewrap has failed here, later restarts skip it and go straight to running without
    // it.
    if (m_sandboxFailed) return StartWith(Sandbox::kFailed);
    if (BubblewrapPath().isEmpty()) return StartWith(Sandbox::kNotInstalled);
    if (StartWith(Sandbox::kRunning)) return true;
    // bubblewrap is installed but cannot set up its sandbox here (no namespaces in a container,
    // for one): decode without it rather than not at all. A decoder that does not start
    // without it either says nothing about bubblewrap.
    if (!StartWith(Sandbox::kFailed)) return false;
    m_sandboxFailed = true;
    return true;
}

bool DecoderClient::StartWith(DecoderConfinement::Sandbox sandbox)
{
    const QByteArray decoder = DecoderPath().toLocal8Bit();
    const QByteArray bwrap = BubblewrapPath().toLocal8Bit();
    int pair[2];
    // Packets keep each request and reply whole, which lets both sides compare byte counts against
    // the struct sizes. SOCK_CLOEXEC keeps the pair out of other children.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);

    std::vector<const char*> argv;
    if (sandbox == DecoderConfinement::Sandbox::kRunning) {
        // The decoder sees the whole filesystem read-only and only a minimal /dev. It gets new
        // namespaces of every kind, is killed together with its parent, runs in a new session and
        // holds no capabilities.
        argv = {bwrap.constData(),
                "--ro-bind",
                "/",
                "/",
                "--dev",
                "/dev",
                "--unshare-all",
                "--die-with-parent",
                "--new-session",
                "--cap-drop",
                "ALL",
                "--",
                decoder.constData()};
    } else {
        argv = {decoder.constData()};
    }
    argv.push_back(nullptr);
    // The decoder gets an empty environment, so none of this process's variables reach it.
    char* const environment[] = {nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The decoder's standard input and output are both its end of the socket, and its standard
    // error is discarded. Every other descriptor is closed in the child.
    posix_spawn_file_actions_adddup2(&actions, theirs.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.Get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no signals blocked and every signal at its default action, whatever
    // this process has changed.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes,
                                    const_cast<char* const*>(argv.data()), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return false;
    ++m_startCount;
    m_pid = pid;
    m_socket = ours.Release();
    m_retiring = false;
    // Only the child now holds the other end of the socket, so its death shows up here as a
    // hang-up.
    close(theirs.Release());

    // The decoder greets once its confinement is in place; a decoder that cannot start (or a
    // sandbox that cannot be set up) hangs up instead.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_deadlineMs);
    Reply hello;
    for (;;) {
        pollfd p{m_socket, POLLIN, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout or a hang-up without data breaks out of the loop, and the new decoder is
        // stopped.
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t got = recv(m_socket, &hello, sizeof hello, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got == ssize_t(sizeof hello) && hello.magic == kMagic && hello.kind == kHello) {
            m_confinement = DecoderConfinement{sandbox, hello.flags};
            WarnIfWeaker(*m_confinement);
            return true;
        }
        // Anything but a well-formed hello is treated like a failed start.
        break;
    }
    Stop();
    return false;
}

void DecoderClient::Stop()
{
    // Closing the socket first means a decoder that somehow survives sees a hang-up.
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
    if (m_pid > 0) {
        // SIGKILL cannot be caught, and the blocking waitpid that follows reaps the child so no
        // zombie is left behind.
        kill(m_pid, SIGKILL);
        int status;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Also clears a retiring flag, so the next Start begins from a clean state.
    m_pid = 0;
    m_retiring = false;
}

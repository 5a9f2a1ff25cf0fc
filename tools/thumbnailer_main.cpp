// vistrel-thumbnailer: the pictures file managers show for texture and DirectDraw files.
//
// Called as "vistrel-thumbnailer -s SIZE INPUT OUTPUT" by the desktop's thumbnail machinery
// (INPUT a path or a file:// URI), it writes a PNG whose longer side is at most SIZE. The file
// comes from a folder anyone may have written to, so it is decoded the way vistrel-decoder
// decodes: in a child process under the decoder's resource limits and system-call filter, with
// the input already read and the output already open. The parent only reads, creates and
// renames; a reader that crashes or runs out of time leaves it to remove the temporary file.

#include "formats/freeimage/decoder_limits.h"
#include "formats/freeimage/decoder_syscall_filter.h"
#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/memory_stream.h"
#include "framework/path.h"
#include "framework/provider_kind.h"
#include "framework/provider_manager.h"
#include "framework/temporary_file.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "tools/png_writer.h"
#include "tools/thumbnail_scale.h"
#include "tools/tool_support.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kUsage[] = "usage: vistrel-thumbnailer [-s SIZE] INPUT OUTPUT\n";
// The "normal" size of the desktop's thumbnail cache, for callers that give none.
constexpr u32 kDefaultSize = 128;
constexpr u32 kMaxSize = 16384;

struct Arguments
{
    u32 size = kDefaultSize;
    QByteArray input;  // as given: a path or a file:// URI
    QByteArray output; // a path
};

// One line on standard error, prefixed with the program's name.
void Fail(const QByteArray& subject, const QString& why)
{
    const QByteArray line = "vistrel-thumbnailer: " + subject + ": " + why.toLocal8Bit() + "\n";
    if (::write(STDERR_FILENO, line.constData(), size_t(line.size())) < 0) {
        // Nothing better to do with a closed standard error.
    }
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<Arguments> ParseArguments(int argc, char** argv)
{
    Arguments args;
    QList<QByteArray> positional;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "-s" || arg == "--size") {
            bool ok = false;
            const uint size = i + 1 < argc ? QByteArray(argv[++i]).toUInt(&ok) : 0;
            if (!ok || size == 0 || size > kMaxSize) return std::nullopt;
            args.size = size;
        } else if (arg.startsWith('-') && arg.size() > 1) {
            return std::nullopt;
        } else {
            positional.append(arg);
        }
    }
    if (positional.size() != 2 || positional[0].isEmpty() || positional[1].isEmpty())
        return std::nullopt;
    args.input = positional[0];
    args.output = positional[1];
    return args;
}

// The local path of a path or a file:// URI ("file:///a%20b", "file://localhost/a", "file:/a");
// empty for another scheme or host, which this program cannot open.
QByteArray LocalPath(const QByteArray& input)
{
    if (!input.startsWith("file:")) {
        const qsizetype scheme = input.indexOf("://");
        return scheme > 0 && !input.left(scheme).contains('/') ? QByteArray() : input;
    }
    QByteArray rest = input.mid(5);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0) return {};
        const QByteArray host = rest.mid(2, slash - 2);
        if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0) return {};
        rest = rest.mid(slash);
    }
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    return path.startsWith('/') && !path.contains('\0') ? path : QByteArray();
}

struct FileCloser
{
    int fd;
    ~FileCloser()
    {
        if (fd >= 0) ::close(fd);
    }
};

bool ReadInput(const QByteArray& path, QByteArray& bytes, QString& why)
{
    // Non-blocking, so that a pipe planted under a picture's name cannot hold the caller.
    FileCloser file{::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    struct stat st
    {
    };
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        why = ErrorText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("not a regular file");
        return false;
    }
    try {
        bytes.resize(qsizetype(st.st_size));
    } catch (const std::bad_alloc&) {
        why = QStringLiteral("too large to read");
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = ErrorText(errno);
            return false;
        }
        if (got == 0) break; // shortened while being read: what arrived is the file
        done += got;
    }
    bytes.truncate(done);
    return true;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : path.left(slash));
}

// A new file under a fresh temporary name beside path, created exclusively and never through a
// link. Private to the user like the thumbnail cache itself: a thumbnail shows what a file holds.
int CreateTemporaryOutput(const QByteArray& path, QByteArray& tempPath, QString& why)
{
    const QByteArray folder = FolderOf(path);
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        why = QStringLiteral("not a file name");
        return -1;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath = folder + '/' + TemporaryNativeName(name);
        const int fd = ::open(tempPath.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != EINTR) break;
    }
    why = ErrorText(errno);
    return -1;
}

// The input as the registry's readers see a file: only its bytes, already in memory, so that
// reading it needs no system call the filter refuses.
class MemoryItem : public Item
{
public:
    MemoryItem(ProviderManager* manager, QString name, QByteArray bytes)
        : Item(manager), m_name(std::move(name)), m_bytes(std::move(bytes))
    {
    }
    bool GetName(QString& out) override
    {
        out = m_name;
        return true;
    }
    bool GetDisplayName(QString& out) override { return GetName(out); }
    bool GetTypeName(QString&) override { return false; }
    IconHandle GetIcon(u32) override { return 0; }
    u64 GetSize() override { return u64(m_bytes.size()); }
    bool GetTime(u32, FileTime&) override { return false; }
    u32 GetAttributes() override { return kAttrNormal; }
    bool MatchesName(QStringView name) override { return name == m_name; }
    bool Supports(u32) override { return false; }
    Item* CreateChildItem(QStringView) override { return nullptr; }
    Item* CreateFolder(u32, QStringView) override { return nullptr; }
    FindContext* CreateFindContext() override { return nullptr; }
    bool FindNext(FindContext&) override { return false; }
    bool Rename(QStringView) override { return false; }
    bool Delete() override { return false; }
    Stream* CreateStream(u32 mode) override
    {
        if (mode & kModeWrite) return nullptr;
        return new (std::nothrow) MemoryStream(m_bytes, kModeRead);
    }

private:
    QString m_name;
    QByteArray m_bytes;
};

bool WriteAllTo(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

// Level 0 of the first frame as a PNG; empty with why set on failure.
QByteArray RenderThumbnail(Image& image, u32 size, QString& why)
{
    Frame* frame = nullptr;
    Surface* surface = image.NextFrame(frame) ? frame->GetFirstSurface() : nullptr;
    const Bitmap* display = surface ? surface->GetDC() : nullptr;
    if (!display) {
        why = QStringLiteral("the file holds no picture");
        return {};
    }
    ThumbnailPixels pixels;
    if (!MakeThumbnail(*display, surface->GetAlphaDC(), size, pixels)) {
        why = QStringLiteral("the picture could not be scaled (out of memory)");
        return {};
    }
    QByteArray png = EncodePng(pixels.width, pixels.height, pixels.alpha, pixels.bytes.data());
    if (png.isEmpty()) why = QStringLiteral("out of memory");
    return png;
}

// vistrel-decoder's limits, with cpuSeconds of CPU time.
void ApplyLimits(rlim_t cpuSeconds)
{
#ifdef VISTREL_SANITIZED
    // The sanitizers' shadow memory does not fit under the address-space limit.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlimit cpu{cpuSeconds, cpuSeconds == RLIM_INFINITY ? cpuSeconds : cpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
#else
    LimitDecodingProcess(cpuSeconds, cpuSeconds == RLIM_INFINITY ? cpuSeconds : cpuSeconds + 1);
#endif
}

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// The child's work: decode with the program's readers, scale, and write the PNG to output.
// Returns the exit status; the message of a failure is its own.
int DecodeConfined(const Arguments& args, const QByteArray& path, QByteArray bytes, int output)
{
    // A child outliving its parent would write to a file nobody renames.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
    // The readers' own diagnostics would add lines to the one a caller expects.
    qInstallMessageHandler(QuietMessages);
    ProviderManager* manager = CreateProviderManager();
    if (!manager) {
        Fail(args.input, QStringLiteral("out of memory"));
        return 1;
    }
    const QString name = DecodeNativeName(path.mid(path.lastIndexOf('/') + 1));
    auto* item = new (std::nothrow) MemoryItem(manager, name, std::move(bytes));
    // Binding first: the library's identification runs in vistrel-decoder, confined in its own
    // right, which cannot be started once the filter is in place. Vistrel's own probes read a
    // header each.
    if (item) item->GetProvider(kKindImageFormat);
    // The decoding itself, by whichever reader was bound, runs on the clock and without opening
    // files, starting processes or making memory executable. Formats only the library reads
    // therefore fail here: their decoder cannot be restarted or stopped from inside the filter.
    ApplyLimits(kDecodeCpuSeconds);
#ifndef VISTREL_SANITIZED
    AllowSyscalls();
#endif
    Image* image = item ? LoadItemImage(*item) : nullptr;
    if (!image) {
        Fail(args.input, QStringLiteral("no reader of this program takes it"));
        return 1;
    }
    QString why;
    const QByteArray png = RenderThumbnail(*image, args.size, why);
    if (png.isEmpty()) {
        Fail(args.input, why);
        return 1;
    }
    if (!WriteAllTo(output, png)) {
        Fail(args.output, ErrorText(errno));
        return 1;
    }
    return 0;
}

// Waits for the child; true when it succeeded. A child that ended on a signal said nothing, so
// the message is said here.
bool ChildSucceeded(pid_t child, const Arguments& args)
{
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        Fail(args.input, ErrorText(errno));
        return false;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (signal == SIGXCPU)
        Fail(args.input, QStringLiteral("decoding took more than %1 s").arg(kDecodeCpuSeconds));
    else
        Fail(args.input, QStringLiteral("decoding ended by signal %1 (%2)")
                             .arg(signal)
                             .arg(QString::fromLocal8Bit(strsignal(signal))));
    return false;
}

int Run(const Arguments& args)
{
    const QByteArray path = LocalPath(args.input);
    if (path.isEmpty()) {
        Fail(args.input, QStringLiteral("not a local file"));
        return 1;
    }
    QByteArray bytes;
    QString why;
    if (!ReadInput(path, bytes, why)) {
        Fail(args.input, why);
        return 1;
    }

    TemporaryFileGuard guard;
    QByteArray tempPath;
    int output;
    {
        const EndingSignalsHeld held;
        output = CreateTemporaryOutput(args.output, tempPath, why);
        if (output >= 0) guard.Arm(tempPath);
    }
    if (output < 0) {
        Fail(args.output, QStringLiteral("cannot be created: %1").arg(why));
        return 1;
    }
    const pid_t child = ::fork();
    if (child == 0) ::_exit(DecodeConfined(args, path, std::move(bytes), output));
    bytes = QByteArray();
    ::close(output);
    bool ok = child > 0;
    if (!ok) Fail(args.input, ErrorText(errno));
    ok = ok && ChildSucceeded(child, args);
    if (ok && ::rename(tempPath.constData(), args.output.constData()) != 0) {
        Fail(args.output, ErrorText(errno));
        ok = false;
    }
    if (!ok) ::unlink(tempPath.constData());
    guard.Release();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The parent only reads, creates and renames: memory limits without a clock. The child sets
    // its clock once the decoder it may need for identifying the file has started, which then
    // keeps its own budget.
    ApplyLimits(RLIM_INFINITY);
    // A caller that stopped reading standard error must not end the parent before it has
    // removed its temporary file.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 2 && (QByteArray(argv[1]) == "-h" || QByteArray(argv[1]) == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::optional<Arguments> args = ParseArguments(argc, argv);
    if (!args) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return Run(*args);
}

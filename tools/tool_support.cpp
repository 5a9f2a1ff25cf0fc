/*
 * Helpers shared by the command-line tools: resolving path arguments, finding and querying image
 * codecs among the manager's providers, loading an item as an image, renaming files into place,
 * and removing a temporary file if SIGINT, SIGTERM or SIGHUP ends the process. The guard keeps its
 * path in file-scope storage that the signal handler reads. Constructing a TemporaryFileGuard
 * installs the handlers once, Arm records a path while those signals are blocked, and Release only
 * clears the flag, leaving the file in place.
 */
#include "tools/tool_support.h"

#include "framework/item.h"
#include "framework/path.h"
#include "framework/plugin.h"
#include "framework/provider_kind.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "image/image.h"
#include "image/image_desc.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

QString AbsolutePathFromArgument(const char* argument)
{
    QString path = DecodeNativeName(QByteArray(argument));
    if (!path.startsWith(u'/')) {
        char cwd[PATH_MAX];
        // If getcwd fails, the path stays relative; cleanPath then collapses . and .. segments.
        if (::getcwd(cwd, sizeof cwd)) path = JoinPath(DecodeNativeName(QByteArray(cwd)), path);
    }
    return QDir::cleanPath(path);
}

QList<ImageCodec*> ImageFormats(ProviderManager& manager)
{
    QList<ImageCodec*> formats;
    for (Plugin* plugin = manager.FirstPlugin(); plugin; plugin = plugin->NextPluginInList()) {
        for (Provider* p = plugin->FirstProvider(); p; p = p->NextProviderInList()) {
            // Only image-format providers that are also ImageCodec objects are listed, in plugin
            // order and then provider order.
            if (p->GetKind(nullptr) == kKindImageFormat) {
                if (auto* codec = dynamic_cast<ImageCodec*>(p)) formats.append(codec);
            }
        }
    }
    return formats;
}

QString FormatInfo(ImageCodec& codec, u32 index)
{
    QString text;
    codec.GetInfo(index, text);
    return text;
}

ImageCodec* FindImageFormat(ProviderManager& manager, const QString& shortName)
{
    for (ImageCodec* codec : ImageFormats(manager)) {
        // Info index 0 is compared as the short name, and the first case-insensitive match wins.
        if (FormatInfo(*codec, 0).compare(shortName, Qt::CaseInsensitive) == 0) return codec;
    }
    return nullptr;
}

QList<OfferedPixelFormat> OfferedPixelFormats(ImageCodec& codec, u32 subformat)
{
    QList<OfferedPixelFormat> list;
    FormatQuery query(subformat);
    while (codec.NextPixelFormat(query)) {
        const QString text = PixelFormatText(query.format);
        const qsizetype bracket = text.indexOf(u" [");
        // The last field is the text cut before its first " [", or the whole text when there is
        // none.
        list.append({query.format, query.index, text, bracket < 0 ? text : text.left(bracket)});
    }
    return list;
}

QList<OfferedCompression> OfferedCompressions(ImageCodec& codec, u32 formatIndex, u32 subformat)
{
    QList<OfferedCompression> list;
    CompressionQuery query(formatIndex);
    query.subformat = subformat;
    while (codec.NextCompression(query))
        list.append({query.name, query.code});
    return list;
}

Image* LoadItemImage(Item& item, ImageCodec** usedFormat)
{
    Provider* provider = nullptr;
    while (item.NextMatchingProvider(kKindImageFormat, provider)) {
        // Each provider gets a fresh stream, closed after its attempt; if one fails to open, the
        // search ends with null.
        Stream* stream = item.OpenStream(kModeRead);
        if (!stream) return nullptr;
        RefObject* loaded = provider->OpenAs(stream, kKindImageFormat);
        item.CloseStream(stream, true);
        if (auto* image = dynamic_cast<Image*>(loaded)) {
            // usedFormat is written only on success, and is null when the provider is not an
            // ImageCodec.
            if (usedFormat) *usedFormat = dynamic_cast<ImageCodec*>(provider);
            return image;
        }
        // A result that is not an Image is released before the next provider is tried.
        if (loaded) loaded->Release();
    }
    return nullptr;
}

bool RenameIntoPlace(const QString& fromPath, const QString& toPath, bool replace, QString* why)
{
    const QByteArray from = EncodeNativeName(fromPath);
    const QByteArray to = EncodeNativeName(toPath);
    // Without replace, RENAME_NOREPLACE makes the rename fail with EEXIST when toPath exists.
    const int result = replace ? ::rename(from.constData(), to.constData())
                               : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                             RENAME_NOREPLACE);
    if (result != 0 && why) *why = QString::fromLocal8Bit(std::strerror(errno));
    return result == 0;
}


namespace {
// Read by the signal handler: only plain bytes and a flag.
char g_guardedPath[PATH_MAX];
// Cleared while the path is being rewritten and on Release, so the handler unlinks only a
// complete, armed path.
volatile std::sig_atomic_t g_guarded = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveGuardedFile(int signal)
{
    if (g_guarded) ::unlink(g_guardedPath);
    // The handler was installed for one delivery: the default action ends the process now.
    ::raise(signal);
}

void InstallGuardHandlers()
{
    static bool installed = false;
    // Runs once per process, however many guards are constructed.
    if (installed) return;
    installed = true;
    for (int signal : kEndingSignals) {
        struct sigaction old{};
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action{};
        action.sa_handler = RemoveGuardedFile;
        // SA_RESETHAND restores the default action before the handler runs, so the raise inside it
        // does not enter the handler again.
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndingSignals)
        sigaddset(&set, signal);
    return set;
}
} // namespace

EndingSignalsHeld::EndingSignalsHeld()
{
    const sigset_t block = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &block, &m_previous);
}

EndingSignalsHeld::~EndingSignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

TemporaryFileGuard::TemporaryFileGuard()
{
    InstallGuardHandlers();
}

void TemporaryFileGuard::Arm(const QByteArray& nativePath)
{
    // An empty path, or one too long for the buffer with its terminator, is left unguarded without
    // any report.
    if (nativePath.isEmpty() || size_t(nativePath.size()) >= sizeof g_guardedPath) return;
    // The handler never sees half a path.
    const EndingSignalsHeld held;
    g_guarded = 0;
    // The terminating null is copied too, since QByteArray keeps one after its data.
    std::memcpy(g_guardedPath, nativePath.constData(), size_t(nativePath.size()) + 1);
    g_guarded = 1;
}

void TemporaryFileGuard::Release()
{
    // Only disarms the guard: the file is not removed and the handlers stay installed.
    g_guarded = 0;
}

// vistrel-convert: converts pictures into another image format (in practice the texture
// format), one output per source, for build scripts and the command line.

#include "formats/freeimage/decoder_client.h"
#include "formats/provider_registry.h"
#include "formats/texture/texture_codec.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/path.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "framework/temporary_file.h"
#include "image/image.h"
#include "tools/tool_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {
// Exit statuses: 1 when any source failed, the run was cancelled or the provider manager could not
// be created; 2 for a malformed command line and also for a format, pixel format or compression
// the codec does not offer.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// The parsed command line; the initializers here are what apply when a flag is absent.
struct Options
{
    QString outputFolder;
    QString targetName;
    QString format = QStringLiteral("MRT");
    QString pixelFormat;
    QString compression;
    // 0 requests the whole mip chain; ParseOptions sets it from "0" or "full" and never stores
    // more than 32.
    u32 mipLevels = 1;
    bool powerOfTwo = false;
    bool fast = false;
    // Held in milliseconds, although --timeout is given in seconds.
    int timeoutMs = DecoderClient::kDefaultDeadlineMs;
    bool overwrite = false;
    bool quiet = false;
    bool list = false;
    QList<QString> sources;
};

// A function-local static, so every caller writes through one buffered stream; output only reaches
// the terminal on Qt::flush or flush(), which is why prompts and per-file lines flush explicitly.
QTextStream& Err()
{
    static QTextStream stream(stderr);
    return stream;
}

QTextStream& Out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Goes to stderr; main also prints it after every parse error, below the specific message.
void PrintUsage()
{
    Err() << "usage: vistrel-convert [options] SOURCE...\n"
             "  -o DIR               output folder (default: each source's folder)\n"
             "  --name NAME          output file name (one source only)\n"
             "  --format NAME        output format by short name (default MRT)\n"
             "  --pixel-format NAME  pixel format by name (R5G6B5, R8G8B8A8, ...) or index\n"
             "  --compression NAME   none, dxt1, dxt3, dxt5, the full name, or the index\n"
             "  --mips N             N levels; 0 or full for the whole chain (default 1)\n"
             "  --pow2               reduce each side to a power of two\n"
             "  --fast               the DXT encoder's fast level (default: quality)\n"
             "  --timeout S          seconds a library decode may take (default 10)\n"
             "  -y, --overwrite      replace existing outputs\n"
             "  -q                   no progress lines\n"
             "  --list               list the image formats and what they can do\n"
          << Qt::flush;
}

// Parses the command line; nothing on a usage error (already reported).
std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    // Advances i past the value, so the outer loop never reads the value as an option; for
    // "vistrel-convert -o", argc is 2, i + 1 == 2 >= argc, and nullptr is returned.
    auto needValue = [&](int& i, const char* name) -> const char* {
        if (i + 1 >= argc) {
            Err() << "vistrel-convert: " << name << " needs a value\n";
            return nullptr;
        }
        return argv[++i];
    };
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        // A lone "-" and every argument after "--" count as sources, so a file whose name starts
        // with '-' can still be named after "--".
        if (endOfOptions || !arg.startsWith('-') || arg == "-") {
            options.sources.append(AbsolutePathFromArgument(argv[i]));
            continue;
        }
        const char* value = nullptr;
        if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "-o") {
            if (!(value = needValue(i, "-o")))
                return std::nullopt;
            options.outputFolder = AbsolutePathFromArgument(value);
        } else if (arg == "--name") {
            if (!(value = needValue(i, "--name")))
                return std::nullopt;
            options.targetName = DecodeNativeName(QByteArray(value));
        } else if (arg == "--format") {
            if (!(value = needValue(i, "--format")))
                return std::nullopt;
            options.format = QString::fromLocal8Bit(value);
        } else if (arg == "--pixel-format") {
            if (!(value = needValue(i, "--pixel-format")))
                return std::nullopt;
            options.pixelFormat = QString::fromLocal8Bit(value);
        } else if (arg == "--compression") {
            if (!(value = needValue(i, "--compression")))
                return std::nullopt;
            options.compression = QString::fromLocal8Bit(value);
        } else if (arg == "--mips") {
            if (!(value = needValue(i, "--mips")))
                return std::nullopt;
            bool ok = false;
            const QString text = QString::fromLocal8Bit(value);
            // toUInt runs before the "full" check; "full" simply fails to parse and is caught by
            // the comparison, while "0" takes the numeric branch and also means the whole chain.
            const uint n = text.toUInt(&ok);
            if (text.compare(u"full", Qt::CaseInsensitive) == 0) {
                options.mipLevels = 0;
            } else if (ok && n <= 32) {
                options.mipLevels = n;
            } else {
                Err() << "vistrel-convert: --mips takes a level count from 0 to 32 or \"full\"\n";
                return std::nullopt;
            }
        } else if (arg == "--timeout") {
            if (!(value = needValue(i, "--timeout")))
                return std::nullopt;
            bool ok = false;
            const double seconds = QString::fromLocal8Bit(value).toDouble(&ok);
            // Accepts seconds above 0 and up to 3600, fractions included: "2.5" becomes 2500 ms.
            if (!ok || seconds <= 0 || seconds > 3600) {
                Err() << "vistrel-convert: --timeout takes seconds from 0 to 3600\n";
                return std::nullopt;
            }
            options.timeoutMs = int(seconds * 1000);
        } else if (arg == "--pow2") {
            options.powerOfTwo = true;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "-y" || arg == "--overwrite") {
            options.overwrite = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "-h" || arg == "--help") {
            // Exits at once with status 0, whatever other arguments follow and before sources are
            // checked.
            PrintUsage();
            std::exit(kExitOk);
        } else {
            Err() << "vistrel-convert: unknown option " << arg << "\n";
            return std::nullopt;
        }
    }
    // --list needs no source; every other run needs at least one.
    if (!options.list && options.sources.isEmpty()) {
        Err() << "vistrel-convert: no source given\n";
        return std::nullopt;
    }
    // With several sources every output would get the same name.
    if (!options.targetName.isEmpty() && options.sources.size() > 1) {
        Err() << "vistrel-convert: --name needs exactly one source\n";
        return std::nullopt;
    }
    // Only '/' is rejected, so the name cannot move the output out of the chosen folder that way.
    if (options.targetName.contains(u'/')) {
        Err() << "vistrel-convert: --name takes a file name, not a path\n";
        return std::nullopt;
    }
    return options;
}

// One tab-separated line per codec from FormatInfo fields 0, 1 and 3; only codecs that can write
// also list their pixel formats, each followed by the compressions offered for it.
void ListFormats(ProviderManager& manager)
{
    for (ImageCodec* codec : ImageFormats(manager)) {
        const bool saves = codec->Supports(kFeatureWrite);
        Out() << FormatInfo(*codec, 0) << "\t" << FormatInfo(*codec, 1) << "\t"
              << (saves ? "load, save" : "load") << "\t" << FormatInfo(*codec, 3) << "\n";
        if (!saves)
            continue;
        for (const OfferedPixelFormat& pf : OfferedPixelFormats(*codec)) {
            Out() << "  pixel format " << pf.index << ": " << pf.text << "\n";
            for (const OfferedCompression& c : OfferedCompressions(*codec, pf.index))
                Out() << "    compression " << c.code << ": " << c.name << "\n";
        }
    }
    Out().flush();
}

// The settings Save receives, chosen from what the codec offers.
struct SaveSettings
{
    // The all-ones values remain when the codec offers no pixel format or no compression, and are
    // passed to Save as they are.
    ImageCodec* codec = nullptr;
    u32 pixelFormatIndex = 0xFFFFFFFFu;
    u32 compression = 0xFFFFFFFFu;
};

// Tried in order: the full name, then a number compared with the code, then "none" for
// "Uncompressed", then the first word of the name; "dxt5" therefore matches a name whose first
// word is DXT5 in any case, while "3" matches only code 3.
bool MatchesCompression(const OfferedCompression& c, const QString& wanted)
{
    if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    bool isNumber = false;
    const uint code = wanted.toUInt(&isNumber);
    if (isNumber)
        return code == c.code;
    if (wanted.compare(u"none", Qt::CaseInsensitive) == 0)
        return c.name == u"Uncompressed";
    return c.name.section(u' ', 0, 0).compare(wanted, Qt::CaseInsensitive) == 0;
}

std::optional<SaveSettings> ChooseSettings(ProviderManager& manager, const Options& options)
{
    SaveSettings settings;
    settings.codec = FindImageFormat(manager, options.format);
    // Collected before the check so the error message can name every format that can save.
    QStringList savers;
    for (ImageCodec* codec : ImageFormats(manager)) {
        if (codec->Supports(kFeatureWrite))
            savers.append(FormatInfo(*codec, 0));
    }
    if (!settings.codec || !settings.codec->Supports(kFeatureWrite)) {
        Err() << "vistrel-convert: " << (settings.codec ? "format cannot save: " : "no format ")
              << options.format << "; formats that save: " << savers.join(u", ") << "\n";
        return std::nullopt;
    }
    const QList<OfferedPixelFormat> formats = OfferedPixelFormats(*settings.codec);
    // Without --pixel-format the first offered pixel format is used.
    const OfferedPixelFormat* chosen = formats.isEmpty() ? nullptr : &formats.first();
    if (!options.pixelFormat.isEmpty()) {
        chosen = nullptr;
        bool isNumber = false;
        const uint index = options.pixelFormat.toUInt(&isNumber);
        // The loop does not stop at a match, so when several entries match by index, name or text
        // the last one wins.
        for (const OfferedPixelFormat& pf : formats) {
            if ((isNumber && pf.index == index) ||
                pf.name.compare(options.pixelFormat, Qt::CaseInsensitive) == 0 ||
                pf.text.compare(options.pixelFormat, Qt::CaseInsensitive) == 0)
                chosen = &pf;
        }
        if (!chosen) {
            Err() << "vistrel-convert: no pixel format " << options.pixelFormat << "; offered:";
            for (const OfferedPixelFormat& pf : formats)
                Err() << "\n  " << pf.index << ": " << pf.name;
            Err() << "\n";
            return std::nullopt;
        }
    }
    if (chosen)
        settings.pixelFormatIndex = chosen->index;
    // Compressions are asked for with the chosen pixel format index, so they must be fetched after
    // that choice; the first offered is the default.
    const QList<OfferedCompression> compressions =
        OfferedCompressions(*settings.codec, settings.pixelFormatIndex);
    if (!compressions.isEmpty())
        settings.compression = compressions.first().code;
    if (!options.compression.isEmpty()) {
        const OfferedCompression* found = nullptr;
        for (const OfferedCompression& c : compressions) {
            // Unlike the pixel-format loop, the first match wins here.
            if (!found && MatchesCompression(c, options.compression))
                found = &c;
        }
        if (!found) {
            Err() << "vistrel-convert: no compression " << options.compression << "; offered:";
            for (const OfferedCompression& c : compressions)
                Err() << "\n  " << c.code << ": " << c.name;
            Err() << "\n";
            return std::nullopt;
        }
        settings.compression = found->code;
    }
    return settings;
}

// The output name: the source's name with its extension replaced by the format's.
QString TargetName(const QString& sourceName, const QString& extension)
{
    // Only the last dot is cut, so "a.b.png" keeps "a.b"; dot > 0 leaves a name such as ".hidden"
    // whole before the extension is appended.
    const qsizetype dot = sourceName.lastIndexOf(u'.');
    const QString base = dot > 0 ? sourceName.left(dot) : sourceName;
    return base + extension;
}

enum class Answer { Yes, No, All, Cancel };

// Only the first character of the reply counts; end of input or a read error means Cancel, and any
// other reply asks again.
Answer AskOverwrite(const QString& path)
{
    for (;;) {
        Err() << path << " exists. Replace it? [y]es, [n]o, [a]ll, [c]ancel: " << Qt::flush;
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return Answer::Cancel;
        switch (line[0]) {
        case 'y': case 'Y': return Answer::Yes;
        case 'n': case 'N': return Answer::No;
        case 'a': case 'A': return Answer::All;
        case 'c': case 'C': return Answer::Cancel;
        default: break;
        }
    }
}

enum class Outcome { Converted, Skipped, Failed, Cancelled };

// Keeps references to the manager, options and settings, so they must outlive it; m_replaceAll
// survives between Convert calls, so answering "all" once covers every later source.
class Converter
{
public:
    // Asks only when -y was not given and both stdin and stderr are terminals; otherwise an
    // existing output is skipped without a prompt.
    Converter(ProviderManager& manager, const Options& options, const SaveSettings& settings)
        : m_manager(manager), m_options(options), m_settings(settings),
          m_interactive(!options.overwrite && ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO))
    {
    }

    Outcome Convert(const QString& source);

private:
    // Returns Failed so that callers can report and return in a single statement.
    Outcome Fail(const QString& source, const QString& why)
    {
        Err() << "vistrel-convert: " << source << ": " << why << "\n" << Qt::flush;
        return Outcome::Failed;
    }
    // Writes the image under a temporary name in the folder and renames it into place.
    bool Write(Image& image, Item& folder, const QString& target, bool replace, QString& why);

    ProviderManager& m_manager;
    const Options& m_options;
    const SaveSettings& m_settings;
    bool m_interactive;
    bool m_replaceAll = false;
};

Outcome Converter::Convert(const QString& source)
{
    QElapsedTimer timer;
    timer.start();
    Item* item = LocateItem(m_manager, source);
    if (!item)
        return Fail(source, QStringLiteral("no such file"));
    const u32 attributes = item->GetAttributes();
    // kFailed32 means the attributes could not be read; folders are refused as well.
    if (attributes == kFailed32 || (attributes & kAttrFolder))
        return Fail(source, QStringLiteral("not a file"));
    // From here on every return path must release the image.
    Image* image = LoadItemImage(*item);
    if (!image)
        return Fail(source, QStringLiteral("no image format reads this file"));

    // Without -o each output goes next to its source.
    const QString folderPath = m_options.outputFolder.isEmpty() ? ParentPath(source)
                                                                : m_options.outputFolder;
    const QString name = m_options.targetName.isEmpty()
                             ? TargetName(LastComponent(source), FormatInfo(*m_settings.codec, 4))
                             : m_options.targetName;
    const QString target = JoinPath(folderPath, name);
    Item* folder = LocateItem(m_manager, folderPath);
    if (!folder || !(folder->GetAttributes() & kAttrFolder)) {
        image->Release();
        return Fail(source, QStringLiteral("no output folder ") + folderPath);
    }

    bool replace = false;
    // The check uses the encoded native name; an output that appears after this check is still
    // guarded by the replace flag passed to Write.
    if (::access(EncodeNativeName(target).constData(), F_OK) == 0) {
        replace = m_options.overwrite || m_replaceAll;
        if (!replace && m_interactive) {
            switch (AskOverwrite(target)) {
            case Answer::Yes: replace = true; break;
            // Sets both flags, so this output and every later existing one are replaced.
            case Answer::All: replace = m_replaceAll = true; break;
            case Answer::No: break;
            // Cancelled makes main stop the whole run and count it as a failure.
            case Answer::Cancel: image->Release(); return Outcome::Cancelled;
            }
        }
        if (!replace) {
            if (!m_options.quiet)
                Err() << target << ": exists, skipped (-y replaces it)\n" << Qt::flush;
            image->Release();
            return Outcome::Skipped;
        }
    }

    // Done before GetSize so that the reported size is the reduced one.
    if (m_options.powerOfTwo)
        image->MakePowerOfTwo(false);
    Size size;
    image->GetSize(size);
    QString why;
    const bool ok = Write(*image, *folder, target, replace, why);
    image->Release();
    if (!ok)
        return Fail(source, why);
    if (!m_options.quiet) {
        // For the whole chain the levels are counted by halving the longer side down to zero: 300
        // x 200 gives 300, 150, 75, 37, 18, 9, 4, 2, 1, that is 9 levels.
        u32 levels = m_options.mipLevels;
        if (levels == 0)
            for (u32 side = u32(std::max(size.cx, size.cy)); side; side >>= 1)
                ++levels;
        const QByteArray native = EncodeNativeName(target);
        // Read back from disk after the rename, so it reports the bytes actually written.
        QFile written(QFile::decodeName(native));
        Err() << name << ": " << size.cx << " x " << size.cy << ", " << levels
              << (levels == 1 ? " level, " : " levels, ") << written.size() << " bytes, "
              << timer.elapsed() << " ms\n"
              << Qt::flush;
    }
    return Outcome::Converted;
}

bool Converter::Write(Image& image, Item& folder, const QString& target, bool replace,
                      QString& why)
{
    QString folderPath;
    folder.GetPath(folderPath);
    // An interrupted run removes its temporary file instead of leaving it behind.
    TemporaryFileGuard guard;
    QString tempPath;
    Stream* stream = nullptr;
    {
        // The temporary file is created and handed to the guard within one scope where ending
        // signals are held.
        const EndingSignalsHeld held;
        stream = CreateTemporaryStream(m_manager, folderPath, LastComponent(target), tempPath);
        if (stream) guard.Arm(EncodeNativeName(tempPath));
    }
    if (!stream) {
        why = QStringLiteral("cannot create a file in ") + folderPath;
        return false;
    }
    const bool saved = m_settings.codec->Save(&image, stream, 0xFFFFFFFFu,
                                              m_settings.pixelFormatIndex,
                                              m_settings.compression, m_options.mipLevels);
    // Released before the file is renamed or deleted.
    stream->Release();
    // Looked up here, while the file still has its temporary name, so that after a successful
    // rename the folder can drop its entry for that name.
    Item* tempItem = folder.FindChild(LastComponent(tempPath));
    if (!saved) {
        m_manager.DeletePath(tempPath);
        why = QStringLiteral("conversion failed");
        return false;
    }
    // Only a replacement the user agreed to may overwrite; otherwise a file that appeared
    // meanwhile is kept.
    QString reason;
    // On failure the temporary file is deleted and the reason from RenameIntoPlace is added to the
    // message.
    if (!RenameIntoPlace(tempPath, target, replace, &reason)) {
        why = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + reason;
        m_manager.DeletePath(tempPath);
        return false;
    }
    // Disarmed only after the rename, so the guard never deletes a file that has already been
    // moved into place.
    guard.Release();
    if (tempItem)
        folder.RemoveChild(tempItem, true);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        // ParseOptions has already printed the specific error; the usage text follows it.
        PrintUsage();
        return kExitUsage;
    }
    ProviderManager* manager = CreateProviderManager();
    if (!manager) {
        Err() << "vistrel-convert: out of memory\n";
        return kExitFailed;
    }
    if (options->list) {
        ListFormats(*manager);
        manager->Release();
        return kExitOk;
    }
    // A format or setting the codec does not offer ends the run with the usage status before any
    // file is touched.
    const std::optional<SaveSettings> settings = ChooseSettings(*manager, *options);
    if (!settings) {
        manager->Release();
        return kExitUsage;
    }
    // The deadline is set on the shared decoder client, so it applies to every source.
    DecoderClient::Shared().SetDeadline(options->timeoutMs);
    // The encoder level is applied only when the codec is a TextureCodec; for any other codec
    // --fast has no effect.
    if (auto* texture = dynamic_cast<TextureCodec*>(settings->codec))
        texture->SetEncoderLevel(options->fast ? DxtLevel::Fast : DxtLevel::Quality);

    int converted = 0, skipped = 0, failed = 0;
    Converter converter(*manager, *options, *settings);
    // Sources are converted in command-line order; a cancel counts as one failure and leaves the
    // remaining sources unconverted.
    for (const QString& source : options->sources) {
        const Outcome outcome = converter.Convert(source);
        if (outcome == Outcome::Cancelled) {
            Err() << "vistrel-convert: cancelled\n";
            ++failed;
            break;
        }
        // Each comparison adds 1 or 0, so exactly one counter grows per source.
        converted += outcome == Outcome::Converted;
        skipped += outcome == Outcome::Skipped;
        failed += outcome == Outcome::Failed;
    }
    if (!options->quiet)
        Err() << converted << " converted, " << skipped << " skipped, " << failed << " failed\n";
    Err().flush();
    manager->Release();
    return failed ? kExitFailed : kExitOk;
}

// vistrel-info: what the status bar shows for files, which image formats read them, and how
// confined the decoder that handed them to FreeImage was.

#include "formats/freeimage/decoder_client.h"
#include "formats/provider_registry.h"
#include "framework/format_file_size.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider.h"
#include "framework/provider_instance.h"
#include "framework/provider_kind.h"
#include "framework/provider_manager.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/image_desc.h"
#include "image/surface.h"
#include "tools/tool_support.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {
// One file's report; each field stays empty when LocateItem finds nothing or when a later step
// fails.
struct FileInfo
{
    QString path;
    bool found = false;
    QString typeName;
    // kUnknown64 when the item cannot give its size; the two size texts then stay empty and JSON
    // writes null.
    u64 size = kUnknown64;
    QString sizeText;    // the size pane
    QString sizeTip;     // its tip: exact bytes
    QString dimensions;  // "W x H @ D"
    QString layout;
    QString description;
    QStringList formats; // image-format providers, in binding order
    // How the FreeImage decoder was confined when it last started; nothing before one has.
    std::optional<DecoderConfinement> decoder;
    // Why the file has no picture; empty when it has one.
    QString error;
};

QString DecoderText(const FileInfo& info)
{
    return info.decoder ? info.decoder->Text() : QStringLiteral("not started");
}

// Null when the decoder never started; "weaker" whenever Full() is false, with the missing parts
// listed.
QJsonValue DecoderJson(const FileInfo& info)
{
    if (!info.decoder) return QJsonValue();
    return QJsonObject{
        {"confinement", info.decoder->Full() ? "full" : "weaker"},
        {"missing", QJsonArray::fromStringList(info.decoder->Missing())},
        {"text", info.decoder->Text()},
    };
}

// Returns early at the first step that fails, so later fields keep their defaults.
FileInfo Describe(ProviderManager& manager, const QString& path)
{
    FileInfo info;
    info.path = path;
    Item* item = LocateItem(manager, path);
    if (!item)
        return info;
    info.found = true;
    item->GetTypeName(info.typeName);
    info.size = item->GetSize();
    if (info.size != kUnknown64) {
        info.sizeText = FormatFileSize(info.size, 0x11);
        info.sizeTip = FormatFileSize(info.size, 0x1) + QStringLiteral(" bytes");
    }
    item->GetProvider(kKindImageFormat); // binds the formats on first use
    // Walks every provider instance bound to the item and keeps only the image-format ones, in the
    // order they are linked.
    for (ProviderInstance* i = item->FirstInstance(); i; i = i->NextInItem()) {
        if (i->GetKind() != kKindImageFormat)
            continue;
        QString name;
        i->GetProvider()->GetInfo(0, name);
        info.formats.append(name);
    }
    Image* image = LoadItemImage(*item);
    // Identifying and loading are what start the decoder; it is not started for the report.
    info.decoder = DecoderClient::Shared().Confinement();
    if (!image) {
        // Distinguishes a file that no format claims from one that formats claim but cannot load.
        info.error = info.formats.isEmpty() ? QStringLiteral("no image format reads this file")
                                            : QStringLiteral("cannot be read as a picture");
        return info;
    }
    Size size;
    const Frame* frame = image->GetCurrentFrame();
    Surface* surface = frame ? frame->GetCurrentSurface() : nullptr;
    const u32 depth = surface ? surface->GetSourceBitDepth() : 0;
    // Dimensions are filled only when the size is known and the source depth is nonzero.
    if (image->GetSize(size) && depth != 0)
        info.dimensions = QStringLiteral("%1 x %2 @ %3").arg(size.cx).arg(size.cy).arg(depth);
    if (surface) {
        surface->GetInfo(0, info.description);
        ImageDesc desc;
        if (surface->GetSourceDesc(desc))
            info.layout = PixelLayoutText(desc);
    }
    image->Release();
    return info;
}

void PrintText(QTextStream& out, const FileInfo& info)
{
    out << info.path << "\n";
    if (!info.found) {
        out << "  not found\n";
        return;
    }
    // The error line comes first; the other fields still print, empty where the steps did not run.
    if (!info.error.isEmpty()) out << "  error:       " << info.error << "\n";
    out << "  type:        " << info.typeName << "\n"
        << "  size:        " << info.sizeText << " (" << info.sizeTip << ")\n"
        << "  dimensions:  " << info.dimensions << "\n"
        << "  layout:      " << info.layout << "\n"
        << "  description: " << info.description << "\n"
        << "  formats:     " << info.formats.join(u", ") << "\n"
        << "  decoder:     " << DecoderText(info) << "\n";
}

void PrintJson(QTextStream& out, const FileInfo& info)
{
    QJsonObject object{
        {"path", info.path},
        {"found", info.found},
        {"type", info.typeName},
        {"size", info.size == kUnknown64 ? QJsonValue() : QJsonValue(qint64(info.size))},
        {"sizeText", info.sizeText},
        {"sizeTip", info.sizeTip},
        {"dimensions", info.dimensions},
        {"layout", info.layout},
        {"description", info.description},
        {"formats", QJsonArray::fromStringList(info.formats)},
        {"decoder", DecoderJson(info)},
        {"error", !info.found ? QJsonValue(QStringLiteral("not found"))
                  : info.error.isEmpty() ? QJsonValue()
                                         : QJsonValue(info.error)},
    };
    // One compact object per line, so several files give one JSON document per line.
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << "\n";
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    bool json = false;
    QStringList paths;
    bool endOfOptions = false;
    // Options and paths may be interleaved; a lone "-" is a path, and after "--" everything is.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (endOfOptions) {
            paths.append(AbsolutePathFromArgument(argv[i]));
        } else if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "-h" || arg == "--help") {
            // Help prints to stdout and exits 0 at once, ignoring the other arguments.
            out << "usage: vistrel-info [--json] [--] FILE...\n";
            return 0;
        } else if (arg.startsWith('-') && arg != "-") {
            err << "vistrel-info: unknown option " << arg << "\nusage: vistrel-info [--json] [--] FILE...\n";
            return 2;
        } else {
            paths.append(AbsolutePathFromArgument(argv[i]));
        }
    }
    if (paths.isEmpty()) {
        err << "usage: vistrel-info [--json] [--] FILE...\n";
        return 2;
    }
    ProviderManager* manager = CreateProviderManager();
    if (!manager)
        return 1;
    // Files that are missing or hold no picture make the run fail, as a build step expects.
    int missing = 0;
    for (const QString& path : paths) {
        const FileInfo info = Describe(*manager, path);
        // Each missing or unreadable file adds one, and any nonzero count makes the exit status 1.
        missing += !info.found || !info.error.isEmpty();
        json ? PrintJson(out, info) : PrintText(out, info);
    }
    out.flush();
    manager->Release();
    return missing ? 1 : 0;
}

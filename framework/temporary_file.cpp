#include "framework/temporary_file.h"

#include "framework/item.h"
#include "framework/path.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"

#include <QRandomGenerator>

#include <sys/stat.h>

namespace {
// Names that are taken are skipped; this many in a row means something else is wrong.
constexpr int kAttempts = 64;
// Room for ".", ".RANDOM.tmp" and the longest random part within NAME_MAX (255 bytes).
constexpr qsizetype kMaxNameBytes = 200;

bool Exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}
} // namespace

QByteArray TemporaryNativeName(const QByteArray& targetName)
{
    QByteArray name = targetName.left(kMaxNameBytes);
    // Never cut a UTF-8 character in two.
    if (name.size() < targetName.size())
        while (!name.isEmpty() && (uchar(targetName[name.size()]) & 0xC0) == 0x80)
            name.chop(1);
    const quint64 random = QRandomGenerator::system()->generate64();
    return '.' + name + '.' + QByteArray::number(random, 36) + ".tmp";
}

QString TemporaryNameFor(const QString& targetName)
{
    return DecodeNativeName(TemporaryNativeName(EncodeNativeName(targetName)));
}

Stream* CreateTemporaryStream(ProviderManager& manager, const QString& folderPath,
                              const QString& targetName, QString& tempPath)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString name = TemporaryNameFor(targetName);
        tempPath = folderPath.isEmpty() ? name : JoinPath(folderPath, name);
        // The path form of OpenStream makes an item only for the dispositions that may open an
        // existing file; create-new needs its item made first.
        Item* item = manager.Resolve(tempPath, true, true);
        if (!item) return nullptr;
        // Create-new opens exclusively, so a name planted meanwhile (a link included) fails.
        Stream* stream =
            manager.OpenStream(tempPath, kModeCreateNew | kModeWrite | kModeShareRead);
        if (stream) return stream;
        const bool taken = Exists(EncodeNativeName(tempPath));
        if (!taken)
            if (Item* parent = item->GetParent()) parent->RemoveChild(item, true);
        if (!taken) return nullptr;
    }
    return nullptr;
}

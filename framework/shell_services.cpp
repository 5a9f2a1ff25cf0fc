#include "framework/shell_services.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

#include <mutex>

namespace {
ShellServices g_defaultServices;
ShellServices* g_services = &g_defaultServices;
} // namespace

void UseOwnMimeDefinitions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
        if (dirs.isEmpty()) dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
        bool changed = false;
        // After the desktop's folders: a folder earlier in the list hides the later ones' claims
        // on the same extension, and ".t" must stay open to every type that claims it.
        for (const QString& dir : QStringLiteral(VISTREL_DATA_DIRS).split(u':', Qt::SkipEmptyParts)) {
            const QString clean = QDir::cleanPath(dir);
            if (dirs.contains(clean) ||
                !QFileInfo::exists(clean + QStringLiteral("/mime/packages/vistrel-texture.xml")))
                continue;
            dirs.append(clean);
            changed = true;
        }
        if (changed) qputenv("XDG_DATA_DIRS", dirs.join(u':').toLocal8Bit());
    });
}

QString ShellServices::GetTypeName(const QString& path, u32 attributes)
{
    UseOwnMimeDefinitions();
    static const QMimeDatabase database;
    if (attributes != kFailed32 && (attributes & kAttrFolder))
        return database.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    // By name: reading every file's content costs time in every listing. A name that more
    // than one type claims (".t": textures and test scripts) is settled by content, for
    // regular files only, since opening anything else could block.
    const QList<QMimeType> byName = database.mimeTypesForFileName(path);
    const bool regular = attributes != kFailed32 && !(attributes & kAttrSystem);
    if (byName.size() > 1 && regular)
        return database.mimeTypeForFile(path, QMimeDatabase::MatchDefault).comment();
    return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
}

QString ShellServices::GetDisplayName(const QString& path, u32)
{
    if (path == u"/")
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

IconHandle ShellServices::GetIcon(const QString&, u32, IconVariant)
{
    return 0;
}

void ShellServices::DestroyIcon(IconHandle) {}

ShellServices& GetShellServices()
{
    return *g_services;
}

void InstallShellServices(ShellServices* services)
{
    g_services = services ? services : &g_defaultServices;
}

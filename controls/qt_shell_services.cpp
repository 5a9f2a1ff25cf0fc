#include "controls/qt_shell_services.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
// The live instance, so that views can turn handles back into icons.
QtShellServices* g_instance = nullptr;
} // namespace

QtShellServices::QtShellServices()
{
    // Icons follow the file's type; custom folder icons would make every folder read its folder.
    m_provider.setOptions(QFileIconProvider::DontUseCustomDirectoryIcons);
    g_instance = this;
}

QtShellServices::~QtShellServices()
{
    if (g_instance == this) g_instance = nullptr;
}

IconHandle QtShellServices::GetIcon(const QString& path, u32 attributes, IconVariant variant)
{
    const bool folder = attributes != kFailed32 && (attributes & kAttrFolder);
    QIcon icon;
    if (path == u"/")
        icon = m_provider.icon(QFileIconProvider::Drive);
    else if (folder)
        icon = m_provider.icon(QFileIconProvider::Folder);
    else
        icon = m_provider.icon(QFileInfo(path));
    // A link that leads nowhere, or round in a loop, has no type to take a picture from; it
    // gets the plain file's, so that its name lines up with the others in the list.
    if (icon.isNull() && !folder) icon = m_provider.icon(QFileIconProvider::File);
    if (folder && variant.open) icon = QIcon::fromTheme(QStringLiteral("folder-open"), icon);
    if (icon.isNull()) return 0;
    const IconHandle handle = m_nextHandle++;
    m_icons.insert(handle, icon);
    return handle;
}

void QtShellServices::DestroyIcon(IconHandle icon)
{
    m_icons.remove(icon);
}

QIcon QtShellServices::IconOf(IconHandle icon)
{
    if (!icon || !g_instance) return QIcon();
    return g_instance->m_icons.value(icon);
}

bool OpenWithDefaultProgram(const QString& path)
{
    if (path.isEmpty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

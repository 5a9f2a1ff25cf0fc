#pragma once
// The desktop services on Qt: icons from QFileIconProvider (the theme's "folder-open" for the
// open variant), type names from the MIME database, and opening a path with its default program.
// The application installs one instance at start-up (InstallShellServices); icon handles belong
// to the items that fetched them and stay valid until DestroyIcon. User-interface thread only.

#include "framework/shell_services.h"

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>

class QtShellServices : public ShellServices
{
public:
    QtShellServices();
    ~QtShellServices() override;

    IconHandle GetIcon(const QString& path, u32 attributes, IconVariant variant) override;
    void DestroyIcon(IconHandle icon) override;

    // The icon behind a handle of the installed services; a null icon for 0 or an unknown one.
    static QIcon IconOf(IconHandle icon);

private:
    QFileIconProvider m_provider;
    QHash<IconHandle, QIcon> m_icons;
    IconHandle m_nextHandle = 1;
};

// Opens path with the desktop's default program for it (a folder in the file manager).
bool OpenWithDefaultProgram(const QString& path);

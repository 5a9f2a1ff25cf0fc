#pragma once
// What the Convert dialog and its conversion run ask of the main window. CMainFrame implements
// it (it owns the provider manager, the image view and the file list); tests supply a fake.
// Borrowed pointers; user-interface thread only.

#include <QString>
#include <QStringList>

class ProviderManager;

class ConvertHost
{
public:
    virtual ~ConvertHost() = default;

    virtual ProviderManager* GetProviderManager() = 0;
    // Whether the image view shows an image (the dialog refuses to open otherwise).
    virtual bool HasCurrentImage() = 0;
    // The current path: normally the path of the shown file; a folder as folder + "/!".
    virtual bool GetCurrentPath(QString& out) = 0;

    // The file list: the names (first column) of the selected rows, in list order.
    virtual QStringList GetSelectedFileNames() = 0;
    virtual void ClearFileSelection() = 0;
    // Selects the row named name, adding it to the selection and scrolling it into view;
    // false when no row has that name.
    virtual bool SelectFileByName(const QString& name) = 0;

    // Binds providers to the folder's children, selects it in the tree and lists it.
    virtual bool RefreshFolder(const QString& folder) = 0;
};

#include "app/mfc_document.h"

#include "app/vistrel_app.h"

#include <QFile>
#include <QFileInfo>

bool CMfcDocument::OnOpenDocument(const QString& path)
{
    // A folder opens on Linux but cannot be read as a file; it is not a document.
    if (path.isEmpty() || QFileInfo(path).isDir()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    file.close();
    if (m_app) m_app->SetStartPath(path);
    return true;
}

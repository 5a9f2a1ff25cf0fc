#pragma once
// Files written under a temporary name in their target's folder and renamed into place when
// complete. The temporary name is hidden and unpredictable, and it is always created new and
// never through a symbolic link, so that nothing planted in a shared folder can redirect the
// write onto another file.

#include <QByteArray>
#include <QString>

class ProviderManager;
class Stream;

// A fresh temporary name for a file that will become targetName (native bytes):
// ".NAME.RANDOM.tmp", shortened where needed to stay a valid file name. Every call differs.
QByteArray TemporaryNativeName(const QByteArray& targetName);
// The same for a displayed name.
QString TemporaryNameFor(const QString& targetName);

// A write stream, through the manager, on a new file under a fresh temporary name in
// folderPath, for a file that will become targetName. tempPath receives its path. Null when no
// file could be created.
Stream* CreateTemporaryStream(ProviderManager& manager, const QString& folderPath,
                              const QString& targetName, QString& tempPath);

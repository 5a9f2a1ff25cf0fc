// Temporary files that become outputs by a rename: fresh hidden names that nothing can guess,
// created only new and never through a link.

#include "formats/provider_registry.h"
#include "framework/locate_item.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "framework/temporary_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

namespace {
TEST(TemporaryName, IsHiddenFreshAndAValidFileName)
{
    struct Case
    {
        QByteArray target;
        QByteArray expectedStart;
    };
    const QByteArray longName(300, 'x');
    // 199 bytes of 'y' and then a two-byte character that the 200-byte cut would split.
    const QByteArray splitCharacter = QByteArray(199, 'y') + "\xc3\xa9" + "z.t";
    const Case cases[] = {
        {"a.t", ".a.t."},
        {longName, "." + longName.left(200) + "."},
        {splitCharacter, "." + QByteArray(199, 'y') + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.left(20).toStdString());
        QSet<QByteArray> seen;
        for (int i = 0; i < 20; ++i) {
            const QByteArray name = TemporaryNativeName(c.target);
            EXPECT_TRUE(name.startsWith(c.expectedStart)) << name.toStdString();
            EXPECT_TRUE(name.endsWith(".tmp"));
            EXPECT_LE(name.size(), 255);
            EXPECT_FALSE(name.contains(QByteArray::number(::getpid())) &&
                         !c.target.contains(QByteArray::number(::getpid())));
            seen.insert(name);
        }
        EXPECT_EQ(seen.size(), 20) << "every name differs";
    }
}

// The stream is on a file created for it: a planted link at the name it picks would make the
// exclusive create fail rather than be followed, and the stream's bytes land in the new file.
TEST(TemporaryFile, StreamWritesANewFileThroughTheManager)
{
    TempDir dir;
    ProviderManager* manager = CreateProviderManager();
    ASSERT_NE(LocateItem(*manager, dir.Path()), nullptr);
    QString tempPath;
    Stream* stream = CreateTemporaryStream(*manager, dir.Path(), QStringLiteral("b.t"), tempPath);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Write("xyz", 3), 3u);
    stream->Release();
    EXPECT_TRUE(tempPath.startsWith(dir / QStringLiteral(".b.t.")));
    EXPECT_FALSE(QFileInfo(tempPath).isSymLink());
    EXPECT_EQ(ReadWholeFile(tempPath), QByteArray("xyz"));
    EXPECT_EQ(CreateTemporaryStream(*manager, dir / QStringLiteral("none"), "b.t", tempPath),
              nullptr);
    manager->Release();
}
} // namespace

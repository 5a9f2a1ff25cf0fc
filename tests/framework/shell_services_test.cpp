// Type names without a desktop: the MIME database, with Vistrel's own texture type known even
// when the programs run from the build tree.

#include "framework/shell_services.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {
TEST(TypeName, TexturesAreNamedByTheirOwnTypeAndOtherDotTFilesAreNot)
{
    TempDir dir;
    QByteArray header(59, '\0');
    qToLittleEndian<u32>(1, header.data());     // version
    qToLittleEndian<u32>(8, header.data() + 4); // DXT5
    const QString texture = dir.WriteFile(QStringLiteral("wall.t"), header + QByteArray(16, 'x'));
    const QString script =
        dir.WriteFile(QStringLiteral("suite.t"), "#!/usr/bin/perl\nuse Test::More;\nok(1);\n");
    ShellServices& shell = GetShellServices();
    EXPECT_EQ(shell.GetTypeName(texture, kAttrNormal), QStringLiteral("Morvalen texture"));
    EXPECT_NE(shell.GetTypeName(script, kAttrNormal), QStringLiteral("Morvalen texture"));
    EXPECT_FALSE(shell.GetTypeName(script, kAttrNormal).isEmpty());
    // A file that cannot be read (or must not be: not a regular file) goes by its name alone.
    EXPECT_FALSE(shell.GetTypeName(dir / QStringLiteral("fifo.t"), kAttrSystem).isEmpty());
}
} // namespace

/*
 * Checks that QtShellServices hands out icon handles that QtShellServices::IconOf turns into a
 * QIcon until DestroyIcon retires them, after which, as for handle 0, IconOf gives a null icon.
 * The second test installs the services globally and lets an Item fetch and cache a small icon.
 * Releasing the provider manager destroys that item, and the check is that the item's handle comes
 * back with it.
 */
#include "controls/qt_shell_services.h"
#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_manager.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>

#include <cstring>
#include <unistd.h>

TEST(QtShellServices, HandlesStandForIconsUntilDestroyed)
{
    TempDir temp;
    temp.MakeDir("folder");
    temp.WriteFile("picture.png", "x");
    QtShellServices services;

    // A folder, the same folder asked for with {IconSize::Small, true}, and a plain file each get
    // their own nonzero handle, and each maps to a real icon.
    const IconHandle folder = services.GetIcon(temp / "folder", kAttrFolder, {});
    const IconHandle open = services.GetIcon(temp / "folder", kAttrFolder, {IconSize::Small, true});
    const IconHandle file = services.GetIcon(temp / "picture.png", kAttrNormal, {});
    for (IconHandle handle : {folder, open, file}) {
        ASSERT_NE(handle, 0u);
        EXPECT_FALSE(QtShellServices::IconOf(handle).isNull());
    }
    EXPECT_NE(folder, open); // every request is its own handle, owned by whoever asked
    services.DestroyIcon(folder);
    EXPECT_TRUE(QtShellServices::IconOf(folder).isNull());
    EXPECT_FALSE(QtShellServices::IconOf(open).isNull());
    EXPECT_TRUE(QtShellServices::IconOf(0).isNull());
    EXPECT_FALSE(services.GetTypeName(temp / "picture.png", kAttrNormal).isEmpty());

    // Links that lead nowhere, or to themselves, have the plain file's icon.
    for (const char* link : {"loop", "dangling"})
        ASSERT_EQ(::symlink(std::strcmp(link, "loop") == 0 ? "loop" : "nowhere",
                            QFile::encodeName(temp / link).constData()),
                  0);
    // A link to itself and a link to a missing name both lead to nothing. Each must therefore
    // draw, at 16 pixels, exactly as Qt's generic file icon does at that size.
    const QImage plain = QFileIconProvider().icon(QFileIconProvider::File).pixmap(16).toImage();
    ASSERT_FALSE(plain.isNull());
    for (const char* link : {"loop", "dangling"}) {
        const QIcon icon = QtShellServices::IconOf(services.GetIcon(temp / link, kAttrNormal, {}));
        EXPECT_EQ(icon.pixmap(16).toImage(), plain) << link;
    }
}

TEST(QtShellServices, ItemsOwnTheIconsTheyFetched)
{
    TempDir temp;
    temp.WriteFile("a.bmp", "x");
    QtShellServices services;
    InstallShellServices(&services);
    ProviderManager* manager = CreateProviderManager();
    Item* item = LocateItem(*manager, temp / "a.bmp");
    ASSERT_NE(item, nullptr);
    const IconHandle icon = item->GetIcon(kIconSmall);
    EXPECT_EQ(item->GetIcon(kIconSmall), icon); // cached by the item
    EXPECT_FALSE(QtShellServices::IconOf(icon).isNull());
    manager->Release(); // destroys the item, which gives its icon back
    EXPECT_TRUE(QtShellServices::IconOf(icon).isNull());
    // services is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    InstallShellServices(nullptr);
}

/*
 * Tests how a provider manager searches its plug-ins' providers, binds the ones that accept an
 * item, and keeps those bindings across later lookups and folder refreshes. The Registry fixture
 * builds two plug-ins of fake providers that share the probes list. The tests expect each probed
 * provider's name in that list, so they can check both the probe order and the binding order that
 * NextMatchingProvider walks. The Namespace helper puts a real POSIX file system and two
 * magic-byte formats over a temporary folder. The refresh tests use it to compare deferred probing
 * with probing everything at once, and to see which files a refresh leaves to be probed again.
 */
#include "fakes.h"

#include "framework/locate_item.h"
#include "framework/posixfs/posix_file_system.h"
#include "framework/provider_manager.h"
#include "framework/provider_kind.h"
#include "framework/stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

// Readable failure messages for name lists.
static void PrintTo(const QStringList& names, std::ostream* os)
{
    *os << '{' << names.join(", ").toStdString() << '}';
}

namespace {
// Two plug-ins registered like the real ones: "library" first, "builtin" second.
struct Registry : testing::Test
{
    ProviderManager manager;
    // Names of probed providers, in probe order, as the expectations read it; tests clear it when
    // only later probes should count.
    QStringList probes;
    FakePlugin* library = new FakePlugin;
    Plugin* builtin = new Plugin;
    // The trailing false given to lib-png and texture marks the providers the tests expect to
    // refuse the item: they show up in probes but are never bound.
    FakeProvider* libBmp = new FakeProvider("lib-bmp", kKindImageFormat, &probes);
    FakeProvider* libPng = new FakeProvider("lib-png", kKindImageFormat, &probes, false);
    // Of the file-system kind, so an image-format search never asks it and its name never appears
    // in probes there.
    FakeProvider* fileSystem = new FakeProvider("fs", kKindFileSystem, &probes);
    FakeProvider* texture = new FakeProvider("texture", kKindImageFormat, &probes, false);
    FakeProvider* bmp = new FakeProvider("bmp", kKindImageFormat, &probes);
    FakeItem* item = new FakeItem(&manager, "picture.bmp");

    // The order of these calls matters: the search runs from the last plug-in and its last
    // provider backwards, so builtin's providers are asked before library's.
    Registry()
    {
        library->AddProvider(libBmp);
        library->AddProvider(libPng);
        builtin->AddProvider(fileSystem);
        builtin->AddProvider(texture);
        builtin->AddProvider(bmp);
        manager.AddPlugin(library);
        manager.AddPlugin(builtin);
    }
    ~Registry() override { item->Release(); }

    // Starts from a null cursor and passes kind 0, which here matches every binding; GetInfo(0,
    // ...) yields the name each fake was built with.
    QStringList BoundNames()
    {
        QStringList names;
        Provider* p = nullptr;
        while (item->NextMatchingProvider(0, p)) {
            QString name;
            p->GetInfo(0, name);
            names.append(name);
        }
        return names;
    }
};
} // namespace

// The search asks bmp, texture, lib-png and lib-bmp in that order, skipping fs by kind; the two
// that accept are bound in probe order, so GetProvider returns the first of them, bmp.
TEST_F(Registry, SearchRunsBackwardsAndBindsEveryAcceptingProvider)
{
    EXPECT_TRUE(manager.AttachProviders(item, nullptr, kKindImageFormat));
    EXPECT_EQ(probes, QStringList({"bmp", "texture", "lib-png", "lib-bmp"}));
    EXPECT_EQ(BoundNames(), QStringList({"bmp", "lib-bmp"}));
    EXPECT_EQ(item->GetProvider(kKindImageFormat), bmp);
}

TEST_F(Registry, GetProviderProbesOncePerKindUntilAnInstanceIsRemoved)
{
    // The first lookup runs the full search of four probes; the second reuses its bindings and
    // adds none, which the size check below confirms.
    EXPECT_EQ(item->GetProvider(kKindImageFormat), bmp);
    EXPECT_EQ(item->GetProvider(kKindImageFormat), bmp);
    EXPECT_EQ(probes.size(), 4);
    // Kind 0 finds nothing through GetProvider, even though NextMatchingProvider walks every
    // binding with it.
    EXPECT_EQ(item->GetProvider(0), nullptr);

    // Starting the cursor at bmp continues after it, to lib-bmp, and the next step then reports
    // the end.
    Provider* next = bmp;
    ASSERT_TRUE(item->NextMatchingProvider(kKindImageFormat, next));
    EXPECT_EQ(next, libBmp);
    EXPECT_FALSE(item->NextMatchingProvider(kKindImageFormat, next));

    // Removing the instance clears the kind's probed bit, so the next lookup searches again;
    // lib-bmp's binding is untouched by the removal.
    EXPECT_TRUE(item->RemoveInstance(bmp, true));
    EXPECT_EQ(item->GetProbedKinds() & kKindImageFormat, 0u);
    probes.clear();
    // Probing again binds the removed provider anew, after the binding that stayed.
    EXPECT_EQ(item->GetProvider(kKindImageFormat), libBmp);
    EXPECT_EQ(probes.size(), 4);
    EXPECT_EQ(BoundNames(), QStringList({"lib-bmp", "bmp"}));
}

TEST_F(Registry, OneStepPluginSkipsItsProviders)
{
    // A plug-in whose probeItem hook returns true is taken as having handled the item: neither of
    // its providers is probed, and the lib-png instance it adds stays bound after bmp, even though
    // lib-png refuses items when probed.
    library->probeItem = [&](Item* i) {
        i->AddInstance(libPng);
        return true;
    };
    manager.AttachProviders(item, nullptr, kKindImageFormat);
    EXPECT_EQ(probes, QStringList({"bmp", "texture"}));
    EXPECT_EQ(BoundNames(), QStringList({"bmp", "lib-png"}));
}

TEST_F(Registry, InstancesFollowTheirProviderAndItem)
{
    // AddInstance refuses null and a provider already bound; RemoveInstance refuses a provider
    // with no instance on the item.
    EXPECT_FALSE(item->AddInstance(nullptr));
    EXPECT_TRUE(item->AddInstance(bmp));
    EXPECT_FALSE(item->AddInstance(bmp)); // one instance per provider
    EXPECT_TRUE(item->AddInstance(texture));
    EXPECT_FALSE(item->RemoveInstance(libPng, true));
    // A provider that goes away takes its instances out of the item's list.
    EXPECT_TRUE(builtin->RemoveProvider(bmp, true));
    // texture, bound after bmp, becomes the first instance once bmp's is gone.
    EXPECT_EQ(item->FindInstance(bmp), nullptr);
    ASSERT_NE(item->FirstInstance(), nullptr);
    EXPECT_EQ(item->FirstInstance()->GetProvider(), texture);
}

TEST_F(Registry, RegistrationRules)
{
    ProviderManager other;
    // AddPlugin reports success for a plug-in its own manager already holds, but refuses one held
    // by another manager; AddProvider likewise refuses a provider another plug-in owns.
    EXPECT_TRUE(manager.AddPlugin(builtin));  // already here
    EXPECT_FALSE(other.AddPlugin(builtin));   // another manager's
    EXPECT_FALSE(other.RemovePlugin(builtin, false));
    EXPECT_FALSE(library->AddProvider(bmp));  // another plug-in's

    // NextPlugin walks from the most recently added plug-in back to the first, then returns false.
    PluginCursor cursor;
    ASSERT_TRUE(manager.NextPlugin(cursor));
    EXPECT_EQ(cursor.current, builtin);
    ASSERT_TRUE(manager.NextPlugin(cursor));
    EXPECT_EQ(cursor.current, library);
    EXPECT_FALSE(manager.NextPlugin(cursor));

    // One provider refusing to attach makes AddPlugin fail for its whole plug-in, leaving the
    // manager's list as it was.
    struct Refusing : FakeProvider
    {
        using FakeProvider::FakeProvider;
        bool OnAttachManager(ProviderManager*) override { return false; }
    };
    auto* plugin = new Plugin;
    plugin->AddProvider(new Refusing("refuses", kKindImageFormat, nullptr));
    EXPECT_FALSE(manager.AddPlugin(plugin)); // destroyed, not registered
    EXPECT_EQ(manager.LastPlugin(), builtin);
}

TEST_F(Registry, FindProviderForStreamNeedsAStream)
{
    EXPECT_EQ(manager.FindProviderForStream(nullptr, kKindFileSystem), nullptr);
}

namespace {
// An image format that claims the files beginning with its magic bytes; it logs the name of
// every item it probes.
class MagicFormat : public FakeProvider
{
public:
    MagicFormat(const char* name, QByteArray magic, QStringList* probed)
        : FakeProvider(QString::fromLatin1(name), kKindImageFormat, nullptr),
          m_magic(std::move(magic)), m_probed(probed)
    {
    }
    // Logs the item's name before looking at the stream, so a null stream still counts as a probe;
    // it accepts only when the first magic.size() bytes read in full and match, e.g. four bytes
    // equal to "RED!" for red.
    bool Probe(Item* item, Stream* stream, u32) override
    {
        QString name;
        item->GetName(name);
        m_probed->append(name);
        QByteArray head(m_magic.size(), 0);
        return stream && stream->Read(head.data(), u32(head.size())) == u32(head.size()) &&
               head == m_magic;
    }

private:
    QByteArray m_magic;
    QStringList* m_probed;
};

// The file system and two formats over a real folder, listed the way the views list it.
struct Namespace
{
    ProviderManager manager;
    QStringList probed;
    MagicFormat* red = new MagicFormat("red", "RED!", &probed);
    MagicFormat* blue = new MagicFormat("blue", "BLUE", &probed);
    Item* folder = nullptr;

    explicit Namespace(const QString& path)
    {
        auto* plugin = new Plugin;
        // With the search running backwards, the formats are asked before the file system, which
        // is why the expected Bound lists end with PosixFS.
        plugin->AddProvider(new PosixFileSystem);
        plugin->AddProvider(red);
        plugin->AddProvider(blue);
        manager.AddPlugin(plugin);
        // LocateItem may return null, leaving folder null; Child then gives null, and the tests
        // assert on folder before using it.
        folder = LocateItem(manager, path);
        if (folder)
            ListChildren(*folder);
    }
    Item* Child(const QString& name) { return folder ? folder->FindChild(name) : nullptr; }
    // What the main window does: the manager refreshes the folder, then the list lists it.
    void RefreshFolder()
    {
        QString path;
        folder->GetPath(path);
        // The item's path is handed to ProbeFolder with a slash put in front; the tests expect the
        // call to succeed.
        EXPECT_TRUE(manager.ProbeFolder(u'/' + path));
        ListChildren(*folder);
    }
    // Every binding of the item, in binding order.
    QStringList Bound(const QString& name)
    {
        QStringList names;
        Item* item = Child(name);
        // A missing item gives an empty list instead of a crash.
        for (Provider* p = nullptr; item && item->NextMatchingProvider(0, p);) {
            QString providerName;
            p->GetInfo(0, providerName);
            names.append(providerName);
        }
        return names;
    }
};
} // namespace

// Deferring the probing of a refresh to the next lookup changes nothing a lookup sees: the same
// providers, bound in the same order, as when the refresh asked every provider at once.
TEST(Refresh, LaterLookupsSeeWhatProbingAtTheRefreshBound)
{
    TempDir temp;
    // Each entry lists the kinds looked up on that file before the refresh (none, either one or
    // both), so bindings made earlier mix with those the refresh leaves for later.
    const std::vector<std::vector<u32>> lookupsBefore = {{}, {2}, {1}, {1, 2}};
    for (size_t i = 0; i < lookupsBefore.size(); ++i)
        temp.WriteFile(QStringLiteral("picture%1").arg(i), "RED! and pixels");
    Namespace lazy(temp.Path());
    Namespace eager(temp.Path());
    ASSERT_TRUE(lazy.folder && eager.folder);

    for (size_t i = 0; i < lookupsBefore.size(); ++i) {
        const QString name = QStringLiteral("picture%1").arg(i);
        for (u32 kind : lookupsBefore[i]) {
            lazy.Child(name)->GetProvider(kind);
            eager.Child(name)->GetProvider(kind);
        }
    }
    // The lazy copy only refreshes and leaves probing to the next lookup, while the eager copy
    // attaches every provider to every child now, with kind 0.
    lazy.RefreshFolder();
    for (Item* child = eager.folder->FirstChild(); child; child = child->NextSibling())
        eager.manager.AttachProviders(child, nullptr, 0);

    for (size_t i = 0; i < lookupsBefore.size(); ++i) {
        const QString name = QStringLiteral("picture%1").arg(i);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(lazy.Child(name)->GetProvider(kKindImageFormat), lazy.red);
        EXPECT_EQ(lazy.Bound(name), eager.Bound(name));
    }
}

TEST(Refresh, ProbesOnlyWhatChanged)
{
    TempDir temp;
    temp.WriteFile("kept", "RED! kept");
    temp.WriteFile("rewritten", "RED! rewritten in place");
    temp.WriteFile("replaced", "BLUE replaced by another file");
    temp.WriteFile("gone", "RED! deleted");
    Namespace space(temp.Path());
    ASSERT_NE(space.folder, nullptr);
    // "new" has no file yet, so its item is missing and it reads as "-" until a later refresh
    // lists it.
    const QStringList names = {"kept", "rewritten", "replaced", "gone", "new"};
    const auto lookUpAll = [&] {
        QStringList found;
        for (const QString& name : names) {
            Item* item = space.Child(name);
            Provider* provider = item ? item->GetProvider(kKindImageFormat) : nullptr;
            found.append(provider == space.red ? "red" : provider == space.blue ? "blue" : "-");
        }
        return found;
    };
    EXPECT_EQ(lookUpAll(), QStringList({"red", "red", "blue", "red", "-"}));
    space.RefreshFolder();
    lookUpAll(); // every file is now known to every provider

    // Cleared so that only the probes caused by the second refresh and its lookups count.
    space.probed.clear();
    space.RefreshFolder();
    EXPECT_EQ(lookUpAll(), QStringList({"red", "red", "blue", "red", "-"}));
    EXPECT_EQ(space.probed, QStringList()) << "a refresh of an unchanged folder probes nothing";

    // Four changes: bytes rewritten in place, a file replaced by a rename over it, a file deleted
    // and a file created; "kept" stays as it was.
    temp.WriteFile("rewritten", "BLUE now");
    temp.WriteFile("replacement", "RED! from elsewhere");
    ASSERT_TRUE(QFile::remove(temp / "replaced"));
    ASSERT_TRUE(QFile::rename(temp / "replacement", temp / "replaced"));
    ASSERT_TRUE(QFile::remove(temp / "gone"));
    temp.WriteFile("new", "BLUE new");
    space.RefreshFolder();
    EXPECT_EQ(space.probed, QStringList()) << "the refresh itself probes nothing";
    // The item of a file that is gone keeps what it had, as when nothing probed it.
    EXPECT_EQ(lookUpAll(), QStringList({"red", "blue", "red", "red", "blue"}));
    // Several lookups can probe the same file, so duplicates are dropped and the names sorted
    // before comparing.
    space.probed.removeDuplicates();
    space.probed.sort();
    EXPECT_EQ(space.probed, QStringList({"new", "replaced", "rewritten"}));
    // A changed file keeps nothing of what its old bytes bound.
    EXPECT_EQ(space.Bound("rewritten"), QStringList({"blue", "PosixFS"}));
    EXPECT_EQ(space.Bound("replaced"), QStringList({"red", "PosixFS"}));
}

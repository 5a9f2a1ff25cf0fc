/*
 * These tests drive the POSIX file system provider through a fresh ProviderManager and a temporary
 * folder for each test. They cover listing, path resolution, stream opening, renaming, deleting
 * and the shell-facing queries. The fixture locates the temporary folder's item once. Its List
 * helper walks a folder with FindFirst, FindNext and FindClose and registers every name it sees as
 * a child item. Tests depend on that order: Resolve, Exists and FindChild only see items already
 * listed or located, so most tests call List before looking children up.
 */
#include "formats/provider_registry.h"
#include "framework/find_context.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/path.h"
#include "framework/plugin.h"
#include "framework/provider.h"
#include "framework/posixfs/posix_item.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "support/messages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Each test gets its own temporary folder and provider manager, so no test sees another's files or
// item tree.
struct PosixFs : testing::Test
{
    TempDir temp;
    // The manager is created before the constructor body runs, so the body can already locate the
    // temporary folder through it; the destructor releases it.
    ProviderManager* manager = CreateProviderManager();
    Item* folder = nullptr; // the temporary folder's item

    PosixFs()
    {
        // LocateItem builds the item chain from the root down to the temporary folder; it can
        // return null, which TheRootHoldsOneDrive checks.
        folder = LocateItem(*manager, temp.Path());
    }
    ~PosixFs() override { manager->Release(); }

    // A copy of one listing result, taken while the find context is still valid.
    struct Entry
    {
        QString name;
        u32 attributes;
        u64 size;
    };
    // Returns an empty list when FindFirst gives null, as for an empty folder or a pattern nothing
    // matches. Otherwise it sorts the entries by name so tests can index them by position whatever
    // order the enumeration produced.
    static QList<Entry> List(Item& item, QStringView pattern = {})
    {
        QList<Entry> entries;
        FindContext* context = item.FindFirst(pattern, 0);
        if (!context)
            return entries;
        do {
            entries.append({context->GetName(), context->GetAttributes(), context->GetSize()});
            // Listing alone does not add items to the tree; this call does, and later FindChild
            // and Resolve calls rely on it.
            item.FindOrCreateChild(context->GetName());
        } while (item.FindNext(*context));
        // Closing hands the context back to the item that opened it; it is reached only when
        // FindFirst succeeded.
        item.FindClose(context);
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return entries;
    }
    QString Path(const QString& relative) const { return temp / relative; }
};
} // namespace

// The root lists exactly one entry, "/", and the drive item behind it can be neither renamed nor
// deleted.
TEST_F(PosixFs, TheRootHoldsOneDrive)
{
    ASSERT_NE(folder, nullptr);
    Item* root = manager->GetRoot();
    ASSERT_NE(root, nullptr);
    FindContext* context = root->FindFirst({}, 0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetName(), "/");
    EXPECT_EQ(context->GetAttributes(), 0x10u);
    EXPECT_GT(context->GetSize(), 0u);
    // The time is seeded with a nonzero value, so reading zero ticks afterwards proves GetTime
    // overwrote it.
    FileTime time{1, 1};
    EXPECT_TRUE(context->GetTime(kTimeModified, time));
    EXPECT_EQ(time.Ticks(), 0u);
    EXPECT_FALSE(root->FindNext(*context));
    // Once FindNext has run out, the context no longer describes an entry: its name is null and
    // its attributes read kFailed32.
    EXPECT_TRUE(context->GetName().isNull());
    EXPECT_EQ(context->GetAttributes(), kFailed32);
    root->FindClose(context);

    Item* drive = root->FindChild(u"/");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetAttributes(), 0x10u);
    EXPECT_EQ(drive->GetSize(), kUnknown64);
    EXPECT_FALSE(drive->Supports(kCapDelete));
    EXPECT_FALSE(drive->Rename(u"x"));
    QString name;
    EXPECT_TRUE(drive->GetDisplayName(name));
    EXPECT_EQ(name, "/");
    QString info;
    // Info index 0 of the last plugin's first provider holds the provider's name.
    EXPECT_TRUE(manager->LastPlugin()->FirstProvider()->GetInfo(0, info));
    EXPECT_EQ(info, "PosixFS");
}

TEST_F(PosixFs, ListingReportsAttributesAndSizes)
{
    temp.WriteFile("file.bin", "12345");
    temp.WriteFile(".hidden", "");
    temp.WriteFile("readonly", "ab");
    ::chmod(QFile::encodeName(Path("readonly")).constData(), 0444);
    temp.MakeDir("sub");
    temp.MakeDir("empty");
    const QList<Entry> entries = List(*folder);
    ASSERT_EQ(entries.size(), 5);
    struct Expected
    {
        const char* name;
        u32 attributes;
        u64 size;
    };
    // Sorted by name, the dot-file comes first; 0x82 & ~0x80u is 0x02, so the hidden file carries
    // 0x02 without 0x80. The 0444 file carries 0x1 alone, and both folders carry 0x10 with size 0.
    const Expected expected[] = {
        {".hidden", 0x82 & ~0x80u, 0}, {"empty", 0x10, 0}, {"file.bin", 0x80, 5},
        {"readonly", 0x1, 2},           {"sub", 0x10, 0},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].attributes, expected[i].attributes) << expected[i].name;
        EXPECT_EQ(entries[i].size, expected[i].size) << expected[i].name;
    }
    Item* empty = folder->FindChild(u"empty");
    // An empty folder yields no find context at all rather than a context with no entries.
    EXPECT_EQ(empty->FindFirst({}, 0), nullptr);
    EXPECT_FALSE(empty->HasChildren(false, true));
    EXPECT_TRUE(folder->HasChildren(true, false));
    EXPECT_EQ(List(*folder, u"*.bin").size(), 1);
    // A folder item reports an unknown size, even though its listing entry showed 0.
    EXPECT_EQ(folder->FindChild(u"sub")->GetSize(), kUnknown64);
    EXPECT_EQ(folder->FindChild(u"file.bin")->GetSize(), 5u);
    FileTime modified;
    EXPECT_TRUE(folder->FindChild(u"file.bin")->GetTime(kTimeModified, modified));
    // The provider's modified time is compared with Qt's view of the same file, converted with
    // PosixToFileTime, within a tolerance of 2e7 ticks.
    EXPECT_NEAR(double(modified.Ticks()),
                double(PosixToFileTime(QFileInfo(Path("file.bin")).lastModified().toSecsSinceEpoch(),
                                       0).Ticks()),
                2e7);
    // Time kind 3 is not one the provider answers, so the call reports failure.
    EXPECT_FALSE(folder->FindChild(u"file.bin")->GetTime(3, modified));
}

// Resolve walks only the item tree already built; it never looks at the disk for names that were
// not listed or located.
TEST_F(PosixFs, ResolveFollowsOnlyListedItems)
{
    temp.WriteFile("deep/inner/leaf.txt", "x");
    const QString base = temp.Path();
    struct Case
    {
        QString path;
        bool found;
    };
    // The fixture located the base folder, so only the base path and its variant with doubled and
    // trailing separators resolve.
    const Case cases[] = {
        {QString(), false},
        {"", false},
        {"relative/path", false},        // no current folder
        {base + "/deep/inner", false},   // deep was never listed
        {base + "/missing", false},
        {base, true},
        {"//" + base.mid(1) + "//", true}, // repeated and trailing separators
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager->Resolve(c.path, false, false) != nullptr, c.found) << c.path.toStdString();
    // The file exists on disk, but Exists still says no because nothing has located it yet.
    EXPECT_FALSE(manager->Exists(base + "/deep/inner/leaf.txt"));

    ASSERT_NE(LocateItem(*manager, base + "/deep/inner/leaf.txt"), nullptr);
    EXPECT_TRUE(manager->Exists(base + "/deep/inner/leaf.txt"));
    EXPECT_FALSE(manager->Exists(base + "/deep/inner/other.txt"));
    Item* inner = manager->Resolve(base + "/deep/inner/", false, false);
    ASSERT_NE(inner, nullptr);
    // With the deep folder as the current folder, a relative path resolves from there.
    EXPECT_TRUE(manager->SetCurrentFolder(inner->GetParent()));
    EXPECT_EQ(manager->Resolve(u"inner/leaf.txt", false, false), inner->FindChild(u"leaf.txt"));
    // A path that continues below a file stops at the file.
    EXPECT_EQ(manager->Resolve(base + "/deep/inner/leaf.txt/more", false, false),
              inner->FindChild(u"leaf.txt"));
}

// Resolve with creation adds items to the tree but writes nothing to disk; the file appears only
// once a stream is opened and written.
TEST_F(PosixFs, ResolveWithCreate)
{
    const QString base = temp.Path();
    Item* fresh = manager->Resolve(base + "/new.t", true, true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(QFileInfo::exists(Path("new.t")));
    Stream* stream = manager->OpenStream(base + "/new.t", 0x10012);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Write("data", 4), 4u);
    EXPECT_TRUE(manager->CloseStream(stream));
    EXPECT_EQ(ReadWholeFile(Path("new.t")), "data");

    // A missing middle component: that one folder is created and returned.
    Item* made = manager->Resolve(base + "/a/b/c.t", true, true);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(QFileInfo(Path("a")).isDir());
    EXPECT_FALSE(QFileInfo::exists(Path("a/b")));
    QString path;
    made->GetPath(path);
    EXPECT_EQ(path, Path("a"));
    // DeletePath removes the folder that Resolve created on disk.
    EXPECT_TRUE(manager->DeletePath(base + "/a"));
    EXPECT_FALSE(QFileInfo::exists(Path("a")));
}

// A FIFO and a bound Unix socket are listed with the 0x4 bit, and every attempt to open or probe
// them fails at once instead of waiting for a peer.
TEST_F(PosixFs, SpecialFilesNeverBlockAndAreHidden)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(Path("sock"));
    // The path must be strictly shorter than sun_path so that the zero-initialized address keeps a
    // terminating zero.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const QList<Entry> entries = List(*folder);
    ASSERT_EQ(entries.size(), 2);
    for (const Entry& e : entries)
        EXPECT_EQ(e.attributes & 0x4, 0x4u) << e.name.toStdString();
    for (const char16_t* name : {u"fifo", u"sock"}) {
        Item* item = folder->FindChild(name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->OpenStream(kModeRead), nullptr);
        EXPECT_EQ(item->OpenStream(kModeWrite | kModeCreateAlways), nullptr);
        // Asking for a provider must not open the special file, because a FIFO open can block.
        EXPECT_EQ(item->GetProvider(2), nullptr); // probing opens no stream on it
        EXPECT_EQ(item->GetSize(), kUnknown64);
    }
    // Probing the folder still succeeds while it holds these special files.
    EXPECT_TRUE(manager->ProbeFolder(temp.Path()));
    ::close(sock);
}

// A name whose bytes are not valid UTF-8 must survive the round trip through QString, so that
// lookup, reading, renaming and deleting all reach the same file.
TEST_F(PosixFs, NamesThatAreNotUtf8)
{
    const QByteArray native = QFile::encodeName(temp.Path()) + "/bad\xff name";
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "xyz", 3), 3);
    ::close(fd);

    const QList<Entry> entries = List(*folder);
    ASSERT_EQ(entries.size(), 1);
    Item* item = folder->FindChild(entries[0].name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetSize(), 3u);
    Stream* stream = item->OpenStream(kModeRead);
    ASSERT_NE(stream, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(stream->Read(buffer, 8), 3u);
    item->CloseStream(stream, true);

    // DecodeNativeName turns raw name bytes into the QString form the provider uses for such
    // names; the check that follows confirms the rename wrote those exact bytes.
    const QString newName = DecodeNativeName(QByteArray("still\xfe bad"));
    ASSERT_TRUE(item->Rename(newName));
    const QByteArray renamed = QFile::encodeName(temp.Path()) + "/still\xfe bad";
    EXPECT_EQ(::access(renamed.constData(), F_OK), 0);
    EXPECT_EQ(folder->FindChild(newName), item);
    EXPECT_TRUE(item->Delete());
    EXPECT_NE(::access(renamed.constData(), F_OK), 0);
    // Deleting the item also unlinks it from its parent, leaving the folder with no children.
    EXPECT_EQ(folder->FirstChild(), nullptr);
}

// Rename refuses to overwrite: it fails with EEXIST and leaves both files' contents as they were.
TEST_F(PosixFs, RenameNeverReplacesAndDeleteKeepsNonEmptyFolders)
{
    temp.WriteFile("one", "1");
    temp.WriteFile("two", "2");
    temp.WriteFile("full/inside", "i");
    List(*folder);
    Item* one = folder->FindChild(u"one");
    EXPECT_FALSE(one->Rename(u"two"));
    EXPECT_EQ(one->GetLastError(), EEXIST);
    EXPECT_EQ(DescribeItemError(one->GetLastError()), "File exists");
    EXPECT_EQ(ReadWholeFile(Path("one")), "1");
    EXPECT_EQ(ReadWholeFile(Path("two")), "2");
    // An empty name, a name with a separator, "." and ".." are each rejected with
    // kErrorInvalidName before the disk is touched.
    for (const char16_t* bad : {u"", u"a/b", u".", u".."}) {
        EXPECT_FALSE(one->Rename(bad));
        EXPECT_EQ(one->GetLastError(), kErrorInvalidName);
    }
    EXPECT_EQ(DescribeItemError(kErrorInvalidName), "Invalid name");
    EXPECT_TRUE(one->Rename(u"One")); // a change of case is a real rename
    // A successful rename resets the last error to 0.
    EXPECT_EQ(one->GetLastError(), 0);
    EXPECT_TRUE(QFileInfo::exists(Path("One")));

    Item* full = folder->FindChild(u"full");
    full->AddRef();
    EXPECT_FALSE(full->Delete());
    EXPECT_EQ(full->GetLastError(), ENOTEMPTY);
    // After a failed delete the item keeps its references: the one added above on top of the
    // single one it already held.
    EXPECT_EQ(full->RefCount(), 2);
    full->Release();
    EXPECT_TRUE(QFileInfo(Path("full/inside")).exists());
}

// Write permission is taken off a folder, so renaming and deleting inside it must fail with
// EACCES.
TEST_F(PosixFs, FailuresInAReadOnlyFolderSayPermissionDenied)
{
    // Folder modes do not stop root, so the checks below would not fail under root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder modes do not hold root back";
    temp.WriteFile("locked/file", "f");
    Item* locked = LocateItem(*manager, Path("locked"));
    ASSERT_NE(locked, nullptr);
    // The folder is listed while it is still writable, so its child item exists before access is
    // taken away.
    List(*locked);
    ::chmod(QFile::encodeName(Path("locked")).constData(), 0555);
    Item* file = locked->FindChild(u"file");
    EXPECT_FALSE(file->Rename(u"other"));
    EXPECT_EQ(file->GetLastError(), EACCES);
    EXPECT_FALSE(file->Delete());
    EXPECT_EQ(DescribeItemError(file->GetLastError()), "Permission denied");
    ::chmod(QFile::encodeName(Path("locked")).constData(), 0755);
}

// Symbolic links are followed when attributes are read, but rename and delete act on the link
// itself, never on its target.
TEST_F(PosixFs, LinksAreFollowedForAttributesAndTouchedThemselvesOtherwise)
{
    temp.WriteFile("target/keep", "k");
    ASSERT_EQ(::symlink("target", QFile::encodeName(Path("link")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(Path("dangling")).constData()), 0);
    ASSERT_EQ(::symlink("loop", QFile::encodeName(Path("loop")).constData()), 0);
    const QList<Entry> entries = List(*folder);
    // Sorted by name: index 0 is dangling, 1 is link, 2 is loop and 3 is target.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[1].name, "link");
    EXPECT_EQ(entries[1].attributes, 0x10u);
    // A link that leads nowhere, or back to itself, is a plain empty file.
    for (int i : {0, 2}) {
        EXPECT_EQ(entries[i].attributes, 0x80u) << entries[i].name.toStdString();
        EXPECT_EQ(entries[i].size, 0u) << entries[i].name.toStdString();
    }
    Item* dangling = folder->FindChild(u"dangling");
    EXPECT_EQ(dangling->OpenStream(kModeRead), nullptr);
    EXPECT_EQ(dangling->GetSize(), 0u);

    Item* link = folder->FindChild(u"link");
    // The link lists the target's one entry, because the listing follows it.
    EXPECT_EQ(List(*link).size(), 1); // lists as a folder
    ASSERT_TRUE(link->Rename(u"link2"));
    EXPECT_TRUE(QFileInfo(Path("target/keep")).exists());
    // Deleting the renamed link removes only the link; the target's file stays.
    ASSERT_TRUE(link->Delete());
    EXPECT_FALSE(QFileInfo(Path("link2")).isSymLink());
    EXPECT_TRUE(QFileInfo(Path("target/keep")).exists());
}

// The table runs in order on shared files: the truncating case leaves "existing" empty, and later
// rows and the block below see that state.
TEST_F(PosixFs, StreamModes)
{
    temp.WriteFile("existing", "0123456789");
    temp.WriteFile("probe", "");
    List(*folder);
    Item* existing = folder->FindChild(u"existing");
    Item* fresh = folder->FindOrCreateChild(u"fresh");
    struct Case
    {
        Item* item;
        u32 mode;
        bool opens;
        u64 sizeAfter;
        u64 position;
    };
    const Case cases[] = {
        {existing, 0x1, true, 10, 0},
        {existing, 0x20003, false, 10, 0},   // create new on an existing file
        {existing, 0x50003, true, 0, 0},     // truncate existing
        {existing, 0x50001, false, 0, 0},    // truncating needs write access
        {fresh, 0x40001, false, 0, 0},       // open existing on a missing file
        {fresh, 0x30003, true, 0, 0},        // open always creates
        {fresh, 0x70003, true, 0, 0},
    };
    for (const Case& c : cases) {
        Stream* stream = c.item->OpenStream(c.mode);
        EXPECT_EQ(stream != nullptr, c.opens) << std::hex << c.mode;
        if (!stream)
            continue;
        EXPECT_EQ(stream->GetSize(), c.sizeAfter) << std::hex << c.mode;
        EXPECT_EQ(stream->Tell(), c.position) << std::hex << c.mode;
        c.item->CloseStream(stream, true);
    }

    // Opening the now-empty file without truncation and writing six bytes makes its size 6;
    // seeking two back from the end gives position 4.
    Stream* stream = existing->OpenStream(0x40003);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Write("abcdef", 6), 6u);
    EXPECT_TRUE(stream->Seek(-2, kSeekEnd));
    EXPECT_EQ(stream->Tell(), 4u);
    // Seek origin 3 is rejected, and so is a move that would go before the start of the file.
    EXPECT_FALSE(stream->Seek(0, 3));
    EXPECT_FALSE(stream->Seek(-100, kSeekCurrent));
    char buffer[4];
    // Only bytes 4 and 5 remain before the end, so a 4-byte read returns 2.
    EXPECT_EQ(stream->Read(buffer, 4), 2u);
    EXPECT_TRUE(stream->SetSize(3));
    // Shrinking the file to 3 bytes pulls the position of 6 back to the new end, 3.
    EXPECT_EQ(stream->Tell(), 3u);
    EXPECT_EQ(stream->GetSize(), 3u);
    existing->CloseStream(stream, true);
    Stream* appended = existing->OpenStream(0x70003);
    // This mode opens positioned at the end of the file, here 3.
    EXPECT_EQ(appended->Tell(), 3u);
    existing->CloseStream(appended, true);

    Stream* readOnly = existing->OpenStream(kModeRead);
    EXPECT_EQ(readOnly->Write("x", 1), kFailed32);
    // An open stream is tracked on its item, so the item's first stream is the one just opened.
    EXPECT_EQ(existing->FirstStream(), readOnly);
    // Closing a tracked stream destroys it even while referenced, with the warning line.
    readOnly->AddRef();
    // The capture collects the warning line that closing a still-referenced stream must print.
    MessageCapture messages;
    EXPECT_TRUE(manager->CloseStream(readOnly));
    EXPECT_EQ(messages.Lines().size(), 1);
    EXPECT_EQ(existing->FirstStream(), nullptr);
}

// Without a desktop, icons come back as 0 for every flag set, while type and display names are
// still given.
TEST_F(PosixFs, ShellFacesWithoutADesktop)
{
    temp.WriteFile("picture.png", "");
    List(*folder);
    Item* item = folder->FindChild(u"picture.png");
    for (u32 flags : {0u, 1u, 3u, 14u})
        EXPECT_EQ(item->GetIcon(flags), 0u);
    QString type;
    EXPECT_TRUE(item->GetTypeName(type));
    // The type name comes from the file's name alone, since the file is empty.
    EXPECT_EQ(type, "PNG image");
    QString display;
    EXPECT_TRUE(item->GetDisplayName(display));
    EXPECT_EQ(display, "picture.png");
    EXPECT_TRUE(item->Supports(kCapRename));
    EXPECT_FALSE(item->Supports(kCapAuxStream));
    EXPECT_EQ(item->OpenAuxStream(0), nullptr);
}

// CreateFolder with kind 0 makes the folder on disk and appends its item as the folder's last
// child. Kind 1 is refused, and so is a name that already exists.
TEST_F(PosixFs, CreateFolderLinksTheNewItem)
{
    Item* made = folder->CreateFolder(0, u"made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(folder->LastChild(), made);
    EXPECT_TRUE(QFileInfo(Path("made")).isDir());
    EXPECT_EQ(folder->CreateFolder(1, u"other"), nullptr);
    EXPECT_EQ(folder->CreateFolder(0, u"made"), nullptr); // exists already
}

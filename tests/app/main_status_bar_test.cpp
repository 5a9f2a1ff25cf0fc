/*
 * Checks which texts, tips, icons and widths the main status bar's panes get for files on disk,
 * and which panes it leaves alone when an update changes nothing. Test files are built in memory
 * as grey BMPs, 5-6-5 textures and DirectDraw surfaces. They are written to a temporary folder and
 * located as items through a provider manager fed by the builtin plugin. Their pictures are loaded
 * by trying each image-format provider in turn. The fixture's Show passes an item and its picture
 * to SetFileInfo, runs UpdateCommandUI, and then reads panes 0 to 5 and the name and size tips
 * back.
 */
#include "app/main_status_bar.h"

#include "formats/builtin_plugin.h"
#include "formats/texture/texture_codec.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/memory_stream.h"
#include "framework/provider.h"
#include "framework/provider_kind.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>
#include <QTimeZone>

#include <functional>

// Readable QString values in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {
// Writes the low byte first, so 0x1234 is stored as 0x34 then 0x12, the little-endian order BMP
// and DDS headers use.
void Put16(QByteArray& b, u16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
// Low half first, which keeps the whole 32-bit value little-endian.
void Put32(QByteArray& b, u32 v)
{
    Put16(b, u16(v & 0xFFFF));
    Put16(b, u16(v >> 16));
}

// An uncompressed BMP of grey pixels: 24 bits, or 8 bits with a 256-entry grey palette.
QByteArray Bmp(int width, int height, u16 bits)
{
    // Each pixel row is padded to a multiple of 4 bytes: 5 pixels at 8 bits take 5 bytes and are
    // padded to 8, while 640 pixels at 24 bits take 1920 bytes, already a multiple of 4.
    const int stride = (width * bits / 8 + 3) / 4 * 4;
    const u32 paletteBytes = bits == 8 ? 256 * 4 : 0;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and any palette: at
    // 54 for 24 bits and at 1078 for 8 bits.
    const u32 offset = 14 + 40 + paletteBytes;
    const u32 pixelBytes = u32(stride * height);
    QByteArray b("BM");
    // The stored file size is the pixel offset plus the pixel bytes, so it matches the length of
    // the returned array.
    Put32(b, offset + pixelBytes);
    Put32(b, 0);
    Put32(b, offset);
    for (u32 v : {40u, u32(width), u32(height)})
        Put32(b, v);
    Put16(b, 1);
    Put16(b, bits);
    for (u32 v : {0u, pixelBytes, 2835u, 2835u, 0u, 0u})
        Put32(b, v);
    // Entry i repeats i in each of its three colour bytes, which gives 256 greys from black to
    // white.
    for (u32 i = 0; i < paletteBytes / 4; ++i)
        Put32(b, i * 0x010101);
    // Every pixel byte is 0x80, a mid grey at 24 bits; at 8 bits it picks palette entry 128.
    b.append(QByteArray(pixelBytes, char(0x80)));
    return b;
}

// A texture of 5-6-5 pixels, written by the texture codec.
QByteArray Texture565(int width, int height)
{
    // One frame with one surface is the smallest image the codec can save. Release afterwards
    // drops the test's reference once the bytes are in the stream.
    Image* image = new Image();
    Surface* surface = image->AddFrame()->AddSurface();
    EXPECT_TRUE(surface->Create(u32(width), u32(height), false));
    TextureCodec codec;
    MemoryStream stream;
    constexpr u32 kR5G6B5 = 0; // the first pixel format the codec writes
    EXPECT_TRUE(codec.Save(image, &stream, 0xFFFFFFFF, kR5G6B5, 0, 1));
    image->Release();
    // Returns everything the codec wrote into the memory stream.
    return stream.Data();
}

// A DirectDraw surface of zero pixels: a legacy header (FourCC, or masks when the FourCC is 0),
// with an extension header when dxgi is not 0.
QByteArray Dds(u32 width, u32 height, const char* fourCc, u32 dxgi, u32 bits, u64 dataBytes)
{
    // The signature is followed by the legacy header's fields, written little-endian by Put32.
    QByteArray b("DDS ");
    for (u32 v : {124u, 0x1007u, height, width, 0u, 0u, 0u})
        Put32(b, v);
    b.append(QByteArray(44, 0));
    // A channel-mask format is written only when neither a FourCC nor an extension format is
    // given. The argb case uses it with 32 bits.
    const bool masked = !fourCc && !dxgi;
    Put32(b, 32);
    Put32(b, masked ? 0x41u : 0x4u);
    // A dxgi value takes precedence over any FourCC: the FourCC slot then reads "DX10", which
    // announces the extension header.
    b.append(dxgi ? "DX10" : masked ? QByteArray(4, 0) : QByteArray(fourCc, 4));
    for (u32 v : {bits, masked ? 0xFF0000u : 0u, masked ? 0xFF00u : 0u, masked ? 0xFFu : 0u,
                  masked ? 0xFF000000u : 0u, 0x1000u, 0u, 0u, 0u, 0u})
        Put32(b, v);
    // The extension header starts with the dxgi format and adds four more fields, 20 bytes in all.
    if (dxgi) {
        for (u32 v : {dxgi, 3u, 0u, 1u, 0u})
            Put32(b, v);
    }
    // The zero-filled data is sized by each case to its stored format. For example, DXT1 at 8 x 4
    // is two 4 x 4 blocks of 8 bytes, 16 bytes in all.
    return b.append(QByteArray(qsizetype(dataBytes), 0));
}

// The picture of an item through its formats in binding order; null when none reads it.
Image* Load(Item& item)
{
    // Starting from null makes NextMatchingProvider begin with the first image-format provider;
    // each call moves the pointer on to the next one.
    Provider* provider = nullptr;
    while (item.NextMatchingProvider(kKindImageFormat, provider)) {
        // Each provider gets a freshly opened stream, because the previous attempt has consumed
        // and closed its own. If no stream opens, the whole load gives up.
        Stream* stream = item.OpenStream(kModeRead);
        if (!stream) return nullptr;
        RefObject* loaded = provider->OpenAs(stream, kKindImageFormat);
        item.CloseStream(stream, true);
        // A provider may hand back an object that is not an Image. That object is released, and
        // the next provider is tried.
        if (auto* image = dynamic_cast<Image*>(loaded)) return image;
        if (loaded) loaded->Release();
    }
    return nullptr;
}

// The pane texts in pane order, and the tips of the name and size panes.
struct Panes
{
    // Holds six entries, one for each of panes 0 to 5.
    QStringList text;
    QString nameTip;
    QString sizeTip;
};

class MainStatusBarTest : public ::testing::Test
{
protected:
    // The plugin must be added before any item is located. Initialise creates the eight panes that
    // every test reads.
    MainStatusBarTest() : manager(new ProviderManager)
    {
        manager->AddPlugin(new BuiltinPlugin);
        EXPECT_TRUE(bar.Initialise());
    }
    ~MainStatusBarTest() override
    {
        // The loaded pictures are released before the manager whose providers produced them.
        for (Image* image : images)
            image->Release();
        manager->Release();
    }

    Item* Write(const QString& name, const QByteArray& bytes)
    {
        // Writes the file into the temporary folder and asks the manager for the item at that
        // path. Tests assert that it is not null.
        return LocateItem(*manager, dir.WriteFile(name, bytes));
    }
    Image* LoadKept(Item* item)
    {
        Image* image = Load(*item);
        // Only real pictures are kept, so that the destructor releases each of them exactly once.
        if (image) images.push_back(image);
        return image;
    }
    Panes Show(Item* item, Image* image)
    {
        // Texts are read only after UpdateCommandUI, so the order here is part of the test:
        // SetFileInfo alone is not checked to change any pane.
        bar.SetFileInfo(item, image);
        bar.UpdateCommandUI();
        Panes panes;
        // Panes 6 (the stretching message pane) and 7 (the clock) are not collected.
        for (int i = 0; i < 6; ++i)
            panes.text.append(bar.GetPaneText(i));
        panes.nameTip = bar.GetToolText(CMainStatusBar::kPaneName);
        panes.sizeTip = bar.GetToolText(CMainStatusBar::kPaneSize);
        return panes;
    }
    // Every pane but the file name's (whose tip shows the whole path) and the message pane
    // is wide enough for its text, and for its icon with room between the two.
    void ExpectPaneTextsWhole()
    {
        for (int i : {0, 2, 3, 4, 5}) {
            u32 id = 0, style = 0;
            int width = 0;
            bar.GetPaneInfo(i, id, style, width);
            // Room for an icon, its small width plus 2 pixels, is required only when the pane
            // actually carries one.
            const int icon = bar.GetPaneIcon(i).isNull() ? 0 : bar.SmallIconWidth() + 2;
            EXPECT_GE(width, bar.TextWidth(bar.GetPaneText(i)) + icon)
                << "pane " << i << ": " << bar.GetPaneText(i).toStdString();
        }
    }
    QString TypeName(Item* item)
    {
        QString name;
        item->GetTypeName(name);
        return name;
    }

    TempDir dir;
    ProviderManager* manager;
    CMainStatusBar bar;
    std::vector<Image*> images;
};
} // namespace

TEST_F(MainStatusBarTest, PanesAsInitialised)
{
    // Ids by pane position: the stretching pane 6 has id 0, and the last pane, 7, has id 1005.
    const u32 ids[] = {1000, 1001, 1002, 1003, 1006, 1004, 0, 1005};
    const int widths[] = {130, 130, 100, 100, 100, 100, 100, 50};
    ASSERT_EQ(bar.GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
        u32 id = 0, style = 0;
        int width = 0;
        ASSERT_TRUE(bar.GetPaneInfo(i, id, style, width));
        EXPECT_EQ(id, ids[i]);
        // PaneWidth turns a base width into the pane's real width, which is never below that base,
        // as the next check shows.
        EXPECT_EQ(width, bar.PaneWidth(widths[i]));
        EXPECT_GE(width, widths[i]);
        // Only the message pane stretches.
        EXPECT_EQ(style, i == 6 ? u32(kPaneStretch) : 0u);
    }
    // Tips start as "."; the other panes have none.
    for (u32 id : {1001u, 1002u, 1005u})
        EXPECT_EQ(bar.GetToolText(id), QStringLiteral("."));
    for (u32 id : {1000u, 1003u, 1004u, 1006u})
        EXPECT_FALSE(bar.HasTool(id));
    EXPECT_EQ(bar.GetTipDelay(), 500);
    EXPECT_GE(bar.minimumHeight(), 20);
}

TEST(MainStatusBar, PanesInTheMainWindowAreAsHighAsTheIcon)
{
    // A real main window with a shown status bar makes the layout give each pane a rectangle.
    // processEvents lets the show and the layout finish before the heights are read.
    QMainWindow window;
    auto* bar = new CMainStatusBar;
    window.setStatusBar(bar);
    ASSERT_TRUE(bar->Initialise());
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    EXPECT_GE(bar->height(), 20);
    // Every pane must fit a small icon plus 2 pixels, even those that never show one.
    for (int i = 0; i < bar->GetCount(); ++i)
        EXPECT_GE(bar->GetItemRect(i).height(), bar->SmallIconWidth() + 2) << "pane " << i;
}

TEST_F(MainStatusBarTest, PicturePanes)
{
    struct Case
    {
        const char* name;
        std::function<QByteArray()> bytes;
        const char* dimensions;
        const char* layout;
        const char* description;
    };
    // Each case gives a file name, how to build its bytes, and the expected texts of panes 3, 4
    // and 5.
    const Case cases[] = {
        {"rgb24.bmp", [] { return Bmp(640, 480, 24); }, "640 x 480 @ 24", "B8:G8:R8",
         "Uncompressed"},
        {"grey8.bmp", [] { return Bmp(5, 3, 8); }, "5 x 3 @ 8", "8 bit (paletted)", "Uncompressed"},
        // The texture reader reports the 32-bit pixels it decodes into and the file's own
        // layout, red in the low bits.
        {"r5g6b5.t", [] { return Texture565(8, 4); }, "8 x 4 @ 32", "R5:G6:B5", "Uncompressed"},
        // DirectDraw surfaces: the description names the stored format, the depth is its bits
        // a pixel; block and floating-point data have no channel masks to show.
        {"bc7.dds", [] { return Dds(9, 6, nullptr, 98, 0, 6 * 16); }, "9 x 6 @ 8", "", "BC7"},
        {"dxt5.dds", [] { return Dds(8, 4, "DXT5", 0, 0, 2 * 16); }, "8 x 4 @ 8", "", "DXT5"},
        {"dxt1.dds", [] { return Dds(8, 4, "DXT1", 0, 0, 2 * 8); }, "8 x 4 @ 4", "", "DXT1"},
        {"bc5.dds", [] { return Dds(4, 4, nullptr, 83, 0, 16); }, "4 x 4 @ 8", "",
         "BC5 (red/green)"},
        {"half.dds", [] { return Dds(3, 2, nullptr, 10, 0, 6 * 8); }, "3 x 2 @ 64", "",
         "R16G16B16A16F"},
        {"argb.dds", [] { return Dds(3, 2, nullptr, 0, 32, 6 * 4); }, "3 x 2 @ 32", "B8:G8:R8:A8",
         "A8R8G8B8"},
        // Read as a BMP by its signature, refused by the reader.
        {"broken.bmp", [] { return QByteArray("BM").append(60, char(0x7F)); }, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.bytes();
        Item* item = Write(QString::fromUtf8(c.name), bytes);
        ASSERT_NE(item, nullptr);
        Image* image = LoadKept(item);
        // A picture is expected exactly when dimensions are expected, so broken.bmp must load
        // nothing and leave its picture panes empty.
        EXPECT_EQ(image != nullptr, *c.dimensions != '\0');
        const Panes panes = Show(item, image);
        EXPECT_EQ(panes.text[0], TypeName(item));
        EXPECT_EQ(panes.text[1], QString::fromUtf8(c.name));
        // The name pane shows only the file name, while its tip holds the whole path in the
        // temporary folder.
        EXPECT_EQ(panes.nameTip, dir / QString::fromUtf8(c.name));
        // The size tip groups digits with spaces, as in "1 234 567 bytes", so the spaces are
        // removed before the tip is compared with the byte count.
        EXPECT_EQ(QString(panes.sizeTip).remove(u' '), QStringLiteral("%1bytes").arg(bytes.size()));
        EXPECT_EQ(panes.text[3], QString::fromUtf8(c.dimensions));
        EXPECT_EQ(panes.text[4], QString::fromUtf8(c.layout));
        EXPECT_EQ(panes.text[5], QString::fromUtf8(c.description));
        ExpectPaneTextsWhole();
    }
}

TEST_F(MainStatusBarTest, SizePaneRoundsUpToKilobytesWithExactTip)
{
    // 1234567 / 1024 = 1205.6, which rounds up to 1206 and is shown grouped as "1 206".
    Item* item = Write(QStringLiteral("big.bin"), QByteArray(1234567, '\0'));
    const Panes panes = Show(item, nullptr);
    EXPECT_EQ(panes.text[2], QStringLiteral("1 206 [Kb]"));
    EXPECT_EQ(panes.sizeTip, QStringLiteral("1 234 567 bytes"));
    u32 id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(2, id, style, width);
    // Once a size is shown, the size pane's width comes from a base of 80, not the 100 it has
    // after Initialise.
    EXPECT_EQ(width, bar.PaneWidth(80));
    // Nothing shown: empty panes, no size tip.
    const Panes none = Show(nullptr, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(none.text[i], QString()) << i;
    EXPECT_EQ(none.sizeTip, QString());
    EXPECT_EQ(none.nameTip, QString());
}

TEST_F(MainStatusBarTest, SameItemAgainRewritesOnlyTheLayoutPane)
{
    Item* item = Write(QStringLiteral("rgb24.bmp"), Bmp(16, 8, 24));
    Image* image = LoadKept(item);
    ASSERT_NE(image, nullptr);
    Show(item, image);
    // Overwriting every pane with a marker shows which panes the next update actually rewrites.
    for (int i = 0; i < 6; ++i)
        bar.SetPaneText(i, QStringLiteral("untouched"));
    // The same item, and the same file loaded again.
    for (Image* again : {image, LoadKept(item)}) {
        const Panes panes = Show(item, again);
        for (int i : {0, 1, 2, 3, 5})
            EXPECT_EQ(panes.text[i], QStringLiteral("untouched")) << i;
        EXPECT_EQ(panes.text[4], QStringLiteral("B8:G8:R8"));
    }
    // Another picture of the same size and depth changes only its name, tip and size.
    Item* other = Write(QStringLiteral("other.bmp"), Bmp(16, 8, 24).append(4, '\0'));
    for (int i = 0; i < 6; ++i)
        bar.SetPaneText(i, QStringLiteral("untouched"));
    const Panes panes = Show(other, LoadKept(other));
    // Both files are BMPs, so their type name is the same and the type pane is not rewritten.
    EXPECT_EQ(panes.text[0], QStringLiteral("untouched"));
    EXPECT_EQ(panes.text[1], QStringLiteral("other.bmp"));
    EXPECT_NE(panes.text[2], QStringLiteral("untouched"));
    EXPECT_EQ(panes.text[3], QStringLiteral("untouched"));
    EXPECT_EQ(panes.text[5], QStringLiteral("untouched"));
}

TEST_F(MainStatusBarTest, UpdatesThatChangeNothingRedrawNoPane)
{
    Item* item = Write(QStringLiteral("rgb24.bmp"), Bmp(16, 8, 24));
    Image* image = LoadKept(item);
    ASSERT_NE(image, nullptr);
    // Showing the bar on its own, with room to spare, gives each pane a rectangle and a child
    // widget to paint it.
    bar.resize(1200, 24);
    bar.show();
    Show(item, image);
    // A 100 ms event loop lets the paints and layouts caused by the first show finish before
    // redraws are counted.
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    // Every pane but the clock, which its timer may redraw meanwhile.
    struct RedrawCounter : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Both paints and layout requests count as redraws. Returning false still delivers
            // every event.
            if (event->type() == QEvent::Paint || event->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } redraws;
    for (int i = 0; i < 7; ++i) {
        // The widget at a pane's centre is the one that draws that pane.
        QWidget* pane = bar.childAt(bar.GetItemRect(i).center());
        ASSERT_NE(pane, nullptr) << i;
        pane->installEventFilter(&redraws);
    }
    // The layout pane is rewritten at every update, also for the same item.
    for (int pass = 0; pass < 2; ++pass) {
        bar.SetFileInfo(item, image);
        bar.UpdateCommandUI();
        QApplication::processEvents();
    }
    // No pane redraws, even though the layout pane is rewritten at each pass, because its text
    // stays the same.
    EXPECT_EQ(redraws.count, 0);
    EXPECT_EQ(bar.GetPaneText(4), QStringLiteral("B8:G8:R8"));
}

TEST_F(MainStatusBarTest, ClockShowsUtcTimeOfDay)
{
    // 15:04:05 at UTC+2 is 13:04:05 UTC. The German locale writes it in 24-hour form.
    const QDateTime moment(QDate(2026, 12, 12), QTime(15, 4, 5), QTimeZone(2 * 3600));
    EXPECT_EQ(CMainStatusBar::ClockText(moment, QLocale(QLocale::German)),
              QStringLiteral("13:04:05"));
    const QString us =
        CMainStatusBar::ClockText(moment, QLocale(QLocale::English, QLocale::UnitedStates));
    // The US locale uses a 12-hour clock: 13:04:05 becomes 1:04:05 PM. Only the two ends are
    // checked, so whatever stands between the time and PM does not matter.
    EXPECT_TRUE(us.startsWith(QStringLiteral("1:04:05")) && us.endsWith(QStringLiteral("PM")))
        << us.toStdString();
    // Reading the time before and after the tick allows a second boundary to fall between them.
    const QString before = CMainStatusBar::ClockText(QDateTime::currentDateTimeUtc(), QLocale());
    bar.OnClockTick();
    const QString after = CMainStatusBar::ClockText(QDateTime::currentDateTimeUtc(), QLocale());
    const QString shown = bar.GetPaneText(7);
    EXPECT_TRUE(shown == before || shown == after) << shown.toStdString();
    EXPECT_FALSE(shown.isEmpty());
    // The whole time shows.
    u32 id = 0, style = 0;
    int width = 0;
    // The clock pane is the last one, index 7.
    bar.GetPaneInfo(7, id, style, width);
    EXPECT_GE(width, bar.TextWidth(shown));
}

namespace {
// Hands out a new icon handle for every request.
struct CountingShell : ShellServices
{
    // Handles start at 1 and grow by one with each request, so no two lookups share a handle.
    IconHandle next = 1;
    IconHandle GetIcon(const QString&, u32, IconVariant) override { return next++; }
    void DestroyIcon(IconHandle) override {}
};
struct InstalledShell
{
    // Installs the shell for the scope of the test and uninstalls it at the end, so later tests
    // find no shell installed.
    explicit InstalledShell(ShellServices* services) { InstallShellServices(services); }
    ~InstalledShell() { InstallShellServices(nullptr); }
};
} // namespace

TEST_F(MainStatusBarTest, NewIconRewritesTheNameAndSizePanesOfTheSamePath)
{
    CountingShell shell;
    InstalledShell installed(&shell);
    // Handle 1 becomes a red icon and every later handle a blue one, so icons from different
    // lookups differ.
    bar.SetIconLookup([](IconHandle icon) {
        QPixmap pixmap(16, 16);
        pixmap.fill(icon == 1 ? Qt::red : Qt::blue);
        return QIcon(pixmap);
    });
    const QString path = dir.WriteFile(QStringLiteral("same.bmp"), Bmp(4, 4, 24));
    Item* first = LocateItem(*manager, path);
    // The first lookup hands out handle 1, and the type pane shows an icon for it.
    Show(first, nullptr);
    EXPECT_FALSE(bar.GetPaneIcon(0).isNull());
    u32 id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(0, id, style, width);
    // With its icon, the type pane keeps its base width of 130.
    EXPECT_EQ(width, bar.PaneWidth(130));
    ExpectPaneTextsWhole();

    // The same file as an item of another tree: same type name, path and size, another icon.
    ProviderManager* other = new ProviderManager;
    other->AddPlugin(new BuiltinPlugin);
    Item* second = LocateItem(*other, path);
    for (int i = 0; i < 6; ++i)
        bar.SetPaneText(i, QStringLiteral("untouched"));
    const Panes panes = Show(second, nullptr);
    EXPECT_EQ(panes.text[0], TypeName(second));
    EXPECT_EQ(panes.text[1], QStringLiteral("same.bmp"));
    // 4 x 4 pixels at 24 bits have 12-byte rows and 48 pixel bytes; with the 54 header bytes that
    // makes 102, so the size pane reads 102 once spaces are removed.
    EXPECT_EQ(QString(panes.text[2]).remove(u' '), QStringLiteral("%1").arg(Bmp(4, 4, 24).size()));
    // No picture is passed either time, so the picture panes are not rewritten and keep the
    // marker.
    for (int i : {3, 5})
        EXPECT_EQ(panes.text[i], QStringLiteral("untouched")) << i;
    // The second manager is released at the end.
    other->Release();
}

/*
 * Tests ConvertDialog end to end against a FakeConvertHost and a TestManager that carries the test
 * formats. Each test writes pictures into a TempDir and opens the dialog on a selection; Open
 * first lists the folder through the manager, as a file list would, and then builds the dialog and
 * runs OnInitDialog. The checks read the File name, Target Format and Image format pages in the
 * rollup, the entries the dialog builds, the files and texture headers left on disk, and the
 * host's log of refresh, clear and select calls. MessageScript and KeyboardAnswers supply the
 * answers to the dialog's questions, so every run ends without a person at the keyboard.
 */
#include "controls/rollup_ctrl.h"
#include "controls/string_table.h"
#include "convert/conversion_progress.h"
#include "convert/convert_dialog.h"
#include "convert/convert_strings.h"
#include "convert/fake_convert_host.h"
#include "convert/file_name_page.h"
#include "convert/folder_browser.h"
#include "convert/image_format_page.h"
#include "convert/target_format_page.h"
#include "framework/provider_kind.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtEndian>
#include <QTimer>

#include <unistd.h>

namespace {
const QString kTexture = QStringLiteral("* Morvalen Texture");

void Put16(QByteArray& b, u16 v)
{
    char bytes[2];
    qToLittleEndian(v, bytes);
    b.append(bytes, 2);
}

void Put32(QByteArray& b, u32 v)
{
    char bytes[4];
    qToLittleEndian(v, bytes);
    b.append(bytes, 4);
}

// Builds the 14-byte file header and the 40-byte info header of a BMP, 54 bytes in all. Pixels
// start after extra bytes of palette, and the file size is that offset plus pixelBytes. For an 8 ×
// 8, 24-bit picture, the offset is 54 and the size is 54 + 24 × 8 = 246.
QByteArray BmpHeaders(int width, int height, u16 bits, u32 compression, u32 extra, u32 pixelBytes)
{
    QByteArray b("BM");
    const u32 offset = 54 + extra;
    Put32(b, offset + pixelBytes);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, u32(width));
    Put32(b, u32(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, pixelBytes);
    // The two resolution fields get 2835; the used and important colour counts get 0.
    for (int i = 0; i < 4; ++i)
        Put32(b, i < 2 ? 2835 : 0);
    return b;
}

// A 24-bit picture with a gradient.
QByteArray Bmp24(int width, int height)
{
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16,
    // while a width of 4 gives exactly 12.
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray b = BmpHeaders(width, height, 24, 0, 0, u32(stride * height));
    QByteArray row(stride, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each pixel's three bytes are x, y and x + y, cut to a char, so pictures wider than
            // 256 repeat the pattern.
            row[3 * x] = char(x);
            row[3 * x + 1] = char(y);
            row[3 * x + 2] = char(x + y);
        }
        b.append(row);
    }
    return b;
}

// Run-length encoded 8-bit BMP whose runs pass the padded row by 3 pixels: the built-in reader
// takes the header but refuses the codes; the library's reader cuts the runs.
QByteArray BmpRle8(int width, int height)
{
    QByteArray pixels;
    for (int y = 0; y < height; ++y) {
        // Each row is a single run of width + 3 pixels of colour index 1 (9 pixels on a 6-pixel
        // row), followed by the end-of-line code 0, 0. The last row instead ends with
        // end-of-bitmap, 0, 1.
        pixels.append(char(width + 3)).append(char(1));
        if (y + 1 < height) pixels.append(char(0)).append(char(0));
    }
    pixels.append(char(0)).append(char(1));
    // Compression 1 is BMP's 8-bit run-length coding; extra holds the 256 four-byte palette
    // entries, and only entry 1 is set.
    QByteArray b = BmpHeaders(width, height, 8, 1, 256 * 4, u32(pixels.size()));
    for (u32 i = 0; i < 256; ++i)
        Put32(b, i == 1 ? 0x00C08040u : 0);
    b.append(pixels);
    return b;
}

struct TextureHeader
{
    u32 format = 0, mipLevels = 0, width = 0, height = 0;
};

TextureHeader ReadTextureHeader(const QString& path)
{
    const QByteArray b = ReadWholeFile(path);
    TextureHeader h;
    // Anything shorter than 59 bytes, or whose first little-endian u32 is not 1, comes back as an
    // all-zero header, so a missing or old file shows as width 0.
    if (b.size() < 59 || qFromLittleEndian<u32>(b.constData()) != 1) return h;
    h.format = qFromLittleEndian<u32>(b.constData() + 4);
    h.mipLevels = qFromLittleEndian<u32>(b.constData() + 12);
    h.width = qFromLittleEndian<u32>(b.constData() + 16);
    h.height = qFromLittleEndian<u32>(b.constData() + 20);
    return h;
}

QStringList Texts(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}

class ConvertDialogTest : public testing::Test
{
protected:
    ConvertDialogTest()
    {
        // The manager owns the plugin once added, and host.manager lets the fake host hand that
        // same manager to the dialog.
        manager->AddPlugin(new TestFormatsPlugin);
        host.manager = manager;
    }
    ~ConvertDialogTest() override
    {
        // The dialog is destroyed first, while the manager it was built on still exists; only then
        // is the manager released.
        dialog.reset();
        manager->Release();
    }

    void Picture(const QString& name, int width, int height)
    {
        temp.WriteFile(name, Bmp24(width, height));
    }
    // Opens the dialog on the selected names of the temporary folder, as listed by the file list.
    ConvertDialog& Open(const QStringList& selected)
    {
        host.selected = selected;
        // With no selection, currentPath names a "none" entry in the folder, which no test
        // creates.
        host.currentPath = temp / (selected.isEmpty() ? QStringLiteral("none") : selected.first());
        Item* folder = LocateItem(*manager, temp.Path());
        EXPECT_NE(folder, nullptr);
        // Listing the folder's children first creates the items the dialog looks up, as they would
        // exist after a file list had shown the folder.
        if (folder) ListChildren(*folder);
        dialog = std::make_unique<ConvertDialog>(&host);
        EXPECT_TRUE(dialog->OnInitDialog());
        return *dialog;
    }
    FileNamePage& Names() { return *dialog->GetFileNamePage(); }
    TargetFormatPage& Target() { return *dialog->GetTargetFormatPage(); }
    ImageFormatPage& ImagePage() { return *dialog->GetImageFormatPage(); }
    QStringList Files() const
    {
        return QDir(temp.Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList Sources() const
    {
        QStringList names;
        for (const ConversionEntry& e : dialog->GetEntries())
            names.append(e.sourceName);
        return names;
    }
    QStringList TargetNames() const
    {
        QStringList names;
        for (const ConversionEntry& e : dialog->GetEntries())
            names.append(e.targetName);
        return names;
    }

    TempDir temp;
    TestManager* manager = new TestManager;
    FakeConvertHost host;
    std::unique_ptr<ConvertDialog> dialog;
};

// ---------------------------------------------------------------------------------------------
// Opening and the pages

TEST_F(ConvertDialogTest, TwoSourcesGetTheTextureExtensionAndAreWrittenAndSelected)
{
    Picture(QStringLiteral("a.bmp"), 8, 8);
    Picture(QStringLiteral("b.bmp"), 8, 8);
    Open({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});

    EXPECT_EQ(Names().GetSourcesBox()->text(), QStringLiteral("a.bmp;b.bmp"));
    EXPECT_EQ(Names().GetTargetsBox()->text(), QStringLiteral("a.t;b.t"));
    EXPECT_TRUE(Names().GetAutoExtensionBox()->isChecked());
    EXPECT_FALSE(Names().GetTargetsBox()->isEnabled());
    EXPECT_EQ(Names().GetLocationBox()->text(), temp.Path());
    EXPECT_EQ(Target().GetOutputFormatList()->currentText(), kTexture);
    EXPECT_TRUE(dialog->GetOkButton()->isEnabled());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dialog->GetRollup()->IsPageOpen(i));
    EXPECT_EQ(dialog->GetRollup()->GetEntry(0)->title, QStringLiteral("File name"));
    EXPECT_EQ(dialog->GetRollup()->GetEntry(1)->title, QStringLiteral("Target Format"));
    EXPECT_EQ(dialog->GetRollup()->GetEntry(2)->title, QStringLiteral("Image format"));

    // OK converts both sources into the folder and accepts the dialog. The log shows the targets
    // being selected, the folder being refreshed and cleared, and the new files being selected
    // again.
    dialog->GetOkButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Files(), (QStringList{"a.bmp", "a.t", "b.bmp", "b.t"}));
    // The default selections: the first pixel format (R5G6B5, code 1) and one level.
    const TextureHeader a = ReadTextureHeader(temp / QStringLiteral("a.t"));
    EXPECT_EQ(a.format, 1u);
    EXPECT_EQ(a.mipLevels, 1u);
    EXPECT_EQ(a.width, 8u);
    EXPECT_EQ(host.log, (QStringList{"select a.t", "select b.t", "refresh " + temp.Path(), "clear",
                                     "select a.t", "select b.t"}));
}

TEST_F(ConvertDialogTest, TypedTargetNamesGoToTheEntriesInOrderAndExtraNamesAreIgnored)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Picture(QStringLiteral("b.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
    // Unchecking the automatic extension makes the targets box editable. Three names for two
    // entries assign the first two in order and drop z.t, so only x.t and y.t are written.
    Names().GetAutoExtensionBox()->click();
    EXPECT_TRUE(Names().GetTargetsBox()->isEnabled());
    Names().GetTargetsBox()->setText(QStringLiteral("x.t;y.t;z.t"));
    EXPECT_EQ(TargetNames(), (QStringList{"x.t", "y.t"}));
    EXPECT_TRUE(dialog->RunConversion());
    EXPECT_EQ(Files(), (QStringList{"a.bmp", "b.bmp", "x.t", "y.t"}));
}

TEST_F(ConvertDialogTest, AnUnloadableSourceHasNoEntryAndTheNextTargetNameGoesOn)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    temp.WriteFile(QStringLiteral("junk.bin"), QByteArray("not a picture at all"));
    Picture(QStringLiteral("b.bmp"), 4, 4);
    // junk.bin fails to load and gets no entry. The typed names are then matched to the loaded
    // sources by position, so second.t goes to b.bmp.
    Open({QStringLiteral("a.bmp"), QStringLiteral("junk.bin"), QStringLiteral("b.bmp")});
    EXPECT_EQ(Sources(), (QStringList{"a.bmp", "b.bmp"}));
    EXPECT_EQ(Names().GetTargetsBox()->text(), QStringLiteral("a.t;b.t"));
    Names().GetAutoExtensionBox()->click();
    Names().GetTargetsBox()->setText(QStringLiteral("first.t;second.t"));
    EXPECT_EQ(dialog->GetEntries()[1].sourceName, QStringLiteral("b.bmp"));
    EXPECT_EQ(dialog->GetEntries()[1].targetName, QStringLiteral("second.t"));
}

TEST_F(ConvertDialogTest, NoShownImageRefusesToOpen)
{
    // With no image shown, OnInitDialog shows one OK message, fails, and leaves Rejected as the
    // end result. Masking with 0xF keeps the button set of the message type.
    host.hasImage = false;
    MessageScript script;
    script.Answer(kIdOk);
    ConvertDialog refused(&host);
    EXPECT_FALSE(refused.OnInitDialog());
    EXPECT_EQ(refused.GetEndResult(), int(QDialog::Rejected));
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].text, QStringLiteral("Please select image file"));
    EXPECT_EQ(script.Shown()[0].type & 0xF, u32(kMbOk));
}

TEST_F(ConvertDialogTest, AFileDirectlyInTheRootHasTheRootAsLocation)
{
    // A file right under the root gives "/" as its location, and appending to "/" does not double
    // the slash.
    host.currentPath = QStringLiteral("/x.bmp");
    dialog = std::make_unique<ConvertDialog>(&host);
    ASSERT_TRUE(dialog->OnInitDialog());
    EXPECT_EQ(Names().GetLocationBox()->text(), QStringLiteral("/"));
    EXPECT_EQ(AppendToLocation(QStringLiteral("/"), QStringLiteral("a.t")), QStringLiteral("/a.t"));
}

TEST(ConvertNames, LocationAndExtensionRules)
{
    struct Case
    {
        const char* location;
        const char* name;
        const char* path;
    };
    // An empty location gives the bare name, and a trailing slash is not repeated.
    for (const Case& c : {Case{"", "a.t", "a.t"}, Case{"/", "a.t", "/a.t"},
                          Case{"/tmp", "a.t", "/tmp/a.t"}, Case{"/tmp/", "a.t", "/tmp/a.t"}})
        EXPECT_EQ(AppendToLocation(QString::fromUtf8(c.location), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.path))
            << c.location;
    struct Rename
    {
        const char* name;
        const char* renamed;
    };
    // Only the last dot of the last path part counts. "a.b.c" keeps "a.b", the dot in the folder
    // "dir.x" is ignored, a name with no dot gains ".t", and ".hidden" is taken as all extension,
    // leaving ".t".
    for (const Rename& c :
         {Rename{"a.bmp", "a.t"}, Rename{"a.b.c", "a.b.t"}, Rename{"noext", "noext.t"},
          Rename{"dir.x/name", "dir.x/name.t"}, Rename{".hidden", ".t"}})
        EXPECT_EQ(ReplaceExtension(QString::fromUtf8(c.name), QStringLiteral(".t")),
                  QString::fromUtf8(c.renamed))
            << c.name;
}

TEST_F(ConvertDialogTest, OutputFormatDrivesOkAndTheLists)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp")});
    // The texture format lists five pixel formats and four compressions. It offers no subformats
    // and no extra options, so those buttons stay disabled.
    EXPECT_EQ(
        Texts(ImagePage().GetPixelFormatList()),
        (QStringList{"R5G6B5 [16 bit color]", "R4G4B4A4 [16 bit color]", "R5G5B5A1 [15 bit color]",
                     "R8G8B8 [32 bit color]", "R8G8B8A8 [32 bit color]"}));
    EXPECT_EQ(ImagePage().GetCompressionList()->count(), 4);
    EXPECT_EQ(ImagePage().GetCompressionList()->itemText(3),
              QStringLiteral("DXT5 4x compressed [16 bit color, 8 bit indexed alpha]"));
    EXPECT_FALSE(Target().GetSubformatList()->isEnabled());
    EXPECT_FALSE(Target().GetAdditionalOptionsButton()->isEnabled());
    EXPECT_FALSE(ImagePage().GetFormatOptionsButton()->isEnabled());

    ASSERT_TRUE(Target().SelectOutputFormat(QStringLiteral("Windows BMP")));
    // Choosing Windows BMP disables OK but leaves the lists filled; choosing the texture again
    // enables OK.
    EXPECT_FALSE(dialog->GetOkButton()->isEnabled());
    EXPECT_EQ(ImagePage().GetPixelFormatList()->count(), 5); // BMP's formats, for show
    ASSERT_TRUE(Target().SelectOutputFormat(kTexture));
    EXPECT_TRUE(dialog->GetOkButton()->isEnabled());
}

TEST_F(ConvertDialogTest, EnterInAPageRunsOkOnlyWhileOkIsEnabled)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp")});
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    Target().SelectOutputFormat(QStringLiteral("Windows BMP"));
    // Return in a page triggers OK only while OK is enabled. With BMP chosen nothing is written;
    // with the texture chosen a.t appears and the dialog is accepted.
    QApplication::sendEvent(Names().GetSourcesBox(), &enter);
    EXPECT_FALSE(Files().contains(QStringLiteral("a.t")));
    Target().SelectOutputFormat(kTexture);
    QApplication::sendEvent(Names().GetSourcesBox(), &enter);
    EXPECT_TRUE(Files().contains(QStringLiteral("a.t")));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(ConvertDialogTest, BrowseSetsTheLocationFromTheChosenFolder)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp")});
    QString startedIn;
    QString answer = QStringLiteral("/chosen/folder");
    // The folder browser is swapped for a lambda that records its start folder and returns answer.
    // The previous browser is kept so it can be restored at the end.
    const FolderBrowser previous = SetFolderBrowser([&](QWidget*, const QString& start) {
        startedIn = start;
        return answer;
    });
    Names().GetBrowseButton()->click();
    // The browser opens at the current location, and the folder it returns becomes the new
    // location.
    EXPECT_EQ(startedIn, temp.Path());
    EXPECT_EQ(Names().GetLocationBox()->text(), QStringLiteral("/chosen/folder"));
    answer = QString(); // cancelled
    Names().GetBrowseButton()->click();
    EXPECT_EQ(Names().GetLocationBox()->text(), QStringLiteral("/chosen/folder"));
    SetFolderBrowser(previous);
}

// ---------------------------------------------------------------------------------------------
// Every text whole

namespace {
// Why the text of a label, check box or push button does not show whole: it is wider than the
// part of the control the style draws it in, or it runs under another control beside it. An
// empty string when it shows whole (or the control has no text).
QString ClippedText(const QWidget* control)
{
    const QFontMetrics metrics = control->fontMetrics();
    QString text;
    int flags = Qt::TextShowMnemonic;
    QRect area; // where the text is drawn, in the parent's coordinates
    // A label without a buddy is measured without Qt::TextShowMnemonic, so an "&" counts as a
    // visible character. Labels use their contents rectangle; check boxes and push buttons use the
    // rectangle their style gives for the contents. Every area is moved into the parent's
    // coordinates.
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        text = label->text();
        if (!label->buddy()) flags = 0;
        area = label->contentsRect().translated(label->pos());
    } else if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
        text = box->text();
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = text;
        area = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        area.translate(box->pos());
    } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        text = button->text();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        area.translate(button->pos());
    }
    if (text.isEmpty()) return QString();
    // The text's size under those flags is compared with the area. A text too wide or too high is
    // reported with both sizes, with line breaks shown as spaces.
    const QSize size = metrics.size(flags, text);
    const QString what = QStringLiteral("\"%1\" ").arg(QString(text).replace(u'\n', u' '));
    if (size.width() > area.width() || size.height() > area.height())
        return what + QStringLiteral("needs %1 x %2 pixels, has %3 x %4")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(area.width())
                          .arg(area.height());
    // Only labels are checked for overlap. The inked part is the text's own width over the area's
    // height, and any other sibling visible in the parent that intersects it counts as running
    // under.
    if (qobject_cast<const QLabel*>(control)) {
        const QRect ink(area.topLeft(), QSize(size.width(), area.height()));
        for (const QObject* child : control->parentWidget()->children()) {
            const auto* other = qobject_cast<const QWidget*>(child);
            if (other && other != control && other->isVisibleTo(control->parentWidget()) &&
                other->geometry().intersects(ink))
                return what + QStringLiteral("runs under the next control");
        }
    }
    return QString();
}

struct FontCase
{
    const char* name;
    const char* family; // null: the desktop's own font
    int points;
};

class DialogTexts : public ConvertDialogTest, public testing::WithParamInterface<FontCase>
{
protected:
    // The application font is saved before a case's family and size replace it, and restored when
    // the test ends, so later tests see the original font. A null family leaves the desktop font
    // in place.
    DialogTexts() : m_font(QApplication::font())
    {
        if (GetParam().family)
            QApplication::setFont(QFont(QString::fromUtf8(GetParam().family), GetParam().points));
    }
    ~DialogTexts() override { QApplication::setFont(m_font); }

private:
    QFont m_font;
};
} // namespace

TEST_P(DialogTexts, EveryPageShowsItsTextsWholeWithoutScrolling)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp")});
    const CRollupCtrl& rollup = *dialog->GetRollup();
    // All three pages must fit in the rollup's client area with nothing scrolled. Each page must
    // be at least its template's width, and every visible control must lie inside its page and
    // show its text whole.
    EXPECT_EQ(rollup.GetScrollOffset(), 0);
    EXPECT_LE(rollup.GetContentHeight(), rollup.ClientRect().height());
    const ConvertPage* pages[] = {&Names(), &Target(), &ImagePage()};
    for (const ConvertPage* page : pages) {
        SCOPED_TRACE(page->windowTitle().toStdString());
        EXPECT_TRUE(rollup.ClientRect().contains(page->geometry()));
        EXPECT_GE(page->width(), page->GetTemplateSize().width());
        for (const QWidget* control : page->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(page)) continue;
            EXPECT_TRUE(page->rect().contains(control->geometry()))
                << control->metaObject()->className();
            EXPECT_EQ(ClippedText(control), QString());
        }
    }
    SCOPED_TRACE("the dialog's own buttons and the page titles");
    // The dialog's own visible push buttons get the same text check as the page controls.
    for (const QWidget* control : dialog->findChildren<QWidget*>()) {
        if (control->isVisibleTo(dialog.get()) && qobject_cast<const QPushButton*>(control)) {
            EXPECT_EQ(ClippedText(control), QString());
        }
    }
}

namespace {
// The desktop font plus two sizes of one common family; the test's names come from the name field.
const FontCase kFontCases[] = {
    {"DesktopFont", nullptr, 0},
    {"DejaVuSans9", "DejaVu Sans", 9},
    {"DejaVuSans10", "DejaVu Sans", 10},
};
} // namespace
INSTANTIATE_TEST_SUITE_P(Fonts, DialogTexts, testing::ValuesIn(kFontCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The level list

struct LevelCase
{
    const char* name;
    std::vector<QSize> sizes;
    const char* width;
    const char* height;
    int count;
    const char* first;
    const char* last;
};

class LevelList : public ConvertDialogTest, public testing::WithParamInterface<LevelCase>
{
};

TEST_P(LevelList, IsBuiltFromTheSourcesSize)
{
    // Each size becomes a picture p0.bmp, p1.bmp and so on. The width and height boxes show the
    // common size, and the level list offers c.count entries from "1 (w x h)" down to "count (1 x
    // 1)", with the first one selected and each entry's data holding its level count.
    const LevelCase& c = GetParam();
    QStringList names;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        names.append(QStringLiteral("p%1.bmp").arg(i));
        Picture(names.last(), c.sizes[i].width(), c.sizes[i].height());
    }
    Open(names);
    EXPECT_EQ(ImagePage().GetWidthBox()->text(), QString::fromUtf8(c.width));
    EXPECT_EQ(ImagePage().GetHeightBox()->text(), QString::fromUtf8(c.height));
    const QComboBox* levels = ImagePage().GetLevelList();
    EXPECT_EQ(levels->isEnabled(), c.count > 0);
    EXPECT_EQ(ImagePage().GetGenerateMipMapsBox()->isEnabled(), c.count > 0);
    if (c.count == 0) return;
    ASSERT_EQ(levels->count(), c.count);
    EXPECT_EQ(levels->currentIndex(), 0);
    EXPECT_EQ(levels->itemText(0), QString::fromUtf8(c.first));
    EXPECT_EQ(levels->itemText(c.count - 1), QString::fromUtf8(c.last));
    EXPECT_EQ(levels->itemData(c.count - 1).toUInt(), u32(c.count));
}

// Levels halve each side until both reach 1, a side that reaches 1 staying there. 1024 × 512 gives
// 11 levels and 300 × 200 gives 9 (300, 150, 75, 37, 18, 9, 4, 2, 1). With no sources the list and
// the mipmap box are disabled.
const LevelCase kLevelCases[] = {
    {"Same1024x512", {{1024, 512}, {1024, 512}}, "1024", "512", 11, "1 (1024 x 512)", "11 (1 x 1)"},
    {"NotSquare300x200", {{300, 200}}, "300", "200", 9, "1 (300 x 200)", "9 (1 x 1)"},
    // Different sizes: the boxes stay empty and the list comes from the smallest sides.
    {"DifferentSizes", {{64, 32}, {32, 128}}, "", "", 6, "1 (32 x 32)", "6 (1 x 1)"},
    {"NoSources", {}, "", "", 0, "", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, LevelList, testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertDialogTest, TheLevelListHasTwoByOneBeforeTheLast)
{
    Picture(QStringLiteral("a.bmp"), 1024, 512);
    Open({QStringLiteral("a.bmp")});
    // The tenth level of 1024 × 512 is 2 × 1, since the height reached 1 one step earlier. Ticking
    // the generate-mipmaps box disables the list.
    EXPECT_EQ(ImagePage().GetLevelList()->itemText(9), QStringLiteral("10 (2 x 1)"));
    ImagePage().GetGenerateMipMapsBox()->click();
    EXPECT_FALSE(ImagePage().GetLevelList()->isEnabled());
}

TEST_F(ConvertDialogTest, SourcesOfDifferentSizesAreAllWrittenWithTheChosenLevels)
{
    Picture(QStringLiteral("wide.bmp"), 64, 32);
    Picture(QStringLiteral("tall.bmp"), 32, 128);
    Open({QStringLiteral("wide.bmp"), QStringLiteral("tall.bmp")});
    ImagePage().GetLevelList()->setCurrentIndex(5); // 6 levels, the most both allow
    EXPECT_TRUE(dialog->RunConversion());           // no message: both saves succeed
    EXPECT_EQ(ReadTextureHeader(temp / QStringLiteral("wide.t")).mipLevels, 6u);
    // Each source keeps its own size: tall.bmp is written 128 high with the six levels chosen.
    const TextureHeader tall = ReadTextureHeader(temp / QStringLiteral("tall.t"));
    EXPECT_EQ(tall.mipLevels, 6u);
    EXPECT_EQ(tall.height, 128u);
}

TEST_F(ConvertDialogTest, PowerOfTwoReducesBeforeSavingTheChosenFormat)
{
    Picture(QStringLiteral("a.bmp"), 300, 200);
    Open({QStringLiteral("a.bmp")});
    // The power-of-two option is on by default. It brings 300 × 200 down to 256 × 128, and the
    // file records the DXT5 choice as format 8 with the 9 levels chosen.
    EXPECT_TRUE(ImagePage().GetMakePowerOfTwo());
    ImagePage().GetCompressionList()->setCurrentIndex(3); // DXT5
    ImagePage().GetLevelList()->setCurrentIndex(8);       // 9 levels
    EXPECT_TRUE(dialog->RunConversion());
    const TextureHeader h = ReadTextureHeader(temp / QStringLiteral("a.t"));
    EXPECT_EQ(h.format, 8u);
    EXPECT_EQ(h.mipLevels, 9u);
    EXPECT_EQ(h.width, 256u);
    EXPECT_EQ(h.height, 128u);
}

TEST_F(ConvertDialogTest, ClearingSourcesLeavesNoEntriesAndOkOnlyGoesToTheFolder)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp")});
    // Emptying the sources box removes every entry and empties the targets box. A run then writes
    // nothing but still refreshes and clears the folder view.
    Names().GetSourcesBox()->clear();
    EXPECT_TRUE(dialog->GetEntries().isEmpty());
    EXPECT_EQ(Names().GetTargetsBox()->text(), QString());
    EXPECT_TRUE(dialog->RunConversion());
    EXPECT_EQ(Files(), QStringList{"a.bmp"});
    EXPECT_EQ(host.log, (QStringList{"refresh " + temp.Path(), "clear"}));
}

// ---------------------------------------------------------------------------------------------
// The run's questions

TEST_F(ConvertDialogTest, EqualTargetNamesAskBeforeTheSecondReplacesTheFirst)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Picture(QStringLiteral("b.bmp"), 8, 8);
    Open({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
    Names().GetAutoExtensionBox()->click();
    // Both entries target same.t. The first is written without asking; the second finds it and
    // asks a Yes/No/Cancel question naming the full path. Yes lets b.bmp's 8-pixel output replace
    // a.bmp's.
    Names().GetTargetsBox()->setText(QStringLiteral("same.t;same.t"));
    MessageScript script;
    script.Answer(kIdYes);
    EXPECT_TRUE(dialog->RunConversion());
    ASSERT_EQ(script.Shown().size(), 1);
    const QString path = temp / QStringLiteral("same.t");
    EXPECT_EQ(script.Shown()[0].text,
              QStringLiteral("The following file is already exists. Do you want to replace "
                             "it?\n\r\n\r") +
                  path);
    EXPECT_EQ(script.Shown()[0].type & 0xF, u32(kMbYesNoCancel));
    EXPECT_EQ(script.Shown()[0].caption, LoadResString(57344)); // the program title
    EXPECT_EQ(ReadTextureHeader(path).width, 8u);               // b.bmp replaced a.bmp's output
    EXPECT_EQ(Files(), (QStringList{"a.bmp", "b.bmp", "same.t"}));
}

TEST_F(ConvertDialogTest, NoToEveryQuestionWritesNothingButStillGoesToTheFolder)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Picture(QStringLiteral("b.bmp"), 4, 4);
    temp.WriteFile(QStringLiteral("a.t"), "OLD A");
    temp.WriteFile(QStringLiteral("b.t"), "OLD B");
    Open({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
    MessageScript script;
    // Both targets exist already and both questions are answered No. The old bytes stay and
    // nothing is written, but the folder is still refreshed and cleared, and both targets are
    // selected.
    script.Answer(kIdNo).Answer(kIdNo);
    EXPECT_TRUE(dialog->RunConversion());
    EXPECT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(ReadWholeFile(temp / QStringLiteral("a.t")), QByteArray("OLD A"));
    EXPECT_EQ(ReadWholeFile(temp / QStringLiteral("b.t")), QByteArray("OLD B"));
    EXPECT_EQ(host.log,
              (QStringList{"refresh " + temp.Path(), "clear", "select a.t", "select b.t"}));
}

TEST_F(ConvertDialogTest, CancelAtAQuestionStopsTheRunWithTheDialogOpen)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Picture(QStringLiteral("b.bmp"), 4, 4);
    temp.WriteFile(QStringLiteral("b.t"), "OLD B");
    Open({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
    MessageScript script;
    script.Answer(kIdCancel);
    // a.t is new and is written without a question. The question for the existing b.t is answered
    // Cancel, which makes RunConversion return false.
    EXPECT_FALSE(dialog->RunConversion());
    EXPECT_TRUE(Files().contains(QStringLiteral("a.t"))); // written before the question stays
    EXPECT_EQ(host.log, QStringList{"select a.t"});       // and the window did not move
}

// The questions are real message boxes answered with Enter through the real event loop, each
// after the progress window's delay has passed: the question stays on top, takes the key, and
// its answer is carried out.
TEST_F(ConvertDialogTest, AQuestionOpenWhenTheProgressIsDueKeepsTheKeyboardAndItsAnswerCounts)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Picture(QStringLiteral("b.bmp"), 8, 8);
    temp.WriteFile(QStringLiteral("a.t"), "OLD A");
    temp.WriteFile(QStringLiteral("b.t"), "OLD B");
    Open({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
    // KeyboardAnswers presses Return on each question kShowAfterMs + 500 ms after it opens, past
    // the progress window's delay. Return takes the default answer, and both old files are
    // replaced by the 4- and 8-pixel outputs.
    KeyboardAnswers answers(ConversionProgress::kShowAfterMs + 500, Qt::Key_Return);
    EXPECT_TRUE(dialog->RunConversion());
    ASSERT_EQ(answers.Answered().size(), 2);
    for (const KeyboardAnswers::Seen& seen : answers.Answered()) {
        EXPECT_TRUE(seen.boxOnTop) << seen.text.toStdString();
        EXPECT_FALSE(seen.progressShown) << seen.text.toStdString();
    }
    EXPECT_EQ(ReadTextureHeader(temp / QStringLiteral("a.t")).width, 4u);
    EXPECT_EQ(ReadTextureHeader(temp / QStringLiteral("b.t")).width, 8u);
}

// A link planted at a temporary name the run used to pick (".a.t.PID.tmp") is never written
// through: the file it points to keeps its bytes and the output is a file of its own.
TEST_F(ConvertDialogTest, APlantedLinkDoesNotRedirectTheWrite)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    TempDir other;
    const QString victim = other.WriteFile(QStringLiteral("victim"), "PRECIOUS");
    // A symbolic link to a file in another folder sits at the dot-prefixed temporary name, built
    // from this process's id, before the run starts.
    const QString planted = temp / QStringLiteral(".a.t.%1.tmp").arg(::getpid());
    ASSERT_TRUE(QFile::link(victim, planted));
    Open({QStringLiteral("a.bmp")});
    EXPECT_TRUE(dialog->RunConversion());
    EXPECT_EQ(ReadWholeFile(victim), QByteArray("PRECIOUS"));
    const QFileInfo output(temp / QStringLiteral("a.t"));
    EXPECT_FALSE(output.isSymLink());
    EXPECT_EQ(ReadTextureHeader(output.filePath()).width, 4u);
    // Sorting by name puts the dot-prefixed link first. It is still there, and a.t is the only new
    // file.
    EXPECT_EQ(Files(), (QStringList{QFileInfo(planted).fileName(), "a.bmp", "a.t"}));
}

TEST_F(ConvertDialogTest, AFileThatCannotBeCreatedIsReportedAndSkipped)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp")});
    // The location is a file, so a.bmp/a.t cannot be created. The run shows an OK/Cancel message
    // naming that path, OK lets it go on, and the run still returns true.
    Names().GetLocationBox()->setText(temp / QStringLiteral("a.bmp")); // a file, not a folder
    MessageScript script;
    script.Answer(kIdOk);
    EXPECT_TRUE(dialog->RunConversion());
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].text,
              QStringLiteral("Cannot create file: ") + temp / QStringLiteral("a.bmp/a.t"));
    EXPECT_EQ(script.Shown()[0].type & 0xF, u32(kMbOkCancel));
}

TEST_F(ConvertDialogTest, ALocationOutsideTheListedFoldersIsAskedAboutAndWritten)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Picture(QStringLiteral("b.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
    // The other folder has never been listed by the manager, yet the existing a.t there still
    // draws the replace question. No keeps "OLD", and b.t is written there.
    TempDir elsewhere; // as picked with "...": no view has listed it
    elsewhere.WriteFile(QStringLiteral("a.t"), "OLD");
    Names().GetLocationBox()->setText(elsewhere.Path());
    MessageScript script;
    script.Answer(kIdNo);
    EXPECT_TRUE(dialog->RunConversion());
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_TRUE(script.Shown()[0].text.endsWith(elsewhere / QStringLiteral("a.t")));
    EXPECT_EQ(ReadWholeFile(elsewhere / QStringLiteral("a.t")), QByteArray("OLD"));
    EXPECT_EQ(ReadTextureHeader(elsewhere / QStringLiteral("b.t")).width, 4u);
}

// ---------------------------------------------------------------------------------------------
// Mended faults

// Sources that only a second bound format can read: every file is first claimed by a test
// format that loads nothing.
TEST_F(ConvertDialogTest, ASourceTheFirstBoundFormatCannotLoadIsLoadedByTheNext)
{
    Picture(QStringLiteral("a.bmp"), 4, 4);
    Open({QStringLiteral("a.bmp")});
    // The item's image-format provider reports "Claims all" as its first bound format, and the
    // source is still among the entries.
    Item* item = LocateItem(*manager, temp / QStringLiteral("a.bmp"));
    ASSERT_NE(item, nullptr);
    QString first;
    item->GetProvider(kKindImageFormat)->GetInfo(1, first);
    ASSERT_EQ(first, QStringLiteral("Claims all"));
    EXPECT_EQ(Sources(), QStringList{"a.bmp"});
}

TEST_F(ConvertDialogTest, ARunLengthBmpIsLoadedByTheLibraryAfterTheBuiltInReaderGivesUp)
{
    temp.WriteFile(QStringLiteral("rle.bmp"), BmpRle8(6, 4));
    Open({QStringLiteral("rle.bmp")});
    Item* item = LocateItem(*manager, temp / QStringLiteral("rle.bmp"));
    Provider* bound = nullptr;
    int readers = 0;
    // Counts every bound image-format provider for the item. With fewer than three the library's
    // reader is missing and the test is skipped.
    while (item && item->NextMatchingProvider(kKindImageFormat, bound))
        ++readers;
    if (readers < 3) GTEST_SKIP() << "the library's reader is not available";
    EXPECT_EQ(Sources(), QStringList{"rle.bmp"});
    EXPECT_EQ(ImagePage().GetWidthBox()->text(), QStringLiteral("6"));
}

struct FailingSaveCase
{
    const char* name;
    const char* format;
    u64 writeRoom; // bytes a write stream takes before the disk is full
    bool existing;
};

class FailingSave : public ConvertDialogTest, public testing::WithParamInterface<FailingSaveCase>
{
};

TEST_P(FailingSave, KeepsTheOldFileAndLeavesNoPartialFile)
{
    const FailingSaveCase& c = GetParam();
    Picture(QStringLiteral("a.bmp"), 64, 64);
    // An existing a.t draws a replace question first (Yes); the failure message always gets OK.
    // The failure message must come last, and afterwards either the old a.t is left with its bytes
    // or, when none existed, no a.t exists.
    if (c.existing) temp.WriteFile(QStringLiteral("a.t"), "OLD");
    Open({QStringLiteral("a.bmp")});
    ASSERT_TRUE(Target().SelectOutputFormat(QString::fromUtf8(c.format)));
    manager->writeRoom = c.writeRoom;
    MessageScript script;
    if (c.existing) script.Answer(kIdYes);
    script.Answer(kIdOk);
    EXPECT_TRUE(dialog->RunConversion());
    const QString path = temp / QStringLiteral("a.t");
    ASSERT_FALSE(script.Shown().isEmpty());
    EXPECT_EQ(script.Shown().last().text,
              QStringLiteral("Conversion failed when converting following file:") + path);
    EXPECT_EQ(script.Shown().last().type & 0xF, u32(kMbOkCancel));
    if (c.existing) {
        EXPECT_EQ(ReadWholeFile(path), QByteArray("OLD"));
        EXPECT_EQ(Files(), (QStringList{"a.bmp", "a.t"}));
    } else {
        EXPECT_EQ(Files(), QStringList{"a.bmp"});
    }
}

// Two cases use a format whose save fails. Two write the texture while the write stream takes only
// 100 bytes before the disk counts as full.
const FailingSaveCase kFailingSaveCases[] = {
    {"FailingFormatReplacing", "Failing saver", kUnknown64, true},
    {"FailingFormatNew", "Failing saver", kUnknown64, false},
    {"DiskFullReplacing", "* Morvalen Texture", 100, true},
    {"DiskFullNew", "* Morvalen Texture", 100, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, FailingSave, testing::ValuesIn(kFailingSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertDialogTest, CancellingDuringASaveKeepsTheOldFileAndStopsTheRun)
{
    Picture(QStringLiteral("a.bmp"), 16, 16);
    Picture(QStringLiteral("b.bmp"), 16, 16);
    temp.WriteFile(QStringLiteral("a.t"), "OLD");
    Open({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
    ASSERT_TRUE(Target().SelectOutputFormat(QStringLiteral("Slow saver")));
    QString label;
    bool inputBlocked = false;
    // The timer fires while the slow save is under way, after the progress window's delay. It
    // records the label, checks that the window is visible, sends an "x" that the sources box must
    // ignore, and presses the progress window's cancel button.
    QTimer::singleShot(ConversionProgress::kShowAfterMs + 200, [&] {
        // The window keeps running its events while the save works on another thread.
        auto* progress = dialog->findChild<QProgressDialog*>(QStringLiteral("ConversionProgress"));
        ASSERT_NE(progress, nullptr);
        label = progress->labelText();
        EXPECT_TRUE(progress->isVisible());
        // The dialog itself takes no input meanwhile.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(Names().GetSourcesBox(), &key);
        inputBlocked = Names().GetSourcesBox()->text() == QStringLiteral("a.bmp;b.bmp");
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    MessageScript script;
    script.Answer(kIdYes);
    // Cancelling returns false at the first file. Only the replace question was shown, the old a.t
    // keeps its bytes, b.t is never started, the host is not called, and the dialog is no longer
    // running.
    EXPECT_FALSE(dialog->RunConversion());
    EXPECT_EQ(label, QStringLiteral("Converting file 1 of 2: a.t"));
    EXPECT_TRUE(inputBlocked);
    EXPECT_EQ(script.Shown().size(), 1); // the replace question, and no failure message
    EXPECT_EQ(ReadWholeFile(temp / QStringLiteral("a.t")), QByteArray("OLD"));
    EXPECT_EQ(Files(), (QStringList{"a.bmp", "a.t", "b.bmp"}));
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_FALSE(dialog->IsRunning());
}
} // namespace

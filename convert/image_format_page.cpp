/*
 * Fills the page's controls from the dialog's entries and from the codec chosen on the Target
 * Format page, and keeps them in step. A pixel-format change refills the compression list, and any
 * edit of the size boxes refills the level list. The target page calls RefillPixelFormats when the
 * codec changes. The selected-value getters hand the chosen item data on as Save's arguments.
 */
#include "convert/image_format_page.h"

#include "convert/convert_dialog.h"
#include "convert/convert_strings.h"
#include "convert/target_format_page.h"
#include "formats/image_codec.h"
#include "image/image.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <optional>

namespace {
// The size boxes start disabled and only display values; Keep proportions starts hidden.
constexpr DialogItem kImageFormatItems[] = {
    {-1, DialogItemKind::Label, "Image width", 2, 6, 40, 8},
    {ImageFormatPage::kIdWidth, DialogItemKind::Edit, "", 45, 5, 40, 14, kItemDisabled},
    {-1, DialogItemKind::Label, "Image height", 2, 22, 43, 8},
    {ImageFormatPage::kIdHeight, DialogItemKind::Edit, "", 45, 19, 40, 14, kItemDisabled},
    {ImageFormatPage::kIdLevels, DialogItemKind::DropDownList, "", 128, 5, 70, 105},
    {-1, DialogItemKind::Label, "Mip levels", 96, 8, 32, 8},
    {-1, DialogItemKind::Label, "Image depth", 87, 22, 42, 8},
    {ImageFormatPage::kIdDepth, DialogItemKind::Edit, "", 128, 20, 40, 14, kItemDisabled},
    {ImageFormatPage::kIdKeepProportions, DialogItemKind::CheckBox, "Keep proportions", 2, 36, 84,
     10, kItemHidden},
    {-1, DialogItemKind::Label, "Pixel format", 3, 52, 39, 8},
    {ImageFormatPage::kIdPixelFormat, DialogItemKind::DropDownList, "", 44, 50, 154, 133},
    {-1, DialogItemKind::Label, "Compression", 1, 66, 42, 8},
    {ImageFormatPage::kIdCompression, DialogItemKind::DropDownList, "", 44, 64, 85, 91},
    {ImageFormatPage::kIdFormatOptions, DialogItemKind::PushButton, "Format options", 130, 63, 66,
     14},
    {ImageFormatPage::kIdGenerateMipMaps, DialogItemKind::CheckBox, "Generate mip-maps", 94, 36,
     104, 10},
    {ImageFormatPage::kIdMakePowerOfTwo, DialogItemKind::CheckBox, "Make power of two", 1, 81, 77,
     10},
};
constexpr DialogTemplate kImageFormatTemplate = {res::kImageFormatPage, "Image format", 200, 91,
                                                 kImageFormatItems};

// The open list is as wide as its widest text, with room for a scroll bar and the edges.
void FitDropDownWidth(QComboBox* list)
{
    // Widths are measured in the popup view's font, since that is where the texts are shown.
    const QFontMetrics metrics(list->view()->font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list->itemText(i)));
    const QStyle* style = list->style();
    const int scrollBar = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int edge = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // Example: widest text 120, average character 7, scroll bar 16 and frame 1 give a popup at
    // least 145 pixels wide.
    list->view()->setMinimumWidth(widest + metrics.averageCharWidth() + scrollBar + 2 * edge);
}

void SelectFirstAndEnable(QComboBox* list)
{
    if (list->count() > 0) list->setCurrentIndex(0);
    // An empty list is disabled and keeps index -1.
    list->setEnabled(list->count() > 0);
}

u32 SelectedData(const QComboBox* list)
{
    return list->currentIndex() < 0 ? 0xFFFFFFFFu : list->currentData().toUInt();
}

// The common value of a size side over the entries; none when they differ or there are none.
std::optional<i32> CommonSide(const QList<ConversionEntry>& entries, bool width)
{
    std::optional<i32> common;
    for (const ConversionEntry& entry : entries) {
        Size size;
        // An entry without an image or a readable size makes the whole side unknown, and no
        // entries also give none. Widths 64 and 64 give 64; widths 64 and 32 give none.
        if (!entry.image || !entry.image->GetSize(size)) return std::nullopt;
        const i32 side = width ? size.cx : size.cy;
        if (common && *common != side) return std::nullopt;
        common = side;
    }
    return common;
}
} // namespace

ImageFormatPage::ImageFormatPage(ConvertDialog* dialog, QWidget* parent)
    : ConvertPage(dialog, kImageFormatTemplate, parent)
{
    connect(GetPixelFormatList(), &QComboBox::currentIndexChanged, this,
            &ImageFormatPage::RefillCompressions);
    // The boxes are disabled, so these fire on the page's own setText calls.
    for (QLineEdit* box : {GetWidthBox(), GetHeightBox(), GetDepthBox()})
        connect(box, &QLineEdit::textChanged, this, &ImageFormatPage::RefillLevels);
    // The level list is usable only while Generate mip-maps is checked; clicked fires only on user
    // clicks.
    connect(GetGenerateMipMapsBox(), &QCheckBox::clicked, this,
            [this](bool checked) { GetLevelList()->setEnabled(checked); });
}

QLineEdit* ImageFormatPage::GetWidthBox() const
{
    return GetItemAs<QLineEdit>(kIdWidth);
}
QLineEdit* ImageFormatPage::GetHeightBox() const
{
    return GetItemAs<QLineEdit>(kIdHeight);
}
QLineEdit* ImageFormatPage::GetDepthBox() const
{
    return GetItemAs<QLineEdit>(kIdDepth);
}
QComboBox* ImageFormatPage::GetPixelFormatList() const
{
    return GetItemAs<QComboBox>(kIdPixelFormat);
}
QComboBox* ImageFormatPage::GetCompressionList() const
{
    return GetItemAs<QComboBox>(kIdCompression);
}
QComboBox* ImageFormatPage::GetLevelList() const
{
    return GetItemAs<QComboBox>(kIdLevels);
}
QCheckBox* ImageFormatPage::GetGenerateMipMapsBox() const
{
    return GetItemAs<QCheckBox>(kIdGenerateMipMaps);
}
QCheckBox* ImageFormatPage::GetMakePowerOfTwoBox() const
{
    return GetItemAs<QCheckBox>(kIdMakePowerOfTwo);
}
QCheckBox* ImageFormatPage::GetKeepProportionsBox() const
{
    return GetItemAs<QCheckBox>(kIdKeepProportions);
}
QPushButton* ImageFormatPage::GetFormatOptionsButton() const
{
    return GetItemAs<QPushButton>(kIdFormatOptions);
}

void ImageFormatPage::OnInitDialog()
{
    GetKeepProportionsBox()->setChecked(true);
    GetGenerateMipMapsBox()->setChecked(true);
    // setChecked raises no clicked signal, so the level list's enabled state is left to
    // RefillLevels.
    GetMakePowerOfTwoBox()->setChecked(true);

    const QList<ConversionEntry>& entries = GetDialog()->GetEntries();
    const std::optional<i32> width = CommonSide(entries, true);
    const std::optional<i32> height = CommonSide(entries, false);
    // Each setText may already trigger RefillLevels; the explicit call below covers texts that did
    // not change.
    GetWidthBox()->setText(width ? QString::number(*width) : QString());
    GetHeightBox()->setText(height ? QString::number(*height) : QString());
    GetDepthBox()->setText(QStringLiteral("1"));

    RefillPixelFormats();
    RefillLevels();
}

void ImageFormatPage::RefillPixelFormats()
{
    QComboBox* list = GetPixelFormatList();
    if (!list) return;
    const TargetFormatPage* target = GetDialog()->GetTargetFormatPage();
    ImageCodec* codec = target ? target->GetSelectedCodec() : nullptr;
    // Without a codec the list is only disabled; its old items stay.
    if (!codec) {
        list->setEnabled(false);
    } else {
        // Quiet while clearing and adding, so RefillCompressions runs once at the end instead of
        // once per item.
        const QSignalBlocker quiet(list);
        list->clear();
        FormatQuery query(target->GetSelectedSubformat());
        while (codec->NextPixelFormat(query))
            list->addItem(PixelFormatText(query.format), query.index);
        FitDropDownWidth(list);
        SelectFirstAndEnable(list);
    }
    RefillCompressions();
}

void ImageFormatPage::RefillCompressions()
{
    QComboBox* list = GetCompressionList();
    if (!list) return;
    const TargetFormatPage* target = GetDialog()->GetTargetFormatPage();
    ImageCodec* codec = target ? target->GetSelectedCodec() : nullptr;
    if (!codec) {
        list->setEnabled(false);
        GetFormatOptionsButton()->setEnabled(false);
        return;
    }
    list->clear();
    // Compressions depend on the selected pixel format; for BMP index 2 (8 bit) this gives
    // Uncompressed (code 0) and RLE (8 bit) (code 1).
    CompressionQuery query(GetSelectedPixelFormatIndex());
    query.subformat = target->GetSelectedSubformat();
    while (codec->NextCompression(query))
        list->addItem(query.name, query.code);
    FitDropDownWidth(list);
    SelectFirstAndEnable(list);
    // The options button follows the codec's format-options feature.
    GetFormatOptionsButton()->setEnabled(codec->Supports(kFeatureFormatOptions));
}

void ImageFormatPage::GetLevelBaseSize(u32& width, u32& height) const
{
    // toUInt yields 0 for an empty or non-numeric text.
    width = GetWidthBox()->text().toUInt();
    height = GetHeightBox()->text().toUInt();
    const QList<ConversionEntry>& entries = GetDialog()->GetEntries();
    const bool widthEmpty = GetWidthBox()->text().isEmpty();
    const bool heightEmpty = GetHeightBox()->text().isEmpty();
    // With both boxes filled, or with no entries, the box values stand.
    if (entries.isEmpty() || (!widthEmpty && !heightEmpty)) return;
    // Sources of different sizes: every offered level count must be valid for each of them.
    u32 smallestWidth = 0xFFFFFFFFu, smallestHeight = 0xFFFFFFFFu;
    for (const ConversionEntry& entry : entries) {
        Size size;
        if (!entry.image || !entry.image->GetSize(size) || size.cx <= 0 || size.cy <= 0) {
            // One unusable source gives zero, which makes RefillLevels disable the list.
            smallestWidth = smallestHeight = 0;
            break;
        }
        smallestWidth = std::min(smallestWidth, u32(size.cx));
        smallestHeight = std::min(smallestHeight, u32(size.cy));
    }
    // Only the empty side is replaced: sources of 64x32 and 128x32 leave width empty and height
    // 32, so the base is 64x32.
    if (widthEmpty) width = smallestWidth;
    if (heightEmpty) height = smallestHeight;
}

void ImageFormatPage::RefillLevels()
{
    QComboBox* list = GetLevelList();
    if (!list) return;
    u32 width = 0, height = 0;
    GetLevelBaseSize(width, height);
    // A zero side disables the list and the mip-map box without clearing old items.
    if (width == 0 || height == 0) {
        list->setEnabled(false);
        GetGenerateMipMapsBox()->setEnabled(false);
        return;
    }
    list->clear();
    u32 n = 1;
    // Gives one entry per halving of the larger side until it reaches zero, that is
    // floor(log2(max)) + 1 entries. For 64x32 the entries are 1 (64 x 32), 2 (32 x 16), and so on
    // to 6 (2 x 1) and 7 (1 x 1).
    for (u32 m = std::max(width, height); m != 0; m /= 2, ++n) {
        list->addItem(QStringLiteral("%1 (%2 x %3)").arg(n).arg(width).arg(height), n);
        // Each side stops at 1, so the shorter one stays 1 while the longer still halves.
        if (width > 1) width /= 2;
        if (height > 1) height /= 2;
    }
    // Index 0 is the single-level entry, data 1.
    list->setCurrentIndex(0);
    list->setEnabled(true);
    GetGenerateMipMapsBox()->setEnabled(true);
}

u32 ImageFormatPage::GetSelectedPixelFormatIndex() const
{
    return SelectedData(GetPixelFormatList());
}

u32 ImageFormatPage::GetSelectedCompression() const
{
    return SelectedData(GetCompressionList());
}

u32 ImageFormatPage::GetSelectedLevelCount() const
{
    return SelectedData(GetLevelList());
}

bool ImageFormatPage::GetMakePowerOfTwo() const
{
    return GetMakePowerOfTwoBox()->isChecked();
}

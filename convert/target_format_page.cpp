/*
 * Stores each image codec of the provider manager as the integer item data of the output format
 * list. Each selection change refills the sub-format list and may apply the codec's extension to
 * the targets. It also sets the OK and Additional options buttons from the codec's features and
 * makes the Image format page refill its pixel formats.
 */
#include "convert/target_format_page.h"

#include "convert/convert_dialog.h"
#include "convert/convert_host.h"
#include "convert/convert_strings.h"
#include "convert/file_name_page.h"
#include "convert/image_format_page.h"
#include "tools/tool_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {
// Both lists are sorted, so item positions follow the display texts, not the codec order.
constexpr DialogItem kTargetFormatItems[] = {
    {-1, DialogItemKind::Label, "Output format", 1, 4, 47, 8},
    {TargetFormatPage::kIdOutputFormat, DialogItemKind::SortedDropDownList, "", 50, 2, 147, 109},
    {-1, DialogItemKind::Label, "Subformat", 13, 19, 34, 8},
    {TargetFormatPage::kIdSubformat, DialogItemKind::SortedDropDownList, "", 49, 17, 80, 91},
    {TargetFormatPage::kIdAdditionalOptions, DialogItemKind::PushButton, "Additional options", 134,
     16, 62, 14},
};
constexpr DialogTemplate kTargetFormatTemplate = {res::kTargetFormatPage, "Target Format", 200, 34,
                                                  kTargetFormatItems};

// The record a format's NextSubformat fills, one sub-format per call.
struct SubformatRecord
{
    u32 cursor = 0xFFFFFFFFu;
    QString name;
    u32 value = 0xFFFFFFFFu;
};

ImageCodec* CodecOf(const QVariant& data)
{
    // Turns the quintptr stored by OnInitDialog back into the codec pointer.
    return reinterpret_cast<ImageCodec*>(data.value<quintptr>());
}
} // namespace

TargetFormatPage::TargetFormatPage(ConvertDialog* dialog, QWidget* parent)
    : ConvertPage(dialog, kTargetFormatTemplate, parent)
{
    connect(GetOutputFormatList(), &QComboBox::currentIndexChanged, this,
            &TargetFormatPage::OnOutputFormatChanged);
}

QComboBox* TargetFormatPage::GetOutputFormatList() const
{
    return GetItemAs<QComboBox>(kIdOutputFormat);
}
QComboBox* TargetFormatPage::GetSubformatList() const
{
    return GetItemAs<QComboBox>(kIdSubformat);
}
QPushButton* TargetFormatPage::GetAdditionalOptionsButton() const
{
    return GetItemAs<QPushButton>(kIdAdditionalOptions);
}

ImageCodec* TargetFormatPage::GetSelectedCodec() const
{
    const QComboBox* list = GetOutputFormatList();
    return list->currentIndex() < 0 ? nullptr : CodecOf(list->currentData());
}

u32 TargetFormatPage::GetSelectedSubformat() const
{
    const QComboBox* list = GetSubformatList();
    return list->currentIndex() < 0 ? 0xFFFFFFFFu : list->currentData().toUInt();
}

bool TargetFormatPage::SelectOutputFormat(const QString& displayName)
{
    // Exact text match; a new index fires currentIndexChanged and so OnOutputFormatChanged.
    const int at = GetOutputFormatList()->findText(displayName, Qt::MatchExactly);
    if (at < 0) return false;
    GetOutputFormatList()->setCurrentIndex(at);
    return true;
}

void TargetFormatPage::OnInitDialog()
{
    QComboBox* list = GetOutputFormatList();
    // Quiets the clear and the additions; the handler then runs once through the direct call
    // below.
    const QSignalBlocker quiet(list);
    list->clear();
    if (ProviderManager* manager = GetDialog()->GetHost()->GetProviderManager()) {
        for (ImageCodec* codec : ImageFormats(*manager))
            AddListEntry(list, FormatInfo(*codec, 1), QVariant::fromValue(quintptr(codec)));
    }
    // An empty list gets -1, which leaves no codec and disables the dependent controls.
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    OnOutputFormatChanged();
}

void TargetFormatPage::OnOutputFormatChanged()
{
    ConvertDialog* dialog = GetDialog();
    QComboBox* subformats = GetSubformatList();
    ImageCodec* codec = GetSelectedCodec();
    if (!codec) {
        subformats->clear();
        subformats->setEnabled(false);
        GetAdditionalOptionsButton()->setEnabled(false);
        dialog->GetOkButton()->setEnabled(false);
        return;
    }
    subformats->clear();
    SubformatRecord record;
    // The codec fills one record per call until it returns false.
    while (codec->NextSubformat(&record))
        AddListEntry(subformats, record.name, record.value);
    subformats->setEnabled(subformats->count() > 0);
    if (subformats->count() > 0) subformats->setCurrentIndex(0);

    QString extension;
    const FileNamePage* names = dialog->GetFileNamePage();
    // GetInfo index 4 is the extension, ".bmp" for BMP; it is applied only when the File name page
    // exists and automatic extension is checked.
    if (codec->GetInfo(4, extension) && names && names->GetAutoExtensionBox()->isChecked())
        dialog->ApplyExtension(extension);

    GetAdditionalOptionsButton()->setEnabled(codec->Supports(kFeatureSubformats));
    // OK is enabled only for codecs that write; BmpCodec::Supports answers false, so BMP as output
    // leaves OK disabled.
    dialog->GetOkButton()->setEnabled(codec->Supports(kFeatureWrite));
    // Pixel formats depend on the codec and on the sub-format just selected.
    if (ImageFormatPage* image = dialog->GetImageFormatPage()) image->RefillPixelFormats();
}

/*
 * Builds the page from its item table and links each control to the dialog. A Sources edit
 * rebuilds the dialog's entries, a Targets edit assigns target names, the checkbox decides whether
 * Targets can be edited, and the button fills Location. OnInitDialog seeds all of it from the
 * host.
 */
#include "convert/file_name_page.h"

#include "convert/convert_dialog.h"
#include "convert/convert_host.h"
#include "convert/convert_strings.h"
#include "convert/folder_browser.h"
#include "framework/path.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Labels carry the id -1; the two mnemonic labels give an edit box's id as their last field.
constexpr DialogItem kFileNameItems[] = {
    {FileNamePage::kIdSources, DialogItemKind::Edit, "", 32, 4, 117, 14},
    {FileNamePage::kIdAutoExtension, DialogItemKind::CheckBox, "&Automatic extension", 154, 8, 45,
     18, kItemMultiline},
    {-1, DialogItemKind::Label, "&Source(s)", 0, 6, 32, 8, 0, FileNamePage::kIdSources},
    {-1, DialogItemKind::Label, "Location", 3, 36, 28, 8},
    {FileNamePage::kIdLocation, DialogItemKind::Edit, "", 31, 34, 140, 14},
    {FileNamePage::kIdBrowse, DialogItemKind::PushButton, "...", 172, 34, 24, 14},
    {FileNamePage::kIdTargets, DialogItemKind::Edit, "", 32, 19, 117, 14},
    {-1, DialogItemKind::Label, "&Target(s)", 0, 21, 31, 8, 0, FileNamePage::kIdTargets},
};
constexpr DialogTemplate kFileNameTemplate = {res::kFileNamePage, "File name", 200, 51,
                                              kFileNameItems};
} // namespace

FileNamePage::FileNamePage(ConvertDialog* dialog, QWidget* parent)
    : ConvertPage(dialog, kFileNameTemplate, parent)
{
    connect(GetSourcesBox(), &QLineEdit::textChanged, this, &FileNamePage::OnSourcesChanged);
    connect(GetTargetsBox(), &QLineEdit::textChanged, this, &FileNamePage::OnTargetsChanged);
    connect(GetAutoExtensionBox(), &QCheckBox::clicked, this,
            &FileNamePage::OnAutoExtensionClicked);
    connect(GetBrowseButton(), &QPushButton::clicked, this, &FileNamePage::OnBrowse);
}

QLineEdit* FileNamePage::GetSourcesBox() const
{
    return GetItemAs<QLineEdit>(kIdSources);
}
QLineEdit* FileNamePage::GetTargetsBox() const
{
    return GetItemAs<QLineEdit>(kIdTargets);
}
QLineEdit* FileNamePage::GetLocationBox() const
{
    return GetItemAs<QLineEdit>(kIdLocation);
}
QCheckBox* FileNamePage::GetAutoExtensionBox() const
{
    return GetItemAs<QCheckBox>(kIdAutoExtension);
}
QPushButton* FileNamePage::GetBrowseButton() const
{
    return GetItemAs<QPushButton>(kIdBrowse);
}

void FileNamePage::OnInitDialog()
{
    ConvertHost* host = GetDialog()->GetHost();
    // Several selected files become one text, separated by ';'.
    const QString sources = host->GetSelectedFileNames().join(u';');
    // Setting an equal text raises no textChanged, so the handler is called directly and the
    // entries are rebuilt in either case.
    if (GetSourcesBox()->text() == sources)
        OnSourcesChanged();
    else
        GetSourcesBox()->setText(sources);

    QString current;
    // Without a current path, Location, the checkbox and Targets keep their template state.
    if (!host->GetCurrentPath(current) || current.isEmpty()) return;
    // The folder of the current path; a file directly in "/" has "/" as its folder.
    GetLocationBox()->setText(ParentPath(current));
    // setChecked raises no clicked signal, so Targets is disabled here to match the checked box.
    GetAutoExtensionBox()->setChecked(true);
    GetTargetsBox()->setEnabled(false);
}

void FileNamePage::SetTargetsText(const QString& text)
{
    if (GetTargetsBox()->text() == text)
        OnTargetsChanged();
    else
        GetTargetsBox()->setText(text);
}

void FileNamePage::OnSourcesChanged()
{
    GetDialog()->RebuildEntries(GetSourcesBox()->text());
}

void FileNamePage::OnTargetsChanged()
{
    GetDialog()->AssignTargetNames(GetTargetsBox()->text());
}

void FileNamePage::OnAutoExtensionClicked()
{
    // Targets is editable only while automatic extension is off.
    GetTargetsBox()->setEnabled(!GetAutoExtensionBox()->isChecked());
}

void FileNamePage::OnBrowse()
{
    const QString folder = BrowseForFolder(this, GetLocationBox()->text());
    // A cancelled browse returns a null string and leaves Location as it was.
    if (!folder.isEmpty()) GetLocationBox()->setText(folder);
}

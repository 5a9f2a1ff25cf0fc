/*
 * Runs the Convert dialog: it builds its controls from a template, swaps the placeholder group box
 * for a rollup control holding three pages, and grows to fit them. Entries are loaded images
 * rebuilt from the Sources text, and the Targets text is derived from them. OK runs RunConversion,
 * which writes each entry through an EntryWriter while a ConversionProgress exists. A non-null
 * m_progress marks a running conversion, which changes what Cancel does and blocks a second run.
 * DoModal must go through OnInitDialog before exec.
 */
#include "convert/convert_dialog.h"

#include "controls/dialog_units.h"
#include "controls/message_box.h"
#include "controls/rollup_ctrl.h"
#include "controls/string_table.h"
#include "convert/conversion_progress.h"
#include "convert/convert_host.h"
#include "convert/convert_strings.h"
#include "convert/entry_writer.h"
#include "convert/file_name_page.h"
#include "convert/image_format_page.h"
#include "convert/target_format_page.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/path.h"
#include "framework/provider_manager.h"
#include "image/image.h"
#include "tools/tool_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {
// Rectangles are in dialog units; the group box under kIdRollup only reserves the area that
// OnInitDialog hands to the rollup control.
constexpr DialogItem kConvertItems[] = {
    {ConvertDialog::kIdOk, DialogItemKind::DefPushButton, "OK", 7, 218, 50, 14},
    {ConvertDialog::kIdCancel, DialogItemKind::PushButton, "Cancel", 88, 218, 50, 14},
    {ConvertDialog::kIdRollup, DialogItemKind::GroupBox, "Area at which rollout is placed", 7, 7,
     210, 205},
};
constexpr DialogTemplate kConvertTemplate = {res::kConvertDialog, "Convert image", 224, 239,
                                             kConvertItems};

// A run's message: the string-table text followed directly by the path, default caption.
int AskAbout(QWidget* owner, u32 textId, const QString& path, u32 buttons)
{
    // The empty caption leaves the default caption; the path follows the table text with nothing
    // in between, so any separator must come from the table text.
    return ShowMessageText(owner, buttons, QString(), LoadResString(textId) + path);
}
} // namespace

QString AppendToLocation(const QString& location, const QString& name)
{
    // For example, Location "/out" and "a.dds" give "/out/a.dds", "/out/" gives the same, and an
    // empty Location gives "a.dds".
    if (location.isEmpty()) return name;
    return location.endsWith(u'/') ? location + name : location + u'/' + name;
}

QString ReplaceExtension(const QString& name, const QString& extension)
{
    // With no '/' the index is -1, so lastComponent is 0 and every dot of the name counts.
    const qsizetype lastComponent = name.lastIndexOf(u'/') + 1;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in a folder name, as in "v1.2/img" given ".dds", lies before lastComponent and gives
    // "v1.2/img.dds"; "a.png" gives "a.dds".
    if (dot < lastComponent) return name + extension;
    return name.left(dot) + extension;
}

ConvertDialog::ConvertDialog(ConvertHost* host, QWidget* parent) : QDialog(parent), m_host(host)
{
    // The strings are registered before any message can load them.
    RegisterConvertStrings();
    const DialogUnits units(DialogFont());
    setFont(DialogFont());
    setWindowTitle(QString::fromUtf8(kConvertTemplate.caption));
    DialogItems items = BuildDialogItems(this, kConvertTemplate, units);
    m_items = std::move(items.byId);
    // This is the template size widened for the real font; FitRollupToPages may enlarge it further
    // once the pages exist.
    setFixedSize(items.size);
    connect(GetOkButton(), &QPushButton::clicked, this, &ConvertDialog::OnOK);
    connect(GetCancelButton(), &QPushButton::clicked, this, &ConvertDialog::reject);
}

ConvertDialog::~ConvertDialog()
{
    // Each entry holds a reference to its loaded image, given back here.
    ReleaseEntries();
}

QPushButton* ConvertDialog::GetOkButton() const
{
    return qobject_cast<QPushButton*>(m_items.value(kIdOk));
}

QPushButton* ConvertDialog::GetCancelButton() const
{
    return qobject_cast<QPushButton*>(m_items.value(kIdCancel));
}

int ConvertDialog::DoModal()
{
    // When initialisation ends the dialog at once, exec never runs and the recorded result is
    // returned instead.
    if (!OnInitDialog()) return m_endResult;
    return exec();
}

template <class Page> void ConvertDialog::AddPage(std::unique_ptr<Page>& page)
{
    // Each page initialises itself as soon as it exists, before the next page is made.
    page = std::make_unique<Page>(this, m_rollup);
    page->OnInitDialog();
    const int index = m_rollup->AddPage(page->windowTitle(), page.get(), false, -1);
    // Each page is added open, so FitRollupToPages can measure all of them.
    m_rollup->SetPageOpen(index, true, true);
}

bool ConvertDialog::OnInitDialog()
{
    if (!m_host || !m_host->HasCurrentImage()) {
        ShowMessageText(parentWidget(), kMbOk, QString(), LoadResString(res::kSelectImageFile));
        m_endResult = QDialog::Rejected;
        return false;
    }
    // take removes the placeholder from m_items, so nothing can reach it after it is deleted; the
    // rollup control gets its area and its id.
    QWidget* placeholder = m_items.take(kIdRollup);
    if (!placeholder) {
        m_endResult = -1;
        return false;
    }
    const QRect area = placeholder->geometry();
    delete placeholder;
    m_rollup = new CRollupCtrl(this);
    if (!m_rollup->Create(area, this, kIdRollup, true)) {
        m_endResult = -1;
        return false;
    }
    // The call order is the order of the pages in the rollup control.
    AddPage(m_fileNamePage);
    AddPage(m_targetFormatPage);
    AddPage(m_imageFormatPage);
    FitRollupToPages();
    m_fileNamePage->GetSourcesBox()->setFocus();
    return true;
}

void ConvertDialog::FitRollupToPages()
{
    // The template's area holds pages of the template's font. Pages that grew for the real font
    // widen it; and it grows until the open pages show without scrolling, so that no title is
    // scrolled out of sight when the dialog opens, as far as the screen has room.
    int wider = 0;
    for (const ConvertPage* page : std::initializer_list<const ConvertPage*>{
             m_fileNamePage.get(), m_targetFormatPage.get(), m_imageFormatPage.get()})
        wider = std::max(wider, page->GetTemplateSize().width() - page->width());
    // For example, with content 600 pixels tall in a 400-pixel client area, taller is 200; if the
    // screen leaves only 150 pixels of room, it is clamped to 150.
    int taller = std::max(0, m_rollup->GetContentHeight() - m_rollup->ClientRect().height());
    if (const QScreen* shown = screen()) {
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        const int room = shown->availableGeometry().height() - titleBar - height();
        taller = std::clamp(taller, 0, std::max(0, room));
    }
    if (wider == 0 && taller == 0) return;
    m_rollup->setGeometry(m_rollup->geometry().adjusted(0, 0, wider, taller));
    m_rollup->Relayout(); // a window not shown yet hears of its new size only when shown
    // Only the vertical growth moves the buttons; the extra width opens to the right of them.
    for (QPushButton* button : {GetOkButton(), GetCancelButton()})
        button->move(button->pos() + QPoint(0, taller));
    setFixedSize(size() + QSize(wider, taller));
}

void ConvertDialog::ReleaseEntries()
{
    for (ConversionEntry& entry : m_entries)
        if (entry.image) entry.image->Release();
    m_entries.clear();
}

void ConvertDialog::RebuildEntries(const QString& text)
{
    // The old images are released first, so entries are never kept from an earlier Sources text.
    ReleaseEntries();
    ProviderManager* manager = m_host->GetProviderManager();
    QString current;
    Item* folder = nullptr;
    if (manager && m_host->GetCurrentPath(current))
        folder = manager->Resolve(ParentPath(current), false, true);
    if (folder) {
        for (const QString& name : text.split(u';')) {
            Item* child = folder->FindChild(name);
            // A file that the first bound format cannot read may still be read by the next.
            Image* image = child ? LoadItemImage(*child) : nullptr;
            // Names that are not found or cannot be loaded are dropped silently, so there can be
            // fewer entries than names.
            if (image) m_entries.append({name, QString(), image});
        }
    }
    RebuildTargetsText();
}

void ConvertDialog::RebuildTargetsText()
{
    QStringList names;
    for (ConversionEntry& entry : m_entries) {
        QString name = entry.OutputName();
        if (m_autoExtension) {
            name = ReplaceExtension(name, m_extension);
            // The replaced name is stored in the entry, so a later run writes under it.
            entry.targetName = name;
        }
        names.append(name);
    }
    if (m_fileNamePage) m_fileNamePage->SetTargetsText(names.join(u';'));
}

void ConvertDialog::AssignTargetNames(const QString& text)
{
    const QStringList names = text.split(u';');
    // Names are paired with entries by index; extra names or extra entries stay as they were.
    for (qsizetype i = 0; i < names.size() && i < m_entries.size(); ++i)
        m_entries[i].targetName = names[i];
}

void ConvertDialog::ApplyExtension(const QString& extension)
{
    m_extension = extension;
    m_autoExtension = true;
    RebuildTargetsText();
}

void ConvertDialog::OnOK()
{
    // Clicks can still arrive during a run, so a second run is refused here.
    if (IsRunning()) return;
    if (RunConversion()) accept();
}

void ConvertDialog::OnPageEnter()
{
    if (GetOkButton()->isEnabled()) OnOK();
}

void ConvertDialog::reject()
{
    // During a run, Cancel only sets the run's flag; the dialog stays open, and the loop stops at
    // its next check.
    if (m_progress) {
        m_progress->Cancel();
        return;
    }
    QDialog::reject();
}

bool ConvertDialog::RunConversion()
{
    ProviderManager* manager = m_host->GetProviderManager();
    ImageCodec* codec = m_targetFormatPage ? m_targetFormatPage->GetSelectedCodec() : nullptr;
    // Returning false keeps the dialog open.
    if (!manager || !codec || !m_fileNamePage || !m_imageFormatPage || IsRunning()) return false;
    const u32 subformat = m_targetFormatPage->GetSelectedSubformat();
    {
        ConversionProgress progress(this, int(m_entries.size()));
        m_progress = &progress;
        // m_progress points at the stack object, so Clear resets it on every way out of this
        // block, including the returns inside the loop.
        struct Clear
        {
            ConversionProgress*& progress;
            ~Clear() { progress = nullptr; }
        } clear{m_progress};

        const QString location = m_fileNamePage->GetLocationBox()->text();
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            // Cancellation is checked between entries; the writer checks it during a save.
            if (progress.IsCancelled()) return false;
            ConversionEntry& entry = m_entries[i];
            const QString path = AppendToLocation(location, entry.OutputName());
            progress.SetEntry(int(i), entry.OutputName());

            // A folder picked with "..." may not be in the tree yet; the manager only follows
            // items it knows.
            if (path.startsWith(u'/')) LocateItem(*manager, ParentPath(path));
            bool replace = false;
            if (manager->Exists(path)) {
                const int answer = AskAbout(this, res::kReplaceExistingFile, path, kMbYesNoCancel);
                // No skips this entry; Cancel, or any answer other than Yes, ends the run with the
                // dialog still open.
                if (answer == kIdNo) continue;
                if (answer != kIdYes) return false;
                replace = true;
            }
            EntryWriter writer(*manager, path, replace);
            if (!writer.Open()) {
                // OK skips the entry that cannot be created, and Cancel ends the run.
                if (AskAbout(this, res::kCannotCreateFile, path, kMbOkCancel) == kIdOk) continue;
                return false;
            }
            SaveRequest request;
            request.codec = codec;
            request.subformat = subformat;
            request.pixelFormatIndex = m_imageFormatPage->GetSelectedPixelFormatIndex();
            request.compression = m_imageFormatPage->GetSelectedCompression();
            request.mipLevels = m_imageFormatPage->GetSelectedLevelCount();
            // The loaded image itself is changed, so the change stays for any later run in this
            // dialog.
            if (m_imageFormatPage->GetMakePowerOfTwo()) entry.image->MakePowerOfTwo(false);

            switch (writer.Commit(*entry.image, request, progress.CancelFlag())) {
            case EntryWriter::Outcome::Written:
                // Each written file is selected as soon as it is saved.
                m_host->SelectFileByName(LastComponent(path));
                break;
            case EntryWriter::Outcome::Cancelled:
                return false;
            case EntryWriter::Outcome::Failed:
                if (AskAbout(this, res::kConversionFailed, path, kMbOkCancel) != kIdOk)
                    return false;
                break;
            }
        }
        // This catches a Cancel during the last entry.
        if (progress.IsCancelled()) return false;
    }
    const QString location = m_fileNamePage->GetLocationBox()->text();
    // The progress window is gone by now; the folder is listed again, then every entry's name is
    // selected, and names with no row are left unselected.
    m_host->RefreshFolder(location);
    m_host->ClearFileSelection();
    for (const ConversionEntry& entry : m_entries)
        m_host->SelectFileByName(entry.OutputName());
    return true;
}

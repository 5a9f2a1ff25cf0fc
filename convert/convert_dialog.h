#pragma once
// ConvertDialog: the modal "Convert image" dialog. A rollup control holds three pages: "File
// name" (which files, under which names, into which folder), "Target Format" (the output
// format) and "Image format" (pixel format, compression, mip levels, power of two). OK runs
// the conversion (RunConversion) and closes the dialog when it succeeds.
//
// The dialog loads every source when the Sources text changes and owns those images until the
// entries are rebuilt or the dialog goes. It reaches the main window only through its
// ConvertHost. User-interface thread only.

#include "convert/conversion_entry.h"
#include "framework/types.h"

#include <QDialog>
#include <QHash>
#include <QList>

#include <memory>

class CRollupCtrl;
class ConversionProgress;
class ConvertHost;
class FileNamePage;
class ImageFormatPage;
class QPushButton;
class TargetFormatPage;

class ConvertDialog : public QDialog
{
    Q_OBJECT

public:
    enum : int
    {
        kIdOk = 1,
        kIdCancel = 2,
        kIdRollup = 1005, // the placeholder the rollup control replaces
    };

    explicit ConvertDialog(ConvertHost* host, QWidget* parent = nullptr);
    ~ConvertDialog() override;

    // Initialises the dialog, then runs it modally. Returns QDialog::Accepted or Rejected, or
    // -1 when the rollup control could not be placed.
    int DoModal();
    // The initialisation alone: false when the dialog ended at once (no image shown: message
    // 132 and Rejected; the rollup control cannot be placed: -1), with GetEndResult telling
    // which.
    bool OnInitDialog();
    int GetEndResult() const { return m_endResult; }

    // Converts every entry (the OK button); true when the dialog may close.
    bool RunConversion();
    // OK: runs the conversion and closes the dialog when it succeeded.
    void OnOK();
    // Enter inside a page: OK, while the OK button is enabled.
    void OnPageEnter();
    // Cancel; during a run it cancels the run instead.
    void reject() override;

    // What the pages share.
    ConvertHost* GetHost() const { return m_host; }
    CRollupCtrl* GetRollup() const { return m_rollup; }
    FileNamePage* GetFileNamePage() const { return m_fileNamePage.get(); }
    TargetFormatPage* GetTargetFormatPage() const { return m_targetFormatPage.get(); }
    ImageFormatPage* GetImageFormatPage() const { return m_imageFormatPage.get(); }
    QPushButton* GetOkButton() const;
    QPushButton* GetCancelButton() const;
    const QList<ConversionEntry>& GetEntries() const { return m_entries; }
    bool IsAutoExtension() const { return m_autoExtension; }
    const QString& GetExtension() const { return m_extension; }
    bool IsRunning() const { return m_progress != nullptr; }

    // Loads the sources named in text (";"-separated names in the source folder) as entries,
    // then rebuilds the Targets text.
    void RebuildEntries(const QString& text);
    // The Targets text from the entries' names, with the extension applied when it is on.
    void RebuildTargetsText();
    // The i-th ";"-separated name of text becomes entry i's target name.
    void AssignTargetNames(const QString& text);
    // The output format's default extension applies from now on.
    void ApplyExtension(const QString& extension);

private:
    void ReleaseEntries();
    template <class Page> void AddPage(std::unique_ptr<Page>& page);
    // Grows the rollup control, and the dialog with it, to the pages' real size.
    void FitRollupToPages();

    ConvertHost* m_host;
    CRollupCtrl* m_rollup = nullptr; // a child window
    std::unique_ptr<FileNamePage> m_fileNamePage;
    std::unique_ptr<TargetFormatPage> m_targetFormatPage;
    std::unique_ptr<ImageFormatPage> m_imageFormatPage;
    QList<ConversionEntry> m_entries;
    QString m_extension;
    bool m_autoExtension = false;
    QHash<int, QWidget*> m_items;
    int m_endResult = QDialog::Rejected;
    ConversionProgress* m_progress = nullptr; // during a run
};

// The output path of a name: Location with the name appended as a path component (no
// separator is added after one that ends Location; an empty Location gives the bare name).
QString AppendToLocation(const QString& location, const QString& name);
// The name with its extension (from the last dot of its last component) replaced by extension;
// a name without a dot gets extension appended.
QString ReplaceExtension(const QString& name, const QString& extension);

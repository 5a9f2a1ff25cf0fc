#pragma once
// The "File name" page of the Convert dialog: which files (Sources), under which names
// (Targets, or the sources' names with the output format's extension) and into which folder
// (Location).

#include "convert/convert_page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class FileNamePage : public ConvertPage
{
    Q_OBJECT

public:
    enum : int
    {
        kIdSources = 1011,
        kIdAutoExtension = 1012,
        kIdLocation = 1013,
        kIdBrowse = 1014,
        kIdTargets = 1015,
    };

    FileNamePage(ConvertDialog* dialog, QWidget* parent);

    // Sources = the selected file names; Location = the current path's folder.
    void OnInitDialog() override;

    QLineEdit* GetSourcesBox() const;
    QLineEdit* GetTargetsBox() const;
    QLineEdit* GetLocationBox() const;
    QCheckBox* GetAutoExtensionBox() const;
    QPushButton* GetBrowseButton() const;

    // Sets the Targets text; its change handler runs even when the text stays the same.
    void SetTargetsText(const QString& text);

private:
    void OnSourcesChanged();
    void OnTargetsChanged();
    void OnAutoExtensionClicked();
    void OnBrowse();
};

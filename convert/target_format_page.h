#pragma once
// The "Target Format" page of the Convert dialog: the output format (every image format of the
// provider manager, by display name) and its sub-formats.

#include "convert/convert_page.h"
#include "framework/types.h"

class ImageCodec;
class QComboBox;
class QPushButton;

class TargetFormatPage : public ConvertPage
{
    Q_OBJECT

public:
    enum : int
    {
        kIdOutputFormat = 1003,
        kIdSubformat = 1015,
        kIdAdditionalOptions = 1016,
    };

    TargetFormatPage(ConvertDialog* dialog, QWidget* parent);

    // Fills the output format list, selects its first entry and applies it.
    void OnInitDialog() override;

    QComboBox* GetOutputFormatList() const;
    QComboBox* GetSubformatList() const;
    QPushButton* GetAdditionalOptionsButton() const;

    // The selected output format (null when none) and sub-format (0xFFFFFFFF when none).
    ImageCodec* GetSelectedCodec() const;
    u32 GetSelectedSubformat() const;
    // Selects the output format with this display name; false when the list has none.
    bool SelectOutputFormat(const QString& displayName);

private:
    void OnOutputFormatChanged();
};

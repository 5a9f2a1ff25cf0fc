#pragma once
// The "Image format" page of the Convert dialog: the sources' size, the pixel format and
// compression the output format offers, the mip level count and power-of-two reduction.

#include "convert/convert_page.h"
#include "framework/types.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class ImageFormatPage : public ConvertPage
{
    Q_OBJECT

public:
    enum : int
    {
        kIdPixelFormat = 1004,
        kIdCompression = 1005,
        kIdWidth = 1006,
        kIdHeight = 1007,
        kIdDepth = 1008,
        kIdKeepProportions = 1009,
        kIdLevels = 1010,
        kIdFormatOptions = 1016,
        kIdGenerateMipMaps = 1018,
        kIdMakePowerOfTwo = 1019,
    };

    ImageFormatPage(ConvertDialog* dialog, QWidget* parent);

    void OnInitDialog() override;

    // The list refills; each does nothing while its list does not exist.
    void RefillPixelFormats(); // also refills the compression list
    void RefillCompressions();
    void RefillLevels();

    // What Save receives: the item data of the selected entries, 0xFFFFFFFF for an empty list.
    u32 GetSelectedPixelFormatIndex() const;
    u32 GetSelectedCompression() const;
    u32 GetSelectedLevelCount() const;
    bool GetMakePowerOfTwo() const;

    QLineEdit* GetWidthBox() const;
    QLineEdit* GetHeightBox() const;
    QLineEdit* GetDepthBox() const;
    QComboBox* GetPixelFormatList() const;
    QComboBox* GetCompressionList() const;
    QComboBox* GetLevelList() const;
    QCheckBox* GetGenerateMipMapsBox() const;
    QCheckBox* GetMakePowerOfTwoBox() const;
    QCheckBox* GetKeepProportionsBox() const;
    QPushButton* GetFormatOptionsButton() const;

private:
    // The size the level list is built from: the width and height boxes, or, where a box is
    // empty because the sources differ, the smallest width and height among them.
    void GetLevelBaseSize(u32& width, u32& height) const;
};

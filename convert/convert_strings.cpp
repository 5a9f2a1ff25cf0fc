#include "convert/convert_strings.h"

#include "controls/string_table.h"

namespace {
// 133 ends with line feed before carriage return, twice, exactly as the table has always had it.
constexpr StringResource kConvertStrings[] = {
    {res::kCannotCreateFile, "Cannot create file: "},
    {res::kSelectImageFile, "Please select image file"},
    {res::kReplaceExistingFile,
     "The following file is already exists. Do you want to replace it?\n\r\n\r"},
    {res::kConversionFailed, "Conversion failed when converting following file:"},
};
} // namespace

void RegisterConvertStrings()
{
    RegisterStrings(kConvertStrings);
}

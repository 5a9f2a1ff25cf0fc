#pragma once
// The conversion's entries of the string table.

#include "framework/types.h"

namespace res {
inline constexpr u32 kConvertDialog = 135;    // "Convert image"
inline constexpr u32 kTargetFormatPage = 107; // "Target Format"
inline constexpr u32 kImageFormatPage = 136;  // "Image format"
inline constexpr u32 kFileNamePage = 137;     // "File name"
inline constexpr u32 kCannotCreateFile = 131; // followed by the path
inline constexpr u32 kSelectImageFile = 132;
inline constexpr u32 kReplaceExistingFile = 133; // followed by the path
inline constexpr u32 kConversionFailed = 134;    // followed by the path
} // namespace res

// Adds the texts above to the string table (again is harmless).
void RegisterConvertStrings();

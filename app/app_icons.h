#pragma once
// Vistrel's own pictures, drawn by the program at display scales 1 and 2 so that they stay
// sharp on both: the toolbar buttons (16 x 15, by command identifier), the border pictures
// (16 x 16, icon resources 136 and 138 to 143) and the program icon (resource 128).
// User-interface thread only; needs a QGuiApplication.

#include "framework/types.h"

#include <QIcon>

namespace appicon {
inline constexpr u32 kProgram = 128;
// Icon resource of each border type 0..6.
inline constexpr u32 kBorderIcons[7] = {138, 136, 139, 140, 141, 142, 143};
} // namespace appicon

// The picture of a toolbar button's command; a null icon for a command without one.
QIcon ToolbarButtonIcon(u32 commandId);
// The picture of a border type 0..6: a small landscape framed like that border; null otherwise.
QIcon BorderIcon(int borderType);
// The program icon, at 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon ProgramIcon();
// Registers the border pictures and the program icon as icon resources (controls/icon_table.h);
// only the first call draws them.
void RegisterAppIcons();

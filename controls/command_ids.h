#pragma once
// The numeric command identifiers shared by menus, accelerators, toolbar buttons, toolbar
// controls and context menus, and the resource identifiers of the main window.

#include "framework/types.h"

namespace cmd {
// File
inline constexpr u32 kReread = 57600; // also the new-document command
inline constexpr u32 kChangeDirectory = 57601;
inline constexpr u32 kFileSave = 57603;
inline constexpr u32 kExit = 57665;
// Edit
inline constexpr u32 kUndo = 57643;
inline constexpr u32 kCut = 57635;
inline constexpr u32 kCopy = 57634;
inline constexpr u32 kPaste = 57637;
// Image
inline constexpr u32 kRotateLeft = 32808;
inline constexpr u32 kRotateRight = 32810;
inline constexpr u32 kRotate = 32800;
inline constexpr u32 kFlipHorizontally = 32798;
inline constexpr u32 kFlipVertically = 32799;
inline constexpr u32 kConvert = 32795;
// View
inline constexpr u32 kViewToolbar = 59392;
inline constexpr u32 kViewStatusBar = 59393;
inline constexpr u32 kFolderTree = 32783;
inline constexpr u32 kPreview = 32784;
inline constexpr u32 kFileList = 32780;
inline constexpr u32 kArrangeVertical = 32776;
inline constexpr u32 kArrangeHorizontal = 32777;
inline constexpr u32 kSmoothScaling = 32860; // apart from the Image commands below
// Help
inline constexpr u32 kAbout = 57664;
// Pane switching (accelerators F6 and Shift+F6)
inline constexpr u32 kNextPane = 57680;
inline constexpr u32 kPrevPane = 57681;
// Image toolbar: zoom, fit modes, the boxes, transparency; main toolbar: print
inline constexpr u32 kZoomIn = 32787;
inline constexpr u32 kZoomOut = 32788;
inline constexpr u32 kActualSize = 32790;
inline constexpr u32 kFitInward = 32791;  // zoom mode 1, arrows pointing inward
inline constexpr u32 kFitOutward = 32793; // zoom mode 2, arrows pointing outward
inline constexpr u32 kZoomBox = 32792;
inline constexpr u32 kBorderBox = 32820;
inline constexpr u32 kTransparencyBlack = 32816; // checkerboard, bottom-left square black
inline constexpr u32 kTransparencyWhite = 32821; // checkerboard, bottom-left square white
inline constexpr u32 kPrint = 57607;
// Image: the channels the view shows (Ctrl+1 to Ctrl+6), consecutive in this order
inline constexpr u32 kChannelRgba = 32840;
inline constexpr u32 kChannelRgb = 32841;
inline constexpr u32 kChannelRed = 32842;
inline constexpr u32 kChannelGreen = 32843;
inline constexpr u32 kChannelBlue = 32844;
inline constexpr u32 kChannelAlpha = 32845;
// Image: the next and previous mip level (surface) and face, slice or page (frame)
inline constexpr u32 kNextLevel = 32850;
inline constexpr u32 kPrevLevel = 32851;
inline constexpr u32 kNextFrame = 32852;
inline constexpr u32 kPrevFrame = 32853;
} // namespace cmd

namespace res {
inline constexpr u32 kMainFrame = 128; // template, menu, main toolbar, accelerators
inline constexpr u32 kImageToolBar = 132;
inline constexpr u32 kImageViewMenu = 139; // the image view's context menu
inline constexpr u32 kAboutDialog = 100;
inline constexpr u32 kAppTitle = 57344;    // "Vistrel"
inline constexpr u32 kIdleMessage = 57345; // "Ready"
} // namespace res

// Child window identifiers of the main window.
namespace wid {
inline constexpr u32 kMainSplitter = 59648;
inline constexpr u32 kInnerSplitter = 1;
inline constexpr u32 kFileList = 2;
inline constexpr u32 kFolderTree = 11;
inline constexpr u32 kImageView = 12;
inline constexpr u32 kToolBar = 59392;
inline constexpr u32 kStatusBar = 59393;
} // namespace wid

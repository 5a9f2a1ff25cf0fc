#pragma once
// What makes a loaded picture the one a viewer shows: camera RAW rendered for display rather
// than as linear sensor data, and JPEG and TIFF pictures turned upright by their orientation tag.

#include "framework/types.h"

#include <FreeImage.h>

// The library's load flags for format fif.
int DisplayLoadFlags(FREE_IMAGE_FORMAT fif);

// The turn or mirror that makes the bitmap the library loaded from a JPEG or TIFF file upright,
// numbered as the orientation tag (274) of TIFF and of a JPEG's Exif block numbers how stored
// rows and columns lie in the picture seen: 1 leaves it as it is; 2 to 4 mirror or turn by 180
// degrees; 5 to 8 also exchange rows and columns. 1 for other formats, for files without the tag
// and for values out of range.
int OrientationToApply(FREE_IMAGE_FORMAT fif, const u8* bytes, u64 size);

// A new bitmap of a 24- or 32-bit one turned upright from orientation (width and height
// exchanged for 5 to 8), which the caller frees; null when it cannot be allocated or the bitmap is
// of another depth.
FIBITMAP* Upright(FIBITMAP* dib, int orientation);

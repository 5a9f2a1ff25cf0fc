#pragma once
// Single-colour transparency the library drops, restored by vistrel-decoder from the file's own
// bytes: a greyscale PNG's tRNS key at 1, 2 and 4 bits (the library compares the key with the
// samples after widening them to 8 bits), XPM's "None" colour (the library loads it as white), and
// the attribute bit of a TGA's 16-bit palette entries and 16-bit pixels. ILBMs never come here:
// Vistrel's own reader decodes them.

#include "framework/types.h"

#include <FreeImage.h>

// Gives dib, loaded from the size bytes at bytes as format fif, the transparent colour the
// library dropped. True when it did: in dib's transparency table when dib has a palette, else in
// *replacement, a 32-bit copy whose alpha marks that colour, which the caller then owns and uses
// in dib's place. False leaves dib as it was and *replacement null.
bool RestoreDroppedTransparency(FREE_IMAGE_FORMAT fif, const u8* bytes, u64 size, FIBITMAP* dib,
                                FIBITMAP** replacement);

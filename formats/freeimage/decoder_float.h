#pragma once
// Floating-point pictures (Radiance, OpenEXR, PFM, floating-point TIFF) made into the decoder's
// 8-bit bitmaps: values within 0..1 as stored, brighter pictures tone-mapped.

#include "formats/float_display/float_display.h"

#include <FreeImage.h>

// The transfer of a floating-point picture loaded as the library's format fif.
FloatTransfer FloatTransferOf(FREE_IMAGE_FORMAT fif, FIBITMAP* dib);

// The image types FloatTo32Bits takes: FIT_FLOAT, FIT_DOUBLE, FIT_RGBF and FIT_RGBAF.
bool IsFloatType(FREE_IMAGE_TYPE type);

// A new 32-bit bitmap (the library's blue, green, red, alpha order) of a floating-point one, which
// the caller frees; null for other types or when it cannot be allocated. Alpha is linear, scaled
// to 8 bits; pictures without alpha are opaque.
FIBITMAP* FloatTo32Bits(FIBITMAP* dib, FloatTransfer transfer);

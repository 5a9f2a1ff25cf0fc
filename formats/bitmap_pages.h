#pragma once
// Page handling for a freshly created bitmap that a decoder is about to fill. A new large bitmap
// comes from the system untouched; filling it 4 KiB page by page costs a fault for every page,
// and two when the first touch of a page is a read (the conversions keep a byte of each display
// pixel, so they read before they write). Large pages and writing first make the fill cost
// little more than the writes themselves.

#include "framework/types.h"

class Bitmap;

// Asks for large pages over the bitmap's memory. Only a hint: without effect on small bitmaps or
// where the system has no large pages.
void PrepareBitmapForFill(Bitmap& bitmap);

// Writes one zero byte into every page of the range, which must still be zero (as a bitmap is
// after its creation), so that the pages are mapped for writing before a conversion reads them.
void MapZeroedRangeForWrite(u8* bytes, u64 count);

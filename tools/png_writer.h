#pragma once
// PNG files of 8-bit RGB or RGBA pixels, for thumbnails: the tools stay on QtCore, whose zlib
// streams are all a PNG needs.

#include "framework/types.h"

#include <QByteArray>

// The whole file for width x height pixels, rows packed top row first, red first: 4 bytes a pixel
// with alpha (not premultiplied), 3 without. Empty for a zero or oversized side or when memory
// runs out.
QByteArray EncodePng(u32 width, u32 height, bool alpha, const u8* pixels);

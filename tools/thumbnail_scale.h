#pragma once
// A picture brought down to thumbnail size: never enlarged, proportions kept, each thumbnail
// pixel the average of the picture's area it covers, weighted by alpha so that the colour of
// transparent pixels does not bleed into their neighbours.

#include "framework/types.h"

#include <vector>

class Bitmap;

struct ThumbnailSize
{
    u32 width = 0;
    u32 height = 0;
};

// The size of a width x height picture with its longer side at most maxSide: the longer side
// becomes maxSide, the shorter one its proportional share rounded, at least 1. Pictures that
// fit are kept as they are.
ThumbnailSize FitThumbnail(u32 width, u32 height, u32 maxSide);

struct ThumbnailPixels
{
    u32 width = 0;
    u32 height = 0;
    bool alpha = false;
    // Rows packed top row first, red first: 4 bytes a pixel with alpha (not premultiplied), 3
    // without.
    std::vector<u8> bytes;
};

// The thumbnail of a display bitmap (32-bit) and its alpha plane (8-bit, null for an opaque
// picture) of the same size. False for bitmaps of other depths or sizes, or when memory runs out.
bool MakeThumbnail(const Bitmap& display, const Bitmap* alpha, u32 maxSide, ThumbnailPixels& out);

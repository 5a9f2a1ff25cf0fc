#pragma once
// The raster back end: drawing into 32-bit bitmaps in top-down pixel coordinates, with
// nearest-neighbour sampling of pixel centres. Everything outside the target is clipped.
// Colours are colour words red | green << 8 | blue << 16.

#include "image/bitmap.h"
#include "image/geometry.h"

// Draws the source rectangle into the parallelogram whose upper-left, upper-right and lower-left
// corners are destination[0..2]. Every target pixel whose centre lies inside the parallelogram
// (left and top edges included, in source terms) takes the source pixel whose area holds its
// inverse-mapped centre; source pixels outside the source bitmap draw nothing. Both bitmaps must
// be 32-bit. Coordinates beyond +-2^24 and empty or flat mappings draw nothing; false then.
bool PlgBlt(Bitmap& target, const Point destination[3], const Bitmap& source,
            const Rect& sourceRect);

// Pixels made as they are drawn rather than stored: Pixel(index) is the pixel word for the source
// pixel at that index of the source bitmap's memory (rows packed, bottom row first). Called from
// several threads at once.
class PixelSource
{
public:
    virtual u32 Pixel(u32 index) const = 0;

protected:
    ~PixelSource() = default;
};

// As PlgBlt, but every target pixel takes pixels.Pixel of the source pixel PlgBlt would copy; the
// source bitmap gives the shape and positions only. The cost follows the target pixels drawn,
// however large the source.
bool PlgBlt(Bitmap& target, const Point destination[3], const Bitmap& source,
            const Rect& sourceRect, const PixelSource& pixels);

// How a pixel drawn from a reduced source is taken: the level pixel under its centre, or the
// bilinear blend of the four level pixels nearest its centre.
enum class LevelSampling
{
    Nearest,
    Bilinear,
};

// As PlgBlt for the same target pixels, but each is sampled from level, the source reduced
// 2^shift times (each level pixel standing for a 2^shift x 2^shift block of source pixels, the
// last ones of an odd side for fewer), at the position of its centre. Samples stay within the
// level pixels that the drawn part of the source reaches. The source bitmap gives the shape
// only. False, drawing nothing, where PlgBlt would, or for a level too small for the source.
bool PlgBltFromLevel(Bitmap& target, const Point destination[3], const Bitmap& source,
                     const Rect& sourceRect, const Bitmap& level, u32 shift,
                     LevelSampling sampling);

// Fills the rectangle with one colour.
void FillRect(Bitmap& target, const Rect& rect, u32 colour);

// Draws the rectangle's one-pixel outline, inside the rectangle.
void FrameRect(Bitmap& target, const Rect& rect, u32 colour);

// Copies a width x height block from (srcX, srcY) of the source to (x, y) of the target; both
// bitmaps must have the same depth.
void BitBlt(Bitmap& target, i32 x, i32 y, i32 width, i32 height, const Bitmap& source, i32 srcX,
            i32 srcY);

// The pixel word of a colour word.
inline u32 PixelFromColour(u32 colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

#pragma once
// What the image view shows of a picture's channels, and what it says about the pixel under
// the pointer. The channel views are derived 32-bit bitmaps drawn in place of a surface's own
// display bitmap, so that everything drawn from a bitmap works for them alike.
// User-interface thread only.

#include "framework/types.h"
#include "image/bitmap.h"
#include "image/geometry.h"

#include <QString>

#include <memory>

class Surface;

// Which channels the view shows; the frame keeps one from picture to picture.
enum ChannelMode : int
{
    kChannelsRgba = 0, // colour with the transparency modes (the plain view)
    kChannelsRgb = 1,  // colour, alpha ignored: never over the checkerboard
    kChannelsRed = 2,  // one channel alone, as grey
    kChannelsGreen = 3,
    kChannelsBlue = 4,
    kChannelsAlpha = 5, // the alpha plane as grey; white for a picture without one
    kChannelModeCount = 6,
};

// Whether the mode draws a derived grey bitmap rather than the surface itself.
inline bool IsSingleChannel(int mode)
{
    return mode >= kChannelsRed && mode <= kChannelsAlpha;
}

// The surface's display bitmap with one channel as grey, same size and layout; null for modes
// that show the surface itself, for a surface without a display bitmap, or when memory runs out.
std::unique_ptr<Bitmap> MakeChannelBitmap(Surface& surface, int mode);

// How the status bar names the mode; empty for the plain view.
QString ChannelModeText(int mode);

// The picture pixel a target pixel of a parallelogram drawing shows: the inverse of the raster
// back end's mapping (the target pixel's centre, mapped back, lies in the source pixel's area,
// left and top edges included). points and source as given to that drawing, the target pixel
// in the same coordinates. False when the pixel lies outside the drawn source rectangle or the
// mapping is flat.
bool SourcePixelAt(const Point points[3], const Rect& source, i64 x, i64 y, Point& pixel);

// "x 120, y 33: R 255 G 128 B 0 A 64" for the stored pixel (x, y) of the surface (A only when it
// has an alpha plane), followed by ", block 30, 8" for block-compressed sources; empty when the
// surface has no such pixel.
QString PixelInfoText(Surface& surface, i32 x, i32 y);

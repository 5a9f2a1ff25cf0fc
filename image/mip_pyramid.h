#pragma once
// Area averages of a 32-bit bitmap for drawing it smaller than its pixels: each level half the
// size of the one before, rounded up, each pixel the mean of the 2 x 2 block of the level before
// that it stands for (an odd last column or row is taken twice, so it weighs as a block of its
// own). All four bytes of a pixel are averaged alike; a picture with alpha is averaged as it is
// drawn, blended over its background, so a transparent edge does not darken. Levels are made
// when first asked for. User-interface thread; the work is split across cores.

#include "framework/types.h"
#include "image/bitmap.h"
#include "image/geometry.h"

#include <array>
#include <memory>
#include <vector>

class MipPyramid
{
public:
    // How many levels below a picture of this size, down to 1 x 1.
    static u32 LevelCount(u32 width, u32 height);

    // Level n (1 for half the size) of base, the bitmap the pyramid was made for; made now with
    // those before it when not made yet. Null for n 0, n beyond the last level, another depth
    // than 32 bits, or when memory runs out.
    const Bitmap* Level(const Bitmap& base, u32 n);

private:
    std::vector<std::unique_ptr<Bitmap>> m_levels; // level n at n - 1
};

// The pyramids of the bitmaps lately drawn (a picture's display bitmap and its composite, say),
// each kept for its bitmap until Clear. A bitmap whose pixels change in place must be followed by
// Clear, as the owner of the pyramids does when it changes its own bitmaps.
class MipPyramidCache
{
public:
    MipPyramid& For(const Bitmap& base);
    void Clear();

private:
    struct Entry
    {
        u64 serial = 0;
        std::unique_ptr<MipPyramid> pyramid;
    };
    std::array<Entry, 2> m_entries; // the latest first
};

// Draws as PlgBlt does (the same target pixels), for a source drawn smaller than its pixels:
// each target pixel takes the pixel under its centre in the level of the source's pyramid whose
// pixels are nearest its own in size; down to 71 %, where that is the source itself, the blend
// of the four source pixels nearest its centre. False, drawing nothing, when the source is drawn
// at its size or larger along either edge, or the level cannot be made; the caller then draws
// exactly.
bool DrawReduced(Bitmap& target, const Point destination[3], const Bitmap& source,
                 const Rect& sourceRect, MipPyramidCache& cache);

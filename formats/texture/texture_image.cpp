/*
 * Texture frames create texture surfaces and texture images create texture frames, each through
 * nothrow new, so an allocation failure returns null instead of throwing.
 */
#include "formats/texture/texture_image.h"

#include "formats/texture/texture_surface.h"

#include "image/frame.h"

#include <new>

bool TextureSurface::Draw(Bitmap* target, const Point destination[3], const Rect& source,
                          void* reserved, u32 flags)
{
    // A surface without a frame passes straight through; one that is not its frame's current
    // surface fails without drawing.
    if (GetFrame() && GetFrame()->GetCurrentSurface() != this) return false;
    return Surface::Draw(target, destination, source, reserved, flags);
}

bool TextureSurface::GetBounds(Rect& out)
{
    if (GetFrame() && GetFrame()->GetCurrentSurface() != this) return false;
    return Surface::GetBounds(out);
}

Surface* TextureFrame::CreateSurface()
{
    return new (std::nothrow) TextureSurface();
}

Frame* TextureImage::CreateFrame()
{
    return new (std::nothrow) TextureFrame();
}

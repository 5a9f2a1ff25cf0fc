#pragma once
// A mip level of a loaded texture: it remembers the size of the staging texture its load used
// (the level's size, raised to at least 4 for the block formats), and it draws and has bounds
// only while it is its frame's current surface, so that the levels never draw over each other
// and the frame's size is the shown level's.

#include "image/surface.h"

class TextureSurface : public Surface
{
public:
    TextureSurface() = default;

    bool Draw(Bitmap* target, const Point destination[3], const Rect& source, void* reserved,
              u32 flags) override;
    bool GetBounds(Rect& out) override;

    u32 GetTextureWidth() const { return m_textureWidth; }
    u32 GetTextureHeight() const { return m_textureHeight; }
    void SetTextureSize(u32 width, u32 height)
    {
        m_textureWidth = width;
        m_textureHeight = height;
    }

private:
    u32 m_textureWidth = 0;
    u32 m_textureHeight = 0;
};

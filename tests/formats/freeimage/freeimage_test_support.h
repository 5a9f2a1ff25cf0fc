#pragma once
// What the FreeImage tests share: owning bitmaps, files written by the library's own writers, and
// a message handler that keeps the library quiet.

#include <FreeImage.h>

#include <QByteArray>

#include <memory>

// In a namespace of their own: the image library has a Bitmap of its own.
namespace freeimage_test {

inline void QuietMessage(FREE_IMAGE_FORMAT, const char*) {}

struct BitmapDeleter
{
    void operator()(FIBITMAP* dib) const
    {
        if (dib) FreeImage_Unload(dib);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// The bytes the library's writer for fif makes of dib; empty when it refuses.
inline QByteArray Save(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, int flags = 0)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray out;
    if (FreeImage_SaveToMemory(fif, dib, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        out = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    FreeImage_CloseMemory(memory);
    return out;
}

} // namespace freeimage_test

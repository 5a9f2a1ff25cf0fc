// Feeds arbitrary bytes to the decoder's readers of single-colour transparency, as each format
// they read, over a 4 x 2 palette bitmap and a 4 x 2 24-bit one (as the library loads a picture
// of few colours and one of many); any crash or undefined behaviour is a finding.

#include "formats/freeimage/decoder_transparency.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FIBITMAP* const palette = FreeImage_Allocate(4, 2, 8);
    static FIBITMAP* const colour = FreeImage_Allocate(4, 2, 24);
    for (const FREE_IMAGE_FORMAT fif : {FIF_PNG, FIF_XPM, FIF_TARGA}) {
        for (FIBITMAP* dib : {palette, colour}) {
            FIBITMAP* replacement = nullptr;
            RestoreDroppedTransparency(fif, data, size, dib, &replacement);
            if (replacement) FreeImage_Unload(replacement);
        }
    }
    return 0;
}

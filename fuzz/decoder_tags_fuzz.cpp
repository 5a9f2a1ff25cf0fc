// Feeds arbitrary bytes to the decoder's readers of file tags, as a JPEG, as a TIFF and as a float
// picture's ICC profile, and turns a small bitmap by whatever orientation they find; any crash or
// undefined behaviour is a finding.

#include "formats/freeimage/decoder_display.h"
#include "formats/freeimage/decoder_float.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FIBITMAP* const picture = FreeImage_Allocate(3, 2, 32);
    static FIBITMAP* const samples = FreeImage_AllocateT(FIT_RGBF, 2, 2);
    for (const FREE_IMAGE_FORMAT fif : {FIF_JPEG, FIF_TIFF}) {
        if (FIBITMAP* upright = Upright(picture, OrientationToApply(fif, data, size)))
            FreeImage_Unload(upright);
    }
    FreeImage_DestroyICCProfile(samples);
    if (size > 0) FreeImage_CreateICCProfile(samples, const_cast<std::uint8_t*>(data), long(size));
    if (FIBITMAP* shown = FloatTo32Bits(samples, FloatTransferOf(FIF_TIFF, samples)))
        FreeImage_Unload(shown);
    return 0;
}

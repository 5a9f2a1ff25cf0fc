// Feeds arbitrary bytes to the ILBM decoder; any crash, leak or undefined behaviour is a
// finding. The picture and its alpha are decoded into buffers of exactly their size, so a write
// past them shows.

#include "formats/ilbm/ilbm_read.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const std::optional<IlbmLayout> layout = IlbmReadHeader(bytes);
    // Large pictures cost the fuzzer time without reaching other code.
    if (!layout || u64(layout->width) * layout->height > (u64(1) << 22)) return 0;
    const std::size_t count = std::size_t(layout->width) * layout->height;
    std::vector<u8> pixels(count * 4);
    std::vector<u8> alpha(layout->HasAlpha() ? count : 0);
    IlbmDecode(bytes, *layout, pixels.data(), u64(layout->width) * 4,
               alpha.empty() ? nullptr : alpha.data(), layout->width);
    return 0;
}

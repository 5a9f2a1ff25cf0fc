// Feeds arbitrary bytes to the PCX decoder; any crash, leak or undefined behaviour is a finding.
// The picture is decoded into a bitmap of exactly its size, so a write past it shows.

#include "formats/pcx/pcx_read.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const std::optional<PcxLayout> layout = PcxReadHeader(bytes);
    // Large pictures cost the fuzzer time without reaching other code.
    if (!layout || u64(layout->width) * layout->height > (u64(1) << 22)) return 0;
    std::vector<u8> pixels(std::size_t(layout->width) * layout->height * 4);
    PcxDecode(bytes, *layout, pixels.data(), u64(layout->width) * 4);
    return 0;
}

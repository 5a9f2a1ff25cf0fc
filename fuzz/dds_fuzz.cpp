// Feeds arbitrary bytes to the DirectDraw surface codec, through its probe and its load of every
// level, face and slice; any crash, leak or undefined behaviour is a finding. The bitmaps are made
// to the surfaces' exact sizes, so a write past them shows.

#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_read.h"
#include "framework/memory_stream.h"
#include "image/image.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Large pictures cost the fuzzer time without reaching other code.
    if (size >= kDdsHeaderBytes) {
        const std::optional<DdsInfo> info = DdsReadHeader(data, size, size);
        if (info) {
            u64 pixels = 0;
            for (u32 level = 0; level < info->levels; ++level)
                pixels += u64(info->LevelWidth(level)) * info->LevelHeight(level);
            if (pixels * info->frames > (u64(1) << 22)) return 0;
        }
    }
    DdsCodec codec;
    MemoryStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                        kModeRead);
    if (!codec.Probe(nullptr, &stream, 2) || !stream.Seek(0, kSeekBegin)) return 0;
    if (Image* image = codec.Load(&stream)) image->Release();
    return 0;
}

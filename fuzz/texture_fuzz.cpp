// Feeds arbitrary bytes to the texture loader.
//
// A short file loads the part of level 0 it holds, the rest zero, so a few bytes whose header
// claims a picture of hundreds of millions of pixels cost seconds under the sanitizers and would
// keep the fuzzer at a few runs a second. Headers claiming more than kMaxFuzzPixels are left out;
// the size limits themselves are covered by the codec's unit tests.

#include "formats/texture/texture_codec.h"
#include "framework/memory_stream.h"
#include "image/image.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 20;

uint32_t HeaderU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Width and height at bytes 16 and 20 of the header.
    if (size >= 24 && uint64_t(HeaderU32(data + 16)) * HeaderU32(data + 20) > kMaxFuzzPixels)
        return 0;
    static TextureCodec* codec = [] {
        auto* c = new TextureCodec;
        c->SetThreadCount(1);
        return c;
    }();
    MemoryStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                        kModeRead);
    if (Image* image = codec->Load(&stream)) image->Release();
    return 0;
}

// Feeds arbitrary bytes to the texture loader.
//
// A short file loads the part of level 0 it holds and leaves the rest of the claimed picture
// untouched, so a few bytes whose header claims hundreds of millions of pixels cost no more than
// a few bytes: headers of every size the codec accepts are fuzzed.

#include "formats/texture/texture_codec.h"
#include "framework/memory_stream.h"
#include "image/image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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

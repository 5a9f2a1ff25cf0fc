#include "formats/texture/dxt/bc.h"
#include <cstring>
void DecodeBc7Block(const u8*, u8* out)
{
    std::memset(out, 0, 64);
}

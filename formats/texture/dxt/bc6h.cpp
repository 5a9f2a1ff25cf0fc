#include "formats/texture/dxt/bc.h"
#include <cstring>
void DecodeBc6hBlock(const u8*, bool, u16* out)
{
    std::memset(out, 0, 96);
}

#include "formats/freeimage/decoder_transparency.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct BitmapDeleter
{
    void operator()(FIBITMAP* dib) const
    {
        if (dib) FreeImage_Unload(dib);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

u32 ReadBig32(const u8* p)
{
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
}

u32 Crc32(const u8* data, u64 size)
{
    u32 crc = 0xFFFFFFFFu;
    for (u64 i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The greyscale key of a PNG: its sample depth and the tRNS value, when the file has both.
struct GreyKey
{
    u32 depth = 0;
    u32 value = 0;
};

// Walks the chunks before the pixel data: the header first, which must say grey, then up to the
// tRNS chunk. A length that runs past the file ends the walk, and a header or tRNS whose check
// value is wrong counts as absent (the library skips such chunks too).
bool FindGreyKey(const u8* bytes, u64 size, GreyKey& key)
{
    static const u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    for (u64 at = 8; at + 12 <= size;) {
        const u64 length = ReadBig32(bytes + at);
        if (length > size - at - 12) return false;
        const u8* type = bytes + at + 4;
        const u8* data = type + 4;
        const bool header = at == 8;
        const bool transparency = std::memcmp(type, "tRNS", 4) == 0;
        if (header || transparency) {
            if (Crc32(type, length + 4) != ReadBig32(data + length)) return false;
        }
        if (header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13 || data[9] != 0) return false;
            key.depth = data[8];
        } else if (transparency) {
            if (length != 2) return false;
            key.value = u32(data[0]) << 8 | data[1];
            return true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            return false;
        }
        at += length + 12;
    }
    return false;
}

// The library widens 1-, 2- and 4-bit grey to 8 bits and keeps the key unwidened: every palette
// entry that shows the key's grey is the transparent one.
bool RestorePngGreyKey(const u8* bytes, u64 size, FIBITMAP* dib)
{
    GreyKey key;
    if (!FindGreyKey(bytes, size, key) || key.depth == 0 || key.depth > 8) return false;
    const RGBQUAD* palette = FreeImage_GetPalette(dib);
    const unsigned count = std::min(FreeImage_GetColorsUsed(dib), 256u);
    if (FreeImage_GetImageType(dib) != FIT_BITMAP || !palette || count == 0) return false;
    const u32 largest = (1u << key.depth) - 1;
    // A key beyond the depth matches no sample.
    const int grey = key.value <= largest ? int(key.value * 255 / largest) : -1;
    BYTE table[256];
    for (unsigned i = 0; i < count; ++i) {
        const RGBQUAD& e = palette[i];
        const bool match = e.rgbRed == grey && e.rgbGreen == grey && e.rgbBlue == grey;
        table[i] = match ? 0 : 255;
    }
    FreeImage_SetTransparencyTable(dib, table, int(count));
    return true;
}

// The quoted strings of an XPM file in order, outside comments; at most limit of them.
std::vector<std::string_view> XpmStrings(const u8* bytes, u64 size, u64 limit)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size_t(size));
    std::vector<std::string_view> strings;
    size_t at = 0;
    while (at < text.size() && strings.size() < limit) {
        if (text.compare(at, 2, "/*") == 0) {
            const size_t end = text.find("*/", at + 2);
            if (end == std::string_view::npos) break;
            at = end + 2;
        } else if (text[at] == '"') {
            const size_t end = text.find('"', at + 1);
            if (end == std::string_view::npos) break;
            strings.push_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            ++at;
        }
    }
    return strings;
}

std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

bool IsXpmKey(std::string_view word)
{
    return word == "c" || word == "m" || word == "g" || word == "g4" || word == "s";
}

// Whether a colour definition's colour key ("c") names no colour. The value may be several
// words ("light blue"): it runs to the next key.
bool IsNoneColour(std::string_view definition)
{
    const std::vector<std::string_view> words = Words(definition);
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "c") continue;
        std::string value;
        for (size_t j = i + 1; j < words.size() && !IsXpmKey(words[j]); ++j)
            value.append(words[j]);
        return value.size() == 4 && (value[0] | 0x20) == 'n' && (value[1] | 0x20) == 'o' &&
               (value[2] | 0x20) == 'n' && (value[3] | 0x20) == 'e';
    }
    return false;
}

bool ParseCount(std::string_view word, u64& value)
{
    if (word.empty() || word.size() > 9) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + u64(c - '0');
    }
    return true;
}

// The library loads an XPM of at most 256 colours as a palette in the file's colour order, and
// one of more colours as 24-bit pixels; either way "None" comes out white and opaque.
bool RestoreXpmNone(const u8* bytes, u64 size, FIBITMAP* dib, FIBITMAP** replacement)
{
    const std::vector<std::string_view> header = XpmStrings(bytes, size, 1);
    if (header.empty()) return false;
    const std::vector<std::string_view> words = Words(header[0]);
    u64 width, height, colours, perPixel;
    if (words.size() < 4 || !ParseCount(words[0], width) || !ParseCount(words[1], height) ||
        !ParseCount(words[2], colours) || !ParseCount(words[3], perPixel))
        return false;
    if (width != FreeImage_GetWidth(dib) || height != FreeImage_GetHeight(dib) || perPixel == 0 ||
        perPixel > 8 || colours == 0 || colours > size)
        return false;
    const std::vector<std::string_view> strings = XpmStrings(bytes, size, 1 + colours + height);
    if (strings.size() < 1 + colours) return false;

    std::vector<std::string_view> none;
    std::vector<BYTE> table(size_t(colours), 255);
    for (u64 i = 0; i < colours; ++i) {
        const std::string_view definition = strings[size_t(1 + i)];
        if (definition.size() < perPixel) return false;
        if (IsNoneColour(definition.substr(size_t(perPixel)))) {
            none.push_back(definition.substr(0, size_t(perPixel)));
            table[size_t(i)] = 0;
        }
    }
    if (none.empty()) return false;

    if (FreeImage_GetPalette(dib) && colours <= FreeImage_GetColorsUsed(dib)) {
        FreeImage_SetTransparencyTable(dib, table.data(), int(colours));
        return true;
    }
    if (strings.size() < 1 + colours + height) return false;
    Bitmap rgba(FreeImage_ConvertTo32Bits(dib));
    if (!rgba) return false;
    for (u64 y = 0; y < height; ++y) {
        const std::string_view row = strings[size_t(1 + colours + y)];
        if (row.size() < width * perPixel) return false;
        BYTE* pixels = FreeImage_GetScanLine(rgba.get(), int(height - 1 - y));
        for (u64 x = 0; x < width; ++x) {
            const std::string_view code = row.substr(size_t(x * perPixel), size_t(perPixel));
            const bool hidden = std::find(none.begin(), none.end(), code) != none.end();
            pixels[x * 4 + FI_RGBA_ALPHA] = hidden ? 0 : 255;
        }
    }
    *replacement = rgba.release();
    return true;
}

// A colour-mapped TGA with 16-bit entries and one attribute bit keeps its transparency in the
// entries' top bit, which the library drops. Entries that are all clear mean a writer that left
// the bit unset, not a transparent picture.
bool RestoreTargaPaletteAlpha(const u8* bytes, u64 size, FIBITMAP* dib)
{
    if (size < 18) return false;
    const u32 first = bytes[3] | u32(bytes[4]) << 8;
    const u32 length = bytes[5] | u32(bytes[6]) << 8;
    const u64 at = 18 + u64(bytes[0]);
    const bool mapped = bytes[1] == 1 && (bytes[2] == 1 || bytes[2] == 9) && bytes[16] == 8;
    if (!mapped || bytes[7] != 16 || (bytes[17] & 0x0F) != 1 || at + u64(length) * 2 > size)
        return false;
    const unsigned count = std::min(FreeImage_GetColorsUsed(dib), 256u);
    if (!FreeImage_GetPalette(dib) || count == 0) return false;
    BYTE table[256];
    std::memset(table, 255, sizeof table);
    bool clear = false;
    bool opaque = false;
    for (u32 i = 0; i < length && first + i < count; ++i) {
        const bool set = bytes[at + i * 2 + 1] & 0x80;
        table[first + i] = set ? 255 : 0;
        (set ? opaque : clear) = true;
    }
    if (!clear || !opaque) return false;
    FreeImage_SetTransparencyTable(dib, table, int(count));
    return true;
}

// A true-colour TGA of 16 bits with one attribute bit keeps a one-bit alpha in each pixel's top
// bit, which the library clears while loading. The pixel words are read again here, raw or
// run-length coded, into the alpha of a 32-bit copy. As with the palette entries, pixels that all
// have the bit clear (or all set) mean an opaque picture.
bool RestoreTargaPixelAlpha(const u8* bytes, u64 size, FIBITMAP* dib, FIBITMAP** replacement)
{
    if (size < 18) return false;
    const bool packed = bytes[2] == 10;
    if ((bytes[2] != 2 && !packed) || bytes[16] != 16 || (bytes[17] & 0x0F) != 1) return false;
    const u64 width = bytes[12] | u64(bytes[13]) << 8;
    const u64 height = bytes[14] | u64(bytes[15]) << 8;
    if (width == 0 || height == 0 || width != FreeImage_GetWidth(dib) ||
        height != FreeImage_GetHeight(dib))
        return false;
    const u64 mapEntryBytes = (u64(bytes[7]) + 7) / 8;
    const u64 mapLength = bytes[5] | u64(bytes[6]) << 8;
    u64 at = 18 + u64(bytes[0]) + (bytes[1] ? mapLength * mapEntryBytes : 0);

    // One byte per pixel in the file's order: 255 where the attribute bit is set.
    const u64 count = width * height;
    std::vector<u8> bits(size_t(count), 0);
    bool set = false;
    bool clear = false;
    for (u64 done = 0; done < count;) {
        u64 run = 1;
        bool repeat = false;
        if (packed) {
            if (at >= size) return false;
            const u8 packet = bytes[at++];
            run = u64(packet & 0x7F) + 1;
            repeat = packet & 0x80;
        }
        run = std::min(run, count - done);
        for (u64 i = 0; i < run; ++i) {
            const u64 word = repeat ? at : at + i * 2;
            if (word + 2 > size) return false;
            const bool on = bytes[word + 1] & 0x80;
            bits[size_t(done + i)] = on ? 255 : 0;
            (on ? set : clear) = true;
        }
        at += repeat ? 2 : run * 2;
        done += run;
    }
    if (!set || !clear) return false;

    Bitmap rgba(FreeImage_ConvertTo32Bits(dib));
    if (!rgba) return false;
    const bool fromTop = bytes[17] & 0x20;
    const bool fromRight = bytes[17] & 0x10;
    for (u64 row = 0; row < height; ++row) {
        // Scan lines of the bitmap count from the bottom of the picture.
        const u64 line = fromTop ? height - 1 - row : row;
        BYTE* pixels = FreeImage_GetScanLine(rgba.get(), int(line));
        for (u64 column = 0; column < width; ++column) {
            const u64 x = fromRight ? width - 1 - column : column;
            pixels[x * 4 + FI_RGBA_ALPHA] = bits[size_t(row * width + column)];
        }
    }
    *replacement = rgba.release();
    return true;
}

} // namespace

bool RestoreDroppedTransparency(FREE_IMAGE_FORMAT fif, const u8* bytes, u64 size, FIBITMAP* dib,
                                FIBITMAP** replacement)
{
    *replacement = nullptr;
    if (!dib || !bytes) return false;
    switch (fif) {
    case FIF_PNG:
        return RestorePngGreyKey(bytes, size, dib);
    case FIF_XPM:
        return RestoreXpmNone(bytes, size, dib, replacement);
    case FIF_TARGA:
        return RestoreTargaPaletteAlpha(bytes, size, dib) ||
               RestoreTargaPixelAlpha(bytes, size, dib, replacement);
    default:
        return false;
    }
}

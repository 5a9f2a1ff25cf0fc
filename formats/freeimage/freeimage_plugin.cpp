#include "formats/freeimage/freeimage_plugin.h"

#include "formats/freeimage/decoder_client.h"
#include "formats/freeimage/freeimage_codec.h"
#include "formats/pcx/pcx_read.h"
#include "framework/item.h"
#include "framework/stream.h"

#include <new>

namespace {
constexpr i32 kWirelessBitmapId = 19;

// The entry of a PNM file by its magic, "P1" to "P6" and a separator; -1 for other bytes. The
// library's own detection answers the first PNM entry for all six.
i32 PortableAnymapId(const QByteArray& bytes)
{
    static constexpr i32 kIds[6] = {7, 11, 14, 8, 12, 15}; // P1 .. P6
    if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6') return -1;
    const char separator = bytes[2];
    if (separator != ' ' && separator != '\t' && separator != '\n' && separator != '\r' &&
        separator != '#')
        return -1;
    return kIds[bytes[1] - '1'];
}

// A multi-byte integer: seven bits a byte, high bit set on all but the last; at most four bytes,
// with no leading zero groups.
bool ReadMultiByte(const QByteArray& bytes, qsizetype& at, u64& value)
{
    value = 0;
    for (int i = 0; i < 4 && at < bytes.size(); ++i) {
        const u8 byte = u8(bytes[at++]);
        if (i == 0 && byte == 0x80) return false;
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// A type 0 WBMP (the only type in use) has no magic: type 0, header byte 0, width and height,
// then exactly the packed rows. The size check keeps other files from matching.
bool IsWirelessBitmap(const QByteArray& bytes)
{
    if (bytes.size() < 5 || bytes[0] != 0 || bytes[1] != 0) return false;
    qsizetype at = 2;
    u64 width, height;
    if (!ReadMultiByte(bytes, at, width) || !ReadMultiByte(bytes, at, height)) return false;
    if (width == 0 || height == 0) return false;
    return u64(bytes.size() - at) == (width + 7) / 8 * height;
}

// The entry a content check of Vistrel's own finds for the formats the library cannot tell
// apart or cannot recognise; -1 when none.
i32 IdentifyByContent(const QByteArray& bytes)
{
    if (const i32 id = PortableAnymapId(bytes); id >= 0) return id;
    return IsWirelessBitmap(bytes) ? kWirelessBitmapId : -1;
}
} // namespace

FreeImagePlugin::FreeImagePlugin()
{
    static_assert(sizeof m_codecs / sizeof m_codecs[0] == kFreeImageFormatCount);
    for (int i = 0; i < kFreeImageFormatCount; ++i) {
        m_codecs[i] = new (std::nothrow) FreeImageCodec(kFreeImageFormats[i]);
        AddProvider(m_codecs[i]);
    }
}

FreeImageCodec* FreeImagePlugin::GetCodec(int index) const
{
    return index >= 0 && index < kFreeImageFormatCount ? m_codecs[index] : nullptr;
}

bool FreeImagePlugin::ProbeItem(Item* item, Stream* stream, u32 kindMask)
{
    if (!stream || (kindMask != 0 && kindMask != 2)) return false;
    QByteArray bytes;
    if (!ReadWholeStream(*stream, bytes)) return false;
    i32 id = IdentifyByContent(bytes);
    if (id < 0) id = DecoderClient::Shared().Identify(bytes);
    // The library does not know PCX files of 2 or 4 bits in one plane; Vistrel's reader does.
    if (id < 0 && PcxReadHeader(bytes)) id = kFreeImagePcxId;
    if (id < 0) return true;
    for (int i = 0; i < kFreeImageFormatCount; ++i) {
        if (kFreeImageFormats[i].id == id) {
            if (item && m_codecs[i]) item->AddInstance(m_codecs[i]);
            break;
        }
    }
    return true;
}

/*
 * Decodes level 0 of a converted texture back into 0xAARRGGBB words and scores it against the
 * picture it was made from. DDS files are parsed here by hand. Only DXT1 and DXT5 blocks are
 * taken, and they go to the DXT block decoder. Other files go through the texture codec, and the
 * picture it composes is used. Each decoder fills a DecodedLevel, or returns false with a reason
 * in why. CompareLevel sums squared errors over every pixel, over pixels whose source alpha is 128
 * or more, and over whole opaque 4 x 4 blocks, and Psnr turns each sum into decibels.
 */
#include "level_psnr.h"

#include "formats/texture/dxt/dxt.h"
#include "formats/texture/texture_codec.h"
#include "formats/texture/texture_pipeline.h"
#include "framework/memory_stream.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"

#include <QFile>

#include <cmath>
#include <cstring>

namespace {

// The 4-byte "DDS " magic plus the 124-byte header that the size field at offset 4 must give; the
// level-0 blocks start right after it.
constexpr qsizetype kDdsHeaderSize = 128;

u32 GetU32(const char* p)
{
    // Little-endian read, byte by byte, so neither host byte order nor alignment matters: the
    // bytes 7C 00 00 00 give 124.
    const auto* b = reinterpret_cast<const u8*>(p);
    return u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
}

double Psnr(double squaredError, double samples)
{
    // No samples (an empty picture, or no visible pixels) yields 0 dB rather than a division by
    // zero.
    if (samples <= 0) return 0;
    const double mse = squaredError / samples;
    // Peak 255: a mean squared error of 1 gives 10 * log10(65025), about 48.1 dB; zero error would
    // be infinite and is reported as 99.
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

} // namespace

bool DecodeDdsLevelZero(const QString& path, DecodedLevel& out, QString& why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot open ") + path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The header is checked before any field is read, so the offsets below always lie within
    // bytes.
    if (bytes.size() < kDdsHeaderSize || std::memcmp(bytes.constData(), "DDS ", 4) != 0 ||
        GetU32(bytes.constData() + 4) != 124) {
        why = path + QStringLiteral(": not a DDS file");
        return false;
    }
    const u32 height = GetU32(bytes.constData() + 12);
    const u32 width = GetU32(bytes.constData() + 16);
    // The pixel-format fourCC in the standard DDS header; any other code, a DX10 one included, is
    // refused below.
    const QByteArray fourCc = bytes.mid(84, 4);
    DxtFormat format;
    if (fourCc == "DXT1") {
        format = DxtFormat::Dxt1;
    } else if (fourCc == "DXT5") {
        format = DxtFormat::Dxt5;
    } else {
        why = path + QStringLiteral(": blocks of kind ") + QString::fromLatin1(fourCc) +
              QStringLiteral(", not DXT1 or DXT5");
        return false;
    }
    const size_t levelBytes = DxtEncodedSize(width, height, format);
    // The sum is done in u64 so that a huge claimed size cannot wrap past the file length; a zero
    // size is refused as well.
    if (levelBytes == 0 || u64(bytes.size()) < kDdsHeaderSize + u64(levelBytes)) {
        why = path + QStringLiteral(": level 0 is cut short");
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * height, 0);
    // The row stride is width * 4 bytes, one u32 per pixel with rows packed, the layout
    // DecodedLevel promises.
    if (!DecodeDxt(reinterpret_cast<const u8*>(bytes.constData()) + kDdsHeaderSize, width, height,
                   format, out.pixels.data(), size_t(width) * 4)) {
        why = path + QStringLiteral(": blocks do not decode");
        return false;
    }
    return true;
}

bool DecodeTextureLevelZero(const QString& path, DecodedLevel& out, QString& why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot open ") + path;
        return false;
    }
    // The whole file is read into memory and handed to the codec through a MemoryStream.
    MemoryStream stream(file.readAll(), kModeRead);
    TextureCodec codec;
    Image* image = codec.Load(&stream);
    Frame* frame = image ? image->GetCurrentFrame() : nullptr;
    Surface* surface = frame ? frame->GetCurrentSurface() : nullptr;
    Bitmap* display = surface ? surface->GetDC() : nullptr;
    // A missing link anywhere in the image → frame → surface → bitmap chain counts as unreadable;
    // an image that did load is still released.
    if (!display) {
        if (image) image->Release();
        why = path + QStringLiteral(": the texture loader does not read it");
        return false;
    }
    out.width = display->Width();
    out.height = display->Height();
    out.pixels.assign(size_t(out.width) * out.height, 0);
    // The colour bitmap and the surface's alpha bitmap are composed into out.pixels, at the
    // bitmap's own size.
    ComposePicture(*display, surface->GetAlphaDC(), out.width, out.height, out.pixels.data(), 0);
    image->Release();
    return true;
}

LevelError CompareLevel(const u32* source, const u32* decoded, u32 width, u32 height)
{
    // Sums squared differences of bits 0–23, the three colour bytes of a 0xAARRGGBB word; alpha is
    // scored apart.
    auto rgbError = [](u32 s, u32 d) {
        double e = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const double diff = double((s >> shift) & 0xFF) - double((d >> shift) & 0xFF);
            e += diff * diff;
        }
        return e;
    };
    const size_t count = size_t(width) * height;
    double rgb = 0, rgbVisible = 0, alpha = 0;
    size_t visible = 0, bitMatches = 0;
    for (size_t i = 0; i < count; ++i) {
        const u32 s = source[i];
        const u32 d = decoded[i];
        const double e = rgbError(s, d);
        rgb += e;
        const bool sourceVisible = (s >> 24) >= 128;
        if (sourceVisible) {
            rgbVisible += e;
            ++visible;
        }
        const double da = double(s >> 24) - double(d >> 24);
        alpha += da * da;
        // Counts pixels where both source and decoded alpha fall on the same side of 128, e.g.
        // source 200 and decoded 130 match, but 200 and 100 do not.
        bitMatches += sourceVisible == ((d >> 24) >= 128);
    }
    double rgbOpaqueBlocks = 0;
    size_t opaqueBlockPixels = 0;
    // Only whole blocks count: for a width of 10, bx takes 0 and 4, and columns 8–9 never enter
    // rgbOpaqueBlockDb.
    for (u32 by = 0; by + 4 <= height; by += 4)
        for (u32 bx = 0; bx + 4 <= width; bx += 4) {
            bool opaque = true;
            double e = 0;
            for (u32 y = by; y < by + 4; ++y)
                for (u32 x = bx; x < bx + 4; ++x) {
                    const size_t i = size_t(y) * width + x;
                    opaque = opaque && (source[i] >> 24) >= 128;
                    e += rgbError(source[i], decoded[i]);
                }
            if (opaque) {
                rgbOpaqueBlocks += e;
                opaqueBlockPixels += 16;
            }
        }
    LevelError error;
    // Colour sums cover three channels per pixel, so their sample count is 3 × pixels; alpha has
    // one sample per pixel.
    error.rgbDb = Psnr(rgb, 3.0 * double(count));
    error.rgbVisibleDb = Psnr(rgbVisible, 3.0 * double(visible));
    error.rgbOpaqueBlockDb = Psnr(rgbOpaqueBlocks, 3.0 * double(opaqueBlockPixels));
    error.alphaDb = Psnr(alpha, double(count));
    error.alphaBitMatch = count ? double(bitMatches) / double(count) : 0;
    return error;
}

// Every format of the library's table, made small with known pixels (by the library's writers
// where it has one, by hand where the format is simple) and loaded through the registry as the
// program loads it: the entry bound, the size, the pixels within what the format loses, alpha.

#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_instance.h"
#include "framework/provider_manager.h"
#include "image/bitmap.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "support/temp_dir.h"
#include "tools/tool_support.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Wide enough for the JPEG 2000 writer's resolution levels; odd, so that row padding shows.
constexpr u32 kWidth = 37;
constexpr u32 kHeight = 33;

struct Rgba
{
    u32 r, g, b, a;
};

// The picture lossless files hold, top row first; alpha where the format carries it. Every
// channel differs from its neighbours', so that channel, row and padding mistakes show.
Rgba Colour(u32 x, u32 y)
{
    return {x * 37 % 256, y * 61 % 256, (x * y * 7 + 11) % 256, (x * 13 + y * 29 + 5) % 256};
}
// The picture lossy files hold: smooth, so that their loss stays small.
Rgba Smooth(u32 x, u32 y)
{
    return {x * 6, y * 7, 255 - x * 3 - y * 3, 255};
}
// The colour of palette entry i of the indexed picture.
Rgba Entry(u32 i)
{
    return {i, 255 - i, i * 7 % 256, 255};
}
Rgba Palette(u32 x, u32 y)
{
    return Entry((x + 3 * y) % 256);
}
// The colour picture as float files hold it (linear values over 255) show: through the sRGB curve.
Rgba Encoded(u32 x, u32 y)
{
    auto curve = [](u32 v) {
        const double l = v / 255.0;
        const double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        return u32(std::lround(e * 255));
    };
    const Rgba c = Colour(x, y);
    return {curve(c.r), curve(c.g), curve(c.b), c.a};
}
Rgba Grey(u32 x, u32 y)
{
    const u32 v = x * 5 + y * 2;
    return {v, v, v, 255};
}
Rgba BlackWhite(u32 x, u32 y)
{
    const u32 v = (x + y) % 3 == 0 ? 255 : 0;
    return {v, v, v, 255};
}

struct BitmapDeleter
{
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Dib = std::unique_ptr<FIBITMAP, BitmapDeleter>;

Dib Allocate(u32 bpp, const std::function<Rgba(u32, u32)>& picture)
{
    Dib dib(FreeImage_Allocate(kWidth, kHeight, int(bpp), 0xFF0000, 0xFF00, 0xFF));
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 x = 0; x < kWidth; ++x) {
            const Rgba c = picture(x, y);
            RGBQUAD q{BYTE(c.b), BYTE(c.g), BYTE(c.r), BYTE(c.a)};
            FreeImage_SetPixelColor(dib.get(), x, kHeight - 1 - y, &q);
        }
    }
    return dib;
}

// The 8-bit picture of Palette().
Dib Indexed()
{
    Dib dib(FreeImage_Allocate(kWidth, kHeight, 8));
    RGBQUAD* palette = FreeImage_GetPalette(dib.get());
    for (u32 i = 0; i < 256; ++i) {
        const Rgba c = Entry(i);
        palette[i] = RGBQUAD{BYTE(c.b), BYTE(c.g), BYTE(c.r), 0};
    }
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 x = 0; x < kWidth; ++x) {
            BYTE i = BYTE((x + 3 * y) % 256);
            FreeImage_SetPixelIndex(dib.get(), x, kHeight - 1 - y, &i);
        }
    }
    return dib;
}

Dib GreyDib()
{
    Dib dib(FreeImage_Allocate(kWidth, kHeight, 8));
    RGBQUAD* palette = FreeImage_GetPalette(dib.get());
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 x = 0; x < kWidth; ++x) {
            BYTE v = BYTE(Grey(x, y).r);
            FreeImage_SetPixelIndex(dib.get(), x, kHeight - 1 - y, &v);
        }
    }
    return dib;
}

// Float RGB(A) of the picture's values over 255, all within 0..1.
Dib Float(bool alpha)
{
    Dib dib(FreeImage_AllocateT(alpha ? FIT_RGBAF : FIT_RGBF, kWidth, kHeight));
    for (u32 y = 0; y < kHeight; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib.get(), int(kHeight - 1 - y));
        for (u32 x = 0; x < kWidth; ++x) {
            const Rgba c = Colour(x, y);
            float* p = reinterpret_cast<float*>(line) + x * (alpha ? 4 : 3);
            p[0] = float(c.r) / 255, p[1] = float(c.g) / 255, p[2] = float(c.b) / 255;
            if (alpha) p[3] = float(c.a) / 255;
        }
    }
    return dib;
}

QByteArray Save(const Dib& dib, FREE_IMAGE_FORMAT fif, int flags = 0)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray out;
    if (dib && FreeImage_SaveToMemory(fif, dib.get(), memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        out = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    FreeImage_CloseMemory(memory);
    return out;
}

void Be32(QByteArray& b, u32 v)
{
    char d[4];
    qToBigEndian(v, d);
    b.append(d, 4);
}
void Le32(QByteArray& b, u32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}
void Be16(QByteArray& b, u32 v)
{
    b.append(char(v >> 8)).append(char(v));
}

// A multiple-image file holding one picture: the PNG's chunks between the MNG header and end.
QByteArray Mng()
{
    const QByteArray png = Save(Allocate(24, Colour), FIF_PNG);
    QByteArray header;
    for (u32 v : {kWidth, kHeight, 1u, 1u, 1u, 1u, 0u})
        Be32(header, v);
    QByteArray mng("\x8AMNG\r\n\x1A\n", 8);
    Be32(mng, u32(header.size()));
    const QByteArray body = "MHDR" + header;
    mng.append(body);
    // CRC-32 of type and data, as PNG chunks carry.
    auto crc = [](const QByteArray& bytes) {
        u32 c = 0xFFFFFFFFu;
        for (char ch : bytes) {
            c ^= u8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    Be32(mng, crc(body));
    mng.append(png.mid(8)); // IHDR ... IEND
    Be32(mng, 0);
    mng.append("MEND");
    Be32(mng, crc("MEND"));
    return mng;
}

// True colour in 24 planes, or 32 with alpha, stored.
QByteArray Ilbm(u32 planes)
{
    QByteArray header;
    Be16(header, kWidth), Be16(header, kHeight), Be32(header, 0);
    header.append(char(planes)).append(char(0)).append(char(0)).append(char(0));
    Be16(header, 0), header.append(char(1)).append(char(1)), Be16(header, kWidth),
        Be16(header, kHeight);
    QByteArray body;
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 p = 0; p < planes; ++p) {
            QByteArray plane((kWidth + 15) / 16 * 2, 0);
            for (u32 x = 0; x < kWidth; ++x) {
                const Rgba c = Colour(x, y);
                const u32 v = c.r | c.g << 8 | c.b << 16 | c.a << 24;
                if (v >> p & 1) plane[x / 8] = char(plane[x / 8] | 0x80 >> (x % 8));
            }
            body.append(plane);
        }
    }
    QByteArray form("ILBM");
    form.append("BMHD"), Be32(form, u32(header.size())), form.append(header);
    form.append("BODY"), Be32(form, u32(body.size())), form.append(body);
    QByteArray file("FORM");
    Be32(file, u32(form.size()));
    return file + form;
}

QByteArray Pcx24()
{
    QByteArray f(128, 0);
    const u32 line = (kWidth + 1) & ~1u; // even, as writers keep it
    f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = 8, f[8] = char(kWidth - 1), f[10] = char(kHeight - 1);
    f[65] = 3, f[66] = char(line);
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 p = 0; p < 3; ++p) {
            for (u32 x = 0; x < line; ++x) {
                const Rgba c = Colour(std::min(x, kWidth - 1), y);
                f.append(char(0xC1)).append(char(p == 0 ? c.r : p == 1 ? c.g : c.b));
            }
        }
    }
    return f;
}

// 16 colours packed 4 bits a pixel in one plane, which the library cannot identify.
QByteArray Pcx16()
{
    QByteArray f(128, 0);
    const u32 line = (kWidth + 3) / 4 * 2; // even
    f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = 4, f[8] = char(kWidth - 1), f[10] = char(kHeight - 1);
    for (u32 i = 0; i < 16; ++i) {
        const Rgba c = Entry(i);
        f[16 + 3 * i] = char(c.r), f[17 + 3 * i] = char(c.g), f[18 + 3 * i] = char(c.b);
    }
    f[65] = 1, f[66] = char(line);
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 b = 0; b < line; ++b) {
            u32 v = 0;
            for (u32 x = 2 * b; x < 2 * b + 2; ++x)
                v = v << 4 | (x < kWidth ? (x + 3 * y) % 16 : 0);
            f.append(char(0xC1)).append(char(v));
        }
    }
    return f;
}
Rgba Palette16(u32 x, u32 y)
{
    return Entry((x + 3 * y) % 16);
}

QByteArray SunRaster()
{
    QByteArray f;
    for (u32 v : {0x59A66A95u, kWidth, kHeight, 24u, 0u, 1u, 0u, 0u})
        Be32(f, v);
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 x = 0; x < kWidth; ++x) {
            const Rgba c = Colour(x, y);
            f.append(char(c.b)).append(char(c.g)).append(char(c.r));
        }
        if (kWidth * 3 % 2) f.append(char(0)); // rows are padded to 16 bits
    }
    return f;
}

QByteArray Xbm()
{
    QByteArray f = "#define t_width " + QByteArray::number(kWidth) + "\n#define t_height " +
                   QByteArray::number(kHeight) + "\nstatic char t_bits[] = {\n";
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 x0 = 0; x0 < kWidth; x0 += 8) {
            u32 v = 0;
            // Set bits are black (foreground), the least significant bit leftmost.
            for (u32 x = x0; x < std::min(x0 + 8, kWidth); ++x)
                v |= (BlackWhite(x, y).r ? 0u : 1u) << (x - x0);
            f.append("0x" + QByteArray::number(v, 16) + ",");
        }
    }
    f.append("};\n");
    return f;
}

// Bilevel PNM by hand (the library's writer stores white as 1, where the format means black).
QByteArray Pbm(bool raw)
{
    QByteArray f = (raw ? "P4\n" : "P1\n") + QByteArray::number(kWidth) + " " +
                   QByteArray::number(kHeight) + "\n";
    for (u32 y = 0; y < kHeight; ++y) {
        QByteArray packed((kWidth + 7) / 8, 0);
        for (u32 x = 0; x < kWidth; ++x) {
            const bool black = BlackWhite(x, y).r == 0;
            if (raw && black) packed[x / 8] = char(packed[x / 8] | 0x80 >> (x % 8));
            if (!raw) f.append(black ? "1 " : "0 ");
        }
        f.append(raw ? packed : QByteArray("\n"));
    }
    return f;
}

QByteArray Wbmp()
{
    QByteArray f("\0\0", 2);
    f.append(char(kWidth)).append(char(kHeight)); // below 128: one byte each
    for (u32 y = 0; y < kHeight; ++y) {
        QByteArray packed((kWidth + 7) / 8, 0);
        for (u32 x = 0; x < kWidth; ++x) {
            if (BlackWhite(x, y).r) packed[x / 8] = char(packed[x / 8] | 0x80 >> (x % 8));
        }
        f.append(packed);
    }
    return f;
}

// Made by hand: the library's writer leaks. One layer-less RGBA picture, stored channel by
// channel.
QByteArray Psd()
{
    QByteArray f("8BPS");
    Be16(f, 1), f.append(QByteArray(6, 0)), Be16(f, 4), Be32(f, kHeight), Be32(f, kWidth);
    Be16(f, 8), Be16(f, 3);             // 8 bits, RGB
    Be32(f, 0), Be32(f, 0), Be32(f, 0); // no colour mode data, resources, layers
    Be16(f, 0);                         // stored
    for (u32 channel = 0; channel < 4; ++channel) {
        for (u32 y = 0; y < kHeight; ++y) {
            for (u32 x = 0; x < kWidth; ++x) {
                const Rgba c = Colour(x, y);
                const u32 v[4] = {c.r, c.g, c.b, c.a};
                f.append(char(v[channel]));
            }
        }
    }
    return f;
}

// 8 bits through a full 256-entry colour map, as most writers store it.
QByteArray SunRaster256()
{
    QByteArray f;
    for (u32 v : {0x59A66A95u, kWidth, kHeight, 8u, 0u, 1u, 1u, 768u})
        Be32(f, v);
    for (u32 channel = 0; channel < 3; ++channel) {
        for (u32 i = 0; i < 256; ++i) {
            const Rgba c = Entry(i);
            f.append(char(channel == 0 ? c.r : channel == 1 ? c.g : c.b));
        }
    }
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 x = 0; x < kWidth; ++x)
            f.append(char((x + 3 * y) % 256));
        if (kWidth % 2) f.append(char(0));
    }
    return f;
}

// DXT1 blocks of one colour each, from the smooth picture's colour at the block's corner.
Rgba BlockColour(u32 x, u32 y)
{
    return Smooth(x & ~3u, y & ~3u);
}
QByteArray DdsDxt1()
{
    const u32 blocksWide = (kWidth + 3) / 4, blocksHigh = (kHeight + 3) / 4;
    QByteArray f("DDS ");
    // size, flags (caps, height, width, pixel format, linear size), height, width, linear size
    for (u32 v : {124u, 0x81007u, kHeight, kWidth, blocksWide * blocksHigh * 8, 0u, 0u})
        Le32(f, v);
    f.append(QByteArray(44, 0));
    for (u32 v : {32u, 0x4u, 0x31545844u /* DXT1 */, 0u, 0u, 0u, 0u, 0u, 0x1000u, 0u, 0u, 0u, 0u})
        Le32(f, v);
    for (u32 by = 0; by < blocksHigh; ++by) {
        for (u32 bx = 0; bx < blocksWide; ++bx) {
            const Rgba c = BlockColour(bx * 4, by * 4);
            const u32 packed = (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
            for (int k = 0; k < 2; ++k)
                f.append(char(packed)).append(char(packed >> 8));
            Le32(f, 0); // every pixel the first colour
        }
    }
    return f;
}

QByteArray Dds()
{
    QByteArray f("DDS ");
    // size, flags (caps, height, width, pitch, pixel format), height, width, pitch, depth, mips
    for (u32 v : {124u, 0x100Fu, kHeight, kWidth, kWidth * 4, 0u, 0u})
        Le32(f, v);
    f.append(QByteArray(44, 0));
    for (u32 v :
         {32u, 0x41u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x1000u, 0u, 0u, 0u, 0u})
        Le32(f, v);
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 x = 0; x < kWidth; ++x) {
            const Rgba c = Colour(x, y);
            f.append(char(c.b)).append(char(c.g)).append(char(c.r)).append(char(c.a));
        }
    }
    return f;
}

QByteArray Sgi()
{
    QByteArray f;
    Be16(f, 474), f.append(char(0)).append(char(1)), Be16(f, 3), Be16(f, kWidth), Be16(f, kHeight),
        Be16(f, 4);
    Be32(f, 0), Be32(f, 255);
    f.append(QByteArray(512 - f.size(), 0));
    for (u32 channel = 0; channel < 4; ++channel) {
        for (u32 row = 0; row < kHeight; ++row) { // bottom row first
            for (u32 x = 0; x < kWidth; ++x) {
                const Rgba c = Colour(x, kHeight - 1 - row);
                const u32 v[4] = {c.r, c.g, c.b, c.a};
                f.append(char(v[channel]));
            }
        }
    }
    return f;
}

struct Row
{
    const char* entry; // the short name of the format that reads it
    const char* name;  // what the file is
    std::function<QByteArray()> make;
    std::function<Rgba(u32, u32)> picture;
    bool alpha;    // the picture's alpha is expected in an alpha plane
    int tolerance; // per channel
};

struct Loaded
{
    QStringList bound;
    u32 width = 0, height = 0;
    bool hasAlpha = false;
    int worst = -1; // the largest channel difference, -1 when nothing loaded
    int worstAlpha = 0;
};

Loaded LoadAndCompare(ProviderManager& manager, const QString& path, const Row& row)
{
    Loaded out;
    Item* item = LocateItem(manager, path);
    if (!item) return out;
    item->GetProvider(2);
    for (ProviderInstance* i = item->FirstInstance(); i; i = i->NextInItem()) {
        QString name;
        i->GetProvider()->GetInfo(0, name);
        out.bound.append(name);
    }
    Image* image = LoadItemImage(*item);
    if (!image) return out;
    Surface* surface = image->GetCurrentFrame()->GetCurrentSurface();
    const Bitmap* display = surface->GetDC();
    out.width = display->Width(), out.height = display->Height();
    Bitmap* alpha = surface->GetAlphaDC();
    out.hasAlpha = alpha != nullptr;
    if (out.width == kWidth && out.height == kHeight) {
        out.worst = 0;
        for (u32 y = 0; y < kHeight; ++y) {
            const u8* line = display->ScanLine(y);
            for (u32 x = 0; x < kWidth; ++x) {
                const Rgba c = row.picture(x, y);
                const int d[3] = {int(line[4 * x + 2]) - int(c.r), int(line[4 * x + 1]) - int(c.g),
                                  int(line[4 * x]) - int(c.b)};
                for (int v : d)
                    out.worst = std::max(out.worst, std::abs(v));
                if (alpha && row.alpha)
                    out.worstAlpha =
                        std::max(out.worstAlpha, std::abs(int(alpha->ScanLine(y)[x]) - int(c.a)));
            }
        }
    }
    image->Release();
    return out;
}

} // namespace

TEST(FormatSurvey, EveryMakeableFormatLoadsThroughTheRegistryAsItsEntry)
{
    FreeImage_Initialise(FALSE);
    auto lib = [](std::function<Dib()> dib, FREE_IMAGE_FORMAT fif, int flags = 0) {
        return [dib, fif, flags] { return Save(dib(), fif, flags); };
    };
    auto rgb = [] { return Allocate(24, Colour); };
    auto smooth = [] { return Allocate(24, Smooth); };
    auto rgba = [] { return Allocate(32, Colour); };
    const Row rows[] = {
        {"Microsoft Windows Bitmap", "bmp", lib(rgb, FIF_BMP), Colour, false, 0},
        {"JPEG", "jpg", lib(smooth, FIF_JPEG, JPEG_QUALITYSUPERB), Smooth, false, 24},
        {"Multiple-image Network Graphics", "jng", lib(smooth, FIF_JNG), Smooth, false, 24},
        {"Multiple-image Network Graphics", "mng", Mng, Colour, false, 0},
        {"Amiga IFF (FORM ILBM)", "iff", [] { return Ilbm(24); }, Colour, false, 0},
        {"Amiga IFF (FORM ILBM)", "iff", [] { return Ilbm(32); }, Colour, true, 0},
        {"B/W Portable Bitmap Graphics", "pbm", [] { return Pbm(false); }, BlackWhite, false, 0},
        {"B/W Portable Bitmap Graphics/Raw", "pbm", [] { return Pbm(true); }, BlackWhite, false, 0},
        {"Grayscale Portable Bitmap Graphics", "pgm", lib(GreyDib, FIF_PGM, PNM_SAVE_ASCII), Grey,
         false, 0},
        {"Grayscale Portable Bitmap Graphics/Raw", "pgm", lib(GreyDib, FIF_PGMRAW), Grey, false, 0},
        {"RGB Portable Bitmap Graphics", "ppm", lib(rgb, FIF_PPM, PNM_SAVE_ASCII), Colour, false,
         0},
        {"RGB Portable Bitmap Graphics/Raw", "ppm", lib(rgb, FIF_PPMRAW), Colour, false, 0},
        {"ZSoft PCX", "pcx", Pcx24, Colour, false, 0},
        {"ZSoft PCX", "pcx", Pcx16, Palette16, false, 0},
        {"Portable Network Graphics", "png", lib(rgba, FIF_PNG), Colour, true, 0},
        {"Sun Raster", "ras", SunRaster, Colour, false, 0},
        {"Sun Raster", "ras", SunRaster256, Palette, false, 0},
        {"TrueVision Targa File", "tga", lib(rgba, FIF_TARGA), Colour, true, 0},
        {"Tagged Image File Format", "tif", lib(rgba, FIF_TIFF), Colour, true, 0},
        {"Wireless Bitmap", "wbmp", Wbmp, BlackWhite, false, 0},
        {"Adobe PhotoShop", "psd", Psd, Colour, true, 0},
        {"Pixel Map", "xpm", lib(rgb, FIF_XPM), Colour, false, 0},
        {"XBM", "xbm", Xbm, BlackWhite, false, 0},
        // Read by Vistrel's own codec, bound ahead of the library's entry.
        {"DDS", "dds", Dds, Colour, true, 0},
        {"DDS", "dds", DdsDxt1, BlockColour, false, 8},
        {"Graphics Interchange Format", "gif", lib(Indexed, FIF_GIF), Palette, false, 0},
        {"Radiance High Dynamic Range", "hdr", lib([] { return Float(false); }, FIF_HDR), Encoded,
         false, 2}, // the shared exponent rounds
        {"Silicon Graphics", "sgi", Sgi, Colour, true, 0},
        {"OpenEXR", "exr", lib([] { return Float(true); }, FIF_EXR), Encoded, true, 1},
        {"J2K", "j2k", lib(rgb, FIF_J2K, 1), Colour, false, 0},
        {"Jpeg 2000", "jp2", lib(rgb, FIF_JP2, 1), Colour, false, 0},
        {"PFM", "pfm", lib([] { return Float(false); }, FIF_PFM), Encoded, false, 1},
    };
    TempDir temp;
    ProviderManager* manager = CreateProviderManager();
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.entry) + " (" + row.name + ")");
        const QByteArray bytes = row.make();
        ASSERT_FALSE(bytes.isEmpty());
        const QString file = QString::number(index++) + "." + row.name;
        temp.WriteFile(file, bytes);
        const Loaded got = LoadAndCompare(*manager, temp / file, row);
        EXPECT_TRUE(got.bound.contains(row.entry)) << got.bound.join(", ").toStdString();
        ASSERT_EQ(got.width, kWidth);
        ASSERT_EQ(got.height, kHeight);
        EXPECT_LE(got.worst, row.tolerance);
        EXPECT_EQ(got.hasAlpha, row.alpha);
        EXPECT_EQ(got.worstAlpha, 0);
    }
    manager->Release();
    FreeImage_DeInitialise();
}

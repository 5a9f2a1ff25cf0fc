#pragma once
// Level 0 of a converted file decoded back into 0xAARRGGBB words, and its error against the
// picture it was made from.

#include "framework/types.h"

#include <QString>

#include <vector>

struct DecodedLevel
{
    u32 width = 0;
    u32 height = 0;
    std::vector<u32> pixels; // 0xAARRGGBB, rows packed
};

// A DDS file with DXT1 or DXT5 blocks behind the 128-byte header, decoded with Vistrel's block
// decoder. False, with the reason in why, for anything else (a DX10 header included).
bool DecodeDdsLevelZero(const QString& path, DecodedLevel& out, QString& why);

// A texture file read through the texture codec's loader, as the viewer shows it.
bool DecodeTextureLevelZero(const QString& path, DecodedLevel& out, QString& why);

// PSNR figures in dB (peak 255, 99 for no error; RGB: squared error over the three channels).
struct LevelError
{
    double rgbDb = 0;            // every pixel
    double rgbVisibleDb = 0;     // the pixels whose source alpha is 128 or more
    double rgbOpaqueBlockDb = 0; // the 4 x 4 blocks whose 16 source pixels all have alpha >= 128
    double alphaDb = 0;          // the alpha channel of every pixel
    double alphaBitMatch = 0;    // share of pixels on the same side of alpha 128 as the source
};

// Decoded against source, both width x height pixels with packed rows.
LevelError CompareLevel(const u32* source, const u32* decoded, u32 width, u32 height);

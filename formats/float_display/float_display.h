#pragma once
// Floating-point samples made into the bytes a screen shows: values within 0..1 as stored
// (linear light through the sRGB curve), brighter pictures tone-mapped. Shared by the confined
// decoder process (the library's floating-point pictures) and Vistrel's own readers (floating-
// point and BC6H textures), so that both show the same picture the same way. Plain C++: no Qt,
// no display.

#include "framework/types.h"

#include <array>
#include <cmath>

// How a picture's floating-point samples relate to what a screen shows.
enum class FloatTransfer
{
    kLinear,         // linear light: encoded with the sRGB curve for display
    kDisplayEncoded, // already encoded for display: only scaled to 8 bits
};

// Turns 0..1 values into bytes: round(255 x encoded value). Rather than evaluating the sRGB curve
// per sample, it keeps the linear value at which each byte starts and finds a value's byte from a
// coarse table and those thresholds, which gives the curve's exactly rounded result.
class FloatByteEncoder
{
public:
    explicit FloatByteEncoder(FloatTransfer transfer);

    // value within 0..1.
    u8 operator()(double value) const
    {
        return Search(value, m_bucket[int(value * (kBuckets - 1))]);
    }

    // The encoder of a transfer, built once and shared (safe to use from any thread).
    static const FloatByteEncoder& For(FloatTransfer transfer);

private:
    static constexpr int kBuckets = 4096;

    u8 Search(double value, u8 from) const
    {
        int k = from;
        while (k < 255 && value >= m_start[k + 1])
            ++k;
        return u8(k);
    }

    std::array<double, 256> m_start{};
    std::array<u8, kBuckets> m_bucket{};
};

// Alpha is linear: 0..1 scaled to a byte, NaN and negative values 0, anything above 1 255.
u8 FloatAlphaByte(double value);

// Raises brightest to value when value is finite and brighter: a picture's white is its
// brightest finite colour sample.
inline void NoteBrightest(double& brightest, double value)
{
    if (value > brightest && std::isfinite(value)) brightest = value;
}

// Values above 1 are tone-mapped with the extended Reinhard operator applied to each pixel's
// brightest channel V:
//     V' = V (1 + V / W^2) / (1 + V),  W = the picture's brightest finite value,
// and all its channels scaled by V' / V. At W = 1 the operator is the identity, so it starts
// smoothly where a picture first exceeds 1; the brightest pixel maps to exactly 1; dark values
// keep nearly their slope (V' ~ V for small V), so shadows are not lifted the way logarithmic
// operators lift them; and scaling all channels alike keeps hues and never pushes a channel past
// 1 (the operator on luminance would clip saturated colours). The result is then encoded like
// any 0..1 value.
class FloatToneMap
{
public:
    // brightest: the picture's brightest finite colour sample (NoteBrightest).
    explicit FloatToneMap(double brightest);

    // Makes one pixel's colour samples displayable within 0..1: NaN and negative samples are
    // black, anything above the white (infinity too) is the white, then the tone map.
    void Apply(double& r, double& g, double& b) const;

private:
    bool m_toneMap;
    double m_ceiling;
    double m_inverseWhiteSquared;
};

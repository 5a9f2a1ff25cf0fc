/*
 * Implements the byte encoders and the tone map that the header declares. Each encoder builds its
 * table of byte thresholds once, either directly for display-encoded data or through the inverse
 * sRGB curve for linear data. It then fills its coarse bucket table by searching from byte 0. The
 * tone map clamps each sample first, then scales all of a pixel's channels by one shared factor.
 */
#include "formats/float_display/float_display.h"

#include <algorithm>
#include <limits>

namespace {

double SrgbToLinear(double e)
{
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

// A sample made safe: NaN and negative values are black, anything above ceiling (infinity too)
// is ceiling.
double Clamp(double value, double ceiling)
{
    return value > 0 ? std::min(value, ceiling) : 0;
}

} // namespace

FloatByteEncoder::FloatByteEncoder(FloatTransfer transfer)
{
    // Byte 0 starts at minus infinity, so Search never steps below it. Byte k starts halfway
    // between k-1 and k; for example, byte 1 starts at 0.5/255 encoded, which is about 0.00196.
    m_start[0] = -std::numeric_limits<double>::infinity();
    for (int k = 1; k < 256; ++k) {
        const double encoded = (k - 0.5) / 255.0;
        m_start[k] = transfer == FloatTransfer::kDisplayEncoded ? encoded : SrgbToLinear(encoded);
    }
    // Each bucket holds the byte of its lower edge. Because operator() truncates value x 4095, it
    // always lands on a bucket at or below the value, so searching upward from it finds the
    // correct byte.
    for (int i = 0; i < kBuckets; ++i)
        m_bucket[i] = Search(double(i) / (kBuckets - 1), 0);
}

const FloatByteEncoder& FloatByteEncoder::For(FloatTransfer transfer)
{
    static const FloatByteEncoder linear(FloatTransfer::kLinear);
    static const FloatByteEncoder encoded(FloatTransfer::kDisplayEncoded);
    return transfer == FloatTransfer::kLinear ? linear : encoded;
}

u8 FloatAlphaByte(double value)
{
    if (!(value > 0)) return 0;
    if (value >= 1) return 255;
    return u8(value * 255 + 0.5);
}

// For a brightest value of 1 or less, the tone map is off and the ceiling is 1, so samples are
// only clamped.
FloatToneMap::FloatToneMap(double brightest)
    : m_toneMap(brightest > 1), m_ceiling(brightest > 1 ? brightest : 1),
      m_inverseWhiteSquared(brightest > 1 ? 1 / (brightest * brightest) : 0)
{
}

void FloatToneMap::Apply(double& r, double& g, double& b) const
{
    r = Clamp(r, m_ceiling);
    g = Clamp(g, m_ceiling);
    b = Clamp(b, m_ceiling);
    if (!m_toneMap) return;
    const double v = std::max({r, g, b});
    if (v > 0) {
        // This equals V'/V from the header's formula. At v = W the scale is 1/W, so the brightest
        // channel becomes exactly 1.
        const double scale = (1 + v * m_inverseWhiteSquared) / (1 + v);
        r = std::min(r * scale, 1.0);
        g = std::min(g * scale, 1.0);
        b = std::min(b * scale, 1.0);
    }
}

/*
 * Tests how ImageDesc derives pitch, size and pixel offsets from width, height, stored pitch and
 * pixel format. It also keeps its own copies of palette and format, judges validity and equality,
 * fills gaps from another description, copies the overlapping block between two pictures and names
 * channel layouts.
 */
#include "image/image_desc.h"

#include <gtest/gtest.h>

namespace {

// Masks for red, green and blue with no alpha; kIndexed8 has no masks, so it needs a palette to be
// valid.
const PixelFormat kRgb24(24, 0xFF0000, 0xFF00, 0xFF, 0);
const PixelFormat kIndexed8(8, 0, 0, 0, 0);

} // namespace

TEST(ImageDescTest, PitchSizeAndOffset)
{
    // With a stored pitch of 0, GetPitch derives 3 × 24 / 8 = 9 bytes, while GetSize uses the
    // stored pitch and gives 0.
    ImageDesc desc(3, 2, 0, &kRgb24, nullptr);
    EXPECT_EQ(desc.GetPitch(), 9u);
    EXPECT_EQ(desc.GetSize(), 0u);
    // With pitch 12 the size is 12 × 2 = 24, and pixel (2, 1) lies at 1 × 12 + 2 × 3 = 18.
    desc.Set(3, 2, 12, &kRgb24, nullptr);
    EXPECT_EQ(desc.GetPitch(), 12u);
    EXPECT_EQ(desc.GetSize(), 24u);
    EXPECT_EQ(desc.GetPixelOffset(2, 1), 18u);
    EXPECT_EQ(ImageDesc().GetPitch(), 0u);

    const PixelFormat nibbles(4, 0, 0, 0, 0);
    u32 rest = 0;
    // For a 4-bit format the offset comes back in whole bytes, with the leftover bits in rest.
    EXPECT_EQ(ImageDesc(5, 5, 4, &nibbles, nullptr).GetPixelOffset(3, 2, &rest), 10u);
    EXPECT_EQ(rest, 4u);
    // 64-bit products.
    EXPECT_EQ(ImageDesc(1, 0xFFFFFFFFu, 0xFFFFFFFFu, &kRgb24, nullptr).GetSize(),
              u64(0xFFFFFFFFu) * 0xFFFFFFFFu);
}

TEST(ImageDescTest, KeepsPrivateCopies)
{
    GrPalette palette(0, 2);
    palette.SetEntry(1, 0xABCDEF);
    PixelFormat format = kIndexed8;
    ImageDesc desc(4, 4, 4, &format, &palette);
    ASSERT_NE(desc.GetPalette(), nullptr);
    EXPECT_NE(desc.GetPalette(), &palette);
    EXPECT_NE(desc.GetPixelFormat(), &format);
    // Changing the originals after construction leaves the description's palette entry and bit
    // count as they were.
    palette.SetEntry(1, 0);
    format.SetBitCount(4);
    u32 colour = 0;
    desc.GetPalette()->GetEntry(1, &colour);
    EXPECT_EQ(colour, 0xABCDEFu);
    EXPECT_EQ(desc.GetPixelFormat()->BitsPerPixel(), 8u);

    // The copy gets a palette of its own yet compares equal, since Equals compares contents, not
    // pointers; dropping its palette makes them differ.
    ImageDesc copy(desc);
    EXPECT_NE(copy.GetPalette(), desc.GetPalette());
    EXPECT_TRUE(copy.Equals(&desc));
    copy.SetPalette(nullptr);
    EXPECT_EQ(copy.GetPalette(), nullptr);
    EXPECT_FALSE(copy.Equals(&desc));
}

TEST(ImageDescTest, ValidityAndEquality)
{
    GrPalette palette(0, 2);
    // A maskless 8-bit format needs a palette; a masked one needs none, but every description
    // needs a non-zero pitch and width and a format.
    EXPECT_FALSE(ImageDesc(2, 2, 2, &kIndexed8, nullptr).IsValid());
    EXPECT_TRUE(ImageDesc(2, 2, 2, &kIndexed8, &palette).IsValid());
    EXPECT_TRUE(ImageDesc(2, 2, 6, &kRgb24, nullptr).IsValid());
    EXPECT_FALSE(ImageDesc(2, 2, 0, &kRgb24, nullptr).IsValid());
    EXPECT_FALSE(ImageDesc(0, 2, 6, &kRgb24, nullptr).IsValid());
    EXPECT_FALSE(ImageDesc(2, 2, 6, nullptr, nullptr).IsValid());

    GrPalette other(palette);
    // One differing palette entry makes otherwise equal descriptions unequal.
    other.SetEntry(1, 0x010101);
    const ImageDesc a(2, 2, 2, &kIndexed8, &palette);
    const ImageDesc b(2, 2, 2, &kIndexed8, &other);
    EXPECT_FALSE(a.Equals(&b));
    EXPECT_TRUE(ImageDesc::Equals(nullptr, nullptr));
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_TRUE(a.NotEquals(&b));
    EXPECT_FALSE(ImageDesc(2, 2, 6, &kRgb24, nullptr).Equals(&a));
}

TEST(ImageDescTest, CompleteFillsOnlyWhatIsMissing)
{
    GrPalette palette(0, 2);
    ImageDesc other(7, 5, 0, &kIndexed8, &palette);
    ImageDesc desc;
    desc.Complete(other);
    EXPECT_EQ(desc.GetWidth(), 7u);
    EXPECT_EQ(desc.GetHeight(), 5u);
    EXPECT_EQ(desc.GetStoredPitch(), 7u); // the other's pitch is 0 too: the row size
    ASSERT_NE(desc.GetPalette(), nullptr);
    EXPECT_TRUE(desc.GetPixelFormat()->Equals(kIndexed8));

    ImageDesc own(3, 0, 16, &kRgb24, nullptr);
    own.Complete(other);
    EXPECT_EQ(own.GetWidth(), 3u);
    EXPECT_EQ(own.GetHeight(), 5u);
    EXPECT_EQ(own.GetStoredPitch(), 16u);
    EXPECT_TRUE(own.GetPixelFormat()->Equals(kRgb24)); // a format is kept
}

TEST(ImageDescTest, CopyPixelsTakesTheSharedBlock)
{
    const PixelFormat gray(8, 0, 0, 0, 0xFF);
    const u8 src[3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    u8 dst[4 * 2] = {};
    const ImageDesc s(3, 3, 3, &gray, nullptr);
    const ImageDesc d(4, 2, 4, &gray, nullptr);
    // The block is what remains right of and below both origins: source from (1, 1) has 2 × 2 left
    // and destination from (2, 0) also 2 × 2, so 5, 6 and 8, 9 land in columns 2 and 3 of both
    // rows.
    EXPECT_TRUE(d.CopyPixels(2, 0, dst, s, 1, 1, src));
    const u8 expected[8] = {0, 0, 5, 6, 0, 0, 8, 9};
    EXPECT_EQ(std::vector<u8>(dst, dst + 8), std::vector<u8>(expected, expected + 8));
    // Offsets beyond the pictures copy nothing rather than a wrapped block.
    u8 untouched[8] = {};
    // Offsets past either picture still return true.
    EXPECT_TRUE(d.CopyPixels(9, 0, untouched, s, 0, 0, src));
    EXPECT_TRUE(d.CopyPixels(0, 0, untouched, s, 0, 7, src));
    EXPECT_EQ(std::vector<u8>(untouched, untouched + 8), std::vector<u8>(8, 0));
}

TEST(ImageDescTest, LayoutTextNamesEveryChannelLowestBitFirst)
{
    const struct
    {
        PixelFormat format;
        const char* text;
    } cases[] = {
        {PixelFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), "B8:G8:R8"},
        {PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), "B8:G8:R8:A8"},
        {PixelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0), "B8:G8:R8:X8"},
        {PixelFormat(16, 0xF800, 0x7E0, 0x1F, 0), "B5:G6:R5"},
        {PixelFormat(16, 0x7C00, 0x3E0, 0x1F, 0), "B5:G5:R5:X1"},
        {PixelFormat(16, 0xF00, 0xF0, 0xF, 0xF000), "B4:G4:R4:A4"},
        {PixelFormat(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), "B10:G10:R10:A2"},
        // Unused bits between channels.
        {PixelFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0), "X8:B8:G8:R8"},
        // Greyscale and floating-point sources carry no masks.
        {PixelFormat(16, 0, 0, 0, 0), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Channels are listed from bit 0 upward, with X for unused bits; e.g. masks 0x7C00, 0x3E0
        // and 0x1F leave bit 15, shown as X1, and a format with no masks gives an empty string.
        EXPECT_EQ(PixelLayoutText(ImageDesc(1, 1, 0, &c.format, nullptr)),
                  QString::fromLatin1(c.text));
    }
}

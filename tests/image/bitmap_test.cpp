/*
 * Tests that Bitmap::Adopt maps a memfd's bytes as pixels only when seals stop the file from
 * changing and it holds enough bytes for the requested shape. Writes through the mapping stay in
 * the bitmap. MemFile owns a memfd, fills it with Pattern's bytes and adds seals. The tests then
 * adopt its descriptor, compare the mapped bytes with the originals and read the file back to see
 * it unchanged. The Surface tests check that AdoptBits gives the same headers, pixels and
 * compositing as Create followed by a copy, and that a refused bitmap leaves the surface with no
 * bitmaps.
 */
#include "image/bitmap.h"
#include "image/surface.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Seals against any change of size or bytes and against further sealing; the refusal cases below
// each drop one of the write or shrink seals.
constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// Bytes that differ from their neighbours and from the page before, so that an offset or row
// mistake shows.
std::vector<u8> Pattern(u64 count)
{
    std::vector<u8> bytes(count);
    for (u64 i = 0; i < count; ++i)
        bytes[i] = u8(i * 7 + i / 4093 + 1);
    return bytes;
}

// A memfd holding bytes, with the given seals (0: none).
class MemFile
{
public:
    // On a failed create, short write or failed seal the descriptor ends at -1, which every test
    // asserts against before adopting; empty bytes write nothing and leave a zero-length file.
    MemFile(const std::vector<u8>& bytes, int seals)
        : m_fd(memfd_create("bitmap-test", MFD_CLOEXEC | MFD_ALLOW_SEALING))
    {
        if (m_fd < 0) return;
        if (!bytes.empty() && pwrite(m_fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            Close();
        else if (seals && fcntl(m_fd, F_ADD_SEALS, seals) != 0)
            Close();
    }
    ~MemFile() { Close(); }
    // Copying is deleted so that only one object closes the descriptor.
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    int Fd() const { return m_fd; }
    // Reads from offset 0; a short read returns an empty vector, so a comparison with the expected
    // bytes fails.
    std::vector<u8> Read(u64 count) const
    {
        std::vector<u8> bytes(count);
        if (pread(m_fd, bytes.data(), count, 0) != ssize_t(count)) bytes.clear();
        return bytes;
    }
    // Resetting to -1 makes a second call, such as the destructor after an explicit Close, do
    // nothing.
    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

} // namespace

TEST(BitmapTest, AdoptMapsTheFilesPixelsAndKeepsWritesToItself)
{
    struct Case
    {
        const char* name;
        u32 width, height, bitsPerPixel;
        u64 tail; // bytes in the file after the pixels
    };
    // The third case spans many pages: 1111 × 1013 × 4 = 4,501,772 bytes, which with 4096-byte
    // pages ends 268 bytes into the last page, followed by 333 more.
    const Case cases[] = {
        {"32-bit, file exactly the pixels", 5, 3, 32, 0},
        {"8-bit, with bytes after the pixels", 7, 3, 8, 100},
        {"32-bit over many pages, pixels ending inside a page", 1111, 1013, 32, 333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole bytes per pixel, e.g. 7 × 3 × 1 = 21 for the 8-bit case, so the tail lies past
        // ByteCount and must not be taken as pixels.
        const u64 pixelBytes = u64(c.width) * c.height * (c.bitsPerPixel / 8);
        const std::vector<u8> original = Pattern(pixelBytes + c.tail);
        MemFile file(original, kAllSeals);
        ASSERT_GE(file.Fd(), 0);

        std::unique_ptr<Bitmap> bitmap =
            Bitmap::Adopt(c.width, c.height, c.bitsPerPixel, file.Fd());
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), c.width);
        EXPECT_EQ(bitmap->Height(), c.height);
        EXPECT_EQ(bitmap->BitsPerPixel(), c.bitsPerPixel);
        ASSERT_EQ(bitmap->ByteCount(), pixelBytes);
        EXPECT_EQ(std::memcmp(bitmap->Bits(), original.data(), pixelBytes), 0);
        // The file's first row is the picture's bottom row.
        EXPECT_EQ(bitmap->ScanLine(c.height - 1), bitmap->Bits());

        // Every page written: the bitmap keeps the writes, the file and a second bitmap over it
        // do not see them.
        for (u64 i = 0; i < pixelBytes; ++i)
            bitmap->Bits()[i] = u8(~original[i]);
        EXPECT_EQ(file.Read(original.size()), original);
        std::unique_ptr<Bitmap> second =
            Bitmap::Adopt(c.width, c.height, c.bitsPerPixel, file.Fd());
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(std::memcmp(second->Bits(), original.data(), pixelBytes), 0);

        // The bitmap does not need the descriptor.
        file.Close();
        // After the close, the first mapping still holds its inverted bytes and the second the
        // originals.
        for (u64 i = 0; i < pixelBytes; ++i)
            ASSERT_EQ(bitmap->Bits()[i], u8(~original[i])) << i;
        EXPECT_EQ(std::memcmp(second->Bits(), original.data(), pixelBytes), 0);
    }
}

TEST(BitmapTest, AdoptRefusesFilesThatCouldChangeOrAreTooShortAndBadShapes)
{
    // A 4 × 6 picture at 32 bits needs 96 bytes, which this provides exactly, so the
    // one-byte-short case has 95; each case breaks a single requirement while the others hold.
    const std::vector<u8> bytes = Pattern(4 * 6 * 4);
    struct Case
    {
        const char* name;
        std::vector<u8> contents;
        int seals;
        u32 width, height, bitsPerPixel;
    };
    const Case cases[] = {
        {"not sealed", bytes, 0, 4, 6, 32},
        {"not sealed against writing", bytes, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL, 4, 6, 32},
        {"not sealed against shrinking", bytes, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SEAL, 4, 6, 32},
        {"one byte short", std::vector<u8>(bytes.begin(), bytes.end() - 1), kAllSeals, 4, 6, 32},
        {"empty", {}, kAllSeals, 4, 6, 32},
        {"24 bits", bytes, kAllSeals, 4, 6, 24},
        {"zero width", bytes, kAllSeals, 0, 6, 32},
        {"side above the largest", bytes, kAllSeals, Bitmap::kMaxSide + 1, 1, 8},
        {"too many pixels", bytes, kAllSeals, Bitmap::kMaxSide, Bitmap::kMaxSide, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemFile file(c.contents, c.seals);
        ASSERT_GE(file.Fd(), 0);
        EXPECT_EQ(Bitmap::Adopt(c.width, c.height, c.bitsPerPixel, file.Fd()), nullptr);
    }
    // A negative descriptor is refused without any file.
    EXPECT_EQ(Bitmap::Adopt(4, 6, 32, -1), nullptr);

    // An ordinary file cannot be sealed at all.
    TempDir dir;
    const QString path = dir.WriteFile(
        QStringLiteral("pixels"),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Bitmap::Adopt(4, 6, 32, fd), nullptr);
    close(fd);
}

TEST(SurfaceTest, AdoptBitsMatchesCreateAndCopy)
{
    const u32 width = 9;
    const u32 height = 5;
    // 9 × 5 pixels at 4 bytes each gives 180 bytes, adopted once per alpha setting from the same
    // sealed file.
    const std::vector<u8> pixels = Pattern(u64(width) * height * 4);
    MemFile file(pixels, kAllSeals);
    ASSERT_GE(file.Fd(), 0);

    for (const bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha ? "with alpha" : "without alpha");
        Surface copied;
        ASSERT_TRUE(copied.Create(width, height, withAlpha));
        std::memcpy(copied.LockBits(), pixels.data(), pixels.size());
        copied.UnlockBits();

        Surface adopted;
        ASSERT_TRUE(adopted.Create(2, 2, false)); // replaced whole
        ASSERT_TRUE(adopted.AdoptBits(Bitmap::Adopt(width, height, 32, file.Fd()), withAlpha));
        // Headers are compared as raw bytes, so every field must match, not only the sizes.
        EXPECT_EQ(std::memcmp(&adopted.GetDisplayHeader(), &copied.GetDisplayHeader(),
                              sizeof(BitmapInfoHeader)),
                  0);
        EXPECT_EQ(std::memcmp(&adopted.GetAlphaHeader(), &copied.GetAlphaHeader(),
                              sizeof(BitmapInfoHeader)),
                  0);
        ASSERT_EQ(adopted.GetDC()->ByteCount(), copied.GetDC()->ByteCount());
        EXPECT_EQ(std::memcmp(adopted.LockBits(), copied.LockBits(), pixels.size()), 0);
        ASSERT_EQ(adopted.GetAlphaDC() != nullptr, withAlpha);
        if (withAlpha) {
            // The adopted surface's alpha plane starts at zero for every pixel.
            for (u32 i = 0; i < width * height; ++i)
                ASSERT_EQ(adopted.LockAlpha()[i], 0) << i;
            // The composite reads the mapped pixels like any others.
            std::memset(adopted.LockAlpha(), 200, u64(width) * height);
            std::memset(copied.LockAlpha(), 200, u64(width) * height);
            ASSERT_TRUE(adopted.Composite(false));
            ASSERT_TRUE(copied.Composite(false));
            EXPECT_EQ(std::memcmp(adopted.GetCompositeDC()->Bits(), copied.GetCompositeDC()->Bits(),
                                  pixels.size()),
                      0);
        }
        // Filling the adopted pixels leaves the file as it was, so the second pass adopts the same
        // original bytes.
        std::memset(adopted.LockBits(), 0x5A, pixels.size());
        EXPECT_EQ(file.Read(pixels.size()), pixels);
    }
}

TEST(SurfaceTest, AdoptBitsRefusesMissingAndEightBitBitmapsAndLeavesNoBitmaps)
{
    Surface surface;
    ASSERT_TRUE(surface.Create(3, 3, true));
    // A refused AdoptBits, given null or an 8-bit bitmap, still clears what Create made: no
    // display or alpha bitmap and a zero-width header.
    EXPECT_FALSE(surface.AdoptBits(nullptr, false));
    EXPECT_EQ(surface.GetDC(), nullptr);
    EXPECT_EQ(surface.GetAlphaDC(), nullptr);
    EXPECT_EQ(surface.GetDisplayHeader().biWidth, 0);

    // Created again because the failed call cleared the first surface.
    ASSERT_TRUE(surface.Create(3, 3, true));
    EXPECT_FALSE(surface.AdoptBits(Bitmap::Create(3, 3, 8), true));
    EXPECT_EQ(surface.GetDC(), nullptr);
    EXPECT_EQ(surface.GetAlphaDC(), nullptr);
}

// Stepping through a picture's mip levels and its faces, slices or pages: the Image menu's
// commands and their accelerators wherever the focus is, what the view shows, what the status
// bar says and when the commands are enabled.

#include "app/image_view.h"
#include "app/main_frame.h"
#include "app/main_status_bar.h"
#include "app/vistrel_app.h"
#include "browser/file_list_view.h"
#include "browser/folder_tree_view.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"
#include "convert/convert_dialog.h"
#include "formats/texture/texture_codec.h"
#include "framework/memory_stream.h"
#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"
#include "support/temp_dir.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <numbers>

namespace {
void Le32(QByteArray& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char(v >> (8 * i)));
}

// Level l of the texture is filled with kLevelColours[l] (0xRRGGBB).
constexpr u32 kLevelColours[] = {0xFF0000, 0x00FF00, 0x0000FF};

// An 8 x 4 texture of 32-bit pixels with its three levels (8 x 4, 4 x 2, 2 x 1).
QByteArray ThreeLevelTexture()
{
    QByteArray f;
    for (u32 v : {1u, 4u, 0u, 3u, 8u, 4u})
        Le32(f, v);
    f.append(QByteArray(59 - f.size(), 0));
    for (u32 level = 0; level < 3; ++level)
        for (u32 i = 0; i < (8u >> level) * (4u >> level); ++i)
            Le32(f, kLevelColours[level]);
    return f;
}

// The colour of face f, level l of the cube map: red tells the face, green the level.
u32 CubeColour(u32 face, u32 level)
{
    return (10 * (face + 1)) << 16 | (100 * level) << 8 | 0x80;
}

// A cube map of 4 x 4 faces with three levels each, 32-bit pixels.
QByteArray CubeMap()
{
    QByteArray f("DDS ");
    for (u32 v : {124u, 0x21007u, 4u, 4u, 0u, 0u, 3u})
        Le32(f, v);
    f.append(QByteArray(44, 0));
    for (u32 v : {32u, 0x41u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x401008u,
                  0xFE00u, 0u, 0u, 0u})
        Le32(f, v);
    for (u32 face = 0; face < 6; ++face)
        for (u32 level = 0; level < 3; ++level)
            for (u32 i = 0; i < (4u >> level) * (4u >> level); ++i)
                Le32(f, 0xFF000000u | CubeColour(face, level));
    return f;
}

// A library bitmap of one colour: 24-bit, or 8-bit with that colour as palette entry 0.
FIBITMAP* Filled(int width, int height, int bits, u32 colour)
{
    FIBITMAP* dib = FreeImage_Allocate(width, height, bits);
    RGBQUAD quad{BYTE(colour), BYTE(colour >> 8), BYTE(colour >> 16), 0};
    if (bits == 8) {
        FreeImage_GetPalette(dib)[0] = quad;
    } else {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                FreeImage_SetPixelColor(dib, x, y, &quad);
    }
    return dib;
}

// Writes the pages with the library's page writer.
void WritePages(FREE_IMAGE_FORMAT fif, const QString& path, std::initializer_list<FIBITMAP*> pages)
{
    FIMULTIBITMAP* file =
        FreeImage_OpenMultiBitmap(fif, path.toUtf8().constData(), TRUE, FALSE, TRUE);
    ASSERT_NE(file, nullptr);
    for (FIBITMAP* page : pages) {
        FreeImage_AppendPage(file, page);
        FreeImage_Unload(page);
    }
    ASSERT_TRUE(FreeImage_CloseMultiBitmap(file));
}

// How a step is made: a command sent through the router, or its keys pressed where the focus is.
enum class Via
{
    kCommand,
    kKeysInList,
    kKeysInView,
    kKeysInTree,
};

struct Step
{
    u32 command;
    Via via;
    // What is shown afterwards.
    int frame, level;
    int width, height;
    const char* dimensions; // the dimensions pane
    u32 centre;             // the colour at the pane's centre (0xRRGGBB), 0 for unchecked
};

struct Case
{
    const char* file;
    bool levels, frames; // the level and frame commands are enabled
    std::vector<Step> steps; // the first: as the file is shown
};

class LevelsTest : public testing::Test
{
protected:
    LevelsTest() : m_previousDir(QDir::currentPath())
    {
        m_dir.WriteFile(QStringLiteral("levels.t"), ThreeLevelTexture());
        m_dir.WriteFile(QStringLiteral("cube.dds"), CubeMap());
        WritePages(FIF_TIFF, m_dir / "pages.tif",
                   {Filled(8, 6, 24, 0xFF0000), Filled(4, 2, 24, 0x0000FF)});
        // The second frame covers a corner of the first only: shown as the animation shows it,
        // it keeps the whole animation's size.
        WritePages(FIF_GIF, m_dir / "moving.gif",
                   {Filled(8, 6, 8, 0xFF0000), Filled(4, 2, 8, 0x0000FF)});
        QDir::setCurrent(m_dir.Path());
    }
    ~LevelsTest() override
    {
        m_app.reset();
        QDir::setCurrent(m_previousDir);
    }

    void Start(const QString& file = QStringLiteral("levels.t"))
    {
        m_app = std::make_unique<CVistrelApp>();
        ASSERT_TRUE(m_app->InitInstance({m_dir / file}));
        Settle();
        ASSERT_NE(m_app->GetMainFrame(), nullptr);
        QApplication::setActiveWindow(&Frame());
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    CMainFrame& Frame() const { return *m_app->GetMainFrame(); }
    CImageView& View() const { return *Frame().GetImageView(); }
    CommandRouter& Router() const { return *m_app->GetCommandRouter(); }

    void Press(u32 command, QWidget* focus)
    {
        focus->setFocus(Qt::OtherFocusReason);
        Settle();
        const bool level = command == cmd::kNextLevel || command == cmd::kPrevLevel;
        const bool next = command == cmd::kNextLevel || command == cmd::kNextFrame;
        const Qt::KeyboardModifiers modifiers =
            level ? Qt::AltModifier : Qt::AltModifier | Qt::ShiftModifier;
        QTest::keyClick(focus, next ? Qt::Key_PageDown : Qt::Key_PageUp, modifiers);
        Settle();
    }

    void Check(const Step& step)
    {
        Image* image = View().GetImage();
        ASSERT_NE(image, nullptr);
        int frame = 0;
        for (::Frame* cursor = nullptr; image->NextFrame(cursor); ++frame)
            if (cursor == image->GetCurrentFrame()) break;
        EXPECT_EQ(frame, step.frame);
        ::Frame* current = image->GetCurrentFrame();
        ASSERT_NE(current, nullptr);
        int level = 0;
        for (Surface* cursor = nullptr; current->NextSurface(cursor); ++level)
            if (cursor == current->GetCurrentSurface()) break;
        EXPECT_EQ(level, step.level);
        Size size;
        ASSERT_TRUE(image->GetSize(size));
        EXPECT_EQ(size.cx, step.width);
        EXPECT_EQ(size.cy, step.height);

        Router().UpdateAll();
        CMainStatusBar& status = *Frame().GetStatusBar();
        EXPECT_EQ(status.GetPaneText(status.CommandToIndex(CMainStatusBar::kPaneDimensions))
                      .toStdString(),
                  step.dimensions);

        if (step.centre) {
            View().repaint();
            const Bitmap* pane = View().GetOffscreenBitmap();
            ASSERT_NE(pane, nullptr);
            // Memory row 0 is the pane's bottom row; the centre is the same either way round.
            const u8* p = pane->ScanLine(pane->Height() / 2) + pane->Width() / 2 * 4;
            EXPECT_EQ(u32(p[2]) << 16 | u32(p[1]) << 8 | p[0], step.centre);
        }
    }

    TempDir m_dir;
    QString m_previousDir;
    std::unique_ptr<CVistrelApp> m_app;
};

TEST_F(LevelsTest, StepsThroughLevelsFacesAndPages)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Zoom, angle and mirroring stay what they were through every step.
    View().SetZoom(4.0);
    View().SetAngle(std::numbers::pi);
    View().ToggleFlipHorizontal();
    using V = Via;
    const Case cases[] = {
        {"levels.t",
         true,
         false,
         {
             {0, V::kCommand, 0, 0, 8, 4, "level 0/2 8 x 4 @ 32", 0xFF0000},
             {cmd::kNextLevel, V::kKeysInList, 0, 1, 4, 2, "level 1/2 4 x 2 @ 32", 0x00FF00},
             {cmd::kNextLevel, V::kKeysInView, 0, 2, 2, 1, "level 2/2 2 x 1 @ 32", 0x0000FF},
             // Past the last level: back to the first.
             {cmd::kNextLevel, V::kKeysInTree, 0, 0, 8, 4, "level 0/2 8 x 4 @ 32", 0xFF0000},
             {cmd::kPrevLevel, V::kKeysInList, 0, 2, 2, 1, "level 2/2 2 x 1 @ 32", 0x0000FF},
             {cmd::kPrevLevel, V::kCommand, 0, 1, 4, 2, "level 1/2 4 x 2 @ 32", 0x00FF00},
             // One frame: nothing to step to.
             {cmd::kNextFrame, V::kKeysInView, 0, 1, 4, 2, "level 1/2 4 x 2 @ 32", 0x00FF00},
         }},
        {"cube.dds",
         true,
         true,
         {
             {0, V::kCommand, 0, 0, 4, 4, "face +X level 0/2 4 x 4 @ 32", CubeColour(0, 0)},
             {cmd::kNextFrame, V::kKeysInList, 1, 0, 4, 4, "face -X level 0/2 4 x 4 @ 32",
              CubeColour(1, 0)},
             {cmd::kNextLevel, V::kKeysInView, 1, 1, 2, 2, "face -X level 1/2 2 x 2 @ 32",
              CubeColour(1, 1)},
             // Another face shows the same level.
             {cmd::kNextFrame, V::kCommand, 2, 1, 2, 2, "face +Y level 1/2 2 x 2 @ 32",
              CubeColour(2, 1)},
             {cmd::kPrevFrame, V::kKeysInTree, 1, 1, 2, 2, "face -X level 1/2 2 x 2 @ 32",
              CubeColour(1, 1)},
             {cmd::kPrevFrame, V::kKeysInList, 0, 1, 2, 2, "face +X level 1/2 2 x 2 @ 32",
              CubeColour(0, 1)},
             {cmd::kPrevFrame, V::kKeysInList, 5, 1, 2, 2, "face -Z level 1/2 2 x 2 @ 32",
              CubeColour(5, 1)},
         }},
        {"pages.tif",
         false,
         true,
         {
             {0, V::kCommand, 0, 0, 8, 6, "page 1/2 8 x 6 @ 24", 0xFF0000},
             {cmd::kNextFrame, V::kKeysInView, 1, 0, 4, 2, "page 2/2 4 x 2 @ 24", 0x0000FF},
             {cmd::kNextLevel, V::kKeysInView, 1, 0, 4, 2, "page 2/2 4 x 2 @ 24", 0x0000FF},
             {cmd::kNextFrame, V::kCommand, 0, 0, 8, 6, "page 1/2 8 x 6 @ 24", 0xFF0000},
         }},
        {"moving.gif",
         false,
         true,
         {
             {0, V::kCommand, 0, 0, 8, 6, "page 1/2 8 x 6 @ 32", 0xFF0000},
             {cmd::kNextFrame, V::kKeysInList, 1, 0, 8, 6, "page 2/2 8 x 6 @ 32", 0},
         }},
        // Shown again after another file: the first level of the first face.
        {"cube.dds",
         true,
         true,
         {{0, V::kCommand, 0, 0, 4, 4, "face +X level 0/2 4 x 4 @ 32", CubeColour(0, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Frame().SelectFileByName(QString::fromUtf8(c.file)));
        Settle();
        ASSERT_TRUE(View().HasImage());
        Router().UpdateAll();
        EXPECT_EQ(Router().IsEnabled(cmd::kNextLevel), c.levels);
        EXPECT_EQ(Router().IsEnabled(cmd::kPrevLevel), c.levels);
        EXPECT_EQ(Router().IsEnabled(cmd::kNextFrame), c.frames);
        EXPECT_EQ(Router().IsEnabled(cmd::kPrevFrame), c.frames);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            switch (step.via) {
            case V::kCommand:
                if (step.command) Router().Execute(step.command);
                break;
            case V::kKeysInList:
                Press(step.command, Frame().GetFileListView());
                break;
            case V::kKeysInView:
                Press(step.command, &View());
                break;
            case V::kKeysInTree:
                Press(step.command, Frame().GetFolderTreeView());
                break;
            }
            ASSERT_NO_FATAL_FAILURE(Check(step));
        }
    }
    EXPECT_EQ(View().GetZoom(), 4.0);
    EXPECT_EQ(View().GetAngle(), std::numbers::pi);
    EXPECT_TRUE(View().IsFlippedHorizontal());

    // A picture of one level and one frame, or none: nothing to step.
    Frame().ShowFile(nullptr);
    Router().UpdateAll();
    for (u32 id : {cmd::kNextLevel, cmd::kPrevLevel, cmd::kNextFrame, cmd::kPrevFrame})
        EXPECT_FALSE(Router().IsEnabled(id)) << id;
}
// Converting while another face and level are shown writes the first face's first level.
TEST_F(LevelsTest, ConversionWritesTheFirstLevelOfTheFirstFace)
{
    // Started on the cube map, so that it is the one file selected.
    ASSERT_NO_FATAL_FAILURE(Start(QStringLiteral("cube.dds")));
    ASSERT_TRUE(Router().Execute(cmd::kNextFrame));
    ASSERT_TRUE(Router().Execute(cmd::kNextFrame));
    ASSERT_TRUE(Router().Execute(cmd::kNextLevel));
    QTimer poll;
    poll.setInterval(10);
    bool clicked = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<ConvertDialog*>(QApplication::activeModalWidget());
        if (!dialog || clicked) return;
        clicked = true;
        dialog->GetOkButton()->click();
    });
    poll.start();
    ASSERT_TRUE(Router().Execute(cmd::kConvert));
    poll.stop();
    Settle();
    ASSERT_TRUE(clicked);

    const QByteArray written = ReadWholeFile(m_dir / "cube.t");
    ASSERT_GT(written.size(), 59);
    MemoryStream stream(written, kModeRead);
    TextureCodec codec;
    Image* image = codec.Load(&stream);
    ASSERT_NE(image, nullptr);
    Size size;
    EXPECT_TRUE(image->GetSize(size));
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 4);
    // Red tells the face (10 for +X, 30 for +Y) and green the level (0 for the first), within
    // what a block encoding keeps.
    const u8* p = image->GetCurrentFrame()->GetCurrentSurface()->GetDC()->ScanLine(0);
    EXPECT_NEAR(p[2], 10, 4);
    EXPECT_NEAR(p[1], 0, 4);
    image->Release();
}
} // namespace

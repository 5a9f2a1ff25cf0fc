// The vistrel program end to end: its command line, and the window it shows on a file.

#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QProcess>

namespace {
ProgramRun RunVistrel(const QString& folder, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return RunProgram(QStringLiteral(VISTREL_BIN_DIR "/vistrel"), arguments, 60000, folder, env);
}

QByteArray SolidBmp(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

TEST(VistrelProgram, ScreenshotShowsTheFileGivenOnTheCommandLine)
{
    TempDir dir;
    const QRgb magenta = qRgb(255, 0, 255);
    dir.WriteFile("picture.bmp", SolidBmp(40, 30, magenta));
    const QString shot = dir / "shot.png";
    // A relative path is taken in the current folder.
    const ProgramRun run = RunVistrel(dir.Path(), {"--screenshot", shot, "picture.bmp"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(shot)) << run.out.toStdString();

    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 400);
    // The picture is shown at one screen pixel per picture pixel (the default free zoom).
    int pictureWidth = 0;
    for (int y = 0; y < image.height() && pictureWidth == 0; ++y) {
        int streak = 0;
        for (int x = 0; x < image.width(); ++x) {
            streak = image.pixel(x, y) == magenta ? streak + 1 : 0;
            pictureWidth = std::max(pictureWidth, streak);
        }
    }
    EXPECT_EQ(pictureWidth, 40);
}

TEST(VistrelProgram, MoreThanOneFileIsAUsageError)
{
    TempDir dir;
    const ProgramRun run = RunVistrel(dir.Path(), {"a.bmp", "b.bmp"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("at most one file")) << run.err.toStdString();
}
} // namespace

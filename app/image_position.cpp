/*
 * Finds where the view stands in an image by walking its frames, and the current frame's surfaces,
 * with null-started cursors, counting each and noting the current one's index. The step functions
 * take that position, wrap the index and walk again to reach the target. The text function turns
 * the same position into the status-bar words.
 */
#include "app/image_position.h"

#include "image/frame.h"
#include "image/image.h"
#include "image/surface.h"

#include <QStringList>

namespace {
Frame* FrameAt(const Image& image, int index)
{
    Frame* cursor = nullptr;
    // The cursor starts null, so NextFrame yields the first frame; an index past the last frame
    // returns null.
    for (int i = 0; image.NextFrame(cursor); ++i)
        if (i == index) return cursor;
    return nullptr;
}

Surface* SurfaceAt(const Frame& frame, int index)
{
    Surface* cursor = nullptr;
    for (int i = 0; frame.NextSurface(cursor); ++i)
        if (i == index) return cursor;
    return nullptr;
}

int Wrap(int index, int delta, int count)
{
    // Adding count after the first remainder makes negative sums wrap: index 0, delta -1, count 5
    // gives (-1 % 5 + 5) % 5 = 4. count must be above zero, which both callers ensure by requiring
    // at least two.
    return ((index + delta) % count + count) % count;
}
} // namespace

ImagePosition GetImagePosition(const Image& image)
{
    ImagePosition position;
    Frame* current = image.GetCurrentFrame();
    Frame* frame = nullptr;
    while (image.NextFrame(frame)) {
        if (frame == current) position.frame = position.frames;
        ++position.frames;
    }
    // Without a current frame the surface counts stay 0, so StepSurface refuses and the text shows
    // no level.
    if (!current) return position;
    Surface* surface = nullptr;
    while (current->NextSurface(surface)) {
        if (surface == current->GetCurrentSurface()) position.surface = position.surfaces;
        ++position.surfaces;
    }
    return position;
}

bool StepFrame(Image& image, int delta)
{
    const ImagePosition position = GetImagePosition(image);
    if (position.frames < 2) return false;
    Frame* next = FrameAt(image, Wrap(position.frame, delta, position.frames));
    if (!next) return false;
    Surface* level = SurfaceAt(*next, position.surface);
    if (!level) {
        // The target frame lacks the current level's index, so this loop leaves level on its last
        // surface, or null when it has none.
        for (Surface* cursor = nullptr; next->NextSurface(cursor);)
            level = cursor;
    }
    if (level) next->SetCurrentSurface(level);
    return image.SetCurrentFrame(next);
}

bool StepSurface(Image& image, int delta)
{
    const ImagePosition position = GetImagePosition(image);
    Frame* frame = image.GetCurrentFrame();
    if (!frame || position.surfaces < 2) return false;
    Surface* next = SurfaceAt(*frame, Wrap(position.surface, delta, position.surfaces));
    return next && frame->SetCurrentSurface(next);
}

QString ImagePositionText(const Image& image)
{
    static constexpr const char* kFaces[] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    const ImagePosition position = GetImagePosition(image);
    QStringList parts;
    if (image.GetFrameKind() == Image::kFrameCubeFace) {
        // Cube arrays hold their cubes one after the other, six faces each.
        const int cubes = position.frames / 6;
        // Example: 18 frames make 3 cubes, and frame 8 reads "slice 2/3 face +Y".
        if (cubes > 1)
            parts << QStringLiteral("slice %1/%2").arg(position.frame / 6 + 1).arg(cubes);
        parts << QStringLiteral("face %1").arg(QLatin1StringView(kFaces[position.frame % 6]));
    } else if (position.frames > 1) {
        const char* noun = image.GetFrameKind() == Image::kFrameSlice ? "slice" : "page";
        parts << QStringLiteral("%1 %2/%3")
                     .arg(QLatin1StringView(noun))
                     .arg(position.frame + 1)
                     .arg(position.frames);
    }
    if (position.surfaces > 1)
        parts << QStringLiteral("level %1/%2").arg(position.surface).arg(position.surfaces - 1);
    return parts.join(u' ');
}

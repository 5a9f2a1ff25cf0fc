#pragma once
// Where in a loaded picture the view is: which frame (page, array slice or cube face) and which
// surface of it (mip level), the steps between them and the text the status bar shows for them.
// Every loaded picture starts at the first surface of the first frame.

#include <QString>

class Image;

struct ImagePosition
{
    int frame = 0; // index of the current frame, from 0
    int frames = 0;
    int surface = 0; // index of the current frame's current surface, from 0
    int surfaces = 0;
};

ImagePosition GetImagePosition(const Image& image);

// Moves to the frame delta steps on, wrapping around at either end; the new frame shows the same
// level as the old one did where it has that many (its last otherwise). False when the image has
// fewer than two frames.
bool StepFrame(Image& image, int delta);
// Moves the current frame to the surface delta steps on, wrapping around; false when the frame
// has fewer than two surfaces.
bool StepSurface(Image& image, int delta);

// "face +X", "slice 2/4" or "page 2/5" for the frame, then "level 3/12" for the surface (levels
// count from 0, up to the last one's number), each part only when there is more than one of its
// kind; empty for a picture of one frame with one surface.
QString ImagePositionText(const Image& image);

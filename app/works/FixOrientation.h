#pragma once

#include <QImage>

// How a stored bitmap is to be shown, with the meanings (and numbering) of the platform's photo
// orientations. In EXIF terms: Up 1, Down 3, Left 8, Right 6, UpMirrored 2, DownMirrored 4,
// LeftMirrored 5, RightMirrored 7.
enum class ImageOrientation {
    Up = 0,            // as stored
    Down = 1,          // turned half round
    Left = 2,          // shown turned a quarter counter-clockwise
    Right = 3,         // shown turned a quarter clockwise
    UpMirrored = 4,    // mirrored left to right
    DownMirrored = 5,  // mirrored top to bottom
    LeftMirrored = 6,  // transposed (mirrored about the main diagonal)
    RightMirrored = 7, // mirrored about the other diagonal
};

// Redraws a photo so that its pixels stand upright.
class FixOrientation {
public:
    // The bitmap as it is shown for the given orientation, as an Up image in the bitmap's own
    // pixel format. An Up bitmap comes back as itself.
    static QImage fixOrientation(const QImage& bitmap, ImageOrientation orientation);
};

#pragma once

#include <QImage>

#include <cstdint>

struct AVStream;

// The display matrix of a video track: how its stored pictures are turned and mirrored to be shown
// (the MP4 track header's matrix). Only quarter turns, optionally mirrored, are honoured; any other
// matrix is taken as the nearest quarter turn.
class DisplayMatrix {
public:
    DisplayMatrix() = default;

    // The matrix in libavutil's layout: nine 32-bit values, 16.16 fixed point except the last column.
    static DisplayMatrix fromMatrix(const int32_t matrix[9]);
    // The stream's display matrix side data; the identity when it has none.
    static DisplayMatrix ofStream(const AVStream* stream);

    // Clockwise turn in degrees (0, 90, 180 or 270) applied after the mirroring.
    int rotation() const { return rotation_; }
    // True when the picture is mirrored left to right before it is turned.
    bool isMirrored() const { return mirrored_; }
    bool isIdentity() const { return rotation_ == 0 && !mirrored_; }

    // The stored picture redrawn as it is shown.
    QImage apply(const QImage& image) const;

private:
    int rotation_ = 0;
    bool mirrored_ = false;
};

#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

// Writes small H.264 MP4 files for tests: solid colour frames, colour changes at given times,
// a marked top-left corner, an optional display matrix and an optional AAC track.
class Mp4Fixture {
public:
    struct ColourChange {
        double atSeconds;
        QColor colour;
    };

    struct Recipe {
        QSize size{64, 48};           // even numbers
        int fpsNum = 10;              // frame rate fpsNum / fpsDen
        int fpsDen = 1;
        double durationSeconds = 2.0; // rounded to whole frames
        QColor colour{Qt::red};       // colour from the start
        QList<ColourChange> changes;  // later colours, in time order
        // When valid, the top-left quarter (a quarter of each side) is drawn in this colour, so
        // that a test can tell how a picture is turned.
        QColor markColour;
        // Clockwise turn the track's display matrix asks for: 0, 90, 180 or 270. The matrix is
        // written as a phone camera writes it (rotation with translation, 16.16 fixed point).
        int displayRotation = 0;
        // When true, frames carry a gradient and a stripe that moves from frame to frame, so that
        // coding and decoding cost about what real screen content costs (benchmarks).
        bool texture = false;
        bool audio = false;           // a 440 Hz AAC tone as long as the video
        int keyframeInterval = 0;     // frames; 0 gives one key frame per second
    };

    static bool write(const QString& path, const Recipe& recipe, QString* error = nullptr);

    // The colour the recipe shows at a time.
    static QColor colourAt(const Recipe& recipe, double seconds);
    static int frameCount(const Recipe& recipe);
};

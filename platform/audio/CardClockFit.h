#pragma once

#include <vector>

// The sound card's clock as a line through a capture's timing figures: frames = rate × seconds +
// offset. Figures mostly come late (sound on its way is counted nowhere), now and then one comes
// early, so each half second gives the line one point, its second least late figure, and the line
// is the median of the slopes between points at least a second apart (Theil–Sen): one early
// figure, or a burst of them, cannot move it. The points span the whole capture, thinned out as it
// grows, so the rate comes from as much of it as there is.
class CardClockFit {
public:
    // The rate is taken within `largestClockError` of the nominal one.
    CardClockFit(int nominalRate, double largestClockError);

    // Figures that lie on the card's time line: `frames` of it captured by `seconds`.
    void add(double seconds, double frames);

    double rate() const { return rate_; }
    double offset() const { return offset_; }
    double framesAt(double seconds) const { return rate_ * seconds + offset_; }

private:
    struct Point {
        double seconds;
        double frames;
    };

    void closeWindow();
    void thin();
    void refit();
    double residual(const Point& point) const { return point.frames - framesAt(point.seconds); }

    int nominalRate_;
    double largestClockError_;
    double rate_;
    double offset_ = 0;
    long window_ = -1;
    std::vector<Point> inWindow_; // its two least late figures, the least late first
    int windowFigures_ = 0;
    std::vector<Point> points_;
};

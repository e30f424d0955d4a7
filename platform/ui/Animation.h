#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <vector>

class QWidget;

// View animations in the manner of a block animation: a set of property changes that run
// together over a duration, then a completion.
//
// Frames are drawn by Qt's animation framework; the end of an animation (final values and the
// completion) is driven by the current Scheduler, so that tests advance a ManualScheduler instead
// of sleeping. A global speed factor scales every duration; at 0 the final values are applied at
// once and the completion is scheduled with no delay.
class Animation {
public:
    struct Change {
        QPointer<QObject> target;
        QByteArray property;
        QVariant endValue;
    };

    // Moves/resizes a widget (its "geometry").
    static Change frame(QWidget* view, const QRect& rect);
    // Changes a widget's opacity (0..1); see setAlpha().
    static Change alpha(QWidget* view, double value);

    // Runs the changes over the given seconds. The completion is dropped when the first target
    // (or the context, when given) is destroyed first.
    static void animate(double seconds, std::vector<Change> changes, std::function<void()> completion = {},
                        QObject* context = nullptr);

    static void setSpeedFactor(double factor);
    static double speedFactor();
    // Whether intermediate frames are drawn (on by default). Tests that drive time through a
    // ManualScheduler turn them off, so that views move only when the scheduler says so.
    static void setDrawsFrames(bool draws);
    static bool drawsFrames();

    // A widget's opacity through a QGraphicsOpacityEffect (1 when it has none).
    static void setAlpha(QWidget* view, double value);
    static double alphaOf(const QWidget* view);
};

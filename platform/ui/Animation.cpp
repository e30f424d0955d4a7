/*
 * Runs groups of property changes with a completion. Qt property animations draw the intermediate
 * frames, while the current Scheduler fires the final step that sets end values and calls the
 * completion. Opacity is handled through a QGraphicsOpacityEffect installed on demand and removed
 * once a view is fully opaque. A speed factor and a frame switch, shared as atomics by all
 * animations, decide whether frames are drawn and how long the wait is.
 */
#include "Animation.h"

#include "Scheduler.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace {

// Atomics so the settings can be read and written from any thread without a lock.
std::atomic<double> g_speedFactor{1.0};
std::atomic<bool> g_drawsFrames{true};

QGraphicsOpacityEffect* opacityEffect(QWidget* view)
{
    // Reuses an existing opacity effect. Installing a new one replaces, and Qt deletes, any other
    // kind of effect the view had.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1.0);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

// A view that is fully opaque again loses its opacity effect: an effect left in place would nest
// with the effects of the views inside it (a fading dialog or panel), and Qt cannot paint nested
// effects reliably.
void dropOpaqueEffect(QObject* target)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(target);
    auto* view = effect ? qobject_cast<QWidget*>(effect->parent()) : nullptr;
    // setGraphicsEffect(nullptr) deletes the effect, which clears every QPointer Change target
    // that pointed at it. Later end steps then skip those targets.
    if (view && view->graphicsEffect() == effect && effect->opacity() >= 1.0)
        view->setGraphicsEffect(nullptr);
}

void applyEnd(const std::vector<Animation::Change>& changes)
{
    for (const auto& change : changes) {
        if (!change.target)
            continue;
        // Jumps straight to the end value, whether or not frames were drawn.
        change.target->setProperty(change.property.constData(), change.endValue);
        dropOpaqueEffect(change.target);
    }
}

} // namespace

Animation::Change Animation::frame(QWidget* view, const QRect& rect)
{
    return {view, "geometry", rect};
}

Animation::Change Animation::alpha(QWidget* view, double value)
{
    return {opacityEffect(view), "opacity", value};
}

void Animation::setAlpha(QWidget* view, double value)
{
    if (!view)
        return;
    // Full opacity removes the effect instead of storing 1, so no effect is left to nest.
    if (value >= 1.0) {
        if (qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
            view->setGraphicsEffect(nullptr);
        return;
    }
    opacityEffect(view)->setOpacity(value);
}

double Animation::alphaOf(const QWidget* view)
{
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view ? view->graphicsEffect() : nullptr))
        return effect->opacity();
    return 1.0;
}

void Animation::setSpeedFactor(double factor)
{
    // Negative factors are clamped to 0, which makes every animation instant.
    g_speedFactor = std::max(0.0, factor);
}

double Animation::speedFactor()
{
    return g_speedFactor;
}

void Animation::setDrawsFrames(bool draws)
{
    g_drawsFrames = draws;
}

bool Animation::drawsFrames()
{
    return g_drawsFrames;
}

void Animation::animate(double seconds, std::vector<Change> changes, std::function<void()> completion,
                        QObject* context)
{
    // The anchor decides how long the end step lives. It is the given context, or else the first
    // live target. For an opacity effect it is the effect's view, which outlives the effect.
    QObject* anchor = context;
    if (!anchor) {
        for (const auto& change : changes)
            if (change.target) {
                // An opacity effect may be dropped when its view is opaque again; its view stays.
                auto* effect = qobject_cast<QGraphicsOpacityEffect*>(change.target.data());
                anchor = effect && effect->parent() ? effect->parent() : change.target.data();
                break;
            }
    }
    // Example: 0.2 s at speed 0.5 gives round(0.2 × 1000 × 0.5) = 100 ms. Negative seconds count
    // as 0.
    const auto durationMs = std::llround(std::max(0.0, seconds) * 1000.0 * speedFactor());
    QPointer<QParallelAnimationGroup> group;
    // Frames are drawn only for a positive duration with an anchor and frames turned on. With
    // frames off, the values do not change until the scheduled end step.
    if (durationMs > 0 && anchor && drawsFrames()) {
        group = new QParallelAnimationGroup(anchor);
        for (const auto& change : changes) {
            if (!change.target)
                continue;
            auto* animation = new QPropertyAnimation(change.target, change.property, group);
            animation->setDuration(int(durationMs));
            animation->setEndValue(change.endValue);
            animation->setEasingCurve(QEasingCurve::InOutQuad);
            // A view that goes away half-way leaves the group: the group would start its
            // animation again, without a target, at its next frame.
            QObject::connect(change.target, &QObject::destroyed, animation, [animation] { delete animation; });
        }
        // The group deletes itself when stopped. The QPointer captured below then becomes null.
        group->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (durationMs == 0) {
        // Zero duration applies the end values now, before the end step is scheduled.
        applyEnd(changes);
    }
    // Stops any running frames, applies the end values again (the group may have stopped early)
    // and then runs the completion.
    auto finish = [group, changes = std::move(changes), completion = std::move(completion)] {
        if (group) {
            group->stop();
        }
        applyEnd(changes);
        if (completion)
            completion();
    };
    if (!anchor) {
        // With no live target there is nothing to apply, so only the completion runs, with no
        // delay and bound to no object.
        Scheduler::current().schedule(std::chrono::milliseconds(0), nullptr, std::move(finish));
        return;
    }
    Scheduler::current().schedule(std::chrono::milliseconds(durationMs), anchor, std::move(finish));
}

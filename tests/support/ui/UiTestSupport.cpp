/*
 * Gives screen tests control over time and the main queue, and ways to find and press what is on
 * screen. ScopedManualScheduler swaps in a manual scheduler and moves its clock between two drains
 * of the main queue; runUntilMainQueueIdle drains by posting a marker and counting queued calls to
 * the application object through MainQueueCounter. The finders look in the top dialog and action
 * sheet, then in the widget trees under a given root or under every top-level widget.
 */
#include "UiTestSupport.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Animation.h"
#include "Button.h"
#include "ErrorBanner.h"
#include "MainQueue.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "Scheduler.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTest>

namespace ui_testing {

namespace {

// Counts the queued calls delivered to the application object: main-queue work.
class MainQueueCounter : public QObject {
public:
    // Reset at the start of each round; the marker the round posts is itself one of the counted
    // calls.
    int calls = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++calls;
        // Only observes: returning false lets every event through.
        return false;
    }
};

QList<QWidget*> roots(QWidget* root)
{
    // With a root only that widget is searched; without one, every top-level widget.
    if (root)
        return {root};
    return QApplication::topLevelWidgets();
}

} // namespace

ScopedManualScheduler::ScopedManualScheduler()
{
    Scheduler::setCurrent(&scheduler_);
    Animation::setDrawsFrames(false);
}

ScopedManualScheduler::~ScopedManualScheduler()
{
    // Reverses the constructor's two steps in the opposite order.
    Animation::setDrawsFrames(true);
    Scheduler::setCurrent(nullptr);
}

void ScopedManualScheduler::advance(std::chrono::milliseconds span)
{
    // Draining first lets queued work set up its timers before the clock moves; draining after
    // runs what the due timers posted.
    runUntilMainQueueIdle();
    scheduler_.advance(span);
    runUntilMainQueueIdle();
}

void ScopedManualScheduler::advanceSeconds(double seconds)
{
    // Rounded to the nearest millisecond: 1.25 s gives 1250 ms, 0.0004 s gives 0 ms.
    advance(std::chrono::milliseconds(std::llround(seconds * 1000.0)));
}

ScopedAnimationSpeed::ScopedAnimationSpeed(double factor)
    : previous_(Animation::speedFactor())
{
    Animation::setSpeedFactor(factor);
}

ScopedAnimationSpeed::~ScopedAnimationSpeed()
{
    Animation::setSpeedFactor(previous_);
}

void runUntilMainQueueIdle(int maxRounds)
{
    MainQueueCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // Each round posts a marker, spins until it has run, then flushes deferred deletions; a round
    // that counted only the marker found nothing else queued, and the loop ends.
    for (int round = 0; round < maxRounds; ++round) {
        counter.calls = 0;
        bool sentinel = false;
        mainQueue().async([&sentinel] { sentinel = true; });
        // The cap of 1000 passes keeps a stuck queue from hanging the test; the round then ends
        // with the marker possibly still pending.
        for (int spin = 0; spin < 1000 && !sentinel; ++spin)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents leaves deleteLater deletions pending, so they are flushed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (counter.calls <= 1)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

AlertView* topAlert()
{
    const auto alerts = AlertView::visibleAlerts();
    // The last entry of visibleAlerts is taken as the newest.
    return alerts.empty() ? nullptr : alerts.back();
}

ActionSheet* topActionSheet()
{
    const auto sheets = ActionSheet::visibleSheets();
    return sheets.empty() ? nullptr : sheets.back();
}

QList<ErrorBanner*> banners(QWidget* root)
{
    QList<ErrorBanner*> found;
    for (QWidget* top : roots(root))
        for (ErrorBanner* banner : top->findChildren<ErrorBanner*>())
            if (banner->isVisibleTo(top))
                found << banner;
    return found;
}

QStringList bannerTexts(QWidget* root)
{
    QStringList texts;
    for (ErrorBanner* banner : banners(root))
        texts << banner->message();
    return texts;
}

QList<ProgressHUD*> huds(QWidget* root)
{
    QList<ProgressHUD*> found;
    for (QWidget* top : roots(root))
        for (ProgressHUD* hud : top->findChildren<ProgressHUD*>())
            if (hud->isShowing())
                found << hud;
    return found;
}

QStringList hudTexts(QWidget* root)
{
    QStringList texts;
    for (ProgressHUD* hud : huds(root))
        texts << hud->labelText();
    return texts;
}

void activate(QWidget* window)
{
    window->activateWindow();
    // Offscreen windows may never report active; keys go to the window either way.
    (void)QTest::qWaitForWindowActive(window);
}

void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = window->focusWidget();
    // A hidden focus widget is passed over and the window gets the key.
    QTest::keyClick(focus && focus->isVisible() ? focus : window, key, modifiers);
    runUntilMainQueueIdle();
}

bool tapButton(const QString& title, QWidget* root)
{
    // Dialogs and action sheets are searched only when no root is given.
    if (!root) {
        if (AlertView* alert = topAlert()) {
            for (int i = 0; i < alert->numberOfButtons(); ++i)
                if (alert->buttonTitleAtIndex(i) == title) {
                    // Dialog buttons are clicked with the mouse; action sheet buttons go through
                    // clickButtonAtIndex, with no mouse event.
                    QTest::mouseClick(alert->buttonAtIndex(i), Qt::LeftButton);
                    return true;
                }
        }
        if (ActionSheet* sheet = topActionSheet()) {
            for (int i = 0; i < sheet->numberOfButtons(); ++i)
                if (sheet->buttonTitleAtIndex(i) == title) {
                    sheet->clickButtonAtIndex(i);
                    return true;
                }
        }
    }
    for (QWidget* top : roots(root))
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
            auto* custom = qobject_cast<Button*>(button);
            // Button titles come from currentTitle, other buttons from text(); the button must
            // also be visible in its window and enabled, and the first in findChildren order wins.
            const QString text = custom ? custom->currentTitle() : button->text();
            if (text == title && button->isVisibleTo(top) && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
    return false;
}

QStringList navigationStack(const NavigationController* navigation)
{
    QStringList names;
    // A null controller gives an empty list.
    if (navigation)
        for (const auto& screen : navigation->viewControllers())
            names << screen->sceneClassName();
    return names;
}

} // namespace ui_testing

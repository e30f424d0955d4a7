/*
 * Keeps one lifecycle state machine, made by install() as a child of the application object, that
 * maps Qt application states onto Active, Inactive and Background and posts the matching
 * notification names through NotificationCenter. The constructor wires Qt's state signal and
 * aboutToQuit and queues the launch activation. moveTo posts what each transition passes through,
 * and terminate ends in NotRunning, where Qt's state reports are ignored.
 */
#include "ApplicationLifecycle.h"

#include "NotificationCenter.h"

#include <QGuiApplication>
#include <QTimer>

namespace {
ApplicationLifecycle* theInstance = nullptr;
}

ApplicationLifecycle& ApplicationLifecycle::install()
{
    if (!theInstance)
        theInstance = new ApplicationLifecycle(QCoreApplication::instance());
    return *theInstance;
}

ApplicationLifecycle* ApplicationLifecycle::instance()
{
    return theInstance;
}

ApplicationLifecycle::ApplicationLifecycle(QObject* parent)
    : QObject(parent)
{
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            // Qt's state reports are dropped before the queued launch activation and after
            // terminate.
            if (state_ == State::NotRunning)
                return;
            switch (s) {
            case Qt::ApplicationActive:
                moveTo(State::Active);
                break;
            case Qt::ApplicationInactive:
                moveTo(State::Inactive);
                break;
            case Qt::ApplicationHidden:
            case Qt::ApplicationSuspended:
                moveTo(State::Background);
                break;
            }
        });
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ApplicationLifecycle::terminate);
    // A zero-delay timer, so the launch activation is posted from the event loop; it is skipped if
    // something already moved the machine out of NotRunning.
    QTimer::singleShot(0, this, [this] {
        if (state_ == State::NotRunning)
            moveTo(State::Active);
    });
}

void ApplicationLifecycle::moveTo(State target)
{
    // From NotRunning only Active is accepted, so a run always starts with didBecomeActive.
    // Example: Background to Active posts willEnterForeground, then didBecomeActive.
    if (target == state_ || (state_ == State::NotRunning && target != State::Active))
        return;
    const State from = state_;
    state_ = target;
    switch (target) {
    case State::Active:
        if (from == State::Background)
            post(willEnterForeground);
        post(didBecomeActive);
        break;
    case State::Inactive:
        if (from == State::Active)
            post(willResignActive);
        else if (from == State::Background)
            post(willEnterForeground);
        break;
    case State::Background:
        if (from == State::Active)
            post(willResignActive);
        post(didEnterBackground);
        break;
    case State::NotRunning:
        break;
    }
}

void ApplicationLifecycle::terminate()
{
    if (state_ == State::NotRunning)
        return;
    // Resign-active is posted only when leaving Active; from Inactive or Background only
    // willTerminate follows.
    if (state_ == State::Active)
        post(willResignActive);
    state_ = State::NotRunning;
    post(willTerminate);
}

void ApplicationLifecycle::post(const QString& name)
{
    NotificationCenter::defaultCenter().postNotification(name);
}

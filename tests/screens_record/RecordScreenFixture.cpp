/*
 * Builds and tears down the shared record-screen environment. The pieces are a manual clock, zero
 * animation speed, a store in a fresh folder set as the default, logged-out global data,
 * registered scenes, and a navigation controller over a plain root with the record screen pushed
 * without animation. The screen's process-list provider and recorder factory are replaced with
 * lambdas. One reads processList_. The other creates FakeRecorders, keeping the newest in
 * recorder_ and counting them in recordersCreated_. TearDown releases the screens and drains the
 * queue before clearing the hooks and globals, and drops the animation speed and clock last. The
 * remaining helpers tap the record button or read its state and the time label.
 */
#include "RecordScreenFixture.h"

#include "AppGlobalVar.h"
#include "Button.h"
#include "IdleTimer.h"
#include "MainStoryboard.h"
#include "RecordScreens.h"
#include "TestHelpers.h"

#include <QLabel>

void RecordScreenFixture::SetUp()
{
    // The clock is installed first, so every timer created afterwards runs on it.
    clock_ = std::make_unique<ui_testing::ScopedManualScheduler>();
    instant_ = std::make_unique<ui_testing::ScopedAnimationSpeed>(0.0);
    store_ = std::make_unique<Store>(testing_support::freshFolder(QStringLiteral("store")) + "/Vantelor.sqlite");
    ASSERT_TRUE(store_->open());
    Store::setDefaultStore(store_.get());
    AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();

    RecordScreens::registerScenes();
    MainStoryboard::install();
    processList_ = processes({QStringLiteral("launchd"), QStringLiteral("assistivetouchd")});
    // The provider reads processList_ on every call, so a test can change the list before its next
    // tap.
    RecordScreenViewController::setProcessListProvider([this] { return std::optional(processList_); });
    RecordScreenViewController::setRecorderFactory([this] {
        auto recorder = std::make_unique<FakeRecorder>();
        // recorder_ points into the object the screen takes ownership of, so it is only valid
        // while the screen keeps that recorder.
        recorder_ = recorder.get();
        ++recordersCreated_;
        return recorder;
    });

    root_ = makeViewController<ViewController>();
    navigation_ = makeViewController<NavigationController>(root_);
    navigation_->setNavigationBarHidden(true);
    navigation_->resize(320, 568);
    navigation_->show();
    // The appearance transition marks the root as shown before the record screen is pushed over
    // it.
    navigation_->beginAppearanceTransition(true, false);
    navigation_->endAppearanceTransition();
    screen_ = MainStoryboard::storyboard().instantiate<RecordScreenViewController>(
        QStringLiteral("RecordScreenViewController"));
    ASSERT_TRUE(screen_);
    screen_->setRootViewController(root_.get());
    navigation_->pushViewController(screen_, false);
    // Draining here lets work queued while the screen loads finish before a test starts.
    ui_testing::runUntilMainQueueIdle();
}

void RecordScreenFixture::TearDown()
{
    screen_.reset();
    navigation_.reset();
    root_.reset();
    // The queue is drained after the screens are released, so their queued work runs while the
    // hooks and store are still in place.
    ui_testing::runUntilMainQueueIdle();
    RecordScreenViewController::setProcessListProvider({});
    RecordScreenViewController::setRecorderFactory({});
    // Save tests turn the idle timer off, so it is reset for the next test.
    IdleTimer::shared().setIdleTimerDisabled(false);
    Store::setDefaultStore(nullptr);
    instant_.reset();
    clock_.reset();
}

void RecordScreenFixture::startRecording()
{
    screen_->recordButton()->click();
    ui_testing::runUntilMainQueueIdle();
}

void RecordScreenFixture::recordAndStop(std::int64_t seconds)
{
    startRecording();
    // A null recorder here means the tap did not start recording, for example because a prompt
    // came up instead.
    ASSERT_NE(recorder_, nullptr);
    recorder_->setDuration(seconds);
    // The second tap on the same button stops.
    screen_->recordButton()->click();
    ui_testing::runUntilMainQueueIdle();
}

bool RecordScreenFixture::buttonEnabled() const
{
    return screen_->recordButton()->isEnabled();
}

QString RecordScreenFixture::buttonTitle() const
{
    return screen_->recordButton()->title();
}

QString RecordScreenFixture::timeText() const
{
    return screen_->recordingTime()->text();
}

QList<QVariantMap> RecordScreenFixture::processes(const QStringList& names)
{
    QList<QVariantMap> list;
    // Process IDs count down from 900, so the default list gets launchd 900 and assistivetouchd
    // 899, both stored as strings.
    int pid = 900;
    for (const QString& name : names)
        list.append({{QStringLiteral("ProcessID"), QString::number(pid--)}, {QStringLiteral("ProcessName"), name}});
    return list;
}

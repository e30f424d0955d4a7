/*
 * Checks how the record screen answers recorder events, driving FakeRecorder under
 * RecordScreenFixture. A parameterised table records for a set time and stops, in the foreground
 * or background. It then fires one event number and checks the recorder's return value, the
 * banner, the save HUD, the record button over the next two seconds, and whether the screen drops
 * its recorder. The merge-end tests walk the save path. ScreenFinished brings up a determinate HUD
 * and turns the idle timer off, and progress strings move the HUD. A saved, failed or kept outcome
 * then removes the HUD, restores the idle timer and the button, and shows an action sheet, alert
 * or banner. Further cases fire notices from other threads or out of order.
 */
#include "RecordScreenFixture.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Button.h"
#include "IdleTimer.h"
#include "MainQueue.h"
#include "ProgressHUD.h"

#include <QLabel>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

struct EventCase {
    const char* name;
    // The raw event number handed to fire, so the table can also include numbers the screen does
    // not handle.
    int event;
    // Recording length in seconds, set on the recorder before stop is tapped.
    std::int64_t duration;
    // Marks the recorder as reporting the app in the background, which suppresses banners in the
    // table.
    bool background;
    // The value fire is expected to return to the recorder.
    bool answer;
    QString banner;           // "" when none
    bool disabledAtOnce;      // the record button right after the event
    bool enabledAfterTwoSeconds;
    bool savingHUD;           // the save HUD is up after the event
    bool recorderDropped;     // after 2 s
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const EventCase& c)
{
    return out << c.name;
}

class RecordScreenEventTable : public RecordScreenFixture, public ::testing::WithParamInterface<EventCase> {};

TEST_P(RecordScreenEventTable, AnswerAlertAndButton)
{
    const EventCase& c = GetParam();
    // After stop, the button stays disabled until the recorder's outcome is known.
    recordAndStop(c.duration);
    ASSERT_FALSE(buttonEnabled()); // stopping
    FakeRecorder* recorder = recorder_;
    recorder->setBackground(c.background);

    // The string parameter is passed along with the event, and fire returns the screen's answer.
    EXPECT_EQ(recorder->fire(c.event, QStringLiteral("audioRecorderBeginInterruption")), c.answer);
    runUntilMainQueueIdle();

    EXPECT_EQ(bannerTexts(), c.banner.isEmpty() ? QStringList() : QStringList{c.banner});
    EXPECT_EQ(!buttonEnabled(), c.disabledAtOnce);
    EXPECT_EQ(hudTexts(), c.savingHUD ? QStringList{RecordScreenViewController::kSavingText} : QStringList());

    // The 1999 ms and 1 ms steps place the button change exactly at the two-second mark.
    clock_->advance(1999ms);
    EXPECT_EQ(!buttonEnabled(), c.disabledAtOnce);
    clock_->advance(1ms);
    EXPECT_EQ(buttonEnabled(), c.enabledAfterTwoSeconds);
    // A null recordAndMerge means the screen has released its recorder.
    EXPECT_EQ(screen_->recordAndMerge() == nullptr, c.recorderDropped);
    // Whatever the outcome, the button reads as start once stopped.
    EXPECT_EQ(buttonTitle(), RecordScreenViewController::kStartTitle);
}

// Events 1 and 2 answer true. Event 2 treats 0, 5 and 7 seconds as too short, while 8 and 600
// seconds are saved with the HUD and a disabled button, so the limit lies between 7 and 8 seconds.
// In the background no banner appears. Only event 1 drops the recorder. Events 4, 6 and 9 change
// nothing but leave the button disabled. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Events, RecordScreenEventTable,
    ::testing::Values(
        EventCase{"interrupted", 1, 30, false, true, RecordScreenViewController::kInterruptedText, true, true, false, true},
        EventCase{"interruptedInBackground", 1, 30, true, true, "", true, true, false, true},
        EventCase{"sevenSecondsDiscarded", 2, 7, false, true, RecordScreenViewController::kTooShortText, true, true, false, false},
        EventCase{"zeroSecondsDiscarded", 2, 0, false, true, RecordScreenViewController::kTooShortText, true, true, false, false},
        EventCase{"shortInBackgroundWithoutAlert", 2, 5, true, true, "", true, true, false, false},
        EventCase{"eightSecondsSaved", 2, 8, false, false, "", true, false, true, false},
        EventCase{"longSavedInBackground", 2, 600, true, false, "", true, false, true, false},
        EventCase{"neverSentThreeSaves", 3, 30, false, false, "", true, false, true, false},
        EventCase{"progressAloneDoesNothing", 4, 30, false, false, "", true, false, false, false},
        EventCase{"firstSavedNoticeDoesNothing", 6, 30, false, false, "", true, false, false, false},
        EventCase{"unknownEvent", 9, 30, false, false, "", true, false, false, false}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

class RecordScreenMergeEnd : public RecordScreenFixture {};

TEST_F(RecordScreenMergeEnd, SavedVideoClearsTheHUDAndOffersTheNextStep)
{
    recordAndStop(10);
    // ScreenFinished answers false and, once the queue runs, shows the determinate save HUD.
    EXPECT_FALSE(recorder_->fire(RecordProcessDelegate::ScreenFinished));
    runUntilMainQueueIdle();
    ASSERT_NE(screen_->saveHUD(), nullptr);
    EXPECT_EQ(screen_->saveHUD()->mode(), ProgressHUD::Mode::Determinate);
    // The idle timer stays off for the whole save.
    EXPECT_TRUE(IdleTimer::shared().isIdleTimerDisabled());
    EXPECT_FALSE(buttonEnabled());

    // Progress arrives as a decimal string and becomes the HUD's float progress.
    EXPECT_FALSE(recorder_->fire(RecordProcessDelegate::MergeProgress, QStringLiteral("0.500000")));
    runUntilMainQueueIdle();
    EXPECT_FLOAT_EQ(screen_->saveHUD()->progress(), 0.5f);

    // Both notices are queued on the main queue rather than delivered at once, and they run
    // together in the next drain.
    recorder_->fireOnMainQueue(RecordProcessDelegate::MergeSaved);
    recorder_->fireOnMainQueue(RecordProcessDelegate::MergeSavedAgain);
    runUntilMainQueueIdle();
    EXPECT_EQ(screen_->saveHUD(), nullptr);
    EXPECT_TRUE(hudTexts().isEmpty());
    EXPECT_FALSE(IdleTimer::shared().isIdleTimerDisabled());
    EXPECT_TRUE(buttonEnabled());
    ActionSheet* sheet = topActionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), RecordScreenViewController::kSavedTitle);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), RecordScreenViewController::kEditAndPublish);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), RecordScreenViewController::kWorksList);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), RecordScreenViewController::kCancel);
    EXPECT_NE(screen_->recordAndMerge(), nullptr); // kept for "剪辑发布"
    // Closing the sheet keeps it from outliving the test.
    sheet->dismiss();
}

// A saved work that may lack part of its recording: besides the usual next step, the user is told
// once where its raw files are and how long they stay.
TEST_F(RecordScreenMergeEnd, ASavedWorkWhoseRawFilesWereSetAsideSaysWhereTheyAre)
{
    recordAndStop(10);
    recorder_->fire(RecordProcessDelegate::ScreenFinished);
    runUntilMainQueueIdle();
    const QString folder = QStringLiteral("/home/玩家/Documents/VideoTemp/unsaved/failed/20261213_101010");
    // The set-aside folder is recorded before the saved notices, so the screen finds it when it
    // handles them.
    recorder_->setRawFilesSetAside(folder);
    recorder_->fireOnMainQueue(RecordProcessDelegate::MergeSaved);
    recorder_->fireOnMainQueue(RecordProcessDelegate::MergeSavedAgain);
    runUntilMainQueueIdle();

    // The alert comes on top of the usual action sheet, which stays after the alert is gone.
    ASSERT_NE(topActionSheet(), nullptr);
    AlertView* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), RecordScreenViewController::kKeptAsideTitle);
    // The message embeds the set-aside folder path through %1.
    EXPECT_EQ(alert->message(), QStringLiteral("原始录像已另存于：\n%1\n30天后自动删除").arg(folder));
    EXPECT_TRUE(tapButton(RecordScreenViewController::kKeptAsideButton));
    EXPECT_EQ(topAlert(), nullptr);
    topActionSheet()->dismiss();
}

TEST_F(RecordScreenMergeEnd, FailedMergeIsDiscardedAndTheScreenIsUsableAtOnce)
{
    recordAndStop(10);
    recorder_->fire(RecordProcessDelegate::ScreenFinished);
    runUntilMainQueueIdle();

    // answer starts false, so the check below passes only if the queued call ran and returned
    // true.
    bool answer = false;
    mainQueue().async([&] { answer = recorder_->eventNotice(RecordProcessDelegate::MergeFailed, QStringLiteral("disk full")); });
    runUntilMainQueueIdle();
    EXPECT_TRUE(answer);
    EXPECT_EQ(bannerTexts(), QStringList{RecordScreenViewController::kSaveFailedText});
    EXPECT_EQ(screen_->saveHUD(), nullptr);
    EXPECT_FALSE(IdleTimer::shared().isIdleTimerDisabled());
    EXPECT_TRUE(buttonEnabled());
    // A failed merge offers no next step.
    EXPECT_EQ(topActionSheet(), nullptr);
}

// Kept for the next start: the user is told so, not that it was thrown away.
TEST_F(RecordScreenMergeEnd, AKeptRecordingSaysItIsSavedAtTheNextStartAndTheScreenIsUsableAtOnce)
{
    const struct {
        QString parameter;
        QString text;
    } cases[] = {{RecordProcessDelegate::diskFullParameter, RecordScreenViewController::kKeptDiskFullText},
                 {QStringLiteral("cannot write H.264: Input/output error"), RecordScreenViewController::kKeptText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter.toStdString());
        // Each case records again on the same screen, which also proves the screen is usable
        // straight after a kept recording.
        recordAndStop(10);
        recorder_->fire(RecordProcessDelegate::ScreenFinished);
        runUntilMainQueueIdle();
        ASSERT_NE(screen_->saveHUD(), nullptr);

        // Starting at true makes the false check meaningful only when the queued call actually
        // ran.
        bool answer = true;
        mainQueue().async([&] { answer = recorder_->eventNotice(RecordProcessDelegate::RecordingKept, c.parameter); });
        runUntilMainQueueIdle();
        EXPECT_FALSE(answer);
        ASSERT_FALSE(bannerTexts().isEmpty());
        // The newest banner is checked, since the previous case may have left one.
        EXPECT_EQ(bannerTexts().last(), c.text);
        EXPECT_EQ(screen_->saveHUD(), nullptr);
        EXPECT_FALSE(IdleTimer::shared().isIdleTimerDisabled());
        EXPECT_TRUE(buttonEnabled());
        EXPECT_EQ(topActionSheet(), nullptr);
    }
}

TEST_F(RecordScreenMergeEnd, AnEndReportedRightAfterScreenFinishedStillFindsTheHUD)
{
    // The merge may end before the main queue ran anything: 2 is answered on its thread and 7
    // queued straight after it, as a very short merge does.
    recordAndStop(9);
    // Joining before the main queue runs leaves ScreenFinished's main-queue work and the queued
    // MergeSavedAgain pending in that order. The end is therefore handled in the same drain that
    // shows the HUD.
    std::thread mergeThread([&] {
        recorder_->eventNotice(RecordProcessDelegate::ScreenFinished);
        recorder_->eventNotice(RecordProcessDelegate::MergeProgress, QStringLiteral("1.000000"));
        mainQueue().async([&] { recorder_->eventNotice(RecordProcessDelegate::MergeSavedAgain); });
    });
    mergeThread.join();
    runUntilMainQueueIdle();
    EXPECT_EQ(screen_->saveHUD(), nullptr);
    EXPECT_TRUE(hudTexts().isEmpty());
    EXPECT_FALSE(IdleTimer::shared().isIdleTimerDisabled());
    EXPECT_TRUE(buttonEnabled());
    ASSERT_NE(topActionSheet(), nullptr);
    topActionSheet()->dismiss();
}

TEST_F(RecordScreenMergeEnd, ProgressBeforeTheHUDIsDroppedAndProgressFromManyThreadsIsSafe)
{
    recordAndStop(10);
    // Progress before ScreenFinished answers false and is dropped, which leaves the new HUD at 0
    // below.
    EXPECT_FALSE(recorder_->fire(RecordProcessDelegate::MergeProgress, QStringLiteral("0.300000")));
    recorder_->fire(RecordProcessDelegate::ScreenFinished);
    runUntilMainQueueIdle();
    ASSERT_NE(screen_->saveHUD(), nullptr);
    EXPECT_FLOAT_EQ(screen_->saveHUD()->progress(), 0.0f);

    std::atomic<bool> done{false};
    std::thread progress([&] {
        // 201 progress values from 0 to 1 are sent from a second thread while the main thread
        // drains the queue.
        for (int i = 0; i <= 200; ++i)
            recorder_->eventNotice(RecordProcessDelegate::MergeProgress, QString::asprintf("%f", i / 200.0));
        done = true;
    });
    // Draining while the thread runs interleaves queued HUD updates with new notices instead of
    // handling them all afterwards.
    while (!done) {
        runUntilMainQueueIdle(2);
    }
    progress.join();
    recorder_->fireOnMainQueue(RecordProcessDelegate::MergeSavedAgain);
    runUntilMainQueueIdle();
    EXPECT_EQ(screen_->saveHUD(), nullptr);
    topActionSheet()->dismiss();
}

TEST_F(RecordScreenMergeEnd, InterruptionStopsTheRecordingAndKeepsTheButtonOffUntilTheRecorderIsGone)
{
    startRecording();
    recorder_->setDuration(20);
    ASSERT_TRUE(recorder_->isRecording());
    // The interruption arrives while recording, not after stop, and the screen answers true.
    EXPECT_TRUE(recorder_->fire(RecordProcessDelegate::AudioInterrupted, QStringLiteral("audioRecorderBeginInterruption")));
    runUntilMainQueueIdle();
    EXPECT_FALSE(recorder_->isRecording());
    EXPECT_GE(recorder_->stopCalls(), 1);
    EXPECT_FALSE(buttonEnabled());
    clock_->advance(1000ms);
    // The label is reset and the timer is stopped, so the 20-second duration never shows.
    EXPECT_EQ(timeText(), QStringLiteral("00:00:00")); // the timer no longer runs
    // The recorder is still held one second after the interruption and is released by two seconds,
    // when the button comes back.
    EXPECT_NE(screen_->recordAndMerge(), nullptr);
    clock_->advance(1000ms);
    EXPECT_EQ(screen_->recordAndMerge(), nullptr);
    EXPECT_TRUE(buttonEnabled());
    EXPECT_EQ(buttonTitle(), RecordScreenViewController::kStartTitle);
    // The header is back at its idle position (it sits at −64 while recording).
    EXPECT_EQ(screen_->headerView()->y(), 20);
}

} // namespace

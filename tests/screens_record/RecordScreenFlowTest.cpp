#include "RecordScreenFixture.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "AppGlobalVar.h"
#include "Button.h"
#include "DesktopKeys.h"
#include "EditVideoHandoff.h"
#include "LoginHandoff.h"
#include "MainStoryboard.h"
#include "RecordScreenGuideViewController.h"
#include "UiImage.h"
#include "WorksLibraryHandoff.h"

#include <QLabel>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

// Stand-ins for screens of other parts of the application, with the calls the record screen makes.
class TrimScreen : public ViewController, public EditVideoHandoff {
public:
    QString sceneClassName() const override { return QStringLiteral("EditVideoViewController"); }
    void setVideoFilePath(const QString& path) override { path_ = path; }
    void setIsPushFromRecordController(bool fromRecordScreen) override { fromRecordScreen_ = fromRecordScreen; }
    // The last path handed over, which the test compares with the saved path.
    QString path_;
    bool fromRecordScreen_ = false;
};

class WorksLibrary : public ViewController, public WorksLibraryHandoff {
public:
    QString sceneClassName() const override { return QStringLiteral("WorksLibraryViewController"); }
    // Counts calls, so a reused library can be told apart from a newly pushed one.
    void showVideoUndistrubute() override { ++localListShown_; }
    int localListShown_ = 0;
};

class LoginScreen : public ViewController, public LoginHandoff {
public:
    QString sceneClassName() const override { return QStringLiteral("LoginViewController"); }
    void setIsPushFromPreviousController(bool pushed) override { pushed_ = pushed; }
    // The handler is kept so the test can call it as a successful login.
    void setSuccessHandler(std::function<void()> handler) override { success_ = std::move(handler); }
    bool pushed_ = false;
    std::function<void()> success_;
};

class RecordScreenFlow : public RecordScreenFixture {
protected:
    void SetUp() override
    {
        Storyboard& board = MainStoryboard::storyboard();
        board.registerScene<TrimScreen>(QStringLiteral("EditVideoViewController"));
        board.registerScene<WorksLibrary>(QStringLiteral("WorksLibraryViewController"));
        board.registerScene<LoginScreen>(QStringLiteral("LoginViewController"));
        RecordScreenFixture::SetUp();
    }
    void TearDown() override
    {
        RecordScreenFixture::TearDown();
        Storyboard& board = MainStoryboard::storyboard();
        for (const char* id : {"EditVideoViewController", "WorksLibraryViewController", "LoginViewController"})
            board.removeScene(QString::fromLatin1(id));
        MainStoryboard::install();
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
    }

    // Records a long video that is saved and returns the action sheet.
    ActionSheet* saveRecording(const QString& path)
    {
        // Twelve seconds is long enough to be saved rather than discarded as too short.
        recordAndStop(12);
        // The saved path is set before the notices, so the action sheet's next steps use it.
        recorder_->setSavedPath(path);
        recorder_->fire(RecordProcessDelegate::ScreenFinished);
        recorder_->fireOnMainQueue(RecordProcessDelegate::MergeSaved);
        recorder_->fireOnMainQueue(RecordProcessDelegate::MergeSavedAgain);
        runUntilMainQueueIdle();
        return topActionSheet();
    }
};

TEST_F(RecordScreenFlow, WithoutAssistiveTouchTheFirstTapOnlyAsksThenRecordingStarts)
{
    // Neither list holds the exact name "assistivetouchd": one is empty, the other has a
    // capitalised variant and a name without the trailing d. Both bring the prompt, so only an
    // exact, case-sensitive match skips it.
    for (const QList<QVariantMap>& list : {QList<QVariantMap>{}, processes({"launchd", "AssistiveTouchd", "assistivetouch"})}) {
        processList_ = list;
        startRecording();
        AlertView* prompt = topAlert();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->title(), RecordScreenViewController::kAssistiveTouchTitle);
        EXPECT_EQ(prompt->message(), RecordScreenViewController::kAssistiveTouchMessage);
        ASSERT_EQ(prompt->numberOfButtons(), 1);
        EXPECT_EQ(prompt->buttonTitleAtIndex(0), RecordScreenViewController::kAssistiveTouchButton);
        // No recorder is created until the prompt's button is tapped.
        EXPECT_EQ(recordersCreated_, 0);
        EXPECT_EQ(buttonTitle(), RecordScreenViewController::kStartTitle);

        ASSERT_TRUE(tapButton(RecordScreenViewController::kAssistiveTouchButton));
        runUntilMainQueueIdle();
        ASSERT_EQ(recordersCreated_, 1);
        EXPECT_TRUE(recorder_->isRecording());
        EXPECT_EQ(buttonTitle(), RecordScreenViewController::kStopTitle);
        EXPECT_TRUE(buttonEnabled());
        // While recording, the header moves up to −64 and the guide button moves to x 320.
        EXPECT_EQ(screen_->headerView()->y(), -64);
        EXPECT_EQ(screen_->guideButton()->x(), 320);

        // Stopping, finishing and waiting two seconds lets the screen drop this recorder, so the
        // next list starts from idle with the counter reset.
        screen_->recordButton()->click(); // stop
        recorder_->fire(RecordProcessDelegate::ScreenFinished);
        clock_->advance(2s);
        recordersCreated_ = 0;
    }
}

TEST_F(RecordScreenFlow, EscClosesTheAssistiveTouchPromptWithoutRecording)
{
    processList_ = {};
    startRecording();
    AlertView* prompt = topAlert();
    ASSERT_NE(prompt, nullptr);
    QWidget* window = prompt->window();
    // Installing the desktop keys on the prompt's window is what makes Esc close it.
    DesktopKeys::install(window);

    pressKey(window, Qt::Key_Escape);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(recordersCreated_, 0);
    EXPECT_EQ(buttonTitle(), RecordScreenViewController::kStartTitle);
    EXPECT_TRUE(buttonEnabled());

    // The prompt comes again on the next tap, and its button still starts.
    startRecording();
    ASSERT_NE(topAlert(), nullptr);
    ASSERT_TRUE(tapButton(RecordScreenViewController::kAssistiveTouchButton));
    runUntilMainQueueIdle();
    EXPECT_EQ(recordersCreated_, 1);
}

TEST_F(RecordScreenFlow, AssistiveTouchRunningStartsAtOnce)
{
    startRecording();
    EXPECT_EQ(topAlert(), nullptr);
    ASSERT_EQ(recordersCreated_, 1);
    EXPECT_TRUE(recorder_->isRecording());
    EXPECT_EQ(recorder_->delegate(), screen_.get());
}

TEST_F(RecordScreenFlow, StopShowsIdleAtOnceWhileTheButtonWaitsForTheSave)
{
    startRecording();
    recorder_->setDuration(42);
    clock_->advance(1s);
    // The label shows the recorder's duration on the next one-second tick.
    EXPECT_EQ(timeText(), QStringLiteral("00:00:42"));

    screen_->recordButton()->click();
    // Stop resets the label at once, without waiting for a tick.
    EXPECT_EQ(timeText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(buttonTitle(), RecordScreenViewController::kStartTitle);
    EXPECT_FALSE(buttonEnabled());
    EXPECT_FALSE(recorder_->isRecording());
    EXPECT_EQ(screen_->headerView()->y(), 20);
    // Back at idle, the header returns to y 20 and the guide button to x 225.
    EXPECT_EQ(screen_->guideButton()->x(), 225);
    clock_->advance(5s);
    EXPECT_EQ(timeText(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(buttonEnabled());

    recorder_->fire(RecordProcessDelegate::ScreenFinished);
    clock_->advance(60s);
    // The button stays off for as long as the save runs, here past a minute, until the saved
    // notice arrives.
    EXPECT_FALSE(buttonEnabled()); // saving
    recorder_->fireOnMainQueue(RecordProcessDelegate::MergeSavedAgain);
    runUntilMainQueueIdle();
    EXPECT_TRUE(buttonEnabled());
    topActionSheet()->dismiss();
}

TEST_F(RecordScreenFlow, ElapsedTimeLabel)
{
    // Hours do not wrap: 360000 s is 100 hours and shows as 100:00:00.
    EXPECT_EQ(RecordScreenViewController::elapsedText(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(RecordScreenViewController::elapsedText(59), QStringLiteral("00:00:59"));
    EXPECT_EQ(RecordScreenViewController::elapsedText(3599), QStringLiteral("00:59:59"));
    EXPECT_EQ(RecordScreenViewController::elapsedText(360000), QStringLiteral("100:00:00"));

    startRecording();
    recorder_->setDuration(3725);
    // The label changes only on the tick: 3725 s shows as 01:02:05, that is 1 h, 2 min and 5 s, at
    // exactly one second.
    clock_->advance(999ms);
    EXPECT_EQ(timeText(), QStringLiteral("00:00:00"));
    clock_->advance(1ms);
    EXPECT_EQ(timeText(), QStringLiteral("01:02:05"));
}

TEST_F(RecordScreenFlow, EditAndPublishStacksTheWorksLibraryUnderTheTrimScreenAndReusesIt)
{
    ActionSheet* sheet = saveRecording(QStringLiteral("/videos/20260101_101010.mp4"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(tapButton(RecordScreenViewController::kEditAndPublish));
    clock_->advance(1s);
    // The works library is pushed under the trim screen, so going back from trimming lands in the
    // library.
    EXPECT_EQ(navigationStack(navigation_.get()),
              (QStringList{"ViewController", "RecordScreenViewController", "WorksLibraryViewController",
                           "EditVideoViewController"}));
    auto* trim = dynamic_cast<TrimScreen*>(screen_->editVideoController());
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->path_, QStringLiteral("/videos/20260101_101010.mp4"));
    EXPECT_TRUE(trim->fromRecordScreen_);

    navigation_->popToViewController(screen_.get(), false);
    clock_->advance(1s);
    ASSERT_NE(saveRecording(QStringLiteral("/videos/20260101_111111.mp4")), nullptr);
    ASSERT_TRUE(tapButton(RecordScreenViewController::kEditAndPublish));
    clock_->advance(1s);
    // A second edit reuses the same trim screen and only updates its path.
    EXPECT_EQ(screen_->editVideoController(), trim);
    EXPECT_EQ(trim->path_, QStringLiteral("/videos/20260101_111111.mp4"));
}

TEST_F(RecordScreenFlow, WorksListShowsTheLocalVideos)
{
    ASSERT_NE(saveRecording(QStringLiteral("/videos/a.mp4")), nullptr);
    ASSERT_TRUE(tapButton(RecordScreenViewController::kWorksList));
    clock_->advance(1s);
    EXPECT_EQ(navigationStack(navigation_.get()).last(), QStringLiteral("WorksLibraryViewController"));
    auto* library = dynamic_cast<WorksLibrary*>(screen_->worksLibraryViewController());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->localListShown_, 1);

    navigation_->popToViewController(screen_.get(), false);
    // The works button reaches the same library instance, and each visit asks it again to show the
    // local list.
    screen_->worksButton()->click();
    clock_->advance(1s);
    EXPECT_EQ(screen_->worksLibraryViewController(), library);
    EXPECT_EQ(library->localListShown_, 2);
}

TEST_F(RecordScreenFlow, UserButtonGoesThroughLogInWhenNobodyIsSignedIn)
{
    screen_->userInfoButton()->click();
    clock_->advance(1s);
    EXPECT_EQ(navigationStack(navigation_.get()).last(), QStringLiteral("LoginViewController"));
    auto* login = dynamic_cast<LoginScreen*>(navigation_->topViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->pushed_);
    ASSERT_TRUE(login->success_);
    // Calling the stored success handler stands in for a completed login, after which the
    // user-info screen is pushed.
    login->success_();
    clock_->advance(1s);
    EXPECT_EQ(navigationStack(navigation_.get()).last(), QStringLiteral("UserInfoViewController"));

    navigation_->popToViewController(screen_.get(), false);
    AppGlobalVar::sharedAppGlobalVar().setIsLogin(true);
    screen_->userInfoButton()->click();
    clock_->advance(1s);
    // Once logged in, the button pushes the user-info screen straight away, with no login in
    // between.
    EXPECT_EQ(navigationStack(navigation_.get()),
              (QStringList{"ViewController", "RecordScreenViewController", "UserInfoViewController"}));
}

TEST_F(RecordScreenFlow, UserButtonImageFollowsTheSession)
{
    const QImage loggedOut = screen_->userInfoButton()->image(Button::Normal).toImage();
    AppGlobalVar::sharedAppGlobalVar().setIsLogin(true);
    // The push and pop make the record screen appear again, which is when it picks the image for
    // the current session.
    navigation_->pushViewController(makeViewController<ViewController>(), false);
    navigation_->popViewControllerAnimated(false);
    clock_->advance(1s);
    EXPECT_NE(screen_->userInfoButton()->image(Button::Normal).toImage(), loggedOut);
    EXPECT_EQ(screen_->userInfoButton()->image(Button::Normal).toImage(),
              UiImage::named(QStringLiteral("user_info_login.png")).toImage());
}

TEST_F(RecordScreenFlow, GuideButtonLaysTheGuideOverTheWholeWindow)
{
    screen_->guideButton()->click();
    RecordScreenGuideViewController* guide = screen_->guideView();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->parentWidget(), navigation_.get());
    EXPECT_EQ(guide->geometry(), navigation_->rect());
    EXPECT_TRUE(guide->isVisible());

    // The QPointer becomes null once the first guide is deleted, which shows that the second tap
    // replaced it.
    const QPointer<RecordScreenGuideViewController> first(guide);
    screen_->guideButton()->click(); // a new guide replaces the old one
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(screen_->guideView(), nullptr);
    EXPECT_TRUE(screen_->guideView()->isVisible());
}

} // namespace

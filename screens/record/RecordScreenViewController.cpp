/*
 * Runs the record screen. The record button alternates between two states: starting a recorder
 * with a one-second label timer, and stopping them. The header slides away while recording. The
 * recorder reports on its own threads through RecordProcess, which reads only the recorder's
 * values there, posts the UI work to the main queue and ends each recording with recordingSettled.
 * The save HUD is shared with the recorder's thread under hudMutex_. An application quit waits in
 * quitWaiters_ until no stop is pending and no recovery of earlier unsaved recordings is running.
 * After a save, an action sheet leads to the trim screen or the works list.
 */
#include "RecordScreenViewController.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Animation.h"
#include "AppGlobalVar.h"
#include "Button.h"
#include "EditVideoHandoff.h"
#include "GlobalFunction.h"
#include "IdleTimer.h"
#include "ImageView.h"
#include "LoginHandoff.h"
#include "MainQueue.h"
#include "MainStoryboard.h"
#include "NavigationController.h"
#include "OverlayHost.h"
#include "ProgressHUD.h"
#include "QuitAfterWork.h"
#include "RecordAndMerge.h"
#include "RecordScreenGuideViewController.h"
#include "RepeatingTimer.h"
#include "UnsavedRecordings.h"
#include "UiFont.h"
#include "UiImage.h"
#include "WorksLibraryHandoff.h"

#include <QDir>
#include <QLabel>

namespace {

constexpr QRect kHeaderFrame(0, 20, 320, 44);
// The header is 44 points high with 20 above it, so -64 puts it fully above the top edge.
constexpr int kHeaderHiddenY = -64;
constexpr QRect kGuideButtonFrame(225, 74, 85, 30);
// The canvas width, so the guide button slides fully off to the right.
constexpr int kGuideButtonHiddenX = 320;
constexpr double kHeaderSeconds = 0.25;
// Delay before the record button is usable again after an interruption or a too-short recording.
constexpr double kResetSeconds = 2.0;
constexpr QMargins kButtonCaps(10, 10, 10, 10);

// A function-local static shared by every instance. Until one is set it stays empty, and
// startRecording then makes a plain RecordAndMerge.
RecordScreenViewController::RecorderFactory& recorderFactory()
{
    static RecordScreenViewController::RecorderFactory factory;
    return factory;
}

// Same pattern; when it is empty, openAssitiveTouch asks GlobalFunction for the running processes.
RecordScreenViewController::ProcessListProvider& processListProvider()
{
    static RecordScreenViewController::ProcessListProvider provider;
    return provider;
}

QRect movedTo(const QRect& frame, int x, int y)
{
    return QRect(QPoint(x, y), frame.size());
}

} // namespace

RecordScreenViewController::RecordScreenViewController()
{
    setObjectName(QStringLiteral("RecordScreenViewController"));
    // Registers this screen's work with the quit handler; finishBeforeQuit decides when the quit
    // may go on.
    QuitAfterWork::shared().add(this, [this](QuitAfterWork::Done done) { finishBeforeQuit(std::move(done)); });
}

RecordScreenViewController::~RecordScreenViewController()
{
    // The recorder goes first: it waits for an event in delivery and sends nothing afterwards.
    recordAndMerge_.reset();
    recordingTimer_.reset();
    // A HUD still up means a save was running with the idle timer off, so the timer is switched
    // back on.
    if (hud_) {
        removeSaveHUD();
        IdleTimer::shared().setIdleTimerDisabled(false);
    }
}

// Static: the factory applies to every later recording on any instance.
void RecordScreenViewController::setRecorderFactory(RecorderFactory factory)
{
    recorderFactory() = std::move(factory);
}

void RecordScreenViewController::setProcessListProvider(ProcessListProvider provider)
{
    processListProvider() = std::move(provider);
}

RecordScreenGuideViewController* RecordScreenViewController::guideView() const
{
    return dynamic_cast<RecordScreenGuideViewController*>(guideView_.get());
}

QString RecordScreenViewController::elapsedText(qint64 seconds)
{
    // Example: 3725 seconds gives hours 1, minutes (3725 - 3600) / 60 = 2 and rest 5, so 01:02:05.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds - 3600 * hours) / 60;
    const qint64 rest = seconds % 60;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                             static_cast<long long>(rest));
}

template <class T>
std::shared_ptr<T> RecordScreenViewController::instantiate(const QString& identifier)
{
    // Null when the identifier is unknown or the scene is not a T.
    return std::dynamic_pointer_cast<T>(MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(identifier));
}

QString RecordScreenViewController::recoveredText(int count)
{
    // A count of exactly one uses the fixed text; any other count is filled into the pattern.
    return count == 1 ? kRecoveredText : QStringLiteral("已恢复%1段未保存的录像").arg(count);
}

QString RecordScreenViewController::keptAsideMessage(const QString& folder)
{
    // The folder is shown with the platform's separators, followed by the number of days it is
    // kept.
    return QStringLiteral("原始录像已另存于：\n%1\n%2天后自动删除")
        .arg(QDir::toNativeSeparators(folder))
        .arg(UnsavedRecordings::keptAsideDays);
}

// ---- appearance

void RecordScreenViewController::viewDidLoad()
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();

    bakgroundImageView_ = new ImageView(this);
    bakgroundImageView_->setObjectName(QStringLiteral("bakgroundImageView"));
    bakgroundImageView_->setGeometry(0, 0, 320, 568);
    bakgroundImageView_->setImageNamed(QStringLiteral("viewBackground.png"));

    headerView_ = new QWidget(this);
    headerView_->setObjectName(QStringLiteral("headerView"));
    // Starts at y 20, below the status bar; hideHeaderView and showHeaderView move it from there.
    headerView_->setGeometry(kHeaderFrame);
    auto* headerBackground = new ImageView(headerView_);
    headerBackground->setGeometry(0, 0, 320, 44);
    headerBackground->setImageNamed(QStringLiteral("navigationBar.png"));
    auto* title = new QLabel(QStringLiteral("录屏"), headerView_);
    title->setGeometry(60, 0, 200, 44);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(UiFont::boldSystem(20));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    userInfoButton_ = new Button(headerView_);
    userInfoButton_->setObjectName(QStringLiteral("userInfoButton"));
    userInfoButton_->setGeometry(6, 0, 44, 44);
    connect(userInfoButton_, &Button::clicked, this, &RecordScreenViewController::userInfoAction);

    worksButton_ = new Button(headerView_);
    worksButton_->setObjectName(QStringLiteral("worksButton"));
    worksButton_->setGeometry(262, 7, 52, 30);
    worksButton_->setTitle(QStringLiteral("作品"));
    worksButton_->setTitleFont(UiFont::boldSystem(15));
    worksButton_->setTitleColor(Qt::white);
    worksButton_->setBackgroundImage(UiImage::named(QStringLiteral("custom-cancel-normal")), Button::Normal, kButtonCaps);
    connect(worksButton_, &Button::clicked, this, &RecordScreenViewController::workAction);

    guideButton_ = new Button(this);
    guideButton_->setObjectName(QStringLiteral("guideButton"));
    guideButton_->setGeometry(kGuideButtonFrame);
    guideButton_->setTitle(QStringLiteral("录屏指南"));
    guideButton_->setTitleFont(UiFont::system(13));
    guideButton_->setTitleColor(Qt::white);
    guideButton_->setBackgroundImage(UiImage::named(QStringLiteral("custom-cancel-normal")), Button::Normal, kButtonCaps);
    connect(guideButton_, &Button::clicked, this, &RecordScreenViewController::guideButtonAction);

    recordingTime_ = new QLabel(QStringLiteral("00:00:00"), this);
    recordingTime_->setObjectName(QStringLiteral("recordingTime"));
    recordingTime_->setGeometry(20, 200, 280, 64);
    recordingTime_->setAlignment(Qt::AlignCenter);
    recordingTime_->setFont(UiFont::boldSystem(46));
    recordingTime_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    recordButton_ = new Button(this);
    recordButton_->setObjectName(QStringLiteral("recordButton"));
    recordButton_->setGeometry(70, 400, 180, 54);
    recordButton_->setTitle(kStartTitle);
    recordButton_->setTitleFont(UiFont::boldSystem(19));
    recordButton_->setTitleColor(Qt::white);
    // Alpha 110 of 255 dims the title while the button is disabled during a start or a stop.
    recordButton_->setTitleColor(QColor(255, 255, 255, 110), Button::Disabled);
    recordButton_->setBackgroundImage(UiImage::named(QStringLiteral("custom-button-normal")), Button::Normal, kButtonCaps);
    connect(recordButton_, &Button::clicked, this, &RecordScreenViewController::recordButtonAction);

    global.adaptViewPosition(headerView_);
    global.adaptViewPosition(bakgroundImageView_);
    setAutoFillBackground(false);

    // Recordings a failed save or a killed process left behind become works now.
    unsavedRecordings_ = std::make_unique<UnsavedRecordings>(RecordingSetup::standard());
    // Recovery may hold a pending quit, so letQuitGoOn runs before the results are told. It still
    // checks awaitingEnd_ and isRecovering, and releases the waiters only if neither holds.
    unsavedRecordings_->recover([this](const QStringList& saved) {
        letQuitGoOn();
        tellRecovery(saved);
    });
}

void RecordScreenViewController::tellRecovery(const QStringList& saved)
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    // Nothing is shown when no recording was recovered.
    if (!saved.isEmpty())
        global.showNoticeFromTop(recoveredText(int(saved.size())), OverlayHost::window());
    if (!unsavedRecordings_->waitingForSpace().isEmpty())
        global.showNoticeFromTop(kWaitingForSpaceText, OverlayHost::window());
    const bool givenUp = !unsavedRecordings_->givenUp().isEmpty();
    // One alert covers both cases; the given-up title wins when both lists have entries. The
    // folder is the failed folder under the video temp directory.
    if (givenUp || !unsavedRecordings_->keptAside().isEmpty())
        tellRawFilesKeptAside(givenUp ? kGivenUpText : kKeptAsideTitle,
                              UnsavedRecordings::failedFolder(RecordingSetup::standard().videoTempDirectory));
}

void RecordScreenViewController::tellRawFilesKeptAside(const QString& title, const QString& folder)
{
    auto* alert = new AlertView(title, keptAsideMessage(folder));
    alert->setCancelButtonTitle(kKeptAsideButton);
    alert->show();
}

void RecordScreenViewController::viewWillAppear(bool)
{
    // Refreshed on every appearance, so a log-in done on a pushed screen shows on return.
    updateUserButton();
}

void RecordScreenViewController::updateUserButton()
{
    if (!userInfoButton_)
        return;
    const bool login = AppGlobalVar::sharedAppGlobalVar().isLogin();
    // Highlighted and Selected share one image; the log-in state picks which set is used.
    userInfoButton_->setImageNamed(login ? QStringLiteral("user_info_login.png") : QStringLiteral("user_info.png"),
                                   {Button::Normal});
    userInfoButton_->setImageNamed(login ? QStringLiteral("user_info_login_highlight.png")
                                         : QStringLiteral("user_info_highlight.png"),
                                   {Button::Highlighted, Button::Selected});
}

void RecordScreenViewController::hideHeaderView()
{
    // Slides the header to y -64 and the guide button to x 320 over 0.25 s.
    Animation::animate(kHeaderSeconds,
                       {Animation::frame(headerView_, movedTo(headerView_->geometry(), headerView_->x(), kHeaderHiddenY)),
                        Animation::frame(guideButton_, movedTo(guideButton_->geometry(), kGuideButtonHiddenX, guideButton_->y()))},
                       {}, this);
}

void RecordScreenViewController::showHeaderView()
{
    // The header returns to y 20, or to 0 when systemVersion is below 7.0; the guide button
    // returns to x 225.
    const int headerY = GlobalFunction::systemVersion() >= 7.0 ? 20 : 0;
    Animation::animate(kHeaderSeconds,
                       {Animation::frame(headerView_, movedTo(headerView_->geometry(), headerView_->x(), headerY)),
                        Animation::frame(guideButton_, movedTo(guideButton_->geometry(), kGuideButtonFrame.x(), guideButton_->y()))},
                       {}, this);
}

// ---- recording

void RecordScreenViewController::recordButtonAction()
{
    // On the stop path, the button stays disabled until the recorder's end is handled. That
    // happens by a save, a failure, the too-short delay or the interruption reset.
    if (recordAndMerge_ && recordAndMerge_->isRecording()) {
        recordButton_->setEnabled(false);
        recordingTime_->setText(QStringLiteral("00:00:00"));
        recordButton_->setTitle(kStartTitle);
        showHeaderView();
        stopRecording();
        return;
    }
    // True means the alert is up; recording then starts from its button, not here.
    if (openAssitiveTouch())
        return;
    doRecord();
}

bool RecordScreenViewController::openAssitiveTouch()
{
    const ProcessListProvider& provider = processListProvider();
    const std::optional<QList<QVariantMap>> processes =
        provider ? provider() : GlobalFunction::sharedGlobalFunction().runningProcesses();
    if (processes) {
        for (const QVariantMap& process : *processes)
            if (process.value(QStringLiteral("ProcessName")).toString() == kAssistiveTouchProcess)
                return false;
    }
    auto* alert = new AlertView(kAssistiveTouchTitle, kAssistiveTouchMessage);
    const QPointer<RecordScreenViewController> self(this);
    // The button reports index 0, which starts doRecord; the QPointer drops the click if this
    // screen is gone.
    alert->setCancelButtonTitle(kAssistiveTouchButton, [self] {
        if (self)
            self->alertViewClickedButtonAtIndex(0);
    });
    // Its only button starts the recording; Esc must not.
    alert->setEscapeOnlyCloses(true);
    alert->show();
    return true;
}

void RecordScreenViewController::alertViewClickedButtonAtIndex(int index)
{
    if (index == 0)
        doRecord();
}

void RecordScreenViewController::doRecord()
{
    // Disabled until startRecording builds the recorder; that method re-enables it right after
    // starting the timer.
    recordButton_->setEnabled(false);
    recordingTime_->setText(QStringLiteral("00:00:00"));
    recordButton_->setTitle(kStopTitle);
    hideHeaderView();
    startRecording();
}

void RecordScreenViewController::startRecording()
{
    recordingTimer_.reset();
    // Ticks each second to redraw the elapsed time from the recorder.
    recordingTimer_ = std::make_unique<RepeatingTimer>(1.0, [this] { recordingTimerMethod(); });
    recordingTimer_->start();
    recordButton_->setEnabled(true);
    // The earlier recorder is dropped before a new one is made, and dropping it waits for it to
    // finish.
    recordAndMerge_.reset();
    const RecorderFactory& factory = recorderFactory();
    recordAndMerge_ = factory ? factory() : std::make_unique<RecordAndMerge>();
    recordAndMerge_->setDelegate(this);
    recordAndMerge_->startRecording();
    if (recordAndMerge_->isRecording())
        return;
    // Told now rather than after a recording of nothing.
    const bool noDisplay = recordAndMerge_->startFailure() == RecordScreen::StartFailure::NoDisplay;
    // The timer and the recorder are both dropped and the screen returns to idle. NoDisplay gets
    // its own text; any other failure gets the write text.
    recordingTimer_.reset();
    recordAndMerge_.reset();
    showIdle();
    showError(noDisplay ? kNoDisplayText : kCannotWriteText);
}

void RecordScreenViewController::stopRecording()
{
    recordingTimer_.reset();
    if (recordAndMerge_) {
        // Set only when there is a recorder, and cleared in recordingSettled; until then, quits
        // wait.
        awaitingEnd_ = true;
        recordAndMerge_->stopRecording();
    }
}

void RecordScreenViewController::finishBeforeQuit(QuitAfterWork::Done done)
{
    // A quit while recording stops it as the stop button does and waits for the save.
    if (recordAndMerge_ && recordAndMerge_->isRecording())
        recordButtonAction();
    // Kept even when nothing is recording; letQuitGoOn then runs it at once unless a stop or a
    // recovery is pending.
    quitWaiters_.push_back(std::move(done));
    letQuitGoOn();
}

void RecordScreenViewController::recordingSettled()
{
    awaitingEnd_ = false;
    letQuitGoOn();
}

void RecordScreenViewController::letQuitGoOn()
{
    if (awaitingEnd_ || (unsavedRecordings_ && unsavedRecordings_->isRecovering()))
        return;
    // The list is swapped out before the calls, so each waiter runs once, and waiters added during
    // the calls land in a fresh list.
    for (const QuitAfterWork::Done& done : std::exchange(quitWaiters_, {}))
        done();
}

void RecordScreenViewController::recordingTimerMethod()
{
    recordingTime_->setText(elapsedText(recordAndMerge_ ? recordAndMerge_->recordDuration() : 0));
}

// ---- recorder events

bool RecordScreenViewController::RecordProcess(RecordBase* sender, int event, const QString& parameter)
{
    // This runs on the recorder's threads: only the recorder's thread-safe values are read here.
    auto* recorder = dynamic_cast<RecordAndMerge*>(sender);
    switch (event) {
    case AudioInterrupted: {
        // Read here on the recorder's thread and copied into the posted call.
        const bool background = recorder && recorder->isRecordingInBackgroud();
        mainQueue().async(this, [this, background] {
            if (!background)
                showError(kInterruptedText);
            recordButton_->setEnabled(false);
            stopRecording();
            // After the stop, the reset waits 2 s, then drops the recorder and returns to idle.
            mainQueue().after(kResetSeconds, this, [this] { resetAfterInterruption(); });
        });
        // The return value goes back to the recorder; it is true here, for a too-short recording
        // and for a failed merge.
        return true;
    }
    case ScreenFinished: {
        const qint64 duration = recorder ? recorder->recordDuration() : 0;
        // Recordings shorter than kShortestKeptSeconds are not saved. The screen goes idle and
        // shows the short text unless recording ran in the background. The button then waits 2 s
        // before it can be used.
        if (duration < kShortestKeptSeconds) {
            const bool background = recorder && recorder->isRecordingInBackgroud();
            mainQueue().async(this, [this, background] {
                showRecordingEnded();
                if (!background)
                    showError(kTooShortText);
                recordButton_->setEnabled(false);
                // Releases any held quit even though nothing is saved.
                recordingSettled();
                mainQueue().after(kResetSeconds, this, [this] { recordButton_->setEnabled(true); });
            });
            return true;
        }
        // Posted before the merge starts, so the HUD is up before its end (5 or 7) is handled.
        mainQueue().async(this, [this] {
            showRecordingEnded();
            showSaveHUD();
        });
        return false;
    }
    case 3: // no recorder sends it; answered as a finished screen file
        mainQueue().async(this, [this] { showSaveHUD(); });
        return false;
    case MergeProgress:
        // Called on the recorder's thread, not posted. setHUDProgress holds hudMutex_, the lock
        // the main thread also takes to create or remove the HUD.
        setHUDProgress(parameter);
        return false;
    case MergeFailed:
        mainQueue().async(this, [this] { recordingNotSaved(kSaveFailedText); });
        return true;
    case RecordingKept: {
        // The disk-full parameter picks its own text; any other value gets the general text.
        const QString text = parameter == diskFullParameter ? kKeptDiskFullText : kKeptText;
        mainQueue().async(this, [this, text] { recordingNotSaved(text); });
        return false;
    }
    case MergeSavedAgain: {
        // Read on the recorder's thread; an empty path means no alert about set-aside files.
        const QString setAside = recorder ? recorder->rawFilesSetAside() : QString();
        mainQueue().async(this, [this, setAside] {
            removeSaveHUD();
            IdleTimer::shared().setIdleTimerDisabled(false);
            recordButton_->setEnabled(true);
            showActionSheet();
            if (!setAside.isEmpty())
                tellRawFilesKeptAside(kKeptAsideTitle, setAside);
            recordingSettled();
        });
        return false;
    }
    default:
        return false;
    }
}

void RecordScreenViewController::recordingNotSaved(const QString& text)
{
    // Adds nothing if the stop button already dropped the timer.
    showRecordingEnded();
    showError(text);
    IdleTimer::shared().setIdleTimerDisabled(false);
    recordButton_->setEnabled(true);
    removeSaveHUD();
    recordingSettled();
}

void RecordScreenViewController::resetAfterInterruption()
{
    recordingTimer_.reset();
    // Dropping the recorder waits until it has finished; only then may a new recording start.
    recordAndMerge_.reset();
    showIdle();
    recordingSettled();
}

void RecordScreenViewController::showRecordingEnded()
{
    // A recording that ended by itself (a full disk) still shows as running until here.
    if (!recordingTimer_)
        return;
    recordingTimer_.reset();
    recordingTime_->setText(QStringLiteral("00:00:00"));
    recordButton_->setTitle(kStartTitle);
    showHeaderView();
}

void RecordScreenViewController::showIdle()
{
    recordButton_->setEnabled(true);
    recordingTime_->setText(QStringLiteral("00:00:00"));
    recordButton_->setTitle(kStartTitle);
    showHeaderView();
}

void RecordScreenViewController::showSaveHUD()
{
    // Any earlier HUD is deleted first, so at most one exists.
    removeSaveHUD();
    auto* hud = new ProgressHUD(this);
    NavigationController* navigation = rootViewController_ ? rootViewController_->navigationController() : nullptr;
    // Covers the navigation controller's area when the root one is reachable; otherwise it covers
    // this view.
    hud->setGeometry(navigation ? navigation->rect() : rect());
    hud->setMode(ProgressHUD::Mode::Determinate);
    hud->setLabelText(kSavingText);
    hud->show(true);
    {
        std::lock_guard lock(hudMutex_);
        // Published under the lock only after it is set up, so progress from the recorder's thread
        // finds either a complete HUD or none.
        hud_ = hud;
    }
    // Turned back on when the save ends: after a saved merge, after an unsaved recording, or on
    // destruction with the HUD up.
    IdleTimer::shared().setIdleTimerDisabled(true);
}

void RecordScreenViewController::removeSaveHUD()
{
    ProgressHUD* hud = nullptr;
    {
        std::lock_guard lock(hudMutex_);
        // Taken out under the lock and deleted outside it. A progress update in flight finishes
        // first, and later updates see null.
        std::swap(hud, hud_);
    }
    delete hud;
}

void RecordScreenViewController::setHUDProgress(const QString& parameter)
{
    bool ok = false;
    // A parameter that is not a number is ignored; "0.5" sets half.
    const float progress = parameter.toFloat(&ok);
    if (!ok)
        return;
    std::lock_guard lock(hudMutex_);
    // A progress that arrives before the HUD exists is dropped.
    if (hud_)
        hud_->setProgress(progress);
}

void RecordScreenViewController::showError(const QString& text)
{
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(text, this);
}

// ---- after a save

void RecordScreenViewController::showActionSheet()
{
    auto* sheet = new ActionSheet(kSavedTitle);
    sheet->setStyle(ActionSheet::Style::BlackTranslucent);
    const QPointer<RecordScreenViewController> self(this);
    // Each button checks the QPointer first, so a sheet that outlives the screen does nothing.
    sheet->addButtonWithTitle(kEditAndPublish, [self] {
        if (self)
            self->editAndPublish();
    });
    sheet->addButtonWithTitle(kWorksList, [self] {
        if (self)
            self->workAction();
    });
    sheet->setCancelButtonWithTitle(kCancel);
    sheet->showInView(this);
}

void RecordScreenViewController::editAndPublish()
{
    // Both screens are made once and reused for later saves.
    if (!worksLibraryViewController_)
        worksLibraryViewController_ = instantiate<ViewController>(QStringLiteral("WorksLibraryViewController"));
    if (!editVideoController_)
        editVideoController_ = instantiate<ViewController>(QStringLiteral("EditVideoViewController"));
    if (auto* trim = dynamic_cast<EditVideoHandoff*>(editVideoController_.get())) {
        // The path is empty when the recorder is gone.
        trim->setVideoFilePath(recordAndMerge_ ? recordAndMerge_->recordFilePath() : QString());
        trim->setIsPushFromRecordController(true);
    }
    NavigationController* navigation = rootViewController_ ? rootViewController_->navigationController() : nullptr;
    if (!navigation || !worksLibraryViewController_ || !editVideoController_)
        return;
    // The library goes under the trim screen without animation, so going back from trimming lands
    // in the library.
    navigation->pushViewController(worksLibraryViewController_, false);
    navigation->pushViewController(editVideoController_, true);
}

void RecordScreenViewController::workAction()
{
    if (!worksLibraryViewController_)
        worksLibraryViewController_ = instantiate<ViewController>(QStringLiteral("WorksLibraryViewController"));
    NavigationController* navigation = navigationController();
    if (!navigation || !worksLibraryViewController_)
        return;
    navigation->pushViewController(worksLibraryViewController_, true);
    // Asked after the push; a library that is not a WorksLibraryHandoff is pushed as it is.
    if (auto* library = dynamic_cast<WorksLibraryHandoff*>(worksLibraryViewController_.get()))
        library->showVideoUndistrubute();
}

void RecordScreenViewController::userInfoAction()
{
    NavigationController* navigation = navigationController();
    // A new user-info screen is made on each tap and pushed directly when the user is logged in.
    ViewControllerPtr userInfo = instantiate<ViewController>(QStringLiteral("UserInfoViewController"));
    if (!navigation || !userInfo)
        return;
    if (AppGlobalVar::sharedAppGlobalVar().isLogin()) {
        navigation->pushViewController(userInfo, true);
        return;
    }
    ViewControllerPtr login = instantiate<ViewController>(QStringLiteral("LoginViewController"));
    if (!login)
        return;
    if (auto* handoff = dynamic_cast<LoginHandoff*>(login.get())) {
        handoff->setIsPushFromPreviousController(true);
        const QPointer<NavigationController> stack(navigation);
        // After a log-in, the user-info screen is pushed without animation onto the stack, if the
        // stack still exists.
        handoff->setSuccessHandler([stack, userInfo] {
            if (stack)
                stack->pushViewController(userInfo, false);
        });
    }
    navigation->pushViewController(login, true);
}

// ---- guide

void RecordScreenViewController::guideButtonAction()
{
    guideView_.reset();
    guideView_ = instantiate<ViewController>(QStringLiteral("RecordScreenGuideViewController"));
    NavigationController* navigation = rootViewController_ ? rootViewController_->navigationController() : nullptr;
    if (!guideView_ || !navigation)
        return;
    guideView_->setGeometry(navigation->rect());
    guideView_->loadViewIfNeeded();
    // Overlaid on the whole navigation area; guideView_ keeps it alive after it detaches itself.
    navigation->addOverlay(guideView_.get());
}

#pragma once

#include "QuitAfterWork.h"
#include "RecordProcessDelegate.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Button;
class ImageView;
class ProgressHUD;
class QLabel;
class RecordAndMerge;
class RecordScreenGuideViewController;
class RepeatingTimer;
class UnsavedRecordings;

// The screen the user records from: one button that starts and stops a recording, the elapsed
// time, the guide, the user and the works buttons. It owns one RecordAndMerge per recording and
// is its delegate; its answers decide whether a recording is thrown away. A quit of the
// application (QuitAfterWork) stops a running recording as the stop button does and waits for
// its save.
//
// Recorder events are answered on the thread that delivers them, from the recorder's thread-safe
// values only; every change to the screen is posted to the main queue.
class RecordScreenViewController : public ViewController, public RecordProcessDelegate {
    Q_OBJECT
public:
    using RecorderFactory = std::function<std::unique_ptr<RecordAndMerge>()>;
    using ProcessListProvider = std::function<std::optional<QList<QVariantMap>>()>;

    RecordScreenViewController();
    ~RecordScreenViewController() override;

    void setRootViewController(ViewController* root) { rootViewController_ = root; }
    ViewController* rootViewController() const { return rootViewController_; }

    void recordButtonAction();
    void guideButtonAction();
    void userInfoAction();
    // The works button; also "作品列表" of the action sheet.
    void workAction();

    bool RecordProcess(RecordBase* sender, int event, const QString& parameter) override;

    // Where recorders and the process list come from (RecordAndMerge and
    // GlobalFunction::runningProcesses by default); for tests. An empty function restores the default.
    static void setRecorderFactory(RecorderFactory factory);
    static void setProcessListProvider(ProcessListProvider provider);

    // Outlets, for tests and the guide.
    Button* recordButton() const { return recordButton_; }
    Button* guideButton() const { return guideButton_; }
    Button* userInfoButton() const { return userInfoButton_; }
    Button* worksButton() const { return worksButton_; }
    QLabel* recordingTime() const { return recordingTime_; }
    QWidget* headerView() const { return headerView_; }
    RecordAndMerge* recordAndMerge() const { return recordAndMerge_.get(); }
    ProgressHUD* saveHUD() const { return hud_; }
    RecordScreenGuideViewController* guideView() const;
    ViewController* editVideoController() const { return editVideoController_.get(); }
    ViewController* worksLibraryViewController() const { return worksLibraryViewController_.get(); }

    // What the user is told when recordings left unsaved by the last run became works.
    static QString recoveredText(int count);
    // Where raw files were set aside, and for how long.
    static QString keptAsideMessage(const QString& folder);

    // "%02ld:%02ld:%02ld" of whole seconds.
    static QString elapsedText(qint64 seconds);

    static inline const QString kStartTitle = QStringLiteral("开始录屏");
    static inline const QString kStopTitle = QStringLiteral("停止录屏");
    static inline const QString kAssistiveTouchProcess = QStringLiteral("assistivetouchd");
    static inline const QString kAssistiveTouchTitle = QStringLiteral("录屏需要开启Assistive Touch");
    static inline const QString kAssistiveTouchMessage = QStringLiteral("开启步骤 ：设置-通用-辅助功能-AssistiveTouch");
    static inline const QString kAssistiveTouchButton = QStringLiteral("我知道了");
    static inline const QString kInterruptedText = QStringLiteral("录制意外终止，自动丢弃");
    static inline const QString kTooShortText = QStringLiteral("时长不足8秒，自动丢弃");
    static inline const QString kSaveFailedText = QStringLiteral("视频保存失败，自动丢弃");
    // Not saved now; its whole part is kept and saved at the next start.
    static inline const QString kKeptText = QStringLiteral("录制中断，已录部分下次启动时保存");
    static inline const QString kKeptDiskFullText = QStringLiteral("磁盘已满，已录部分下次启动时保存");
    // A kept recording whose save failed at several starts was set aside.
    static inline const QString kGivenUpText = QStringLiteral("有录像多次保存失败，已放弃保存");
    // A saved work that may lack part of its recording: the raw files were set aside.
    static inline const QString kKeptAsideTitle = QStringLiteral("视频已保存，但可能不完整");
    static inline const QString kKeptAsideButton = QStringLiteral("知道了");
    // Nothing could be recorded.
    static inline const QString kNoDisplayText = QStringLiteral("无法读取屏幕画面，录制未开始");
    static inline const QString kCannotWriteText = QStringLiteral("无法写入录像文件，录制未开始");
    static inline const QString kWaitingForSpaceText = QStringLiteral("磁盘已满，未保存的录像将在有空间后保存");
    static inline const QString kRecoveredText = QStringLiteral("已恢复上次未保存的录像");
    static inline const QString kSavingText = QStringLiteral("正在保存, 请勿退出");
    static inline const QString kSavedTitle = QStringLiteral("视频已保存");
    static inline const QString kEditAndPublish = QStringLiteral("剪辑发布");
    static inline const QString kWorksList = QStringLiteral("作品列表");
    static inline const QString kCancel = QStringLiteral("取消");
    static constexpr qint64 kShortestKeptSeconds = 8;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    bool openAssitiveTouch();
    void alertViewClickedButtonAtIndex(int index);
    void doRecord();
    void startRecording();
    void stopRecording();
    void recordingTimerMethod();
    void hideHeaderView();
    void showHeaderView();
    void updateUserButton();
    void showActionSheet();
    void editAndPublish();

    void showIdle();
    void finishBeforeQuit(QuitAfterWork::Done done);
    // The recording in hand was saved, failed or thrown away: a waiting quit may go on.
    void recordingSettled();
    void letQuitGoOn();
    void showRecordingEnded();
    void resetAfterInterruption();
    void showSaveHUD();
    void removeSaveHUD();
    void setHUDProgress(const QString& parameter);
    void showError(const QString& text);
    void recordingNotSaved(const QString& text);
    void tellRawFilesKeptAside(const QString& title, const QString& folder);
    void tellRecovery(const QStringList& saved);
    template <class T>
    std::shared_ptr<T> instantiate(const QString& identifier);

    std::unique_ptr<RecordAndMerge> recordAndMerge_;
    std::unique_ptr<RepeatingTimer> recordingTimer_;
    bool awaitingEnd_ = false; // stopped, its end (saved, failed, discarded) not yet handled
    std::vector<QuitAfterWork::Done> quitWaiters_;
    std::unique_ptr<UnsavedRecordings> unsavedRecordings_;
    QPointer<ViewController> rootViewController_;
    ViewControllerPtr worksLibraryViewController_;
    ViewControllerPtr editVideoController_;
    ViewControllerPtr guideView_;

    // The save HUD; the merge's progress reaches it from a worker thread under the lock.
    std::mutex hudMutex_;
    ProgressHUD* hud_ = nullptr;

    ImageView* bakgroundImageView_ = nullptr;
    QLabel* recordingTime_ = nullptr;
    Button* recordButton_ = nullptr;
    Button* guideButton_ = nullptr;
    QWidget* headerView_ = nullptr;
    Button* userInfoButton_ = nullptr;
    Button* worksButton_ = nullptr;
};

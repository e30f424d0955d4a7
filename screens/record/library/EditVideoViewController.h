/*
 * Declares the trim screen's controller. The handoff setters take the video path and where the
 * screen was pushed from. The lifecycle overrides and the slider, play and next actions drive the
 * screen, and prepareForSegue is where it hands over to the next screen. The chosen range is kept
 * in startTime_ and stopTime_ and the compositions in inputAsset_ and outputAsset_. The widget and
 * player accessors return pointers that start as null.
 */
#pragma once

#include "EditVideoHandoff.h"
#include "MediaComposition.h"
#include "MediaInfo.h"
#include "ViewController.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class Button;
class ImageView;
class PlayerLayerView;
class QLabel;
class RangeSlider;
class RepeatingTimer;
class VideoPlayer;

// The first step of publishing a saved video: a two-thumb slider picks the range to publish
// (8 seconds to 10 minutes), a preview plays that range in whole seconds, and the range is kept
// in the video's VideoInfo row whenever the user leaves. Nothing is cut here: the publishing form
// receives the path, the range and the composition of the range.
class EditVideoViewController : public ViewController, public EditVideoHandoff {
    Q_OBJECT
public:
    EditVideoViewController();
    ~EditVideoViewController() override;

    // Only the path setter and the push-origin setter override EditVideoHandoff. A caller holding
    // just the handoff interface can set those two, but not the system-import flag below, which
    // needs the concrete type.
    void setVideoFilePath(const QString& path) override { videoFilePath_ = path; }
    QString videoFilePath() const { return videoFilePath_; }
    void setIsPushFromRecordController(bool fromRecordScreen) override { isPushFromRecordController_ = fromRecordScreen; }
    bool isPushFromRecordController() const { return isPushFromRecordController_; }
    void setIsSystemImportVideo(bool imported) { isSystemImportVideo_ = imported; }
    bool isSystemImportVideo() const { return isSystemImportVideo_; }

    // Positions in seconds into the video; both stay 0.0 until a range is set.
    double startTime() const { return startTime_; }
    double stopTime() const { return stopTime_; }
    // Both are empty optionals until a composition is assigned, so readers must check them before
    // dereferencing.
    const std::optional<MediaComposition>& inputAsset() const { return inputAsset_; }
    const std::optional<MediaComposition>& outputAsset() const { return outputAsset_; }

    // Each sender parameter defaults to null, so these actions can be called directly without a
    // widget, and also wired to signals.
    void rangeSliderChanged(QObject* sender = nullptr);
    void rangeSliderValueDidChanged(QObject* sender = nullptr);
    void playVideoAction(QObject* sender = nullptr);
    void nextStepAction(QObject* sender = nullptr);
    void back();

    // The range [startTime, stopTime] of the asset, both ends rounded to whole seconds.
    std::optional<MediaComposition> newAssetAfterCutVideoFromAsset(const std::optional<MediaComposition>& asset);
    bool checkIfCutVideoOnRightTimeLong();

    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

    VideoPlayer* player() const { return player_.get(); }
    PlayerLayerView* playerLayer() const { return playerLayer_; }
    bool isTimerRunning() const;

    RangeSlider* rangeSlider() const { return rangeSlider_; }
    QLabel* lowerLabel() const { return lowerLabel_; }
    QLabel* upperLabel() const { return upperLabel_; }
    QLabel* currentTimeLabel() const { return currentTimeLabel_; }
    QLabel* editDescriptionLabel() const { return editDescriptionLabel_; }
    QWidget* thumbBackgroundView() const { return thumbBackgroundView_; }
    ImageView* thumbImageView() const { return thumbImageView_; }
    ImageView* playIconImageView() const { return playIconImageView_; }
    Button* playButton() const { return playButton_; }
    Button* nextStepBtn() const { return nextStepBtn_; }

    static inline const QString kDescriptionPrefix = QStringLiteral("最少8秒，最多10分钟，已选");
    static inline const QString kTooShort = QStringLiteral("视频时长不足8秒");
    static inline const QString kTooLong = QStringLiteral("视频时长超过10分钟");
    // The range limits in seconds: 600 is 10 × 60, the ten minutes named in the class comment.
    static constexpr double kMinimumSeconds = 8.0;
    static constexpr double kMaximumSeconds = 600.0;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void updateVideoInfo();
    void setUpPreview(const std::optional<MediaInfo>& info);
    void updateSliderLabels();
    void countTheVideoCurrentTime();
    void showStill();
    void stopTimer();
    void saveRange();
    void replacePlayer();
    // The frame comes back through the callback instead of a return value, so callers must not
    // expect the image when the call returns.
    void requestStill(double seconds, std::function<void(const QImage&)> done);

    QString videoFilePath_;
    bool isPushFromRecordController_ = false;
    bool isSystemImportVideo_ = false;
    double startTime_ = 0.0;
    double stopTime_ = 0.0;
    std::optional<MediaInfo> info_;
    std::optional<MediaComposition> inputAsset_;
    std::optional<MediaComposition> outputAsset_;
    // The player and the timer are owned here and destroyed with the controller. The preview layer
    // and the widgets below are held only as raw pointers.
    std::unique_ptr<VideoPlayer> player_;
    PlayerLayerView* playerLayer_ = nullptr;
    std::unique_ptr<RepeatingTimer> timer_;
    quint64 appearance_ = 0;

    // Every widget pointer starts null, so code reaching them before they are created must check.
    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    RangeSlider* rangeSlider_ = nullptr;
    QLabel* lowerLabel_ = nullptr;
    QLabel* upperLabel_ = nullptr;
    QLabel* currentTimeLabel_ = nullptr;
    QLabel* editDescriptionLabel_ = nullptr;
    QWidget* thumbBackgroundView_ = nullptr;
    ImageView* thumbImageView_ = nullptr;
    ImageView* playIconImageView_ = nullptr;
    Button* playButton_ = nullptr;
    Button* nextStepBtn_ = nullptr;
};

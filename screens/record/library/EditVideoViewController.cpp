/*
 * Lets the user trim a video before publishing it: a range slider picks the start and end, a
 * preview plays only that range, and the range is stored in the file's VideoInfo row. Each
 * appearance rebuilds the state in updateVideoInfo. It probes the file, restores any saved range
 * and replaces the player, then, one main-queue turn later, loads the trimmed composition into
 * that player. Releasing the slider rebuilds the composition and shows a still of the moved end.
 * The next step checks the length, saves the range and hands the same range to the form screen,
 * while back saves it and pops.
 */
#include "EditVideoViewController.h"

#include "Animation.h"
#include "Button.h"
#include "FillingVideoInfoHandoff.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "MainQueue.h"
#include "MediaFileManager.h"
#include "MediaProbe.h"
#include "NavigationController.h"
#include "PlayerLayerView.h"
#include "PlayIcon.h"
#include "RangeSlider.h"
#include "RepeatingTimer.h"
#include "ScreenScaffold.h"
#include "StoryboardSegue.h"
#include "VideoInfo.h"
#include "VideoPlayer.h"

#include <QFileInfo>
#include <QLabel>

namespace {

constexpr int kWidth = 320;
constexpr QRect kPreviewFrame(0, 0, kWidth, 240);
constexpr double kSliderLabelDelay = 0.05;
constexpr double kStartFrameDelay = 1.0;

// "mm:ss" of the whole seconds of a time.
QString minutesAndSeconds(double seconds)
{
    // Truncates toward zero, and minutes are not wrapped into hours, so 3725.9 s gives "62:05".
    const int whole = int(seconds);
    return QString::asprintf("%02d:%02d", whole / 60, whole % 60);
}

// Every caption here is white and centred; only the name, frame and pixel size differ.
QLabel* makeLabel(QWidget* parent, const QString& name, const QRect& frame, int pixelSize)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; font-size: %1px;").arg(pixelSize));
    return label;
}

} // namespace

EditVideoViewController::EditVideoViewController()
{
    setObjectName(QStringLiteral("EditVideoViewController"));
}

EditVideoViewController::~EditVideoViewController()
{
    // The player member outlives this body, so its handlers, which reach into this screen, are cut
    // off here before the members they use are destroyed.
    if (player_)
        player_->disconnect(this);
}

void EditVideoViewController::viewDidLoad()
{
    ScreenScaffold::background(this);

    header_ = ScreenScaffold::header(this, QStringLiteral("选择发布范围"), [this] { back(); });

    content_ = ScreenScaffold::content(this);

    thumbBackgroundView_ = new QWidget(content_);
    thumbBackgroundView_->setObjectName(QStringLiteral("thumbBackgroundView"));
    thumbBackgroundView_->setGeometry(kPreviewFrame);
    thumbBackgroundView_->setAutoFillBackground(true);
    thumbBackgroundView_->setStyleSheet(QStringLiteral("#thumbBackgroundView { background: black; }"));
    thumbImageView_ = new ImageView(thumbBackgroundView_);
    thumbImageView_->setObjectName(QStringLiteral("thumbImageView"));
    thumbImageView_->setGeometry(0, 0, kPreviewFrame.width(), kPreviewFrame.height());
    thumbImageView_->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    playIconImageView_ = new ImageView(thumbBackgroundView_);
    playIconImageView_->setObjectName(QStringLiteral("playIconImageView"));
    // Centred in the 320 by 240 preview: (320 - 60) / 2 = 130 across and (240 - 60) / 2 = 90 down.
    playIconImageView_->setGeometry((kWidth - 60) / 2, (kPreviewFrame.height() - 60) / 2, 60, 60);
    playIconImageView_->setImage(PlayIcon::pixmap(QSize(60, 60)));
    currentTimeLabel_ = makeLabel(thumbBackgroundView_, QStringLiteral("currentTimeLabel"),
                                  QRect(kWidth - 72, kPreviewFrame.height() - 26, 64, 20), 13);
    // Made after the image views, so it lies above them and a tap anywhere on the preview toggles
    // playback.
    playButton_ = new Button(thumbBackgroundView_);
    playButton_->setObjectName(QStringLiteral("playButton"));
    playButton_->setGeometry(0, 0, kPreviewFrame.width(), kPreviewFrame.height());
    connect(playButton_, &Button::clicked, this, [this] { playVideoAction(playButton_); });

    editDescriptionLabel_ = makeLabel(content_, QStringLiteral("editDescriptionLabel"), QRect(10, 256, 300, 22), 14);
    rangeSlider_ = new RangeSlider(content_);
    rangeSlider_->setObjectName(QStringLiteral("rangeSlider"));
    rangeSlider_->setGeometry(20, 340, 280, 40);
    // Placed at the origin; updateSliderLabels moves them next to the slider's handles.
    lowerLabel_ = makeLabel(content_, QStringLiteral("lowerLabel"), QRect(0, 0, 50, 20), 13);
    upperLabel_ = makeLabel(content_, QStringLiteral("upperLabel"), QRect(0, 0, 50, 20), 13);
    connect(rangeSlider_, &RangeSlider::valueChanged, this, [this] { rangeSliderChanged(rangeSlider_); });
    connect(rangeSlider_, &RangeSlider::editingDidEnd, this, [this] { rangeSliderValueDidChanged(rangeSlider_); });

    nextStepBtn_ = new Button(content_);
    nextStepBtn_->setObjectName(QStringLiteral("nextStepBtn"));
    nextStepBtn_->setGeometry(60, 430, 200, 44);
    nextStepBtn_->setTitle(QStringLiteral("下一步"));
    nextStepBtn_->setTitleColor(Qt::white);
    nextStepBtn_->setBackgroundImageNamed(QStringLiteral("custom-button-normal.png"));
    connect(nextStepBtn_, &Button::clicked, this, [this] { nextStepAction(nextStepBtn_); });

    // Ticks once a second while the preview plays; playVideoAction starts it and stopTimer stops
    // it.
    timer_ = std::make_unique<RepeatingTimer>(1.0, [this] { countTheVideoCurrentTime(); });
}

void EditVideoViewController::viewDidAppear(bool)
{
    updateVideoInfo();
}

void EditVideoViewController::viewWillDisappear(bool)
{
    // Paused and disconnected so the rate handler does not run on the way out; replacePlayer
    // connects a new player at the next appearance.
    if (player_) {
        player_->pause();
        player_->disconnect(this);
    }
    stopTimer();
}

void EditVideoViewController::updateVideoInfo()
{
    // Token of this appearance: a preview set-up queued by an earlier appearance sees a different
    // value and does nothing.
    const quint64 appearance = ++appearance_;
    currentTimeLabel_->setText(QStringLiteral("00:00"));
    nextStepBtn_->setEnabled(true);
    MediaFileManager& files = MediaFileManager::sharedMediaFileManager();
    // The frame at 0 s stands in until a saved range or playback replaces it.
    requestStill(0.0, [this](const QImage& image) { thumbImageView_->setImage(QPixmap::fromImage(image)); });
    editDescriptionLabel_->setText(kDescriptionPrefix + files.durationFromVideoAtPath(videoFilePath_));

    info_ = MediaProbe::probe(videoFilePath_);
    // Without probe facts there is no source composition, and newAssetAfterCutVideoFromAsset then
    // gives none either.
    inputAsset_ = info_ ? std::optional(MediaComposition::wholeFile(videoFilePath_, *info_)) : std::nullopt;
    outputAsset_ = inputAsset_;
    startTime_ = 0.0;
    // Until a saved row says otherwise the whole file is chosen; after a failed probe the range is
    // 0 to 0.
    stopTime_ = info_ ? info_->durationSeconds() : 0.0;

    rangeSlider_->setMinimumValue(startTime_);
    rangeSlider_->setMaximumValue(stopTime_);
    rangeSlider_->setLowerValue(0.0, stopTime_);
    rangeSlider_->setMinimumRange(1.0);
    mainQueue().after(kSliderLabelDelay, this, [this] { updateSliderLabels(); });

    // A range stored by saveRange under the same file name is restored, and an end of 0 or none
    // keeps the full duration. Example: a row with start 12 and end 40 puts the handles at 12 and
    // 40 and shows the frame at 12 s.
    if (std::optional<VideoInfo> row = VideoInfo::findByVideoName(QFileInfo(videoFilePath_).fileName())) {
        startTime_ = row->startTime().value_or(0.0);
        if (row->endTime() && *row->endTime() != 0.0)
            stopTime_ = *row->endTime();
        rangeSlider_->setLowerValue(startTime_, stopTime_);
        requestStill(startTime_, [this](const QImage& image) { thumbImageView_->setImage(QPixmap::fromImage(image)); });
    }

    // The preview is set up from the facts read above once this appearance's player is in place.
    mainQueue().async(this, [this, info = info_, appearance] {
        if (appearance_ == appearance)
            setUpPreview(info);
    });
    // Runs before the queued set-up, so setUpPreview finds this appearance's new player.
    replacePlayer();
}

void EditVideoViewController::replacePlayer()
{
    // The old layer drew the old player; setUpPreview makes a new one only if the file has video.
    delete playerLayer_;
    playerLayer_ = nullptr;
    // Disconnected first so the old player, destroyed by the assignment below, can no longer run
    // these handlers.
    if (player_)
        player_->disconnect(this);
    player_ = std::make_unique<VideoPlayer>();
    connect(player_.get(), &VideoPlayer::rateChanged, this, [this](double rate) {
        // Playback stopped, whether paused or at the end of the item.
        if (rate == 0.0) {
            playIconImageView_->show();
            stopTimer();
            // The last tick came up to a second before the end: the label shows where it ended.
            if (player_->itemDuration() > 0.0 && player_->currentTime() >= player_->itemDuration())
                countTheVideoCurrentTime();
        }
    });
    connect(player_.get(), &VideoPlayer::statusChanged, this, [this](VideoPlayer::ItemStatus status) {
        if (status == VideoPlayer::ItemStatus::Failed)
            qWarning().noquote() << "Preview failed:" << player_->errorString();
    });
}

void EditVideoViewController::setUpPreview(const std::optional<MediaInfo>& info)
{
    // Without probe facts, or with neither track, no item is loaded and the player stays empty.
    if (!info) {
        qWarning("AVKeyValueStatusFailed");
        return;
    }
    if (!info->hasVideo && !info->hasAudio) {
        qWarning("Asset cannot be played. Unplayable Asset");
        return;
    }
    // The layer starts hidden under the play icon and playVideoAction shows it. An audio-only file
    // still gets its composition but no layer, so the still stays in view.
    if (info->hasVideo) {
        playerLayer_ = new PlayerLayerView(player_.get(), thumbBackgroundView_);
        playerLayer_->setObjectName(QStringLiteral("playerLayer"));
        playerLayer_->setGeometry(thumbImageView_->geometry());
        playerLayer_->stackUnder(playIconImageView_);
        playerLayer_->hide();
    } else {
        qWarning("This asset has no video tracks");
    }
    outputAsset_ = newAssetAfterCutVideoFromAsset(inputAsset_);
    player_->replaceCurrentItem(outputAsset_);
}

std::optional<MediaComposition> EditVideoViewController::newAssetAfterCutVideoFromAsset(
    const std::optional<MediaComposition>& asset)
{
    if (!asset || !info_)
        return std::nullopt;
    // A range of 0 to 0 is taken as the whole composition; this also changes the stored stopTime_.
    if (startTime_ == 0.0 && stopTime_ == 0.0)
        stopTime_ = asset->duration;
    return MediaComposition::range(asset->sourcePath, *info_, startTime_, stopTime_);
}

void EditVideoViewController::updateSliderLabels()
{
    // The lower caption sits 28 px above the slider's centre line and the upper one 28 px below,
    // each centred on its handle and shifted 4 px inward.
    const QPointF origin = rangeSlider_->geometry().topLeft();
    const double centreY = rangeSlider_->geometry().center().y();
    const QString lower = minutesAndSeconds(rangeSlider_->lowerValue());
    lowerLabel_->setText(lower);
    lowerLabel_->move(QPoint(int(rangeSlider_->lowerCenter().x() + origin.x() + 4 - lowerLabel_->width() / 2.0),
                             int(centreY - 28 - lowerLabel_->height() / 2.0)));
    // While dragging, the preview's time shows the start of the range.
    currentTimeLabel_->setText(lower);
    upperLabel_->setText(minutesAndSeconds(rangeSlider_->upperValue()));
    upperLabel_->move(QPoint(int(rangeSlider_->upperCenter().x() + origin.x() - 4 - upperLabel_->width() / 2.0),
                             int(centreY + 28 - upperLabel_->height() / 2.0)));
    // Whole seconds of the chosen span: lower 5.4 and upper 70.9 give int(65.5) = 65, shown as
    // "01:05".
    const int chosen = int(rangeSlider_->upperValue() - rangeSlider_->lowerValue());
    editDescriptionLabel_->setText(kDescriptionPrefix + QString::asprintf("%02i:%02i", chosen / 60, chosen % 60));
}

void EditVideoViewController::rangeSliderChanged(QObject*)
{
    updateSliderLabels();
}

void EditVideoViewController::rangeSliderValueDidChanged(QObject*)
{
    nextStepBtn_->setEnabled(true);
    const double lower = rangeSlider_->lowerValue();
    const double upper = rangeSlider_->upperValue();
    double still = 0.0;
    // Which handle moved is found by comparing with the range stored at the last release. If both
    // moved the lower wins; if neither moved, the still at 0 s is requested.
    const bool upperMoved = lower == startTime_ && upper != stopTime_;
    if (lower != startTime_) {
        still = lower;
        currentTimeLabel_->setText(minutesAndSeconds(lower));
    } else if (upperMoved) {
        still = upper;
        currentTimeLabel_->setText(minutesAndSeconds(upper));
    }
    // Stored before the composition is rebuilt, since the rebuild reads startTime_ and stopTime_.
    startTime_ = lower;
    stopTime_ = upper;
    outputAsset_ = newAssetAfterCutVideoFromAsset(inputAsset_);
    if (player_)
        player_->replaceCurrentItem(outputAsset_);

    // Any playing preview is paused and hidden once the still arrives.
    requestStill(still, [this](const QImage& image) {
        showStill();
        thumbImageView_->setImage(QPixmap::fromImage(image));
    });
    if (!upperMoved)
        return;
    // The frame at the new end shows first, then the one at the start fades in.
    QPointer<EditVideoViewController> self(this);
    requestStill(startTime_, [self](const QImage& image) {
        // The start frame waits 1 s, fades to 0.2 opacity over 0.35 s, is swapped in with the time
        // label refreshed, then returns to full opacity over 0.25 s. self guards every step
        // against the screen being gone.
        mainQueue().after(kStartFrameDelay, self, [self, image] {
            if (!self)
                return;
            ImageView* still = self->thumbImageView_;
            Animation::animate(0.35, {Animation::alpha(still, 0.2)}, [self, image] {
                if (!self)
                    return;
                self->thumbImageView_->setImage(QPixmap::fromImage(image));
                self->countTheVideoCurrentTime();
                Animation::animate(0.25, {Animation::alpha(self->thumbImageView_, 1.0)});
            }, self);
        });
    });
}

void EditVideoViewController::requestStill(double seconds, std::function<void(const QImage&)> done)
{
    MediaFileManager::sharedMediaFileManager().thumbnailFromVideoAtPath(
        videoFilePath_, seconds,
        [done = std::move(done)](const QImage& image) {
            // Frames that could not be read are dropped, leaving the current image in place.
            if (!image.isNull())
                done(image);
        },
        this);
}

void EditVideoViewController::showStill()
{
    if (player_)
        player_->pause();
    if (playerLayer_)
        playerLayer_->hide();
    thumbImageView_->show();
    playIconImageView_->show();
    stopTimer();
}

void EditVideoViewController::stopTimer()
{
    if (timer_)
        timer_->stop();
}

bool EditVideoViewController::isTimerRunning() const
{
    return timer_ && timer_->isActive();
}

void EditVideoViewController::playVideoAction(QObject*)
{
    if (!player_)
        return;
    // Only rates 0 and 1 are handled: paused starts playing and normal speed pauses; any other
    // rate changes nothing.
    if (player_->rate() == 0.0) {
        if (playerLayer_)
            playerLayer_->show();
        thumbImageView_->hide();
        playIconImageView_->hide();
        // At the end of the item, compared in float precision, playback restarts from the
        // beginning of the range.
        if (float(player_->currentTime()) == float(player_->itemDuration()))
            player_->seekToTime(0.0);
        player_->play();
        timer_->start();
    } else if (player_->rate() == 1.0) {
        player_->pause();
        playIconImageView_->show();
        stopTimer();
    }
}

void EditVideoViewController::countTheVideoCurrentTime()
{
    // The player counts from the start of the trimmed item, so startTime_ is added to give the
    // time in the file. Start 30 with the player at 12.7 shows "00:42", and 3725 s shows
    // "1:02:05"; without a player only the start shows.
    const int t = int(float(player_ ? player_->currentTime() : 0.0) + startTime_);
    const int hours = t / 3600;
    const int minutes = (t % 3600) / 60;
    const int seconds = t % 60;
    const QString text = hours == 0 ? QString::asprintf("%02i:%02i", minutes, seconds)
                                    : QString::asprintf("%i:%02i:%02i", hours, minutes, seconds);
    // The text is posted to the main queue and dropped if the label is destroyed first.
    QPointer<QLabel> label(currentTimeLabel_);
    mainQueue().async(this, [label, text] {
        if (label)
            label->setText(text);
    });
}

bool EditVideoViewController::checkIfCutVideoOnRightTimeLong()
{
    // The preview is stopped whatever the outcome.
    showStill();
    const double length = stopTime_ - startTime_;
    // Too short is checked before too long. After a failure the next button stays disabled until
    // the slider is released again or the screen reappears.
    const QString problem = length < kMinimumSeconds ? kTooShort : length > kMaximumSeconds ? kTooLong : QString();
    if (problem.isEmpty())
        return true;
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(problem, this);
    nextStepBtn_->setEnabled(false);
    return false;
}

void EditVideoViewController::nextStepAction(QObject*)
{
    if (!checkIfCutVideoOnRightTimeLong())
        return;
    // The range is stored before leaving so it is restored on return; a system-imported video goes
    // to rotation, any other to the form.
    saveRange();
    performSegueWithIdentifier(isSystemImportVideo_ ? QStringLiteral("RotateVideoSegueId")
                                                    : QStringLiteral("FillingVideoInfoSegueId"));
}

void EditVideoViewController::prepareForSegue(StoryboardSegue& segue, const QVariant&)
{
    // Only the form takes the range. Without an output composition the form's asset is left unset,
    // but the path and range are still passed.
    if (segue.identifier() != QLatin1String("FillingVideoInfoSegueId"))
        return;
    auto* form = segue.destinationAs<FillingVideoInfoHandoff>();
    if (!form)
        return;
    if (outputAsset_)
        form->setInputAsset(*outputAsset_);
    form->setVideoPath(videoFilePath_);
    form->setStartTime(startTime_);
    form->setStopTime(stopTime_);
}

void EditVideoViewController::saveRange()
{
    const QString name = QFileInfo(videoFilePath_).fileName();
    // Without a file name no row can be matched, so nothing is stored.
    if (name.isEmpty())
        return;
    // An existing row for the file is updated; otherwise a new row named after the file is saved.
    VideoInfo row = VideoInfo::findByVideoName(name).value_or(VideoInfo());
    if (row.videoName().isEmpty())
        row.setVideoName(name);
    row.setStartTime(startTime_);
    row.setEndTime(stopTime_);
    row.save();
}

void EditVideoViewController::back()
{
    if (player_)
        player_->pause();
    stopTimer();
    // Going back keeps the chosen range as well.
    saveRange();
    NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // When pushed from the record screen, back returns straight to it past any screens between; if
    // that screen is not on the stack, only this one is popped.
    if (isPushFromRecordController_) {
        if (ViewController* record = GlobalFunction::sharedGlobalFunction().getViewController(
                navigation, QStringLiteral("RecordScreenViewController"))) {
            navigation->popToViewController(record, true);
            return;
        }
    }
    navigation->popViewControllerAnimated(true);
}

/*
 * Plays one file full-screen. prepareToPlay probes the file on the global queue and hands a
 * whole-file composition to the VideoPlayer on the main queue. viewDidLoad builds the picture view
 * and done button and watches the player, and finish pauses and dismisses once. Appearing both
 * prepares and plays; the callback starts playback itself when the item arrives after the screen
 * appeared.
 */
#include "MoviePlayerViewController.h"

#include "Button.h"
#include "GlobalQueue.h"
#include "MainQueue.h"
#include "MediaComposition.h"
#include "MediaProbe.h"
#include "PlayerLayerView.h"
#include "VideoPlayer.h"

MoviePlayerViewController::MoviePlayerViewController(const QString& path) : path_(path)
{
    setObjectName(QStringLiteral("MoviePlayerViewController"));
    player_ = new VideoPlayer(this);
}

void MoviePlayerViewController::prepareToPlay()
{
    if (prepared_)
        return;
    prepared_ = true;
    // The QPointer lets the main-queue callback drop the result if the screen was destroyed during
    // the probe; path is copied so the worker never touches the object.
    QPointer<MoviePlayerViewController> self(this);
    const QString path = path_;
    globalQueue().async([self, path] {
        const std::optional<MediaInfo> info = MediaProbe::probe(path);
        mainQueue().async([self, path, info] {
            if (!self)
                return;
            if (!info) {
                qWarning() << "Cannot play" << path;
                return;
            }
            // replaceCurrentItem resets the player, so play is called again here; an earlier play
            // from viewDidAppear found no item and did nothing.
            self->player_->replaceCurrentItem(MediaComposition::wholeFile(path, *info));
            if (self->isAppeared())
                self->player_->play();
        });
    });
}

void MoviePlayerViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("MoviePlayerViewController { background: black; }"));
    layerView_ = new PlayerLayerView(player_, this);
    layerView_->setObjectName(QStringLiteral("playerLayer"));
    doneButton_ = new Button(this);
    doneButton_->setObjectName(QStringLiteral("doneButton"));
    doneButton_->setTitle(QStringLiteral("完成"));
    doneButton_->setTitleColor(Qt::white);
    doneButton_->setBackgroundImageNamed(QStringLiteral("custom-cancel-normal.png"));
    connect(doneButton_, &Button::clicked, this, &MoviePlayerViewController::finish);
    connect(player_, &VideoPlayer::rateChanged, this, [this](double rate) {
        // Only a stop at or past the item's end dismisses the screen; a pause before the end
        // leaves it up.
        if (rate == 0.0 && player_->currentItem() && player_->currentTime() >= player_->itemDuration())
            finish();
    });
    connect(player_, &VideoPlayer::statusChanged, this, [this](VideoPlayer::ItemStatus status) {
        if (status == VideoPlayer::ItemStatus::Failed)
            qWarning() << "Playback failed:" << player_->errorString();
    });
}

void MoviePlayerViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    if (layerView_)
        layerView_->setGeometry(rect());
    if (doneButton_)
        doneButton_->setGeometry(8, 26, 56, 30);
}

void MoviePlayerViewController::viewDidAppear(bool)
{
    prepareToPlay();
    player_->play();
}

void MoviePlayerViewController::viewWillDisappear(bool)
{
    player_->pause();
}

void MoviePlayerViewController::finish()
{
    // Keeps a second dismissal away when reaching the end and a button press both call finish.
    if (finishing_)
        return;
    finishing_ = true;
    player_->pause();
    dismissViewControllerAnimated(true);
}

void MoviePlayerViewController::presentMoviePlayerViewControllerAnimated(
    ViewController* presenter, const std::shared_ptr<MoviePlayerViewController>& movie)
{
    // A null presenter or movie presents nothing.
    if (presenter && movie)
        presenter->presentViewController(movie, true);
}

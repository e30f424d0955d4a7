/*
 * Builds a preview area and two turn buttons, then probes the input asset on the global queue and
 * hops back to the main queue to set up playback. The first turn copies the input asset into
 * mutableComposition_. Every later turn changes that copy and gives it to the player, while
 * inputAsset_ itself is never changed. setInputAsset has to be called before the view loads, or no
 * probe is started.
 */
#include "RotateVideoViewController.h"

#include "Button.h"
#include "GlobalFunction.h"
#include "GlobalQueue.h"
#include "ImageView.h"
#include "MainQueue.h"
#include "MediaProbe.h"
#include "NavigationController.h"
#include "PlayerLayerView.h"
#include "VideoPlayer.h"

namespace {

// Design width in points; the background, the preview area and the button x positions assume it.
constexpr int kWidth = 320;

// Both buttons sit at y 420, below the preview area, which ends at 80 + 320 = 400. Only x differs:
// 30 for left and 170 for right.
Button* makeTurnButton(QWidget* parent, const QString& name, const QString& title, int x)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setGeometry(x, 420, 120, 44);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setBackgroundImageNamed(QStringLiteral("custom-button-normal.png"));
    return button;
}

} // namespace

RotateVideoViewController::RotateVideoViewController()
{
    setObjectName(QStringLiteral("RotateVideoViewController"));
}

RotateVideoViewController::~RotateVideoViewController() = default;

void RotateVideoViewController::viewDidLoad()
{
    auto* background = new ImageView(this);
    background->setGeometry(0, 0, kWidth, 568);
    background->setImageNamed(QStringLiteral("viewBackground.png"));
    playView_ = new QWidget(this);
    playView_->setObjectName(QStringLiteral("playView"));
    playView_->setGeometry(0, 80, kWidth, 320);

    auto* left = makeTurnButton(this, QStringLiteral("leftRotateButton"), QStringLiteral("向左旋转"), 30);
    auto* right = makeTurnButton(this, QStringLiteral("rightRotateButton"), QStringLiteral("向右旋转"), 170);
    connect(left, &Button::clicked, this, [this, left] { leftRotateButtonAction(left); });
    connect(right, &Button::clicked, this, [this, right] { rightRotateButtonAction(right); });

    GlobalFunction::sharedGlobalFunction().setBackButtonOnController(this, [this] { back(); });

    // The player is made before the probe starts, so setUpPlaybackOfAsset and turn always find one
    // once the view has loaded.
    player_ = std::make_unique<VideoPlayer>();
    connect(player_.get(), &VideoPlayer::statusChanged, this, [this](VideoPlayer::ItemStatus status) {
        if (status == VideoPlayer::ItemStatus::Failed)
            qWarning().noquote() << "Preview failed:" << player_->errorString();
    });

    // Without an asset set by now, nothing is probed and the preview stays empty. Setting it later
    // does not start a probe.
    if (!inputAsset_)
        return;
    // The probe runs off the main thread. The weak pointer drops the result if the screen is
    // destroyed before it arrives, and widget creation then happens back on the main queue.
    QPointer<RotateVideoViewController> self(this);
    const QString path = inputAsset_->sourcePath;
    globalQueue().async([self, path] {
        std::optional<MediaInfo> info = MediaProbe::probe(path);
        mainQueue().async([self, info] {
            if (self)
                self->setUpPlaybackOfAsset(info);
        });
    });
}

void RotateVideoViewController::setUpPlaybackOfAsset(const std::optional<MediaInfo>& info)
{
    if (!info) {
        qWarning("AVKeyValueStatusFailed");
        return;
    }
    if (!info->hasVideo && !info->hasAudio) {
        qWarning("Asset cannot be played. Unplayable Asset");
        return;
    }
    if (info->hasVideo) {
        // The layer is a child of playView_ and fills it, so it shows inside the preview area.
        playerLayer_ = new PlayerLayerView(player_.get(), playView_);
        playerLayer_->setObjectName(QStringLiteral("playerLayer"));
        playerLayer_->setGeometry(0, 0, playView_->width(), playView_->height());
        playerLayer_->show();
        connect(playerLayer_, &PlayerLayerView::readyForDisplayChanged, this, [](bool ready) {
            if (ready)
                qInfo("The AVPlayerLayer is ready for display. Hide the loading spinner and show the video.");
        });
    } else {
        qWarning("This asset has no video tracks");
    }
    // The asset as it is, until the first turn builds the composition.
    if (!mutableComposition_)
        player_->replaceCurrentItem(inputAsset_);
}

void RotateVideoViewController::leftRotateButtonAction(QObject*)
{
    // Negative quarters turn left and positive quarters turn right; each press is one quarter.
    turn(-1);
}

void RotateVideoViewController::rightRotateButtonAction(QObject*)
{
    turn(1);
}

// Every turn swaps the render size and adds a quarter to the turn so far; the preview shows the
// first frame of the turned composition.
void RotateVideoViewController::turn(int quarters)
{
    // Does nothing without an asset or for an asset without video, so audio-only files cannot be
    // turned.
    if (!inputAsset_ || !inputAsset_->hasVideo)
        return;
    // Assigning the optional copies the MediaComposition, so later turns add up on the copy and
    // never touch inputAsset_.
    if (!mutableComposition_)
        mutableComposition_ = inputAsset_;
    mutableComposition_->turn(quarters);
    if (player_)
        player_->replaceCurrentItem(mutableComposition_);
}

void RotateVideoViewController::back()
{
    // Does nothing when the screen is not inside a navigation controller.
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

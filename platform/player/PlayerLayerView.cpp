/*
 * Paints the player's current frame fitted onto black and tracks whether a frame exists, emitting
 * readyForDisplayChanged only when that flips.
 */
#include "PlayerLayerView.h"

#include "VideoPlayer.h"

#include <QPainter>

PlayerLayerView::PlayerLayerView(VideoPlayer* player, QWidget* parent) : QWidget(parent), player_(player)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (player)
        connect(player, &VideoPlayer::frameChanged, this, &PlayerLayerView::frameChanged);
    // Run once here, so ready_ matches a player that already has a picture.
    frameChanged();
}

QRect PlayerLayerView::videoRect() const
{
    if (!player_ || player_->currentFrame().isNull())
        return {};
    // Example: a 1920x1080 frame in a 1000x1000 view scales to 1000x562 and sits at (0, 219), with
    // black bands of 219 above and below.
    const QSize picture = player_->currentFrame().size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - picture.width()) / 2, (height() - picture.height()) / 2), picture);
}

void PlayerLayerView::frameChanged()
{
    const bool ready = player_ && !player_->currentFrame().isNull();
    if (ready != ready_) {
        ready_ = ready;
        emit readyForDisplayChanged(ready);
    }
    update();
}

void PlayerLayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Without a frame only the black fill is drawn; with WA_OpaquePaintEvent set, that fill must
    // cover every pixel.
    if (!ready_)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(videoRect(), player_->currentFrame());
}

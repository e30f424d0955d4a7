#pragma once

#include <QPointer>
#include <QWidget>

class VideoPlayer;

// Draws what a VideoPlayer shows, fitted into the view with its aspect kept (black bands around).
// It becomes ready for display once the player has a picture for its item.
class PlayerLayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerLayerView(VideoPlayer* player, QWidget* parent = nullptr);

    VideoPlayer* player() const { return player_; }
    bool isReadyForDisplay() const { return ready_; }
    // The rectangle the picture takes inside the view (empty before the first picture).
    QRect videoRect() const;

signals:
    void readyForDisplayChanged(bool ready);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void frameChanged();

    QPointer<VideoPlayer> player_;
    bool ready_ = false;
};

#pragma once

#include "MediaComposition.h"
#include "MediaInfo.h"
#include "ViewController.h"

#include <memory>
#include <optional>

class PlayerLayerView;
class VideoPlayer;

// Previews a video and turns the preview left or right in quarter turns. It only previews: the
// turned composition lives in this screen and is stored, exported or reported nowhere.
class RotateVideoViewController : public ViewController {
    Q_OBJECT
public:
    RotateVideoViewController();
    ~RotateVideoViewController() override;

    void setInputAsset(const std::optional<MediaComposition>& asset) { inputAsset_ = asset; }
    const std::optional<MediaComposition>& inputAsset() const { return inputAsset_; }

    void leftRotateButtonAction(QObject* sender = nullptr);
    void rightRotateButtonAction(QObject* sender = nullptr);
    void back();

    // Prepares playback once the asset's facts are read (empty: they could not be read).
    void setUpPlaybackOfAsset(const std::optional<MediaInfo>& info);

    QWidget* playView() const { return playView_; }
    VideoPlayer* player() const { return player_.get(); }
    PlayerLayerView* playerLayer() const { return playerLayer_; }
    const std::optional<MediaComposition>& mutableComposition() const { return mutableComposition_; }

protected:
    void viewDidLoad() override;

private:
    void turn(int quarters);

    std::optional<MediaComposition> inputAsset_;
    std::unique_ptr<VideoPlayer> player_;
    PlayerLayerView* playerLayer_ = nullptr;
    std::optional<MediaComposition> mutableComposition_;
    QWidget* playView_ = nullptr;
};

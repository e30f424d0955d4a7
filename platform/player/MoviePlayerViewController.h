#pragma once

#include "ViewController.h"

#include <QString>

class Button;
class PlayerLayerView;
class VideoPlayer;

// Full-screen playback of one video file, presented over the window: the picture on black and a
// "完成" button. prepareToPlay() loads the file; presenting the screen starts playing; the screen
// goes away by itself when the video has played to its end, or on "完成".
class MoviePlayerViewController : public ViewController {
    Q_OBJECT
public:
    explicit MoviePlayerViewController(const QString& path);

    void prepareToPlay();
    QString path() const { return path_; }
    VideoPlayer* player() const { return player_; }
    Button* doneButton() const { return doneButton_; }

    // Presents the player over the presenter, animated, and plays.
    static void presentMoviePlayerViewControllerAnimated(ViewController* presenter,
                                                         const std::shared_ptr<MoviePlayerViewController>& movie);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void finish();

    QString path_;
    VideoPlayer* player_ = nullptr;
    PlayerLayerView* layerView_ = nullptr;
    Button* doneButton_ = nullptr;
    bool prepared_ = false;
    bool finishing_ = false;
};

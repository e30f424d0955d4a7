#pragma once

#include <QMargins>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class RepeatingTimer;

// Shows an image scaled by its content mode; a resizable image keeps its cap-inset borders.
// It also plays a list of images as an animation: each frame for duration / count seconds,
// repeatCount times (0: without end). Frames advance through the current Scheduler.
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    void setImage(const QPixmap& image);
    void setImageNamed(const QString& name);
    QPixmap image() const { return image_; }
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return mode_; }
    // Makes the image resizable: the borders given (points) are not scaled.
    void setCapInsets(const QMargins& insets);

    void setAnimationImages(std::vector<QPixmap> images);
    void setAnimationDuration(double seconds) { duration_ = seconds; }
    void setAnimationRepeatCount(int count) { repeatCount_ = count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The frame shown now (-1 when not animating).
    int currentFrame() const { return animating_ ? frame_ : -1; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void advanceFrame();

    QPixmap image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
    std::optional<QMargins> capInsets_;
    std::vector<QPixmap> frames_;
    double duration_ = 0.0;
    int repeatCount_ = 0;
    bool animating_ = false;
    int frame_ = 0;
    int playedLoops_ = 0;
    std::unique_ptr<RepeatingTimer> timer_;
};

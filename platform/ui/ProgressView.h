#pragma once

#include <QPixmap>
#include <QWidget>

// A bar showing progress 0..1 with a track image and a progress image (plain colours without).
class ProgressView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressView(QWidget* parent = nullptr);

    void setProgress(float progress);
    float progress() const { return progress_; }
    void setProgressImage(const QPixmap& image);
    void setTrackImage(const QPixmap& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float progress_ = 0.0f;
    QPixmap progressImage_;
    QPixmap trackImage_;
};

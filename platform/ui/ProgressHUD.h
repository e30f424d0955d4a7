#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>

class QTimer;

// A busy indicator over a view: a dark rounded box in its centre (moved by yOffset) with a
// spinner (indeterminate), a progress ring (determinate) or only its text (text mode), and a label.
// It covers the view and swallows taps while shown.
//
// setProgress() may be called from any thread; everything else on the main thread.
class ProgressHUD : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Indeterminate, Determinate, Text };

    // A HUD over the view (added as its child, not shown yet).
    explicit ProgressHUD(QWidget* view);

    // Creates, adds and shows a HUD over the view.
    static ProgressHUD* showHUDAddedTo(QWidget* view, bool animated);
    // Hides the top HUD of the view; false when it has none.
    static bool hideHUDForView(QWidget* view, bool animated);
    static ProgressHUD* HUDForView(QWidget* view);

    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    void setLabelText(const QString& text);
    QString labelText() const { return label_; }
    void setMargin(double margin);
    double margin() const { return margin_; }
    void setYOffset(double offset);
    double yOffset() const { return yOffset_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }

    void setProgress(float progress);
    float progress() const { return progress_.load(); }

    void show(bool animated);
    void hide(bool animated);
    // Hides after the delay (seconds) through the current Scheduler.
    void hide(bool animated, double afterDelay);
    // Shows the HUD, runs the work on the global queue and hides the HUD (on the main queue) when
    // the work has returned.
    void showWhileExecuting(std::function<void()> work, bool animated);

    bool isShowing() const { return showing_; }
    // The box in the HUD's coordinates.
    QRect boxRect() const;

signals:
    void wasHidden();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void finishHide();

    Mode mode_ = Mode::Indeterminate;
    QString label_;
    double margin_ = 20.0;
    double yOffset_ = 0.0;
    bool removeOnHide_ = false;
    bool showing_ = false;
    std::atomic<float> progress_{0.0f};
    int spinnerAngle_ = 0;
    QTimer* spinner_ = nullptr;
};

/*
 * Draws a dark rounded box over its parent with a spinner, a progress ring or only a label. show()
 * fits the HUD to the parent, raises it and, in indeterminate mode, starts the 80 ms spinner
 * timer. hide() clears showing_ first, so a repeated call does nothing. finishHide() stops the
 * timer, emits wasHidden and, when removal is set, detaches and deletes the HUD. The static
 * helpers search the view's direct children for a showing HUD. Only progress_ is atomic, and
 * setProgress() queues its repaint.
 */
#include "ProgressHUD.h"

#include "Animation.h"
#include "GlobalQueue.h"
#include "MainQueue.h"
#include "UiFont.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kIndicatorSize = 37;
constexpr double kFadeSeconds = 0.3;
} // namespace

ProgressHUD::ProgressHUD(QWidget* view)
    : QWidget(view)
{
    setObjectName(QStringLiteral("ProgressHUD"));
    // Starts hidden without going through hide(), so construction emits no wasHidden.
    QWidget::hide();
    if (view)
        setGeometry(view->rect());
    spinner_ = new QTimer(this);
    spinner_->setInterval(80);
    connect(spinner_, &QTimer::timeout, this, [this] {
        // Each 80 ms tick turns the spinner by one of its 12 spokes (30 degrees), about one full
        // turn per second.
        spinnerAngle_ = (spinnerAngle_ + 30) % 360;
        update();
    });
}

ProgressHUD* ProgressHUD::showHUDAddedTo(QWidget* view, bool animated)
{
    auto* hud = new ProgressHUD(view);
    hud->show(animated);
    return hud;
}

ProgressHUD* ProgressHUD::HUDForView(QWidget* view)
{
    if (!view)
        return nullptr;
    const auto huds = view->findChildren<ProgressHUD*>(QString(), Qt::FindDirectChildrenOnly);
    // Searched from the last child backwards, so the most recently added showing HUD wins; hidden
    // or fading HUDs are skipped.
    for (auto it = huds.rbegin(); it != huds.rend(); ++it)
        if ((*it)->isShowing())
            return *it;
    return nullptr;
}

bool ProgressHUD::hideHUDForView(QWidget* view, bool animated)
{
    ProgressHUD* hud = HUDForView(view);
    if (!hud)
        return false;
    // A HUD hidden through this helper is set to be detached and deleted once hidden.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

void ProgressHUD::setMode(Mode mode)
{
    mode_ = mode;
    update();
}

void ProgressHUD::setLabelText(const QString& text)
{
    label_ = text;
    update();
}

void ProgressHUD::setMargin(double margin)
{
    margin_ = margin;
    update();
}

void ProgressHUD::setYOffset(double offset)
{
    yOffset_ = offset;
    update();
}

void ProgressHUD::setProgress(float progress)
{
    progress_.store(progress);
    // Only the atomic store happens on the caller's thread; the queued call runs update() on the
    // HUD's thread, where Qt requires widgets to be repainted.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void ProgressHUD::show(bool animated)
{
    // Refits to the parent on every show, in case the parent was resized since construction.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    showing_ = true;
    QWidget::show();
    raise();
    if (mode_ == Mode::Indeterminate)
        spinner_->start();
    if (animated) {
        // Alpha is reset to zero first, so an animated show starts transparent even after an
        // earlier fade-out.
        Animation::setAlpha(this, 0.0);
        Animation::animate(kFadeSeconds, {Animation::alpha(this, 1.0)});
    }
}

void ProgressHUD::hide(bool animated)
{
    if (!showing_)
        return;
    // Cleared before any fade, so HUDForView() no longer finds this HUD while it fades out.
    showing_ = false;
    if (!animated) {
        finishHide();
        return;
    }
    QPointer<ProgressHUD> self(this);
    // self guards against the HUD being deleted before the fade completes.
    Animation::animate(kFadeSeconds, {Animation::alpha(this, 0.0)}, [self] {
        if (self)
            self->finishHide();
    }, this);
}

void ProgressHUD::hide(bool animated, double afterDelay)
{
    mainQueue().after(afterDelay, this, [this, animated] { hide(animated); });
}

void ProgressHUD::finishHide()
{
    spinner_->stop();
    QWidget::hide();
    emit wasHidden();
    if (removeOnHide_) {
        // Detached from the parent before the deferred deletion, so the parent stops listing and
        // painting it at once.
        setParent(nullptr);
        deleteLater();
    }
}

void ProgressHUD::showWhileExecuting(std::function<void()> work, bool animated)
{
    show(animated);
    QPointer<ProgressHUD> self(this);
    // The work runs on the global queue, and the hide is posted back to the main queue after it
    // returns; self drops the hide if the HUD was deleted meanwhile.
    globalQueue().async([self, work = std::move(work), animated] {
        if (work)
            work();
        mainQueue().async([self, animated] {
            if (self)
                self->hide(animated);
        });
    });
}

QRect ProgressHUD::boxRect() const
{
    const QFontMetrics metrics(UiFont::boldSystem(16));
    const int textWidth = label_.isEmpty() ? 0 : metrics.horizontalAdvance(label_);
    const int textHeight = label_.isEmpty() ? 0 : metrics.height();
    const int m = int(margin_);
    int width = textWidth;
    int height = textHeight;
    if (mode_ != Mode::Text) {
        width = std::max(width, kIndicatorSize);
        height += kIndicatorSize + (label_.isEmpty() ? 0 : 4);
    }
    // Example: a 100-point label with the default 20-point margin in indeterminate mode gives
    // width max(100, 37) + 40 = 140, capped at the HUD width minus 40, and height text + 37 + 4 +
    // 40.
    width = std::min(width + 2 * m, this->width() - 2 * m);
    height += 2 * m;
    QRect box(0, 0, width, height);
    box.moveCenter(rect().center() + QPoint(0, int(yOffset_)));
    return box;
}

void ProgressHUD::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 204));
    painter.drawRoundedRect(box, 10, 10);

    const int m = int(margin_);
    int y = box.top() + m;
    if (mode_ != Mode::Text) {
        const QRect indicator(box.center().x() - kIndicatorSize / 2, y, kIndicatorSize, kIndicatorSize);
        if (mode_ == Mode::Indeterminate) {
            for (int i = 0; i < 12; ++i) {
                painter.save();
                painter.translate(indicator.center());
                painter.rotate(spinnerAngle_ + i * 30);
                // Spokes brighten with i, alpha 40 up to 238, so the rotation reads as a sweeping
                // tail.
                painter.setBrush(QColor(255, 255, 255, 40 + i * 18));
                painter.drawRoundedRect(QRectF(-2, -kIndicatorSize / 2.0, 4, 10), 2, 2);
                painter.restore();
            }
        } else {
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(indicator.adjusted(1, 1, -1, -1));
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            // Angles are in sixteenths of a degree and a negative span runs clockwise, so the pie
            // grows clockwise from twelve o'clock; progress 0.25 gives -1440, a quarter turn.
            const int span = int(-std::clamp(progress(), 0.0f, 1.0f) * 360 * 16);
            painter.drawPie(indicator.adjusted(4, 4, -4, -4), 90 * 16, span);
        }
        y += kIndicatorSize + 4;
    }
    if (!label_.isEmpty()) {
        painter.setPen(Qt::white);
        painter.setFont(UiFont::boldSystem(16));
        painter.drawText(QRect(box.left() + m, y, box.width() - 2 * m, box.bottom() - m - y + 1),
                         Qt::AlignCenter | Qt::TextSingleLine, label_);
    }
}

void ProgressHUD::mousePressEvent(QMouseEvent*)
{
    // Swallows taps on the view below while shown.
}

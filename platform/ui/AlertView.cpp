/*
 * Builds a dialog as a child widget that covers a host window. The constructor makes a panel with
 * shadowed labels, the button and style setters add widgets to that panel, and each setter calls
 * layoutDialog to stack them again. show() attaches the dialog to the host and fades it in. A tap
 * goes from a Button's clicked signal to clickButtonAtIndex, which marks the dialog as dismissing,
 * fades it out through Animation and then deletes it. Each dialog stays in a file-level list from
 * construction to destruction, and visibleAlerts reads that list.
 */
#include "AlertView.h"

#include "Animation.h"
#include "Button.h"
#include "OverlayHost.h"
#include "ShadowLabel.h"
#include "TextField.h"
#include "UiFont.h"
#include "UiImage.h"

#include <QLabel>
#include <QPainter>

namespace {
// With the default insets of 18 on each side, the content column is 276 - 18 - 18 = 240 wide.
constexpr int kPanelWidth = 276;
constexpr int kButtonHeight = 40;
constexpr int kSpacing = 8;
// Used for both the fade-in and the fade-out; Animation scales it by its global speed factor.
constexpr double kShowSeconds = 0.2;

// Created on first use. The order of entries is the order of construction, which is what lets
// visibleAlerts report the oldest dialog first.
std::vector<QPointer<AlertView>>& registry()
{
    static std::vector<QPointer<AlertView>> alerts;
    return alerts;
}
} // namespace

AlertAppearance::AlertAppearance()
    : titleFont(UiFont::boldSystem(17))
    , messageFont(UiFont::system(14))
    , buttonTitleFont(UiFont::boldSystem(16))
{
}

// One shared, mutable instance. Labels and buttons copy fonts and colours from it when they are
// created. Insets and the background image are read again at each layout and paint.
AlertAppearance& AlertView::appearance()
{
    static AlertAppearance look;
    return look;
}

AlertView::AlertView(const QString& title, const QString& message)
    : title_(title)
    , message_(message)
{
    setObjectName(QStringLiteral("AlertView"));
    setAttribute(Qt::WA_DeleteOnClose);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("AlertPanel"));
    const AlertAppearance& look = appearance();
    // An empty title or message gets no label, so layoutDialog skips it and the panel is shorter.
    if (!title.isEmpty()) {
        titleLabel_ = makeLabel(title, look.titleFont, look.titleColor, look.titleShadowColor, look.titleShadowOffset);
    }
    if (!message.isEmpty()) {
        messageLabel_ = makeLabel(message, look.messageFont, look.messageColor, look.messageShadowColor,
                                  look.messageShadowOffset);
    }
    registry().push_back(this);
}

AlertView::~AlertView()
{
    auto& alerts = registry();
    // Removes this dialog, together with any entries whose QPointer has already gone null.
    alerts.erase(std::remove_if(alerts.begin(), alerts.end(), [this](const auto& a) { return !a || a == this; }),
                 alerts.end());
}

std::vector<AlertView*> AlertView::visibleAlerts()
{
    std::vector<AlertView*> shown;
    // A dialog that is fading out is left out: dismiss() sets dismissing_ before the fade starts.
    for (const auto& alert : registry())
        if (alert && alert->isVisible() && !alert->dismissing_)
            shown.push_back(alert);
    return shown;
}

ShadowLabel* AlertView::makeLabel(const QString& text, const QFont& font, const QColor& color, const QColor& shadow,
                                  const QPoint& offset)
{
    // Parented to the panel, so the label moves with it and is deleted with the dialog.
    auto* label = new ShadowLabel(text, panel_);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextColor(color);
    label->setShadowColor(shadow);
    label->setShadowOffset(offset);
    return label;
}

Button* AlertView::makeButton(const QString& title, bool cancel)
{
    const AlertAppearance& look = appearance();
    auto* button = new Button(panel_);
    button->setTitle(title);
    button->setTitleFont(look.buttonTitleFont);
    button->setTitleColor(look.buttonTitleColor);
    // The disabled title colour is fixed at translucent white and does not come from the
    // appearance.
    button->setTitleColor(QColor(255, 255, 255, 110), Button::Disabled);
    const QString background = cancel ? look.cancelButtonBackgroundImage : look.buttonBackgroundImage;
    if (!background.isEmpty())
        button->setBackgroundImage(UiImage::named(background), Button::Normal, look.buttonCapInsets);
    else
        button->setStyleSheet(QString());
    button->setTitleShadowColor(look.buttonTitleShadowColor);
    button->setTitleShadowOffset(look.buttonTitleShadowOffset);
    // The index is looked up at tap time rather than captured, because setCancelButtonTitle
    // inserts at the front and shifts the indices of the other buttons.
    connect(button, &Button::clicked, this, [this, button] {
        for (int i = 0; i < int(buttons_.size()); ++i)
            if (buttons_[i].button == button)
                clickButtonAtIndex(i);
    });
    return button;
}

void AlertView::setCancelButtonTitle(const QString& title, Handler handler)
{
    // A second call changes the title and handler of the existing cancel slot in place and makes
    // no new button.
    if (hasCancel_) {
        buttons_[0].title = title;
        buttons_[0].handler = std::move(handler);
        buttons_[0].button->setTitle(title);
        return;
    }
    // Inserting at the front shifts the buttons added so far. A button that addButtonWithTitle
    // returned as 0 becomes 1.
    buttons_.insert(buttons_.begin(), Entry{title, std::move(handler), makeButton(title, true), true});
    hasCancel_ = true;
    layoutDialog();
}

int AlertView::addButtonWithTitle(const QString& title, Handler handler)
{
    buttons_.push_back(Entry{title, std::move(handler), makeButton(title, false), false});
    layoutDialog();
    // The returned index stays valid only until a cancel button is set for the first time.
    return int(buttons_.size()) - 1;
}

QString AlertView::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < int(buttons_.size()) ? buttons_[index].title : QString();
}

Button* AlertView::buttonAtIndex(int index) const
{
    return index >= 0 && index < int(buttons_.size()) ? buttons_[index].button : nullptr;
}

int AlertView::escapeButtonIndex() const
{
    if (escapeOnlyCloses_)
        return -1;
    // The first button outside the cancel slot wins. Example: cancel at 0 and "No" at 1 gives 1.
    // With only a cancel button the loop finds nothing and 0 is returned.
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (!buttons_[i].cancel)
            return i;
    return buttons_.empty() ? -1 : 0;
}

int AlertView::returnButtonIndex() const
{
    // Gives 0 when a text field is present or there is exactly one button, otherwise -1. Without a
    // cancel button, index 0 is the first button added.
    if (buttons_.empty() || (!textField_ && buttons_.size() > 1))
        return -1;
    return 0;
}

void AlertView::setButtonEnabled(int index, bool enabled)
{
    if (Button* button = buttonAtIndex(index))
        button->setEnabled(enabled);
}

bool AlertView::isButtonEnabled(int index) const
{
    Button* button = buttonAtIndex(index);
    return button && button->isEnabled();
}

void AlertView::setAlertViewStyle(Style style)
{
    style_ = style;
    // Switching back to Default deletes the field and its text. Moving between the two input
    // styles keeps the same field and changes only its echo mode.
    if (style == Style::Default) {
        delete textField_;
        textField_ = nullptr;
    } else {
        if (!textField_) {
            textField_ = new TextField(panel_);
            textField_->setObjectName(QStringLiteral("AlertTextField"));
            textField_->setStyleSheet(QStringLiteral(
                "QLineEdit { background: white; color: black; border: 1px solid #888; border-radius: 4px; padding: 2px 6px; }"));
        }
        textField_->setEchoMode(style == Style::SecureTextInput ? QLineEdit::Password : QLineEdit::Normal);
    }
    layoutDialog();
}

std::vector<int> AlertView::visualOrder() const
{
    // Further buttons first, the prominent cancel-slot button last (right, or at the bottom).
    std::vector<int> order;
    // Example: cancel at 0 plus two more buttons gives the order {1, 2, 0}.
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (!buttons_[i].cancel)
            order.push_back(i);
    if (hasCancel_)
        order.push_back(0);
    return order;
}

void AlertView::layoutDialog()
{
    const QMargins insets = appearance().contentInsets;
    const int inner = kPanelWidth - insets.left() - insets.right();
    int y = insets.top();
    for (QLabel* label : {titleLabel_, messageLabel_}) {
        if (!label)
            continue;
        // Wrapped text gets its height from the content width, but never less than the label's
        // size hint.
        const int height = label->heightForWidth(inner);
        label->setGeometry(insets.left(), y, inner, std::max(height, label->sizeHint().height()));
        y += label->height() + kSpacing;
    }
    if (textField_) {
        textField_->setGeometry(insets.left(), y, inner, 30);
        y += 30 + kSpacing;
    }
    const std::vector<int> order = visualOrder();
    // Exactly two buttons share one row. Each is (240 - 8) / 2 = 116 wide, and the second starts
    // at x = 18 + 116 + 8 = 142. Any other count is stacked at full width, with 8 between buttons
    // and none after the last.
    if (order.size() == 2) {
        const int width = (inner - kSpacing) / 2;
        buttons_[order[0]].button->setGeometry(insets.left(), y, width, kButtonHeight);
        buttons_[order[1]].button->setGeometry(insets.left() + width + kSpacing, y, width, kButtonHeight);
        y += kButtonHeight;
    } else {
        for (std::size_t i = 0; i < order.size(); ++i) {
            buttons_[order[i]].button->setGeometry(insets.left(), y, inner, kButtonHeight);
            y += kButtonHeight + (i + 1 < order.size() ? kSpacing : 0);
        }
    }
    y += insets.bottom();
    panel_->resize(kPanelWidth, y);
    // The panel is centred, and lifted 60 when a text field is shown. The top is clamped at 0
    // because the dialog's own size is still unset before show().
    panel_->move((width() - kPanelWidth) / 2, std::max(0, (height() - y) / 2 - (textField_ ? 60 : 0)));
    update();
}

void AlertView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutDialog();
}

void AlertView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims the whole host area. The panel background is painted here, beneath the panel's child
    // widgets.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    const QRect box = panel_->geometry();
    const QString background = appearance().backgroundImage;
    if (!background.isEmpty()) {
        // The image is stretched with 20-pixel cap margins on every side.
        drawResizableImage(painter, box, UiImage::named(background), QMargins(20, 20, 20, 20));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(24, 28, 36, 235));
        painter.drawRoundedRect(box, 8, 8);
    }
}

void AlertView::show(QWidget* host)
{
    if (!host)
        host = OverlayHost::window();
    if (!host) {
        qWarning("AlertView: no window to show the dialog in");
        return;
    }
    // The dialog becomes a child of the host and covers its full rect. raise() then puts it above
    // the host's other children.
    setParent(host);
    setGeometry(host->rect());
    layoutDialog();
    QWidget::show();
    raise();
    if (textField_)
        textField_->setFocus();
    // Pop and Fade both use the same fade from 0 to 1. None shows the dialog at once.
    if (presentation_ != PresentationStyle::None) {
        Animation::setAlpha(this, 0.0);
        Animation::animate(kShowSeconds, {Animation::alpha(this, 1.0)});
    }
}

void AlertView::clickButtonAtIndex(int index)
{
    // Taps are ignored while the dialog is fading out, so a double tap runs a handler once.
    // Out-of-range indices and disabled buttons are ignored too.
    if (dismissing_ || index < 0 || index >= int(buttons_.size()) || !buttons_[index].button->isEnabled())
        return;
    // The handler is copied before dismiss() so that it runs from a local copy.
    Handler handler = buttons_[index].handler;
    // dismissing_ is set before the signal and the handler run, so code inside them already sees
    // this dialog gone from visibleAlerts.
    dismiss();
    emit buttonClicked(index);
    if (handler)
        handler();
}

void AlertView::dismiss()
{
    // A second call does nothing, so the fade and the dismissed signal happen once.
    if (dismissing_)
        return;
    dismissing_ = true;
    if (textField_)
        textField_->clearFocus();
    // The completion checks this guard because the dialog may already be deleted when the fade
    // ends.
    QPointer<AlertView> self(this);
    auto finish = [self] {
        if (!self)
            return;
        emit self->dismissed();
        self->hide();
        self->deleteLater();
    };
    // DismissalStyle::None gives zero seconds. Animation then applies alpha 0 at once and
    // schedules the completion with no delay.
    const double seconds = dismissal_ == DismissalStyle::None ? 0.0 : kShowSeconds;
    // Passing this as the context drops the completion if the dialog is destroyed before the fade
    // ends.
    Animation::animate(seconds, {Animation::alpha(this, 0.0)}, std::move(finish), this);
}

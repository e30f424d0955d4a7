/*
 * Paints a QAbstractButton from per-state maps of image, background, title and title colour, keyed
 * by the State values. Each lookup falls back to the Normal entry. currentState picks the state
 * from enabled, selected and pressed flags, and paintEvent draws the layers for that state: a
 * background stretched with cap insets, a centred image, a shadowed title and a pressed tint.
 * Setters only update the maps and schedule a repaint. The tag is kept through ViewTag instead of
 * a field.
 */
#include "Button.h"

#include "UiFont.h"
#include "UiImage.h"
#include "ViewTag.h"

#include <QPainter>

namespace {
// Opacity for the background and image of a disabled button that has no disabled pictures of its
// own.
constexpr qreal kDisabledOpacity = 0.45;
}

Button::Button(QWidget* parent)
    : QAbstractButton(parent)
{
    // NoFocus keeps taps from taking keyboard focus away from, for example, a dialog's text field.
    setFont(UiFont::boldSystem(15));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

template <class T>
T Button::forState(const QMap<int, T>& values, State state)
{
    if (values.contains(state))
        return values.value(state);
    return values.value(Normal);
}

void Button::setImage(const QPixmap& image, State state)
{
    images_[state] = image;
    update();
}

void Button::setImageNamed(const QString& name, std::initializer_list<State> states)
{
    const QPixmap image = UiImage::named(name);
    for (State state : states)
        images_[state] = image;
    update();
}

QPixmap Button::image(State state) const
{
    return forState(images_, state);
}

void Button::setBackgroundImage(const QPixmap& image, State state, const QMargins& capInsets)
{
    backgrounds_[state] = image;
    backgroundInsets_[state] = capInsets;
    update();
}

void Button::setBackgroundImageNamed(const QString& name, std::initializer_list<State> states)
{
    const QPixmap image = UiImage::named(name);
    // A name without registered cap insets is drawn with zero insets, that is, stretched as a
    // whole.
    const QMargins caps = UiImage::capInsets(name).value_or(QMargins());
    for (State state : states)
        setBackgroundImage(image, state, caps);
}

QPixmap Button::backgroundImage(State state) const
{
    return forState(backgrounds_, state);
}

void Button::setTitle(const QString& title, State state)
{
    titles_[state] = title;
    // Only the Normal title is mirrored into QAbstractButton's text(), so text() does not follow
    // the other states.
    if (state == Normal)
        setText(title);
    update();
}

QString Button::title(State state) const
{
    return forState(titles_, state);
}

void Button::setTitleColor(const QColor& color, State state)
{
    titleColors_[state] = color;
    update();
}

QColor Button::titleColor(State state) const
{
    const QColor color = forState(titleColors_, state);
    // An invalid colour, including an unset one, is drawn as white.
    return color.isValid() ? color : QColor(Qt::white);
}

void Button::setTitleFont(const QFont& font)
{
    setFont(font);
    update();
}

void Button::setTitleShadowColor(const QColor& color)
{
    titleShadowColor_ = color;
    update();
}

void Button::setTitleShadowOffset(const QPoint& offset)
{
    titleShadowOffset_ = offset;
    update();
}

void Button::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

void Button::setTag(int tag)
{
    ViewTag::set(this, tag);
}

int Button::tag() const
{
    return ViewTag::of(this);
}

Button::State Button::currentState() const
{
    // Disabled wins over selected, and selected over pressed. A disabled selected button shows its
    // disabled look.
    if (!isEnabled())
        return Disabled;
    if (selected_)
        return Selected;
    if (isDown())
        return Highlighted;
    return Normal;
}

QString Button::currentTitle() const
{
    return title(currentState());
}

QSize Button::sizeHint() const
{
    // Uses the point size of the Normal image when there is one. Otherwise: title width plus 16 by
    // 30.
    const QPixmap img = image(Normal);
    if (!img.isNull())
        return UiImage::pointSize(img);
    return QSize(fontMetrics().horizontalAdvance(title()) + 16, 30);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const State state = currentState();
    // Like a button that adjusts its images when disabled: without pictures of its own for the
    // disabled state it shows the normal ones faded.
    const bool faded = state == Disabled && !backgrounds_.contains(Disabled) && !images_.contains(Disabled);
    // Only the background and the image fade. The title keeps its own per-state colour.
    painter.setOpacity(faded ? kDisabledOpacity : 1.0);
    const QPixmap background = backgroundImage(state);
    if (!background.isNull()) {
        // Insets follow the same state-then-Normal fallback as the pictures.
        const QMargins insets = backgroundInsets_.contains(state) ? backgroundInsets_.value(state)
                                                                 : backgroundInsets_.value(Normal);
        drawResizableImage(painter, rect(), background, insets);
    }
    const QPixmap img = image(state);
    if (!img.isNull()) {
        QSize size = UiImage::pointSize(img);
        // Shrinks the image to fit and never enlarges it, keeping its aspect ratio. Example: a
        // 40×20 image in a 30×30 button is bounded to 30×20, then fitted to 30×15 and centred.
        size.scale(size.boundedTo(this->size()), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(rect().center());
        painter.drawPixmap(target, img);
    }
    // Resets the opacity so the title is never faded.
    painter.setOpacity(1.0);
    const QString text = title(state);
    if (!text.isEmpty()) {
        painter.setFont(font());
        // The shadow is drawn first, shifted by the offset, so the title covers all of it except
        // the offset edge.
        if (titleShadowColor_.isValid() && titleShadowColor_.alpha() > 0) {
            painter.setPen(titleShadowColor_);
            painter.drawText(rect().translated(titleShadowOffset_), Qt::AlignCenter, text);
        }
        painter.setPen(titleColor(state));
        painter.drawText(rect(), Qt::AlignCenter, text);
    }
    // A plain text button still shows it is pressed, through a light tint over its whole rect.
    if (state == Highlighted && img.isNull() && background.isNull())
        painter.fillRect(rect(), QColor(255, 255, 255, 40));
}

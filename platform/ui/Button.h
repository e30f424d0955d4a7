#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QMap>
#include <QPixmap>

// A button with an image, a background image, a title and a title colour per state, and a tag.
// A state without its own value shows the normal one. clicked() is the touch-up-inside action.
class Button : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

    explicit Button(QWidget* parent = nullptr);

    void setImage(const QPixmap& image, State state = Normal);
    // Sets the image by name (UiImage) for each listed state.
    void setImageNamed(const QString& name, std::initializer_list<State> states = {Normal});
    QPixmap image(State state) const;
    void setBackgroundImage(const QPixmap& image, State state = Normal, const QMargins& capInsets = {});
    void setBackgroundImageNamed(const QString& name, std::initializer_list<State> states = {Normal});
    QPixmap backgroundImage(State state) const;
    void setTitle(const QString& title, State state = Normal);
    QString title(State state = Normal) const;
    void setTitleColor(const QColor& color, State state = Normal);
    QColor titleColor(State state = Normal) const;
    void setTitleFont(const QFont& font);
    // A hard shadow under the title (none while the colour is invalid or clear).
    void setTitleShadowColor(const QColor& color);
    void setTitleShadowOffset(const QPoint& offset);
    QColor titleShadowColor() const { return titleShadowColor_; }

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setTag(int tag);
    int tag() const;

    // The state shown now: disabled, else selected, else highlighted (pressed), else normal.
    State currentState() const;
    QString currentTitle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <class T>
    static T forState(const QMap<int, T>& values, State state);

    QMap<int, QPixmap> images_;
    QMap<int, QPixmap> backgrounds_;
    QMap<int, QMargins> backgroundInsets_;
    QMap<int, QString> titles_;
    QMap<int, QColor> titleColors_;
    QColor titleShadowColor_;
    QPoint titleShadowOffset_;
    bool selected_ = false;
};

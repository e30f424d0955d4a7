#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class Button;
class QLabel;
class ShadowLabel;
class TextField;

// The look of every dialog; the home screen sets it once at start.
struct AlertAppearance {
    QMargins contentInsets{18, 12, 18, 12}; // left, top, right, bottom
    QString backgroundImage;                // image name; empty: a plain dark panel
    QString cancelButtonBackgroundImage;    // the prominent button in the cancel slot
    QString buttonBackgroundImage;          // every other button
    QMargins buttonCapInsets;               // left, top, right, bottom
    QFont titleFont;
    QColor titleColor = Qt::white;
    QColor titleShadowColor = Qt::black;
    QPoint titleShadowOffset{0, -1};
    QFont messageFont;
    QColor messageColor = QColor(255, 255, 255, 204);
    QColor messageShadowColor = Qt::black;
    QPoint messageShadowOffset{0, -1};
    QFont buttonTitleFont;
    QColor buttonTitleColor = Qt::white;
    QColor buttonTitleShadowColor = Qt::black;
    QPoint buttonTitleShadowOffset{0, -1};

    AlertAppearance();
};

// A dialog over the whole window: title, optional message, optional text field, and buttons.
// The button in the cancel slot is the prominent one (the application puts its confirming
// action there); it has index 0 when set, further buttons follow in the order they were added.
// A tap runs the button's handler once the dialog starts to go away. Nothing blocks: show()
// returns at once, and the dialog deletes itself after it is dismissed.
class AlertView : public QWidget {
    Q_OBJECT
public:
    // Values of the dialog library's styles.
    enum class Style { Default = 0, SecureTextInput = 1, PlainTextInput = 2 };
    enum class PresentationStyle { None = 0, Pop = 1, Fade = 2 };
    enum class DismissalStyle { None = 0, ZoomDown = 1, ZoomOut = 2, Fade = 3, Tumble = 4 };
    using Handler = std::function<void()>;

    explicit AlertView(const QString& title, const QString& message = {});
    ~AlertView() override;

    static AlertAppearance& appearance();

    void setCancelButtonTitle(const QString& title, Handler handler = {});
    int addButtonWithTitle(const QString& title, Handler handler = {});
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    int numberOfButtons() const { return int(buttons_.size()); }
    QString buttonTitleAtIndex(int index) const;
    void setButtonEnabled(int index, bool enabled);
    bool isButtonEnabled(int index) const;
    Button* buttonAtIndex(int index) const;
    // The button Esc presses: the first one outside the cancel slot (the refusing one), or the
    // only button; -1 without buttons, or when Esc only closes the dialog.
    int escapeButtonIndex() const;
    // Esc closes the dialog without pressing any button: for a dialog whose only button goes
    // on to do something.
    void setEscapeOnlyCloses(bool onlyCloses) { escapeOnlyCloses_ = onlyCloses; }
    // The button Enter presses: the prominent one of a dialog with a text field or of a
    // one-button notice; -1 for other dialogs, whose confirmation takes a tap.
    int returnButtonIndex() const;

    void setAlertViewStyle(Style style);
    Style alertViewStyle() const { return style_; }
    // The text field of the input styles (nullptr for the default style).
    TextField* textField() const { return textField_; }

    void setPresentationStyle(PresentationStyle style) { presentation_ = style; }
    void setDismissalStyle(DismissalStyle style) { dismissal_ = style; }

    QString title() const { return title_; }
    QString message() const { return message_; }

    // Shows the dialog over OverlayHost::window(), or over the given widget.
    void show(QWidget* host = nullptr);
    // Taps the button: its handler runs and the dialog goes away (a disabled button does nothing).
    void clickButtonAtIndex(int index);
    // Goes away without running a handler.
    void dismiss();
    bool isDismissing() const { return dismissing_; }

    // The dialogs on screen now, oldest first.
    static std::vector<AlertView*> visibleAlerts();

signals:
    void buttonClicked(int index);
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QString title;
        Handler handler;
        Button* button;
        bool cancel;
    };

    Button* makeButton(const QString& title, bool cancel);
    ShadowLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, const QColor& shadow,
                           const QPoint& offset);
    void layoutDialog();
    std::vector<int> visualOrder() const;

    QString title_;
    QString message_;
    QWidget* panel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    TextField* textField_ = nullptr;
    std::vector<Entry> buttons_;
    bool hasCancel_ = false;
    bool dismissing_ = false;
    bool escapeOnlyCloses_ = false;
    Style style_ = Style::Default;
    PresentationStyle presentation_ = PresentationStyle::Pop;
    DismissalStyle dismissal_ = DismissalStyle::Fade;
};

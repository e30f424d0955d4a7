#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class Button;
class QLabel;

// A sheet of buttons that slides up from the bottom of the window, with an optional title and
// a cancel button at the bottom. Buttons are indexed in the order they were added (the cancel
// button included). A tap runs the button's handler as the sheet goes away.
class ActionSheet : public QWidget {
    Q_OBJECT
public:
    enum class Style { Default = 0, BlackTranslucent = 2, BlackOpaque = 1 };
    using Handler = std::function<void()>;

    explicit ActionSheet(const QString& title = {});
    ~ActionSheet() override;

    int addButtonWithTitle(const QString& title, Handler handler = {});
    int setCancelButtonWithTitle(const QString& title, Handler handler = {});
    void setStyle(Style style) { style_ = style; }
    int cancelButtonIndex() const { return cancelIndex_; }
    int numberOfButtons() const { return int(entries_.size()); }
    QString buttonTitleAtIndex(int index) const;
    QString title() const { return title_; }
    // The panel of buttons, in the sheet's (the window's) coordinates.
    QRect panelFrame() const;

    // Shows the sheet over the window that holds the view.
    void showInView(QWidget* view);
    void clickButtonAtIndex(int index);
    void dismiss();
    bool isDismissing() const { return dismissing_; }

    static std::vector<ActionSheet*> visibleSheets();

signals:
    void buttonClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Entry {
        QString title;
        Handler handler;
        Button* button;
    };
    void layoutSheet();

    QString title_;
    QWidget* sheet_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    std::vector<Entry> entries_;
    int cancelIndex_ = -1;
    bool dismissing_ = false;
    Style style_ = Style::Default;
};

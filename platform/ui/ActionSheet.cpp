/*
 * Shows a panel of buttons at the bottom of a window over a dimmed backdrop. Buttons are appended
 * and keep their index. showInView reparents the sheet to the view's window, lays it out and
 * slides the panel up. A click, or a tap outside when a cancel button is set, runs dismiss first,
 * then emits buttonClicked and calls the button's handler. dismiss slides the panel away and
 * deletes the sheet when the slide ends. A static registry of guarded pointers lets visibleSheets
 * report the sheets on screen that are not already leaving.
 */
#include "ActionSheet.h"

#include "Animation.h"
#include "Button.h"
#include "UiFont.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kRowHeight = 44;
constexpr int kMargin = 8;
constexpr double kSlideSeconds = 0.25;

// Guarded pointers, so an entry reads as null once its sheet is gone.
std::vector<QPointer<ActionSheet>>& registry()
{
    static std::vector<QPointer<ActionSheet>> sheets;
    return sheets;
}
} // namespace

ActionSheet::ActionSheet(const QString& title)
    : title_(title)
{
    setObjectName(QStringLiteral("ActionSheet"));
    sheet_ = new QWidget(this);
    if (!title.isEmpty()) {
        titleLabel_ = new QLabel(title, sheet_);
        titleLabel_->setAlignment(Qt::AlignCenter);
        titleLabel_->setWordWrap(true);
        titleLabel_->setFont(UiFont::system(13));
        titleLabel_->setStyleSheet(QStringLiteral("color: #d0d0d0; background: transparent;"));
    }
    registry().push_back(this);
}

ActionSheet::~ActionSheet()
{
    auto& sheets = registry();
    // Removes this sheet together with any null entries in one pass.
    sheets.erase(std::remove_if(sheets.begin(), sheets.end(), [this](const auto& s) { return !s || s == this; }),
                 sheets.end());
}

std::vector<ActionSheet*> ActionSheet::visibleSheets()
{
    std::vector<ActionSheet*> shown;
    for (const auto& sheet : registry())
        if (sheet && sheet->isVisible() && !sheet->dismissing_)
            shown.push_back(sheet);
    return shown;
}

int ActionSheet::addButtonWithTitle(const QString& title, Handler handler)
{
    auto* button = new Button(sheet_);
    button->setTitle(title);
    button->setTitleFont(UiFont::system(18));
    // The index is the entry's position at creation; entries are only appended, so the index
    // captured below stays this button's.
    const int index = int(entries_.size());
    connect(button, &Button::clicked, this, [this, index] { clickButtonAtIndex(index); });
    entries_.push_back({title, std::move(handler), button});
    return index;
}

int ActionSheet::setCancelButtonWithTitle(const QString& title, Handler handler)
{
    // The cancel button is an ordinary entry at the next index; only cancelIndex_ and its bold
    // title set it apart.
    cancelIndex_ = addButtonWithTitle(title, std::move(handler));
    entries_[cancelIndex_].button->setTitleFont(UiFont::boldSystem(18));
    return cancelIndex_;
}

QString ActionSheet::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < int(entries_.size()) ? entries_[index].title : QString();
}

void ActionSheet::layoutSheet()
{
    const int width = this->width();
    int y = kMargin;
    if (titleLabel_) {
        // heightForWidth gives the wrapped title's height for the inner width; 8 px of padding is
        // added.
        titleLabel_->setGeometry(kMargin, y, width - 2 * kMargin, titleLabel_->heightForWidth(width - 2 * kMargin) + 8);
        y += titleLabel_->height() + kMargin;
    }
    // With no title, two buttons and a cancel button: rows at 8 and 53, y reaches 98, the cancel
    // button sits at 106 after the extra margin, and the panel ends up 158 px tall.
    for (int i = 0; i < int(entries_.size()); ++i) {
        if (i == cancelIndex_)
            continue;
        entries_[i].button->setGeometry(kMargin, y, width - 2 * kMargin, kRowHeight);
        y += kRowHeight + 1;
    }
    if (cancelIndex_ >= 0) {
        y += kMargin;
        entries_[cancelIndex_].button->setGeometry(kMargin, y, width - 2 * kMargin, kRowHeight);
        y += kRowHeight;
    }
    y += kMargin;
    // The panel sits at the bottom edge of the covering widget with the computed height.
    sheet_->setGeometry(0, height() - y, width, y);
}

QRect ActionSheet::panelFrame() const
{
    return sheet_->geometry();
}

void ActionSheet::showInView(QWidget* view)
{
    // The sheet covers the whole top-level window, not only the given view.
    QWidget* host = view ? view->window() : nullptr;
    if (!host) {
        qWarning("ActionSheet: no view to show the sheet in");
        return;
    }
    setParent(host);
    setGeometry(host->rect());
    layoutSheet();
    show();
    raise();
    const QRect home = sheet_->geometry();
    // Starts just below the bottom edge and animates up to its laid-out place.
    sheet_->move(home.x(), height());
    Animation::animate(kSlideSeconds, {Animation::frame(sheet_, home)});
}

void ActionSheet::clickButtonAtIndex(int index)
{
    // dismissing_ makes any click during or after the slide do nothing, so a handler runs at most
    // once.
    if (dismissing_ || index < 0 || index >= int(entries_.size()))
        return;
    // Taken before dismiss; deletion waits for the end of the slide, so emitting and calling the
    // handler after dismiss still reach a live sheet.
    Handler handler = entries_[index].handler;
    dismiss();
    emit buttonClicked(index);
    if (handler)
        handler();
}

void ActionSheet::dismiss()
{
    if (dismissing_)
        return;
    dismissing_ = true;
    // The completion checks self, so it does nothing when the sheet is already destroyed before
    // the slide ends.
    QPointer<ActionSheet> self(this);
    const QRect away = sheet_->geometry().translated(0, sheet_->height());
    Animation::animate(kSlideSeconds, {Animation::frame(sheet_, away)}, [self] {
        if (self) {
            self->hide();
            self->deleteLater();
        }
    }, this);
}

void ActionSheet::mousePressEvent(QMouseEvent* event)
{
    // A tap outside the sheet counts as the cancel button.
    if (!sheet_->geometry().contains(event->position().toPoint()) && cancelIndex_ >= 0)
        clickButtonAtIndex(cancelIndex_);
}

void ActionSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Translucent black dims the whole window behind the panel.
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
    // The panel is opaque: what lies under it (the record button) must not show through.
    const QColor sheetColor = style_ == Style::Default ? QColor(60, 64, 72) : QColor(18, 18, 22);
    painter.fillRect(sheet_->geometry(), sheetColor);
    painter.setPen(QColor(255, 255, 255, 40));
    for (const auto& entry : entries_) {
        // Button geometry is relative to the panel, so it is shifted by the panel's position into
        // this widget's coordinates.
        const QRect r = entry.button->geometry().translated(sheet_->pos());
        painter.drawRoundedRect(r.adjusted(0, 0, -1, -1), 6, 6);
    }
}

/*
 * Builds the fixed 320-by-70 layout of one folder row: a 60-point square thumbnail, the
 * name-and-count label, then the edit and delete buttons side by side, with a translucent cover
 * laid over the delete button. The cell only creates and places its widgets, and the controller
 * that dequeues it fills in the image, the text, the enabled state and whether the cover shows.
 */
#include "PhotoFolderCell.h"

#include "Button.h"
#include "ImageView.h"
#include "UiFont.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

// Covers a button and takes its taps without doing anything.
class TapSink : public QWidget {
public:
    explicit TapSink(QWidget* parent) : QWidget(parent)
    {
        // The object name ties this widget to its own style sheet rule, and WA_StyledBackground
        // lets a plain QWidget subclass paint that rule's background.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("DeleteBgView"));
        setStyleSheet(QStringLiteral("#DeleteBgView { background: rgba(40, 40, 40, 120); border-radius: 4px; }"));
    }

protected:
    // Accepting both the press and the release stops them from propagating to the cell.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

Button* rowButton(QWidget* parent, const QString& name, const QString& title, const QRect& frame)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setGeometry(frame);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setBackgroundImageNamed(QStringLiteral("category_picker_button.png"), {Button::Normal});
    button->setBackgroundImageNamed(QStringLiteral("category_picker_button_highlight.png"), {Button::Highlighted});
    return button;
}

} // namespace

PhotoFolderCell::PhotoFolderCell()
    : TableViewCell(reuseIdentifier)
{
    resize(320, kHeight);
    thumbImageView_ = new ImageView(this);
    thumbImageView_->setObjectName(QStringLiteral("thumbImageView"));
    thumbImageView_->setGeometry(10, 5, 60, 60);
    thumbImageView_->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    folerNameAndCountLabel_ = new QLabel(this);
    folerNameAndCountLabel_->setObjectName(QStringLiteral("folerNameAndCountLabel"));
    folerNameAndCountLabel_->setGeometry(80, 0, 130, kHeight);
    folerNameAndCountLabel_->setFont(UiFont::system(15));
    folerNameAndCountLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    editButton_ = rowButton(this, QStringLiteral("editButton"), QStringLiteral("编辑"), QRect(212, 20, 48, 30));
    deleteButton_ = rowButton(this, QStringLiteral("deleteButton"), QStringLiteral("删除"), QRect(264, 20, 48, 30));
    // Created after the delete button, so it stacks above it; it copies the button's frame (264,
    // 20, 48, 30), so moving the button means this must follow.
    deleteBgView_ = new TapSink(this);
    deleteBgView_->setGeometry(deleteButton_->geometry());
}

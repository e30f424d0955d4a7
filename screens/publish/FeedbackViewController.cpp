/*
 * Builds a feedback form with a contact line and a multi-line text box. Each is drawn over a
 * background image that switches to a highlighted one while the field has focus. The text box
 * fakes a placeholder with real gray text: focus events caught by eventFilter clear it on entry
 * and put it back when the box is left empty. placeholder_ holds that text for the comparisons.
 */
#include "FeedbackViewController.h"

#include "Button.h"
#include "FormEditing.h"
#include "FormWidgets.h"
#include "ImageView.h"
#include "NavigationController.h"
#include "ScreenScaffold.h"
#include "TextField.h"
#include "UiFont.h"

#include <QEvent>
#include <QTextEdit>

FeedbackViewController::FeedbackViewController()
{
    setObjectName(QStringLiteral("FeedbackViewController"));
}

void FeedbackViewController::viewDidLoad()
{
    ScreenScaffold::background(this);
    // The back action pops only when the screen sits in a navigation controller.
    ScreenScaffold::header(this, QStringLiteral("问题反馈"), [this] {
        if (NavigationController* navigation = navigationController())
            navigation->popViewControllerAnimated(true);
    });
    QWidget* content = ScreenScaffold::content(this);

    textFieldBackgroundImageView_ = new ImageView(content);
    textFieldBackgroundImageView_->setObjectName(QStringLiteral("textFieldBackgroundImageView"));
    textFieldBackgroundImageView_->setGeometry(20, 20, 280, 36);
    textFieldBackgroundImageView_->setImageNamed(QStringLiteral("textFiled.png"));
    // The field is frameless and transparent, so the image behind it gives its look. It is inset 8
    // px horizontally and 2 px vertically from the image.
    connectTextFiled_ = new TextField(content);
    connectTextFiled_->setObjectName(QStringLiteral("connectTextFiled"));
    connectTextFiled_->setGeometry(28, 22, 264, 32);
    connectTextFiled_->setFrame(false);
    connectTextFiled_->setPlaceholderText(QStringLiteral("联系方式（QQ或邮箱）"));
    connectTextFiled_->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    FormEditing::resignOnReturn(connectTextFiled_);

    textViewBackgroundImageView_ = new ImageView(content);
    textViewBackgroundImageView_->setObjectName(QStringLiteral("textViewBackgroundImageView"));
    textViewBackgroundImageView_->setGeometry(20, 70, 280, 120);
    textViewBackgroundImageView_->setImageNamed(QStringLiteral("textView.png"));
    contentTextView_ = new QTextEdit(content);
    contentTextView_->setObjectName(QStringLiteral("contentTextView"));
    contentTextView_->setGeometry(26, 74, 268, 112);
    contentTextView_->setFrameShape(QFrame::NoFrame);
    contentTextView_->setFont(UiFont::system(14));
    contentTextView_->setPlainText(QStringLiteral("请输入您的意见或建议"));
    // The placeholder is read back from the box, so textViewDidBeginEditing compares with exactly
    // the text stored here.
    placeholder_ = contentTextView_->toPlainText();
    setTextViewColor(Qt::lightGray);

    // The fields are QPointers of different types, so each becomes a plain QWidget* to fit one
    // initializer list.
    for (QWidget* input : {static_cast<QWidget*>(connectTextFiled_.data()), static_cast<QWidget*>(contentTextView_.data())})
        input->installEventFilter(this);

    Button* commit = FormWidgets::actionButton(content, QRect(20, 210, 280, 40), QStringLiteral("提交"));
    commit->setObjectName(QStringLiteral("commitButton"));
    connect(commit, &Button::clicked, this, [this] { commitButtonAction(); });
}

bool FeedbackViewController::eventFilter(QObject* watched, QEvent* event)
{
    const bool focusIn = event->type() == QEvent::FocusIn;
    // Only focus changes are routed here; the result always comes from the base filter.
    if (focusIn || event->type() == QEvent::FocusOut) {
        if (watched == connectTextFiled_)
            focusIn ? textFieldDidBeginEditing() : textFieldDidEndEditing();
        else if (watched == contentTextView_)
            focusIn ? textViewDidBeginEditing() : textViewDidEndEditing();
    }
    return ViewController::eventFilter(watched, event);
}

void FeedbackViewController::textFieldDidBeginEditing()
{
    textFieldBackgroundImageView_->setImageNamed(QStringLiteral("textFiled_highlight.png"));
}

void FeedbackViewController::textFieldDidEndEditing()
{
    textFieldBackgroundImageView_->setImageNamed(QStringLiteral("textFiled.png"));
}

void FeedbackViewController::textViewDidBeginEditing()
{
    textViewBackgroundImageView_->setImageNamed(QStringLiteral("textView_highlight.png"));
    // The box is cleared only when its text equals the placeholder, so real input is kept. Input
    // identical to the placeholder is treated as the placeholder.
    if (contentTextView_->toPlainText() == placeholder_) {
        contentTextView_->clear();
        setTextViewColor(Qt::black);
    }
}

void FeedbackViewController::textViewDidEndEditing()
{
    textViewBackgroundImageView_->setImageNamed(QStringLiteral("textView.png"));
    // An empty box gets the placeholder back in gray; text made only of spaces counts as input and
    // stays.
    if (contentTextView_->toPlainText().isEmpty()) {
        contentTextView_->setPlainText(placeholder_);
        setTextViewColor(Qt::lightGray);
    }
}

void FeedbackViewController::setTextViewColor(const QColor& color)
{
    // color.name() gives the #rrggbb form, so Qt::black becomes color: #000000. The background
    // stays transparent over the image.
    contentTextView_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(color.name()));
}

void FeedbackViewController::commitButtonAction() {}

void FeedbackViewController::mousePressEvent(QMouseEvent* event)
{
    // Editing is ended before the base handler sees the press.
    FormEditing::endEditing(this);
    ViewController::mousePressEvent(event);
}

/*
 * Collects a title, category, introduction and tags for a recorded video, keeps them in the
 * VideoInfo store keyed by the video's file name, and publishes the video. viewDidLoad builds the
 * form and a fading category picker, then starts a GameNavService whose answer fills the parent
 * picker rows. Edits are saved when leaving with back and after an upload task is queued.
 * Submitting checks the title and category and goes through login when needed. It then compresses
 * the video into a free file in the upload temp directory, asks UploadUrlService for an address,
 * and either queues the task with UploadManagerNoQueue or segues to the network alert. Both
 * services answer through serviceFinished and serviceFailed, which tell them apart by pointer,
 * while hud_ shows progress across these steps.
 */
#include "FillingVideInfoViewController.h"

#include "Animation.h"
#include "AppBundle.h"
#include "AppConfigSetting.h"
#include "AppGlobalVar.h"
#include "Button.h"
#include "DesktopKeys.h"
#include "DeviceInfo.h"
#include "GameNavService.h"
#include "GlobalFunction.h"
#include "GlobalQueue.h"
#include "ImageView.h"
#include "LoginHandoff.h"
#include "MainQueue.h"
#include "MainStoryboard.h"
#include "MediaFileManager.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "ScreenScaffold.h"
#include "ScrollView.h"
#include "SearchGameViewController.h"
#include "StoryboardSegue.h"
#include "TextField.h"
#include "UiFont.h"
#include "UploadManagerNoQueue.h"
#include "UploadNetworkAlertViewController.h"
#include "UploadUrlService.h"
#include "VideoInfo.h"
#include "WorksLibraryReturn.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSysInfo>
#include <QTextEdit>

namespace {

// Posted after the edits are saved, both when leaving with back and after an upload task is
// queued.
const QString kVideoInfoEdited = QStringLiteral("Video Info edited");
// Identifies the segue to the network alert; uploadFile performs it, and prepareForSegue fills the
// destination only for this identifier.
const QString kNetworkAlertSegue = QStringLiteral("NetworkAlertSegueId");
// Grey text colour that marks the introduction as showing its placeholder; real text is switched
// to black.
const QColor kPlaceholderColour(170, 170, 170);

// Shared by the picker row labels and the width measurement in rectForSelectionInSelector, so the
// measured width matches the drawn text.
QFont rowFont()
{
    return UiFont::boldSystem(18);
}
// Minimum width of the selection rectangle, and the padding added on each side of the widest row
// text.
constexpr int kSelectionWidth = 130;
constexpr int kSelectionPadding = 12;

// The part of a category text after the first ">", or the whole text.
QString nameAfterArrow(const QString& text)
{
    const int arrow = text.indexOf(QLatin1Char('>'));
    return arrow < 0 ? text : text.mid(arrow + 1);
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    // Only the Text role changes, so background and selection colours stay as they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace

FillingVideInfoViewController::FillingVideInfoViewController()
{
    // Only names the object; all widgets are created later in viewDidLoad.
    setObjectName(QStringLiteral("FillingVideInfoViewController"));
}

FillingVideInfoViewController::~FillingVideInfoViewController()
{
    // The observer is removed first so text-change notifications stop reaching this object while
    // it is torn down; each running service is cancelled before it is deleted.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (gameNavService_)
        gameNavService_->cancel();
    if (uploadUrlService_)
        uploadUrlService_->cancel();
    delete gameNavService_;
    delete uploadUrlService_;
}

QString FillingVideInfoViewController::renameForPath(const QString& path)
{
    QString free = path;
    // Appends "_1" before the suffix until no file exists at the path: "/t/clip.mp4" becomes
    // "/t/clip_1.mp4", then "/t/clip_1_1.mp4" if that is taken too. A free path comes back
    // unchanged, and a path without a suffix gets "_1" at its end.
    while (QFileInfo::exists(free)) {
        const QFileInfo info(free);
        const QString suffix = info.suffix();
        const QString stem = suffix.isEmpty() ? free : free.left(free.size() - suffix.size() - 1);
        free = suffix.isEmpty() ? stem + QStringLiteral("_1") : stem + QStringLiteral("_1.") + suffix;
    }
    return free;
}

QString FillingVideInfoViewController::tagRulerText(const QString& text)
{
    // split keeps empty parts, so doubled spaces make empty tags that count toward the three: "a
    // b c" yields "a", "", "b" and is joined back as "a  b".
    QStringList tags = text.split(QLatin1Char(' '));
    while (tags.size() > 3)
        tags.removeLast();
    // Each remaining tag is cut by the shared limitedText helper with a limit of 7, and the tags
    // are joined again with single spaces.
    for (QString& tag : tags)
        tag = GlobalFunction::limitedText(tag, 7, false, false);
    return tags.join(QLatin1Char(' '));
}

void FillingVideInfoViewController::viewDidLoad()
{
    buildForm();
    buildCategoryPicker();
    // Deferred to the main queue, so the request starts after viewDidLoad returns; its answer
    // arrives in serviceFinished.
    mainQueue().async(this, [this] { requestForCategoryData(); });

    // Captured before prefill, which may replace the text with a saved introduction; read
    // afterwards, the saved text would be taken as the placeholder. lastIntroduce_ starts equal so
    // introduceChanged has a text to fall back to.
    introducePlaceholder_ = introTextView_->toPlainText();
    lastIntroduce_ = introducePlaceholder_;
    prefill();

    // Content height is the bottom of the union of all form widgets. QRect::bottom is one less
    // than top plus height, hence the +1: the submit button at y 384, 44 high, gives bottom 427
    // and a height of 428.
    QRect used;
    for (QObject* child : myScrollView_->contentView()->children())
        if (auto* view = qobject_cast<QWidget*>(child))
            used |= view->geometry();
    myScrollView_->setContentSize(QSizeF(myScrollView_->width(), used.bottom() + 1));

    // The title field carries its maximum length as its tag.
    titleTextField_->setTag(kTitleMaxLength);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Each observer is filtered by its sending field: tag changes go to tagRuler, title changes to
    // textFiledWordLimited.
    center.addObserver(this, TextField::textDidChangeNotification,
                       [this](const Notification& n) { tagRuler(n); }, tagTextField_);
    center.addObserver(this, TextField::textDidChangeNotification,
                       [this](const Notification& n) { textFiledWordLimited(n); }, titleTextField_);
}

void FillingVideInfoViewController::buildForm()
{
    ScreenScaffold::background(this);

    header_ = ScreenScaffold::header(this, QStringLiteral("填写视频信息"), [this] { back(); });

    content_ = ScreenScaffold::content(this);

    myScrollView_ = new ScrollView(content_);
    myScrollView_->setObjectName(QStringLiteral("myScrollView"));
    myScrollView_->setGeometry(0, 0, 320, 504);
    QWidget* form = myScrollView_->contentView();

    // Adds a section caption at a given y, in the fixed 320-wide layout.
    auto addLabel = [form](const QString& text, int y) {
        auto* label = new QLabel(text, form);
        label->setGeometry(20, y, 280, 20);
        label->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    };
    // Places a field background image, and 8 pixels inside it a frameless, transparent TextField.
    // The event filter sends focus events to eventFilter, which swaps the image, and Return clears
    // focus to end editing. The background is written through the reference so eventFilter can
    // find it later.
    auto addField = [this, form](ImageView*& backgroundView, int y, const QString& name, const QString& placeholder) {
        backgroundView = new ImageView(form);
        backgroundView->setGeometry(20, y, 280, 36);
        backgroundView->setImageNamed(QStringLiteral("textFiled.png"));
        auto* field = new TextField(form);
        field->setObjectName(name);
        field->setGeometry(28, y, 264, 36);
        field->setFrame(false);
        field->setPlaceholderText(placeholder);
        field->setStyleSheet(QStringLiteral("background: transparent;"));
        field->installEventFilter(this);
        connect(field, &QLineEdit::returnPressed, field, &QWidget::clearFocus);
        return field;
    };

    addLabel(QStringLiteral("标题"), 12);
    titleTextField_ = addField(titleTextFieldBackgroundImageView_, 34, QStringLiteral("titleTextField"),
                               QStringLiteral("请输入标题（最多18个字）"));
    // Small enough that the longest title, 18 Chinese characters, shows whole.
    titleTextField_->setFont(UiFont::system(14));
    addLabel(QStringLiteral("分类"), 80);
    categoryTextField_ = addField(categoryTextFieldBackgroundImageView_, 102, QStringLiteral("categoryTextField"),
                                  QStringLiteral("请选择分类"));
    // The category cannot be typed; a transparent button over the same rectangle catches the click
    // and opens the picker.
    categoryTextField_->setReadOnly(true);
    auto* categoryButton = new Button(form);
    categoryButton->setObjectName(QStringLiteral("categoryButton"));
    categoryButton->setGeometry(20, 102, 280, 36);
    connect(categoryButton, &Button::clicked, this, &FillingVideInfoViewController::categoryButtonAction);

    addLabel(QStringLiteral("简介"), 148);
    introTextViewBackgroundImageView_ = new ImageView(form);
    introTextViewBackgroundImageView_->setGeometry(20, 170, 280, 120);
    introTextViewBackgroundImageView_->setImageNamed(QStringLiteral("textView.png"));
    introTextView_ = new QTextEdit(form);
    introTextView_->setObjectName(QStringLiteral("introTextView"));
    introTextView_->setGeometry(24, 174, 272, 112);
    introTextView_->setAcceptRichText(false);
    introTextView_->setFrameStyle(QFrame::NoFrame);
    introTextView_->setStyleSheet(QStringLiteral("background: transparent;"));
    // The placeholder is real text in grey, not a Qt placeholder: eventFilter clears it on
    // focus-in and restores it on focus-out, and viewDidLoad reads it back as
    // introducePlaceholder_.
    introTextView_->setPlainText(QStringLiteral("简单介绍一下你的视频吧（最多200字）"));
    setTextColour(introTextView_, kPlaceholderColour);
    introTextView_->installEventFilter(this);
    // Text changes go through introduceChanged, which rolls back any text longer than
    // kIntroduceMaxLength.
    connect(introTextView_, &QTextEdit::textChanged, this, &FillingVideInfoViewController::introduceChanged);

    addLabel(QStringLiteral("标签"), 300);
    tagTextField_ = addField(tagTextFieldBackgroundImageView_, 322, QStringLiteral("tagTextField"),
                             QStringLiteral("最多3个标签，用空格隔开"));

    submitButton_ = new Button(form);
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setGeometry(20, 384, 280, 44);
    submitButton_->setBackgroundImageNamed(QStringLiteral("textFiled_highlight.png"));
    submitButton_->setTitle(QStringLiteral("发布"));
    submitButton_->setTitleColor(Qt::black);
    connect(submitButton_, &Button::clicked, this, &FillingVideInfoViewController::distributeToTolvoAction);
}

void FillingVideInfoViewController::buildCategoryPicker()
{
    categoryPickerView_ = new QWidget(this);
    categoryPickerView_->setObjectName(QStringLiteral("categoryPickerView"));
    // The panel is a child of the controller, not of the scroll view, so it can be raised above
    // the form; its bottom edge sits at 328 + 240 = 568.
    categoryPickerView_->setGeometry(0, 328, 320, 240);
    categoryPickerView_->setAutoFillBackground(true);
    categoryPickerView_->setStyleSheet(QStringLiteral("#categoryPickerView { background: rgb(40, 44, 52); }"));

    auto* confirm = new Button(categoryPickerView_);
    confirm->setObjectName(QStringLiteral("categoryPickerConfirmButton"));
    confirm->setGeometry(250, 0, 70, 36);
    confirm->setTitle(QStringLiteral("确定"));
    connect(confirm, &Button::clicked, this, &FillingVideInfoViewController::categoryPickerConfirmButtonAction);
    auto* cancel = new Button(categoryPickerView_);
    cancel->setObjectName(QStringLiteral("categoryPickerCancelButton"));
    DesktopKeys::setRole(cancel, DesktopKeys::Role::Cancel);
    cancel->setGeometry(0, 0, 70, 36);
    cancel->setTitle(QStringLiteral("取消"));
    connect(cancel, &Button::clicked, this, &FillingVideInfoViewController::categoryPickerCancelButtonAction);

    parentCategoryPicker_ = new IZValueSelectorView(categoryPickerView_);
    parentCategoryPicker_->setObjectName(QStringLiteral("parentCategoryPicker"));
    // The sub picker never has rows: it stays out of sight and the parent rows, which carry the
    // longest texts ("其　　他>综合视频"), take the whole width.
    parentCategoryPicker_->setGeometry(0, 40, 320, 200);
    subCategoryPicker_ = new IZValueSelectorView(categoryPickerView_);
    subCategoryPicker_->setObjectName(QStringLiteral("subCategoryPicker"));
    subCategoryPicker_->setGeometry(0, 40, 320, 200);
    subCategoryPicker_->hide();
    // Both pickers share this controller as data source and delegate; the callbacks tell them
    // apart by comparing the selector pointer.
    for (IZValueSelectorView* picker : {parentCategoryPicker_, subCategoryPicker_}) {
        picker->setDataSource(this);
        picker->setDelegate(this);
        picker->setShouldBeTransparent(true);
        picker->setHorizontalScrolling(false);
        picker->setDebugEnabled(false);
        picker->reloadData();
    }
    // Starts transparent and hidden so the first toggleCategoryPicker fades it in from alpha 0.
    Animation::setAlpha(categoryPickerView_, 0.0);
    categoryPickerView_->hide();
}

void FillingVideInfoViewController::prefill()
{
    // Saved edits are found by the video's file name, not its full path, so videoPath_ must be set
    // before the view loads.
    const std::optional<VideoInfo> info = VideoInfo::findByVideoName(QFileInfo(videoPath_).fileName());
    if (!info)
        return;
    // A missing sync flag counts as 0.
    needToSync_ = int(info->needToSync().value_or(0));
    titleTextField_->setText(info->editTitle());
    // Category text, id, app id and name are restored together, and only when a category id was
    // saved.
    if (!info->editCategoryId().isEmpty()) {
        showCategoryText(info->editCategory());
        categoryId_ = info->editCategoryId();
        appId_ = info->appid();
        categoryName_ = nameAfterArrow(info->editCategory());
    }
    // A saved introduction replaces the grey placeholder and is shown in black, so it is not
    // mistaken for the placeholder.
    if (!info->editIntroduce().isEmpty()) {
        introTextView_->setPlainText(info->editIntroduce());
        setTextColour(introTextView_, Qt::black);
    }
    tagTextField_->setText(info->editTag());
}

void FillingVideInfoViewController::requestForCategoryData()
{
    // Any earlier service is deleted first, so only one category request exists and
    // serviceFinished can match it by pointer.
    delete gameNavService_;
    gameNavService_ = new GameNavService(this);
    gameNavService_->setDelegate(this);
    gameNavService_->start();
}

void FillingVideInfoViewController::back()
{
    // Edits are written before popping, so opening the screen again for the same video shows them.
    saveEditInformation(editInformation());
    NotificationCenter::defaultCenter().postNotification(kVideoInfoEdited);
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Category picker

void FillingVideInfoViewController::toggleCategoryPicker()
{
    // The flag changes at once while the fade takes 0.3 seconds. The panel is shown and raised
    // before fading in, and the completion hides it only if the flag is still off, so reopening
    // during a fade-out leaves it visible. The QPointer copy covers the panel being deleted before
    // the animation ends.
    pickerShown_ = !pickerShown_;
    QPointer<QWidget> panel = categoryPickerView_;
    if (pickerShown_) {
        panel->show();
        panel->raise();
    }
    const bool shown = pickerShown_;
    Animation::animate(0.3, {Animation::alpha(panel, shown ? 1.0 : 0.0)}, [this, panel] {
        if (panel && !pickerShown_)
            panel->hide();
    }, this);
}

void FillingVideInfoViewController::categoryButtonAction()
{
    // Clearing focus sends FocusOut to the edited field first, restoring its background and, for
    // the introduction, its placeholder.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    toggleCategoryPicker();
}

void FillingVideInfoViewController::categoryPickerConfirmButtonAction()
{
    // toggleCategoryPicker flips visibility, so it closes the picker only when it was open. The
    // rows under the wheels then become the committed rows before the text is built.
    toggleCategoryPicker();
    lastParentRow_ = currentParentRow_;
    lastSubRow_ = currentSubRow_;
    setCategoryTextAndSaveId();
}

void FillingVideInfoViewController::categoryPickerCancelButtonAction()
{
    toggleCategoryPicker();
}

void FillingVideInfoViewController::setCategoryTextAndSaveId()
{
    // Nothing happens before the categories have loaded or while no valid row has been committed.
    if (lastParentRow_ < 0 || lastParentRow_ >= parentCategoryDataArray_.size())
        return;
    const GameData& row = parentCategoryDataArray_.at(lastParentRow_);
    // Row 0 stands for a game picked on the search screen: the text is "row name>game name", and
    // the id, name and app id come from that game, or from an empty GameData when none was picked.
    if (lastParentRow_ == 0) {
        const GameData game = selectGame_.value_or(GameData());
        showCategoryText(QStringLiteral("%1>%2").arg(row.gameName(), game.gameName()));
        categoryId_ = game.gameId();
        categoryName_ = game.gameName();
        appId_ = game.appId();
        return;
    }
    // Other rows carry the category themselves. The name keeps only the part after the first
    // arrow, and any earlier game choice and app id are dropped.
    showCategoryText(row.gameName());
    categoryName_ = nameAfterArrow(row.gameName());
    categoryId_ = row.gameId();
    appId_.clear();
    selectGame_.reset();
}

void FillingVideInfoViewController::showCategoryText(const QString& text)
{
    categoryTextField_->setText(text);
    // Black marks the field as holding a chosen value rather than its placeholder.
    setTextColour(categoryTextField_, Qt::black);
}

int FillingVideInfoViewController::numberOfRowsInSelector(IZValueSelectorView* selector)
{
    if (selector == parentCategoryPicker_)
        return parentCategoryDataArray_.size();
    if (selector == subCategoryPicker_)
        return subCategoryDataArray_.size();
    return 0;
}

QWidget* FillingVideInfoViewController::viewForRowAtIndex(IZValueSelectorView* selector, int index)
{
    // Makes a new label for each request, as wide as the parent picker and 40 high; an index past
    // the data gives a blank label.
    auto* label = new QLabel;
    label->resize(parentCategoryPicker_->width(), 40);
    label->setFont(rowFont());
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    if (selector == parentCategoryPicker_ && index < parentCategoryDataArray_.size())
        label->setText(parentCategoryDataArray_.at(index).gameName());
    else if (selector == subCategoryPicker_ && index < subCategoryDataArray_.size())
        label->setText(subCategoryDataArray_.at(index).value(QStringLiteral("name")).toString());
    return label;
}

QRect FillingVideInfoViewController::rectForSelectionInSelector(IZValueSelectorView* selector)
{
    // Centred in the picker, 130 wide or as wide as its widest row needs.
    const QWidget* picker = selector ? selector : parentCategoryPicker_;
    // Only the parent picker measures its rows; for any other selector widest stays 0 and the
    // width is 130. Example: widest text 150 pixels gives max(130, 150 + 24) = 174, under the cap
    // of 320 − 20 = 300, so the rectangle is at x 73, y (200 − 40) / 2 = 80, and 174 by 40.
    int widest = 0;
    if (selector == parentCategoryPicker_)
        for (const GameData& row : parentCategoryDataArray_)
            widest = std::max(widest, QFontMetrics(rowFont()).horizontalAdvance(row.gameName()));
    const int width = std::min(std::max(kSelectionWidth, widest + 2 * kSelectionPadding), picker->width() - 20);
    return QRect((picker->width() - width) / 2, (picker->height() - 40) / 2, width, 40);
}

void FillingVideInfoViewController::didSelectRowAtIndex(IZValueSelectorView* selector, int index)
{
    // Sub-picker rows are only remembered here and are committed on confirm.
    if (selector == subCategoryPicker_) {
        currentSubRow_ = index;
        return;
    }
    if (selector != parentCategoryPicker_)
        return;
    currentParentRow_ = index;
    // Row 1 commits at once: it enables publishing, clears the sync flag and runs the confirm
    // action, which also closes the picker. Row 0 opens the game search, which answers through
    // SelectGame; other rows wait for the confirm button.
    if (index == 1) {
        submitButton_->setEnabled(true);
        lastParentRow_ = 1;
        needToSync_ = 0;
        categoryPickerConfirmButtonAction();
    } else if (index == 0) {
        auto picker = makeViewController<SearchGameViewController>();
        picker->setFillingVideInfoViewController(this);
        if (NavigationController* navigation = navigationController())
            navigation->pushViewController(picker, true);
    }
}

void FillingVideInfoViewController::SelectGame(const GameData& game)
{
    // Called back from the search screen with the chosen game; the confirm action then builds the
    // "row>game" text from selectGame_.
    selectGame_ = game;
    submitButton_->setEnabled(true);
    lastParentRow_ = 0;
    categoryPickerConfirmButtonAction();
}

// Text inputs

void FillingVideInfoViewController::textFiledWordLimited(const Notification& notification)
{
    // limiting_ stops re-entry: text set here or by the shared limiter posts another change
    // notification, and tagRuler checks the same flag.
    if (limiting_)
        return;
    limiting_ = true;
    // Any title edit enables publishing again after refuse disabled it.
    submitButton_->setEnabled(true);
    // An emoji cannot be typed into the title: a change made with the emoji keyboard is undone.
    const QString title = titleTextField_->text();
    // Two UTF-16 units are removed, the size of one emoji stored as a surrogate pair: "abc😀" has
    // size 5 and becomes "abc".
    if (TextField::primaryInputLanguage() == QLatin1String("emoji") && title.size() >= 2)
        titleTextField_->setText(title.left(title.size() - 2));
    GlobalFunction::sharedGlobalFunction().textFiledWordLimited(notification);
    limiting_ = false;
}

void FillingVideInfoViewController::tagRuler(const Notification&)
{
    if (limiting_)
        return;
    // While Chinese input is still being composed, the marked text is left alone; the rule applies
    // once the input is committed.
    if (TextField::primaryInputLanguage() == QLatin1String("zh-Hans") && tagTextField_->hasMarkedText())
        return;
    const QString ruled = tagRulerText(tagTextField_->text());
    // Text is set only when the rule changed it, so an unchanged tag keeps its cursor and posts no
    // further notification.
    if (ruled == tagTextField_->text())
        return;
    limiting_ = true;
    tagTextField_->setText(ruled);
    limiting_ = false;
}

void FillingVideInfoViewController::introduceChanged()
{
    const QString text = introTextView_->toPlainText();
    // Over the limit, the last accepted text comes back with the edit's signals blocked, so this
    // handler does not run again for its own change; the cursor then goes to the end.
    if (text.size() > kIntroduceMaxLength) {
        const QSignalBlocker blocker(introTextView_);
        introTextView_->setPlainText(lastIntroduce_);
        introTextView_->moveCursor(QTextCursor::End);
        return;
    }
    // Only text within the limit becomes the fallback.
    lastIntroduce_ = text;
}

bool FillingVideInfoViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus changes are handled here; all other events go to the base filter.
    const bool focusIn = event->type() == QEvent::FocusIn;
    if (!focusIn && event->type() != QEvent::FocusOut)
        return ViewController::eventFilter(watched, event);
    if (watched == introTextView_) {
        introTextViewBackgroundImageView_->setImageNamed(focusIn ? QStringLiteral("textView_highlight.png")
                                                                 : QStringLiteral("textView.png"));
        // Signals are blocked so clearing or restoring the placeholder does not pass through
        // introduceChanged.
        const QSignalBlocker blocker(introTextView_);
        if (focusIn && introTextView_->toPlainText() == introducePlaceholder_) {
            introTextView_->clear();
            setTextColour(introTextView_, Qt::black);
        } else if (!focusIn && introTextView_->toPlainText().isEmpty()) {
            introTextView_->setPlainText(introducePlaceholder_);
            setTextColour(introTextView_, kPlaceholderColour);
        }
        // The fallback follows whatever the edit now shows, placeholder included.
        lastIntroduce_ = introTextView_->toPlainText();
        // Returning false lets the text edit still receive its own focus event.
        return false;
    }
    // Line edits swap between highlighted and plain backgrounds; the category field swaps too,
    // though it is read-only.
    const QString image = focusIn ? QStringLiteral("textFiled_highlight.png") : QStringLiteral("textFiled.png");
    if (watched == titleTextField_)
        titleTextFieldBackgroundImageView_->setImageNamed(image);
    else if (watched == categoryTextField_)
        categoryTextFieldBackgroundImageView_->setImageNamed(image);
    else if (watched == tagTextField_)
        tagTextFieldBackgroundImageView_->setImageNamed(image);
    return ViewController::eventFilter(watched, event);
}

void FillingVideInfoViewController::mousePressEvent(QMouseEvent* event)
{
    // A click on empty space ends editing, which runs the FocusOut handling in eventFilter.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    ViewController::mousePressEvent(event);
}

QString FillingVideInfoViewController::introduceText() const
{
    const QString text = introTextView_->toPlainText();
    // The placeholder counts as no introduction and is sent as an empty, non-null string.
    return text == introducePlaceholder_ ? QString(QLatin1String("")) : text;
}

// Edit information

FillingVideInfoViewController::EditInformation FillingVideInfoViewController::editInformation() const
{
    EditInformation information;
    information.videoName = QFileInfo(videoPath_).fileName();
    // The sync flag comes only from a game picked on this screen.
    if (selectGame_)
        information.gameNeedToSync = selectGame_->needToSync();
    information.title = titleTextField_->text();
    information.categoryText = categoryTextField_->text();
    information.categoryId = categoryId_;
    information.appId = appId_;
    // The introduction stays unset while the placeholder is shown, so saving keeps any
    // introduction stored earlier.
    if (introTextView_->toPlainText() != introducePlaceholder_)
        information.introduce = introTextView_->toPlainText();
    information.tag = tagTextField_->text();
    return information;
}

void FillingVideInfoViewController::saveEditInformation(const EditInformation& information)
{
    // Loads the stored row for the video name or starts a new one. The method uses no member
    // state, which lets uploadFile run it from a queued lambda that holds only the copied
    // information.
    VideoInfo row = VideoInfo::findByVideoName(information.videoName).value_or(VideoInfo());
    if (row.videoName().isNull())
        row.setVideoName(information.videoName);
    // Unset values leave the stored ones alone: the sync flag is written only when it tests true,
    // the category fields only with an id, and the introduction only when present.
    if (information.gameNeedToSync)
        row.setNeedToSync(information.gameNeedToSync);
    row.setEditTitle(information.title);
    if (!information.categoryId.isEmpty()) {
        row.setEditCategory(information.categoryText);
        row.setEditCategoryId(information.categoryId);
        row.setAppid(information.appId);
    }
    if (information.introduce)
        row.setEditIntroduce(*information.introduce);
    row.setEditTag(information.tag);
    // A failed save is only logged; the caller is not told.
    if (!row.save())
        qWarning().noquote() << "error: cannot save the publishing information of" << information.videoName;
}

// Submit

void FillingVideInfoViewController::refuse(const QString& message)
{
    // Shows the message and disables the submit button; a title edit or a category choice enables
    // it again.
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(message, this);
    submitButton_->setEnabled(false);
}

QString FillingVideInfoViewController::workPathForVideo() const
{
    const QString folder = MediaFileManager::sharedMediaFileManager().userTempForUploadDirectory();
    // The compressed copy goes to the upload temp directory under the video's file name, renamed
    // when a file of that name is already there.
    return renameForPath(QDir(folder).filePath(QFileInfo(videoPath_).fileName()));
}

void FillingVideInfoViewController::distributeToTolvoAction()
{
    // Ending editing first settles field state, such as restoring the introduction placeholder,
    // before the values are read.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    const QString title = titleTextField_->text();
    if (title.isEmpty())
        return refuse(QStringLiteral("标题不能为空"));
    if (title.size() > kTitleMaxLength)
        return refuse(QStringLiteral("标题长度不能超过18"));
    // toInt gives 0 for an empty or non-numeric id, so both count as no category.
    if (categoryId_.toInt() == 0)
        return refuse(QStringLiteral("分类不能为空"));

    // A logged-in user goes straight to compression; otherwise the login screen is presented in
    // its own navigation controller without a bar.
    if (AppGlobalVar::sharedAppGlobalVar().isLogin()) {
        saveNewVideoAndXmlWithPath(workPathForVideo());
        return;
    }
    ViewControllerPtr login = MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(
        QStringLiteral("LoginViewController"));
    NavigationController* navigation = navigationController();
    if (!login || !navigation)
        return;
    auto container = makeViewController<NavigationController>(login);
    container->setNavigationBarHidden(true);
    // Only a login screen that is a LoginHandoff gets the success handler; the QPointer skips the
    // work if this screen is gone by the time login succeeds.
    if (auto* handoff = dynamic_cast<LoginHandoff*>(login.get())) {
        handoff->setIsPushFromPreviousController(false);
        QPointer<FillingVideInfoViewController> self(this);
        handoff->setSuccessHandler([self] {
            if (self)
                self->saveNewVideoAndXmlWithPath(self->workPathForVideo());
        });
    }
    navigation->presentViewController(container, true);
}

void FillingVideInfoViewController::saveNewVideoAndXmlWithPath(const QString& workPath)
{
    // The HUD covers the navigation controller when there is one, otherwise only this screen.
    QWidget* hudParent = navigationController() ? static_cast<QWidget*>(navigationController()) : this;
    // Any earlier HUD is removed first so only one is shown.
    removeHUD();
    hud_ = new ProgressHUD(hudParent);
    hud_->setMode(ProgressHUD::Mode::Determinate);
    hud_->setLabelText(QStringLiteral("正在压缩, 请勿退出"));
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);

    VideoUploadPackage::Request request;
    request.videoPath = videoPath_;
    // A given input asset is used as it is; otherwise the source file is trimmed to the start and
    // stop times.
    if (inputAsset_) {
        request.asset = *inputAsset_;
    } else {
        request.asset.sourcePath = videoPath_;
        request.asset.sourceStart = startTime_;
        request.asset.duration = stopTime_ - startTime_;
    }
    request.startTime = startTime_;
    request.stopTime = stopTime_;
    request.workPath = workPath;
    request.videoSetting = GlobalFunction::sharedGlobalFunction().getVideoSetting();
    package_ = VideoUploadPackage::create(request);

    QPointer<FillingVideInfoViewController> self(this);
    // Both callbacks move to the main queue before touching widgets and check the QPointer, since
    // this screen may be gone by then.
    package_->start(
        [self](float progress) {
            mainQueue().async([self, progress] {
                if (self && self->hud_)
                    self->hud_->setProgress(progress);
            });
        },
        [self, workPath, hudParent = QPointer<QWidget>(hudParent)](const QString& error) {
            mainQueue().async([self, workPath, error, hudParent] {
                if (!self)
                    return;
                self->removeHUD();
                // On error the message is shown and the flow stops. On success, a second HUD
                // covers the URL request while its parent still exists, and startPrepareUpload
                // receives the compressed path.
                if (!error.isEmpty()) {
                    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(error, self);
                    return;
                }
                if (hudParent) {
                    self->hud_ = new ProgressHUD(hudParent);
                    self->hud_->setLabelText(QStringLiteral("请求准备上传"));
                    self->hud_->setRemoveFromSuperViewOnHide(true);
                    self->hud_->show(true);
                }
                self->startPrepareUpload(workPath);
            });
        });
}

void FillingVideInfoViewController::removeHUD()
{
    // Repeated calls do nothing once hud_ is null; deleteLater defers destruction to the event
    // loop.
    if (hud_) {
        hud_->hide(false);
        hud_->deleteLater();
        hud_ = nullptr;
    }
}

void FillingVideInfoViewController::startPrepareUpload(const QString& workPath)
{
    // These values travel inside the upload URL service and are read back by uploadFile, so both
    // must use the same keys, including "videoFiel". A null tag becomes an empty string, and int()
    // drops any fraction of the duration.
    const QVariantMap para{
        {QStringLiteral("videoFiel"), workPath},
        {QStringLiteral("title"), titleTextField_->text()},
        {QStringLiteral("introduce"), introduceText()},
        {QStringLiteral("tag"), tagTextField_->text().isNull() ? QString(QLatin1String("")) : tagTextField_->text()},
        {QStringLiteral("gameName"), categoryName_},
        {QStringLiteral("gameId"), categoryId_},
        {QStringLiteral("totalTime"), QString::number(int(stopTime_ - startTime_))},
    };
    // As with the category service, the previous request is deleted so serviceFinished matches
    // only this one.
    delete uploadUrlService_;
    uploadUrlService_ = new UploadUrlService(para, this);
    uploadUrlService_->setDelegate(this);
    uploadUrlService_->setAppid(appId_.isEmpty() ? QString() : appId_);
    uploadUrlService_->start();
}

void FillingVideInfoViewController::uploadFile()
{
    // Without a service there are no parameters to read back, so only an error is shown.
    if (!uploadUrlService_) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("上传视频失败"), this);
        return;
    }
    const UploadUrlService& service = *uploadUrlService_;
    const QVariantMap para = service.paramete();
    const QString bid = AppGlobalVar::sharedAppGlobalVar().bid();
    const QString workPath = para.value(QStringLiteral("videoFiel")).toString();
    const QString model = DeviceInfo::modelIdentifier();

    // metadataJson is built from this object alone, so the entries inserted into uploadPara below
    // are not part of it.
    QJsonObject metadata{
        {"bid", bid},
        {"nickname", AppGlobalVar::sharedAppGlobalVar().nickName()},
        {"title", para.value(QStringLiteral("title")).toString()},
        {"adwords", para.value(QStringLiteral("introduce")).toString()},
        {"tag", para.value(QStringLiteral("tag")).toString()},
        {"game", para.value(QStringLiteral("gameName")).toString()},
        {"gameId", para.value(QStringLiteral("gameId")).toString()},
        {"catalog", "0"},
        {"guildid", "4"},
        {"totalTime", para.value(QStringLiteral("totalTime")).toString()},
        {"fileSize", QString::number(int(QFileInfo(workPath).size()))},
        {"audit", "1"},
        {"share", "1"},
        {"mobileAudit", "1"},
        {"type", 10},
        {"key", AppGlobalVar::mixStrHashWithBid(bid, QStringLiteral("10"))},
        {"aid", service.aid()},
        {"sid", service.sid()},
        {"devel", "Apple"},
        {"model", model.isEmpty() ? QStringLiteral("undefined device") : model},
        {"androidVer", QSysInfo::productVersion()},
        {"ver", AppBundle::shortVersion()},
    };
    QVariantMap uploadPara = metadata.toVariantMap();
    // Replaces the game name with a fixed text in the form parameters only; metadataJson keeps the
    // chosen name.
    uploadPara.insert(QStringLiteral("game"), QStringLiteral("手机游戏"));
    uploadPara.insert(QStringLiteral("from"), QStringLiteral("2"));
    uploadPara.insert(QStringLiteral("sign"), AppGlobalVar::mixStrHashWithBid(bid, QStringLiteral("12")));
    // An app id from the service adds it with is_plavory "1"; otherwise is_plavory is "0".
    if (!service.appid().isEmpty()) {
        uploadPara.insert(QStringLiteral("is_plavory"), QStringLiteral("1"));
        uploadPara.insert(QStringLiteral("appid"), service.appid());
    } else {
        uploadPara.insert(QStringLiteral("is_plavory"), QStringLiteral("0"));
    }
    // A game picked on this screen decides needToSync; otherwise the flag from prefill, or cleared
    // by row 1, does.
    if (selectGame_)
        uploadPara.insert(QStringLiteral("needToSync"), QString::number(selectGame_->needToSync().value_or(0)));
    else
        uploadPara.insert(QStringLiteral("needToSync"), needToSync_ ? QStringLiteral("1") : QStringLiteral("0"));
    const QByteArray metadataJson = QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    const QString title = titleTextField_->text();
    const QString url = service.url();

    UploadManagerNoQueue& engine = UploadManagerNoQueue::shareManager();
    const std::optional<AppConfigSetting> setting = AppConfigSetting::findFirst();
    const bool onlyViaWiFi = setting && setting->uploadViaWiFiSetting().value_or(false);
    QPointer<FillingVideInfoViewController> self(this);
    // The HUD is removed on the main queue for both branches below.
    mainQueue().async([self] {
        if (self)
            self->removeHUD();
    });
    // The task is queued directly when the network status is not 2 or uploads are limited to
    // Wi-Fi; otherwise the network alert gets the values through the segue sender.
    if (engine.networkStatus() != 2 || onlyViaWiFi) {
        engine.newUploadTaskForVideo(workPath, onlyViaWiFi, title, metadataJson, url, uploadPara);
        GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("已添加到上传管理"), 0.8, this);
        if (selectGame_)
            needToSync_ = int(selectGame_->needToSync().value_or(0));
        const EditInformation information = editInformation();
        // The save reaches the main queue only after a hop through the global queue, so it runs
        // after this method and the pop below have returned, using the copied information.
        globalQueue().async([information] { mainQueue().async([information] { saveEditInformation(information); }); });
        NotificationCenter::defaultCenter().postNotification(kVideoInfoEdited);
        WorksLibraryReturn::popToUploadTab(this);
        return;
    }
    performSegueWithIdentifier(kNetworkAlertSegue, QVariantMap{
                                                       {QStringLiteral("filePath"), workPath},
                                                       {QStringLiteral("title"), title},
                                                       {QStringLiteral("metadata"), metadataJson},
                                                       {QStringLiteral("url"), url},
                                                       {QStringLiteral("para"), uploadPara},
                                                   });
}

void FillingVideInfoViewController::prepareForSegue(StoryboardSegue& segue, const QVariant& sender)
{
    if (segue.identifier() != kNetworkAlertSegue)
        return;
    auto* prompt = segue.destinationAs<UploadNetworkAlertViewController>();
    if (!prompt)
        return;
    const QVariantMap values = sender.toMap();
    const QString filePath = values.value(QStringLiteral("filePath")).toString();
    // The size shown is that of the packaged zip for the file, not of the file itself.
    prompt->setUploadFileSize(quint64(QFileInfo(VideoUploadPackage::zipPath(filePath)).size()));
    prompt->setFileType(qint64(1));
    prompt->setVideoTitle(values.value(QStringLiteral("title")).toString());
    prompt->setMetadata(values.value(QStringLiteral("metadata")).toByteArray());
    prompt->setUploadURL(values.value(QStringLiteral("url")).toString());
    prompt->setFilePath(filePath);
    prompt->setPara(values.value(QStringLiteral("para")).toMap());
}

// Service answers

void FillingVideInfoViewController::serviceFinished(ServiceBase* service)
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    // The two services are told apart by pointer; answers from any other service are ignored.
    if (service == gameNavService_) {
        const QList<GameData> categories = gameNavService_->gameCatagory();
        // An empty list keeps the rows already loaded and shows an error.
        if (categories.isEmpty()) {
            global.showErrorAlertFromTop(QStringLiteral("获取游戏分类失败"), this);
            return;
        }
        parentCategoryDataArray_ = categories;
        parentCategoryPicker_->reloadData();
        return;
    }
    if (service != uploadUrlService_)
        return;
    // Code 0 goes on to uploadFile; any other code is shown with its message, and the HUD is
    // removed.
    if (service->code() == 0) {
        qInfo().noquote() << QStringLiteral("upload URL : %1").arg(uploadUrlService_->url());
        uploadFile();
        return;
    }
    const QString text = QStringLiteral("%1 : %2").arg(service->code()).arg(service->msg());
    global.showErrorAlertFromTop(text, this);
    qWarning().noquote() << QStringLiteral("upload faile: %1").arg(text);
    QPointer<FillingVideInfoViewController> self(this);
    mainQueue().async([self] {
        if (self)
            self->removeHUD();
    });
}

void FillingVideInfoViewController::serviceFailed(ServiceBase* service, const ServiceError& error)
{
    // Only the upload request has a HUD to remove; a failed category request leaves the picker
    // rows as they were.
    if (service == uploadUrlService_) {
        service->CommonErrorNotice(error, this, QStringLiteral("获取上传地址请求失败"));
        removeHUD();
    } else if (service == gameNavService_) {
        service->CommonErrorNotice(error, this, QStringLiteral("获取游戏分类失败"));
    }
}

/*
 * Album picking form for a set of selected pictures before upload. Loading builds the form and a
 * hidden picker panel, then defers the album-list request behind a progress HUD; the album
 * service's answer fills the AlbumSelectorView, which this controller feeds as its delegate. A
 * tapped row only counts once the picker is confirmed, while an album made through the text alert
 * is chosen at once. Uploading needs a chosen album id and then either queues one zip package per
 * picture and returns to the works library, or segues to the cellular-data prompt with the
 * pictures.
 */
#include "FillingPictrueInfoViewController.h"

#include "AlbumsService.h"
#include "AlertView.h"
#include "Animation.h"
#include "AppConfigSetting.h"
#include "AppGlobalVar.h"
#include "Button.h"
#include "CreateAlbumService.h"
#include "DesktopKeys.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "MainQueue.h"
#include "NavigationController.h"
#include "PhotoInterface.h"
#include "PictureUploadPackage.h"
#include "PictureUploadPromptHandoff.h"
#include "PictureUploadStatus.h"
#include "ProgressHUD.h"
#include "ScreenScaffold.h"
#include "StoryboardSegue.h"
#include "TextField.h"
#include "UiFont.h"
#include "UploadManagerNoQueue.h"
#include "WorksLibraryReturn.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QtDebug>

namespace {

// The picker panel's frame in the content view; its 254 px height holds the button strip and the
// 200 px selector placed at y 48.
constexpr QRect kPickerFrame(0, 250, 320, 254);
constexpr int kRowHeight = 40;
constexpr int kFieldTextInset = 8;
// Set as the name field's tag before the word-limit observer is attached to that field.
constexpr int kNameLimit = 18;
// The network status that counts as cellular in uploadToTolvoAction.
constexpr quint8 kCellularNetwork = 2;
const QString kPlaceholder = QStringLiteral("请输入2-18个字符");

Button* makeButton(QWidget* parent, const QString& name, const QString& title, const QRect& frame)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setGeometry(frame);
    // Buttons without a title get no background image and stay bare hit areas or icon holders.
    if (!title.isEmpty()) {
        button->setBackgroundImageNamed(QStringLiteral("category_picker_button.png"), {Button::Normal});
        button->setBackgroundImageNamed(QStringLiteral("category_picker_button_highlight.png"), {Button::Highlighted});
        button->setTitle(title);
        button->setTitleColor(Qt::white);
    }
    return button;
}

void showBlackText(TextField* field, const QString& text)
{
    field->setText(text);
    // A chosen name is shown in black, overriding the field's own text colour.
    field->setStyleSheet(QStringLiteral("color: black;"));
}

} // namespace

FillingPictrueInfoViewController::FillingPictrueInfoViewController() = default;

FillingPictrueInfoViewController::~FillingPictrueInfoViewController()
{
    // The HUD lives on the navigation controller; a form that goes away before the album list
    // arrived must not leave it there.
    removeHUD();
    if (textField_)
        GlobalFunction::sharedGlobalFunction().removeTextFiledWordLimitObserver(textField_);
    // The picker is a child that outlives this destructor's body, so it is detached before it
    // could ask a half-destroyed delegate.
    if (categoryPicker_)
        categoryPicker_->setDelegate(nullptr);
}

void FillingPictrueInfoViewController::viewDidLoad()
{
    ScreenScaffold::background(this);

    header_ = ScreenScaffold::header(this, QStringLiteral("选择相册"), [this] { back(); });

    content_ = ScreenScaffold::content(this);

    categoryTextField_ = new TextField(content_);
    categoryTextField_->setObjectName(QStringLiteral("categoryTextField"));
    categoryTextField_->setGeometry(20, 30, 220, 36);
    categoryTextField_->setReadOnly(true);
    categoryTextField_->setTextMargins(kFieldTextInset, 0, kFieldTextInset, 0); // the name clear of the border
    // Same frame as the read-only field, so a tap on the field opens the picker.
    Button* category = makeButton(content_, QStringLiteral("categoryButton"), {}, QRect(20, 30, 220, 36));
    connect(category, &Button::clicked, this, [this] { categoryButtonAction(); });
    Button* create = makeButton(content_, QStringLiteral("createAlbumButton"), {}, QRect(250, 34, 46, 28));
    create->setImageNamed(QStringLiteral("新建btn.png"));
    connect(create, &Button::clicked, this, [this] { createNewPhotoAlbumButtonAction(); });
    Button* upload = makeButton(content_, QStringLiteral("uploadButton"), QStringLiteral("上传"), QRect(110, 100, 100, 36));
    connect(upload, &Button::clicked, this, [this] { uploadToTolvoAction(); });

    categoryPickerView_ = new QWidget(content_);
    categoryPickerView_->setObjectName(QStringLiteral("categoryPickerView"));
    categoryPickerView_->setGeometry(kPickerFrame);
    categoryPickerView_->setStyleSheet(QStringLiteral("#categoryPickerView { background: rgba(0, 0, 0, 160); }"));
    categoryPickerView_->setAttribute(Qt::WA_StyledBackground);
    Button* cancel = makeButton(categoryPickerView_, QStringLiteral("pickerCancelButton"), QStringLiteral("取消"),
                                QRect(10, 6, 100, 36));
    connect(cancel, &Button::clicked, this, [this] { categoryPickerCancelButtonAction(); });
    DesktopKeys::setRole(cancel, DesktopKeys::Role::Cancel);
    Button* confirm = makeButton(categoryPickerView_, QStringLiteral("pickerConfirmButton"), QStringLiteral("确定"),
                                 QRect(210, 6, 100, 36));
    connect(confirm, &Button::clicked, this, [this] { categoryPickerConfirmButtonAction(); });
    categoryPicker_ = new AlbumSelectorView(categoryPickerView_);
    categoryPicker_->setObjectName(QStringLiteral("categoryPicker"));
    categoryPicker_->setGeometry(20, 48, 280, 200);
    categoryPicker_->setAttribute(Qt::WA_TranslucentBackground);
    categoryPicker_->setDelegate(this);
    noDataAlertLabel_ = new QLabel(QStringLiteral("暂无相册"), categoryPickerView_);
    noDataAlertLabel_->setGeometry(20, 120, 280, 40);
    noDataAlertLabel_->setAlignment(Qt::AlignCenter);
    noDataAlertLabel_->setStyleSheet(QStringLiteral("color: white;"));
    noDataAlertLabel_->hide();
    // Transparent and hidden, so the first toggle fades the panel in from nothing.
    Animation::setAlpha(categoryPickerView_, 0.0);
    categoryPickerView_->hide();

    // The request runs on the main thread, where the network access lives; it is only deferred.
    QPointer<FillingPictrueInfoViewController> self(this);
    mainQueue().async(this, [self] {
        if (self)
            self->requestForCategoryData();
    });
    // On the navigation controller the HUD covers the whole stack; without one it sits on this
    // view.
    QWidget* hudHost = navigationController() ? static_cast<QWidget*>(navigationController()) : this;
    HUD_ = new ProgressHUD(hudHost);
    HUD_->setLabelText(QStringLiteral("正在获取相册"));
    HUD_->show(true);
}

void FillingPictrueInfoViewController::back()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void FillingPictrueInfoViewController::requestForCategoryData()
{
    // A new request replaces a running one: the old service is cancelled and then destroyed by the
    // reassignment, so only the newest can match in serviceFinished.
    if (albumsService_)
        albumsService_->cancel();
    albumsService_ = std::make_unique<AlbumsService>();
    albumsService_->setDelegate(this);
    albumsService_->start();
}

void FillingPictrueInfoViewController::requestForNewAlbum(const QString& title)
{
    // The same replace-and-cancel rule holds for album creation.
    if (createAlbumService_)
        createAlbumService_->cancel();
    createAlbumService_ = std::make_unique<CreateAlbumService>(title);
    createAlbumService_->setDelegate(this);
    createAlbumService_->start();
}

void FillingPictrueInfoViewController::dropAlert()
{
    // The observer goes before the field pointer is cleared; an earlier alert still on screen is
    // dismissed.
    if (textField_)
        GlobalFunction::sharedGlobalFunction().removeTextFiledWordLimitObserver(textField_);
    if (alert_)
        alert_->dismiss();
    alert_.clear();
    textField_.clear();
}

void FillingPictrueInfoViewController::createNewPhotoAlbumButtonAction()
{
    // An open picker is closed on the next turn of the main queue; the flag is checked again then,
    // so a picker closed in between is not reopened.
    if (pickerShown_) {
        QPointer<FillingPictrueInfoViewController> self(this);
        mainQueue().async(this, [self] {
            if (self && self->pickerShown_)
                self->categoryButtonAction();
        });
    }
    // Only one create alert exists at a time.
    dropAlert();

    auto* alert = new AlertView(QStringLiteral("新建相册"));
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->setPresentationStyle(AlertView::PresentationStyle::Pop);
    alert->setDismissalStyle(AlertView::DismissalStyle::Fade);
    TextField* field = alert->textField();
    field->setPlaceholderText(kPlaceholder);
    field->setTag(kNameLimit);
    GlobalFunction::sharedGlobalFunction().observeTextFiledWordLimit(field);
    QPointer<FillingPictrueInfoViewController> self(this);
    QPointer<TextField> guardField(field);
    // The create request hangs on the alert's cancel-button slot; the added button carries no
    // action.
    alert->setCancelButtonTitle(QStringLiteral("确定"), [self, guardField] {
        if (self && guardField)
            self->requestForNewAlbum(guardField->text());
    });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    // Disabled until the name has two characters: "a" keeps it off, "ab" turns it on.
    alert->setButtonEnabled(alert->cancelButtonIndex(), false);
    QPointer<AlertView> guardAlert(alert);
    // The alert is the connection's context, so the connection ends with it.
    connect(field, &TextField::editingChanged, alert, [guardAlert, guardField] {
        if (guardAlert && guardField)
            guardAlert->setButtonEnabled(guardAlert->cancelButtonIndex(), guardField->text().size() >= 2);
    });
    alert_ = alert;
    textField_ = field;
    alert->show();
}

void FillingPictrueInfoViewController::togglePicker(std::function<void()> completion)
{
    // The flag flips before the animation, so a second call during a fade reverses it.
    pickerShown_ = !pickerShown_;
    const bool shown = pickerShown_;
    // Shown before fading in; hidden only once a fade out completes.
    if (shown)
        categoryPickerView_->show();
    categoryPickerView_->raise();
    // The panel may be deleted while the animation runs, hence the guarded pointer.
    QPointer<QWidget> panel(categoryPickerView_);
    Animation::animate(kPickerFadeSeconds, {Animation::alpha(categoryPickerView_, shown ? 1.0 : 0.0)},
                       [panel, shown, completion = std::move(completion)] {
                           if (panel && !shown)
                               panel->hide();
                           if (completion)
                               completion();
                       },
                       this);
}

void FillingPictrueInfoViewController::categoryButtonAction()
{
    QPointer<FillingPictrueInfoViewController> self(this);
    // The empty-list label is settled once the fade ends, shown whenever no albums arrived.
    togglePicker([self] {
        if (self)
            self->noDataAlertLabel_->setVisible(self->categoryDataArray_.isEmpty());
    });
}

void FillingPictrueInfoViewController::categoryPickerConfirmButtonAction()
{
    togglePicker({});
    // The last row is recorded even when out of range; an invalid row or an untitled album leaves
    // the current choice as it was.
    lastRow_ = currentRow_;
    if (currentRow_ < 0 || currentRow_ >= categoryDataArray_.size())
        return;
    const AlbumData& album = categoryDataArray_.at(currentRow_);
    if (!album.albumTitle().isEmpty())
        chooseAlbum(album);
}

void FillingPictrueInfoViewController::categoryPickerCancelButtonAction()
{
    togglePicker({});
}

void FillingPictrueInfoViewController::chooseAlbum(const AlbumData& album)
{
    showBlackText(categoryTextField_, album.albumTitle());
    // This id is what uploadToTolvoAction checks and passes to every upload task.
    photoUploadAlbumId_ = album.albumId();
}

void FillingPictrueInfoViewController::uploadToTolvoAction()
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    // toLongLong gives 0 for an empty or non-numeric id, so both read as no album.
    if (photoUploadAlbumId_.toLongLong() == 0) {
        global.showErrorAlertFromTop(QStringLiteral("相册不能为空，请选择相册"), this);
        return;
    }
    const std::optional<AppConfigSetting> setting = AppConfigSetting::findFirst();
    const bool wifiOnlySetting = setting && setting->uploadViaWiFiSetting().value_or(false);
    // The prompt appears only on cellular with the Wi-Fi-only setting off or unset; any other
    // status, or that setting on, queues the uploads directly.
    if (UploadManagerNoQueue::shareManager().networkStatus() != kCellularNetwork || wifiOnlySetting) {
        uploadAllPictures();
        global.showHUDSingleText(QStringLiteral("已添加到上传管理"), 0.8, this);
        // The pictures are already queued when this fails, so the failure is only logged.
        if (!WorksLibraryReturn::popToUploadTab(this))
            qWarning() << "FillingPictrueInfoViewController: no works library on the stack";
        return;
    }
    performSegueWithIdentifier(QStringLiteral("NetworkAlertSegueId"));
}

void FillingPictrueInfoViewController::uploadAllPictures()
{
    for (const QString& path : pictureSelectForUpload_)
        queuePicture(path);
}

void FillingPictrueInfoViewController::queuePicture(const QString& path)
{
    // Each picture gets its own package, written before the task that uploads it is created.
    const QString zipPath = PictureUploadPackage::packagePathForPicture(path);
    // A package that could not be written leaves its task to fail in the engine, where the
    // upload list shows it.
    PictureUploadPackage::createZip(path, zipPath);
    const QJsonObject metadata = PictureUploadPackage::metadata(path, photoUploadAlbumId_);
    const QString bid = AppGlobalVar::sharedAppGlobalVar().bid();
    // One mark per picture and user; an existing mark is left as it is.
    if (!PictureUploadStatus::find(path, bid)) {
        PictureUploadStatus mark;
        mark.setPicturePath(path);
        mark.setDidUploaded(false);
        mark.setUserBid(bid);
        if (!mark.save())
            qWarning().noquote() << "error: cannot store the upload mark of" << path;
    }
    // The same metadata goes both as compact JSON text and as a variant map.
    UploadManagerNoQueue::shareManager().newUploadTaskForPhoto(
        zipPath, true, photoUploadAlbumId_.toLongLong(), QJsonDocument(metadata).toJson(QJsonDocument::Compact),
        PhotoInterface::address(), metadata.toVariantMap());
}

void FillingPictrueInfoViewController::prepareForSegue(StoryboardSegue& segue, const QVariant&)
{
    if (segue.identifier() != QLatin1String("NetworkAlertSegueId"))
        return;
    auto* prompt = dynamic_cast<PictureUploadPromptHandoff*>(segue.destinationViewController());
    if (!prompt) {
        qWarning() << "FillingPictrueInfoViewController: the cellular-data prompt takes no pictures yet";
        return;
    }
    quint64 bytes = 0;
    for (const QString& path : pictureSelectForUpload_)
        bytes += quint64(std::max<qint64>(0, QFileInfo(path).size()));
    prompt->setUploadFileSize(bytes);
    prompt->setFileType(0);
    prompt->setPhotoUploadAlbumId(photoUploadAlbumId_);
    prompt->setPictureSelectForUpload(pictureSelectForUpload_);
}

void FillingPictrueInfoViewController::serviceFinished(ServiceBase* service)
{
    // Results are told apart by service pointer; any other service is ignored.
    if (service == albumsService_.get())
        albumsFinished();
    else if (service == createAlbumService_.get())
        newAlbumFinished();
}

void FillingPictrueInfoViewController::albumsFinished()
{
    // The HUD goes whatever came back; an empty list keeps the earlier rows and picker as they
    // were.
    removeHUD();
    const QList<AlbumData> albums = albumsService_->albumArray();
    if (albums.isEmpty())
        return;
    categoryDataArray_ = albums;
    categoryPicker_->reloadData();
}

void FillingPictrueInfoViewController::newAlbumFinished()
{
    const CreateAlbumService& service = *createAlbumService_;
    // A non-zero code is shown as "code : message" and nothing is added.
    if (service.code() != 0) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(
            QStringLiteral("%1 : %2").arg(service.code()).arg(service.msg()), this);
        return;
    }
    // The new album is appended, listed and chosen at once, without going through the picker's
    // confirm or its selected row.
    categoryDataArray_.append(service.albumData());
    categoryPicker_->reloadData();
    chooseAlbum(service.albumData());
}

void FillingPictrueInfoViewController::serviceFailed(ServiceBase* service, const ServiceError& error)
{
    if (service == albumsService_.get()) {
        // Only the album-list request owns the HUD, so only its failure removes it.
        removeHUD();
        service->CommonErrorNotice(error, this, QStringLiteral("请求相册信息失败"));
    } else if (service == createAlbumService_.get()) {
        service->CommonErrorNotice(error, this, QStringLiteral("创建新相册失败"));
    }
}

void FillingPictrueInfoViewController::removeHUD()
{
    if (!HUD_)
        return;
    // Hidden without animation and deleted later; clearing the pointer makes a second call, such
    // as the destructor's, do nothing.
    HUD_->hide(false);
    HUD_->deleteLater();
    HUD_.clear();
}

int FillingPictrueInfoViewController::numberOfRowsInSelector(AlbumSelectorView*)
{
    return int(categoryDataArray_.size());
}

int FillingPictrueInfoViewController::rowHeightInSelector(AlbumSelectorView*)
{
    return kRowHeight;
}

int FillingPictrueInfoViewController::rowWidthInSelector(AlbumSelectorView*)
{
    return 0;
}

QWidget* FillingPictrueInfoViewController::viewForRowAtIndex(AlbumSelectorView* selector, int index)
{
    // value() yields a default-built album for an index out of range rather than reading past the
    // list.
    auto* label = new QLabel(categoryDataArray_.value(index).albumTitle());
    // Inset 4 px on each side of the selector: 272 px wide in the 280 px picker.
    label->setGeometry(4, 0, selector->width() - 8, kRowHeight);
    label->setFont(UiFont::boldSystem(20));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    return label;
}

QRect FillingPictrueInfoViewController::rectForSelectionInSelector(AlbumSelectorView* selector)
{
    // Centred vertically and 4 px wider on each side: for the 280 by 200 picker that is x -4, y
    // 80, width 288, height 40.
    return QRect(-4, (selector->height() - kRowHeight) / 2, selector->width() + 8, kRowHeight);
}

void FillingPictrueInfoViewController::didSelectRowAtIndex(AlbumSelectorView*, int index)
{
    // Only recorded here; the choice takes effect on confirm.
    currentRow_ = index;
}

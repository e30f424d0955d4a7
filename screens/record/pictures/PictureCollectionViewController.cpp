/*
 * Runs the picture grid of one folder: it lists the folder's thumbnails on a background queue,
 * groups them by day into sections and serves them as the collection view's data source and
 * delegate. Imports from the album or camera are saved off the main thread and prepended as the
 * newest day, and outside selection mode a tap opens the editor, whose report of an edit or
 * deletion updates the model. Selection mode, entered through the select-to-upload button and left
 * through cancel, slides up a footer, lets taps and drags toggle pictures into selectedIndexPath_
 * and hands their paths to the upload form, after a login if needed. Each background result comes
 * back on the main queue and is checked through a QPointer against a controller that no longer
 * exists.
 */
#include "PictureCollectionViewController.h"

#include "ActionSheet.h"
#include "Animation.h"
#include "AppConfigSetting.h"
#include "AppGlobalVar.h"
#include "Button.h"
#include "CameraPickerViewController.h"
#include "DesktopKeys.h"
#include "EidtPictureViewController.h"
#include "FillingPictrueInfoViewController.h"
#include "GlobalFunction.h"
#include "GlobalQueue.h"
#include "ImageView.h"
#include "LoginHandoff.h"
#include "MainQueue.h"
#include "MainStoryboard.h"
#include "MediaFileManager.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PictureCollectionCell.h"
#include "PictureCollectionHeaderView.h"
#include "PictureImport.h"
#include "PicturePickerViewController.h"
#include "PictureUploadGuideViewController.h"
#include "PictureUploadMarkReader.h"
#include "ProgressHUD.h"
#include "Store.h"
#include "StoryboardSegue.h"
#include "UiImage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QThread>
#include <QtDebug>

namespace {

// Posted after each import, edit and deletion; nothing in this file listens for it.
const QString kPictureChanged = QStringLiteral("PictureDidChangedNotification");
const QString kSelectedMark = QStringLiteral("picture_selectedStatus.png");
// The header is 44 tall from y 20 and the content starts at 64 = 20 + 44; 64 + 504 = 568 fills the
// 320-by-568 screen the other geometry assumes.
constexpr QRect kHeaderFrame(0, 20, 320, 44);
constexpr QRect kContentFrame(0, 64, 320, 504);
constexpr int kToolbarHeight = 44;
// The footer is parked at y 568, just below the screen, outside selection mode and sits at 568 -
// 50 = 518 inside it.
constexpr int kFooterHeight = 50;
// Measured as a Manhattan length: a press at (10,10) that moves to (14,13) is 7 and still a tap,
// while (15,13) is 8 and starts a drag.
constexpr int kPanThreshold = 8;
constexpr double kGuideTapDelaySeconds = 0.18;
constexpr int kSelectedMarkInset = 2; // as PictureCollectionCell places its mark

// Shared look of the toolbar and footer buttons: white title, gray when disabled, and the picker
// background in the normal state only.
Button* barButton(QWidget* parent, const QString& name, const QString& title, const QRect& frame)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setGeometry(frame);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setTitleColor(Qt::gray, Button::Disabled);
    button->setBackgroundImageNamed(QStringLiteral("category_picker_button.png"), {Button::Normal});
    return button;
}

// Removes the upload guide a moment after a tap anywhere on it.
class GuideTapRemover : public QObject {
public:
    // Parented to the guide, so the filter is deleted along with it and needs no owner of its own.
    explicit GuideTapRemover(QWidget* guide) : QObject(guide) { guide->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the release acts, so a press and a drag over the guide pass through to it.
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        // The QPointer lets the delayed call skip a guide that was destroyed during the
        // 0.18-second wait.
        QPointer<QWidget> guide(static_cast<QWidget*>(watched));
        mainQueue().after(kGuideTapDelaySeconds, guide, [guide] {
            if (!guide)
                return;
            guide->hide();
            guide->setParent(nullptr);
        });
        // The release is consumed so it never reaches the widgets under the guide.
        return true;
    }
};

} // namespace

PictureCollectionViewController::PictureCollectionViewController() = default;

// The collection view is a child widget and is destroyed only later by the QWidget destructor, so
// the filter, data source and delegate are cleared first to stop it from calling back into a
// controller that is already partly destroyed.
PictureCollectionViewController::~PictureCollectionViewController()
{
    if (collectionView_) {
        collectionView_->removeEventFilter(this);
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
    }
    // The guide lives as an overlay of the navigation controller, not as a child of this view, so
    // it is hidden and detached here if it is still up.
    if (guide_ && guide_->parentWidget()) {
        guide_->hide();
        guide_->setParent(nullptr);
    }
}

void PictureCollectionViewController::viewDidLoad()
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    auto* background = new ImageView(this);
    background->setGeometry(0, 0, 320, 568);
    background->setImageNamed(QStringLiteral("viewBackground.png"));

    // The header sits above the content area, which holds the buttons, the grid and the
    // empty-folder label.
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("header"));
    header_->setGeometry(kHeaderFrame);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_->setGeometry(kContentFrame);

    importLocalPictureButton_ = barButton(content_, QStringLiteral("importLocalPictureButton"),
                                          QStringLiteral("导入图片"), QRect(20, 4, 120, 36));
    connect(importLocalPictureButton_, &Button::clicked, this, [this] { importLocalPictureAction(); });
    selectToUploadButton_ = barButton(content_, QStringLiteral("selectToUploadButton"), QStringLiteral("选择上传"),
                                      QRect(180, 4, 120, 36));
    connect(selectToUploadButton_, &Button::clicked, this, [this] { selectToUploadAction(); });

    collectionView_ = new CollectionView(content_);
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    // The grid starts below the 44-pixel row that holds the import and select buttons.
    collectionView_->setGeometry(0, kToolbarHeight, 320, content_->height() - kToolbarHeight);
    collectionView_->setItemSize(QSize(80, 80));
    collectionView_->setMinimumLineSpacing(0);
    collectionView_->setMinimumInteritemSpacing(0);
    collectionView_->setHeaderHeight(PictureCollectionHeaderView::kHeight);
    collectionView_->installEventFilter(this);

    noPictureAlertView_ = new QLabel(QStringLiteral("目录中没有图片"), content_);
    noPictureAlertView_->setObjectName(QStringLiteral("noPictureAlertView"));
    noPictureAlertView_->setGeometry(20, 200, 280, 40);
    // The cast is needed because noPictureAlertView_ is held as a plain widget.
    static_cast<QLabel*>(noPictureAlertView_)->setAlignment(Qt::AlignCenter);
    noPictureAlertView_->setStyleSheet(QStringLiteral("color: white;"));

    footerView_ = new QWidget(this);
    footerView_->setObjectName(QStringLiteral("footerView"));
    footerView_->setAttribute(Qt::WA_StyledBackground);
    footerView_->setStyleSheet(QStringLiteral("#footerView { background: rgba(0, 0, 0, 180); }"));
    // This first position is overwritten below, once the content area has been adapted.
    footerView_->setGeometry(0, 568 - kFooterHeight, 320, kFooterHeight);
    uploadButton_ = barButton(footerView_, QStringLiteral("uploadButton"), QStringLiteral("上传"), QRect(180, 7, 120, 36));
    uploadButton_->setEnabled(false);
    connect(uploadButton_, &Button::clicked, this, [this] { uploadButtonAction(); });
    cancelButton_ = barButton(footerView_, QStringLiteral("cancelButton"), QStringLiteral("取消"), QRect(20, 7, 120, 36));
    connect(cancelButton_, &Button::clicked, this, [this] { cancelButtonAction(); });
    DesktopKeys::setRole(cancelButton_, DesktopKeys::Role::Cancel);

    // Loading.
    global.adaptViewPositionAndSize(content_);
    // Wired only after adaptViewPositionAndSize, so the first layout already sees the adapted
    // sizes.
    collectionView_->setDataSource(this);
    collectionView_->setDelegate(this);
    // The content height may have changed during adaptation, so the grid is stretched again to the
    // bottom of the content.
    collectionView_->resize(collectionView_->width(), content_->height() - collectionView_->y());
    // Hidden below the 568-pixel view until selectToUploadAction slides it up.
    footerView_->move(footerView_->x(), 568);

    HUD_ = new ProgressHUD(this);
    HUD_->setLabelText(QStringLiteral("正在加载图片"));
    HUD_->show(true);

    MediaFileManager& files = MediaFileManager::sharedMediaFileManager();
    // The count comes from the folder itself and is kept apart from the grouped model; imports and
    // deletions adjust it by hand.
    photoCount_ = files.pictureCountInDirectory(pictureFolderPath_);
    updateCountViews();
    // The returned label is kept so rebuildTitle can rewrite the title later; the closure is the
    // header's back action.
    titleLabel_ = global.serHeader(this, header_, QString(), [this] { back(); });
    rebuildTitle();

    // Thumbnails are read from the folder's thumbnail subfolder, and the listing and grouping run
    // off the main thread.
    const QString thumbnails = QDir(pictureFolderPath_).filePath(QStringLiteral("thumbnail"));
    QPointer<PictureCollectionViewController> self(this);
    globalQueue().async([self, thumbnails] {
        const QStringList files = MediaFileManager::sharedMediaFileManager().pictureFilesInDirectory(thumbnails);
        QList<PictureThumbnailModel> groups = groupByDay(files);
        mainQueue().async([self, groups] {
            // Groups that arrive after the controller is gone were never parented to anything, so
            // their picture objects are deleted here and not leaked.
            if (!self) {
                for (const PictureThumbnailModel& group : groups)
                    qDeleteAll(group.picturePropertyArray());
                return;
            }
            self->installGroups(groups);
            // The loading HUD is removed only once the model is installed, so the grid never shows
            // an empty state while it is still loading.
            if (self->HUD_) {
                self->HUD_->hide(false);
                self->HUD_->deleteLater();
                self->HUD_.clear();
            }
            self->collectionView_->reloadData();
        });
    });
}

void PictureCollectionViewController::back()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Only neighbours in the list share a day: day texts A, A, B, A give three groups, A(2), B(1) and
// A(1), so the grouping follows the order in which the files are listed.
QList<PictureThumbnailModel> PictureCollectionViewController::groupByDay(const QStringList& thumbnails)
{
    QList<PictureThumbnailModel> groups;
    QThread* mainThread = QCoreApplication::instance()->thread();
    for (const QString& thumbnail : thumbnails) {
        const QDateTime created = QFileInfo(thumbnail).lastModified();
        const QString day = PictureImport::dayText(created);
        if (groups.isEmpty() || groups.last().date() != day) {
            PictureThumbnailModel group;
            group.setDate(day);
            group.setWeek(PictureImport::weekText(created));
            groups.append(group);
        }
        auto* picture = new PictureProperty;
        // The pictures are created on the worker thread; moving them to the main thread lets
        // installGroups parent them to the controller and run their signal connections on the main
        // thread.
        picture->moveToThread(mainThread);
        picture->setThumbnialPath(thumbnail);
        groups.last().picturePropertyArray().append(picture);
    }
    return groups;
}

// The old pictures are deleted before the list is replaced, and each new one is adopted so the
// controller owns it.
void PictureCollectionViewController::installGroups(const QList<PictureThumbnailModel>& groups)
{
    for (const PictureThumbnailModel& group : pictureGroup_)
        qDeleteAll(group.picturePropertyArray());
    pictureGroup_ = groups;
    for (const PictureThumbnailModel& group : pictureGroup_)
        for (PictureProperty* picture : group.picturePropertyArray())
            adopt(picture);
    // lastAddDate_ and lastAddWeek_ keep their previous values when the folder has no pictures.
    if (!pictureGroup_.isEmpty()) {
        lastAddDate_ = pictureGroup_.last().date();
        lastAddWeek_ = pictureGroup_.last().week();
    }
}

// Parenting to the controller ties each picture's lifetime to it; deletions elsewhere use
// deleteLater, which the guard tolerates.
void PictureCollectionViewController::adopt(PictureProperty* picture)
{
    picture->setParent(this);
    QPointer<PictureProperty> guard(picture);
    // A thumbnail that finishes loading is pushed only into the visible cells that show that
    // picture; offscreen cells pick it up from cellForItemAtIndexPath when they appear.
    connect(picture, &PictureProperty::thumbnailLoaded, this, [this, guard] {
        if (!guard || !collectionView_)
            return;
        for (ReusableView* view : collectionView_->visibleCells())
            if (pictureAt(view->indexPath()) == guard)
                static_cast<PictureCollectionCell*>(view)->thumbnailImageView()->setImage(
                    QPixmap::fromImage(guard->thumbnailImage()));
    });
}

// In selection mode the select button stays disabled as selectToUploadAction left it, unless the
// count drops to zero; outside it the button follows the count: 3 enables it, 0 disables it.
void PictureCollectionViewController::updateCountViews()
{
    const bool any = photoCount_ > 0;
    if (!isSelectedForUpload_ || !any)
        selectToUploadButton_->setEnabled(any);
    noPictureAlertView_->setVisible(!any);
}

// A folder "/a/Trip" holding 12 pictures gives the title "Trip(12)".
void PictureCollectionViewController::rebuildTitle()
{
    if (titleLabel_)
        titleLabel_->setText(QStringLiteral("%1(%2)").arg(QFileInfo(pictureFolderPath_).fileName()).arg(photoCount_));
}

// Bounds-checked because index paths often come back from asynchronous work after the model has
// changed; out-of-range sections or rows give nullptr.
PictureProperty* PictureCollectionViewController::pictureAt(const IndexPath& path) const
{
    if (path.section < 0 || path.section >= pictureGroup_.size())
        return nullptr;
    const QList<PictureProperty*>& pictures = pictureGroup_.at(path.section).picturePropertyArray();
    return path.row >= 0 && path.row < pictures.size() ? pictures.at(path.row) : nullptr;
}

int PictureCollectionViewController::numberOfSectionsInCollectionView(CollectionView*)
{
    return int(pictureGroup_.size());
}

int PictureCollectionViewController::numberOfItemsInSection(CollectionView*, int section)
{
    return section < pictureGroup_.size() ? int(pictureGroup_.at(section).picturePropertyArray().size()) : 0;
}

ReusableView* PictureCollectionViewController::headerForSection(CollectionView* view, const IndexPath& path)
{
    auto* header = static_cast<PictureCollectionHeaderView*>(
        view->dequeueReusableHeader(PictureCollectionHeaderView::reuseIdentifier));
    // A new header is built only when the collection view has none to reuse.
    if (!header)
        header = new PictureCollectionHeaderView;
    if (path.section < pictureGroup_.size()) {
        header->dateLabel()->setText(pictureGroup_.at(path.section).date());
        header->weekLabel()->setText(pictureGroup_.at(path.section).week());
    }
    return header;
}

ReusableView* PictureCollectionViewController::cellForItemAtIndexPath(CollectionView* view, const IndexPath& path)
{
    auto* cell = static_cast<PictureCollectionCell*>(view->dequeueReusableCell(PictureCollectionCell::reuseIdentifier));
    if (!cell)
        cell = new PictureCollectionCell;
    PictureProperty* picture = pictureAt(path);
    if (!picture)
        return cell;
    // Status 1 marks a picture chosen for upload; since a reused cell may still carry the previous
    // item's mark, it is always reset.
    cell->selectedStatusImageView()->setImage(picture->status() == 1 ? UiImage::named(kSelectedMark) : QPixmap());
    cell->thumbnailImageView()->setImage(QPixmap::fromImage(picture->thumbnailImage()));
    // The label is hidden until the asynchronous lookup confirms the upload, so a reused cell
    // never shows a stale mark.
    cell->uploadStatusLabel()->hide();
    lookUpUploadMark(path, picture->path());
    return cell;
}

void PictureCollectionViewController::lookUpUploadMark(const IndexPath& path, const QString& picturePath)
{
    // The store path and the bid are read on the main thread and copied into the background job.
    const QString storeFile = Store::defaultStore().filePath();
    const QString bid = AppGlobalVar::sharedAppGlobalVar().bid();
    QPointer<PictureCollectionViewController> self(this);
    globalQueue().async([self, path, picturePath, storeFile, bid] {
        const bool uploaded = PictureUploadMarkReader::isUploaded(storeFile, picturePath, bid);
        mainQueue().async([self, path, picturePath, uploaded] {
            if (!self)
                return;
            PictureProperty* picture = self->pictureAt(path);
            // By the time the answer arrives the row may hold a different picture or none, so the
            // answer is applied only if the same path is still at that index.
            if (!picture || picture->path() != picturePath)
                return;
            // Only a cell that is currently visible is touched; an offscreen row repeats the
            // lookup when its cell is built again.
            if (auto* cell = static_cast<PictureCollectionCell*>(self->collectionView_->cellForItemAtIndexPath(path)))
                cell->uploadStatusLabel()->setVisible(uploaded);
        });
    });
}

// Importing.

void PictureCollectionViewController::importLocalPictureAction()
{
    auto* sheet = new ActionSheet();
    sheet->setStyle(ActionSheet::Style::BlackTranslucent);
    QPointer<PictureCollectionViewController> self(this);
    sheet->addButtonWithTitle(QStringLiteral("从相册导入"), [self] {
        if (!self)
            return;
        // isCamera_ records which picker was opened, because imagePickerControllerDidFinishPicking
        // reads it to choose how to save.
        self->isCamera_ = false;
        auto picker = makeViewController<PicturePickerViewController>();
        picker->setDelegate(self);
        picker->setAllowsMultipleSelection(true);
        picker->setMinimumNumberOfSelection(1);
        picker->setMaximumNumberOfSelection(kMaximumPictures);
        auto navigation = makeViewController<NavigationController>(picker);
        navigation->setNavigationBarHidden(true);
        self->presentViewController(navigation, true);
    });
    sheet->addButtonWithTitle(QStringLiteral("拍照"), [self] {
        if (!self)
            return;
        self->isCamera_ = true;
        // Without a camera this only logs a warning and returns, with isCamera_ already set.
        if (!CameraPickerViewController::isCameraAvailable()) {
            qWarning() << "PictureCollectionViewController: this computer has no camera";
            return;
        }
        auto camera = makeViewController<CameraPickerViewController>();
        camera->setDelegate(self);
        self->presentViewController(camera, true);
    });
    sheet->setCancelButtonWithTitle(QStringLiteral("取消"));
    sheet->showInView(this);
}

void PictureCollectionViewController::dismissPicker(ViewController*)
{
    if (presentedViewController())
        dismissViewControllerAnimated(true);
}

void PictureCollectionViewController::imagePickerControllerDidFinishPicking(ViewController* picker,
                                                                            const QList<PickedMedia>& media)
{
    // The album result is saved only when the picker is a PicturePickerViewController that allows
    // multiple selection; the camera result keeps only the first image.
    if (!isCamera_) {
        auto* album = dynamic_cast<PicturePickerViewController*>(picker);
        if (album && album->allowsMultipleSelection())
            savePictureFromImagePicker(media);
    } else if (!media.isEmpty()) {
        savePictureFromCamera(media.first().image);
    }
    // The picker is dismissed whether or not anything was saved.
    dismissPicker(picker);
}

void PictureCollectionViewController::imagePickerControllerDidCancel(ViewController* picker)
{
    dismissPicker(picker);
}

void PictureCollectionViewController::savePictureFromImagePicker(const QList<PickedMedia>& media)
{
    QPointer<PictureCollectionViewController> self(this);
    const QString folder = pictureFolderPath_;
    // The HUD is built on the main queue; each imported result is handed back to the main queue
    // again before the model changes.
    mainQueue().async(this, [self, media, folder] {
        if (!self)
            return;
        auto* hud = new ProgressHUD(self);
        hud->setMode(ProgressHUD::Mode::Determinate);
        hud->setLabelText(QStringLiteral("正在导入"));
        hud->setRemoveFromSuperViewOnHide(true);
        self->HUD_ = hud;
        QPointer<ProgressHUD> guardHud(hud);
        hud->showWhileExecuting(
            [self, guardHud, media, folder] {
                QList<ImportedPicture> imported;
                const int n = int(media.size());
                for (int i = 0; i < n; ++i) {
                    // now is passed by address to savePicture and read afterwards for the day and
                    // week texts, so all three describe the same save.
                    QDateTime now = QDateTime::currentDateTime();
                    // A picked item with no image in memory is read from its file path.
                    const QImage image = media[i].image.isNull() ? PictureImport::readPicture(media[i].path)
                                                                 : media[i].image;
                    const QString thumbnail = PictureImport::savePicture(image, folder, &now);
                    imported.append({thumbnail, PictureImport::dayText(now), PictureImport::weekText(now)});
                    if (guardHud)
                        guardHud->setProgress(float(i) / float(n));
                }
                // With no picked media nothing is saved, yet the notification is still posted and
                // the success message still shows with 0 added.
                NotificationCenter::defaultCenter().postNotification(kPictureChanged);
                mainQueue().async([self, imported] {
                    if (!self)
                        return;
                    self->addImported(imported);
                    self->importFinished(imported.size(), true);
                });
            },
            true);
    });
}

void PictureCollectionViewController::savePictureFromCamera(const QImage& image)
{
    QPointer<PictureCollectionViewController> self(this);
    const QString folder = pictureFolderPath_;
    // A single camera image is saved on the background queue without a HUD, and importFinished is
    // told not to announce it.
    globalQueue().async([self, image, folder] {
        QDateTime now = QDateTime::currentDateTime();
        const QString thumbnail = PictureImport::savePicture(image, folder, &now);
        const ImportedPicture picture{thumbnail, PictureImport::dayText(now), PictureImport::weekText(now)};
        NotificationCenter::defaultCenter().postNotification(kPictureChanged);
        mainQueue().async([self, picture] {
            if (!self)
                return;
            self->addImported({picture});
            self->importFinished(1, false);
        });
    });
}

// New pictures go to the front: a picture from the first group's day is prepended to that group,
// and any other day opens a new first group. Two imports on the same new day D give one group D
// with the second import before the first.
void PictureCollectionViewController::addImported(const QList<ImportedPicture>& pictures)
{
    for (const ImportedPicture& imported : pictures) {
        // Created on the main thread, so unlike groupByDay there is no move between threads before
        // adopt parents it.
        auto* picture = new PictureProperty;
        picture->setThumbnialPath(imported.thumbnailPath);
        adopt(picture);
        if (!pictureGroup_.isEmpty() && pictureGroup_.first().date() == imported.day) {
            pictureGroup_.first().picturePropertyArray().prepend(picture);
        } else {
            PictureThumbnailModel group;
            group.setDate(imported.day);
            group.setWeek(imported.week);
            group.picturePropertyArray().append(picture);
            pictureGroup_.prepend(group);
        }
    }
}

// photoCount_ grows by the number added, and the buttons, title and grid all refresh from the new
// count.
void PictureCollectionViewController::importFinished(qint64 added, bool announce)
{
    photoCount_ += added;
    updateCountViews();
    if (announce)
        GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("导入成功"), 1.0, this);
    rebuildTitle();
    collectionView_->reloadData();
}

// Upload selection.

void PictureCollectionViewController::selectToUploadAction()
{
    // The guide is shown once: the setting's flag is cleared and saved right after the guide
    // appears.
    std::optional<AppConfigSetting> setting = AppConfigSetting::findFirst();
    if (setting && setting->firstTimeShowUploadTrip().value_or(false)) {
        showUploadGuide();
        setting->setFirstTimeShowUploadTrip(false);
        setting->save();
    }
    isSelectedForUpload_ = true;
    // Multiple selection lets the grid keep several items selected while didSelect and didDeselect
    // toggle the picture status.
    collectionView_->setAllowsMultipleSelection(true);
    selectToUploadButton_->setBackgroundImageNamed(QStringLiteral("category_picker_button_highlight.png"),
                                                   {Button::Normal});
    selectToUploadButton_->setEnabled(false);
    // This flag arms the drag selection in eventFilter.
    gestureRecognizer_ = true;

    // The footer slides to y 568 - 50 = 518, and the grid loses the footer's height so its last
    // row is not hidden underneath.
    const QRect footer(footerView_->x(), 568 - footerView_->height(), footerView_->width(), footerView_->height());
    const QRect grid(collectionView_->x(), collectionView_->y(), collectionView_->width(),
                     content_->height() - collectionView_->y() - footerView_->height());
    // Raised so the footer stays above the grid while both animate.
    footerView_->raise();
    Animation::animate(kFooterSlideSeconds, {Animation::frame(footerView_, footer), Animation::frame(collectionView_, grid)},
                       {}, this);
}

void PictureCollectionViewController::didSelectItemAtIndexPath(CollectionView* view, const IndexPath& path)
{
    // Outside selection mode a tap never leaves an item selected; it opens the editor with the
    // path and index path that prepareForSegue unpacks.
    if (!isSelectedForUpload_) {
        view->deselectItemAtIndexPath(path);
        PictureProperty* picture = pictureAt(path);
        if (!picture)
            return;
        QVariantMap sender{{QStringLiteral("path"), picture->path()},
                           {QStringLiteral("indexPath"), QVariant::fromValue(path)}};
        performSegueWithIdentifier(QStringLiteral("ShowAndEditPictureSugueId"), sender);
        return;
    }
    toggleItem(path);
}

void PictureCollectionViewController::didDeselectItemAtIndexPath(CollectionView*, const IndexPath& path)
{
    // A tap on a picture the grid counts as selected: it toggles like any other tap.
    if (isSelectedForUpload_ && !panning_)
        toggleItem(path);
}

// The upload state lives in the picture's status and in selectedIndexPath_; the cell's mark only
// mirrors it, so an offscreen row with no cell still toggles and its mark is redrawn later by
// cellForItemAtIndexPath.
void PictureCollectionViewController::toggleItem(const IndexPath& path)
{
    PictureProperty* picture = pictureAt(path);
    if (!picture)
        return;
    auto* cell = static_cast<PictureCollectionCell*>(collectionView_->cellForItemAtIndexPath(path));
    if (picture->status() != 0) {
        if (cell)
            cell->selectedStatusImageView()->setImage(QPixmap());
        picture->setStatus(0);
        selectedIndexPath_.removeOne(path);
        // The upload button stays enabled only while at least one picture remains chosen.
        uploadButton_->setEnabled(!selectedIndexPath_.isEmpty());
    } else {
        if (cell)
            cell->selectedStatusImageView()->setImage(UiImage::named(kSelectedMark));
        picture->setStatus(1);
        selectedIndexPath_.append(path);
        uploadButton_->setEnabled(true);
    }
    if (cell)
        cell->update();
}

void PictureCollectionViewController::handleGesture(Qt::GestureState state, const QPoint& location)
{
    // Ending a drag forgets the last cell so the next drag can start on it, and gives scrolling
    // back.
    if (state == Qt::GestureFinished || state == Qt::GestureCanceled) {
        lastAccessed_.reset();
        collectionView_->setScrollEnabled(true);
        return;
    }
    // The point is shifted by the scroll offset because the item frames are in content
    // coordinates.
    const QPoint contentPoint = location + collectionView_->contentOffset().toPoint();
    for (ReusableView* cell : collectionView_->visibleCells()) {
        const IndexPath path = cell->indexPath();
        const QRect frame = collectionView_->frameForItemAtIndexPath(path);
        // Edges are inclusive: a cell at x 80 and 80 wide covers 80 to 160, so x 160 also matches
        // the next cell, and the first one in visibleCells wins.
        const bool inside = contentPoint.x() >= frame.left() && contentPoint.x() <= frame.left() + frame.width()
            && contentPoint.y() >= frame.top() && contentPoint.y() <= frame.top() + frame.height();
        // Skipping the cell handled last keeps a drag that stays inside one cell from flipping it
        // on every move.
        if (!inside || (lastAccessed_ && *lastAccessed_ == path))
            continue;
        // Dragging over a grid-selected cell deselects it, while an unselected one is selected and
        // its picture toggled.
        if (collectionView_->isItemSelected(path)) {
            collectionView_->deselectItemAtIndexPath(path, true);
        } else {
            collectionView_->selectItemAtIndexPath(path, true);
            toggleItem(path);
        }
        lastAccessed_ = path;
        break;
    }
}

bool PictureCollectionViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Drag selection is live only on the grid and only in selection mode; everything else takes
    // the base class path.
    if (watched != collectionView_ || !gestureRecognizer_)
        return ViewController::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        panStart_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        panning_ = false;
        // The press is not consumed, so a short tap still reaches the grid as a selection.
        return false;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint point = mouse->position().toPoint();
        if (!panning_) {
            if ((point - panStart_).manhattanLength() < kPanThreshold)
                return false;
            panning_ = true;
            // Scrolling is turned off once a drag starts so the drag selects instead of scrolling.
            collectionView_->setScrollEnabled(false);
        }
        handleGesture(Qt::GestureUpdated, point);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // A release that ends a tap passes through; one that ends a drag is consumed so it is not
        // taken as a tap as well.
        if (!panning_)
            return false;
        panning_ = false;
        handleGesture(Qt::GestureFinished, static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    default:
        return false;
    }
}

void PictureCollectionViewController::cancelButtonAction()
{
    isSelectedForUpload_ = false;
    collectionView_->setAllowsMultipleSelection(false);
    selectToUploadButton_->setBackgroundImageNamed(QStringLiteral("category_picker_button.png"), {Button::Normal});
    selectToUploadButton_->setEnabled(true);
    uploadButton_->setEnabled(false);
    gestureRecognizer_ = false;
    panning_ = false;
    lastAccessed_.reset();

    // The footer returns to y 568 below the screen and the grid gets back its full height.
    const QRect footer(footerView_->x(), 568, footerView_->width(), footerView_->height());
    const QRect grid(collectionView_->x(), collectionView_->y(), collectionView_->width(),
                     content_->height() - collectionView_->y());
    Animation::animate(kFooterSlideSeconds, {Animation::frame(footerView_, footer), Animation::frame(collectionView_, grid)},
                       {}, this);
    // Each chosen picture loses its mark and its status and is deselected in the grid before the
    // list is cleared.
    for (const IndexPath& path : selectedIndexPath_) {
        if (auto* cell = static_cast<PictureCollectionCell*>(collectionView_->cellForItemAtIndexPath(path))) {
            cell->selectedStatusImageView()->setImage(QPixmap());
            cell->update();
        }
        if (PictureProperty* picture = pictureAt(path))
            picture->setStatus(0);
        collectionView_->deselectItemAtIndexPath(path);
    }
    selectedIndexPath_.clear();
}

void PictureCollectionViewController::uploadButtonAction()
{
    // A user who is not logged in is sent to the login screen first, and the upload resumes from
    // its success handler.
    if (AppGlobalVar::sharedAppGlobalVar().isLogin()) {
        uploadSelected();
        return;
    }
    QPointer<PictureCollectionViewController> self(this);
    presentLogin([self] {
        if (self)
            self->uploadSelected();
    });
}

// Paths follow the order in which the pictures were chosen; index paths that no longer hold a
// picture are skipped.
void PictureCollectionViewController::uploadSelected()
{
    QStringList paths;
    for (const IndexPath& path : selectedIndexPath_)
        if (PictureProperty* picture = pictureAt(path))
            paths << picture->path();
    performSegueWithIdentifier(QStringLiteral("FillingPictureInfoSugueId"), paths);
}

void PictureCollectionViewController::presentLogin(std::function<void()> success)
{
    ViewControllerPtr login = MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(
        QStringLiteral("LoginViewController"));
    // If the storyboard yields no login screen, nothing happens and the success handler is
    // dropped.
    if (!login)
        return;
    if (auto* handoff = dynamic_cast<LoginHandoff*>(login.get())) {
        handoff->setIsPushFromPreviousController(false);
        handoff->setSuccessHandler(std::move(success));
    }
    auto navigation = makeViewController<NavigationController>(login);
    navigation->setNavigationBarHidden(true);
    // The login is presented from the navigation controller when there is one, so it covers the
    // whole stack.
    ViewController* presenter = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    presenter->presentViewController(navigation, true);
}

void PictureCollectionViewController::showUploadGuide()
{
    NavigationController* navigation = navigationController();
    const QList<IndexPath> visible = collectionView_->indexPathsForVisibleItems();
    // Without a visible picture there is nothing to point at.
    if (!navigation || visible.isEmpty())
        return;
    // The middle visible item is chosen: with 9 visible, index 4.
    const IndexPath chosen = visible.at(visible.size() / 2);
    ReusableView* cell = collectionView_->cellForItemAtIndexPath(chosen);
    if (!cell)
        return;
    // The cell's rectangle in the navigation controller's coordinates, the space the overlay guide
    // is laid out in.
    const QRect cellRect(cell->mapTo(navigation, QPoint(0, 0)), cell->size());

    // Kept in guide_ so the destructor can detach the guide if it is still up.
    guide_ = MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(
        QStringLiteral("PictureUploadGuideViewController"));
    if (!guide_)
        return;
    guide_->loadViewIfNeeded();
    guide_->setGeometry(navigation->rect());
    new GuideTapRemover(guide_.get());
    if (auto* guide = dynamic_cast<PictureUploadGuideViewController*>(guide_.get())) {
        ImageView* mark = guide->selctedImageView();
        // The mark sits where a selected picture shows its own, inside the picture's top-right
        // corner: above the picture it would lie on the day's date.
        mark->move(cellRect.right() - kSelectedMarkInset - mark->width() + 1, cellRect.y() + kSelectedMarkInset);
        guide->seletedGuideView()->setGeometry(cellRect);
        if (PictureProperty* picture = pictureAt(chosen))
            guide->seletedGuideImageView()->setImage(QPixmap::fromImage(picture->thumbnailImage()));
    }
    navigation->addOverlay(guide_.get());
}

// The rotate screen's report.

void PictureCollectionViewController::pictureDidEidtedHandler(const QString& path, const IndexPath& indexPath,
                                                              bool deleted)
{
    // Posted for edits and deletions alike, before the model is updated.
    NotificationCenter::defaultCenter().postNotification(kPictureChanged);
    QPointer<PictureCollectionViewController> self(this);
    if (!deleted) {
        // The edited picture is loaded again from its path on the calling thread, and only the
        // finished image is sent to the main queue.
        const QImage turned(path);
        mainQueue().async([self, path, indexPath, turned] {
            if (!self)
                return;
            // The image replaces the thumbnail only if the index path still holds the same path.
            if (PictureProperty* picture = self->pictureAt(indexPath); picture && picture->path() == path)
                picture->setThumbnailImage(turned);
            self->collectionView_->reloadData();
        });
        return;
    }
    mainQueue().asyncIfNeeded([self, path, indexPath] {
        if (!self)
            return;
        // The count drops even when the index path no longer matches, since the file was deleted
        // either way.
        --self->photoCount_;
        self->selectToUploadButton_->setEnabled(self->photoCount_ > 0);
        self->noPictureAlertView_->setVisible(self->photoCount_ <= 0);
        self->rebuildTitle();
        PictureProperty* picture = self->pictureAt(indexPath);
        if (picture && picture->path() == path) {
            QList<PictureProperty*>& pictures = self->pictureGroup_[indexPath.section].picturePropertyArray();
            pictures.removeAt(indexPath.row);
            picture->deleteLater();
            // A day left with no pictures loses its heading as well.
            if (pictures.isEmpty())
                self->pictureGroup_.removeAt(indexPath.section);
        }
        QPointer<PictureCollectionViewController> again(self);
        // The reload is deferred one more pass through the main queue, after this block has
        // finished changing the model.
        mainQueue().async([again] {
            if (again)
                again->collectionView_->reloadData();
        });
    });
}

void PictureCollectionViewController::prepareForSegue(StoryboardSegue& segue, const QVariant& sender)
{
    if (segue.identifier() == QLatin1String("ShowAndEditPictureSugueId")) {
        auto* editor = segue.destinationAs<EidtPictureViewController>();
        if (!editor)
            return;
        const QVariantMap info = sender.toMap();
        editor->setPicturePath(info.value(QStringLiteral("path")).toString());
        // The index path travels through a QVariant and comes back in the editor's report, which
        // pictureDidEidtedHandler checks against the path before it trusts it.
        editor->setIndexPath(info.value(QStringLiteral("indexPath")).value<IndexPath>());
        QPointer<PictureCollectionViewController> self(this);
        // The handler holds only a QPointer, so a report that arrives after this controller is
        // gone does nothing.
        editor->setPictureDidEidtedHandler([self](const QString& path, const IndexPath& indexPath, bool deleted) {
            if (self)
                self->pictureDidEidtedHandler(path, indexPath, deleted);
        });
    } else if (segue.identifier() == QLatin1String("FillingPictureInfoSugueId")) {
        if (auto* form = segue.destinationAs<FillingPictrueInfoViewController>())
            form->setPictureSelectForUpload(sender.toStringList());
    }
}

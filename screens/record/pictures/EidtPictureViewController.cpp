/*
 * Edits one picture: it shows the picture in a rotation view with footer buttons to turn it left
 * or right, save, delete and share. Turning only changes the view's angle and a count of quarter
 * turns in rotation_. Save rewrites the picture and its thumbnail, turned by that count, and
 * reports to handler_ on a background queue. Delete asks first, then removes the upload-status
 * record, the picture and the thumbnail, reports with the deleted flag set and leaves the screen.
 * picturePath_ must be set before viewDidLoad, which reads the image.
 */
#include "EidtPictureViewController.h"

#include "AlertView.h"
#include "Animation.h"
#include "Button.h"
#include "FixOrientation.h"
#include "GlobalFunction.h"
#include "GlobalQueue.h"
#include "ImageView.h"
#include "MainQueue.h"
#include "MediaFileManager.h"
#include "NavigationController.h"
#include "PictureRotationView.h"
#include "PictureUploadStatus.h"
#include "ScreenScaffold.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QtDebug>

#include <cstdlib>

namespace {

// The footer sits at the bottom of the content area and the image view fills the height above it.
constexpr int kFooterHeight = 50;

// The orientation that shows a picture turned by r quarter turns clockwise (r in 0..3).
ImageOrientation orientationForQuarterTurns(int r)
{
    // The index must already be in 0..3; saveButtonAction folds negative counts into that range
    // before calling.
    static constexpr ImageOrientation table[] = {ImageOrientation::Up, ImageOrientation::Right,
                                                 ImageOrientation::Down, ImageOrientation::Left};
    return table[r];
}

// A picture at /a/b/p.jpg has its thumbnail at /a/b/thumbnail/p.jpg.
QString thumbnailPathOf(const QString& picturePath)
{
    const QFileInfo picture(picturePath);
    return QDir(picture.path()).filePath(QStringLiteral("thumbnail/") + picture.fileName());
}

QImage readImage(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    // Returns a null image on failure; callers check isNull before writing anything.
    if (image.isNull())
        qWarning().noquote() << "error: cannot read" << path << reader.errorString();
    return image;
}

// Rewrites a picture in place, keeping its modification time: the grid orders pictures by it.
bool writeJpeg(const QImage& image, const QString& path)
{
    // Read before writing, because replacing the file gives it a new time; if the file did not
    // exist the time is invalid and is not restored.
    const QDateTime modified = QFileInfo(path).lastModified();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit swaps in, so a failed write leaves the old
    // picture as it was. Quality 100 is the highest.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPEG", 100) || !file.commit()) {
        qWarning().noquote() << "error: cannot write" << path << file.errorString();
        return false;
    }
    // The file is reopened because setFileTime works only on an open file.
    QFile written(path);
    if (modified.isValid() && written.open(QIODevice::ReadWrite))
        written.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

Button* footerButton(QWidget* footer, const QString& name, const QString& title, int x)
{
    auto* button = new Button(footer);
    button->setObjectName(name);
    // Buttons are 56 wide; the callers place them at x 4, 67, 130, 193 and 256, 63 apart.
    button->setGeometry(x, 7, 56, 36);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setBackgroundImageNamed(QStringLiteral("category_picker_button.png"), {Button::Normal});
    button->setBackgroundImageNamed(QStringLiteral("category_picker_button_highlight.png"), {Button::Highlighted});
    return button;
}

} // namespace

void EidtPictureViewController::viewDidLoad()
{
    ScreenScaffold::background(this);

    header_ = ScreenScaffold::header(this, QStringLiteral("编辑"), [this] { back(); });

    content_ = ScreenScaffold::content(this);

    imageView_ = new PictureRotationView(content_);
    imageView_->setObjectName(QStringLiteral("imageView"));
    footerView_ = new QWidget(content_);
    footerView_->setObjectName(QStringLiteral("footerView"));
    footerView_->setGeometry(0, content_->height() - kFooterHeight, 320, kFooterHeight);
    Button* left = footerButton(footerView_, QStringLiteral("rotationLeftButton"), QStringLiteral("左转"), 4);
    connect(left, &Button::clicked, this, [this] { rotationLeftButtonAction(); });
    Button* right = footerButton(footerView_, QStringLiteral("rotationRightButton"), QStringLiteral("右转"), 67);
    connect(right, &Button::clicked, this, [this] { rotationRightButtonAction(); });
    saveButton_ = footerButton(footerView_, QStringLiteral("saveButton"), QStringLiteral("保存"), 130);
    connect(saveButton_, &Button::clicked, this, [this] { saveButtonAction(); });
    Button* remove = footerButton(footerView_, QStringLiteral("deleteButton"), QStringLiteral("删除"), 193);
    connect(remove, &Button::clicked, this, [this] { deleteButtonAction(); });
    Button* share = footerButton(footerView_, QStringLiteral("sharedButton"), QStringLiteral("分享"), 256);
    connect(share, &Button::clicked, this, [this] { sharedButtonAction(); });

    // Save stays hidden until setRotation first sees a nonzero count.
    saveButton_->hide();
    // Sizes the view before the image is set.
    repositionImageView();
    imageView_->setImage(readImage(picturePath_));
    // The angle the view reports for the freshly loaded image becomes the base that every turn
    // adds to.
    imageOriginalAngle_ = imageView_->angle();
}

void EidtPictureViewController::back()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EidtPictureViewController::repositionImageView()
{
    imageView_->setGeometry(0, 0, content_->width(), content_->height() - footerView_->height());
}

void EidtPictureViewController::setRotation(qint64 rotation)
{
    rotation_ = rotation;
    // Only ever shows the button; a zero count leaves its visibility as it is.
    if (rotation != 0 && saveButton_)
        saveButton_->show();
}

void EidtPictureViewController::setRotation(qint64 rotation, bool animated)
{
    setRotation(rotation);
    // Wrapping runs after the button check above and keeps the count within -4..4: -5 becomes -1
    // and 5 becomes 1.
    if (rotation_ <= -5)
        rotation_ = 4 + rotation_;
    else if (rotation_ >= 5)
        rotation_ -= 4;
    // Before the view exists only the count is stored.
    if (!imageView_)
        return;
    // With a base of 0 and a count of -1 the target angle is -90.
    const qreal angle = imageOriginalAngle_ + 90.0 * qreal(rotation_);
    if (!animated) {
        imageView_->setAngle(angle);
        repositionImageView();
        return;
    }
    // The view is resized right away, not when the animation ends.
    Animation::animate(kTurnSeconds, {{imageView_, "angle", angle}}, {}, this);
    repositionImageView();
}

void EidtPictureViewController::rotationLeftButtonAction()
{
    setRotation(rotation_ - 1, true);
}

void EidtPictureViewController::rotationRightButtonAction()
{
    setRotation(rotation_ + 1, true);
}

void EidtPictureViewController::rewriteTurned(const QString& path, int quarterTurns) const
{
    const QImage turned = FixOrientation::fixOrientation(readImage(path), orientationForQuarterTurns(quarterTurns));
    if (!turned.isNull())
        writeJpeg(turned, path);
}

void EidtPictureViewController::saveButtonAction()
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    // With no turns nothing is written; the success message still appears after one second, and
    // only if the screen still exists.
    if (rotation_ == 0) {
        QPointer<EidtPictureViewController> self(this);
        mainQueue().after(1.0, this, [self] {
            if (self)
                GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("保存成功"), 1.0, self);
        });
        return;
    }
    // Folds any count into 0..3: -1 gives ((-1 % 4) + 4) % 4 = 3, i.e. three clockwise quarter
    // turns. A count of 4 gives 0, so the file is rewritten unturned.
    const int r = int(((rotation_ % 4) + 4) % 4);
    const QImage turned = FixOrientation::fixOrientation(readImage(picturePath_), orientationForQuarterTurns(r));
    // The view gets the turned image back at its base angle, so the picture is not shown turned
    // twice.
    imageView_->setImage(turned);
    imageView_->setAngle(imageOriginalAngle_);
    repositionImageView();
    // An unreadable picture is not written, but the thumbnail is still processed.
    if (!turned.isNull())
        writeJpeg(turned, picturePath_);
    // The thumbnail is read from its own file and turned by the same r; it is skipped if
    // unreadable.
    rewriteTurned(thumbnailPathOf(picturePath_), r);

    global.showHUDSingleText(QStringLiteral("保存成功"), 1.0, this);
    // Resetting the count makes later turns start from the saved image; the save button stays
    // visible.
    setRotation(0);
    if (handler_) {
        // The handler, path and index are copied into the task, so it does not use this controller
        // when it runs later on the background queue; false marks the call as a save.
        globalQueue().async([handler = handler_, path = picturePath_, index = indexPath_] {
            handler(path, index, false);
        });
    }
}

void EidtPictureViewController::deleteButtonAction()
{
    auto* alert = new AlertView(QStringLiteral("删除图片"));
    QPointer<EidtPictureViewController> self(this);
    // The deletion is attached to the alert's cancel-button slot; the guard skips it if this
    // screen is gone before the button is tapped.
    alert->setCancelButtonTitle(QStringLiteral("确定"), [self] {
        if (self)
            self->deletePicture();
    });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->show();
}

void EidtPictureViewController::deletePicture()
{
    const QString folder = QFileInfo(picturePath_).path();
    // Removes only the first upload-status record in the folder that matches this picture.
    for (PictureUploadStatus& mark : PictureUploadStatus::findAllInFolder(folder)) {
        if (mark.picturePath() == picturePath_) {
            mark.deleteEntity();
            break;
        }
    }
    MediaFileManager& files = MediaFileManager::sharedMediaFileManager();
    files.deleteMediaFileAtPath(picturePath_);
    files.deleteMediaFileAtPath(thumbnailPathOf(picturePath_));
    // Unlike the save path, the handler runs right here on the calling thread, with true for a
    // deletion, before the screen is popped.
    if (handler_)
        handler_(picturePath_, indexPath_, true);
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

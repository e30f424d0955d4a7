/*
 * Declares the grid controller for one picture folder, which serves as the collection view's data
 * source and delegate itself through private inheritance. It gets its folder path through
 * PictureFolderHandoff and the picker's results through PicturePickerDelegate. The grid's contents
 * are held in pictureGroup_, one PictureThumbnailModel per section, alongside photoCount_ and the
 * list of selected index paths. Imports arrive either as a PickedMedia list from the picker or as
 * a single QImage from the camera. The public accessors expose that state and the child widgets so
 * that other code can inspect the screen.
 */
#pragma once

#include "CollectionView.h"
#include "IndexPath.h"
#include "PickedMedia.h"
#include "PictureFolderHandoff.h"
#include "PictureThumbnailModel.h"
#include "ViewController.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

class Button;
class ProgressHUD;
class QLabel;

// The pictures of one picture folder as a grid of thumbnails, one section per creation day,
// newest first. Pictures are imported from a folder of the user's pictures or the camera, opened
// in the rotate screen, and chosen for upload (taps or a one-finger sweep) and handed to the
// picture publishing form.
class PictureCollectionViewController : public ViewController,
                                        public PictureFolderHandoff,
                                        public PicturePickerDelegate,
                                        private CollectionViewDataSource,
                                        private CollectionViewDelegate {
    Q_OBJECT
public:
    PictureCollectionViewController();
    ~PictureCollectionViewController() override;

    QString pictureFolderPath() const { return pictureFolderPath_; }
    // Only stores the path; nothing is reloaded here, so a change made after the grid is built is
    // not shown until it is read again.
    void setPictureFolderPath(const QString& path) override { pictureFolderPath_ = path; }
    // Returns a reference into the controller's own list, which stays valid only until that list
    // is next replaced.
    const QList<PictureThumbnailModel>& pictureGroup() const { return pictureGroup_; }
    qint64 photoCount() const { return photoCount_; }
    const QList<IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    bool isSelectedForUpload() const { return isSelectedForUpload_; }

    void importLocalPictureAction();
    void selectToUploadAction();
    void uploadButtonAction();
    void cancelButtonAction();
    void back();
    // The rotate screen's report; may come from any thread.
    void pictureDidEidtedHandler(const QString& path, const IndexPath& indexPath, bool deleted);
    // Stores the pictures of the album picker (HUD with progress) / one camera picture.
    void savePictureFromImagePicker(const QList<PickedMedia>& media);
    void savePictureFromCamera(const QImage& image);
    void showUploadGuide();

    // These picker callbacks receive the picker itself, so the controller can close the screen
    // that reported.
    void imagePickerControllerDidFinishPicking(ViewController* picker, const QList<PickedMedia>& media) override;
    void imagePickerControllerDidCancel(ViewController* picker) override;
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

    // The sweep of selection mode, in the collection view's coordinates.
    void handleGesture(Qt::GestureState state, const QPoint& location);

    CollectionView* collectionView() const { return collectionView_; }
    Button* importLocalPictureButton() const { return importLocalPictureButton_; }
    Button* selectToUploadButton() const { return selectToUploadButton_; }
    Button* uploadButton() const { return uploadButton_; }
    Button* cancelButton() const { return cancelButton_; }
    QWidget* noPictureAlertView() const { return noPictureAlertView_; }
    QWidget* footerView() const { return footerView_; }
    QLabel* titleLabel() const { return titleLabel_; }
    // Null until a guide has been created and kept in guide_.
    ViewController* uploadGuide() const { return guide_.get(); }

    static constexpr int kMaximumPictures = 30;
    static constexpr double kFooterSlideSeconds = 0.2;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One stored picture as its thumbnail path and the day and weekday texts, which are the form
    // in which addImported takes a batch.
    struct ImportedPicture {
        QString thumbnailPath;
        QString day;
        QString week;
    };

    // Static, so the grouping depends only on the thumbnail paths given and touches no member
    // state.
    static QList<PictureThumbnailModel> groupByDay(const QStringList& thumbnails);
    void installGroups(const QList<PictureThumbnailModel>& groups);
    void adopt(PictureProperty* picture);
    void addImported(const QList<ImportedPicture>& pictures);
    void importFinished(qint64 added, bool announce);
    void updateCountViews();
    void rebuildTitle();
    PictureProperty* pictureAt(const IndexPath& path) const;
    void lookUpUploadMark(const IndexPath& path, const QString& picturePath);
    void toggleItem(const IndexPath& path);
    void presentLogin(std::function<void()> success);
    void uploadSelected();
    void dismissPicker(ViewController* picker);

    // The collection view calls these private overrides to fill and answer the grid; they read
    // pictureGroup_ and the selection list.
    int numberOfSectionsInCollectionView(CollectionView* view) override;
    int numberOfItemsInSection(CollectionView* view, int section) override;
    ReusableView* cellForItemAtIndexPath(CollectionView* view, const IndexPath& path) override;
    ReusableView* headerForSection(CollectionView* view, const IndexPath& path) override;
    void didSelectItemAtIndexPath(CollectionView* view, const IndexPath& path) override;
    void didDeselectItemAtIndexPath(CollectionView* view, const IndexPath& path) override;

    QList<IndexPath> selectedIndexPath_;
    // A QPointer becomes null by itself once the HUD widget is destroyed, so a finished HUD is
    // never used after deletion.
    QPointer<ProgressHUD> HUD_;
    qint64 photoCount_ = 0;
    QLabel* titleLabel_ = nullptr;
    QString lastAddDate_;
    QString lastAddWeek_;
    bool isCamera_ = false;
    bool isSelectedForUpload_ = false;
    bool gestureRecognizer_ = false;
    bool panning_ = false;
    QPoint panStart_;
    // Empty when no item has been touched yet.
    std::optional<IndexPath> lastAccessed_;

    Button* importLocalPictureButton_ = nullptr;
    Button* selectToUploadButton_ = nullptr;
    Button* uploadButton_ = nullptr;
    Button* cancelButton_ = nullptr;
    QWidget* noPictureAlertView_ = nullptr;
    CollectionView* collectionView_ = nullptr;
    QWidget* footerView_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QString pictureFolderPath_;
    QList<PictureThumbnailModel> pictureGroup_;
    // Owns the upload guide screen that uploadGuide() returns.
    ViewControllerPtr guide_;
};

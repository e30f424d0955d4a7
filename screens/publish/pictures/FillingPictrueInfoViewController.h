/*
 * Declares the controller behind the picture form; only its interface appears here. It is a
 * ViewController that also takes service results through ServiceBaseDelegate and, privately,
 * answers the album picker's questions about rows, their size and the chosen row through
 * AlbumSelectorDelegate. It owns its two service objects. It keeps the picture paths, the fetched
 * albums and the chosen album id as plain values. It holds the HUD, alert and text field through
 * QPointer, so those read as null once their widgets are deleted.
 */
#pragma once

#include "AlbumData.h"
#include "AlbumSelectorView.h"
#include "ServiceBaseDelegate.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class AlbumsService;
#include "AlertView.h"
class Button;
class CreateAlbumService;
class ProgressHUD;
class QLabel;
class TextField;

// The picture publishing form: the user picks one of the web albums (or creates one) and the
// pictures chosen in the picture grid are packed one zip each and queued as photo uploads, or the
// cellular-data prompt is asked first.
class FillingPictrueInfoViewController : public ViewController,
                                         public ServiceBaseDelegate,
                                         private AlbumSelectorDelegate {
    Q_OBJECT
public:
    FillingPictrueInfoViewController();
    // Declared here and defined out of line, because the std::unique_ptr members of the
    // forward-declared AlbumsService and CreateAlbumService need the complete types where the
    // destructor is compiled.
    ~FillingPictrueInfoViewController() override;

    // Returns the list by value, so changing the copy leaves the controller's list as it was.
    QStringList pictureSelectForUpload() const { return pictureSelectForUpload_; }
    void setPictureSelectForUpload(const QStringList& paths) { pictureSelectForUpload_ = paths; }
    // The reference is tied to the member, so it sees later changes to the album list.
    const QList<AlbumData>& categoryDataArray() const { return categoryDataArray_; }
    // Empty until an album id has been assigned.
    QString photoUploadAlbumId() const { return photoUploadAlbumId_; }

    void requestForCategoryData();
    void requestForNewAlbum(const QString& title);
    void createNewPhotoAlbumButtonAction();
    void categoryButtonAction();
    void categoryPickerConfirmButtonAction();
    void categoryPickerCancelButtonAction();
    void uploadToTolvoAction();
    void uploadAllPictures();
    void back();

    void serviceFinished(ServiceBase* service) override;
    void serviceFailed(ServiceBase* service, const ServiceError& error) override;
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

    // Outlets.
    QWidget* categoryPickerView() const { return categoryPickerView_; }
    TextField* categoryTextField() const { return categoryTextField_; }
    AlbumSelectorView* categoryPicker() const { return categoryPicker_; }
    QLabel* noDataAlertLabel() const { return noDataAlertLabel_; }
    bool isPickerShown() const { return pickerShown_; }
    AlertView* newAlbumAlert() const { return alert_; }

    static constexpr double kPickerFadeSeconds = 0.3;

protected:
    void viewDidLoad() override;

private:
    int numberOfRowsInSelector(AlbumSelectorView* selector) override;
    int rowHeightInSelector(AlbumSelectorView* selector) override;
    int rowWidthInSelector(AlbumSelectorView* selector) override;
    QWidget* viewForRowAtIndex(AlbumSelectorView* selector, int index) override;
    QRect rectForSelectionInSelector(AlbumSelectorView* selector) override;
    void didSelectRowAtIndex(AlbumSelectorView* selector, int index) override;

    void togglePicker(std::function<void()> completion);
    void chooseAlbum(const AlbumData& album);
    void albumsFinished();
    void newAlbumFinished();
    void removeHUD();
    void dropAlert();
    void queuePicture(const QString& path);

    QStringList pictureSelectForUpload_;
    QList<AlbumData> categoryDataArray_;
    QString photoUploadAlbumId_;
    int currentRow_ = 0;
    int lastRow_ = 0;
    bool pickerShown_ = false;
    // Owned here: each service object is destroyed with the controller.
    std::unique_ptr<AlbumsService> albumsService_;
    std::unique_ptr<CreateAlbumService> createAlbumService_;
    QPointer<ProgressHUD> HUD_;
    QPointer<AlertView> alert_;
    QPointer<TextField> textField_;

    // The view pointers below start as null, and their accessors return null until they are
    // assigned.
    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* categoryPickerView_ = nullptr;
    TextField* categoryTextField_ = nullptr;
    AlbumSelectorView* categoryPicker_ = nullptr;
    QLabel* noDataAlertLabel_ = nullptr;
};

/*
 * Declares the works library container, which owns its three child screens and tracks the visible
 * one. Through its two handoff bases other screens can ask it to open the local video list, or to
 * open on the upload list at its next appearance.
 */
#pragma once

#include "UploadManagerViewHandoff.h"
#include "ViewController.h"
#include "WorksLibraryHandoff.h"

class Button;
class VideoWorksViewController;

// The container of the user's works: the video lists, the picture folders and the upload list,
// one at a time below a header with three tabs and a back button.
class WorksLibraryViewController : public ViewController,
                                   public WorksLibraryHandoff,
                                   public UploadManagerViewHandoff {
    Q_OBJECT
public:
    WorksLibraryViewController();

    void videoLibraryAction(QObject* sender = nullptr);
    void pictureLibraryAction(QObject* sender = nullptr);
    void uploadManageAction(QObject* sender = nullptr);
    void backAction(QObject* sender = nullptr);

    void showVideoUndistrubute() override;
    // Only stores the flag; viewWillAppear acts on it and clears it.
    void setShowUploadManagerView(bool show) override { showUploadManagerView_ = show; }
    bool showUploadManagerView() const { return showUploadManagerView_; }

    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

    // Raw pointers for callers; the library keeps ownership.
    VideoWorksViewController* videoWorksController() const { return videoWorksController_.get(); }
    ViewController* photoWorksController() const { return photoWorksController_.get(); }
    ViewController* uploadManagerController() const { return uploadManagerController_.get(); }
    // The screen whose view is shown now.
    ViewController* shownController() const { return shown_; }

    QWidget* headerView() const { return headerView_; }
    Button* worksVideoButton() const { return worksVideoButton_; }
    Button* worksPhotoButton() const { return worksPhotoButton_; }
    Button* uploadMgrButton() const { return uploadMgrButton_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::vector<ViewController*> appearanceChildren() const override;

private:
    enum class Tab { Video, Photo, Upload };
    void showTab(Tab tab);
    void tellPictureFoldersWillAppear(bool animated);

    // Kept with its own type so showVideoUndistrubute can call the video screen's local-list
    // action.
    std::shared_ptr<VideoWorksViewController> videoWorksController_;
    ViewControllerPtr photoWorksController_;
    ViewControllerPtr uploadManagerController_;
    // Non-owning; points at one of the three screens or is null.
    ViewController* shown_ = nullptr;
    bool showUploadManagerView_ = false;

    QWidget* bgView_ = nullptr;
    QWidget* headerView_ = nullptr;
    Button* worksVideoButton_ = nullptr;
    Button* worksPhotoButton_ = nullptr;
    Button* uploadMgrButton_ = nullptr;
};

/*
 * Declares the video tab's controller, which acts as data source and delegate for two tables and
 * keeps one list of video paths for each. Row-button presses go to separate handlers for each
 * list, and each handler reads its row back from the button tag. Deletions pass through
 * confirmDelete as a callback. The edit controller that local rows hand their video to is held by
 * shared pointer.
 */
#pragma once

#include "TableView.h"
#include "ViewController.h"

#include <QStringList>

class Button;
class EditVideoViewController;
struct Notification;

// The video tab of the works library: the local list (saved videos not yet published) and the
// published list (the signed-in user's video folder), one at a time. Rows play and delete their
// video; local rows also open it in the trim screen to publish it.
//
// Row buttons carry their row in the tag: publish and share = row, delete = row + 10000,
// play = row + 20000.
class VideoWorksViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    VideoWorksViewController();
    ~VideoWorksViewController() override;

    void undistributeButtonAction(QObject* sender = nullptr);
    void distributedButtonAction(QObject* sender = nullptr);

    void distributed(Button* sender);
    void undistributeTableCellDeleteButtonClicked(Button* sender);
    void undistributeTableCellPlayButtonClicked(Button* sender);
    void distributedTableCellDeleteButtonClicked(Button* sender);
    void distributedTableCellPlayButtonClicked(Button* sender);
    void sharedButtonClicked(Button* sender);

    void playVideoWithVideoPath(const QString& path);

    void videoInfoDidEdited(const Notification& notification);
    void completeUploadVideoNotification(const Notification& notification);

    // Both table callbacks take the table itself, so one controller can serve the local and
    // published TableViews; the two config methods build the cells of each list.
    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    TableViewCell* configUndistributeTableCellAtIndexPath(const IndexPath& path);
    TableViewCell* configDistributedTableCellAtIndexPath(const IndexPath& path);

    const QStringList& undistributeVideos() const { return undistributeVideos_; }
    const QStringList& distributedVideos() const { return distributedVideos_; }
    // Returns the raw pointer without sharing ownership; it stays valid only while this controller
    // still holds the shared pointer.
    EditVideoViewController* editVideoController() const { return editVideoController_.get(); }

    Button* undistributeButton() const { return undistributeButton_; }
    Button* distributedButton() const { return distributedButton_; }
    QWidget* undistriuteView() const { return undistriuteView_; }
    QWidget* distributedView() const { return distributedView_; }
    TableView* undistributeTableView() const { return undistributeTableView_; }
    TableView* distributedTableView() const { return distributedTableView_; }

    // Row 3's delete button carries 10003 and its play button 20003; tags stay unambiguous only
    // while a list has fewer than 10000 rows.
    static constexpr int kDeleteTagOffset = 10000;
    static constexpr int kPlayTagOffset = 20000;
    static constexpr double kReloadAfterDeleteSeconds = 0.25;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // Names the two lists that showList switches between, matching the two views and tables below.
    enum class List { Local, Published };
    void showList(List list);
    void readDistributedVideos();
    void confirmDelete(std::function<void()> deletion);
    void deleteLocalVideo(int row);
    void deletePublishedVideo(int row);
    void fillCommonParts(const QString& path, class QLabel* timeLabel, class QLabel* nameLabel, TableView* table,
                         const IndexPath& index);
    void lookUpTitle(const QString& path, QLabel* nameLabel, TableView* table);
    void presentLogin();
    QString pathAt(const QStringList& list, int row) const;

    QStringList undistributeVideos_;
    QStringList distributedVideos_;
    // Shared ownership, unlike the widget pointers below, which are plain non-owning pointers and
    // stay null until assigned.
    std::shared_ptr<EditVideoViewController> editVideoController_;

    Button* undistributeButton_ = nullptr;
    Button* distributedButton_ = nullptr;
    QWidget* undistriuteView_ = nullptr;
    QWidget* distributedView_ = nullptr;
    TableView* undistributeTableView_ = nullptr;
    TableView* distributedTableView_ = nullptr;
};

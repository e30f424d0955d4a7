/*
 * Shows two video lists: local files and files in the user's published folder. Each list has its
 * own TableView inside a container, and the two tab buttons switch which container is visible. The
 * controller is data source and delegate for both tables and tells them apart by pointer. Row
 * buttons carry their row in the tag, with an offset per button kind, so a handler can find the
 * path. Edit and upload notifications reload the lists. The published list needs a login, and a
 * login screen is presented when the user is not logged in.
 */
#include "VideoWorksViewController.h"

#include "AlertView.h"
#include "AppGlobalVar.h"
#include "Button.h"
#include "DistributedVideoCell.h"
#include "EditVideoViewController.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "LoginHandoff.h"
#include "MainQueue.h"
#include "MainStoryboard.h"
#include "MediaFileManager.h"
#include "MoviePlayerViewController.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PendingRows.h"
#include "Store.h"
#include "VideoCell.h"
#include "VideoInfo.h"
#include "VideoRowParts.h"

#include <QFileInfo>
#include <QLabel>

namespace {

// Notifications are matched by name, so these strings must equal the ones the posting code uses.
const QString kVideoInfoEdited = QStringLiteral("Video Info edited");
const QString kCompleteUploadVideo = QStringLiteral("Complete Upload Video");
const QString kDeleteTitle = QStringLiteral("删除视频");
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

constexpr int kWidth = 320;
// The lists start at 64, just below the tab buttons, which run from y 24 to 24 + 36 = 60.
constexpr int kListTop = 64;

// The table fills its container as sized at this moment and uses the shared 70-point row height.
TableView* makeTable(QWidget* container, const QString& name)
{
    auto* table = new TableView(container);
    table->setObjectName(name);
    table->setGeometry(0, 0, container->width(), container->height());
    table->setRowHeight(video_row::kRowHeight);
    return table;
}

} // namespace

VideoWorksViewController::VideoWorksViewController()
{
    setObjectName(QStringLiteral("VideoWorksViewController"));
}

VideoWorksViewController::~VideoWorksViewController()
{
    // Removing the observer first keeps a later notification from calling into a destroyed
    // controller.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The tables must not call back into a screen that is going away.
    if (undistributeTableView_)
        undistributeTableView_->setDataSource(nullptr);
    if (distributedTableView_)
        distributedTableView_->setDataSource(nullptr);
}

void VideoWorksViewController::viewDidLoad()
{
    // 568 − 44 = 524, so each list container is 524 − 64 = 460 points high.
    const int height = 568 - 44;
    undistributeButton_ = new Button(this);
    undistributeButton_->setObjectName(QStringLiteral("undistributeButton"));
    undistributeButton_->setGeometry(0, 24, kWidth / 2, 36);
    undistributeButton_->setBackgroundImageNamed(QStringLiteral("undistribute_button_highlight.png"));
    distributedButton_ = new Button(this);
    distributedButton_->setObjectName(QStringLiteral("distributedButton"));
    distributedButton_->setGeometry(kWidth / 2, 24, kWidth / 2, 36);
    distributedButton_->setBackgroundImageNamed(QStringLiteral("distributed_button.png"));
    connect(undistributeButton_, &Button::clicked, this, [this] { undistributeButtonAction(undistributeButton_); });
    connect(distributedButton_, &Button::clicked, this, [this] { distributedButtonAction(distributedButton_); });

    undistriuteView_ = new QWidget(this);
    undistriuteView_->setObjectName(QStringLiteral("undistriuteView"));
    undistriuteView_->setGeometry(0, kListTop, kWidth, height - kListTop);
    distributedView_ = new QWidget(this);
    distributedView_->setObjectName(QStringLiteral("distributedView"));
    distributedView_->setGeometry(0, kListTop, kWidth, height - kListTop);
    undistributeTableView_ = makeTable(undistriuteView_, QStringLiteral("undistributeTableView"));
    distributedTableView_ = makeTable(distributedView_, QStringLiteral("distributedTableView"));

    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    global.adaptViewPosition(undistributeButton_);
    global.adaptViewPosition(distributedButton_);
    global.adaptViewPositionAndSize(undistriuteView_);
    global.adaptViewPositionAndSize(distributedView_);

    for (TableView* table : {undistributeTableView_, distributedTableView_}) {
        table->setDataSource(this);
        table->setDelegate(this);
    }
    // The local list is shown first, matching the highlighted image given to the undistribute
    // button.
    undistriuteView_->show();
    distributedView_->hide();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kVideoInfoEdited, [this](const Notification& n) { videoInfoDidEdited(n); });
    center.addObserver(this, kCompleteUploadVideo, [this](const Notification& n) { completeUploadVideoNotification(n); });
}

void VideoWorksViewController::viewWillAppear(bool)
{
    // The published folder is re-read only when logged in; otherwise the published list keeps its
    // old rows. The local list is re-read on every appearance, so files added or removed elsewhere
    // show up.
    if (AppGlobalVar::sharedAppGlobalVar().isLogin()) {
        readDistributedVideos();
        distributedTableView_->reloadData();
    }
    undistributeVideos_ = MediaFileManager::sharedMediaFileManager().videoFiles();
    undistributeTableView_->reloadData();
}

void VideoWorksViewController::readDistributedVideos()
{
    MediaFileManager& files = MediaFileManager::sharedMediaFileManager();
    const QString folder = files.userVideoDirectory();
    // With no user folder the list is empty rather than a listing of an empty path.
    distributedVideos_ = folder.isEmpty() ? QStringList() : files.mediaFilesInDirectory(folder);
}

// Routes by table pointer; any other table gets 0 rows.
int VideoWorksViewController::numberOfRowsInSection(TableView* table, int)
{
    if (table == undistributeTableView_)
        return int(undistributeVideos_.size());
    if (table == distributedTableView_)
        return int(distributedVideos_.size());
    return 0;
}

// Any table other than the local one is filled as the published list.
TableViewCell* VideoWorksViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    if (table == undistributeTableView_)
        return configUndistributeTableCellAtIndexPath(path);
    return configDistributedTableCellAtIndexPath(path);
}

// Out-of-range rows, such as a negative row decoded from a bad tag, give an empty path. Every
// caller treats an empty path as nothing to do.
QString VideoWorksViewController::pathAt(const QStringList& list, int row) const
{
    return row >= 0 && row < list.size() ? list.at(row) : QString();
}

void VideoWorksViewController::fillCommonParts(const QString& path, QLabel* timeLabel, QLabel* nameLabel,
                                               TableView* table, const IndexPath& index)
{
    MediaFileManager& files = MediaFileManager::sharedMediaFileManager();
    // The thumbnail arrives through a callback. The table guard drops it if the table is gone by
    // then.
    QPointer<TableView> guard(table);
    files.thumbnailFromVideoAtPath(path, [guard, index](const QImage& image) {
        if (!guard || image.isNull())
            return;
        // The cell shown at that row now, if any: the one asked for may have been reused.
        if (auto* shown = guard->cellForRowAtIndexPath(index)) {
            if (auto* view = shown->findChild<ImageView*>(QStringLiteral("thumbImageView"))) {
                view->setImage(QPixmap::fromImage(image));
                shown->update();
            }
        }
    }, table);
    // The name shown is the file name without its last suffix, so "a.b.mp4" shows as "a.b".
    timeLabel->setText(files.durationFromVideoAtPath(path));
    nameLabel->setText(QFileInfo(path).completeBaseName());
}

TableViewCell* VideoWorksViewController::configUndistributeTableCellAtIndexPath(const IndexPath& path)
{
    // Reuses a cell if the table has one free; otherwise it makes a new one.
    auto* cell = qobject_cast<VideoCell*>(undistributeTableView_->dequeueReusableCellWithIdentifier(VideoCell::kReuseIdentifier));
    if (!cell)
        cell = new VideoCell;
    const QString video = pathAt(undistributeVideos_, path.row);
    fillCommonParts(video, cell->videoTimeLabel(), cell->videoNameLabel(), undistributeTableView_, path);
    // Only local rows look up a publishing title; published rows keep the file name.
    lookUpTitle(video, cell->videoNameLabel(), undistributeTableView_);

    const int row = path.row;
    // A reused cell still has connections to this controller from the row it showed before.
    // Without removing them, one tap would run the handlers for both the old row and the new row.
    for (Button* button : {cell->distributeButton(), cell->deleteButton(), cell->playButton()})
        button->disconnect(this);
    // Handlers decode the row from the tag. For row 3 the publish tag is 3, the delete tag is 3 +
    // kDeleteTagOffset and the play tag is 3 + kPlayTagOffset, and each handler subtracts its own
    // offset.
    cell->distributeButton()->setTag(row);
    cell->deleteButton()->setTag(row + kDeleteTagOffset);
    cell->playButton()->setTag(row + kPlayTagOffset);
    Button* publish = cell->distributeButton();
    Button* remove = cell->deleteButton();
    Button* play = cell->playButton();
    connect(publish, &Button::clicked, this, [this, publish] { distributed(publish); });
    connect(remove, &Button::clicked, this, [this, remove] { undistributeTableCellDeleteButtonClicked(remove); });
    connect(play, &Button::clicked, this, [this, play] { undistributeTableCellPlayButtonClicked(play); });
    return cell;
}

TableViewCell* VideoWorksViewController::configDistributedTableCellAtIndexPath(const IndexPath& path)
{
    auto* cell = qobject_cast<DistributedVideoCell*>(
        distributedTableView_->dequeueReusableCellWithIdentifier(DistributedVideoCell::kReuseIdentifier));
    if (!cell)
        cell = new DistributedVideoCell;
    const QString video = pathAt(distributedVideos_, path.row);
    fillCommonParts(video, cell->videoTimeLabel(), cell->videoNameLabel(), distributedTableView_, path);

    const int row = path.row;
    for (Button* button : {cell->sharedButton(), cell->deleteButton(), cell->playButton()})
        button->disconnect(this);
    // The share button's tag is the bare row, like the publish button's; sharedButtonClicked reads
    // it without subtracting anything.
    cell->sharedButton()->setTag(row);
    cell->deleteButton()->setTag(row + kDeleteTagOffset);
    cell->playButton()->setTag(row + kPlayTagOffset);
    Button* share = cell->sharedButton();
    Button* remove = cell->deleteButton();
    Button* play = cell->playButton();
    connect(share, &Button::clicked, this, [this, share] { sharedButtonClicked(share); });
    connect(remove, &Button::clicked, this, [this, remove] { distributedTableCellDeleteButtonClicked(remove); });
    connect(play, &Button::clicked, this, [this, play] { distributedTableCellPlayButtonClicked(play); });
    return cell;
}

// The publishing title of the video replaces its file name once the store has been read. The
// store lives on the main thread, so the look-up runs there after the row is built.
void VideoWorksViewController::lookUpTitle(const QString& path, QLabel* nameLabel, TableView* table)
{
    // The store is keyed by the full file name with its extension. The label check compares
    // against the name without its extension, because that is what fillCommonParts shows.
    const QString fileName = QFileInfo(path).fileName();
    QPointer<QLabel> label(nameLabel);
    QPointer<TableView> guard(table);
    mainQueue().async(this, [label, guard, fileName, path] {
        if (!label || fileName.isEmpty())
            return;
        // The label's cell may have been given another row meanwhile.
        if (label->text() != QFileInfo(path).completeBaseName())
            return;
        const std::optional<VideoInfo> info = VideoInfo::findByVideoName(fileName);
        // A missing record or an empty title leaves the file name in place.
        if (info && !info->editTitle().isEmpty()) {
            label->setText(info->editTitle());
            if (guard)
                guard->update();
        }
    });
}

void VideoWorksViewController::distributed(Button* sender)
{
    const QString path = pathAt(undistributeVideos_, sender->tag());
    if (path.isEmpty())
        return;
    // The edit screen is made once and reused. Each publish only sets a new path before pushing
    // it.
    if (!editVideoController_)
        editVideoController_ = MainStoryboard::storyboard().instantiate<EditVideoViewController>(
            QStringLiteral("EditVideoViewController"));
    NavigationController* navigation = navigationController();
    // If the storyboard cannot make the screen, or there is no navigation controller, the tap does
    // nothing.
    if (!editVideoController_ || !navigation)
        return;
    editVideoController_->setVideoFilePath(path);
    navigation->pushViewController(editVideoController_, true);
}

void VideoWorksViewController::confirmDelete(std::function<void()> deletion)
{
    // "Yes" is set as the cancel button and carries the deletion, while "No" has no action. The
    // deletion runs only if this screen still exists.
    auto* alert = new AlertView(kDeleteTitle);
    QPointer<VideoWorksViewController> self(this);
    alert->setCancelButtonTitle(kYes, [self, deletion = std::move(deletion)] {
        if (self)
            deletion();
    });
    alert->addButtonWithTitle(kNo);
    alert->show();
}

void VideoWorksViewController::undistributeTableCellDeleteButtonClicked(Button* sender)
{
    // The row is decoded when the button is tapped, and the path is looked up only after the user
    // confirms.
    const int row = sender->tag() - kDeleteTagOffset;
    confirmDelete([this, row] { deleteLocalVideo(row); });
}

void VideoWorksViewController::deleteLocalVideo(int row)
{
    const QString path = pathAt(undistributeVideos_, row);
    if (path.isEmpty())
        return;
    MediaFileManager& files = MediaFileManager::sharedMediaFileManager();
    // Removes the file, then the VideoInfo record, then the pending-row entry. The last two are
    // keyed by the file name with its extension.
    files.deleteMediaFileAtPath(path);
    const QString name = QFileInfo(path).fileName();
    if (std::optional<VideoInfo> info = VideoInfo::findByVideoName(name))
        info->deleteEntity();
    PendingRows::shared().forget(name);
    const int before = int(undistributeVideos_.size());
    undistributeVideos_ = files.videoFiles();
    // The row animation runs only if the re-read list really shrank, which keeps the table's row
    // count equal to the data source. If the file was not removed, no row is deleted.
    if (int(undistributeVideos_.size()) < before)
        undistributeTableView_->deleteRowsAtIndexPaths({IndexPath{0, row}}, TableView::RowAnimation::Left);
    QPointer<TableView> table(undistributeTableView_);
    // Rows below the deleted one still carry tags from their old position, one too high. The
    // delayed reload rebuilds the cells so the tags match the shifted rows.
    mainQueue().after(kReloadAfterDeleteSeconds, this, [table] {
        if (table)
            table->reloadData();
    });
}

void VideoWorksViewController::distributedTableCellDeleteButtonClicked(Button* sender)
{
    const int row = sender->tag() - kDeleteTagOffset;
    confirmDelete([this, row] { deletePublishedVideo(row); });
}

void VideoWorksViewController::deletePublishedVideo(int row)
{
    const QString path = pathAt(distributedVideos_, row);
    if (path.isEmpty())
        return;
    // Published deletes remove only the file: no VideoInfo record or pending-row entry is touched.
    MediaFileManager::sharedMediaFileManager().deleteMediaFileAtPath(path);
    const int before = int(distributedVideos_.size());
    readDistributedVideos();
    if (int(distributedVideos_.size()) < before)
        distributedTableView_->deleteRowsAtIndexPaths({IndexPath{0, row}}, TableView::RowAnimation::Left);
    QPointer<TableView> table(distributedTableView_);
    mainQueue().after(kReloadAfterDeleteSeconds, this, [table] {
        if (table)
            table->reloadData();
    });
}

void VideoWorksViewController::undistributeTableCellPlayButtonClicked(Button* sender)
{
    playVideoWithVideoPath(pathAt(undistributeVideos_, sender->tag() - kPlayTagOffset));
}

void VideoWorksViewController::distributedTableCellPlayButtonClicked(Button* sender)
{
    playVideoWithVideoPath(pathAt(distributedVideos_, sender->tag() - kPlayTagOffset));
}

void VideoWorksViewController::sharedButtonClicked(Button* sender)
{
    playVideoWithVideoPath(pathAt(distributedVideos_, sender->tag()));
}

void VideoWorksViewController::playVideoWithVideoPath(const QString& path)
{
    // A path that is empty or does not name an existing file opens no player.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    auto movie = makeViewController<MoviePlayerViewController>(path);
    movie->prepareToPlay();
    MoviePlayerViewController::presentMoviePlayerViewControllerAnimated(this, movie);
}

void VideoWorksViewController::showList(List list)
{
    const bool local = list == List::Local;
    (local ? undistributeTableView_ : distributedTableView_)->reloadData();
    undistributeButton_->setBackgroundImageNamed(local ? QStringLiteral("undistribute_button_highlight.png")
                                                       : QStringLiteral("undistribute_button.png"));
    distributedButton_->setBackgroundImageNamed(local ? QStringLiteral("distributed_button.png")
                                                      : QStringLiteral("distributed_button_highlight.png"));
    undistriuteView_->setVisible(local);
    distributedView_->setVisible(!local);
}

void VideoWorksViewController::undistributeButtonAction(QObject*)
{
    // Makes sure the buttons and tables exist even when this action is called before the view has
    // loaded.
    loadViewIfNeeded();
    showList(List::Local);
}

void VideoWorksViewController::distributedButtonAction(QObject*)
{
    loadViewIfNeeded();
    if (AppGlobalVar::sharedAppGlobalVar().isLogin()) {
        showList(List::Published);
        return;
    }
    // When logged out, the published list is not shown here; it is shown from the login success
    // handler.
    presentLogin();
}

void VideoWorksViewController::presentLogin()
{
    ViewControllerPtr login = MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(
        QStringLiteral("LoginViewController"));
    // If the storyboard has no login screen, nothing is presented.
    if (!login)
        return;
    auto navigation = makeViewController<NavigationController>(login);
    navigation->setNavigationBarHidden(true);
    // Only a login screen that implements LoginHandoff gets the success handler. Any other login
    // screen is presented without one, and the published list is then not opened after logging in.
    if (auto* handoff = dynamic_cast<LoginHandoff*>(login.get())) {
        handoff->setIsPushFromPreviousController(false);
        QPointer<VideoWorksViewController> self(this);
        handoff->setSuccessHandler([self] {
            if (!self)
                return;
            self->readDistributedVideos();
            self->showList(List::Published);
        });
    }
    presentViewController(navigation, true);
}

void VideoWorksViewController::videoInfoDidEdited(const Notification&)
{
    // invokeMethod with a functor and no connection type uses an automatic connection. A
    // notification posted from another thread is therefore queued to this controller's thread, and
    // one posted from the same thread runs at once.
    QMetaObject::invokeMethod(this, [this] {
        if (undistributeTableView_)
            undistributeTableView_->reloadData();
    });
}

void VideoWorksViewController::completeUploadVideoNotification(const Notification&)
{
    QMetaObject::invokeMethod(this, [this] {
        // The published list is re-read whenever the user is logged in, but only a visible table
        // is reloaded. A hidden table gets its reload from showList.
        if (!AppGlobalVar::sharedAppGlobalVar().isLogin() || !distributedTableView_)
            return;
        readDistributedVideos();
        if (!distributedView_->isHidden())
            distributedTableView_->reloadData();
    });
}
